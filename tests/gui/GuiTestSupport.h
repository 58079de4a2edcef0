// Helpers for tests that run inside the real application under Xvfb. The
// test binary's main starts CDrumEditorApp as the program does and runs the
// tests from inside its event loop.
#pragma once

#include "app/DrumEditorApp.h"

#include <functional>
#include <string>
#include <wx/dialog.h>
#include <wx/modalhook.h>

// Lets the event loop run for about nMilliseconds (timers, posted events,
// repaints).
void PumpEvents(int nMilliseconds);
// Lets the event loop run until done() holds; FALSE when nMaxMs pass first.
bool PumpUntil(const std::function<bool()>& done, int nMaxMs);

// Sees every modal dialog (message boxes and file dialogs too) just before it
// opens. The handler's result is returned from ShowModal without showing the
// dialog; wxID_NONE shows it, and a handler that wants to work the open
// dialog does so through pDialog->CallAfter(...), which runs inside its
// modal loop.
class CDialogCatcher : public wxModalDialogHook
{
public:
    using Handler = std::function<int(wxDialog*)>;
    explicit CDialogCatcher(Handler handler);
    ~CDialogCatcher() override;

    int m_nShown = 0;
    std::string m_strLastTitle;

protected:
    int Enter(wxDialog* pDialog) override;
    void Exit(wxDialog*) override {}

private:
    Handler m_handler;
};

// Puts a test's engine in the application's place, each row's sound the
// handle 100 + row; Restore (or the end of the object) puts the
// application's own back.
class CEngineStandIn
{
public:
    CEngineStandIn() = default;
    ~CEngineStandIn() { Restore(); }
    void Install(CDirectSoundEngine* pEngine);
    void Restore();

private:
    CEngineStandIn(const CEngineStandIn&) = delete;
    CEngineStandIn& operator=(const CEngineStandIn&) = delete;
    CDirectSoundEngine* m_pSavedEngine = nullptr;
    int m_nSavedHandle[ROW_COUNT] = {};
};

class CSelectDeviceDlg;
class CSoundEngine;
// Runs Select Device on pEngine (through the application's own run when
// bThroughApp); act works the open dialog and returns the button to press.
int RunSelectDevice(CSoundEngine* pEngine, std::function<int(CSelectDeviceDlg*)> act, bool bThroughApp = false);

// Tests of the state right after start-up need a fresh process (ctest runs
// every test in its own); when run after other tests they skip.
bool IsFirstTestOfProcess();
#define REQUIRE_FRESH_START()                                   \
    do {                                                        \
        if (!IsFirstTestOfProcess())                            \
            GTEST_SKIP() << "needs a freshly started program";  \
    } while (0)

// What the harness saw of the splash during start-up.
struct StartupSplash
{
    bool bShown = false;
    bool bEngineExisted = false;
    bool bFrameExisted = false;
};
extern StartupSplash g_startupSplash;

// A scratch folder for the test's files, removed at the end of the run.
std::string ScratchDir();
