#include "editor/TrackLengthDlg.h"
#include "res/ResourceIds.h"

#include <wx/radiobut.h>

namespace {
const int kFirstRadio = 1003;
const int kRadioCount = 4;
} // namespace

CTrackLengthDlg::CTrackLengthDlg(wxWindow* pParent) : CTemplateDialog(pParent, IDD_TRACK_LENGTH), m_nLength(-1)
{
}

bool CTrackLengthDlg::TransferDataToWindow()
{
    for (int i = 0; i < kRadioCount; i++)
        if (auto* p = dynamic_cast<wxRadioButton*>(GetItem(kFirstRadio + i)))
            p->SetValue(i == m_nLength);
    return true;
}

bool CTrackLengthDlg::TransferDataFromWindow()
{
    m_nLength = -1;
    for (int i = 0; i < kRadioCount; i++)
        if (auto* p = dynamic_cast<wxRadioButton*>(GetItem(kFirstRadio + i)); p && p->GetValue())
            m_nLength = i;
    return true;
}
