// Export in the program: from the command (after the save dialog) until
// the file is complete, with the progress window shown on the way; the
// time until that window is on screen is reported too. Run under Xvfb:
//   xvfb-run -a export_guibench PATTERN.tkw [runs]
// (bench/export_pattern_tool writes the benchmark's pattern.)
#include "app/DocManager.h"
#include "app/DrumEditorApp.h"
#include "editor/DrumEditorDoc.h"
#include "editor/ExportProgressDlg.h"
#include "model/PatternRender.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>
#include <wx/eventfilter.h>
#include <wx/filename.h>
#include <wx/log.h>

namespace {

using Clock = std::chrono::steady_clock;

class CShowWatch : public wxEventFilter
{
public:
    CShowWatch() { wxEvtHandler::AddFilter(this); }
    ~CShowWatch() override { wxEvtHandler::RemoveFilter(this); }
    int FilterEvent(wxEvent& event) override
    {
        if (event.GetEventType() == wxEVT_SHOW && dynamic_cast<CExportProgressDlg*>(event.GetEventObject()) &&
            m_shown == Clock::time_point())
            m_shown = Clock::now();
        return Event_Skip;
    }
    Clock::time_point m_shown;
};

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

int Run(const std::string& strPattern, int nRuns)
{
    auto* pDoc = dynamic_cast<CDrumEditorDoc*>(GetApp()->GetDocManager()->GetCurrentDocument());
    if (!pDoc || !GetApp()->GetDocManager()->OpenPattern(strPattern)) {
        fprintf(stderr, "cannot open %s\n", strPattern.c_str());
        return 1;
    }
    std::string strOut = wxFileName::GetTempDir().utf8_string() + "/export-guibench.wav";
    WAVEFORMATEX wfx = GetRenderFormat(BUILTIN_SAMPLE_RATE);
    std::vector<double> shown, done;
    for (int i = 0; i < nRuns; i++) {
        CShowWatch watch;
        Clock::time_point t0 = Clock::now();
        if (!pDoc->ExportTo(wxString::FromUTF8(strOut), &wfx))
            return 1;
        Clock::time_point t1 = Clock::now();
        shown.push_back(Ms(watch.m_shown - t0));
        done.push_back(Ms(t1 - t0));
    }
    unlink(strOut.c_str());
    printf("GUI export of one pass (%u frames), median of %d runs:\n", GetPassFrames(pDoc->GetPatternData(), BUILTIN_SAMPLE_RATE),
           nRuns);
    printf("  progress window shown after %7.1f ms\n", Median(shown));
    printf("  file complete after         %7.1f ms   goal < 300 ms\n", Median(done));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        fputs("usage: export_guibench PATTERN.tkw [runs]\n", stderr);
        return 2;
    }
    std::string strPattern = argv[1];
    int nRuns = argc > 2 ? std::max(1, atoi(argv[2])) : 9;
    char szHome[] = "/tmp/taktwerk-bench-XXXXXX";
    if (!mkdtemp(szHome))
        return 1;
    setenv("HOME", szHome, 1);
    setenv("XDG_CONFIG_HOME", (std::string(szHome) + "/.config").c_str(), 1);
    setenv("XDG_DATA_HOME", (std::string(szHome) + "/.local/share").c_str(), 1);
    setenv("GSETTINGS_BACKEND", "memory", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);

    int nArgc = 1;
    wxApp::SetInstance(new CDrumEditorApp);
    if (!wxEntryStart(nArgc, argv))
        return 1;
    delete wxLog::SetActiveTarget(new wxLogStderr);
    if (!wxTheApp->CallOnInit())
        return 1;
    int nResult = 0;
    wxTheApp->CallAfter([&] {
        nResult = Run(strPattern, nRuns);
        wxTheApp->ExitMainLoop();
    });
    wxTheApp->OnRun();
    wxTheApp->OnExit();
    wxEntryCleanup();
    wxFileName::Rmdir(szHome, wxPATH_RMDIR_RECURSIVE);
    return nResult;
}
