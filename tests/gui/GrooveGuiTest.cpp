// The groove in the window: Shift+click and the keys step a cell through
// its levels, each drawn in its own look and heard at its gain; the tempo
// is typed in Tempo and Swing (the Edit menu or a double-click on the
// display) or tapped with T or clicks; the swing shows while it is not
// straight; every change is one undo step and is saved with the pattern.
#include "ViewTestSupport.h"

#include "app/DocManager.h"
#include "app/MainFrame.h"
#include "editor/TempoSwingDlg.h"
#include "editor/ViewKeys.h"
#include "gui/CommandIds.h"
#include "model/HitLevels.h"

#include <wx/choice.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace {

struct GrooveGui : testing::Test
{
    void SetUp() override { FreshPattern(); }
    void TearDown() override
    {
        TestView()->m_pfnClock = &StepClockNow;
        TestView()->m_tapTempo.Reset();
        FreshPattern();
    }
};

wxWindow* Canvas()
{
    return TestView()->GetCanvas();
}

void Command(int nId)
{
    wxCommandEvent event(wxEVT_MENU, WxCommandId(nId));
    GetApp()->GetMainFrame()->ProcessWindowEvent(event);
}

void ShiftClick(const wxPoint& pt)
{
    wxMouseEvent event(wxEVT_LEFT_DOWN);
    event.SetPosition(pt);
    event.SetEventObject(Canvas());
    event.m_leftDown = true;
    event.m_shiftDown = true;
    Canvas()->HandleWindowEvent(event);
    SendMouse(Canvas(), wxEVT_LEFT_UP, pt);
}

const wxPoint kCell(102 + 15 * 5 + 3, 39 + 18 * 2 + 7); // row 2, step 5
const wxPoint kTempoDisplay(625, 20);

TEST_F(GrooveGui, ShiftClickStepsTheLevelAndEachLevelHasItsLookAndGain)
{
    CRecordingEngine engine;
    const int nScheme = GetApp()->m_nColorScheme;
    struct Step
    {
        bool bShift;
        LONG nCell;
        const char* pszLook;
        long lGain; // heard at, when it sounds
    } const steps[] = {
        {true, CELL_NORMAL, "BUTD", 0},     {true, CELL_ACCENT, "BUTA", 400}, {true, CELL_GHOST, "BUTG", -1200},
        {true, CELL_NORMAL, "BUTD", 0},     {true, CELL_ACCENT, "BUTA", 400}, {false, CELL_OFF, "BUTN", 0},
        {false, CELL_NORMAL, "BUTD", 0},
    };
    for (const Step& s : steps) {
        const size_t nPlays = engine.Count("PlaySample");
        if (s.bShift)
            ShiftClick(kCell);
        else
            Click(Canvas(), kCell);
        EXPECT_EQ(TestDoc()->m_nGrid[2][5], s.nCell);
        EXPECT_TRUE(ShowsImage(ViewPixels(), 102 + 15 * 5, 39 + 18 * 2, SchemeImage(s.pszLook, nScheme))) << s.pszLook;
        if (s.nCell) {
            ASSERT_EQ(engine.Count("PlaySample"), (int)nPlays + 1);
            EXPECT_EQ(engine.m_calls.back().lValue, s.lGain);
        } else {
            EXPECT_EQ(engine.Count("PlaySample"), (int)nPlays);
        }
    }
    // Every click was a step of its own; undo walks back through the levels.
    CDrumEditorDoc* pDoc = TestDoc();
    ASSERT_TRUE(pDoc->Undo());
    EXPECT_EQ(pDoc->m_nGrid[2][5], CELL_OFF);
    ASSERT_TRUE(pDoc->Undo());
    EXPECT_EQ(pDoc->m_nGrid[2][5], CELL_ACCENT);
}

TEST_F(GrooveGui, ShiftSpaceStepsTheCursorsCellAndTTapsTheTempo)
{
    CDrumEditorView* pView = TestView();
    pView->m_nKeyPart = VIEWPART_GRID;
    pView->MoveCursor(3, 4);
    for (LONG nWant : {CELL_NORMAL, CELL_ACCENT, CELL_GHOST, CELL_NORMAL}) {
        ASSERT_TRUE(pView->OnViewKey(WXK_SPACE, TRUE));
        EXPECT_EQ(TestDoc()->m_nGrid[3][4], nWant);
    }
    ASSERT_TRUE(pView->OnViewKey(WXK_SPACE, FALSE));
    EXPECT_EQ(TestDoc()->m_nGrid[3][4], CELL_OFF);

    // Four taps 0.48 s apart set 125 BPM; three did nothing yet.
    static LONGLONG s_nNow;
    s_nNow = 1000000000;
    pView->m_pfnClock = [] { return s_nNow; };
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(TestDoc()->GetShownTempo(), i < 4 ? 12000 : 12500) << "tap " << i;
        ASSERT_TRUE(pView->OnViewKey('T', FALSE));
        s_nNow += 480000000;
    }
    EXPECT_EQ(TestDoc()->m_nTempo, 12500);
    // A pause of more than two seconds starts a new run.
    s_nNow += 2500000000LL;
    ASSERT_TRUE(pView->OnViewKey('t', FALSE));
    s_nNow += 400000000;
    ASSERT_TRUE(pView->OnViewKey('T', FALSE));
    EXPECT_EQ(TestDoc()->m_nTempo, 12500);
    // Clicks on the display tap as well; slow ones make no double-click.
    for (int i = 0; i < 2; i++) {
        s_nNow += 400000000;
        Click(Canvas(), kTempoDisplay);
    }
    EXPECT_EQ(TestDoc()->m_nTempo, 15000); // 0.4 s beats
    ASSERT_TRUE(TestDoc()->Undo());
    EXPECT_EQ(TestDoc()->m_nTempo, 12500);
}

// Works the Tempo and Swing dialog: types strTempo, picks the swing and
// the note, presses OK; returns the problem text the dialog showed.
struct DialogSeen
{
    int nShown = 0;
    wxString strTempoAtOpen, strProblem;
    bool bProblemFits = true;
    int nSwingAtOpen = -1;
    bool bAccepted = false;
};

DialogSeen WorkDialog(const char* pszTempo, int nSwingEntry, int nNoteEntry, std::function<void()> open)
{
    DialogSeen seen;
    CDialogCatcher catcher([&](wxDialog* p) {
        auto* pDlg = dynamic_cast<CTempoSwingDlg*>(p);
        if (!pDlg)
            return (int)wxID_CANCEL;
        seen.nShown++;
        seen.strTempoAtOpen = pDlg->m_pTempo->GetValue();
        seen.nSwingAtOpen = pDlg->m_pSwing->GetSelection();
        pDlg->m_pTempo->SetValue(pszTempo);
        pDlg->m_pSwing->SetSelection(nSwingEntry);
        pDlg->m_pSwingNote->SetSelection(nNoteEntry);
        seen.bAccepted = pDlg->TransferDataFromWindow();
        seen.strProblem = pDlg->m_pProblem->GetLabel();
        seen.strProblem.Replace("\n", " ");
        // The whole of it is there to read, inside the dialog.
        seen.bProblemFits = pDlg->m_pProblem->GetRect().GetRight() < pDlg->GetClientSize().x &&
                            pDlg->m_pProblem->GetBestSize().x <= pDlg->m_pProblem->GetSize().x &&
                            pDlg->m_pProblem->GetBestSize().y <= pDlg->m_pProblem->GetSize().y;
        return seen.bAccepted ? (int)wxID_OK : (int)wxID_CANCEL;
    });
    open();
    return seen;
}

TEST_F(GrooveGui, TheDialogTakesATypedTempoAndTheSwingWhichShowsAndIsOneUndoStep)
{
    const wxImage before = ViewPixels();
    DialogSeen seen = WorkDialog("123.45", 16, 1, [] { Command(ID_TEMPO_SWING); });
    ASSERT_EQ(seen.nShown, 1);
    EXPECT_EQ(seen.strTempoAtOpen, "120");
    EXPECT_EQ(seen.nSwingAtOpen, 0); // straight
    CDrumEditorDoc* pDoc = TestDoc();
    EXPECT_EQ(pDoc->m_nTempo, 12345);
    EXPECT_EQ(pDoc->m_nStepPeriod, 243); // 243.01 ms for older readers
    EXPECT_EQ(pDoc->m_nSwing, 66);
    EXPECT_EQ(pDoc->m_nSwingNote, 8);
    EXPECT_EQ(SwingText(66, 8), "Swing 66 % on 8ths");
    EXPECT_TRUE(pDoc->IsModified());
    // The swing is shown while it is not straight, and the tempo with its decimals.
    const wxRect swing = TestView()->SwingRect();
    const wxImage after = ViewPixels();
    EXPECT_FALSE(ShowsImage(after, swing.x, swing.y, before.GetSubImage(swing)));
    EXPECT_FALSE(ShowsImage(after, 612, 11, before.GetSubImage(wxRect(612, 11, 27, 18))));

    // A tempo it cannot take is refused inside the dialog, and nothing changes.
    for (const char* pszBad : {"301", "39.99", "12a", "120.456", ""}) {
        DialogSeen bad = WorkDialog(pszBad, 0, 0, [] { Command(ID_TEMPO_SWING); });
        EXPECT_FALSE(bad.bAccepted) << pszBad;
        EXPECT_NE(bad.strProblem.Find("40 to 300"), wxNOT_FOUND) << pszBad;
        EXPECT_TRUE(bad.bProblemFits) << pszBad;
        EXPECT_EQ(pDoc->m_nTempo, 12345) << pszBad;
    }
    EXPECT_EQ(ParseTempoText("99,5"), 9950);
    EXPECT_EQ(ParseTempoText(" 300 "), 30000);

    // Straight again: one step back, and the swing is gone from the view.
    ASSERT_TRUE(pDoc->Undo());
    EXPECT_EQ(pDoc->m_nSwing, 50);
    EXPECT_EQ(pDoc->m_nTempo, 0);
    TestView()->InvalidateView();
    EXPECT_TRUE(ShowsImage(ViewPixels(), swing.x, swing.y, before.GetSubImage(swing)));
    ASSERT_TRUE(pDoc->Redo());
    EXPECT_EQ(pDoc->m_nSwing, 66);
}

TEST_F(GrooveGui, ADoubleClickOnTheDisplayOpensTheDialogUnlessTappingGoesOn)
{
    CDrumEditorView* pView = TestView();
    auto doubleClick = [&] {
        Click(Canvas(), kTempoDisplay);
        SendMouse(Canvas(), wxEVT_LEFT_DCLICK, kTempoDisplay);
        SendMouse(Canvas(), wxEVT_LEFT_UP, kTempoDisplay);
    };
    DialogSeen seen = WorkDialog("97", 0, 0, [&] {
        doubleClick();
        PumpEvents(900);
    });
    EXPECT_EQ(seen.nShown, 1);
    EXPECT_EQ(TestDoc()->m_nTempo, 9700);
    // Quick taps make double-clicks too; the third click shows it is tapping.
    pView->m_tapTempo.Reset();
    DialogSeen taps = WorkDialog("97", 0, 0, [&] {
        doubleClick();
        Click(Canvas(), kTempoDisplay);
        PumpEvents(900);
    });
    EXPECT_EQ(taps.nShown, 0);
}

TEST_F(GrooveGui, LevelsTempoAndSwingAreSavedAndOpenedAgain)
{
    CDrumEditorDoc* pDoc = TestDoc();
    pDoc->m_nGrid[0][0] = CELL_ACCENT;
    pDoc->m_nGrid[0][1] = CELL_GHOST;
    pDoc->m_nGrid[0][2] = CELL_NORMAL;
    pDoc->SetTempo(18350);
    pDoc->m_nSwing = 58;
    pDoc->m_nSwingNote = 16;
    pDoc->SetModifiedFlag(TRUE);
    const std::string path = ScratchDir() + "/groove-levels.tkw";
    ASSERT_TRUE(pDoc->OnSaveDocument(path));
    FreshPattern();
    ASSERT_TRUE(GetApp()->GetDocManager()->OpenPattern(path));
    EXPECT_EQ(pDoc->m_nGrid[0][0], CELL_ACCENT);
    EXPECT_EQ(pDoc->m_nGrid[0][1], CELL_GHOST);
    EXPECT_EQ(pDoc->m_nGrid[0][2], CELL_NORMAL);
    EXPECT_EQ(pDoc->m_nTempo, 18350);
    EXPECT_EQ(pDoc->m_nSwing, 58);
    EXPECT_EQ(pDoc->m_nSwingNote, 16);
    EXPECT_FALSE(pDoc->IsModified());
}

} // namespace
