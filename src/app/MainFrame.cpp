#include "app/MainFrame.h"

#include "gui/CommandIds.h"
#include "app/DrumEditorApp.h"
#include "app/BringToFront.h"
#include "app/FileDrop.h"
#include "app/InstanceBlock.h"
#include "gui/ProgramIcon.h"
#include "app/SessionBus.h"
#include "editor/DrumEditorView.h"
#include "platform/msgwin/MsgWin.h"
#include "platform/resources/Resources.h"
#include "res/ResourceIds.h"

#include <wx/accel.h>
#include <wx/icon.h>
#include <wx/imagbmp.h>
#include <wx/mstream.h>
#include <wx/dcclient.h>
#include <wx/filename.h>
#include <wx/renderer.h>
#include <wx/dialog.h>

const UINT g_uRequestWaveDeviceMsg = RegisterWindowMessage("TAKTWERK_REQUESTWAVEDEVICE");

namespace {

const wxSize kClientSize(644, 404);

// The view's sunken edge around its 640 x 400 surface.
class CClientPanel : public wxWindow
{
public:
    explicit CClientPanel(wxWindow* pParent) : wxWindow(pParent, wxID_ANY, wxPoint(0, 0), kClientSize)
    {
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
            wxPaintDC dc(this);
            const wxSize sz = GetClientSize();
            dc.SetPen(wxPen(wxColour(128, 128, 128)));
            dc.DrawLine(0, 0, sz.x - 1, 0);
            dc.DrawLine(0, 0, 0, sz.y - 1);
            dc.SetPen(*wxBLACK_PEN);
            dc.DrawLine(1, 1, sz.x - 2, 1);
            dc.DrawLine(1, 1, 1, sz.y - 2);
            dc.SetPen(wxPen(wxColour(224, 224, 224)));
            dc.DrawLine(1, sz.y - 2, sz.x - 1, sz.y - 2);
            dc.DrawLine(sz.x - 2, 1, sz.x - 2, sz.y - 1);
            dc.SetPen(*wxWHITE_PEN);
            dc.DrawLine(0, sz.y - 1, sz.x, sz.y - 1);
            dc.DrawLine(sz.x - 1, 0, sz.x - 1, sz.y);
        });
    }
};

void AppendMenuItems(wxMenu* pMenu, const std::vector<MenuItemDef>& items)
{
    for (const MenuItemDef& item : items) {
        wxString text = wxString::FromUTF8(item.strText);
        if (item.bSeparator) {
            pMenu->AppendSeparator();
        } else if (item.bPopup) {
            auto* pSub = new wxMenu;
            AppendMenuItems(pSub, item.children);
            pMenu->AppendSubMenu(pSub, text);
        } else {
            wxMenuItem* p = pMenu->Append(WxCommandId(item.nId), text, wxString::FromUTF8(LoadStringResource(item.nId)),
                                          item.bCheck ? wxITEM_CHECK : wxITEM_NORMAL);
            if (item.bGrayed)
                p->Enable(false);
        }
    }
}

int KeyCodeOf(const std::string& key)
{
    if (key.size() == 1)
        return (unsigned char)key[0];
    if (key == "Insert")
        return WXK_INSERT;
    if (key == "Delete")
        return WXK_DELETE;
    if (key == "Back")
        return WXK_BACK;
    if (key.size() >= 2 && key[0] == 'F')
        return WXK_F1 + std::atoi(key.c_str() + 1) - 1;
    return 0;
}

} // namespace

namespace {

// Longer than focus takes to pass between two of our windows, short enough
// that the device is free almost as soon as another program is in front.
const int kDeactivateGraceMs = 200;

} // namespace

CMainFrame::CMainFrame(wxDocManager* pManager)
    : wxDocParentFrame(pManager, nullptr, wxID_ANY, GetApp()->GetAppDisplayName(), wxDefaultPosition, wxDefaultSize,
                       wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX),
      m_pPalette(nullptr), m_pFileMenu(nullptr), m_nRecentPos(-1), m_nRecentCount(0), m_nTimer(this),
      m_bOpenPending(false), m_deactivateTimer(this)
{
    SetIcon(LoadProgramIcon());
    SetMenuBar(BuildMenuBar());
    BuildAccelerators();
    m_pClient = new CClientPanel(this);
    // The frame cannot be resized: its client area is always 644 x 404.
    SetClientSize(kClientSize);
    SetMinClientSize(kClientSize);
    SetMaxClientSize(kClientSize);
    UpdateRecentFiles();
    // wx tells the application object, not the frame, when the program
    // becomes active or inactive.
    wxTheApp->Bind(wxEVT_ACTIVATE_APP, &CMainFrame::OnActivateApp, this);
    AcceptDroppedFiles(this);

    m_menuBitmaps.Load(g_menuBitmapTable, 4);
    m_menuBitmaps.Apply(GetMenuBar());
    Bind(wxEVT_MENU_OPEN, &CMainFrame::OnMenuOpen, this);
    Bind(wxEVT_MENU, &CMainFrame::OnHelp, this, wxID_HELP);
    Bind(wxEVT_MENU, &CMainFrame::OnHelp, this, wxID_HELP_CONTENTS);
    Bind(wxEVT_MENU, &CMainFrame::OnHelp, this, wxID_HELP_INDEX);
    Bind(wxEVT_MENU, [](wxCommandEvent&) { GetApp()->ShowHelp("keyboard.html"); }, WxCommandId(ID_HELP_KEYBOARD));
    Bind(wxEVT_TIMER, &CMainFrame::OnTimer, this);
    m_nTimer.Start(100);
}

CMainFrame::~CMainFrame()
{
    m_nTimer.Stop();
    m_deactivateTimer.Stop();
    GetApp()->GetHelpBook().Close();
    m_menuBitmaps.Free();
    wxTheApp->Unbind(wxEVT_ACTIVATE_APP, &CMainFrame::OnActivateApp, this);
}

// Becoming active: ask the others for the device first, then let the view
// take it. Going inactive: the view lets it go, once it has lasted a moment.
void CMainFrame::OnActivateApp(wxActivateEvent& event)
{
    event.Skip();
    if (!event.GetActive()) {
        m_deactivateTimer.StartOnce(kDeactivateGraceMs);
        return;
    }
    // Inactive only for a moment: the device was never let go.
    m_deactivateTimer.Stop();
    BroadcastSessionSignal("TAKTWERK_REQUESTWAVEDEVICE");
    // Before the start-up has opened the device there is nothing to take
    // back: it is opened now, as the start opens it.
    if (!GetApp()->IsSoundStarted()) {
        GetApp()->StartSound();
        return;
    }
    PassActivation(TRUE);
}

void CMainFrame::PassActivation(BOOL bActive)
{
    if (auto* pView = dynamic_cast<CDrumEditorView*>(GetDocumentManager()->GetCurrentView()))
        pView->OnAppActivate(bActive);
}

void CMainFrame::OnHelp(wxCommandEvent&)
{
    GetApp()->ShowHelp();
}

void CMainFrame::OnMenuOpen(wxMenuEvent& event)
{
    event.Skip();
    m_menuBitmaps.Apply(GetMenuBar());
}

// A second start asks to be seen: come forward now, and open what it handed
// over once no question of ours is open.
void CMainFrame::OnTimer(wxTimerEvent&)
{
    CMappedFile* pBlock = GetApp()->m_pInstanceMap;
    if (pBlock && pBlock->m_pData && TakeRaiseRequest(pBlock->m_pData)) {
        BringToFront(this);
        m_bOpenPending = true;
    }
    if (!m_bOpenPending)
        return;
    for (wxWindow* pWindow : wxTopLevelWindows)
        if (auto* pDialog = dynamic_cast<wxDialog*>(pWindow))
            if (pDialog->IsModal())
                return;
    m_bOpenPending = false;
    GetApp()->OpenHandedOverFiles();
}

wxMenuBar* CMainFrame::BuildMenuBar()
{
    auto* pBar = new wxMenuBar;
    std::vector<MenuItemDef> items;
    LoadMenuResource(IDR_MAINFRAME, items);
    for (const MenuItemDef& top : items) {
        auto* pMenu = new wxMenu;
        AppendMenuItems(pMenu, top.children);
        pBar->Append(pMenu, wxString::FromUTF8(top.strText));
        if (!m_pFileMenu)
            m_pFileMenu = pMenu;
    }
    if (m_pFileMenu) {
        wxMenuItemList& list = m_pFileMenu->GetMenuItems();
        int pos = 0;
        for (wxMenuItem* p : list) {
            if (p->GetId() == wxID_FILE1) {
                m_nRecentPos = pos;
                m_nRecentCount = 1;
                break;
            }
            pos++;
        }
    }
    return pBar;
}

void CMainFrame::BuildAccelerators()
{
    std::vector<AccelDef> accels;
    LoadAcceleratorResource(IDR_MAINFRAME, accels);
    std::vector<wxAcceleratorEntry> entries;
    for (const AccelDef& a : accels) {
        int flags = (a.bCtrl ? wxACCEL_CTRL : 0) | (a.bShift ? wxACCEL_SHIFT : 0) | (a.bAlt ? wxACCEL_ALT : 0);
        int key = KeyCodeOf(a.strKey);
        if (key)
            entries.emplace_back(flags, key, WxCommandId(a.nCommand));
    }
    // F1 is the desktop's key for help.
    entries.emplace_back(wxACCEL_NORMAL, WXK_F1, wxID_HELP);
    SetAcceleratorTable(wxAcceleratorTable((int)entries.size(), entries.data()));
}

void CMainFrame::UpdateRecentFiles()
{
    if (!m_pFileMenu || m_nRecentPos < 0)
        return;
    for (int i = 0; i < m_nRecentCount; i++)
        m_pFileMenu->Destroy(m_pFileMenu->FindItemByPosition(m_nRecentPos));
    wxFileHistory* pHistory = GetDocumentManager()->GetFileHistory();
    size_t n = pHistory ? pHistory->GetCount() : 0;
    if (n == 0) {
        m_pFileMenu->Insert(m_nRecentPos, wxID_FILE1, _("Recent File"))->Enable(false);
        m_nRecentCount = 1;
        return;
    }
    for (size_t i = 0; i < n; i++) {
        wxString path = pHistory->GetHistoryFile(i);
        wxString name = wxFileName(path).GetFullName();
        name.Replace("&", "&&");
        wxString label = wxString::Format("&%zu ", i + 1) + name;
        m_pFileMenu->Insert(m_nRecentPos + (int)i, wxID_FILE1 + (int)i, label,
                            wxString::FromUTF8(LoadStringResource(ID_FILE_MRU_FILE1)));
    }
    m_nRecentCount = (int)n;
}

wxPalette* CMainFrame::SetPalette(wxPalette* pPalette)
{
    wxPalette* pOld = m_pPalette;
    m_pPalette = pPalette;
    Refresh(false);
    return pOld;
}
