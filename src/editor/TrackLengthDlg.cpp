#include "editor/TrackLengthDlg.h"
#include "res/ResourceIds.h"

#include <wx/radiobut.h>

namespace {
// The lengths' radio buttons, in the order of the lengths.
const int kLengthIds[] = {IDC_LENGTH_1_BAR, IDC_LENGTH_2_BARS, IDC_LENGTH_4_BARS, IDC_LENGTH_2_BARS_EIGHTHS};
const int kRadioCount = (int)(sizeof(kLengthIds) / sizeof(kLengthIds[0]));
} // namespace

CTrackLengthDlg::CTrackLengthDlg(wxWindow* pParent) : CTemplateDialog(pParent, IDD_TRACK_LENGTH), m_nLength(-1)
{
}

bool CTrackLengthDlg::TransferDataToWindow()
{
    for (int i = 0; i < kRadioCount; i++)
        if (auto* p = dynamic_cast<wxRadioButton*>(GetItem(kLengthIds[i])))
            p->SetValue(i == m_nLength);
    return true;
}

bool CTrackLengthDlg::TransferDataFromWindow()
{
    m_nLength = -1;
    for (int i = 0; i < kRadioCount; i++)
        if (auto* p = dynamic_cast<wxRadioButton*>(GetItem(kLengthIds[i])); p && p->GetValue())
            m_nLength = i;
    return true;
}
