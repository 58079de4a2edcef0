#include "editor/TempoSwingDlg.h"

#include "model/PatternFile.h"
#include "platform/resources/Resources.h"
#include "res/ResourceIds.h"

#include <algorithm>
#include <cctype>
#include <wx/choice.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

LONG ParseTempoText(const std::string& strText)
{
    size_t i = 0, n = strText.size();
    while (i < n && std::isspace((unsigned char)strText[i]))
        i++;
    while (n > i && std::isspace((unsigned char)strText[n - 1]))
        n--;
    LONG nWhole = 0, nFraction = 0;
    int nWholeDigits = 0, nDecimals = 0;
    bool bPoint = false;
    for (; i < n; i++) {
        const char ch = strText[i];
        if ((ch == '.' || ch == ',') && !bPoint) {
            bPoint = true;
        } else if (std::isdigit((unsigned char)ch) && !bPoint && nWholeDigits < 4) {
            nWhole = 10 * nWhole + (ch - '0');
            nWholeDigits++;
        } else if (std::isdigit((unsigned char)ch) && bPoint && nDecimals < 2) {
            nFraction = 10 * nFraction + (ch - '0');
            nDecimals++;
        } else {
            return 0;
        }
    }
    if (nWholeDigits == 0)
        return 0;
    for (; nDecimals < 2; nDecimals++)
        nFraction *= 10;
    const LONG nTempo = 100 * nWhole + nFraction;
    return nTempo >= TEMPO_EXACT_MIN && nTempo <= TEMPO_EXACT_MAX ? nTempo : 0;
}

CTempoSwingDlg::CTempoSwingDlg(wxWindow* pParent, LONG nTempo, LONG nSwing, LONG nSwingNote)
    : CTemplateDialog(pParent, IDD_TEMPO_SWING), m_nTempo(nTempo), m_nSwing(nSwing), m_nSwingNote(nSwingNote),
      m_pTempo(dynamic_cast<wxTextCtrl*>(GetItem(IDC_TEMPO))), m_pSwing(dynamic_cast<wxChoice*>(GetItem(IDC_SWING))),
      m_pSwingNote(dynamic_cast<wxChoice*>(GetItem(IDC_SWING_NOTE))),
      m_pProblem(dynamic_cast<wxStaticText*>(GetItem(IDC_TEMPO_PROBLEM)))
{
    if (m_pTempo) {
        m_pTempo->SetValue(wxString::FromUTF8(FormatTempo(nTempo)));
        m_pTempo->SelectAll();
        m_pTempo->SetFocus();
    }
    if (m_pSwing) {
        m_pSwing->Append(wxString::FromUTF8(LoadStringResource(IDS_SWING_STRAIGHT)));
        for (int n = SWING_STRAIGHT_PERCENT + 1; n <= SWING_MAX_PERCENT; n++)
            m_pSwing->Append(wxString::Format(wxString::FromUTF8(LoadStringResource(IDS_SWING_PERCENT)), n));
        m_pSwing->SetSelection((int)std::clamp<LONG>(nSwing, SWING_STRAIGHT_PERCENT, SWING_MAX_PERCENT) -
                               SWING_STRAIGHT_PERCENT);
    }
    if (m_pSwingNote) {
        m_pSwingNote->Append(wxString::FromUTF8(LoadStringResource(IDS_SWING_ON_16THS)));
        m_pSwingNote->Append(wxString::FromUTF8(LoadStringResource(IDS_SWING_ON_8THS)));
        m_pSwingNote->SetSelection(nSwingNote == 8 ? 1 : 0);
    }
}

bool CTempoSwingDlg::TransferDataFromWindow()
{
    const LONG nTempo = m_pTempo ? ParseTempoText(m_pTempo->GetValue().ToStdString(wxConvUTF8)) : m_nTempo;
    if (!nTempo) {
        if (m_pProblem)
            SetWrappedText(m_pProblem, wxString::FromUTF8(LoadStringResource(IDS_TEMPO_OUT_OF_RANGE)));
        if (m_pTempo) {
            m_pTempo->SetFocus();
            m_pTempo->SelectAll();
        }
        return false;
    }
    m_nTempo = nTempo;
    if (m_pSwing && m_pSwing->GetSelection() != wxNOT_FOUND)
        m_nSwing = SWING_STRAIGHT_PERCENT + m_pSwing->GetSelection();
    if (m_pSwingNote && m_pSwingNote->GetSelection() != wxNOT_FOUND)
        m_nSwingNote = m_pSwingNote->GetSelection() == 1 ? 8 : 16;
    return true;
}
