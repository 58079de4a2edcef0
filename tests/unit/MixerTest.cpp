// The software mixer through its buffer interface, on the offline device
// (rendered output checked sample by sample) and on SDL's dummy driver.
#include "platform/dsound/DSoundApi.h"
#include "platform/dsound/Mixer.h"
#include "platform/dsound/SdlAudio.h"
#include "platform/dsound/SoundDevice.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

const DWORD kFlags = DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_CTRLFREQUENCY | DSBCAPS_GETCURRENTPOSITION2 |
                     DSBCAPS_STATIC;

WAVEFORMATEX Pcm(DWORD nRate, WORD nChannels, WORD nBits)
{
    WAVEFORMATEX wfx = {};
    wfx.wFormatTag = WAVE_FORMAT_PCM;
    wfx.nChannels = nChannels;
    wfx.nSamplesPerSec = nRate;
    wfx.wBitsPerSample = nBits;
    wfx.nBlockAlign = (WORD)(nChannels * nBits / 8);
    wfx.nAvgBytesPerSec = nRate * wfx.nBlockAlign;
    return wfx;
}

class MixerTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(MixerDirectSoundCreateOffline(22050, &m_pDS), DS_OK); }
    void TearDown() override
    {
        for (IDirectSoundBuffer* p : m_buffers)
            p->Release();
        m_pDS->Release();
    }

    // A 22,050 Hz (or nRate) 16-bit mono buffer holding these samples.
    IDirectSoundBuffer* MakeBuffer(const std::vector<short>& samples, DWORD nRate = 22050)
    {
        WAVEFORMATEX wfx = Pcm(nRate, 1, 16);
        DSBUFFERDESC desc = {sizeof(DSBUFFERDESC), kFlags, (DWORD)samples.size() * 2, 0, &wfx};
        IDirectSoundBuffer* p = nullptr;
        EXPECT_EQ(m_pDS->CreateSoundBuffer(&desc, &p, nullptr), DS_OK);
        void* pv1;
        DWORD cb1;
        EXPECT_EQ(p->Lock(0, desc.dwBufferBytes, &pv1, &cb1, nullptr, nullptr, 0), DS_OK);
        std::memcpy(pv1, samples.data(), cb1);
        p->Unlock(pv1, cb1, nullptr, 0);
        m_buffers.push_back(p);
        return p;
    }

    // nFrames of output, left and right interleaved.
    std::vector<short> Render(DWORD nFrames)
    {
        std::vector<short> out(nFrames * 2);
        EXPECT_TRUE(MixerDirectSoundRenderOffline(m_pDS, out.data(), nFrames));
        return out;
    }

    IDirectSound* m_pDS = nullptr;
    std::vector<IDirectSoundBuffer*> m_buffers;
};

TEST_F(MixerTest, VolumeAndPanScaleTheChannels)
{
    struct Case
    {
        LONG lVolume, lPan;
        int nLeft, nRight;
    } cases[] = {
        {0, 0, 10000, 10000},      {-2000, 0, 1000, 1000},    {-10000, 0, 0, 0},   {0, -10000, 10000, 0},
        {0, 10000, 0, 10000},      {0, -1000, 10000, 3162},   {0, 1000, 3162, 10000}, {-600, 0, 5012, 5012},
        {-2000, -2000, 1000, 100},
    };
    IDirectSoundBuffer* p = MakeBuffer(std::vector<short>(2000, 10000));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "volume " << c.lVolume << " pan " << c.lPan);
        ASSERT_EQ(p->SetVolume(c.lVolume), DS_OK);
        ASSERT_EQ(p->SetPan(c.lPan), DS_OK);
        ASSERT_EQ(p->SetCurrentPosition(0), DS_OK);
        ASSERT_EQ(p->Play(0, 0, 0), DS_OK);
        std::vector<short> out = Render(100);
        EXPECT_NEAR(out[100], c.nLeft, 1);
        EXPECT_NEAR(out[101], c.nRight, 1);
        p->Stop();
    }
    EXPECT_EQ(p->SetVolume(1), DSERR_INVALIDPARAM);
    EXPECT_EQ(p->SetPan(-10001), DSERR_INVALIDPARAM);
}

TEST_F(MixerTest, VoiceStartsAtTheFrameOfTheCallAndEndsOnce)
{
    IDirectSoundBuffer* p = MakeBuffer(std::vector<short>(300, 1000));
    Render(77);
    ASSERT_EQ(p->Play(0, 0, 0), DS_OK);
    DWORD dwStatus = 0;
    p->GetStatus(&dwStatus);
    EXPECT_EQ(dwStatus, (DWORD)DSBSTATUS_PLAYING);
    std::vector<short> out = Render(400);
    EXPECT_EQ(out[0], 1000);
    EXPECT_EQ(out[2 * 299], 1000);
    // The last frame fades into silence over one frame, then nothing.
    EXPECT_EQ(out[2 * 300], 0);
    EXPECT_EQ(out[2 * 399], 0);
    p->GetStatus(&dwStatus);
    EXPECT_EQ(dwStatus, 0u);
    DWORD dwPlay = 1, dwWrite = 1;
    p->GetCurrentPosition(&dwPlay, &dwWrite);
    EXPECT_EQ(dwPlay, 0u);
}

TEST_F(MixerTest, LoopingWrapsAndStopKeepsThePosition)
{
    std::vector<short> ramp(100);
    for (int i = 0; i < 100; i++)
        ramp[i] = (short)(i * 100);
    IDirectSoundBuffer* p = MakeBuffer(ramp);
    ASSERT_EQ(p->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    std::vector<short> out = Render(250);
    EXPECT_EQ(out[2 * 150], 5000);
    EXPECT_EQ(out[2 * 249], 4900);
    DWORD dwStatus = 0;
    p->GetStatus(&dwStatus);
    EXPECT_EQ(dwStatus, (DWORD)(DSBSTATUS_PLAYING | DSBSTATUS_LOOPING));
    p->Stop();
    DWORD dwPlay = 0;
    p->GetCurrentPosition(&dwPlay, nullptr);
    EXPECT_EQ(dwPlay, 50u * 2);
    // Playing again resumes there.
    p->Play(0, 0, 0);
    out = Render(1);
    EXPECT_EQ(out[0], 5000);
}

TEST_F(MixerTest, FrequencyResamplesWithInterpolation)
{
    std::vector<short> ramp(1000);
    for (int i = 0; i < 1000; i++)
        ramp[i] = (short)(i * 20);
    IDirectSoundBuffer* p = MakeBuffer(ramp, 11025);
    DWORD dwFrequency = 0;
    p->GetFrequency(&dwFrequency);
    EXPECT_EQ(dwFrequency, 11025u);
    p->Play(0, 0, 0);
    std::vector<short> out = Render(2000);
    // Half speed: every second output frame lies between two samples.
    EXPECT_EQ(out[2 * 200], 2000);
    EXPECT_EQ(out[2 * 201], 2010);
    EXPECT_NE(out[2 * 1997], 0);
    p->SetCurrentPosition(0);
    ASSERT_EQ(p->SetFrequency(44100), DS_OK);
    p->Play(0, 0, 0);
    out = Render(600);
    EXPECT_EQ(out[2 * 100], 4000);
    EXPECT_EQ(out[2 * 500], 0);
    EXPECT_EQ(p->SetFrequency(99), DSERR_INVALIDPARAM);
    EXPECT_EQ(p->SetFrequency(200001), DSERR_INVALIDPARAM);
    EXPECT_EQ(p->SetFrequency(DSBFREQUENCY_ORIGINAL), DS_OK);
    p->GetFrequency(&dwFrequency);
    EXPECT_EQ(dwFrequency, 11025u);
}

// Between the last frame and the next, a looping voice leads into its first
// frame and any other into silence: no click at the seam of a loop.
TEST_F(MixerTest, TheLastFrameLeadsIntoTheFirstWhenLooping)
{
    std::vector<short> steps = {1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000};
    struct Case
    {
        DWORD dwFlags;
        short nSeam, nAfter; // half-way past the last frame, one frame later
    } cases[] = {{DSBPLAY_LOOPING, 4500, 1000}, {0, 4000, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dwFlags);
        IDirectSoundBuffer* p = MakeBuffer(steps, 11025); // half speed: one frame in two lies between
        ASSERT_EQ(p->Play(0, 0, c.dwFlags), DS_OK);
        std::vector<short> out = Render(20);
        EXPECT_EQ(out[2 * 13], 7500);
        EXPECT_EQ(out[2 * 14], 8000);
        EXPECT_EQ(out[2 * 15], c.nSeam);
        EXPECT_EQ(out[2 * 15 + 1], c.nSeam);
        EXPECT_EQ(out[2 * 16], c.nAfter);
        p->Stop();
    }
}

TEST_F(MixerTest, DuplicatesShareDataButNotTheirState)
{
    IDirectSoundBuffer* p = MakeBuffer(std::vector<short>(1000, 0));
    IDirectSoundBuffer* pDup = nullptr;
    ASSERT_EQ(m_pDS->DuplicateSoundBuffer(p, &pDup), DS_OK);
    m_buffers.push_back(pDup);
    // Writing the original rewrites the duplicate's sound too.
    void* pv1;
    DWORD cb1;
    ASSERT_EQ(p->Lock(0, 0, &pv1, &cb1, nullptr, nullptr, DSBLOCK_ENTIREBUFFER), DS_OK);
    for (DWORD i = 0; i < cb1 / 2; i++)
        ((short*)pv1)[i] = 8000;
    p->Unlock(pv1, cb1, nullptr, 0);
    pDup->SetVolume(-2000);
    pDup->SetPan(10000);
    LONG lVolume = 1;
    p->GetVolume(&lVolume);
    EXPECT_EQ(lVolume, 0);
    pDup->Play(0, 0, 0);
    std::vector<short> out = Render(10);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 800);
    DWORD dwStatus = 1;
    p->GetStatus(&dwStatus);
    EXPECT_EQ(dwStatus, 0u);
    // The original gone, the duplicate still plays the shared bytes.
    p->Release();
    m_buffers.erase(m_buffers.begin());
    out = Render(10);
    EXPECT_EQ(out[1], 800);
}

TEST_F(MixerTest, LockHandsOutTwoPartsForAWrappingRegion)
{
    IDirectSoundBuffer* p = MakeBuffer(std::vector<short>(100, 0));
    void *pv1, *pv2;
    DWORD cb1, cb2;
    ASSERT_EQ(p->Lock(196, 8, &pv1, &cb1, &pv2, &cb2, 0), DS_OK);
    EXPECT_EQ(cb1, 4u);
    EXPECT_EQ(cb2, 4u);
    EXPECT_EQ((BYTE*)pv1 - (BYTE*)pv2, 196);
    ASSERT_EQ(p->Lock(0, 200, &pv1, &cb1, &pv2, &cb2, 0), DS_OK);
    EXPECT_EQ(cb1, 200u);
    EXPECT_EQ(cb2, 0u);
    EXPECT_EQ(pv2, nullptr);
    EXPECT_EQ(p->Lock(200, 4, &pv1, &cb1, &pv2, &cb2, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(p->Lock(0, 201, &pv1, &cb1, &pv2, &cb2, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(p->Lock(196, 8, &pv1, &cb1, nullptr, nullptr, 0), DSERR_INVALIDPARAM);
}

TEST_F(MixerTest, LostBuffersRefuseUntilRestored)
{
    IDirectSoundBuffer* p = MakeBuffer(std::vector<short>(100, 500));
    p->Play(0, 0, DSBPLAY_LOOPING);
    static_cast<CSoundDevice*>(m_pDS)->SimulateDeviceLoss();
    DWORD dwStatus = 0;
    p->GetStatus(&dwStatus);
    EXPECT_EQ(dwStatus, (DWORD)DSBSTATUS_BUFFERLOST);
    EXPECT_EQ(p->Play(0, 0, 0), DSERR_BUFFERLOST);
    void* pv1;
    DWORD cb1;
    EXPECT_EQ(p->Lock(0, 4, &pv1, &cb1, nullptr, nullptr, 0), DSERR_BUFFERLOST);
    EXPECT_EQ(Render(4)[0], 0);
    ASSERT_EQ(p->Restore(), DS_OK);
    EXPECT_EQ(p->Play(0, 0, 0), DS_OK);
    EXPECT_EQ(Render(4)[0], 500);
}

TEST_F(MixerTest, PrimaryBufferAndCapabilities)
{
    DSBUFFERDESC desc = {sizeof(DSBUFFERDESC), DSBCAPS_PRIMARYBUFFER, 0, 0, nullptr};
    IDirectSoundBuffer* pPrimary = nullptr;
    ASSERT_EQ(m_pDS->CreateSoundBuffer(&desc, &pPrimary, nullptr), DS_OK);
    m_buffers.push_back(pPrimary);
    WAVEFORMATEX wfx = Pcm(22050, 2, 16);
    EXPECT_EQ(pPrimary->SetFormat(&wfx), DS_OK);
    WAVEFORMATEX got = {};
    pPrimary->GetFormat(&got, sizeof(got), nullptr);
    EXPECT_EQ(std::memcmp(&got, &wfx, sizeof(wfx)), 0);
    void* pv1;
    DWORD cb1;
    EXPECT_EQ(pPrimary->Lock(0, 4, &pv1, &cb1, nullptr, nullptr, 0), DSERR_INVALIDCALL);

    DSCAPS caps = {};
    caps.dwSize = sizeof(caps);
    ASSERT_EQ(m_pDS->GetCaps(&caps), DS_OK);
    EXPECT_EQ(caps.dwFlags & 0x0F, 0x0Fu);
    EXPECT_EQ(caps.dwFlags & 0xF00, 0xF00u);
    EXPECT_EQ(caps.dwMaxSecondarySampleRate, 200000u);

    IDirectSoundBuffer* pBuffer = MakeBuffer(std::vector<short>(10, 0));
    DSBCAPS bcaps = {};
    bcaps.dwSize = sizeof(bcaps);
    ASSERT_EQ(pBuffer->GetCaps(&bcaps), DS_OK);
    EXPECT_EQ(bcaps.dwBufferBytes, 20u);
    EXPECT_TRUE(bcaps.dwFlags & DSBCAPS_STATIC);

    WAVEFORMATEX adpcm = Pcm(22050, 1, 16);
    adpcm.wFormatTag = WAVE_FORMAT_ADPCM;
    DSBUFFERDESC bad = {sizeof(DSBUFFERDESC), kFlags, 100, 0, &adpcm};
    IDirectSoundBuffer* pBad = nullptr;
    EXPECT_EQ(m_pDS->CreateSoundBuffer(&bad, &pBad, nullptr), DSERR_BADFORMAT);
    EXPECT_EQ(pBad, nullptr);
}

TEST_F(MixerTest, ANewOutputRateKeepsEveryBuffersPitch)
{
    std::vector<short> ramp(100);
    for (int i = 0; i < 100; i++)
        ramp[i] = (short)(i * 100);
    IDirectSoundBuffer* p = MakeBuffer(ramp);
    DSBUFFERDESC desc = {sizeof(DSBUFFERDESC), DSBCAPS_PRIMARYBUFFER, 0, 0, nullptr};
    IDirectSoundBuffer* pPrimary = nullptr;
    ASSERT_EQ(m_pDS->CreateSoundBuffer(&desc, &pPrimary, nullptr), DS_OK);
    m_buffers.push_back(pPrimary);
    WAVEFORMATEX wfx = Pcm(44100, 2, 16);
    ASSERT_EQ(pPrimary->SetFormat(&wfx), DS_OK);
    p->Play(0, 0, 0);
    std::vector<short> out = Render(5);
    EXPECT_EQ(out[2 * 4], 200);
    EXPECT_EQ(out[2 * 3], 150);
}

// Commands take effect at their own frame inside a block, not at its start.
TEST(MixerTiming, CommandsLandOnTheirFrameInsideTheBlock)
{
    // A fresh mixer (large, so on the heap) whose clock starts at frame 0.
    std::unique_ptr<CMixer> pMixer(new CMixer);
    CMixer& mixer = *pMixer;
    std::vector<short> data(1000, 1000);
    uint32_t nSerial = 0;
    auto post = [&](MixCommandKind nKind, uint64_t nFrame, float fGain = 1.0f) {
        MixCommand cmd = {};
        cmd.nKind = nKind;
        cmd.nSerial = ++nSerial;
        cmd.nFrame = nFrame;
        cmd.pData = (const BYTE*)data.data();
        cmd.nFrames = 1000;
        cmd.nChannels = 1;
        cmd.nBits = 16;
        cmd.nValue = 1ull << 32;
        cmd.fGainL = cmd.fGainR = fGain;
        ASSERT_TRUE(mixer.Post(cmd));
    };
    post(MIX_ATTACH, 0);
    post(MIX_PLAY, 100);
    post(MIX_GAIN, 150, 0.5f);
    post(MIX_STOP, 200);
    post(MIX_PLAY, 230);
    std::vector<short> out(2 * 256);
    mixer.Render(out.data(), 256);
    struct Case
    {
        int nFrame, nValue;
    } cases[] = {{99, 0}, {100, 1000}, {149, 1000}, {150, 500}, {199, 500}, {200, 0}, {229, 0}, {230, 500}};
    for (const Case& c : cases)
        EXPECT_EQ(out[2 * c.nFrame], c.nValue) << "frame " << c.nFrame;
    EXPECT_EQ(mixer.GetAppliedSerial(), nSerial);
    // The stop kept the cursor where it was: the second play went on from
    // frame 100 of the sound.
    EXPECT_EQ(mixer.GetVoiceFrame(0), 100u + 26u);
}

TEST(MixerDevices, DefaultEntryFirstThenStableGuids)
{
    struct Entry
    {
        bool bGuid;
        std::string strDescription;
    };
    std::vector<Entry> entries;
    auto callback = [](GUID* pGuid, LPCSTR pszDescription, LPCSTR, LPVOID pContext) -> BOOL {
        static_cast<std::vector<Entry>*>(pContext)->push_back({pGuid != nullptr, pszDescription});
        return TRUE;
    };
    ASSERT_EQ(MixerDirectSoundEnumerate(callback, &entries), DS_OK);
    ASSERT_FALSE(entries.empty());
    EXPECT_FALSE(entries[0].bGuid);
    EXPECT_EQ(entries[0].strDescription, DEFAULT_DEVICE_DESCRIPTION);

    GUID a = GuidFromDeviceName("Built-in Audio Analog Stereo");
    GUID b = GuidFromDeviceName("Built-in Audio Analog Stereo");
    GUID c = GuidFromDeviceName("USB Headset");
    EXPECT_EQ(std::memcmp(&a, &b, sizeof(GUID)), 0);
    EXPECT_NE(std::memcmp(&a, &c, sizeof(GUID)), 0);

    IDirectSound* pDS = nullptr;
    EXPECT_EQ(MixerDirectSoundCreate(&c, &pDS, nullptr), DSERR_NODRIVER);
    EXPECT_EQ(pDS, nullptr);
}

TEST(MixerDevices, NoWorkingDriverLeavesTheDefaultEntryThatFailsToOpen)
{
    const char* pszOld = getenv("SDL_AUDIODRIVER");
    std::string strOld = pszOld ? pszOld : "";
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    int nEntries = 0;
    auto callback = [](GUID* pGuid, LPCSTR, LPCSTR, LPVOID pContext) -> BOOL {
        EXPECT_EQ(pGuid, nullptr);
        ++*static_cast<int*>(pContext);
        return TRUE;
    };
    EXPECT_EQ(MixerDirectSoundEnumerate(callback, &nEntries), DS_OK);
    IDirectSound* pDS = nullptr;
    HRESULT hr = MixerDirectSoundCreate(nullptr, &pDS, nullptr);
    char szWhy[256] = "unset";
    MixerDirectSoundGetErrorText(szWhy, sizeof(szWhy));
    if (pszOld)
        setenv("SDL_AUDIODRIVER", strOld.c_str(), 1);
    else
        unsetenv("SDL_AUDIODRIVER");
    EXPECT_EQ(nEntries, 1);
    // Not "held by another program": a driver that is not there, in SDL's words.
    EXPECT_EQ(hr, DSERR_NODRIVER);
    EXPECT_EQ(pDS, nullptr);
    EXPECT_NE(std::string(szWhy).find("no-such-driver"), std::string::npos) << szWhy;
}

// Start-up begins SDL's audio on a thread while its windows are made: the
// list and the first output use that start (whichever thread gets there
// first), and closing the output ends SDL's audio as before.
TEST(MixerDevices, AudioStartedEarlyServesTheListAndTheFirstOutputThenEnds)
{
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    MixerDirectSoundPrepare();
    int nEntries = 0;
    auto callback = [](GUID*, LPCSTR, LPCSTR, LPVOID pContext) -> BOOL {
        ++*static_cast<int*>(pContext);
        return TRUE;
    };
    EXPECT_EQ(MixerDirectSoundEnumerate(callback, &nEntries), DS_OK);
    EXPECT_GE(nEntries, 1);
    IDirectSound* pDS = nullptr;
    ASSERT_EQ(MixerDirectSoundCreate(nullptr, &pDS, nullptr), DS_OK);
    EXPECT_NE(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    pDS->Release();
    // The early thread may still be about to run: it must not take a hold
    // once an output has been opened.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
}

// SDL's dummy driver consumes the output in real time: a short sound plays
// through and ends by itself.
TEST(MixerDevices, RealDeviceRunsTheMixer)
{
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    IDirectSound* pDS = nullptr;
    ASSERT_EQ(MixerDirectSoundCreate(nullptr, &pDS, nullptr), DS_OK);
    WAVEFORMATEX wfx = Pcm(22050, 1, 16);
    DSBUFFERDESC desc = {sizeof(DSBUFFERDESC), kFlags, 2205 * 2, 0, &wfx};
    IDirectSoundBuffer* p = nullptr;
    ASSERT_EQ(pDS->CreateSoundBuffer(&desc, &p, nullptr), DS_OK);
    ASSERT_EQ(p->Play(0, 0, 0), DS_OK);
    DWORD dwStatus = DSBSTATUS_PLAYING;
    for (int i = 0; i < 200 && (dwStatus & DSBSTATUS_PLAYING); i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        p->GetStatus(&dwStatus);
    }
    EXPECT_EQ(dwStatus, 0u);
    p->Release();
    pDS->Release();
}

} // namespace
