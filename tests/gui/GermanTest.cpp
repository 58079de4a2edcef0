// The program in German: run in a process of its own with LANGUAGE=de
// (tests/CMakeLists.txt), it takes its menus, dialogs and messages from the
// German catalog.
#include "ViewTestSupport.h"

#include "gui/CommandIds.h"
#include "res/ResourceIds.h"
#include "app/MainFrame.h"
#include "editor/TrackLengthDlg.h"
#include "model/PatternFile.h"

#include <cstdlib>
#include <fstream>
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
            if (auto* pFour = dynamic_cast<wxRadioButton*>(pLength->GetItem(IDC_LENGTH_4_BARS)))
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

// A damaged pattern is refused in German, its numbers filled in, and the
// pattern on screen stays; a row whose sound cannot be used is named in
// German too.
TEST_F(German, ADamagedPatternIsExplainedInGerman)
{
    auto image = [](LONG nBars, const char* pszRowSound) {
        PatternData d;
        d.nBars = nBars;
        d.rows[5].strName = "Mein Kick";
        d.rows[5].strResource = pszRowSound;
        std::vector<BYTE> b = BuildPatternImage(d);
        return std::string(b.begin(), b.end());
    };
    std::string strThreeBars = image(3, "KICK1");
    // Head chunk cut to 8 bytes: the form, then "head" with its size.
    std::string strShortHead("RIFF\x14\0\0\0TKW head\x08\0\0\0\x01\0\0\0\xfa\0\0\0", 28);
    struct Case
    {
        const char* pszWhat;
        std::string strBytes;
        bool bOpens;
        const char* pszSays;
    } cases[] = {
        {"three bars", strThreeBars, false,
         "\"kaputt.tkw\" kann nicht geöffnet werden.\n\nDas Pattern hat 3 Takte; ein Pattern hat 1, 2 oder 4 Takte."},
        {"header cut short", strShortHead, false,
         "\"kaputt.tkw\" kann nicht geöffnet werden.\n\nDie Kopfdaten des Patterns sind unvollständig."},
        {"unknown built-in sound", image(4, "NOSUCHDRUM"), true,
         "Spur 6 (\"Mein Kick\"): Den eingebauten Klang \"NOSUCHDRUM\" hat TAKTwerk nicht."},
    };
    const std::string strPath = ScratchDir() + "/kaputt.tkw";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        FreshPattern();
        CDrumEditorDoc* pDoc = TestDoc();
        pDoc->m_nGrid[2][2] = 1;
        std::ofstream(strPath, std::ios::binary | std::ios::trunc) << c.strBytes;
        std::string strMessage;
        CDialogCatcher catcher([&](wxDialog* pDlg) {
            if (auto* pBox = dynamic_cast<wxMessageDialog*>(pDlg))
                strMessage = pBox->GetMessage().utf8_string();
            return (int)wxID_OK;
        });
        EXPECT_EQ(GetApp()->GetDocManager()->OpenPattern(strPath), c.bOpens);
        EXPECT_NE(strMessage.find(c.pszSays), std::string::npos) << strMessage;
        if (!c.bOpens) {
            EXPECT_EQ(TestDoc()->m_nGrid[2][2], 1) << "the pattern on screen stays as it was";
        }
    }
    // A save that cannot begin says so in German; the reason is the system's.
    std::string strMessage;
    CDialogCatcher catcher([&](wxDialog* pDlg) {
        if (auto* pBox = dynamic_cast<wxMessageDialog*>(pDlg))
            strMessage = pBox->GetMessage().utf8_string();
        return (int)wxID_OK;
    });
    EXPECT_FALSE(TestDoc()->OnSaveDocument(ScratchDir() + "/kein Ordner/neu.tkw"));
    EXPECT_EQ(strMessage.rfind("\"neu.tkw\" kann nicht gespeichert werden.\n\nDas Pattern kann nicht in diesen Ordner "
                               "geschrieben werden: ", 0), 0u) << strMessage;
}

} // namespace
