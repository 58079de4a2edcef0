// The wave output and input devices, driven directly, with SDL's disk
// driver as the hardware.
#include "WaveIoTestSupport.h"
#include "wave/WaveFormat.h"
#include "platform/waveio/WaveIo.h"

#include <algorithm>

using namespace waveiotest;

namespace {

struct Report
{
    UINT uMsg;
    WPARAM wParam;
    WAVEHDR* pHeader;
    DWORD dwFlags;
};

class CReportTarget : public CMessageTarget
{
public:
    CReportTarget() : m_hWnd(CreateMessageTarget(this)) {}
    ~CReportTarget() override { DestroyWindow(m_hWnd); }
    LRESULT WindowProc(UINT uMsg, WPARAM wParam, LPARAM lParam) override
    {
        WAVEHDR* pHeader = (WAVEHDR*)lParam;
        m_reports.push_back(Report{uMsg, wParam, pHeader, pHeader->dwFlags});
        return 0;
    }
    HWND m_hWnd;
    std::vector<Report> m_reports;
};

WAVEFORMATEX Pcm(DWORD dwRate, WORD wBits, WORD wChannels)
{
    WAVEFORMATEX wfx;
    InitPcmFormat(&wfx, dwRate, wBits, wChannels);
    return wfx;
}

// Bytes with no run of the silence value, so they can be found in the output.
std::vector<unsigned char> Pattern(size_t cb, unsigned nSeed)
{
    std::vector<unsigned char> bytes(cb);
    for (size_t i = 0; i < cb; i++)
        bytes[i] = (unsigned char)(1 + (i * 7 + nSeed) % 250);
    return bytes;
}

WAVEHDR HeaderOver(std::vector<unsigned char>& bytes)
{
    WAVEHDR h = {};
    h.lpData = (LPSTR)bytes.data();
    h.dwBufferLength = (DWORD)bytes.size();
    return h;
}

TEST(WaveIo, FormatsTheDevicesTake)
{
    WAVEFORMATEX wfxFloat = Pcm(48000, 32, 2);
    wfxFloat.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
    WAVEFORMATEX wfxAdpcm = Pcm(22050, 4, 1);
    wfxAdpcm.wFormatTag = WAVE_FORMAT_IMA_ADPCM;
    WAVEFORMATEX wfxBadAlign = Pcm(22050, 16, 2);
    wfxBadAlign.nBlockAlign = 3;
    const struct
    {
        const char* pszName;
        WAVEFORMATEX wfx;
        MMRESULT mr;
    } cases[] = {
        {"16-bit stereo", Pcm(44100, 16, 2), MMSYSERR_NOERROR},
        {"8-bit mono", Pcm(11025, 8, 1), MMSYSERR_NOERROR},
        {"32-bit PCM", Pcm(96000, 32, 2), MMSYSERR_NOERROR},
        {"float", wfxFloat, MMSYSERR_NOERROR},
        {"24-bit PCM", Pcm(44100, 24, 2), WAVERR_BADFORMAT},
        {"IMA ADPCM", wfxAdpcm, WAVERR_BADFORMAT},
        {"block align that disagrees", wfxBadAlign, WAVERR_BADFORMAT},
        {"no channels", Pcm(22050, 16, 0), WAVERR_BADFORMAT},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(waveOutOpen(nullptr, WAVE_MAPPER, &c.wfx, 0, 0, WAVE_FORMAT_QUERY), c.mr) << c.pszName;
        EXPECT_EQ(waveInOpen(nullptr, WAVE_MAPPER, &c.wfx, 0, 0, WAVE_FORMAT_QUERY), c.mr) << c.pszName;
    }
}

TEST(WaveIo, OutputPlaysQueuedBuffersInOrderAndReportsEachOne)
{
    CDiskDriver disk;
    ASSERT_TRUE(disk.SdlAudioIdle());
    CReportTarget target;
    WAVEFORMATEX wfx = Pcm(22050, 16, 2);
    HWAVEOUT hwo = nullptr;
    ASSERT_EQ(waveOutOpen(&hwo, WAVE_MAPPER, &wfx, (DWORD_PTR)target.m_hWnd, 0, CALLBACK_WINDOW), MMSYSERR_NOERROR);

    std::vector<unsigned char> data[3] = {Pattern(4000, 1), Pattern(1234 * 4, 2), Pattern(8, 3)};
    WAVEHDR headers[3];
    for (int i = 0; i < 3; i++)
        headers[i] = HeaderOver(data[i]);
    EXPECT_EQ(waveOutWrite(hwo, &headers[0], sizeof(WAVEHDR)), WAVERR_UNPREPARED);
    for (WAVEHDR& h : headers) {
        ASSERT_EQ(waveOutPrepareHeader(hwo, &h, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
        ASSERT_EQ(waveOutWrite(hwo, &h, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    }
    EXPECT_EQ(waveOutWrite(hwo, &headers[0], sizeof(WAVEHDR)), WAVERR_STILLPLAYING);
    EXPECT_EQ(waveOutUnprepareHeader(hwo, &headers[2], sizeof(WAVEHDR)), WAVERR_STILLPLAYING);
    ASSERT_TRUE(PumpUntil([&] { return target.m_reports.size() == 3; }));
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(target.m_reports[i].uMsg, (UINT)MM_WOM_DONE);
        EXPECT_EQ(target.m_reports[i].wParam, (WPARAM)hwo);
        EXPECT_EQ(target.m_reports[i].pHeader, &headers[i]);
        EXPECT_EQ(target.m_reports[i].dwFlags & (WHDR_DONE | WHDR_INQUEUE), (DWORD)WHDR_DONE);
    }
    MMTIME mmt = {};
    EXPECT_EQ(waveOutGetPosition(hwo, &mmt, sizeof(mmt)), MMSYSERR_NOERROR);
    EXPECT_EQ(mmt.u.cb, 4000u + 1234 * 4 + 8);
    for (WAVEHDR& h : headers)
        EXPECT_EQ(waveOutUnprepareHeader(hwo, &h, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutClose(hwo), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutClose(hwo), MMSYSERR_INVALHANDLE);

    // The device got the three buffers back to back, silence around them.
    std::vector<unsigned char> out = ReadFile(disk.m_strOut);
    std::vector<unsigned char> played;
    for (auto& d : data)
        played.insert(played.end(), d.begin(), d.end());
    auto at = std::search(out.begin(), out.end(), played.begin(), played.end());
    ASSERT_NE(at, out.end());
    EXPECT_TRUE(std::all_of(out.begin(), at, [](unsigned char b) { return b == 0; }));
    EXPECT_TRUE(std::all_of(at + (long)played.size(), out.end(), [](unsigned char b) { return b == 0; }));
}

TEST(WaveIo, ResetHandsEveryQueuedBufferBack)
{
    CDiskDriver disk;
    ASSERT_TRUE(disk.SdlAudioIdle());
    CReportTarget target;
    WAVEFORMATEX wfx = Pcm(8000, 8, 1);
    HWAVEOUT hwo = nullptr;
    ASSERT_EQ(waveOutOpen(&hwo, WAVE_MAPPER, &wfx, (DWORD_PTR)target.m_hWnd, 0, CALLBACK_WINDOW), MMSYSERR_NOERROR);
    std::vector<unsigned char> data[3] = {Pattern(8000, 1), Pattern(8000, 2), Pattern(8000, 3)};
    WAVEHDR headers[3];
    for (int i = 0; i < 3; i++) {
        headers[i] = HeaderOver(data[i]);
        waveOutPrepareHeader(hwo, &headers[i], sizeof(WAVEHDR));
        waveOutWrite(hwo, &headers[i], sizeof(WAVEHDR));
    }
    EXPECT_EQ(waveOutClose(hwo), WAVERR_STILLPLAYING);
    EXPECT_EQ(waveOutReset(hwo), MMSYSERR_NOERROR);
    for (WAVEHDR& h : headers)
        EXPECT_EQ(h.dwFlags & (WHDR_DONE | WHDR_INQUEUE), (DWORD)WHDR_DONE);
    DispatchPostedMessages();
    ASSERT_EQ(target.m_reports.size(), 3u);
    EXPECT_EQ(target.m_reports[0].pHeader, &headers[0]);
    EXPECT_EQ(waveOutClose(hwo), MMSYSERR_NOERROR);
}

TEST(WaveIo, InputFillsBuffersWithWhatTheDeviceCapturesAndWaitsForABusyCaller)
{
    CDiskDriver disk;
    ASSERT_TRUE(disk.SdlAudioIdle());
    std::vector<unsigned char> captured = Pattern(16000, 5);
    WriteFile(disk.m_strIn, captured);
    CReportTarget target;
    WAVEFORMATEX wfx = Pcm(8000, 16, 1);
    HWAVEIN hwi = nullptr;
    ASSERT_EQ(waveInOpen(&hwi, WAVE_MAPPER, &wfx, (DWORD_PTR)target.m_hWnd, 0, CALLBACK_WINDOW), MMSYSERR_NOERROR);
    std::vector<unsigned char> data[2] = {std::vector<unsigned char>(1000), std::vector<unsigned char>(1000)};
    WAVEHDR headers[2];
    for (int i = 0; i < 2; i++) {
        headers[i] = HeaderOver(data[i]);
        waveInPrepareHeader(hwi, &headers[i], sizeof(WAVEHDR));
        ASSERT_EQ(waveInAddBuffer(hwi, &headers[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    }
    ASSERT_EQ(waveInStart(hwi), MMSYSERR_NOERROR);
    std::vector<unsigned char> got;
    size_t nSeen = 0;
    bool bStalled = false;
    ASSERT_TRUE(PumpUntil([&] {
        // Once both buffers are back, the caller is busy for a while; what
        // comes meanwhile waits for the buffers, nothing is lost.
        if (!bStalled && target.m_reports.size() == 2) {
            bStalled = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        for (; nSeen < target.m_reports.size(); nSeen++) {
            WAVEHDR* h = target.m_reports[nSeen].pHeader;
            EXPECT_EQ(target.m_reports[nSeen].uMsg, (UINT)MM_WIM_DATA);
            EXPECT_EQ(h->dwBytesRecorded, 1000u);
            got.insert(got.end(), h->lpData, h->lpData + h->dwBytesRecorded);
            waveInAddBuffer(hwi, h, sizeof(WAVEHDR));
        }
        return got.size() >= 10000;
    }));
    EXPECT_EQ(waveInReset(hwi), MMSYSERR_NOERROR);
    for (WAVEHDR& h : headers)
        waveInUnprepareHeader(hwi, &h, sizeof(WAVEHDR));
    EXPECT_EQ(waveInClose(hwi), MMSYSERR_NOERROR);
    ASSERT_LE(got.size(), captured.size());
    EXPECT_TRUE(std::equal(got.begin(), got.end(), captured.begin()));
}

TEST(WaveIo, ClosedOrForeignHandlesAreRefused)
{
    WAVEHDR h = {};
    int nNotADevice = 0;
    HWAVEOUT hwo = (HWAVEOUT)&nNotADevice;
    HWAVEIN hwi = (HWAVEIN)&nNotADevice;
    EXPECT_EQ(waveOutWrite(hwo, &h, sizeof(h)), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveOutReset(hwo), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveInAddBuffer(hwi, &h, sizeof(h)), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveInStart(hwi), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveInClose(hwi), MMSYSERR_INVALHANDLE);
}

TEST(WaveIo, AMissingCaptureDeviceFailsToOpen)
{
    CDiskDriver disk;
    ASSERT_TRUE(disk.SdlAudioIdle());
    setenv("SDL_DISKAUDIOFILEIN", (disk.m_strIn + ".missing").c_str(), 1);
    CReportTarget target;
    WAVEFORMATEX wfx = Pcm(8000, 16, 1);
    HWAVEIN hwi = (HWAVEIN)1;
    EXPECT_NE(waveInOpen(&hwi, WAVE_MAPPER, &wfx, (DWORD_PTR)target.m_hWnd, 0, CALLBACK_WINDOW), MMSYSERR_NOERROR);
    EXPECT_EQ(hwi, nullptr);
    EXPECT_EQ(waveInOpen(&hwi, 7, &wfx, (DWORD_PTR)target.m_hWnd, 0, CALLBACK_WINDOW), MMSYSERR_BADDEVICEID);
    EXPECT_TRUE(disk.SdlAudioIdle()) << "a failed open leaves SDL's audio as it was";
}

} // namespace
