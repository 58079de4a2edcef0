// A two-channel level meter: bars for left and right on a 60 dB scale, each
// with a peak mark that holds for a moment before it falls back.
#pragma once

#include "platform/wintypes.h"

#include <wx/window.h>

#include <chrono>

class CLevelMeter : public wxWindow
{
public:
    CLevelMeter(wxWindow* pParent, const wxPoint& pos, const wxSize& size);

    // Peaks from 0 to 32768, as the recording measures them.
    void SetLevels(LONG nLeft, LONG nRight);
    LONG GetLevel(int nChannel) const { return m_anLevel[nChannel]; }
    LONG GetHold(int nChannel) const { return m_anHold[nChannel]; }
    int GetUpdateCount() const { return m_nUpdates; }

private:
    void OnPaint(wxPaintEvent& event);
    static int ScaleToWidth(LONG nPeak, int nWidth);

    LONG m_anLevel[2];
    LONG m_anHold[2];
    std::chrono::steady_clock::time_point m_aHeldAt[2];
    int m_nUpdates;
};
