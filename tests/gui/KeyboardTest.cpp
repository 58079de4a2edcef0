// Editing without a mouse: real keys through the toolkit into the running
// program, the cursor ring on every scheme, the dimmed steps past the end.
#include "ViewTestSupport.h"

#include "gui/CommandIds.h"
#include "app/MainFrame.h"
#include "model/PatternRender.h" // g_nVolumeByPos, g_nPanByPos
#include "editor/ViewKeys.h"

#include <cmath>
#include <memory>
#include <wx/html/helpfrm.h>
#include <wx/html/helpwnd.h>
#include <wx/stopwatch.h>
#include <wx/uiaction.h>

namespace {

struct KeyboardTest : testing::Test
{
    void SetUp() override
    {
        FreshPattern();
        TestView()->ResetKeyCursor();
        TestView()->InvalidateView();
        PumpEvents(30);
    }
    void TearDown() override
    {
        TestView()->m_fnShowContextMenu = nullptr;
        FreshPattern();
    }
};

// A key as the view's handler sees it, without the toolkit.
void Key(int nKeyCode, bool bShift = false)
{
    ASSERT_TRUE(TestView()->OnViewKey(nKeyCode, bShift)) << nKeyCode;
}

// The tempo shown, in hundredths of a BPM.
LONG Tempo()
{
    return TestDoc()->GetShownTempo();
}

// Relative luminance, for the contrast of the ring against what it lies on.
double Luminance(unsigned char r, unsigned char g, unsigned char b)
{
    auto lin = [](unsigned char c) {
        double v = c / 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
}

double Contrast(double a, double b)
{
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// The focus ring of the outside edge of rect: how far the best of its two
// colours stands out from the background under it, in the worst place.
double RingContrast(const wxImage& view, const wxImage& back, const wxRect& rect)
{
    double worst = 100;
    for (int x = rect.x + 1; x < rect.GetRight(); x++)
        for (int y : {rect.y, rect.GetBottom()}) {
            double best = 0;
            for (int inset : {0, 1}) {
                const int yy = y == rect.y ? y + inset : y - inset;
                best = std::max(best, Contrast(Luminance(view.GetRed(x, yy), view.GetGreen(x, yy), view.GetBlue(x, yy)),
                                               Luminance(back.GetRed(x, yy), back.GetGreen(x, yy), back.GetBlue(x, yy))));
            }
            worst = std::min(worst, best);
        }
    return worst;
}

TEST_F(KeyboardTest, AWholePatternByRealKeysAlone)
{
    CMainFrame* pFrame = GetApp()->GetMainFrame();
    pFrame->Raise();
    PumpEvents(100);
    wxUIActionSimulator sim;
    // New by its accelerator, its dialog by Enter: 4 bars.
    CDialogCatcher catcher([](wxDialog* pDialog) {
        pDialog->CallAfter([] { wxUIActionSimulator().Char(WXK_RETURN); });
        return wxID_NONE;
    });
    sim.Char('n', wxMOD_CONTROL);
    ASSERT_TRUE(PumpUntil([&] { return catcher.m_nShown == 1; }, 3000));
    PumpEvents(100);
    CDrumEditorView* pView = TestView();
    ASSERT_TRUE(PumpUntil([&] { return pView->GetCanvas()->HasFocus(); }, 2000)) << "the grid has the focus";
    EXPECT_EQ(pView->m_nKeyPart, VIEWPART_GRID);
    EXPECT_EQ(pView->m_nCursorRow, 0);
    EXPECT_EQ(pView->m_nCursorStep, 0);
    const int nBars = TestDoc()->m_nBars;
    ASSERT_GT(nBars, 0);

    auto pEngine = std::make_unique<CRecordingEngine>();
    // A four-on-the-floor kick on row 0: a hit, four steps on, ... to the end.
    for (int s = 0; s < 8 * nBars; s += 4) {
        sim.Char(' ');
        for (int i = 0; i < 4; i++)
            sim.Char(WXK_RIGHT);
    }
    // Row 2: the last step by End, the first of the second bar by Home and
    // Page Down, switched on by Enter; one too many, taken off by Delete.
    sim.Char(WXK_DOWN);
    sim.Char(WXK_DOWN);
    sim.Char(WXK_END);
    sim.Char(WXK_RETURN);
    sim.Char(WXK_HOME);
    sim.Char(WXK_PAGEDOWN);
    sim.Char(WXK_RETURN);
    sim.Char(WXK_LEFT);
    sim.Char(WXK_RETURN);
    sim.Char(WXK_DELETE);
    // Tempo: Tab to it, Up five times and the keypad's minus once.
    sim.Char(WXK_TAB);
    for (int i = 0; i < 5; i++)
        sim.Char(WXK_UP);
    sim.Char(WXK_NUMPAD_SUBTRACT);
    // Row 2's volume two positions down, its pan one to the right.
    sim.Char(WXK_TAB);
    sim.Char(WXK_LEFT);
    sim.Char(WXK_LEFT);
    sim.Char(WXK_TAB);
    sim.Char(WXK_RIGHT);
    PumpEvents(200);
    // Each cell switched on while stopped was heard, as with a click.
    EXPECT_EQ(pEngine->Count("PlaySample"), 8 * nBars / 4 + 3);
    EXPECT_EQ(pEngine->Last("SetVolume", GetApp()->m_rows.m_nSampleHandle[2]), g_nVolumeByPos[2]);
    EXPECT_EQ(pEngine->Last("SetPan", GetApp()->m_rows.m_nSampleHandle[2]), g_nPanByPos[3]);
    // Play by its button, then stop, on the program's own engine.
    pEngine.reset();
    sim.Char(WXK_TAB);
    PumpEvents(200);
    EXPECT_EQ(pView->m_nKeyPart, VIEWPART_PLAY);
    sim.Char(' ');
    EXPECT_TRUE(PumpUntil([&] { return pView->m_bPlaying != FALSE; }, 2000)) << "Space on Play";
    sim.Char(WXK_RETURN);
    EXPECT_TRUE(PumpUntil([&] { return !pView->m_bPlaying; }, 2000)) << "Enter on Play";
    // Back round to the grid.
    sim.Char(WXK_TAB);
    PumpEvents(200);

    CDrumEditorDoc* pDoc = TestDoc();
    for (int s = 0; s < PATTERN_STEPS; s++)
        EXPECT_EQ(pDoc->m_nGrid[0][s] != 0, s < 8 * nBars && s % 4 == 0) << "row 0 step " << s;
    for (int s = 0; s < PATTERN_STEPS; s++)
        EXPECT_EQ(pDoc->m_nGrid[2][s] != 0, s == 8 || s == 8 * nBars - 1) << "row 2 step " << s;
    EXPECT_EQ(Tempo(), 12400);
    EXPECT_EQ(GetApp()->m_rows.m_nVolumePos[2], 2);
    EXPECT_EQ(GetApp()->m_rows.m_nPanPos[2], 3);
    EXPECT_EQ(pView->m_nKeyPart, VIEWPART_GRID);
    EXPECT_TRUE(pDoc->IsModified());
    EXPECT_EQ(catcher.m_nShown, 1) << "no message on the way";
}

TEST_F(KeyboardTest, TheCursorStaysInsideThePatternAndMovesByStepRowAndBar)
{
    FreshPattern(2);
    TestView()->ResetKeyCursor();
    CDrumEditorView* pView = TestView();
    struct Case
    {
        int nKey;
        bool bShift;
        int nRow, nStep;
    } const cases[] = {
        {WXK_LEFT, false, 0, 0},      {WXK_UP, false, 0, 0},        {WXK_RIGHT, false, 0, 1},
        {WXK_PAGEDOWN, false, 0, 9},  {WXK_PAGEDOWN, false, 0, 15}, {WXK_RIGHT, false, 0, 15},
        {WXK_PAGEUP, false, 0, 7},    {WXK_PAGEUP, false, 0, 0},    {WXK_END, false, 0, 15},
        {WXK_HOME, false, 0, 0},      {WXK_DOWN, false, 1, 0},      {WXK_NUMPAD_DOWN, false, 2, 0},
    };
    for (const Case& c : cases) {
        Key(c.nKey, c.bShift);
        EXPECT_EQ(pView->m_nCursorRow, c.nRow) << c.nKey;
        EXPECT_EQ(pView->m_nCursorStep, c.nStep) << c.nKey;
    }
    for (int i = 0; i < 30; i++)
        Key(WXK_DOWN);
    EXPECT_EQ(pView->m_nCursorRow, ROW_COUNT - 1);
    // Moving the cursor changes nothing in the pattern.
    EXPECT_FALSE(TestDoc()->IsModified());
}

TEST_F(KeyboardTest, TabCyclesThePartsAndKeysWorkOnlyWhereTheyBelong)
{
    CDrumEditorView* pView = TestView();
    const int order[] = {VIEWPART_TEMPO, VIEWPART_VOLUME, VIEWPART_PAN, VIEWPART_PLAY, VIEWPART_GRID};
    for (int nPart : order) {
        Key(WXK_TAB);
        EXPECT_EQ(pView->m_nKeyPart, nPart);
    }
    for (int nPart : {VIEWPART_PLAY, VIEWPART_PAN}) {
        Key(WXK_TAB, true);
        EXPECT_EQ(pView->m_nKeyPart, nPart);
    }
    // Space on a slider is nobody's key; on the grid it would be.
    EXPECT_FALSE(pView->OnViewKey(WXK_SPACE, FALSE));
    EXPECT_FALSE(pView->OnViewKey('a', FALSE));
    // The slider belongs to the cursor's row: Down takes the next row's.
    Key(WXK_DOWN);
    Key(WXK_DOWN);
    Key(WXK_DOWN);
    EXPECT_EQ(pView->m_nCursorRow, 3);
    Key(WXK_LEFT);
    PumpEvents(50);
    EXPECT_EQ(GetApp()->m_rows.m_nPanPos[3], 1);
    EXPECT_EQ(GetApp()->m_rows.m_nPanPos[0], 2);
    // At either end a slider stays, and no notification is made of it.
    for (int i = 0; i < 4; i++)
        Key(WXK_LEFT);
    PumpEvents(50);
    EXPECT_EQ(GetApp()->m_rows.m_nPanPos[3], 0);
    CRecordingEngine engine;
    Key(WXK_LEFT);
    PumpEvents(50);
    EXPECT_EQ(engine.Count("SetPan"), 0);
    Key(WXK_RIGHT);
    PumpEvents(50);
    EXPECT_EQ(engine.Count("SetPan"), 1);
}

TEST_F(KeyboardTest, TempoStepsByOneOrTenWithinItsRangeAndNeverStandsStill)
{
    CDrumEditorView* pView = TestView();
    struct Case
    {
        int nKey;
        bool bShift;
        int nPart;
        int nStart, nExpected;
    } const cases[] = {
        {'=', false, VIEWPART_GRID, 120, 121},           {'+', false, VIEWPART_GRID, 120, 121},
        {WXK_NUMPAD_ADD, true, VIEWPART_GRID, 120, 130}, {'-', false, VIEWPART_PLAY, 120, 119},
        {'-', true, VIEWPART_GRID, 120, 110},            {WXK_UP, false, VIEWPART_TEMPO, 120, 121},
        {WXK_DOWN, true, VIEWPART_TEMPO, 120, 110},      {WXK_DOWN, true, VIEWPART_TEMPO, 95, 90},
        {WXK_NUMPAD_SUBTRACT, false, VIEWPART_TEMPO, 90, 90}, {WXK_UP, true, VIEWPART_TEMPO, 195, 200},
        {WXK_UP, false, VIEWPART_TEMPO, 200, 200},
        // The tempo is exact: 199 is a tempo of its own.
        {WXK_DOWN, false, VIEWPART_TEMPO, 20000, 19900}, {WXK_UP, false, VIEWPART_TEMPO, 19800, 19900},
        // A typed tempo steps to the whole numbers beside it.
        {WXK_UP, false, VIEWPART_TEMPO, 12345, 12400},   {WXK_DOWN, false, VIEWPART_TEMPO, 12345, 12300},
        {WXK_UP, true, VIEWPART_TEMPO, 12345, 13300},    {WXK_DOWN, false, VIEWPART_TEMPO, 25000, 20000},
        // Beyond the knob's range a step never goes the other way.
        {WXK_UP, false, VIEWPART_TEMPO, 25000, 25000},   {WXK_DOWN, true, VIEWPART_TEMPO, 5000, 5000},
        {WXK_UP, false, VIEWPART_TEMPO, 5000, 9000},
    };
    for (const Case& c : cases) {
        const LONG nStart = c.nStart < 1000 ? 100 * c.nStart : c.nStart;
        const LONG nExpected = c.nExpected < 1000 ? 100 * c.nExpected : c.nExpected;
        TestDoc()->SetTempo(nStart);
        TestDoc()->SetModifiedFlag(FALSE);
        pView->m_nKeyPart = c.nPart;
        Key(c.nKey, c.bShift);
        EXPECT_EQ(Tempo(), nExpected) << c.nKey << " from " << nStart;
        EXPECT_EQ(TestDoc()->IsModified(), nStart != nExpected) << c.nKey << " from " << nStart;
    }
    // The number on screen follows.
    TestDoc()->SetTempo(12000);
    pView->m_nKeyPart = VIEWPART_GRID;
    Key('-', true);
    PumpEvents(30);
    TestView()->InvalidateView();
    const wxImage after = ViewPixels();
    pView->DrawTempo(nullptr, 11000);
    EXPECT_TRUE(ShowsImage(ViewPixels(), 577, 7, after.GetSubImage(wxRect(577, 7, 60, 30))));
}

TEST_F(KeyboardTest, SpaceTogglesDeleteClearsAndStepsPastTheEndTakeNoKey)
{
    CRecordingEngine engine;
    CDrumEditorView* pView = TestView();
    Key(WXK_SPACE);
    EXPECT_EQ(TestDoc()->m_nGrid[0][0], 1);
    EXPECT_EQ(engine.Count("PlaySample"), 1);
    Key(WXK_SPACE);
    EXPECT_EQ(TestDoc()->m_nGrid[0][0], 0);
    EXPECT_EQ(engine.Count("PlaySample"), 1);
    Key(WXK_DELETE);
    EXPECT_EQ(TestDoc()->m_nGrid[0][0], 0);
    // While playing a switch is silent, as with a click.
    pView->m_bPlaying = TRUE;
    Key(WXK_NUMPAD_ENTER);
    pView->m_bPlaying = FALSE;
    EXPECT_EQ(TestDoc()->m_nGrid[0][0], 1);
    EXPECT_EQ(engine.Count("PlaySample"), 1);
    Key(WXK_DELETE);
    EXPECT_EQ(TestDoc()->m_nGrid[0][0], 0);
    // A shorter pattern: End stops at its last step.
    FreshPattern(1);
    pView->ResetKeyCursor();
    Key(WXK_END);
    Key(WXK_RIGHT);
    EXPECT_EQ(pView->m_nCursorStep, 7);
}

TEST_F(KeyboardTest, TheRowMenuOpensOnTheCursorsRowByMenuKeyShiftF10AndTheDesktopsRequest)
{
    CDrumEditorView* pView = TestView();
    int nShown = 0;
    wxPoint at;
    pView->m_fnShowContextMenu = [&](wxMenu*, const wxPoint& pt) {
        nShown++;
        at = pt;
    };
    Key(WXK_DOWN);
    Key(WXK_DOWN);
    Key(WXK_DOWN);
    Key(WXK_RIGHT);
    Key(WXK_MENU);
    EXPECT_EQ(nShown, 1);
    EXPECT_EQ(pView->m_nContextRow, 3);
    EXPECT_EQ(pView->RowAt(at - wxPoint(0, 18)), 3) << at.x << "," << at.y;
    // Activate Row then works on that row.
    wxCommandEvent activate(wxEVT_MENU, WxCommandId(ID_ACTIVATE_ROW));
    GetApp()->GetMainFrame()->ProcessWindowEvent(activate);
    for (int s = 0; s < 32; s++)
        EXPECT_EQ(TestDoc()->m_nGrid[3][s] != 0, true) << s;
    // On the pan slider of row 4, by Shift+F10.
    Key(WXK_DOWN);
    Key(WXK_TAB);
    Key(WXK_TAB);
    Key(WXK_TAB);
    ASSERT_EQ(pView->m_nKeyPart, VIEWPART_PAN);
    Key(WXK_F10, true);
    EXPECT_EQ(nShown, 2);
    EXPECT_EQ(pView->m_nContextRow, 4);
    // The desktop's own request has no position; a right click's has one
    // and is left to the mouse's handler.
    wxContextMenuEvent request(wxEVT_CONTEXT_MENU, pView->GetCanvas()->GetId(), wxDefaultPosition);
    request.SetEventObject(pView->GetCanvas());
    pView->GetCanvas()->HandleWindowEvent(request);
    EXPECT_EQ(nShown, 3);
    wxContextMenuEvent click(wxEVT_CONTEXT_MENU, pView->GetCanvas()->GetId(), wxPoint(300, 300));
    click.SetEventObject(pView->GetCanvas());
    pView->GetCanvas()->HandleWindowEvent(click);
    EXPECT_EQ(nShown, 3);
}

TEST_F(KeyboardTest, TheCursorRingStandsOutOnEverySchemeAndLeavesNoTrace)
{
    const int nKeep = GetApp()->m_nColorScheme;
    CDrumEditorView* pView = TestView();
    for (int nScheme = 0; nScheme < 4; nScheme++) {
        SCOPED_TRACE(nScheme);
        GetApp()->m_nColorScheme = nScheme;
        GetApp()->LoadColorScheme(nScheme);
        FreshPattern();
        pView->ResetKeyCursor();
        Key(WXK_DOWN);
        Key(WXK_RIGHT);
        Key(WXK_SPACE);
        const wxImage back = SchemeImage("BACK", nScheme);
        // The cell itself is drawn as it always is, on or off, and the ring
        // around it is neither picture.
        wxImage view = ViewPixels();
        EXPECT_TRUE(ShowsImage(view, 102 + 15, 39 + 18, SchemeImage("BUTD", nScheme)));
        const wxRect ring = pView->KeyMarkRect(VIEWPART_GRID);
        EXPECT_EQ(ring, wxRect(115, 55, 11, 18));
        EXPECT_GE(RingContrast(view, back, ring), 3.0);
        Key(WXK_RIGHT);
        view = ViewPixels();
        EXPECT_TRUE(ShowsImage(view, 115, 55, back.GetSubImage(wxRect(115, 55, 11, 2)))) << "the old ring is gone";
        EXPECT_TRUE(ShowsImage(view, 102 + 15, 39 + 18, SchemeImage("BUTD", nScheme)));
        EXPECT_GE(RingContrast(view, back, pView->KeyMarkRect(VIEWPART_GRID)), 3.0);
        // The other parts' rings, each where nothing else is drawn over it.
        for (int nPart : {VIEWPART_TEMPO, VIEWPART_VOLUME, VIEWPART_PAN}) {
            Key(WXK_TAB);
            view = ViewPixels();
            EXPECT_GE(RingContrast(view, back, pView->KeyMarkRect(nPart)), 3.0) << nPart;
        }
        Key(WXK_TAB);
        view = ViewPixels();
        EXPECT_FALSE(ShowsImage(view, 219, 2, SchemeImage("PLN", nScheme))) << "a ring on the Play button";
        Key(WXK_TAB);
        view = ViewPixels();
        EXPECT_TRUE(ShowsImage(view, 219, 2, SchemeImage("PLN", nScheme))) << "and gone from it";
        EXPECT_TRUE(ShowsImage(view, 577, 38 + 18, back.GetSubImage(wxRect(577, 38 + 18, 1, 16))))
            << "the volume slider's ring is gone";
    }
    GetApp()->m_nColorScheme = nKeep;
    GetApp()->LoadColorScheme(nKeep);
}

TEST_F(KeyboardTest, StepsPastTheEndAreDimmedAndSayWhyInTheirTip)
{
    const int nScheme = GetApp()->m_nColorScheme;
    const wxImage off = SchemeImage("BUTN", nScheme), on = SchemeImage("BUTD", nScheme);
    FreshPattern(1);
    TestDoc()->m_nGrid[5][12] = 1; // a cell left from a longer pattern
    TestView()->InvalidateView();
    const wxImage view = ViewPixels();
    EXPECT_TRUE(ShowsImage(view, 102 + 15 * 7, 39, off));
    EXPECT_FALSE(ShowsImage(view, 102 + 15 * 8, 39, off)) << "step 9 of a 1-bar pattern is dimmed";
    EXPECT_FALSE(ShowsImage(view, 102 + 15 * 12, 39 + 18 * 5, on));
    // Dimmed on and off stay apart from each other.
    EXPECT_FALSE(ShowsImage(view, 102 + 15 * 12, 39 + 18 * 5, view.GetSubImage(wxRect(102 + 15 * 12, 39 + 18 * 4, 7, 14))));

    CDrumEditorView* pView = TestView();
    EXPECT_EQ(pView->StepTipAt(wxPoint(102 + 15 * 7, 45)), "");
    const wxString strTip = pView->StepTipAt(wxPoint(102 + 15 * 8, 45));
    EXPECT_NE(strTip.Find("Step 9"), wxNOT_FOUND) << strTip;
    EXPECT_NE(strTip.Find("1-bar"), wxNOT_FOUND) << strTip;
    EXPECT_EQ(pView->StepTipAt(wxPoint(300, 20)), "") << "above the grid";
    // The canvas takes the tip as the pointer comes over such a step.
    SendMouse(pView->GetCanvas(), wxEVT_MOTION, wxPoint(102 + 15 * 20, 39 + 18 * 10));
    EXPECT_NE(pView->GetCanvas()->GetToolTipText().Find("Step 21"), wxNOT_FOUND);
    SendMouse(pView->GetCanvas(), wxEVT_MOTION, wxPoint(102 + 15 * 2, 39 + 18 * 10));
    EXPECT_EQ(pView->GetCanvas()->GetToolTipText(), "");

    FreshPattern(4);
    const wxImage full = ViewPixels();
    for (int s = 0; s < PATTERN_STEPS; s++)
        EXPECT_TRUE(ShowsImage(full, 102 + 15 * s, 39 + 18 * 6, off)) << s;
    TestDoc()->m_nGrid[5][12] = 0;
}

// What a screen reader is given for the part with the focus.
TEST_F(KeyboardTest, EachPartIsDescribedInWords)
{
    CDrumEditorView* pView = TestView();
    const wxString strRow = "Row 3, " + wxString::FromUTF8(GetApp()->m_rows.m_strRowName[2]);
    Key(WXK_DOWN);
    Key(WXK_DOWN);
    Key(WXK_END);
    Key(WXK_SPACE);
    const wxString expected[] = {
        strRow + ", step 32, on", "Tempo 120", strRow + ", volume 5 of 5", strRow + ", pan 3 of 5",
        "Play button, stopped",
    };
    for (const wxString& str : expected) {
        EXPECT_EQ(pView->DescribeKeyPart(), str);
        Key(WXK_TAB);
    }
}

TEST_F(KeyboardTest, HelpKeyboardShortcutsOpensTheManualAtItsPage)
{
    const std::string strOld = GetApp()->m_strHelpFilePath;
    GetApp()->m_strHelpFilePath = TAKTWERK_BINARY_DIR "/taktwerk.htb";
    CDialogCatcher noMessages([](wxDialog*) { return (int)wxID_OK; });
    wxCommandEvent event(wxEVT_MENU, WxCommandId(ID_HELP_KEYBOARD));
    GetApp()->GetMainFrame()->ProcessWindowEvent(event);
    ASSERT_TRUE(PumpUntil([] { return GetApp()->GetHelpBook().GetWindow() != nullptr; }, 3000));
    auto* pFrame = dynamic_cast<wxHtmlHelpFrame*>(GetApp()->GetHelpBook().GetWindow());
    ASSERT_NE(pFrame, nullptr);
    wxHtmlHelpWindow* pHelp = pFrame->GetHelpWindow();
    ASSERT_NE(pHelp, nullptr);
    EXPECT_TRUE(PumpUntil([&] { return pHelp->GetHtmlWindow()->GetOpenedPage().Contains("keyboard.html"); }, 3000))
        << pHelp->GetHtmlWindow()->GetOpenedPage();
    EXPECT_EQ(noMessages.m_nShown, 0);
    GetApp()->GetHelpBook().Close();
    PumpUntil([] { return GetApp()->GetHelpBook().GetWindow() == nullptr; }, 2000);
    GetApp()->m_strHelpFilePath = strOld;
    // The menu has it.
    EXPECT_NE(GetApp()->GetMainFrame()->GetMenuBar()->FindItem(WxCommandId(ID_HELP_KEYBOARD)), nullptr);
}

} // namespace
