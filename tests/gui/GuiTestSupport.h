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

// Sees every modal dialog as it opens and lets the test answer it, for
// example by ending it: the callback runs inside the dialog's modal loop.
class CDialogCatcher : public wxModalDialogHook
{
public:
    using Handler = std::function<void(wxDialog*)>;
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

// A scratch folder for the test's files, removed at the end of the run.
std::string ScratchDir();
