#include "platform/shared/PointerList.h"
#include "sound/SoundEngine.h"

#include <gtest/gtest.h>

namespace {

TEST(SilentEngine, AnswersEveryOperationWithItsDefault)
{
    CSoundEngine engine;
    WAVEFORMATEX wfx = {};
    BYTE data[4] = {};
    engine.Initialize(nullptr, nullptr, &wfx, 0);
    engine.EnableDevice(TRUE);
    engine.PlaySample(0, 0, SOUND_UNCHANGED, SOUND_UNCHANGED, SOUND_UNCHANGED, FALSE);
    engine.SetVolume(0, -2000);
    engine.SelectDevice(3);
    struct
    {
        const char* pszOp;
        long got;
        long want;
    } cases[] = {
        {"GetOutputCaps", (long)engine.GetOutputCaps(), 0},
        {"AllocSample", engine.AllocSample(), -1},
        {"LoadSampleFile", engine.LoadSampleFile(0, "x.wav", FALSE, 4, 0), LOAD_UNSUPPORTED},
        {"LoadSampleResource", engine.LoadSampleResource(0, nullptr, "CONGA1", 4, 0), LOAD_UNSUPPORTED},
        {"LoadSampleData", engine.LoadSampleData(0, FALSE, &wfx, data, 4, 4, 0), LOAD_UNSUPPORTED},
        {"IsSampleLoaded", engine.IsSampleLoaded(0), FALSE},
        {"IsDeviceEnabled", engine.IsDeviceEnabled(), FALSE},
        {"IsPlaying", engine.IsPlaying(0), FALSE},
        {"GetVolume", engine.GetVolume(0), 0},
        {"GetPan", engine.GetPan(0), 0},
        {"GetFrequency", (long)engine.GetFrequency(0), 0},
        {"GetPosition", (long)engine.GetPosition(0), 0},
        {"GetSampleRate", (long)engine.GetSampleRate(0), 0},
        {"GetBitsPerSample", engine.GetBitsPerSample(0), 0},
        {"GetChannels", engine.GetChannels(0), 0},
        {"GetDataSize", (long)engine.GetDataSize(0), 0},
        {"GetFrameCount", (long)engine.GetFrameCount(0), 0},
        {"GetFrameSize", engine.GetFrameSize(0), 0},
        {"GetSelectedDevice", engine.GetSelectedDevice(), 0},
        {"GetDeviceCount", engine.GetDeviceCount(), 0},
    };
    for (auto& c : cases)
        EXPECT_EQ(c.got, c.want) << c.pszOp;
    EXPECT_STREQ(engine.GetDeviceName(0).c_str(), "");
}

TEST(SoundConstants, MatchTheEngineScales)
{
    EXPECT_EQ(MAX_SAMPLES, 60);
    EXPECT_EQ(MAX_VOICES, 4);
    EXPECT_EQ(SOUND_UNCHANGED, 999999);
    EXPECT_EQ(CAPS_DIRECTSOUND, 1 << 29);
    EXPECT_EQ(CAPS_EMULATED, 1 << 16);
    EXPECT_EQ(SAMPLE_STICKYFOCUS, 4);
}

TEST(PointerList, AddRemoveFind)
{
    int a = 1, b = 2, c = 3;
    CPointerList list;
    EXPECT_EQ(list.RemoveHead(), nullptr);
    EXPECT_EQ(list.RemoveTail(), nullptr);
    list.AddTail(&a);
    CPointerNode* pB = list.AddTail(&b);
    list.AddTail(&c);
    EXPECT_EQ(list.GetCount(), 3);
    EXPECT_EQ(list.FindIndex(1)->pData, &b);
    EXPECT_EQ(list.FindIndex(3), nullptr);
    EXPECT_EQ(list.FindIndex(-1), nullptr);
    list.RemoveAt(pB);
    EXPECT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.FindIndex(1)->pData, &c);
    EXPECT_EQ(list.RemoveTail(), &c);
    EXPECT_EQ(list.RemoveHead(), &a);
    EXPECT_EQ(list.GetCount(), 0);
    list.AddTail(&a);
    list.RemoveAll();
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.GetHeadNode(), nullptr);
}

} // namespace
