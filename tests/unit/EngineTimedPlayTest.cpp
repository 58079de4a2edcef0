// Hits given a frame: the engine hands it to the mixer, which starts the
// voice on that frame of the output's own count, or at once when that frame
// has been mixed. The offline device counts the frames it rendered.
#include "EngineTestSupport.h"

#include <dlfcn.h>

using namespace enginetest;

namespace {

const DWORD kRate = 22050;

// The first frame of the left channel that is not silent, or -1.
long FirstSound(const std::vector<short>& out)
{
    for (size_t i = 0; i < out.size(); i += 2)
        if (out[i] != 0)
            return (long)(i / 2);
    return -1;
}

class EngineTimedPlay : public EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        m_pEngine->m_pfnDirectSoundGetPlayFrame = &MixerDirectSoundGetPlayFrame;
        m_pEngine->m_pfnDirectSoundSetPlayFrame = &MixerDirectSoundSetPlayFrame;
        WAVEFORMATEX wfx = Pcm16(1);
        m_click.assign(50, 8000);
        ASSERT_EQ(m_pEngine->LoadSampleData(0, FALSE, &wfx, m_click.data(), 100, 1, 0), LOAD_OK);
        ASSERT_EQ(m_pEngine->LoadSampleData(1, FALSE, &wfx, m_click.data(), 100, 1, 0), LOAD_OK);
        m_pEngine->EnableDevice(TRUE);
        ASSERT_TRUE(m_pEngine->IsDeviceEnabled());
    }
    std::vector<short> m_click;
};

TEST_F(EngineTimedPlay, AHitStartsOnItsFrame)
{
    struct
    {
        const char* pszCase;
        LONGLONG nFrame;  // -1: the frame of the call
        long nWantOffset; // frames after the 1000 already rendered
    } cases[] = {
        {"ahead", 1500, 500},
        {"the next frame out", 1000, 0},
        {"mixed already: at once", 300, 0},
        {"no frame given: at once", -1, 0},
        // Further ahead than a second would hold up every command behind it.
        {"far ahead: a second from now", 1000 + 5 * (LONGLONG)kRate, (long)kRate},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.pszCase);
        m_pEngine->EnableDevice(FALSE); // a fresh output count for each case
        m_pEngine->EnableDevice(TRUE);
        Render(1000);
        m_pEngine->SetPlayFrame(c.nFrame);
        m_pEngine->PlaySample(0, 0, SOUND_UNCHANGED, SOUND_UNCHANGED, SOUND_UNCHANGED, FALSE);
        m_pEngine->SetPlayFrame(-1);
        EXPECT_EQ(FirstSound(Render(kRate + 1000)), c.nWantOffset);
    }
}

// One frame for all hits of a step, and a call after SetPlayFrame(-1) is
// back to the frame of the call.
TEST_F(EngineTimedPlay, HitsOfOneStepShareItsFrameAndTheFrameEndsWithTheStep)
{
    Render(1000);
    m_pEngine->SetPlayFrame(1200);
    m_pEngine->PlaySample(0, 0, SOUND_UNCHANGED, SOUND_UNCHANGED, SOUND_UNCHANGED, FALSE);
    m_pEngine->PlaySample(1, 0, SOUND_UNCHANGED, SOUND_UNCHANGED, SOUND_UNCHANGED, FALSE);
    m_pEngine->SetPlayFrame(-1);
    std::vector<short> out = Render(400);
    EXPECT_EQ(FirstSound(out), 200);
    EXPECT_EQ(out[2 * 200], 16000); // both clicks on the same frame
    EXPECT_EQ(out[2 * 199], 0);

    m_pEngine->PlaySample(0, 0, SOUND_UNCHANGED, SOUND_UNCHANGED, SOUND_UNCHANGED, FALSE);
    EXPECT_EQ(FirstSound(Render(400)), 0);
}

// The count the sequencer reads: the frames rendered so far on the offline
// device, at its rate; none while the device is off.
TEST_F(EngineTimedPlay, TheOutputFrameIsTheDevicesOwnCount)
{
    ULONGLONG nFrame = 0;
    DWORD nRate = 0;
    Render(1234);
    ASSERT_TRUE(m_pEngine->GetOutputFrame(&nFrame, &nRate));
    EXPECT_EQ(nFrame, 1234u);
    EXPECT_EQ(nRate, kRate);
    m_pEngine->EnableDevice(FALSE);
    EXPECT_FALSE(m_pEngine->GetOutputFrame(&nFrame, &nRate));
}

// The program's own path: the module exports the frame count by name.
TEST(EngineModule, ExportsTheFrameCount)
{
    void* hModule = dlopen(TAKTWERK_BINARY_DIR "/" DSOUND_MODULE_NAME, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(hModule, nullptr) << dlerror();
    EXPECT_NE(dlsym(hModule, "DirectSoundGetPlayFrame"), nullptr);
    EXPECT_NE(dlsym(hModule, "DirectSoundSetPlayFrame"), nullptr);
}

} // namespace
