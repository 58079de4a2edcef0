#include "GuiTestSupport.h"

#include "app/DocManager.h"
#include "app/MainFrame.h"
#include "editor/DrumEditorDoc.h"

#include <gtest/gtest.h>

namespace {

CDrumEditorDoc* Doc()
{
    return dynamic_cast<CDrumEditorDoc*>(GetApp()->GetDocManager()->GetCurrentDocument());
}

TEST(Startup, FrameHasTheFixedClientAreaAndTitle)
{
    REQUIRE_FRESH_START();
    CMainFrame* pFrame = GetApp()->GetMainFrame();
    ASSERT_NE(pFrame, nullptr);
    EXPECT_EQ(pFrame->GetClientSize(), wxSize(644, 404));
    EXPECT_EQ(pFrame->GetTitle(), "Untitled - TAKTwerk");
    EXPECT_TRUE(pFrame->GetIcon().IsOk()) << "the program's icon, resource 128";
    // A size request comes out as the fixed size.
    pFrame->SetClientSize(500, 400);
    PumpEvents(50);
    EXPECT_EQ(pFrame->GetClientSize(), wxSize(644, 404));
}

TEST(Startup, FirstNewAsksNothingAndGivesAnEmptyFourBarPattern)
{
    REQUIRE_FRESH_START();
    CDrumEditorDoc* pDoc = Doc();
    ASSERT_NE(pDoc, nullptr);
    EXPECT_EQ(pDoc->m_nBars, 4);
    EXPECT_EQ(pDoc->m_nStepPeriod, 250);
    EXPECT_EQ(pDoc->m_nSpeedDivisor, 1);
    EXPECT_FALSE(pDoc->m_bFirstNew);
    EXPECT_FALSE(pDoc->IsModified());
    for (int r = 0; r < 20; r++)
        for (int s = 0; s < 32; s++)
            ASSERT_EQ(pDoc->m_nGrid[r][s], 0);
}

} // namespace
