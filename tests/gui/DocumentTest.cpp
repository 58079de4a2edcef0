#include "GuiTestSupport.h"

#include "app/DocManager.h"
#include "app/MainFrame.h"
#include "editor/DrumEditorDoc.h"
#include "editor/DrumEditorView.h"
#include "editor/TrackLengthDlg.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>

namespace {

CDrumEditorDoc* Doc()
{
    return dynamic_cast<CDrumEditorDoc*>(GetApp()->GetDocManager()->GetCurrentDocument());
}

CDrumEditorView* View()
{
    return dynamic_cast<CDrumEditorView*>(GetApp()->GetDocManager()->GetCurrentView());
}

// Answers the New dialog: checks button nChoice (or none for -1) and then
// presses OK, or closes the dialog without OK.
struct NewDialogAnswer
{
    int nChoice;
    bool bPressOk;
    bool bOpenedWithFourBars = false;
    int nShown = 0;
};

void RunNew(NewDialogAnswer& answer)
{
    CDialogCatcher catcher([&answer](wxDialog* pDlg) {
        auto* pLength = dynamic_cast<CTrackLengthDlg*>(pDlg);
        if (!pLength)
            return (int)wxID_OK; // any other box, e.g. "save changes?": no
        answer.nShown++;
        pDlg->CallAfter([&answer, pLength] {
            auto* pFour = dynamic_cast<wxRadioButton*>(pLength->GetItem(1005));
            answer.bOpenedWithFourBars = pFour && pFour->GetValue();
            if (answer.nChoice >= 0)
                dynamic_cast<wxRadioButton*>(pLength->GetItem(1003 + answer.nChoice))->SetValue(true);
            if (answer.bPressOk) {
                wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
                pLength->ProcessWindowEvent(ok);
            } else {
                pLength->Close();
            }
        });
        return (int)wxID_NONE;
    });
    wxCommandEvent cmd(wxEVT_MENU, wxID_NEW);
    GetApp()->GetMainFrame()->ProcessWindowEvent(cmd);
}

TEST(Document, NewAsksForTheLength)
{
    struct Case
    {
        int nChoice;
        bool bPressOk;
        LONG nBars;
        LONG nDivisor;
    } cases[] = {
        {0, true, 1, 1},
        {1, true, 2, 1},
        {2, true, 4, 1},
        {3, true, 4, 2},
        // Closed without OK: the length it opened with, whatever was clicked.
        {0, false, 4, 1},
    };
    for (const Case& c : cases) {
        CDrumEditorDoc* pDoc = Doc();
        pDoc->m_nStepPeriod = 150;
        pDoc->m_nGrid[4][4] = 1;
        pDoc->Modify(false);
        GetApp()->m_rows.m_nVolumePos[3] = 1;
        NewDialogAnswer answer{c.nChoice, c.bPressOk};
        RunNew(answer);
        EXPECT_EQ(answer.nShown, 1);
        EXPECT_TRUE(answer.bOpenedWithFourBars);
        EXPECT_EQ(pDoc->m_nBars, c.nBars) << c.nChoice << c.bPressOk;
        EXPECT_EQ(pDoc->m_nSpeedDivisor, c.nDivisor) << c.nChoice << c.bPressOk;
        EXPECT_EQ(pDoc->m_nStepPeriod, 250) << "New returns the tempo to 120";
        EXPECT_EQ(pDoc->m_nGrid[4][4], 0);
        EXPECT_EQ(GetApp()->m_rows.m_nVolumePos[3], 4) << "the built-in samples were reloaded";
        EXPECT_EQ(Doc(), pDoc) << "one document for the whole run";
    }
}

TEST(Document, NewWhilePlayingStopsFirst)
{
    View()->m_bPlaying = TRUE;
    View()->m_nCurrentStep = 5;
    NewDialogAnswer answer{-1, false};
    RunNew(answer);
    EXPECT_FALSE(View()->m_bPlaying);
    EXPECT_EQ(View()->m_nCurrentStep, 0u);
}

TEST(Document, SaveAndOpenRoundTrip)
{
    CDrumEditorDoc* pDoc = Doc();
    pDoc->m_nBars = 2;
    pDoc->m_nStepPeriod = 200;
    std::memset(pDoc->m_nGrid, 0, sizeof(pDoc->m_nGrid));
    pDoc->m_nGrid[7][3] = 1;
    pDoc->m_nGrid[19][15] = 1;
    GetApp()->m_rows.m_nPanPos[7] = 0;
    pDoc->SetModifiedFlag(TRUE);
    std::string path = ScratchDir() + "/groove.tkw";
    ASSERT_TRUE(pDoc->OnSaveDocument(path));
    EXPECT_FALSE(pDoc->IsModified());

    NewDialogAnswer answer{2, true};
    RunNew(answer);
    ASSERT_EQ(pDoc->m_nGrid[7][3], 0);
    ASSERT_EQ(GetApp()->m_rows.m_nPanPos[7], 2);

    ASSERT_TRUE(GetApp()->GetDocManager()->OpenPattern(path));
    EXPECT_EQ(pDoc->m_nBars, 2);
    EXPECT_EQ(pDoc->m_nStepPeriod, 200);
    EXPECT_EQ(pDoc->m_nGrid[7][3], 1);
    EXPECT_EQ(pDoc->m_nGrid[19][15], 1);
    EXPECT_EQ(GetApp()->m_rows.m_nPanPos[7], 0);
    EXPECT_EQ(GetApp()->m_rows.m_strRowName[7], "Dumbek");
    EXPECT_FALSE(pDoc->IsModified());
    EXPECT_EQ(GetApp()->GetMainFrame()->GetTitle(), "groove.tkw - TAKTwerk");
}

TEST(Document, ADamagedFileIsRefusedAndThePatternStays)
{
    CDrumEditorDoc* pDoc = Doc();
    pDoc->m_nBars = 4;
    pDoc->m_nGrid[2][2] = 1;
    pDoc->SetModifiedFlag(TRUE);
    std::string path = ScratchDir() + "/broken.tkw";
    std::ofstream(path, std::ios::binary) << "RIFF\x10\0\0\0TKW head";

    std::string message;
    CDialogCatcher catcher([&message](wxDialog* pDlg) {
        if (auto* pBox = dynamic_cast<wxMessageDialog*>(pDlg))
            message = pBox->GetMessage().utf8_string();
        return (int)wxID_OK;
    });
    EXPECT_FALSE(GetApp()->GetDocManager()->OpenPattern(path));
    EXPECT_NE(message.find("Cannot open \"broken.tkw\""), std::string::npos) << message;
    EXPECT_EQ(pDoc->m_nGrid[2][2], 1);
    EXPECT_TRUE(pDoc->IsModified()) << "the unsaved pattern is still unsaved";
    EXPECT_EQ(Doc(), pDoc);
}

TEST(Document, DeleteContentsTellsTheViewToStop)
{
    View()->m_bPlaying = TRUE;
    Doc()->DeleteContents();
    EXPECT_FALSE(View()->m_bPlaying);
}

} // namespace

namespace {

wxMenu* FileMenu()
{
    return GetApp()->GetMainFrame()->GetMenuBar()->GetMenu(0);
}

TEST(RecentFiles, OpenedPatternsAreListedWhereRecentFileStood)
{
    CDrumEditorDoc* pDoc = Doc();
    std::string first = ScratchDir() + "/first.tkw", second = ScratchDir() + "/second & more.tkw";
    pDoc->Modify(false);
    ASSERT_TRUE(pDoc->OnSaveDocument(first));
    ASSERT_TRUE(pDoc->OnSaveDocument(second));
    ASSERT_TRUE(GetApp()->GetDocManager()->OpenPattern(first));
    ASSERT_TRUE(GetApp()->GetDocManager()->OpenPattern(second));

    wxMenuItem* pTop = FileMenu()->FindItem(wxID_FILE1);
    wxMenuItem* pNext = FileMenu()->FindItem(wxID_FILE2);
    ASSERT_NE(pTop, nullptr);
    ASSERT_NE(pNext, nullptr);
    EXPECT_EQ(pTop->GetItemLabel(), "&1 second && more.tkw");
    EXPECT_EQ(pNext->GetItemLabel(), "&2 first.tkw");
    EXPECT_TRUE(pTop->IsEnabled());
    // The list sits above Exit, where the greyed "Recent File" was.
    size_t nPos = 0;
    FileMenu()->FindChildItem(wxID_FILE1, &nPos);
    size_t nExit = 0;
    FileMenu()->FindChildItem(wxID_EXIT, &nExit);
    EXPECT_LT(nPos, nExit);
}

TEST(RecentFiles, AFileThatIsGoneIsTakenOffTheList)
{
    std::string path = ScratchDir() + "/vanishing.tkw";
    ASSERT_TRUE(Doc()->OnSaveDocument(path));
    ASSERT_TRUE(GetApp()->GetDocManager()->OpenPattern(path));
    std::remove(path.c_str());
    std::string message;
    CDialogCatcher catcher([&message](wxDialog* pDlg) {
        if (auto* pBox = dynamic_cast<wxMessageDialog*>(pDlg))
            message = pBox->GetMessage().utf8_string();
        return (int)wxID_OK;
    });
    wxCommandEvent cmd(wxEVT_MENU, wxID_FILE1);
    GetApp()->GetMainFrame()->ProcessWindowEvent(cmd);
    EXPECT_NE(message.find("no longer exists"), std::string::npos) << message;
    wxMenuItem* pTop = FileMenu()->FindItem(wxID_FILE1);
    ASSERT_NE(pTop, nullptr);
    EXPECT_EQ(pTop->GetItemLabel().Find("vanishing"), wxNOT_FOUND);
}

} // namespace
