// The program in German: run in a process of its own with LANGUAGE=de
// (tests/CMakeLists.txt), it takes its menus, dialogs and messages from the
// German catalog.
#include "ViewTestSupport.h"

#include "gui/CommandIds.h"
#include "app/MainFrame.h"
#include "editor/TrackLengthDlg.h"

#include <cstdlib>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>

namespace {

struct German : testing::Test
{
    void SetUp() override
    {
        const char* pszLanguage = std::getenv("LANGUAGE");
        if (!pszLanguage || std::string(pszLanguage).rfind("de", 0) != 0)
            GTEST_SKIP() << "runs with LANGUAGE=de (the gui.german test)";
    }
};

TEST_F(German, TheMenusAreGerman)
{
    wxMenuBar* pBar = GetApp()->GetMainFrame()->GetMenuBar();
    ASSERT_GE(pBar->GetMenuCount(), 2u);
    EXPECT_EQ(pBar->GetMenuLabel(0), "&Datei");
    EXPECT_EQ(pBar->GetMenuLabel(pBar->GetMenuCount() - 1), "&Hilfe");
    wxMenuItem* pNew = pBar->FindItem(wxID_NEW);
    ASSERT_NE(pNew, nullptr);
    EXPECT_EQ(pNew->GetItemLabelText(), "Neu");
    // The accelerator is the same key in every language.
    EXPECT_EQ(pNew->GetItemLabel().AfterFirst('\t'), "Ctrl+N");
    wxMenuItem* pKeys = pBar->FindItem(WxCommandId(ID_HELP_KEYBOARD));
    ASSERT_NE(pKeys, nullptr);
    EXPECT_EQ(pKeys->GetItemLabelText(), wxString::FromUTF8("Tastenkürzel"));
    // The row menu too.
    wxMenuItem* pReset = TestView()->m_menuContext.FindItem(WxCommandId(ID_RESET_ALL));
    ASSERT_NE(pReset, nullptr);
    EXPECT_EQ(pReset->GetItemLabelText(), wxString::FromUTF8("Alle zurücksetzen"));
}

TEST_F(German, TheNewDialogIsGerman)
{
    wxString strTitle, strFour;
    CDialogCatcher catcher([&](wxDialog* pDlg) {
        if (auto* pLength = dynamic_cast<CTrackLengthDlg*>(pDlg)) {
            strTitle = pDlg->GetTitle();
            if (auto* pFour = dynamic_cast<wxRadioButton*>(pLength->GetItem(1005)))
                strFour = pFour->GetLabel();
        }
        return (int)wxID_CANCEL;
    });
    wxCommandEvent cmd(wxEVT_MENU, wxID_NEW);
    GetApp()->GetMainFrame()->ProcessWindowEvent(cmd);
    EXPECT_EQ(strTitle, "Neu");
    EXPECT_EQ(strFour, "4 Takte (32 Viertelnoten)");
}

TEST_F(German, AMessageIsGerman)
{
    FreshPattern();
    std::string strMessage, strCaption;
    CDialogCatcher catcher([&](wxDialog* pDlg) {
        if (auto* pBox = dynamic_cast<wxMessageDialog*>(pDlg)) {
            strMessage = pBox->GetMessage().utf8_string();
            strCaption = pBox->GetTitle().utf8_string();
        }
        return (int)wxID_OK;
    });
    // Play with an engine that has no device to hold.
    {
        CRecordingEngine engine;
        TestView()->OnPlayStop();
    }
    EXPECT_EQ(strMessage.rfind("Es wurde kein Audioausgabegerät gefunden.", 0), 0u) << strMessage;
    EXPECT_EQ(strCaption, "TAKTwerk");
    // The steps past a short pattern's end say why in German.
    FreshPattern(1);
    const wxString strTip = TestView()->StepTipAt(wxPoint(102 + 15 * 9, 45));
    EXPECT_TRUE(strTip.StartsWith("Schritt 10 liegt hinter dem Ende")) << strTip;
    FreshPattern();
    // What a screen reader hears.
    TestView()->ResetKeyCursor();
    EXPECT_EQ(TestView()->DescribeKeyPart(), "Spur 1, " + wxString::FromUTF8(GetApp()->m_rows.m_strRowName[0]) + ", Schritt 1, aus");
}

} // namespace
