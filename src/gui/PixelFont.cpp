#include "gui/PixelFont.h"

#include <wx/dcscreen.h>

wxFont MakePixelSizedFont(const wxSize& pixels, wxFontFamily family, wxFontStyle style, wxFontWeight weight)
{
    const int kLargest = 512;
    wxScreenDC dc;
    auto fits = [&](int nPoints) {
        dc.SetFont(wxFont(nPoints, family, style, weight));
        return dc.GetCharHeight() <= pixels.y && (pixels.x <= 0 || dc.GetCharWidth() <= pixels.x);
    };
    // A line is about one and a half times the point size at the screen's
    // resolution: the first guess is then the answer or next to it.
    const int nPpi = dc.GetPPI().y > 0 ? dc.GetPPI().y : 96;
    int nPoints = wxMax(1, wxMin(kLargest, pixels.y * 72 * 2 / (3 * nPpi)));
    if (fits(nPoints)) {
        while (nPoints < kLargest && fits(nPoints + 1))
            nPoints++;
    } else {
        while (nPoints > 1 && !fits(nPoints - 1))
            nPoints--;
        nPoints = wxMax(1, nPoints - 1);
    }
    return wxFont(nPoints, family, style, weight);
}
