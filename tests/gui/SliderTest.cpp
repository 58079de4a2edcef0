#include "ViewTestSupport.h"

#include <wx/dcmemory.h>
#include <wx/frame.h>

namespace {

// A slider of its own on a window of its own, with the posted notifications
// collected.
struct SliderFixture : testing::Test
{
    void SetUp() override
    {
        m_pFrame = new wxFrame(nullptr, wxID_ANY, "slider", wxPoint(700, 500), wxSize(120, 80));
        m_pFrame->Show();
        m_pSlider = new CBitmapSlider;
        m_pSlider->Create(m_pFrame, wxRect(10, 10, 26, 14), 1);
        m_pFrame->Bind(EVT_SLIDER_HSCROLL, [this](wxCommandEvent& e) {
            m_positions.push_back(e.GetInt());
            EXPECT_EQ(e.GetExtraLong(), SB_THUMBPOSITION);
            EXPECT_EQ(e.GetEventObject(), m_pSlider);
        });
        m_pFrame->Bind(EVT_SLIDER_VSCROLL, [this](wxCommandEvent& e) { m_vertical.push_back(e.GetInt()); });
        PumpEvents(30);
    }
    void TearDown() override
    {
        m_pFrame->Destroy();
        PumpEvents(20);
    }
    void MakeFive()
    {
        CDrumEditorApp* pApp = GetApp();
        m_pSlider->SetBitmaps(&pApp->m_skin.m_bmpBack, &pApp->m_skin.m_bmpSlider, &pApp->m_skin.m_palette, 578, 39);
        m_pSlider->SetHorizontal(TRUE);
        ASSERT_TRUE(m_pSlider->SetPositionCount(5));
    }
    std::vector<int> Posted()
    {
        PumpEvents(30);
        std::vector<int> v;
        v.swap(m_positions);
        return v;
    }

    wxFrame* m_pFrame = nullptr;
    CBitmapSlider* m_pSlider = nullptr;
    std::vector<int> m_positions, m_vertical;
};

TEST_F(SliderFixture, SegmentsShareTheClientAreaWithTheRemainderAtTheEnd)
{
    MakeFive();
    const int borders[] = {0, 5, 10, 15, 20, 26};
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(m_pSlider->GetSegment(i), wxRect(borders[i], 0, borders[i + 1] - borders[i], 14)) << i;
        EXPECT_EQ(m_pSlider->HitTest(wxPoint(borders[i], 0)), i);
        EXPECT_EQ(m_pSlider->HitTest(wxPoint(borders[i + 1] - 1, 13)), i);
    }
    m_pSlider->SetHorizontal(FALSE);
    const int rows[] = {0, 2, 5, 8, 11, 14};
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(m_pSlider->GetSegment(i), wxRect(0, rows[i], 26, rows[i + 1] - rows[i])) << i;
    m_pSlider->SetPos(3);
    PumpEvents(30);
    EXPECT_EQ(m_vertical, std::vector<int>{3});
    EXPECT_TRUE(Posted().empty());
}

TEST_F(SliderFixture, ClickMovesTheThumbAtOnceAndTellsOnlyOnReleaseOnAnotherSegment)
{
    MakeFive();
    SendMouse(m_pSlider, wxEVT_LEFT_DOWN, wxPoint(12, 7));
    EXPECT_EQ(m_pSlider->GetPos(), 2);
    EXPECT_TRUE(Posted().empty());
    SendMouse(m_pSlider, wxEVT_LEFT_UP, wxPoint(12, 7));
    EXPECT_EQ(Posted(), std::vector<int>{2});
    EXPECT_FALSE(m_pSlider->HasCapture());

    // Press and release on the segment already chosen: nothing to tell.
    Click(m_pSlider, wxPoint(14, 3));
    EXPECT_EQ(m_pSlider->GetPos(), 2);
    EXPECT_TRUE(Posted().empty());
}

TEST_F(SliderFixture, DragFollowsThePointerAndEndingOutsideSendsNothing)
{
    MakeFive();
    SendMouse(m_pSlider, wxEVT_LEFT_DOWN, wxPoint(6, 7));
    EXPECT_EQ(m_pSlider->GetPos(), 1);
    SendMouse(m_pSlider, wxEVT_MOTION, wxPoint(25, 7), true);
    EXPECT_EQ(m_pSlider->GetPos(), 4);
    SendMouse(m_pSlider, wxEVT_MOTION, wxPoint(40, 7), true);
    EXPECT_EQ(m_pSlider->GetPos(), 0);
    SendMouse(m_pSlider, wxEVT_MOTION, wxPoint(16, 7), true);
    EXPECT_EQ(m_pSlider->GetPos(), 3);
    SendMouse(m_pSlider, wxEVT_LEFT_UP, wxPoint(16, -3));
    EXPECT_EQ(m_pSlider->GetPos(), 0);
    EXPECT_TRUE(Posted().empty());
}

TEST_F(SliderFixture, SetPosAlwaysTells)
{
    MakeFive();
    m_pSlider->SetPos(2);
    m_pSlider->SetPos(2);
    m_pSlider->SetPos(0);
    EXPECT_EQ(Posted(), (std::vector<int>{2, 2, 0}));
}

TEST_F(SliderFixture, WithoutPositionsItIgnoresEverything)
{
    EXPECT_FALSE(m_pSlider->SetPositionCount(0));
    EXPECT_FALSE(m_pSlider->SetPositionCount(-2));
    m_pSlider->SetHorizontal(TRUE);
    Click(m_pSlider, wxPoint(5, 5));
    m_pSlider->SetPos(0);
    EXPECT_FALSE(m_pSlider->m_bTracking);
    EXPECT_TRUE(Posted().empty());
    wxBitmap bmp(26, 14, 24);
    {
        wxMemoryDC dc(bmp);
        dc.SetBackground(*wxRED_BRUSH);
        dc.Clear();
        m_pSlider->Paint(dc);
    }
    const wxImage image = bmp.ConvertToImage();
    EXPECT_EQ(image.GetRed(13, 7), 255);
    EXPECT_EQ(image.GetGreen(13, 7), 0);
}

TEST_F(SliderFixture, PaintsItsBackgroundAndTheThumbStretchedOverTheSegment)
{
    MakeFive();
    const wxImage back = GetApp()->m_skin.m_bmpBack.ConvertToImage().GetSubImage(wxRect(578, 39, 26, 14));
    const wxImage thumb = GetApp()->m_skin.m_bmpSlider.ConvertToImage();
    ASSERT_EQ(thumb.GetSize(), wxSize(5, 14));
    for (int pos : {0, 4}) {
        m_pSlider->SetPos(pos);
        wxBitmap bmp(26, 14, 24);
        {
            wxMemoryDC dc(bmp);
            m_pSlider->Paint(dc);
        }
        const wxImage image = bmp.ConvertToImage();
        const wxRect seg = m_pSlider->GetSegment(pos);
        const wxImage stretched = thumb.Scale(seg.width, seg.height, wxIMAGE_QUALITY_NEAREST);
        EXPECT_TRUE(ShowsImage(image, seg.x, 0, stretched)) << pos;
        const int x = pos == 0 ? 10 : 2;
        EXPECT_TRUE(ShowsImage(image, x, 0, back.GetSubImage(wxRect(x, 0, 8, 14)))) << pos;
    }
    EXPECT_EQ(m_pSlider->GetSegment(4).width, 6);
}

TEST_F(SliderFixture, TipsAppearAfterTheirDelayOnlyOnceActivated)
{
    MakeFive();
    const wxString a = "Volume", b = "Loud";
    for (int i = 0; i < 4; i++)
        m_pSlider->SetTipText(i, &a);
    m_pSlider->SetTipText(4, &b);
    m_pSlider->SetTipDelay(300);
    CSliderTips* pTips = m_pSlider->GetTips();

    SendMouse(m_pSlider, wxEVT_MOTION, wxPoint(3, 7));
    PumpEvents(450);
    EXPECT_EQ(pTips->GetShownText(), "");

    m_pSlider->ActivateTips(TRUE);
    SendMouse(m_pSlider, wxEVT_MOTION, wxPoint(4, 7));
    EXPECT_EQ(pTips->GetShownText(), "");
    PumpEvents(450);
    EXPECT_EQ(pTips->GetShownText(), "Volume");

    SendMouse(m_pSlider, wxEVT_MOTION, wxPoint(23, 7));
    EXPECT_EQ(pTips->GetShownText(), "");
    PumpEvents(450);
    EXPECT_EQ(pTips->GetShownText(), "Loud");

    SendMouse(m_pSlider, wxEVT_LEAVE_WINDOW, wxPoint(40, 7));
    EXPECT_EQ(pTips->GetShownText(), "");
    // Removing a segment's text removes its tip.
    m_pSlider->SetTipText(4, nullptr);
    SendMouse(m_pSlider, wxEVT_MOTION, wxPoint(22, 7));
    PumpEvents(450);
    EXPECT_EQ(pTips->GetShownText(), "");
}

} // namespace
