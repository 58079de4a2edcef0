// How soon the open dialog's preview of a long wave starts: ten-minute files
// in the codecs the wave library reads, at 8 to 192 kHz, selected in the
// dialog's panel with Auto Play on, through the real engine and mixer
// module (SDL's dummy driver unless SDL_AUDIODRIVER says otherwise). The
// time is from the selection to the preview playing; the resident memory
// it added shows that the file is not read whole. Each file is timed with
// its pages dropped from the page cache first (cold) and again (warm).
// Run under Xvfb:  xvfb-run -a preview_start_guibench [seconds]
// Needs sox; the MP3 file also needs ffmpeg.
#include "sound/DirectSoundEngine.h"
#include "wave/WaveFormat.h"
#include "wavegui/WaveOpenDlg.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>

namespace {

using Clock = std::chrono::steady_clock;

struct Source
{
    const char* pszName;
    const char* pszMake; // %s: seconds, then the output path
    bool bFfmpeg;
};

const Source kSources[] = {
    {"PCM 16-bit 44.1 kHz stereo", "sox -V1 -n -r 44100 -c 2 -b 16 '%2$s' synth %1$s sine 440", false},
    {"PCM 24-bit 96 kHz stereo", "sox -V1 -n -r 96000 -c 2 -b 24 '%2$s' synth %1$s sine 440", false},
    {"float 32-bit 192 kHz stereo", "sox -V1 -n -r 192000 -c 2 -e floating-point -b 32 '%2$s' synth %1$s sine 440",
     false},
    {"PCM 8-bit 8 kHz mono", "sox -V1 -n -r 8000 -c 1 -b 8 '%2$s' synth %1$s sine 440", false},
    {"IMA ADPCM 44.1 kHz mono", "sox -V1 -n -r 44100 -c 1 -e ima-adpcm '%2$s' synth %1$s sine 440", false},
    {"MS ADPCM 22.05 kHz stereo", "sox -V1 -n -r 22050 -c 2 -e ms-adpcm '%2$s' synth %1$s sine 440", false},
    {"GSM 6.10 8 kHz mono", "sox -V1 -n -r 8000 -c 1 -e gsm-full-rate '%2$s' synth %1$s sine 440", false},
    {"MPEG layer 3 48 kHz stereo",
     "sox -V1 -n -r 48000 -c 2 -b 16 -t wav - synth %1$s sine 440 | "
     "ffmpeg -v quiet -y -f wav -i - -c:a libmp3lame -b:a 192k -f wav '%2$s'",
     true},
};

long ResidentKiB()
{
    FILE* f = std::fopen("/proc/self/status", "r");
    long nKiB = 0;
    char line[256];
    while (f && std::fgets(line, sizeof(line), f))
        if (std::sscanf(line, "VmRSS: %ld", &nKiB) == 1)
            break;
    if (f)
        std::fclose(f);
    return nKiB;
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

struct Timing
{
    double dMs;
    long nAddedKiB;
    bool bPlaying;
};

Timing TimeSelection(CDirectSoundEngine& engine, wxWindow* pHost, const std::string& strPath)
{
    CWaveOpenDlg dlg(pHost, &engine, nullptr);
    dlg.m_nPreviewSample = engine.AllocSample();
    dlg.CreatePanel(pHost);
    dlg.OnAutoPlay(TRUE);
    long nBefore = ResidentKiB();
    Clock::time_point t0 = Clock::now();
    dlg.OnSelectionChange(wxString::FromUTF8(strPath));
    Clock::time_point t1 = Clock::now();
    Timing t = {std::chrono::duration<double, std::milli>(t1 - t0).count(), ResidentKiB() - nBefore,
                engine.IsPlaying(dlg.m_nPreviewSample) != FALSE};
    // A few top-ups, as the dialog's timer would make them.
    for (int i = 0; i < 6; i++) {
        usleep(50000);
        engine.ServiceStreams();
    }
    return t;
}

class CBenchApp : public wxApp
{
public:
    bool OnInit() override { return true; }
};

} // namespace

int main(int argc, char** argv)
{
    const char* pszSeconds = argc > 1 ? argv[1] : "600";
    if (std::system("sox --version >/dev/null 2>&1") != 0) {
        std::printf("sox is needed to make the files\n");
        return 77;
    }
    bool bFfmpeg = std::system("ffmpeg -version >/dev/null 2>&1") == 0;
    setenv("GSETTINGS_BACKEND", "memory", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    int nArgc = 1;
    wxApp::SetInstance(new CBenchApp);
    if (!wxEntryStart(nArgc, argv) || !wxTheApp->CallOnInit()) {
        std::printf("no display (run under xvfb-run)\n");
        return 1;
    }
    const char* pszTmp = std::getenv("TMPDIR");
    std::string strDir = std::string(pszTmp && *pszTmp ? pszTmp : "/tmp") + "/preview-bench-XXXXXX";
    std::vector<char> dir(strDir.begin(), strDir.end());
    dir.push_back(0);
    if (!mkdtemp(dir.data()))
        return 1;
    strDir = dir.data();

    CDirectSoundEngine engine;
    WAVEFORMATEX wfx;
    InitPcmFormat(&wfx, 22050, 16, 2);
    static int s_nWindow;
    engine.Initialize(nullptr, reinterpret_cast<HWND>(&s_nWindow), &wfx, 0);
    engine.EnableDevice(TRUE);
    wxFrame* pHost = new wxFrame(nullptr, wxID_ANY, "preview");
    std::printf("preview start, %s s files, device %s\n", pszSeconds, engine.IsDeviceEnabled() ? "open" : "CLOSED");
    std::printf("%-30s %9s %10s %10s %12s %8s\n", "file", "MiB", "cold ms", "warm ms", "added KiB", "plays");
    for (const Source& s : kSources) {
        if (s.bFfmpeg && !bFfmpeg)
            continue;
        std::string strPath = strDir + "/long.wav";
        std::vector<char> cmd(4096);
        std::snprintf(cmd.data(), cmd.size(), s.pszMake, pszSeconds, strPath.c_str());
        if (std::system(cmd.data()) != 0) {
            std::printf("%-30s could not be made\n", s.pszName);
            continue;
        }
        DropFromCache(strPath);
        Timing cold = TimeSelection(engine, pHost, strPath);
        Timing warm = TimeSelection(engine, pHost, strPath);
        FILE* f = std::fopen(strPath.c_str(), "rb");
        std::fseek(f, 0, SEEK_END);
        double dMiB = std::ftell(f) / 1048576.0;
        std::fclose(f);
        std::printf("%-30s %9.1f %10.2f %10.2f %12ld %8s\n", s.pszName, dMiB, cold.dMs, warm.dMs,
                    std::max(cold.nAddedKiB, warm.nAddedKiB), cold.bPlaying && warm.bPlaying ? "yes" : "NO");
        std::remove(strPath.c_str());
    }
    rmdir(strDir.c_str());
    pHost->Destroy();
    engine.EnableDevice(FALSE);
    wxTheApp->OnExit();
    wxEntryCleanup();
    return 0;
}
