#include "editor/LevelMeter.h"

#include <cmath>
#include <wx/dcbuffer.h>

namespace {

// Long enough to read the peak, short enough to follow the next one.
const auto kHoldTime = std::chrono::milliseconds(1500);

} // namespace

CLevelMeter::CLevelMeter(wxWindow* pParent, const wxPoint& pos, const wxSize& size)
    : wxWindow(pParent, wxID_ANY, pos, size, wxBORDER_SUNKEN), m_anLevel(), m_anHold(), m_nUpdates(0)
{
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CLevelMeter::OnPaint, this);
}

void CLevelMeter::SetLevels(LONG nLeft, LONG nRight)
{
    const auto now = std::chrono::steady_clock::now();
    const LONG anNew[2] = {nLeft, nRight};
    for (int i = 0; i < 2; i++) {
        m_anLevel[i] = anNew[i];
        if (anNew[i] >= m_anHold[i] || now - m_aHeldAt[i] > kHoldTime) {
            m_anHold[i] = anNew[i];
            m_aHeldAt[i] = now;
        }
    }
    m_nUpdates++;
    Refresh(false);
}

int CLevelMeter::ScaleToWidth(LONG nPeak, int nWidth)
{
    if (nPeak <= 0)
        return 0;
    double dDb = 20 * std::log10(nPeak / 32768.0);
    double dPart = (dDb + 60) / 60;
    dPart = dPart < 0 ? 0 : dPart > 1 ? 1 : dPart;
    return (int)(dPart * nWidth + 0.5);
}

void CLevelMeter::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    const wxSize size = GetClientSize();
    dc.SetBackground(*wxBLACK_BRUSH);
    dc.Clear();
    const int nBarHeight = (size.y - 3) / 2;
    for (int i = 0; i < 2; i++) {
        const int y = 1 + i * (nBarHeight + 1);
        const int nLevel = ScaleToWidth(m_anLevel[i], size.x);
        // Green up to -6 dB, red above: the last part is where a take clips.
        const int nGreen = ScaleToWidth(16422, size.x);
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(wxColour(0, 200, 60)));
        dc.DrawRectangle(0, y, nLevel < nGreen ? nLevel : nGreen, nBarHeight);
        if (nLevel > nGreen) {
            dc.SetBrush(wxBrush(wxColour(230, 40, 30)));
            dc.DrawRectangle(nGreen, y, nLevel - nGreen, nBarHeight);
        }
        const int nHold = ScaleToWidth(m_anHold[i], size.x);
        if (nHold > 0) {
            dc.SetBrush(wxBrush(wxColour(250, 220, 40)));
            dc.DrawRectangle(nHold - 2 < 0 ? 0 : nHold - 2, y, 2, nBarHeight);
        }
    }
}
