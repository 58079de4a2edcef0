#include "ViewTestSupport.h"

#include "app/MainFrame.h"
#include "model/PatternRender.h"

#include <wx/dcmemory.h>

namespace {

// Every test leaves a clean, unmodified pattern behind, so that nothing
// asks to be saved when the program closes.
struct ViewTest : testing::Test
{
    void TearDown() override { FreshPattern(); }
};

// "090" as the view writes it, on its own.
wxImage RenderedText(const wxString& text)
{
    wxMemoryDC dc;
    wxBitmap bmp(64, 32, 24);
    dc.SelectObject(bmp);
    dc.SetBackground(*wxBLACK_BRUSH);
    dc.Clear();
    dc.SetFont(GetApp()->m_skin.m_font);
    dc.SetBackgroundMode(wxBRUSHSTYLE_SOLID);
    dc.SetTextBackground(wxColour(0, 0, 0));
    dc.SetTextForeground(wxColour(0, 255, 0));
    dc.DrawText(text, 0, 0);
    const wxSize extent = dc.GetTextExtent(text);
    dc.SelectObject(wxNullBitmap);
    return bmp.ConvertToImage().GetSubImage(wxRect(wxPoint(0, 0), extent));
}

// The knob with pointer frame f ORed over it, from the resources.
wxImage KnobWithPointer(int frame)
{
    wxImage knob = SchemeImage("KNOB", GetApp()->m_nColorScheme);
    wxImage pointer = LoadResourceBitmap(GetModuleInstance(), "POS").ConvertToImage();
    for (int y = 0; y < 28; y++)
        for (int x = 0; x < 29; x++)
            knob.SetRGB(x + 2, y, knob.GetRed(x + 2, y) | pointer.GetRed(x, 28 * frame + y),
                        knob.GetGreen(x + 2, y) | pointer.GetGreen(x, 28 * frame + y),
                        knob.GetBlue(x + 2, y) | pointer.GetBlue(x, 28 * frame + y));
    return knob;
}

// The steps past a shorter pattern's end are there too, dimmed.
TEST_F(ViewTest, NewPatternShowsAllThirtyTwoColumnsOffWhateverItsLength)
{
    const wxImage off = SchemeImage("BUTN", GetApp()->m_nColorScheme);
    for (int bars : {1, 2, 4}) {
        FreshPattern(bars);
        const wxImage view = ViewPixels();
        for (int r = 0; r < ROW_COUNT; r++)
            for (int s = 0; s < PATTERN_STEPS; s++)
                ASSERT_EQ(ShowsImage(view, 102 + 15 * s, 39 + 18 * r, off), s < 8 * bars)
                    << bars << " bars, row " << r << " step " << s;
    }
}

TEST_F(ViewTest, TheBackgroundAndTheCellsThatAreOnAreDrawn)
{
    FreshPattern();
    TestDoc()->m_nGrid[7][19] = 1;
    TestView()->InvalidateView();
    const wxImage view = ViewPixels();
    const int scheme = GetApp()->m_nColorScheme;
    EXPECT_TRUE(ShowsImage(view, 102 + 15 * 19, 39 + 18 * 7, SchemeImage("BUTD", scheme)));
    EXPECT_TRUE(ShowsImage(view, 102 + 15 * 18, 39 + 18 * 7, SchemeImage("BUTN", scheme)));
    // The logo corner comes straight from the background.
    EXPECT_TRUE(ShowsImage(view, 0, 0, SchemeImage("BACK", scheme).GetSubImage(wxRect(0, 0, 100, 36))));
}

TEST_F(ViewTest, TempoShowsThreeDigitsAndThePointerFrame)
{
    struct Case
    {
        LONG nPeriod;
        const char* pszText;
        int nFrame;
    } const cases[] = {{250, "120", 3}, {333, "090", 0}, {150, "200", 11}, {300, "100", 1}};
    for (const Case& c : cases) {
        FreshPattern();
        TestDoc()->m_nStepPeriod = c.nPeriod;
        TestView()->InvalidateView();
        const wxImage view = ViewPixels();
        EXPECT_TRUE(ShowsImage(view, 577, 7, KnobWithPointer(c.nFrame))) << c.pszText;
        EXPECT_TRUE(ShowsImage(view, 615, 14, RenderedText(c.pszText))) << c.pszText;
    }
}

TEST_F(ViewTest, RowNameIsWrittenGreenOnBlackAndNeverCoversACell)
{
    FreshPattern();
    CDrumEditorApp* pApp = GetApp();
    const std::string saved = pApp->m_rows.m_strRowName[4];
    pApp->m_rows.m_strRowName[4] = "A name far too long for the strip beside the grid";
    TestDoc()->m_nGrid[4][0] = 1;
    TestView()->InvalidateView();
    TestView()->DrawRowName(nullptr, 4);
    const wxImage view = ViewPixels();
    EXPECT_TRUE(ShowsImage(view, 102, 39 + 18 * 4, SchemeImage("BUTD", pApp->m_nColorScheme)));
    int green = 0;
    for (int y = 40 + 18 * 4; y < 58 + 18 * 4; y++)
        for (int x = 5; x < 97; x++)
            green += view.GetRed(x, y) == 0 && view.GetGreen(x, y) > 200 && view.GetBlue(x, y) == 0;
    EXPECT_GT(green, 50);
    pApp->m_rows.m_strRowName[4] = saved;
}

TEST_F(ViewTest, FullRedrawSendsEveryRowsVolumeAndPanToTheEngine)
{
    FreshPattern();
    CRecordingEngine engine;
    for (int r = 0; r < ROW_COUNT; r++) {
        GetApp()->m_rows.m_nVolumePos[r] = r % 5;
        GetApp()->m_rows.m_nPanPos[r] = (r + 2) % 5;
    }
    TestView()->InvalidateView();
    TestView()->GetBackingBitmap();
    PumpEvents(50);
    for (int r = 0; r < ROW_COUNT; r++) {
        EXPECT_EQ(engine.Last("SetVolume", r), g_nVolumeByPos[r % 5]) << r;
        EXPECT_EQ(engine.Last("SetPan", r), g_nPanByPos[(r + 2) % 5]) << r;
        EXPECT_EQ(TestView()->m_volumeSliders[r]->GetPos(), r % 5);
        EXPECT_EQ(TestView()->m_panSliders[r]->GetPos(), (r + 2) % 5);
    }
    FreshPattern();
}

TEST_F(ViewTest, MovingASliderSetsTheRowInTheApplicationAndTheEngine)
{
    FreshPattern();
    PumpEvents(30);
    CRecordingEngine engine;
    CDrumEditorView* pView = TestView();
    // Segment 1 of row 3's volume slider, segment 4 of row 6's pan slider.
    Click(pView->m_volumeSliders[3], wxPoint(7, 7));
    Click(pView->m_panSliders[6], wxPoint(23, 7));
    PumpEvents(30);
    EXPECT_EQ(GetApp()->m_rows.m_nVolumePos[3], 1);
    EXPECT_EQ(engine.Last("SetVolume", 3), -2000);
    EXPECT_EQ(GetApp()->m_rows.m_nPanPos[6], 4);
    EXPECT_EQ(engine.Last("SetPan", 6), 10000);
    EXPECT_EQ(engine.Count("SetVolume") + engine.Count("SetPan"), 2);
    FreshPattern();
}

TEST_F(ViewTest, SlidersSitOnTheirRowsWithTheirTips)
{
    CDrumEditorView* pView = TestView();
    for (int r = 0; r < ROW_COUNT; r++) {
        EXPECT_EQ(pView->m_volumeSliders[r]->GetRect(), wxRect(578, 39 + 18 * r, 26, 14));
        EXPECT_EQ(pView->m_panSliders[r]->GetRect(), wxRect(607, 39 + 18 * r, 26, 14));
        EXPECT_EQ(pView->m_volumeSliders[r]->m_nRow, r);
        EXPECT_EQ(pView->m_panSliders[r]->m_nKind, 1);
        EXPECT_EQ(pView->m_volumeSliders[r]->GetTips()->GetDelay(), 300);
        EXPECT_TRUE(pView->m_panSliders[r]->GetTips()->IsActive());
    }
}

} // namespace
