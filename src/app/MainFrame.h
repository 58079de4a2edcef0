// The program's only top-level window: fixed to fit the 640 x 400 skin, with
// the main menu and its accelerators.
#pragma once

#include "gui/MenuBitmaps.h"
#include "platform/wintypes.h"

#include <wx/docview.h>
#include <wx/menu.h>
#include <wx/palette.h>
#include <wx/timer.h>

// "TAKTWERK_REQUESTWAVEDEVICE": sent to other programs each time we become
// active, asking them to let go of the wave device.
extern const UINT g_uRequestWaveDeviceMsg;

class CMainFrame : public wxDocParentFrame
{
public:
    CMainFrame(wxDocManager* pManager);
    ~CMainFrame() override;

    // The window the view's canvas is placed in, at (2, 2).
    wxWindow* GetViewParent() const { return m_pClient; }
    // Stores the palette the window is drawn with and redraws with it;
    // returns the previous one.
    wxPalette* SetPalette(wxPalette* pPalette);
    // Puts the recent-file list into the File menu where "Recent File" stands.
    void UpdateRecentFiles();

private:
    wxMenuBar* BuildMenuBar();
    void BuildAccelerators();
    void OnActivateApp(wxActivateEvent& event);
    void OnHelp(wxCommandEvent& event);
    void OnMenuOpen(wxMenuEvent& event);
    void OnTimer(wxTimerEvent& event);

    wxWindow* m_pClient;
    wxPalette* m_pPalette;
    wxMenu* m_pFileMenu;
    int m_nRecentPos; // position of the first recent-file item in m_pFileMenu
    int m_nRecentCount;
    wxTimer m_nTimer;        // polls the raise request every 100 ms
    bool m_bOpenPending;     // a raise came; handed-over files wait for a free moment
public:
    CMenuBitmaps m_menuBitmaps;
};
