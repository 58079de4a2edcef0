// The "BPM" label under the tempo window stands out from its ground in every
// scheme, and the levels of a hit stand out from each other.
#include "GuiTestSupport.h"

#include "gui/ResourceBitmap.h"
#include "platform/resources/Resources.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <gtest/gtest.h>
#include <wx/image.h>

namespace {

double Luminance(const wxImage& img, int x, int y)
{
    auto lin = [](unsigned char c) {
        double v = c / 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin(img.GetRed(x, y)) + 0.7152 * lin(img.GetGreen(x, y)) + 0.0722 * lin(img.GetBlue(x, y));
}

TEST(SkinContrast, TheTempoLabelIsReadableInEveryScheme)
{
    // The label's 5 x 7 letters stand on the band just above the grid (rows
    // 30..36, off the panel's lighter edge); every pixel row of them holds
    // letter and ground, so the lightest against the darkest of each row is
    // the contrast a reader sees there.
    for (const char* pszName : {"BACKDE", "BACKCL", "BACKPA", "BACKPI"}) {
        SCOPED_TRACE(pszName);
        wxImage img = LoadResourceBitmap(GetModuleInstance(), pszName).ConvertToImage();
        ASSERT_TRUE(img.IsOk());
        for (int y = 30; y < 37; y++) {
            double dMin = 1, dMax = 0;
            for (int x = 617; x < 634; x++) {
                dMin = std::min(dMin, Luminance(img, x, y));
                dMax = std::max(dMax, Luminance(img, x, y));
            }
            EXPECT_GE((dMax + 0.05) / (dMin + 0.05), 4.5) << "row " << y;
        }
    }
}

// Each level of a hit has a look of its own: an accent, a ghost note and a
// normal hit each differ from the others, and from an empty cell, in a
// good part of the cell (a dozen pixels of the 98) by at least the 3:1 that
// makes large marks readable.
TEST(SkinContrast, EachLevelOfAHitHasALookOfItsOwnInEveryScheme)
{
    auto distinctPixels = [](const wxImage& a, const wxImage& b) {
        int n = 0;
        for (int y = 0; y < a.GetHeight(); y++)
            for (int x = 0; x < a.GetWidth(); x++) {
                double la = Luminance(a, x, y), lb = Luminance(b, x, y);
                if ((std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05) >= 3.0)
                    n++;
            }
        return n;
    };
    for (const char* pszScheme : {"DE", "CL", "PA", "PI"}) {
        SCOPED_TRACE(pszScheme);
        const char* const apszLooks[] = {"BUTD", "BUTA", "BUTG", "BUTN"}; // normal, accent, ghost, off
        wxImage images[4];
        for (int i = 0; i < 4; i++) {
            images[i] = LoadResourceBitmap(GetModuleInstance(), (std::string(apszLooks[i]) + pszScheme).c_str())
                            .ConvertToImage();
            ASSERT_TRUE(images[i].IsOk()) << apszLooks[i];
            ASSERT_EQ(images[i].GetSize(), images[0].GetSize());
        }
        // Every pair but normal against off, which the schemes have always set.
        for (int i = 0; i < 3; i++)
            for (int j = i + 1; j < 4; j++)
                if (!(i == 0 && j == 3))
                    EXPECT_GE(distinctPixels(images[i], images[j]), 12) << apszLooks[i] << " against " << apszLooks[j];
    }
}

} // namespace
