#include "ViewTestSupport.h"

#include "gui/CommandIds.h"
#include "app/MainFrame.h"

namespace {

// Every test leaves a clean, unmodified pattern behind, so that nothing
// asks to be saved when the program closes.
struct MouseTest : testing::Test
{
    void TearDown() override { FreshPattern(); }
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

TEST_F(MouseTest, ClickSwitchesACellAndLetsItBeHeardOnlyWhenItGoesOn)
{
    FreshPattern();
    CRecordingEngine engine;
    const wxPoint cell(102 + 15 * 5 + 3, 39 + 18 * 2 + 7);
    Click(Canvas(), cell);
    EXPECT_EQ(TestDoc()->m_nGrid[2][5], 1);
    EXPECT_TRUE(TestDoc()->IsModified());
    ASSERT_EQ(engine.Count("PlaySample"), 1);
    EXPECT_EQ(engine.m_calls.back().nSample, GetApp()->m_rows.m_nSampleHandle[2]);
    EXPECT_TRUE(engine.m_bUnchanged);
    EXPECT_FALSE(engine.m_bLooped);
    EXPECT_TRUE(ShowsImage(ViewPixels(), 102 + 15 * 5, 39 + 18 * 2, SchemeImage("BUTD", GetApp()->m_nColorScheme)));

    Click(Canvas(), cell);
    EXPECT_EQ(TestDoc()->m_nGrid[2][5], 0);
    EXPECT_EQ(engine.Count("PlaySample"), 1);
    EXPECT_TRUE(ShowsImage(ViewPixels(), 102 + 15 * 5, 39 + 18 * 2, SchemeImage("BUTN", GetApp()->m_nColorScheme)));
}

TEST_F(MouseTest, ClickWhilePlayingSwitchesSilently)
{
    FreshPattern();
    CRecordingEngine engine;
    TestView()->m_bPlaying = TRUE;
    Click(Canvas(), wxPoint(102 + 3, 39 + 7));
    TestView()->m_bPlaying = FALSE;
    EXPECT_EQ(TestDoc()->m_nGrid[0][0], 1);
    EXPECT_EQ(engine.Count("PlaySample"), 0);
}

TEST_F(MouseTest, ClickAreasTouchAndTheirRightAndBottomEdgesBelongToTheNext)
{
    struct Case
    {
        int x, y, row, step;
    } const cases[] = {
        {98, 37, 0, 0},           {112, 54, 0, 0},          {113, 40, 0, 1},         {98 + 15 * 5, 100, 3, 5},
        {113 + 15 * 5, 100, 3, 6}, {98 + 15 * 31, 390, 19, 31}, {300, 55 + 18 * 7, 8, 13}, {300, 37 + 18 * 7, 7, 13},
    };
    for (const Case& c : cases) {
        FreshPattern();
        Click(Canvas(), wxPoint(c.x, c.y));
        int on = 0;
        for (int r = 0; r < ROW_COUNT; r++)
            for (int s = 0; s < PATTERN_STEPS; s++)
                on += TestDoc()->m_nGrid[r][s] != 0;
        EXPECT_EQ(on, 1) << c.x << "," << c.y;
        EXPECT_EQ(TestDoc()->m_nGrid[c.row][c.step], 1) << c.x << "," << c.y;
    }
}

TEST_F(MouseTest, ColumnsBeyondThePatternDoNotReact)
{
    struct Case
    {
        int nBars, step;
        bool bReacts;
    } const cases[] = {{1, 7, true}, {1, 8, false}, {1, 31, false}, {2, 15, true}, {2, 16, false}, {4, 31, true}};
    for (const Case& c : cases) {
        FreshPattern(c.nBars);
        CRecordingEngine engine;
        Click(Canvas(), wxPoint(102 + 15 * c.step + 3, 39 + 18 * 9 + 7));
        EXPECT_EQ(TestDoc()->m_nGrid[9][c.step] != 0, c.bReacts) << c.nBars << " bars, step " << c.step;
        EXPECT_EQ(TestDoc()->IsModified(), c.bReacts);
        EXPECT_EQ(engine.Count("PlaySample"), c.bReacts ? 1 : 0);
    }
}

// Presses on the knob, moves by each dy in turn, releases.
int DragTempo(std::initializer_list<int> moves, LONG nPeriod = 250)
{
    FreshPattern();
    TestDoc()->m_nStepPeriod = nPeriod;
    const wxPoint start(592, 20);
    SendMouse(Canvas(), wxEVT_LEFT_DOWN, start);
    int y = start.y;
    for (int dy : moves) {
        y += dy;
        SendMouse(Canvas(), wxEVT_MOTION, wxPoint(start.x, y), true);
    }
    SendMouse(Canvas(), wxEVT_LEFT_UP, wxPoint(start.x, y));
    return (int)(TestDoc()->GetShownTempo() / 100);
}

TEST_F(MouseTest, TempoDragFollowsThePointer)
{
    struct Case
    {
        std::vector<int> moves;
        int nTempo;
    } const cases[] = {
        {{3}, 121},      {{10}, 130},     {{-3}, 119},   {{-10}, 110},  {{11}, 130},   {{-5}, 118},
        {{2}, 120},      {{2, 1}, 121},   {{1, 1, 1}, 121}, {{9}, 124}, {{400}, 200},  {{-400}, 90},
        {{40, 40, 40, 40}, 200}, {{0}, 120},
    };
    for (const Case& c : cases) {
        FreshPattern();
        TestDoc()->m_nStepPeriod = 250;
        const wxPoint start(592, 20);
        SendMouse(Canvas(), wxEVT_LEFT_DOWN, start);
        int y = start.y;
        for (int dy : c.moves) {
            y += dy;
            SendMouse(Canvas(), wxEVT_MOTION, wxPoint(start.x, y), true);
        }
        SendMouse(Canvas(), wxEVT_LEFT_UP, wxPoint(start.x, y));
        EXPECT_EQ(TestDoc()->GetShownTempo(), 100 * c.nTempo) << "first move " << c.moves[0];
    }
    EXPECT_EQ(DragTempo({400}), 200);
    EXPECT_EQ(TestDoc()->m_nStepPeriod, 150);
    EXPECT_EQ(DragTempo({-400}), 90);
    EXPECT_EQ(TestDoc()->m_nStepPeriod, 333);
}

TEST_F(MouseTest, TempoDragStartsFromThePatternAndEndsAtTheRelease)
{
    // From tempo 200 of the pattern, not from where the last drag left off.
    DragTempo({-400});
    DragTempo({3}, 150);
    EXPECT_EQ(TestDoc()->m_nStepPeriod, 150);
    DragTempo({-10}, 150);
    EXPECT_EQ(TestDoc()->GetShownTempo(), 19000);
    EXPECT_TRUE(TestDoc()->IsModified());

    // The drag goes on outside the knob; after the release moves change nothing.
    FreshPattern();
    SendMouse(Canvas(), wxEVT_LEFT_DOWN, wxPoint(592, 20));
    SendMouse(Canvas(), wxEVT_MOTION, wxPoint(300, 26), true);
    EXPECT_EQ(TestDoc()->GetShownTempo(), 12300);
    SendMouse(Canvas(), wxEVT_LEFT_UP, wxPoint(300, 26));
    SendMouse(Canvas(), wxEVT_MOTION, wxPoint(300, 200));
    EXPECT_EQ(TestDoc()->GetShownTempo(), 12300);
    EXPECT_FALSE(TestView()->m_bTempoDrag);

    // A press beside the knob starts no drag.
    FreshPattern();
    SendMouse(Canvas(), wxEVT_LEFT_DOWN, wxPoint(609, 20));
    SendMouse(Canvas(), wxEVT_MOTION, wxPoint(609, 40), true);
    SendMouse(Canvas(), wxEVT_LEFT_UP, wxPoint(609, 40));
    EXPECT_EQ(TestDoc()->m_nStepPeriod, 250);
    EXPECT_FALSE(TestDoc()->IsModified());
}

TEST_F(MouseTest, TheKnobHasTheTempoCursor)
{
    FreshPattern();
    CDrumEditorView* pView = TestView();
    SendMouse(Canvas(), wxEVT_MOTION, wxPoint(590, 20));
    const wxCursor knob = pView->m_hCursor;
    SendMouse(Canvas(), wxEVT_MOTION, wxPoint(300, 200));
    const wxCursor elsewhere = pView->m_hCursor;
    EXPECT_FALSE(knob.IsSameAs(elsewhere));
    SendMouse(Canvas(), wxEVT_MOTION, wxPoint(577, 6));
    EXPECT_TRUE(pView->m_hCursor.IsSameAs(knob));
    SendMouse(Canvas(), wxEVT_MOTION, wxPoint(609, 38));
    EXPECT_FALSE(pView->m_hCursor.IsSameAs(knob));
    EXPECT_TRUE(Canvas()->GetCursor().IsSameAs(pView->m_hCursor));
}

TEST_F(MouseTest, PlayButtonAreaStartsAndStops)
{
    FreshPattern();
    CDrumEditorView* pView = TestView();
    pView->m_bPlaying = TRUE;
    Click(Canvas(), wxPoint(455, 25));
    EXPECT_TRUE(pView->m_bPlaying);
    Click(Canvas(), wxPoint(454, 24));
    EXPECT_FALSE(pView->m_bPlaying);
    pView->m_bPlaying = TRUE;
    Click(Canvas(), wxPoint(219, 2));
    EXPECT_FALSE(pView->m_bPlaying);
}

// Right-clicks at pt; the number of menus that opened.
int RightClick(const wxPoint& pt)
{
    int shown = 0;
    TestView()->m_fnShowContextMenu = [&shown](wxMenu* pMenu, const wxPoint&) {
        shown++;
        EXPECT_EQ(pMenu->GetMenuItemCount(), 8u);
        EXPECT_EQ(pMenu->FindItemByPosition(0)->GetId(), WxCommandId(ID_ACTIVATE_ROW));
        EXPECT_EQ(pMenu->FindItemByPosition(1)->GetItemLabel(), "Reset &Row");
        EXPECT_EQ(pMenu->FindItemByPosition(2)->GetId(), WxCommandId(ID_RESET_ALL));
        EXPECT_TRUE(pMenu->FindItemByPosition(3)->IsSeparator());
        EXPECT_EQ(pMenu->FindItemByPosition(4)->GetId(), WxCommandId(ID_INSERT_WAVE_FILE));
        EXPECT_EQ(pMenu->FindItemByPosition(4)->GetItemLabel(), "&Insert Wave File");
        EXPECT_EQ(pMenu->FindItemByPosition(5)->GetId(), WxCommandId(ID_RECORD_INTO_ROW));
        EXPECT_TRUE(pMenu->FindItemByPosition(6)->IsSeparator());
        EXPECT_EQ(pMenu->FindItemByPosition(7)->GetId(), WxCommandId(ID_MIDI_NOTE));
    };
    SendMouse(Canvas(), wxEVT_RIGHT_DOWN, pt);
    TestView()->m_fnShowContextMenu = nullptr;
    return shown;
}

TEST_F(MouseTest, RightClickOpensTheRowMenuOnlyOverARow)
{
    struct Case
    {
        int x, y, row;
    } const cases[] = {{300, 37 + 18 * 5 + 4, 5}, {0, 37, 0}, {573, 396, 19}, {574, 100, -1},
                       {300, 36, -1},             {590, 100, -1}, {300, 397, -1}};
    for (const Case& c : cases) {
        FreshPattern();
        TestView()->m_nContextRow = 3;
        EXPECT_EQ(RightClick(wxPoint(c.x, c.y)), c.row >= 0 ? 1 : 0) << c.x << "," << c.y;
        EXPECT_EQ(TestView()->m_nContextRow, c.row);
    }
}

TEST_F(MouseTest, ActivateRowSwitchesOnThePlayingPartOfTheRowSilently)
{
    for (int bars : {1, 4}) {
        FreshPattern(bars);
        CRecordingEngine engine;
        TestDoc()->m_nGrid[5][2] = 7;
        ASSERT_EQ(RightClick(wxPoint(200, 37 + 18 * 5 + 9)), 1);
        Command(ID_ACTIVATE_ROW);
        for (int s = 0; s < PATTERN_STEPS; s++)
            EXPECT_EQ(TestDoc()->m_nGrid[5][s] != 0, s < 8 * bars) << s;
        EXPECT_EQ(TestDoc()->m_nGrid[5][2], 7);
        EXPECT_EQ(TestDoc()->m_nGrid[4][0], 0);
        EXPECT_TRUE(TestDoc()->IsModified());
        EXPECT_EQ(engine.Count("PlaySample"), 0);
        EXPECT_EQ(TestView()->m_nContextRow, -1);
        EXPECT_TRUE(ShowsImage(ViewPixels(), 102 + 15 * 7, 39 + 18 * 5, SchemeImage("BUTD", GetApp()->m_nColorScheme)));
    }
}

TEST_F(MouseTest, ResetRowClearsItAndReturnsItsSliders)
{
    FreshPattern();
    CRecordingEngine engine;
    CDrumEditorApp* pApp = GetApp();
    for (int s = 0; s < PATTERN_STEPS; s++)
        TestDoc()->m_nGrid[5][s] = TestDoc()->m_nGrid[6][s] = 1;
    pApp->m_rows.m_nVolumePos[5] = 0;
    pApp->m_rows.m_nPanPos[5] = 0;
    ASSERT_EQ(RightClick(wxPoint(200, 37 + 18 * 5 + 1)), 1);
    Command(ID_RESET_ROW);
    PumpEvents(30);
    for (int s = 0; s < PATTERN_STEPS; s++) {
        EXPECT_EQ(TestDoc()->m_nGrid[5][s], 0);
        EXPECT_EQ(TestDoc()->m_nGrid[6][s], 1);
    }
    EXPECT_EQ(pApp->m_rows.m_nVolumePos[5], 4);
    EXPECT_EQ(pApp->m_rows.m_nPanPos[5], 2);
    EXPECT_EQ(TestView()->m_volumeSliders[5]->GetPos(), 4);
    EXPECT_EQ(engine.Last("SetVolume", 5), 0);
    EXPECT_EQ(engine.Last("SetPan", 5), 0);
    EXPECT_EQ(TestView()->m_nContextRow, -1);
}

TEST_F(MouseTest, ResetAllClearsEveryRowAndKeepsTheChosenRow)
{
    FreshPattern();
    CRecordingEngine engine;
    CDrumEditorApp* pApp = GetApp();
    for (int r = 0; r < ROW_COUNT; r++) {
        TestDoc()->m_nGrid[r][r] = 1;
        pApp->m_rows.m_nVolumePos[r] = 1;
        pApp->m_rows.m_nPanPos[r] = 3;
    }
    ASSERT_EQ(RightClick(wxPoint(10, 37 + 18 * 12)), 1);
    Command(ID_RESET_ALL);
    PumpEvents(30);
    for (int r = 0; r < ROW_COUNT; r++) {
        EXPECT_EQ(TestDoc()->m_nGrid[r][r], 0);
        EXPECT_EQ(pApp->m_rows.m_nVolumePos[r], 4);
        EXPECT_EQ(pApp->m_rows.m_nPanPos[r], 2);
        EXPECT_EQ(engine.Last("SetVolume", r), 0);
        EXPECT_EQ(engine.Last("SetPan", r), 0);
    }
    EXPECT_EQ(TestView()->m_nContextRow, 12);
    // Without a chosen row, Activate Row and Reset Row do nothing.
    TestView()->m_nContextRow = -1;
    TestDoc()->m_nGrid[0][0] = 1;
    Command(ID_RESET_ROW);
    Command(ID_ACTIVATE_ROW);
    EXPECT_EQ(TestDoc()->m_nGrid[0][0], 1);
    EXPECT_EQ(TestDoc()->m_nGrid[0][1], 0);
}

} // namespace
