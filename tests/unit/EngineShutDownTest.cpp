// The owner's shut-down of an engine whose device and samples are handled
// by a derived class: ShutDown reaches the overrides, which the destructor
// cannot.
#include "EngineTestSupport.h"

using namespace enginetest;

namespace {

// Notes what its overrides saw, as an engine that keeps state beside the
// device (the application's row levels) would act on it.
class CWatchingEngine : public CDirectSoundEngine
{
public:
    CWatchingEngine(std::vector<std::string>* pLog) : CDirectSoundEngine(&CreateOffline, &EnumerateThree), m_pLog(pLog)
    {
    }
    void EnableDevice(BOOL bEnable) override
    {
        if (!bEnable && IsDeviceEnabled())
            m_pLog->push_back("device off");
        CDirectSoundEngine::EnableDevice(bEnable);
    }
    void FreeSample(int nSample) override
    {
        if (IsSampleLoaded(nSample))
            m_pLog->push_back("free " + std::to_string(nSample));
        CDirectSoundEngine::FreeSample(nSample);
    }

private:
    std::vector<std::string>* m_pLog;
};

TEST(EngineShutDownTest, ShutDownRunsTheOverridesBeforeTheEngineGoes)
{
    std::vector<std::string> log;
    CSoundEngine* pEngine = new CWatchingEngine(&log);
    WAVEFORMATEX wfx = Pcm16(2);
    pEngine->Initialize(nullptr, MainWindow(), &wfx, 0);
    short data[64] = {};
    WAVEFORMATEX wfxMono = Pcm16(1);
    int nSample = pEngine->AllocSample();
    ASSERT_EQ(pEngine->LoadSampleData(nSample, FALSE, &wfxMono, data, sizeof(data), 1, 0), LOAD_OK);
    pEngine->EnableDevice(TRUE);
    ASSERT_TRUE(pEngine->IsDeviceEnabled());

    pEngine->ShutDown();
    EXPECT_EQ(log, (std::vector<std::string>{"device off", "free " + std::to_string(nSample)}));
    EXPECT_FALSE(pEngine->IsDeviceEnabled());
    EXPECT_FALSE(pEngine->IsSampleLoaded(nSample));
    // Deleting it afterwards finds nothing left to release.
    log.clear();
    delete pEngine;
    EXPECT_TRUE(log.empty());
}

TEST(EngineShutDownTest, DeletingWithoutShutDownStillReleasesEverything)
{
    // The destructor's own release, for an owner that forgets: the device
    // closes and nothing leaks (the sanitizers would say), but the derived
    // class hears nothing of it.
    std::vector<std::string> log;
    CSoundEngine* pEngine = new CWatchingEngine(&log);
    WAVEFORMATEX wfx = Pcm16(2);
    pEngine->Initialize(nullptr, MainWindow(), &wfx, 0);
    short data[64] = {};
    WAVEFORMATEX wfxMono = Pcm16(1);
    ASSERT_EQ(pEngine->LoadSampleData(pEngine->AllocSample(), FALSE, &wfxMono, data, sizeof(data), 1, 0), LOAD_OK);
    pEngine->EnableDevice(TRUE);
    delete pEngine;
    EXPECT_TRUE(log.empty());
}

} // namespace
