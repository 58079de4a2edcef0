// How long the editor view takes to draw: the whole view, and the pieces it
// redraws in place (a cell, a row name, the tempo). Runs the real program
// under a display (Xvfb) and prints the time per drawing.
#include "app/DocManager.h"
#include "app/DrumEditorApp.h"
#include "app/MainFrame.h"
#include "editor/DrumEditorDoc.h"
#include "editor/DrumEditorView.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <unistd.h>
#include <wx/dcmemory.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/utils.h>

namespace {

double MicrosecondsEach(int nTimes, const std::function<void(int)>& fn)
{
    fn(0); // warm the caches
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < nTimes; i++)
        fn(i);
    const std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - start;
    return spent.count() / nTimes;
}

void Pump()
{
    for (int i = 0; i < 20; i++)
        wxYield();
}

int RunBenchmarks()
{
    auto* pDoc = dynamic_cast<CDrumEditorDoc*>(GetApp()->GetDocManager()->GetCurrentDocument());
    auto* pView = pDoc ? dynamic_cast<CDrumEditorView*>(pDoc->GetFirstView()) : nullptr;
    if (!pView)
        return 1;
    for (int r = 0; r < 20; r++)
        for (int s = 0; s < 32; s += 3)
            pDoc->m_nGrid[r][s] = 1;
    Pump();

    wxBitmap target(640, 400, 24);
    wxMemoryDC dc(target);
    const double full = MicrosecondsEach(200, [&](int) { pView->OnDraw(&dc); });
    Pump();
    const double paint = MicrosecondsEach(100, [&](int) {
        pView->InvalidateView();
        pView->GetCanvas()->Update();
    });
    Pump();
    const double cell = MicrosecondsEach(20000, [&](int i) { pView->DrawCell(nullptr, i % 20, (i / 20) % 32); });
    Pump();
    const double cellShown = MicrosecondsEach(2000, [&](int i) {
        pView->DrawCell(nullptr, i % 20, (i / 20) % 32);
        pView->GetCanvas()->Update();
    });
    const double name = MicrosecondsEach(5000, [&](int i) { pView->DrawRowName(nullptr, i % 20); });
    const double tempo = MicrosecondsEach(5000, [&](int i) { pView->DrawTempo(nullptr, 90 + i % 111); });
    Pump();

    std::printf("full redraw into memory (OnDraw)      %8.1f us\n", full);
    std::printf("full redraw shown (invalidate+paint)  %8.1f us\n", paint);
    std::printf("single cell (DrawCell, in place)      %8.2f us\n", cell);
    std::printf("single cell drawn and painted         %8.2f us\n", cellShown);
    std::printf("row name (DrawRowName)                %8.2f us\n", name);
    std::printf("tempo knob and number (DrawTempo)     %8.2f us\n", tempo);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Never the user's own settings or recent files.
    char szDir[] = "/tmp/taktwerk-bench-XXXXXX";
    if (!mkdtemp(szDir))
        return 1;
    const std::string home = std::string(szDir) + "/home";
    wxFileName::Mkdir(home, 0700, wxPATH_MKDIR_FULL);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    setenv("GSETTINGS_BACKEND", "memory", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);

    wxApp::SetInstance(new CDrumEditorApp);
    if (!wxEntryStart(argc, argv))
        return 1;
    delete wxLog::SetActiveTarget(new wxLogStderr);
    if (!wxTheApp->CallOnInit())
        return 1;
    int rc = 1;
    wxTheApp->CallAfter([&rc] {
        Pump();
        rc = RunBenchmarks();
        if (CMainFrame* pFrame = GetApp()->GetMainFrame())
            pFrame->Close(true);
    });
    wxTheApp->OnRun();
    wxTheApp->OnExit();
    wxEntryCleanup();
    wxFileName::Rmdir(szDir, wxPATH_RMDIR_RECURSIVE);
    return rc;
}
