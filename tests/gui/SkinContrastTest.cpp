// The "BPM" label under the tempo window stands out from its ground in every
// scheme.
#include "GuiTestSupport.h"

#include "gui/ResourceBitmap.h"
#include "platform/resources/Resources.h"

#include <algorithm>
#include <cmath>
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

} // namespace
