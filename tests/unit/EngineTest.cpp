// The engine's voices, triggering, properties and device handling, with
// the rendered output of the offline device checked.
#include "EngineTestSupport.h"
#include "platform/dsound/SoundDevice.h"

#include <dlfcn.h>

#include <chrono>
#include <thread>

using namespace enginetest;

namespace {

TEST_F(EngineTest, FourVoicesOverlapAndTheFifthHitCutsTheFirst)
{
    ASSERT_EQ(LoadRamp(0, 1000, 4), LOAD_OK);
    m_pEngine->EnableDevice(TRUE);
    for (int nHit = 0; nHit < 4; nHit++) {
        m_pEngine->PlaySample(0, 0, SOUND_UNCHANGED, SOUND_UNCHANGED, SOUND_UNCHANGED, FALSE);
        Render(10);
    }
    // Hits at frames 0, 10, 20 and 30 all sound at frame 40.
    std::vector<short> out = Render(1);
    EXPECT_EQ(out[0], 40 + 30 + 20 + 10);
    m_pEngine->PlaySample(0, 0, SOUND_UNCHANGED, SOUND_UNCHANGED, SOUND_UNCHANGED, FALSE);
    out = Render(1);
    EXPECT_EQ(out[0], 0 + 31 + 21 + 11);
    EXPECT_EQ(m_pEngine->m_nNextVoice[0], 1);
    EXPECT_TRUE(m_pEngine->IsPlaying(0));
}

TEST_F(EngineTest, OneVoiceRestartsAtTheGivenPositionAndMinusOneResumes)
{
    ASSERT_EQ(LoadRamp(0, 1000, 1), LOAD_OK);
    m_pEngine->EnableDevice(TRUE);
    m_pEngine->PlaySample(0, 0, 0, 0, SOUND_UNCHANGED, FALSE);
    Render(50);
    m_pEngine->PlaySample(0, 200, SOUND_UNCHANGED, SOUND_UNCHANGED, SOUND_UNCHANGED, FALSE);
    EXPECT_EQ(Render(1)[0], 100);
    Render(9);
    m_pEngine->StopSample(0);
    EXPECT_FALSE(m_pEngine->IsPlaying(0));
    EXPECT_EQ(m_pEngine->GetPosition(0), 220u);
    Render(30);
    m_pEngine->PlaySample(0, -1, SOUND_UNCHANGED, SOUND_UNCHANGED, SOUND_UNCHANGED, FALSE);
    EXPECT_EQ(Render(1)[0], 110);
}

TEST_F(EngineTest, VolumeAndPanOfTheSliderTables)
{
    struct Case
    {
        long lPan, lVolume;
        double dLeft, dRight;
    } cases[] = {
        {0, 0, 1.0, 1.0},          {0, -2000, 0.1, 0.1},        {0, -10000, 0.0, 0.0},
        {-10000, 0, 1.0, 0.0},     {-1000, 0, 1.0, 0.316},      {1000, 0, 0.316, 1.0},
        {10000, 0, 0.0, 1.0},      {-1000, -1000, 0.316, 0.1},
    };
    ASSERT_EQ(LoadRamp(0, 2000, 1, 10), LOAD_OK);
    m_pEngine->EnableDevice(TRUE);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pan " << c.lPan << " volume " << c.lVolume);
        m_pEngine->PlaySample(0, 2000, c.lPan, c.lVolume, SOUND_UNCHANGED, FALSE);
        std::vector<short> out = Render(1);
        EXPECT_NEAR(out[0], 10000 * c.dLeft, 4);
        EXPECT_NEAR(out[1], 10000 * c.dRight, 4);
        EXPECT_EQ(m_pEngine->GetVolume(0), c.lVolume);
        EXPECT_EQ(m_pEngine->GetPan(0), c.lPan);
    }
}

TEST_F(EngineTest, FrequencyChangesVoiceZeroOnly)
{
    ASSERT_EQ(LoadRamp(0, 1000, 4), LOAD_OK);
    m_pEngine->EnableDevice(TRUE);
    m_pEngine->SetFrequency(0, 44100);
    EXPECT_EQ(m_pEngine->GetFrequency(0), 44100u);
    for (int v = 1; v < 4; v++) {
        DWORD dwFrequency = 0;
        m_pEngine->m_apVoice[0][v]->GetFrequency(&dwFrequency);
        EXPECT_EQ(dwFrequency, 22050u) << "voice " << v;
    }
    // Voice 0 plays on the fourth trigger, at twice the speed.
    for (int nHit = 0; nHit < 3; nHit++)
        m_pEngine->PlaySample(0, 0, SOUND_UNCHANGED, -10000, SOUND_UNCHANGED, FALSE);
    m_pEngine->PlaySample(0, 0, SOUND_UNCHANGED, 0, SOUND_UNCHANGED, FALSE);
    std::vector<short> out = Render(11);
    EXPECT_EQ(out[2 * 10], 20);
    // A trigger can set it too.
    m_pEngine->PlaySample(0, 0, SOUND_UNCHANGED, 0, 11025, FALSE);
    DWORD dwFrequency = 0;
    m_pEngine->m_apVoice[0][1]->GetFrequency(&dwFrequency);
    EXPECT_EQ(dwFrequency, 11025u);
}

TEST_F(EngineTest, DeviceSelection)
{
    ASSERT_EQ(m_pEngine->GetDeviceCount(), 3);
    EXPECT_STREQ(m_pEngine->GetDeviceName(0).c_str(), "Default audio output");
    EXPECT_STREQ(m_pEngine->GetDeviceName(2).c_str(), "Headphones");
    EXPECT_STREQ(m_pEngine->GetDeviceName(3).c_str(), "");
    EXPECT_STREQ(m_pEngine->GetDeviceName(-1).c_str(), "");
    EXPECT_EQ(m_pEngine->GetSelectedDevice(), -1);
    m_pEngine->SelectDevice(2);
    EXPECT_EQ(m_pEngine->GetSelectedDevice(), 2);
    m_pEngine->SelectDevice(5);
    m_pEngine->SelectDevice(3);
    EXPECT_EQ(m_pEngine->GetSelectedDevice(), 2);
    m_pEngine->SelectDevice(-1);
    EXPECT_EQ(m_pEngine->GetSelectedDevice(), -1);
}

TEST(EngineLifecycle, EnableBeforeInitializeDoesNothing)
{
    CDirectSoundEngine engine(&CreateOffline, &EnumerateThree);
    int nCreated = CreateCount();
    engine.EnableDevice(TRUE);
    EXPECT_FALSE(engine.IsDeviceEnabled());
    EXPECT_EQ(CreateCount(), nCreated);
}

TEST_F(EngineTest, ReEnableResetsVolumeAndKeepsTheRoundRobin)
{
    ASSERT_EQ(LoadRamp(0, 1000, 4), LOAD_OK);
    m_pEngine->EnableDevice(TRUE);
    m_pEngine->SetVolume(0, -2000);
    EXPECT_EQ(m_pEngine->GetVolume(0), -2000);
    m_pEngine->PlaySample(0, 0, SOUND_UNCHANGED, SOUND_UNCHANGED, SOUND_UNCHANGED, FALSE);
    m_pEngine->PlaySample(0, 0, SOUND_UNCHANGED, SOUND_UNCHANGED, SOUND_UNCHANGED, FALSE);
    EXPECT_EQ(m_pEngine->m_nNextVoice[0], 2);
    m_pEngine->EnableDevice(FALSE);
    EXPECT_FALSE(m_pEngine->IsPlaying(0));
    EXPECT_EQ(m_pEngine->GetVolume(0), 0);
    m_pEngine->EnableDevice(TRUE);
    EXPECT_EQ(m_pEngine->GetVolume(0), 0);
    m_pEngine->PlaySample(0, 0, SOUND_UNCHANGED, SOUND_UNCHANGED, SOUND_UNCHANGED, FALSE);
    EXPECT_EQ(m_pEngine->m_nNextVoice[0], 3);
    DWORD dwStatus = 0;
    m_pEngine->m_apVoice[0][3]->GetStatus(&dwStatus);
    EXPECT_TRUE(dwStatus & DSBSTATUS_PLAYING);
}

TEST_F(EngineTest, CapabilitiesOfADisabledEngine)
{
    int nCreated = CreateCount();
    DWORD dwCaps = m_pEngine->GetOutputCaps();
    EXPECT_TRUE(dwCaps & CAPS_DIRECTSOUND);
    EXPECT_EQ(dwCaps & 0xFF, 0xFFu);
    EXPECT_TRUE(dwCaps & CAPS_EMULATED);
    EXPECT_FALSE(m_pEngine->IsDeviceEnabled());
    EXPECT_EQ(CreateCount(), nCreated + 1);
    m_pEngine->EnableDevice(TRUE);
    EXPECT_EQ(m_pEngine->GetOutputCaps(), dwCaps);
}

TEST_F(EngineTest, LostBuffersAreRestoredAndRewrittenByTheTrigger)
{
    ASSERT_EQ(LoadRamp(0, 1000, 2, 3), LOAD_OK);
    m_pEngine->EnableDevice(TRUE);
    static_cast<CSoundDevice*>(m_pEngine->GetDirectSound())->SimulateDeviceLoss();
    m_pEngine->PlaySample(0, 100, SOUND_UNCHANGED, SOUND_UNCHANGED, SOUND_UNCHANGED, FALSE);
    EXPECT_TRUE(m_pEngine->IsPlaying(0));
    EXPECT_EQ(Render(1)[0], 150);
}

TEST(EngineLifecycle, WithoutTheMixerEverythingIsQuiet)
{
    CDirectSoundEngine engine(nullptr, nullptr);
    engine.Initialize(nullptr, MainWindow(), nullptr, 0);
    EXPECT_EQ(engine.GetDeviceCount(), 0);
    engine.EnableDevice(TRUE);
    EXPECT_FALSE(engine.IsDeviceEnabled());
    EXPECT_EQ(engine.GetOutputCaps(), 0u);
    std::vector<short> data(100, 1000);
    WAVEFORMATEX wfx = Pcm16(1);
    EXPECT_EQ(engine.LoadSampleData(0, FALSE, &wfx, data.data(), 200, 4, 0), LOAD_OK);
    EXPECT_TRUE(engine.IsSampleLoaded(0));
    engine.PlaySample(0, 0, 0, 0, SOUND_UNCHANGED, FALSE);
    EXPECT_FALSE(engine.IsPlaying(0));
}

// The module the program opens: its two entry points by name, driving the
// real output (SDL's dummy driver in tests).
TEST(EngineModule, EntryPointsByNameDriveARealDevice)
{
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    void* hModule = dlopen(TAKTWERK_BINARY_DIR "/" DSOUND_MODULE_NAME, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(hModule, nullptr) << dlerror();
    auto pfnCreate = (PFN_DIRECTSOUNDCREATE)dlsym(hModule, "DirectSoundCreate");
    auto pfnEnumerate = (PFN_DIRECTSOUNDENUMERATEA)dlsym(hModule, "DirectSoundEnumerateA");
    ASSERT_NE(pfnCreate, nullptr);
    ASSERT_NE(pfnEnumerate, nullptr);
    {
        CDirectSoundEngine engine(pfnCreate, pfnEnumerate);
        ASSERT_GE(engine.GetDeviceCount(), 1);
        EXPECT_STREQ(engine.GetDeviceName(0).c_str(), DEFAULT_DEVICE_DESCRIPTION);
        WAVEFORMATEX wfx = Pcm16(2);
        engine.Initialize(nullptr, MainWindow(), &wfx, 0);
        engine.SelectDevice(0);
        engine.EnableDevice(TRUE);
        ASSERT_TRUE(engine.IsDeviceEnabled());
        std::vector<short> data(2205, 1000);
        WAVEFORMATEX mono = Pcm16(1);
        ASSERT_EQ(engine.LoadSampleData(0, FALSE, &mono, data.data(), 4410, 4, 0), LOAD_OK);
        engine.PlaySample(0, 0, SOUND_UNCHANGED, SOUND_UNCHANGED, SOUND_UNCHANGED, FALSE);
        EXPECT_TRUE(engine.IsPlaying(0));
        for (int i = 0; i < 200 && engine.IsPlaying(0); i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_FALSE(engine.IsPlaying(0));
    }
    // The module stays loaded, as the engine keeps it.
}

} // namespace
