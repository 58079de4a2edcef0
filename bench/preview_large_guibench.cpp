// What the open dialog's preview costs for a large wave: a 300 MB 16-bit
// 44.1 kHz stereo file (about 30 minutes) selected in the dialog's panel
// with Auto Play on, through the real engine and mixer module (SDL's dummy
// driver unless SDL_AUDIODRIVER says otherwise). Reported: the time from
// the selection to the panel filled and the preview playing, cold (the
// file's pages dropped from the page cache first) and warm, and the peak
// resident memory the selection and three seconds of streaming added.
// Run under Xvfb:  xvfb-run -a preview_large_guibench [MB]
#include "sound/DirectSoundEngine.h"
#include "wave/WaveFormat.h"
#include "wavegui/WaveOpenDlg.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>

namespace {

using Clock = std::chrono::steady_clock;

long StatusKiB(const char* pszField)
{
    FILE* f = std::fopen("/proc/self/status", "r");
    long nKiB = 0;
    char line[256];
    size_t n = std::strlen(pszField);
    while (f && std::fgets(line, sizeof(line), f))
        if (std::strncmp(line, pszField, n) == 0 && std::sscanf(line + n, " %ld", &nKiB) == 1)
            break;
    if (f)
        std::fclose(f);
    return nKiB;
}

// Starts the peak resident size afresh from the current one.
void ResetPeak()
{
    FILE* f = std::fopen("/proc/self/clear_refs", "w");
    if (f) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

void DropFromCache(const std::string& strPath)
{
    int fd = open(strPath.c_str(), O_RDONLY);
    if (fd >= 0) {
        fdatasync(fd);
        posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        close(fd);
    }
}

void PutLe(std::vector<char>& b, unsigned v, int n)
{
    for (int i = 0; i < n; i++)
        b.push_back((char)(v >> (8 * i)));
}

// A real file, every byte written, so that reading it whole costs what it
// costs on a user's disk.
bool MakeWave(const std::string& strPath, unsigned cbData)
{
    std::vector<char> head;
    head.insert(head.end(), {'R', 'I', 'F', 'F'});
    PutLe(head, 36 + cbData + 40, 4);
    head.insert(head.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    PutLe(head, 16, 4);
    PutLe(head, 1, 2);
    PutLe(head, 2, 2);
    PutLe(head, 44100, 4);
    PutLe(head, 44100 * 4, 4);
    PutLe(head, 4, 2);
    PutLe(head, 16, 2);
    head.insert(head.end(), {'d', 'a', 't', 'a'});
    PutLe(head, cbData, 4);
    FILE* f = std::fopen(strPath.c_str(), "wb");
    if (!f)
        return false;
    std::fwrite(head.data(), 1, head.size(), f);
    std::vector<short> block(1 << 18);
    for (size_t i = 0; i < block.size(); i++)
        block[i] = (short)(8000 * ((i / 2) % 100 < 50 ? 1 : -1));
    for (unsigned cb = 0; cb < cbData;) {
        unsigned n = std::min<unsigned>(cbData - cb, (unsigned)(block.size() * 2));
        std::fwrite(block.data(), 1, n, f);
        cb += n;
    }
    // An INFO list after the data, where most programs put it.
    const char info[] = "LIST\x20\0\0\0INFOINAM\x0a\0\0\0Long take\0IENG\x02\0\0\0A\0";
    std::fwrite(info, 1, sizeof(info) - 1, f);
    return std::fclose(f) == 0;
}

struct Timing
{
    double dMs;
    long nPeakAddedKiB;
    bool bPlaying;
};

Timing TimeSelection(CDirectSoundEngine& engine, wxWindow* pHost, const std::string& strPath)
{
    CWaveOpenDlg dlg(pHost, &engine, nullptr);
    dlg.m_nPreviewSample = engine.AllocSample();
    dlg.CreatePanel(pHost);
    dlg.OnAutoPlay(TRUE);
    long nBefore = StatusKiB("VmRSS:");
    ResetPeak();
    Clock::time_point t0 = Clock::now();
    dlg.OnSelectionChange(wxString::FromUTF8(strPath));
    Clock::time_point t1 = Clock::now();
    bool bPlaying = engine.IsPlaying(dlg.m_nPreviewSample) != FALSE;
    // Three seconds of the preview, topped up as the dialog's timer does.
    for (int i = 0; i < 60; i++) {
        usleep(50000);
        engine.ServiceStreams();
    }
    return {std::chrono::duration<double, std::milli>(t1 - t0).count(), StatusKiB("VmHWM:") - nBefore, bPlaying};
}

class CBenchApp : public wxApp
{
public:
    bool OnInit() override { return true; }
};

} // namespace

int main(int argc, char** argv)
{
    unsigned nMB = argc > 1 ? (unsigned)std::atoi(argv[1]) : 300;
    setenv("GSETTINGS_BACKEND", "memory", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    int nArgc = 1;
    wxApp::SetInstance(new CBenchApp);
    if (!wxEntryStart(nArgc, argv) || !wxTheApp->CallOnInit()) {
        std::printf("no display (run under xvfb-run)\n");
        return 1;
    }
    const char* pszTmp = std::getenv("TMPDIR");
    std::string strPath = std::string(pszTmp && *pszTmp ? pszTmp : "/tmp") + "/preview-large-" +
                          std::to_string(getpid()) + ".wav";
    if (!MakeWave(strPath, nMB * 1000000u)) {
        std::printf("the file could not be written\n");
        return 1;
    }

    CDirectSoundEngine engine;
    WAVEFORMATEX wfx;
    InitPcmFormat(&wfx, 22050, 16, 2);
    static int s_nWindow;
    engine.Initialize(nullptr, reinterpret_cast<HWND>(&s_nWindow), &wfx, 0);
    engine.EnableDevice(TRUE);
    wxFrame* pHost = new wxFrame(nullptr, wxID_ANY, "preview");
    std::printf("preview of a %u MB wave, device %s\n", nMB, engine.IsDeviceEnabled() ? "open" : "CLOSED");
    std::printf("%-6s %10s %16s %6s\n", "cache", "ms", "peak added KiB", "plays");
    DropFromCache(strPath);
    for (const char* pszCache : {"cold", "warm", "warm"}) {
        Timing t = TimeSelection(engine, pHost, strPath);
        std::printf("%-6s %10.2f %16ld %6s\n", pszCache, t.dMs, t.nPeakAddedKiB, t.bPlaying ? "yes" : "NO");
    }
    std::remove(strPath.c_str());
    pHost->Destroy();
    engine.EnableDevice(FALSE);
    wxTheApp->OnExit();
    wxEntryCleanup();
    return 0;
}
