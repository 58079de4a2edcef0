// A CWave playing and recording itself through the wave windows, with SDL's
// disk driver as the device.
#include "WaveIoTestSupport.h"
#include "wave/WaveFormat.h"
#include "wave/WaveWindows.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <sys/stat.h>

using namespace waveiotest;

namespace {

class WavePlayRecord : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { RegisterWaveWindowClasses(nullptr, nullptr); }
    void SetUp() override
    {
        ASSERT_TRUE(m_disk.SdlAudioIdle());
        DispatchPostedMessages();
    }

    // 16-bit mono samples that never read as silence.
    void AttachSamples(CWave& wave, DWORD nFrames, DWORD dwRate = 8000)
    {
        m_samples.resize(nFrames);
        for (DWORD i = 0; i < nFrames; i++)
            m_samples[i] = (int16_t)(1000 + i % 3000);
        WAVEFORMATEX wfx;
        InitPcmFormat(&wfx, dwRate, 16, 1);
        CMemoryBlock block(m_samples.data(), nFrames * 2, FALSE, FALSE);
        ASSERT_TRUE(wave.AttachBlock(&wfx, &block, FALSE));
    }

    CDiskDriver m_disk;
    std::vector<int16_t> m_samples;
};

WavePlayContext* PlayContextOf(CWave& wave)
{
    return static_cast<WavePlayContext*>(wave.m_pDevice);
}

WaveRecordContext* RecordContextOf(CWave& wave)
{
    return static_cast<WaveRecordContext*>(wave.m_pDevice);
}

bool FileExists(const char* pszPath)
{
    struct stat st;
    return stat(pszPath, &st) == 0;
}

TEST_F(WavePlayRecord, ASoundEndingInsideABufferPlaysOnceAndReleasesEverything)
{
    CWave wave(1, "one shot");
    // 8000 Hz 16-bit mono: a buffer holds 400 frames; this sound ends 150
    // frames into the third.
    AttachSamples(wave, 950);
    ASSERT_EQ(wave.Play(FALSE), MMSYSERR_NOERROR);
    WavePlayContext* c = PlayContextOf(wave);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(wave.m_nDeviceMode, WAVE_DEVICE_PLAYING);
    ASSERT_EQ(c->cbBuffer, 800u);
    HWND hWnd = c->hWnd;
    EXPECT_EQ(GetWindowLongPtr(hWnd, 0), (LONG_PTR)&wave);
    EXPECT_EQ(c->apHeaders[0]->dwUser, 0u);
    EXPECT_EQ(c->apHeaders[1]->dwUser, 0u);
    EXPECT_EQ(c->apHeaders[2]->dwBufferLength, 300u) << "the last buffer goes out short";
    EXPECT_EQ(c->apHeaders[2]->dwUser, 1u) << "and holds the end";
    EXPECT_EQ(c->dwTotal, 950) << "the source ended while the buffers were filled";

    ASSERT_TRUE(PumpUntil([&] { return wave.m_nDeviceMode == WAVE_DEVICE_IDLE; }));
    EXPECT_EQ(wave.m_pDevice, nullptr);
    EXPECT_FALSE(IsWindow(hWnd));
    EXPECT_EQ(wave.m_nState, WAVE_LOADED) << "the sound stays";

    // The device played the sound once, whole.
    std::vector<unsigned char> out = ReadFile(m_disk.m_strOut);
    const unsigned char* pSound = (const unsigned char*)m_samples.data();
    auto at = std::search(out.begin(), out.end(), pSound, pSound + 1900);
    ASSERT_NE(at, out.end());
    EXPECT_EQ(std::search(at + 1, out.end(), pSound, pSound + 1900), out.end());
}

TEST_F(WavePlayRecord, ALoopingSoundFillsEveryBufferFromTheStartAndNeverEnds)
{
    CWave wave(1, "loop");
    AttachSamples(wave, 150); // shorter than a buffer of 400 frames
    ASSERT_EQ(wave.Play(TRUE), MMSYSERR_NOERROR);
    WavePlayContext* c = PlayContextOf(wave);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->dwTotal, 150);
    EXPECT_EQ(c->cbCounted, 300u) << "only the first pass is counted";
    // Each buffer is full, the sound repeated from its start across them.
    DWORD nFrame = 0;
    for (WAVEHDR* h : c->apHeaders) {
        ASSERT_EQ(h->dwBufferLength, 800u);
        const int16_t* p = (const int16_t*)h->lpData;
        for (DWORD i = 0; i < 400; i++, nFrame++)
            ASSERT_EQ(p[i], m_samples[nFrame % 150]) << "frame " << nFrame;
    }
    PumpFor(400); // several refills, several more passes
    EXPECT_EQ(wave.m_nDeviceMode, WAVE_DEVICE_PLAYING);
    EXPECT_EQ(c->dwTotal, 150) << "set once, at the first end";
    EXPECT_EQ(c->cbCounted, 300u);
    HWND hWnd = c->hWnd;
    wave.Stop();
    EXPECT_EQ(wave.m_nDeviceMode, WAVE_DEVICE_IDLE);
    EXPECT_EQ(wave.m_pDevice, nullptr);
    EXPECT_FALSE(IsWindow(hWnd));
}

TEST_F(WavePlayRecord, AWaveThatCannotPlaySaysSoAndStaysIdle)
{
    CWave empty(1, nullptr);
    EXPECT_NE(empty.Play(FALSE), MMSYSERR_NOERROR);
    EXPECT_EQ(empty.m_nDeviceMode, WAVE_DEVICE_IDLE);

    // A sound of no bytes has nothing to play and ends at once.
    CWave silent(1, nullptr);
    WAVEFORMATEX wfx;
    InitPcmFormat(&wfx, 8000, 16, 1);
    BYTE b = 0;
    CMemoryBlock block(&b, 0, FALSE, FALSE);
    block.m_pData = &b;
    ASSERT_TRUE(silent.AttachBlock(&wfx, &block, FALSE));
    EXPECT_EQ(silent.Play(FALSE), MMSYSERR_NOERROR);
    EXPECT_EQ(silent.m_nDeviceMode, WAVE_DEVICE_IDLE);
    EXPECT_EQ(silent.m_pDevice, nullptr);
}

TEST_F(WavePlayRecord, StoppingAnIdleWaveChangesNothing)
{
    CWave wave(1, "idle");
    wave.Stop();
    EXPECT_EQ(wave.m_nState, WAVE_EMPTY);
    AttachSamples(wave, 100);
    const BYTE* pData = wave.m_pData;
    wave.Stop();
    EXPECT_EQ(wave.m_nState, WAVE_LOADED);
    EXPECT_EQ(wave.m_pData, pData);
    EXPECT_EQ(wave.m_cbData, 200u);
    EXPECT_EQ(wave.m_nDeviceMode, WAVE_DEVICE_IDLE);
    EXPECT_EQ(wave.m_pDevice, nullptr);
}

TEST_F(WavePlayRecord, StopKeepsWhatTheDeviceDeliveredBeyondTheWrittenBuffers)
{
    // Nobody hands the buffers back for a while (a busy UI thread, a sound
    // server that delivers seconds at once): the input waits in the device,
    // and Stop still puts all of it into the take, in order.
    std::vector<unsigned char> captured(32000);
    for (size_t i = 0; i < captured.size(); i++)
        captured[i] = (unsigned char)(i * 7 + i / 256);
    WriteFile(m_disk.m_strIn, captured);
    WAVEFORMATEX wfx;
    InitPcmFormat(&wfx, 8000, 16, 2);
    CWave wave(1, "take");
    ASSERT_EQ(wave.Record(&wfx, WAVE_MAPPER), MMSYSERR_NOERROR);
    WaveRecordContext* c = RecordContextOf(wave);
    ASSERT_NE(c, nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    MMTIME mmt = {};
    ASSERT_EQ(waveInGetPosition(c->hWaveIn, &mmt, sizeof(mmt)), MMSYSERR_NOERROR);
    const DWORD cbDelivered = mmt.u.cb;
    EXPECT_EQ(c->nBuffersRecorded, 0) << "no buffer was written yet";
    ASSERT_GT(cbDelivered, 2 * c->apHeaders[0]->dwBufferLength) << "more than the two buffers hold";
    wave.Stop();
    ASSERT_EQ(wave.m_nState, WAVE_LOADED);
    EXPECT_GE(wave.m_cbData, cbDelivered);
    ASSERT_LE(wave.m_cbData, captured.size());
    EXPECT_TRUE(std::equal(wave.m_pData, wave.m_pData + wave.m_cbData, captured.begin()));
}

TEST_F(WavePlayRecord, ARecordingBecomesTheWavesSoundByteForByte)
{
    // 8000 Hz 16-bit stereo: buffers of 1280 bytes, a third of a second captured.
    std::vector<unsigned char> captured(32000);
    for (size_t i = 0; i < captured.size(); i++)
        captured[i] = (unsigned char)(i * 13 + i / 256);
    WriteFile(m_disk.m_strIn, captured);
    WAVEFORMATEX wfx;
    InitPcmFormat(&wfx, 8000, 16, 2);

    CWave wave(1, "take");
    ASSERT_EQ(wave.Record(&wfx, WAVE_MAPPER), MMSYSERR_NOERROR);
    WaveRecordContext* c = RecordContextOf(wave);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(wave.m_nDeviceMode, WAVE_DEVICE_RECORDING);
    EXPECT_EQ(memcmp(wave.m_pFormat, &wfx, sizeof(wfx)), 0);
    EXPECT_EQ(c->apHeaders[0]->dwUser, (DWORD_PTR)c->hFile);
    std::string strFile = c->szFileName;
    ASSERT_TRUE(PumpUntil([&] { return c->nBuffersRecorded >= 6; }));
    const DWORD cbWritten = (DWORD)c->nBuffersRecorded * c->apHeaders[0]->dwBufferLength;
    EXPECT_GT(c->nPeakLeft, 0);
    wave.Stop();

    EXPECT_EQ(wave.m_nDeviceMode, WAVE_DEVICE_IDLE);
    EXPECT_EQ(wave.m_pDevice, nullptr);
    ASSERT_EQ(wave.m_nState, WAVE_LOADED);
    // The buffers written, and what the device had delivered beyond them
    // (the buffer being filled, what waited for a buffer), in order.
    EXPECT_GE(wave.m_cbData, cbWritten);
    EXPECT_LE(wave.m_cbData, captured.size());
    EXPECT_EQ(memcmp(wave.m_pFormat, &wfx, sizeof(wfx)), 0);
    EXPECT_EQ(wave.m_nFormatCode, 4);
    EXPECT_TRUE(std::equal(wave.m_pData, wave.m_pData + wave.m_cbData, captured.begin()));
    EXPECT_EQ(wave.m_strName.c_str(), std::string("take"));
    // The file backs the sound while the wave keeps it, and goes with it.
    EXPECT_TRUE(FileExists(strFile.c_str()));
    wave.Reset();
    EXPECT_FALSE(FileExists(strFile.c_str()));
}

TEST_F(WavePlayRecord, PeaksOfTheRecordedBuffers)
{
    // Peaks measured during a recording of 8-bit silence, then the table.
    WriteFile(m_disk.m_strIn, std::vector<unsigned char>(8000, 128));
    WAVEFORMATEX wfx;
    InitPcmFormat(&wfx, 8000, 8, 1);
    CWave wave(1, nullptr);
    ASSERT_EQ(wave.Record(&wfx, WAVE_MAPPER), MMSYSERR_NOERROR);
    WaveRecordContext* c = RecordContextOf(wave);
    c->nPeakLeft = c->nPeakRight = -1;
    ASSERT_TRUE(PumpUntil([&] { return c->nBuffersRecorded >= 2; }));
    EXPECT_EQ(c->nPeakLeft, 0) << "8-bit silence reads 0";
    EXPECT_EQ(c->nPeakRight, 0);
    wave.Stop();

    const BYTE a8Mono[] = {128, 128, 0, 200};
    const BYTE a8Stereo[] = {128, 255, 130, 128};
    const BYTE a16Mono[] = {0x00, 0x80, 0xFF, 0x7F};           // -32768, 32767
    const BYTE a16Stereo[] = {0x10, 0x00, 0x00, 0x80, 0xF0, 0xFF, 0x00, 0x00}; // (16, -32768), (-16, 0)
    const BYTE aSilence8[] = {128, 128, 128};
    const struct
    {
        const char* pszName;
        int nCode;
        const BYTE* p;
        DWORD nFrames;
        LONG nLeft, nRight;
    } cases[] = {
        {"8-bit silence", 1, aSilence8, 3, 0, 0},
        {"8-bit mono, byte 0 is full scale", 1, a8Mono, 4, 32768, 32768},
        {"8-bit stereo", 2, a8Stereo, 2, 512, 127 * 256},
        {"16-bit mono, -32768", 3, a16Mono, 2, 32768, 32768},
        {"16-bit stereo", 4, a16Stereo, 2, 16, 32768},
        {"no frames", 3, a16Mono, 0, 0, 0},
        {"not PCM", 0, a16Mono, 2, 0, 0},
    };
    for (const auto& t : cases) {
        LONG nLeft = -1, nRight = -1;
        MeasurePeaks(t.nCode, t.p, t.nFrames, &nLeft, &nRight);
        EXPECT_EQ(nLeft, t.nLeft) << t.pszName;
        EXPECT_EQ(nRight, t.nRight) << t.pszName;
    }
}

TEST_F(WavePlayRecord, AnEmptyRecordingLeavesTheWaveEmptyAndDeletesItsFile)
{
    WAVEFORMATEX wfx;
    InitPcmFormat(&wfx, 8000, 16, 1);
    CWave wave(1, nullptr);
    AttachSamples(wave, 100); // the old sound goes when recording starts
    ASSERT_EQ(wave.Record(&wfx, WAVE_MAPPER), MMSYSERR_NOERROR);
    std::string strFile = RecordContextOf(wave)->szFileName;
    EXPECT_TRUE(FileExists(strFile.c_str()));
    wave.Stop(); // before any buffer came back
    EXPECT_EQ(wave.m_nState, WAVE_EMPTY);
    EXPECT_EQ(wave.m_pFormat, nullptr);
    EXPECT_EQ(wave.m_pDevice, nullptr);
    EXPECT_FALSE(FileExists(strFile.c_str()));
}

TEST_F(WavePlayRecord, RecordingWithoutAnInputDeviceFailsAndLeavesNothing)
{
    setenv("SDL_DISKAUDIOFILEIN", (m_disk.m_strIn + ".missing").c_str(), 1);
    WAVEFORMATEX wfx;
    InitPcmFormat(&wfx, 8000, 16, 1);
    CWave wave(1, nullptr);
    EXPECT_NE(wave.Record(&wfx, WAVE_MAPPER), MMSYSERR_NOERROR);
    EXPECT_EQ(wave.m_nState, WAVE_EMPTY);
    EXPECT_EQ(wave.m_nDeviceMode, WAVE_DEVICE_IDLE);
    EXPECT_EQ(wave.m_pDevice, nullptr);
    // Formats the recording cannot take are refused before any device opens.
    WAVEFORMATEX wfx24;
    InitPcmFormat(&wfx24, 8000, 24, 2);
    EXPECT_EQ(wave.Record(&wfx24, WAVE_MAPPER), (UINT)WAVERR_BADFORMAT);
}

} // namespace
