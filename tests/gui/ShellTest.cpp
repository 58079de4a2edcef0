// The shell around the pattern: Help, About, the splash, Select Device, the
// menu bitmaps, the raise request with its hand-over, the recovery file and
// the desktop registration, each inside the running program.
#include "GuiTestSupport.h"

#include "app/AboutDlg.h"
#include "gui/CommandIds.h"
#include "app/DesktopRegistration.h"
#include "app/DocManager.h"
#include "app/InstanceBlock.h"
#include "app/MainFrame.h"
#include "gui/MenuBitmaps.h"
#include "app/SelectDeviceDlg.h"
#include "app/SplashDlg.h"
#include "app/StateFolder.h"
#include "editor/DrumEditorDoc.h"
#include "editor/DrumEditorView.h"
#include "editor/PathText.h"
#include "model/PatternRender.h"
#include "platform/kernel/Kernel.h"
#include "platform/resources/Resources.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <glib-object.h>
#include <gtest/gtest.h>
#include <wx/dcclient.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/display.h>
#include <wx/ffile.h>
#include <wx/fileconf.h>
#include <wx/msgdlg.h>
#include <wx/filename.h>
#include <wx/stattext.h>
#include <wx/stdpaths.h>
#include <wx/stopwatch.h>
#include <wx/statbox.h>
#include <wx/uiaction.h>

namespace {

CDrumEditorDoc* Doc()
{
    return dynamic_cast<CDrumEditorDoc*>(GetApp()->GetDocManager()->GetCurrentDocument());
}

CMainFrame* Frame()
{
    return GetApp()->GetMainFrame();
}

void Command(int nWxId)
{
    wxCommandEvent event(wxEVT_MENU, nWxId);
    event.SetEventObject(Frame());
    Frame()->ProcessWindowEvent(event);
}

std::string ReadFile(const wxString& path)
{
    wxFFile file(path, "rb");
    wxString text;
    if (!file.IsOpened() || !file.ReadAll(&text, wxConvUTF8))
        return "";
    return text.utf8_string();
}

// --- the menu -----------------------------------------------------------------

TEST(ShellMenu, HelpMenuHoldsHelpKeyboardShortcutsASeparatorAndAbout)
{
    wxMenuBar* pBar = Frame()->GetMenuBar();
    int nHelp = pBar->FindMenu("Help");
    ASSERT_NE(nHelp, wxNOT_FOUND);
    EXPECT_EQ(nHelp, (int)pBar->GetMenuCount() - 1);
    wxMenu* pMenu = pBar->GetMenu(nHelp);
    ASSERT_EQ(pMenu->GetMenuItemCount(), 4u);
    EXPECT_EQ(pMenu->FindItemByPosition(0)->GetId(), wxID_HELP);
    EXPECT_EQ(pMenu->FindItemByPosition(0)->GetItemLabel(), "&Help");
    EXPECT_EQ(pMenu->FindItemByPosition(1)->GetId(), WxCommandId(ID_HELP_KEYBOARD));
    EXPECT_EQ(pMenu->FindItemByPosition(1)->GetItemLabel(), "&Keyboard Shortcuts");
    EXPECT_TRUE(pMenu->FindItemByPosition(2)->IsSeparator());
    EXPECT_EQ(pMenu->FindItemByPosition(3)->GetId(), wxID_ABOUT);
    EXPECT_EQ(pMenu->FindItemByPosition(3)->GetItemLabel(), "&About TAKTwerk...");
}

// GTK's own view of an item: the picture its widget shows, or NULL. The GTK
// calls are looked up in the process, which has no GTK headers to build with.
void* GtkItemImage(wxMenuItem* pItem)
{
    using GetType = GType (*)();
    using GetImage = void* (*)(void*);
    static auto pfnType = (GetType)dlsym(RTLD_DEFAULT, "gtk_image_menu_item_get_type");
    static auto pfnImage = (GetImage)dlsym(RTLD_DEFAULT, "gtk_image_menu_item_get_image");
    static auto pfnAlways = (int (*)(void*))dlsym(RTLD_DEFAULT, "gtk_image_menu_item_get_always_show_image");
    void* pWidget = pItem->GetMenuItem();
    if (!pfnType || !pfnImage || !pfnAlways || !pWidget || !G_TYPE_CHECK_INSTANCE_TYPE(pWidget, pfnType()))
        return nullptr;
    // GTK 3 shows a menu item's image only when told to always show it.
    return pfnAlways(pWidget) ? pfnImage(pWidget) : nullptr;
}

TEST(ShellMenu, BitmapsStandBesideNewOpenSaveAndHelpOnly)
{
    ASSERT_GE(CMenuBitmaps::GetMenuCheckSpace(), 13) << "GTK's menu icon space is 16 pixels";
    wxMenuBar* pBar = Frame()->GetMenuBar();
    const int anWithBitmap[] = {wxID_NEW, wxID_OPEN, wxID_SAVE, wxID_HELP};
    for (int id : anWithBitmap) {
        SCOPED_TRACE(id);
        wxMenuItem* pItem = pBar->FindItem(id);
        ASSERT_NE(pItem, nullptr);
        wxBitmap bmp = pItem->GetBitmap();
        ASSERT_TRUE(bmp.IsOk());
        EXPECT_EQ(bmp.GetSize(), wxSize(13, 13));
        EXPECT_NE(GtkItemImage(pItem), nullptr) << "the menu's widget shows it";
    }
    const int anWithout[] = {wxID_SAVEAS, wxID_EXIT, wxID_ABOUT, WxCommandId(ID_SELECT_DEVICE)};
    for (int id : anWithout) {
        SCOPED_TRACE(id);
        ASSERT_NE(pBar->FindItem(id), nullptr);
        EXPECT_FALSE(pBar->FindItem(id)->GetBitmap().IsOk());
    }
    // Opening the menu again changes nothing, and the items still work.
    wxMenuEvent open(wxEVT_MENU_OPEN, 0, pBar->GetMenu(0));
    Frame()->ProcessWindowEvent(open);
    EXPECT_TRUE(pBar->FindItem(wxID_SAVE)->GetBitmap().IsOk());
    EXPECT_TRUE(pBar->FindItem(wxID_SAVE)->IsEnabled());

    // A check-mark space too small for 13 x 13 takes them off, and a large
    // enough one puts them back, in the same places.
    CMenuBitmaps& bitmaps = Frame()->m_menuBitmaps;
    for (int nSpace : {12, 13, 9, 16}) {
        SCOPED_TRACE(nSpace);
        bitmaps.Apply(pBar, nSpace);
        for (int id : anWithBitmap) {
            EXPECT_EQ(pBar->FindItem(id)->GetBitmap().IsOk(), nSpace >= 13);
            EXPECT_EQ(GtkItemImage(pBar->FindItem(id)) != nullptr, nSpace >= 13);
        }
        wxMenu* pFile = pBar->GetMenu(0);
        EXPECT_EQ(pFile->FindItemByPosition(0)->GetId(), wxID_NEW);
        EXPECT_EQ(pFile->FindItemByPosition(1)->GetId(), wxID_OPEN);
        EXPECT_EQ(pFile->FindItemByPosition(2)->GetId(), wxID_SAVE);
    }
}

// Each item carries its own picture: told apart by their outlines' top rows
// and the columns left of them.
TEST(ShellMenu, EachItemShowsItsOwnPicture)
{
    struct Case
    {
        int nId;
        const char* pszPicture;
        int nTopRowDark;   // the disk's outline fills the square, the page's top
                           // stops at its folded corner, the folder is lower
        bool bLeftColumns; // the page stands clear of the left edge
    } cases[] = {
        {wxID_SAVE, "disk", 13, true},
        {wxID_NEW, "page", 7, false},
        {wxID_OPEN, "folder", 0, true},
    };
    wxMenuBar* pBar = Frame()->GetMenuBar();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszPicture);
        wxMenuItem* pItem = pBar->FindItem(c.nId);
        ASSERT_NE(pItem, nullptr);
        wxImage image = pItem->GetBitmap().ConvertToImage();
        ASSERT_TRUE(image.IsOk());
        ASSERT_EQ(image.GetSize(), wxSize(13, 13));
        auto dark = [&image](int x, int y) { return image.GetRed(x, y) < 128; };
        int nTop = 0;
        for (int x = 0; x < 13; x++)
            nTop += dark(x, 0) ? 1 : 0;
        EXPECT_EQ(nTop, c.nTopRowDark);
        bool bLeft = false;
        for (int y = 0; y < 13; y++)
            bLeft = bLeft || dark(0, y) || dark(1, y);
        EXPECT_EQ(bLeft, c.bLeftColumns);
    }
}

// --- Help ---------------------------------------------------------------------

class ShellHelp : public testing::Test
{
protected:
    void SetUp() override { m_strOld = GetApp()->m_strHelpFilePath; }
    void TearDown() override
    {
        GetApp()->GetHelpBook().Close();
        GetApp()->m_strHelpFilePath = m_strOld;
        PumpEvents(50);
    }
    std::string m_strOld;
};

TEST_F(ShellHelp, EveryHelpCommandAndF1OpenTheBook)
{
    GetApp()->m_strHelpFilePath = TAKTWERK_BINARY_DIR "/taktwerk.htb";
    CDialogCatcher noMessages([](wxDialog*) { return (int)wxID_OK; });
    for (int id : {wxID_HELP, wxID_HELP_CONTENTS, wxID_HELP_INDEX}) {
        SCOPED_TRACE(id);
        Command(id);
        ASSERT_TRUE(PumpUntil([] { return GetApp()->GetHelpBook().GetWindow() != nullptr; }, 2000));
        EXPECT_TRUE(GetApp()->GetHelpBook().GetWindow()->IsShown());
        // Wide enough for a page's screenshot of the window beside the contents.
        EXPECT_GE(GetApp()->GetHelpBook().GetWindow()->GetSize().GetWidth(), 900);
        GetApp()->GetHelpBook().Close();
        ASSERT_TRUE(PumpUntil([] { return GetApp()->GetHelpBook().GetWindow() == nullptr; }, 2000));
    }
    Frame()->Raise();
    if (auto* pView = dynamic_cast<CDrumEditorView*>(GetApp()->GetDocManager()->GetCurrentView()))
        pView->GetCanvas()->SetFocus();
    PumpEvents(100);
    wxUIActionSimulator sim;
    sim.Char(WXK_F1);
    EXPECT_TRUE(PumpUntil([] { return GetApp()->GetHelpBook().GetWindow() != nullptr; }, 3000)) << "F1";
    EXPECT_EQ(noMessages.m_nShown, 0);
}

TEST_F(ShellHelp, AMissingOrDamagedBookIsReported)
{
    std::string damaged = ScratchDir() + "/damaged.htb";
    wxFFile(damaged, "wb").Write("not a zip at all");
    struct Case
    {
        std::string strPath;
        const char* pszWords;
    } cases[] = {
        {ScratchDir() + "/nowhere/taktwerk.htb", "cannot be found"},
        {damaged, "cannot be read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strPath);
        GetApp()->m_strHelpFilePath = c.strPath;
        wxString strText;
        CDialogCatcher catcher([&strText](wxDialog* pDialog) {
            strText = static_cast<wxMessageDialog*>(pDialog)->GetMessage();
            return (int)wxID_OK;
        });
        Command(wxID_HELP);
        EXPECT_EQ(catcher.m_nShown, 1);
        EXPECT_TRUE(strText.Contains(c.pszWords)) << strText;
        EXPECT_TRUE(strText.Contains(wxString::FromUTF8(c.strPath))) << strText;
        EXPECT_EQ(GetApp()->GetHelpBook().GetWindow(), nullptr);
    }
}

TEST(ShellHelpPath, TheInstalledBookComesFirstThenTheProgramsFolder)
{
    std::string root = ScratchDir() + "/prefix";
    wxFileName::Mkdir(root + "/bin", 0700, wxPATH_MKDIR_FULL);
    std::string besideBin = root + "/bin/taktwerk.htb";
    std::string installed = root + "/share/taktwerk/taktwerk.htb";
    EXPECT_EQ(FindHelpBook(root + "/bin"), wxString(besideBin)) << "neither: the program's folder";
    wxFFile(besideBin, "wb").Write("x");
    EXPECT_EQ(FindHelpBook(root + "/bin"), wxString(besideBin));
    wxFileName::Mkdir(root + "/share/taktwerk", 0700, wxPATH_MKDIR_FULL);
    wxFFile(installed, "wb").Write("x");
    EXPECT_EQ(FindHelpBook(root + "/bin"), wxString(installed));
}

// --- About --------------------------------------------------------------------

TEST(ShellAbout, ShowsItsTextsAndTheButtonCallsTheBrowserWhileTheDialogStays)
{
    std::vector<wxString> launched;
    CAboutDlg::BrowserLauncher old = CAboutDlg::s_launchBrowser;
    CAboutDlg::s_launchBrowser = [&launched](const wxString& s) {
        launched.push_back(s);
        return false; // a failure reports nothing
    };
    wxString strTitle, strText, strButton;
    bool bStillOpen = false, textFits = false;
    CDialogCatcher catcher([&](wxDialog* pDialog) {
        if (!dynamic_cast<CAboutDlg*>(pDialog))
            return (int)wxID_OK;
        pDialog->CallAfter([&, pDialog] {
            strTitle = pDialog->GetTitle();
            for (wxWindow* p : pDialog->GetChildren())
                if (auto* pText = dynamic_cast<wxStaticText*>(p)) {
                    strText = pText->GetLabel();
                    // All of it shows: its lines fit the control.
                    wxCoord w = 0, h = 0;
                    wxClientDC dc(pText);
                    dc.SetFont(pText->GetFont());
                    dc.GetMultiLineTextExtent(strText, &w, &h);
                    textFits = w <= pText->GetSize().x && h <= pText->GetSize().y;
                }
            wxWindow* pButton = pDialog->FindWindow(IDC_VISIT_WEB_SITE);
            strButton = pButton ? pButton->GetLabel() : "";
            if (pButton) {
                wxCommandEvent click(wxEVT_BUTTON, 1009);
                click.SetEventObject(pButton);
                pButton->ProcessWindowEvent(click);
            }
            PumpEvents(20);
            bStillOpen = pDialog->IsModal();
            pDialog->EndModal(wxID_OK);
        });
        return (int)wxID_NONE;
    });
    Command(wxID_ABOUT);
    CAboutDlg::s_launchBrowser = old;
    EXPECT_EQ(catcher.m_nShown, 1);
    EXPECT_EQ(strTitle, "About TAKTwerk");
    EXPECT_TRUE(strText.StartsWith("TAKTwerk English\n")) << strText;
    EXPECT_TRUE(strText.EndsWith("Vesker Software.\nVersion " TAKTWERK_VERSION)) << "the build's, under the maker's line";
    EXPECT_TRUE(textFits);
    EXPECT_EQ(strButton, "Visit Vesker Web Site");
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(launched[0], CAboutDlg::GetWebSiteAddress());
    EXPECT_TRUE(bStillOpen);
}

TEST(ShellAbout, TheAddressComesFromTheSettingsAndOnlyAWebAddressGoesOut)
{
    wxFileConfig* pConfig = GetApp()->GetConfig();
    struct Case
    {
        const char* pszSetting;
        bool bLaunched;
    } cases[] = {
        {"https://example.org/drums", true},
        {"http://example.org/", true},
        {"file:///etc/passwd", false},
        {"/usr/bin/xterm", false},
        {"https://example.org/a b", false},
    };
    CAboutDlg::BrowserLauncher old = CAboutDlg::s_launchBrowser;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszSetting);
        pConfig->Write("/SETTINGS/WEBSITE", c.pszSetting);
        std::vector<wxString> launched;
        CAboutDlg::s_launchBrowser = [&launched](const wxString& s) {
            launched.push_back(s);
            return true;
        };
        CAboutDlg dlg;
        wxCommandEvent click(wxEVT_BUTTON, 1009);
        dlg.FindWindow(IDC_VISIT_WEB_SITE)->ProcessWindowEvent(click);
        EXPECT_EQ(launched.size(), c.bLaunched ? 1u : 0u);
        if (c.bLaunched && !launched.empty()) {
            EXPECT_EQ(launched[0], c.pszSetting);
        }
    }
    CAboutDlg::s_launchBrowser = old;
    pConfig->DeleteEntry("/SETTINGS/WEBSITE");
}

// --- the splash ---------------------------------------------------------------

TEST(ShellSplash, StartUpShowsItBeforeAnySoundDeviceOrWindow)
{
    EXPECT_TRUE(g_startupSplash.bShown);
    EXPECT_FALSE(g_startupSplash.bEngineExisted) << "no engine, so no device, while the splash is up";
    EXPECT_FALSE(g_startupSplash.bFrameExisted);
}

TEST(ShellSplash, IsCentredAtThePicturesSizeAndClosesAfterTwoSeconds)
{
    CSplashDlg dlg(nullptr);
    wxRect rect;
    CDialogCatcher catcher([&](wxDialog* pDialog) {
        pDialog->CallAfter([&, pDialog] { rect = pDialog->GetScreenRect(); });
        return (int)wxID_NONE;
    });
    wxStopWatch sw;
    dlg.ShowModal();
    long ms = sw.Time();
    EXPECT_GE(ms, 1950);
    EXPECT_LT(ms, 3500);
    EXPECT_EQ(dlg.m_bitmap.GetSize(), wxSize(320, 200));
    wxRect screen = wxDisplay(0u).GetGeometry();
    EXPECT_EQ(rect, wxRect((screen.width - 320) / 2, (screen.height - 200) / 2, 320, 200));
    dlg.Destroy();
}

TEST(ShellSplash, EscapeAndEnterCloseItAtOnce)
{
    for (int key : {WXK_ESCAPE, WXK_RETURN}) {
        SCOPED_TRACE(key);
        auto* pDlg = new CSplashDlg(nullptr);
        CDialogCatcher catcher([key](wxDialog* pDialog) {
            pDialog->CallAfter([key, pDialog] {
                pDialog->Raise();
                pDialog->SetFocus();
                PumpEvents(100);
                wxUIActionSimulator().Char(key);
            });
            return (int)wxID_NONE;
        });
        wxStopWatch sw;
        pDlg->ShowModal();
        EXPECT_LT(sw.Time(), 1500);
        pDlg->Destroy();
        PumpEvents(20);
    }
}

// --- Select Device ------------------------------------------------------------

// An engine with a fixed device list; everything else is the silent engine's.
class CListEngine : public CSoundEngine
{
public:
    CListEngine(std::vector<const char*> names, int nSelected) : m_names(std::move(names)), m_nSelected(nSelected) {}
    int GetDeviceCount() override { return (int)m_names.size(); }
    CWaveString GetDeviceName(int n) override
    {
        CWaveString s;
        s = n >= 0 && n < (int)m_names.size() ? m_names[n] : "";
        return s;
    }
    int GetSelectedDevice() override { return m_nSelected; }
    std::vector<const char*> m_names;
    int m_nSelected;
};

TEST(ShellSelectDevice, ListsTheDevicesInOrderWithTheSelectedOnePicked)
{
    struct Case
    {
        int nSelected;
        int nShown;
    } cases[] = {{0, 0}, {2, 2}, {-1, wxNOT_FOUND}, {3, wxNOT_FOUND}, {17, wxNOT_FOUND}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nSelected);
        CListEngine engine({"Speakers", "Headphones", "HDMI"}, c.nSelected);
        std::vector<wxString> items;
        int nShown = -2;
        RunSelectDevice(&engine, [&](CSelectDeviceDlg* pDlg) {
            wxArrayString strings = pDlg->m_comboDevice->GetStrings();
            items.assign(strings.begin(), strings.end());
            nShown = pDlg->m_comboDevice->GetSelection();
            return wxID_CANCEL;
        });
        EXPECT_EQ(items, (std::vector<wxString>{"Speakers", "Headphones", "HDMI"}));
        EXPECT_EQ(nShown, c.nShown);
    }
}

// The MIDI line says why there is no MIDI in full, however long it is:
// wrapped in its box, pushing the rest down, never under the next control
// or beyond the dialog.
TEST(ShellSelectDevice, TheMidiStatusIsShownWholeAndWrapped)
{
    const std::string strLong = LoadStringResource(IDS_MIDI_NONE) + " " + LoadStringResource(IDS_MIDI_NONE);
    for (const std::string& strStatus : {std::string(), LoadStringResource(IDS_MIDI_SWITCHED_OFF), strLong}) {
        SCOPED_TRACE(strStatus);
        CListEngine engine({"Speakers"}, 0);
        CSelectDeviceDlg dlg(nullptr, &engine, nullptr, strStatus, true, false);
        wxStaticText* pText = dlg.m_textMidi;
        ASSERT_TRUE(pText);
        const wxRect text = pText->GetRect();
        const wxString strShown = pText->GetLabel();
        wxString strUnwrapped = strShown;
        strUnwrapped.Replace("\n", " ");
        EXPECT_EQ(strUnwrapped, wxString::FromUTF8(strStatus.empty() ? LoadStringResource(IDS_MIDI_NONE) : strStatus));
        if (strStatus == strLong) {
            EXPECT_TRUE(strShown.Contains("\n"));
        }
        EXPECT_LE(pText->GetBestSize().x, text.width) << "each line fits";
        EXPECT_GE(text.height, pText->GetBestSize().y) << "every line is there";
        EXPECT_LT(text.GetBottom(), dlg.m_comboMidiIn->GetRect().GetTop());
        wxStaticBox* pBox = nullptr;
        for (wxWindow* p : dlg.GetChildren())
            if (auto* b = dynamic_cast<wxStaticBox*>(p); b && b->GetRect().Contains(text.GetTopLeft()))
                pBox = b;
        ASSERT_TRUE(pBox);
        EXPECT_TRUE(pBox->GetRect().Contains(text));
        EXPECT_TRUE(pBox->GetRect().Contains(dlg.m_checkFollowClock->GetRect()));
        EXPECT_LE(dlg.FindWindow(wxID_OK)->GetRect().GetBottom(), dlg.GetClientSize().y);
        EXPECT_GT(dlg.FindWindow(wxID_OK)->GetRect().GetTop(), pBox->GetRect().GetBottom());
    }
}

TEST(ShellSelectDevice, OkStoresTheChoiceOrMinusOneAndCancelChangesNothing)
{
    CDrumEditorApp* pApp = GetApp();
    int nOld = pApp->m_nDevice;
    CListEngine engine({"Speakers", "Headphones"}, 0);

    pApp->m_nDevice = 5;
    EXPECT_EQ(RunSelectDevice(&engine, [](CSelectDeviceDlg* p) {
                  p->m_comboDevice->SetSelection(1);
                  return wxID_CANCEL;
              }, true),
              wxID_CANCEL);
    EXPECT_EQ(pApp->m_nDevice, 5);

    EXPECT_EQ(RunSelectDevice(&engine, [](CSelectDeviceDlg* p) {
                  p->m_comboDevice->SetSelection(1);
                  return wxID_OK;
              }, true),
              wxID_OK);
    EXPECT_EQ(pApp->m_nDevice, 1);

    CListEngine empty({}, 0);
    EXPECT_EQ(RunSelectDevice(&empty, [](CSelectDeviceDlg*) { return wxID_OK; }, true), wxID_OK);
    EXPECT_EQ(pApp->m_nDevice, -1);
    pApp->m_nDevice = nOld;
}

TEST(ShellSelectDevice, TheMenuCommandSwitchesTheRealEngineAndKeepsTheRowLevels)
{
    CDrumEditorApp* pApp = GetApp();
    CDirectSoundEngine* pEngine = pApp->m_pEngine;
    ASSERT_TRUE(pEngine->IsDeviceEnabled());
    // A silenced row and a row hard left, as the sliders would leave them.
    pApp->m_rows.m_nVolumePos[3] = 0;
    pApp->m_rows.m_nPanPos[3] = 0;
    pApp->m_rows.m_nVolumePos[7] = 2;
    pApp->m_rows.m_nPanPos[7] = 4;
    pApp->m_rows.ApplyRowLevels(pApp->m_pEngine, 3);
    pApp->m_rows.ApplyRowLevels(pApp->m_pEngine, 7);
    int nOld = pApp->m_nDevice;

    auto expectLevels = [&](const char* pszWhen) {
        SCOPED_TRACE(pszWhen);
        EXPECT_TRUE(pEngine->IsDeviceEnabled());
        EXPECT_EQ(pEngine->GetVolume(pApp->m_rows.m_nSampleHandle[3]), g_nVolumeByPos[0]);
        EXPECT_EQ(pEngine->GetPan(pApp->m_rows.m_nSampleHandle[3]), g_nPanByPos[0]);
        EXPECT_EQ(pEngine->GetVolume(pApp->m_rows.m_nSampleHandle[7]), g_nVolumeByPos[2]);
        EXPECT_EQ(pEngine->GetPan(pApp->m_rows.m_nSampleHandle[7]), g_nPanByPos[4]);
        EXPECT_EQ(pEngine->GetVolume(pApp->m_rows.m_nSampleHandle[0]), 0);
    };

    // Cancel leaves the device alone.
    int nSelected = pEngine->GetSelectedDevice();
    {
        CDialogCatcher cancel([](wxDialog*) { return (int)wxID_CANCEL; });
        Command(WxCommandId(ID_SELECT_DEVICE));
        EXPECT_EQ(cancel.m_nShown, 1);
    }
    EXPECT_EQ(pEngine->GetSelectedDevice(), nSelected);
    EXPECT_EQ(pApp->m_nDevice, nOld);

    // OK on the first device: off, select, on.
    {
        CDialogCatcher ok([](wxDialog* pDialog) {
            auto* pDlg = dynamic_cast<CSelectDeviceDlg*>(pDialog);
            pDialog->CallAfter([pDlg] {
                pDlg->m_comboDevice->SetSelection(0);
                wxCommandEvent click(wxEVT_BUTTON, wxID_OK);
                pDlg->FindWindow(wxID_OK)->ProcessWindowEvent(click);
            });
            return (int)wxID_NONE;
        });
        Command(WxCommandId(ID_SELECT_DEVICE));
        EXPECT_EQ(ok.m_nShown, 1);
    }
    EXPECT_EQ(pApp->m_nDevice, 0);
    EXPECT_EQ(pEngine->GetSelectedDevice(), 0);
    expectLevels("after Select Device");

    // Losing and regaining the foreground makes the voices anew too.
    auto* pView = dynamic_cast<CDrumEditorView*>(pApp->GetDocManager()->GetCurrentView());
    ASSERT_NE(pView, nullptr);
    pView->OnAppActivate(FALSE);
    EXPECT_FALSE(pEngine->IsDeviceEnabled());
    pView->OnAppActivate(TRUE);
    expectLevels("after reactivation");
    pApp->m_nDevice = nOld;
}

// --- one running copy ---------------------------------------------------------

TEST(ShellInstance, TheBlockNameFollowsTheSettingsFolder)
{
    std::string a = InstanceBlockName("TAKTwerk");
    EXPECT_EQ(a, InstanceBlockName("TAKTwerk"));
    EXPECT_EQ(a.rfind("TAKTwerk-", 0), 0u);
    wxString old;
    wxGetEnv("XDG_CONFIG_HOME", &old);
    wxSetEnv("XDG_CONFIG_HOME", old + "/other");
    EXPECT_NE(InstanceBlockName("TAKTwerk"), a);
    wxSetEnv("XDG_CONFIG_HOME", old);
}

// The owner word of a process that still runs, from its pid and start time.
ULONGLONG OwnerOf(pid_t pid, ULONGLONG ullStartDelta = 0)
{
    ULONGLONG ullStart = 0;
    EXPECT_TRUE(GetLiveProcessStart((DWORD)pid, &ullStart)) << pid;
    return ((ULONGLONG)(DWORD)pid << 32) | ((ullStart + ullStartDelta) & 0xFFFFFFFFu);
}

TEST(ShellInstance, TheOwnerIsClaimedOnlyFromNobodyOrACopyThatNoLongerRuns)
{
    // A child that has ended and is not yet reaped: a zombie keeps its pid.
    int gate[2];
    ASSERT_EQ(pipe(gate), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(gate[1]);
        char c;
        (void)!read(gate[0], &c, 1);
        _exit(0);
    }
    ULONGLONG ullZombie = OwnerOf(child);
    close(gate[1]);
    ULONGLONG ullIgnored = 0;
    for (int i = 0; i < 200 && GetLiveProcessStart((DWORD)child, &ullIgnored); i++)
        usleep(5000);

    struct Case
    {
        const char* pszWho;
        ULONGLONG ullOwner;
        BOOL bClaimed;
    } cases[] = {
        {"nobody", 0, TRUE},
        {"this process", InstanceOwnerOfThisProcess(), TRUE},
        {"a live process", OwnerOf(getppid()), FALSE},
        {"a process that is gone", (ULONGLONG)0x3FFFFFF0u << 32, TRUE},
        {"a pid given to another process since", OwnerOf(getppid(), 1), TRUE},
        {"a zombie", ullZombie, TRUE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszWho);
        alignas(8) BYTE block[INSTANCE_BLOCK_SIZE] = {};
        memcpy(block + INSTANCE_OWNER_OFFSET, &c.ullOwner, 8);
        EXPECT_EQ(ClaimInstanceBlock(block), c.bClaimed);
        EXPECT_EQ(GetInstanceOwner(block), c.bClaimed ? InstanceOwnerOfThisProcess() : c.ullOwner);
    }
    waitpid(child, nullptr, 0);
    close(gate[0]);
    // The running program owns its own block, and it lives in the private folder.
    EXPECT_EQ(GetInstanceOwner(GetApp()->m_pInstanceMap->m_pData), InstanceOwnerOfThisProcess());
    std::string block = SharedBlockPath(InstanceBlockName(LoadStringResource(61208)).c_str());
    struct stat st;
    ASSERT_EQ(lstat(block.c_str(), &st), 0) << block;
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_uid, geteuid());
}

// Copies that were killed leave their block and "FB" file; the next start
// removes them, and nothing of a copy that runs, or of anyone else.
TEST(ShellInstance, LeftoversOfCopiesThatNoLongerRunAreRemoved)
{
    alignas(8) BYTE record[INSTANCE_BLOCK_SIZE] = {};
    memcpy(record + 4, "TKWI", 4);
    auto writeFile = [&](const std::string& path, ULONGLONG ullOwner, const char* pszMagic = "TKWI") {
        memcpy(record + 4, pszMagic, 4);
        memcpy(record + INSTANCE_OWNER_OFFSET, &ullOwner, 8);
        wxFFile file(path, "wb");
        file.Write(record, sizeof(record));
    };
    ULONGLONG ullGone = (ULONGLONG)0x3FFFFFF0u << 32;
    ULONGLONG ullReused = OwnerOf(getppid(), 1);
    std::string temp = GetTempDirectory();
    std::string shared = GetSharedFolder();
    ASSERT_FALSE(shared.empty());
    std::string strBase = LoadStringResource(61208);
    struct Case
    {
        std::string path;
        ULONGLONG ullOwner;
        const char* pszMagic;
        bool bRemoved;
    } cases[] = {
        {temp + "/FBdead01", ullGone, "TKWI", true},
        {temp + "/FBreus01", ullReused, "TKWI", true},
        {temp + "/FBlive01", OwnerOf(getppid()), "TKWI", false},
        {temp + "/FBother1", ullGone, "XXXX", false},
        {temp + "/FBdead-longer-name", ullGone, "TKWI", false},
        {shared + "/" + strBase + "-00000000000dead1", ullGone, "TKWI", true},
        {shared + "/" + strBase + "-000000000000abc1", OwnerOf(getppid()), "TKWI", false},
        {shared + "/other-00000000000dead1", ullGone, "TKWI", false},
    };
    for (const Case& c : cases)
        writeFile(c.path, c.ullOwner, c.pszMagic);
    EXPECT_GE(RemoveInstanceLeftovers(TRUE), 3);
    for (const Case& c : cases) {
        EXPECT_EQ(!wxFileName::FileExists(c.path), c.bRemoved) << c.path;
        unlink(c.path.c_str());
    }
    // This copy's own files stay.
    EXPECT_TRUE(wxFileName::FileExists(SharedBlockPath(InstanceBlockName(strBase).c_str())));
}

// The hand-over folder holds whatever anyone puts there: a pipe must not
// stop the program, a huge file must not be read, a link is not followed.
TEST(ShellInstance, TheHandOverFolderTakesOnlySmallRegularFiles)
{
    std::string dir = (GetStateFolder() + "/open").utf8_string();
    ASSERT_TRUE(MakeStateFolder());
    wxFileName::Mkdir(dir, 0700, wxPATH_MKDIR_FULL);
    std::string target = ScratchDir() + "/target.tkw";
    { wxFFile file(target, "wb"); file.Write(std::string("/elsewhere.tkw")); }
    ASSERT_EQ(mkfifo((dir + "/000000000001-fifo").c_str(), 0600), 0);
    int fd = open((dir + "/000000000002-huge").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 300LL << 20), 0);
    close(fd);
    ASSERT_EQ(symlink(target.c_str(), (dir + "/000000000003-link").c_str()), 0);
    ASSERT_EQ(mkdir((dir + "/000000000004-folder").c_str(), 0700), 0);
    { wxFFile file(dir + "/000000000005-long", "wb"); file.Write(std::string(HANDOVER_MAX_BYTES + 1, 'a')); }
    std::string path = ScratchDir() + "/wanted.tkw";
    ASSERT_TRUE(HandOverFile(path));
    std::vector<wxString> files = TakeHandedOverFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0], wxString::FromUTF8(path));
    for (const char* pszGone : {"000000000001-fifo", "000000000002-huge", "000000000003-link", "000000000005-long"})
        EXPECT_FALSE(access((dir + "/" + pszGone).c_str(), F_OK) == 0) << pszGone;
    rmdir((dir + "/000000000004-folder").c_str());
    EXPECT_TRUE(wxFileName::FileExists(target)) << "the link's target is left alone";
}

TEST(ShellInstance, AHandedOverPathThatIsNotUtf8KeepsItsBytes)
{
    struct Case
    {
        std::string bytes;
        const char* pszShown;
    } cases[] = {
        {"/tmp/plain.tkw", "plain.tkw"},
        {"/tmp/caf\xc3\xa9.tkw", "caf\xc3\xa9.tkw"},
        {"/tmp/caf\xe9.tkw", "caf\\351.tkw"},
        {"/tmp/\xff\xfe", "\\377\\376"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PathDisplayName(PathFromBytes(c.bytes)).utf8_string(), c.pszShown) << c.pszShown;
        EXPECT_EQ(PathBytes(PathFromBytes(c.bytes)), c.bytes) << c.pszShown;
    }

    CDrumEditorDoc* pDoc = Doc();
    ASSERT_NE(pDoc, nullptr);
    pDoc->Modify(false);
    // Handed over, a missing file of such a name is named whole in the message.
    std::string missing = ScratchDir() + "/caf\xe9-missing.tkw";
    ASSERT_TRUE(HandOverFile(missing));
    std::string message;
    {
        CDialogCatcher box([&](wxDialog* pDlg) {
            if (auto* pBox = dynamic_cast<wxMessageDialog*>(pDlg))
                message = pBox->GetMessage().utf8_string();
            return (int)wxID_OK;
        });
        RequestRaise(GetApp()->m_pInstanceMap->m_pData);
        ASSERT_TRUE(PumpUntil([&] { return !message.empty(); }, 2000));
    }
    EXPECT_NE(message.find("\"caf\\351-missing.tkw\""), std::string::npos) << message;

    // And one that is there opens.
    std::string there = ScratchDir() + "/caf\xe9.tkw";
    pDoc->m_nGrid[3][7] = 1;
    ASSERT_TRUE(pDoc->OnSaveDocument(PathFromBytes(there)));
    pDoc->m_nGrid[3][7] = 0;
    pDoc->SetFilename(wxString::FromUTF8(ScratchDir() + "/elsewhere.tkw"));
    ASSERT_TRUE(HandOverFile(there));
    RequestRaise(GetApp()->m_pInstanceMap->m_pData);
    ASSERT_TRUE(PumpUntil([&] { return PathBytes(pDoc->GetFilename()) == there; }, 2000));
    EXPECT_EQ(pDoc->m_nGrid[3][7], 1);
    pDoc->Modify(false);
}

TEST(ShellInstance, ARaiseRequestIsTakenWithinAPollAndOpensTheHandedOverFile)
{
    CDrumEditorDoc* pDoc = Doc();
    ASSERT_NE(pDoc, nullptr);
    std::string path = ScratchDir() + "/handed.tkw";
    pDoc->m_nGrid[2][5] = 1;
    ASSERT_TRUE(pDoc->OnSaveDocument(path));
    pDoc->m_nGrid[2][5] = 0;
    pDoc->SetModifiedFlag(TRUE);

    BYTE* pBlock = GetApp()->m_pInstanceMap->m_pData;
    ASSERT_TRUE(HandOverFile(path));
    CDialogCatcher dontSave([](wxDialog*) { return (int)wxID_NO; });
    RequestRaise(pBlock);
    EXPECT_TRUE(PumpUntil([pBlock] { return *(volatile DWORD*)pBlock == 0; }, 400)) << "the frame polls every 100 ms";
    ASSERT_TRUE(PumpUntil([&] { return pDoc->GetFilename() == wxString::FromUTF8(path); }, 1000));
    EXPECT_EQ(dontSave.m_nShown, 1) << "the unsaved changes were asked about first";
    EXPECT_EQ(pDoc->m_nGrid[2][5], 1);
    EXPECT_TRUE(TakeHandedOverFiles().empty());

    // A raise without a file only raises.
    RequestRaise(pBlock);
    EXPECT_TRUE(PumpUntil([pBlock] { return *(volatile DWORD*)pBlock == 0; }, 400));
    PumpEvents(150);
    EXPECT_EQ(dontSave.m_nShown, 1);
    pDoc->Modify(false);
}

// --- the recovery file ---------------------------------------------------------

TEST(ShellRecovery, AnEditIsKeptAfterAQuietPauseAndASaveTakesItAway)
{
    CDrumEditorDoc* pDoc = Doc();
    ASSERT_NE(pDoc, nullptr);
    CRecoveryFile& recovery = GetApp()->GetRecoveryFile();
    ASSERT_TRUE(recovery.IsArmed());
    recovery.Remove();
    pDoc->m_nGrid[4][9] = 1;
    pDoc->SetModifiedFlag(TRUE);
    PumpEvents(CRecoveryFile::s_nQuietMilliseconds / 2);
    EXPECT_FALSE(CRecoveryFile::Exists()) << "written only after the pause";
    ASSERT_TRUE(PumpUntil([] { return CRecoveryFile::Exists(); }, CRecoveryFile::s_nQuietMilliseconds * 2));
    PatternData data;
    std::string strError;
    ASSERT_TRUE(LoadPatternFile(CRecoveryFile::GetPath().utf8_str(), data, strError)) << strError;
    EXPECT_EQ(data.nGrid[4][9], 1);

    ASSERT_TRUE(pDoc->OnSaveDocument(ScratchDir() + "/kept.tkw"));
    EXPECT_FALSE(CRecoveryFile::Exists());
    pDoc->m_nGrid[4][9] = 0;
}

// --- the desktop --------------------------------------------------------------

TEST(ShellDesktop, StartUpRegistersThePatternTypeForTheUser)
{
    wxString data = GetUserDataFolder();
    std::string desktop = ReadFile(data + "/applications/taktwerk.desktop");
    wxString exe = wxStandardPaths::Get().GetExecutablePath();
    EXPECT_NE(desktop.find("\nExec=" + DesktopExecLine(exe).utf8_string() + "\n"), std::string::npos) << desktop;
    EXPECT_NE(desktop.find("\nTryExec=" + exe.utf8_string() + "\n"), std::string::npos) << desktop;
    EXPECT_NE(desktop.find("MimeType=application/x-taktwerk-pattern;"), std::string::npos);
    std::string mime = ReadFile(data + "/mime/packages/taktwerk.xml");
    EXPECT_NE(mime.find("*.tkw"), std::string::npos);
    EXPECT_NE(mime.find("value=\"TKW \""), std::string::npos);
    wxImage icon(data + "/icons/hicolor/32x32/apps/taktwerk.png", wxBITMAP_TYPE_PNG);
    EXPECT_TRUE(icon.IsOk());
}

TEST(ShellDesktop, ANewerFileOfTheUsersStaysAndAnOlderOneIsReplaced)
{
    wxString exe = wxStandardPaths::Get().GetExecutablePath();
    wxString path = GetUserDataFolder() + "/applications/taktwerk.desktop";
    RegisterDesktopFiles(exe);
    struct stat st;
    ASSERT_EQ(stat(exe.utf8_str(), &st), 0);
    struct Case
    {
        const char* pszWhen;
        time_t tOffset;
        bool bKept;
    } cases[] = {{"newer than the program", 3600, true}, {"older than the program", -3600, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszWhen);
        wxFFile(path, "wb").Write("[Desktop Entry]\nName=Mine\n");
        utimbuf times = {st.st_mtime + c.tOffset, st.st_mtime + c.tOffset};
        utime(path.utf8_str(), &times);
        RegisterDesktopFiles(exe);
        EXPECT_EQ(ReadFile(path) == "[Desktop Entry]\nName=Mine\n", c.bKept);
    }
    EXPECT_EQ(RegisterDesktopFiles(exe), 0) << "nothing to do when all is in place";
}

TEST(ShellDesktop, TheExecLineQuotesWhatTheDesktopWouldSplit)
{
    struct Case
    {
        const char* pszPath;
        const char* pszLine;
    } cases[] = {
        {"/opt/tw/taktwerk", "/opt/tw/taktwerk %f"},
        {"/home/a b/taktwerk", "\"/home/a b/taktwerk\" %f"},
        {"/x/100%/taktwerk", "/x/100%%/taktwerk %f"},
        {"/x/$HOME/taktwerk", "\"/x/\\\\$HOME/taktwerk\" %f"},
        {"/x/a\"b/taktwerk", "\"/x/a\\\\\"b/taktwerk\" %f"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DesktopExecLine(c.pszPath), c.pszLine) << c.pszPath;
}

} // namespace
