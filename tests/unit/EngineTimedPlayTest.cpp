// Hits given a moment: the engine hands it to the mixer, which starts the
// voice at the output frame of that moment. On the offline device time runs
// from frame 0 with the frames rendered.
#include "EngineTestSupport.h"

#include <dlfcn.h>

using namespace enginetest;

namespace {

const DWORD kRate = 22050;

LONGLONG TimeOfFrame(uint64_t nFrame)
{
    return (LONGLONG)(nFrame * 1000000000ull / kRate);
}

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
        m_pEngine->m_pfnDirectSoundSetPlayTime = &MixerDirectSoundSetPlayTime;
        WAVEFORMATEX wfx = Pcm16(1);
        m_click.assign(50, 8000);
        ASSERT_EQ(m_pEngine->LoadSampleData(0, FALSE, &wfx, m_click.data(), 100, 1, 0), LOAD_OK);
        ASSERT_EQ(m_pEngine->LoadSampleData(1, FALSE, &wfx, m_click.data(), 100, 1, 0), LOAD_OK);
        m_pEngine->EnableDevice(TRUE);
        ASSERT_TRUE(m_pEngine->IsDeviceEnabled());
    }
    std::vector<short> m_click;
};

TEST_F(EngineTimedPlay, AHitStartsAtTheFrameOfItsTime)
{
    struct
    {
        const char* pszCase;
        LONGLONG nTimeNs;  // 0: the moment of the call
        long nWantOffset;  // frames after the 1000 already rendered
    } cases[] = {
        {"ahead", TimeOfFrame(1500), 500},
        {"the next frame out", TimeOfFrame(1000), 0},
        {"gone out already: at once", TimeOfFrame(300), 0},
        {"no time given: at once", 0, 0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.pszCase);
        m_pEngine->EnableDevice(FALSE); // a fresh output timeline for each case
        m_pEngine->EnableDevice(TRUE);
        Render(1000);
        m_pEngine->SetPlayTime(c.nTimeNs);
        m_pEngine->PlaySample(0, 0, SOUND_UNCHANGED, SOUND_UNCHANGED, SOUND_UNCHANGED, FALSE);
        m_pEngine->SetPlayTime(0);
        EXPECT_EQ(FirstSound(Render(2000)), c.nWantOffset);
    }
}

// One moment for all hits of a step, and a call after SetPlayTime(0) is
// back to the moment of the call.
TEST_F(EngineTimedPlay, HitsOfOneStepShareItsFrameAndTheTimeEndsWithTheStep)
{
    Render(1000);
    m_pEngine->SetPlayTime(TimeOfFrame(1200));
    m_pEngine->PlaySample(0, 0, SOUND_UNCHANGED, SOUND_UNCHANGED, SOUND_UNCHANGED, FALSE);
    m_pEngine->PlaySample(1, 0, SOUND_UNCHANGED, SOUND_UNCHANGED, SOUND_UNCHANGED, FALSE);
    m_pEngine->SetPlayTime(0);
    std::vector<short> out = Render(400);
    EXPECT_EQ(FirstSound(out), 200);
    EXPECT_EQ(out[2 * 200], 16000); // both clicks on the same frame
    EXPECT_EQ(out[2 * 199], 0);

    m_pEngine->PlaySample(0, 0, SOUND_UNCHANGED, SOUND_UNCHANGED, SOUND_UNCHANGED, FALSE);
    EXPECT_EQ(FirstSound(Render(400)), 0);
}

// The program's own path: the module exports the time stamp by name.
TEST(EngineModule, ExportsThePlayTime)
{
    void* hModule = dlopen(TAKTWERK_BINARY_DIR "/" DSOUND_MODULE_NAME, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(hModule, nullptr) << dlerror();
    EXPECT_NE(dlsym(hModule, "DirectSoundSetPlayTime"), nullptr);
}

} // namespace
