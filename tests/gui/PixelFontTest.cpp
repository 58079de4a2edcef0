// The row names' font, sized in pixels: the quick search picks the same point
// size as wx's own pixel-size constructor, for the program's size and around it
// (where nothing fits, wx makes a font of 0 points; the search the smallest).
#include "gui/PixelFont.h"

#include <gtest/gtest.h>

namespace {

TEST(PixelFont, ChoosesTheSizeWxChooses)
{
    const wxSize sizes[] = {{5, 12}, {0, 12}, {4, 12}, {6, 12}, {5, 10}, {5, 14}, {0, 4},
                            {0, 30}, {10, 20}, {3, 30}, {0, 200}};
    for (wxFontWeight weight : {wxFONTWEIGHT_BOLD, wxFONTWEIGHT_NORMAL})
        for (const wxSize& size : sizes) {
            wxFont expected(size, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, weight);
            wxFont font = MakePixelSizedFont(size, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, weight);
            EXPECT_EQ(font.GetPointSize(), expected.GetPointSize()) << size.x << " x " << size.y << " px, weight " << weight;
            EXPECT_EQ(font.GetWeight(), weight);
            EXPECT_EQ(font.GetFamily(), expected.GetFamily());
        }
}

} // namespace
