// Tempo and Swing: the exact tempo typed (40.00 to 300.00 BPM) and the
// swing of the pattern, 50 % (straight) to 75 %, on 16th or 8th notes.
#pragma once

#include "gui/TemplateDialog.h"
#include "platform/wintypes.h"

#include <string>

class wxChoice;
class wxStaticText;
class wxTextCtrl;

// "123.45", "130", "99,5" to hundredths of a BPM; 0 for text that is no
// tempo of TEMPO_EXACT_MIN..MAX with at most two decimals.
LONG ParseTempoText(const std::string& strText);

class CTempoSwingDlg : public CTemplateDialog
{
public:
    CTempoSwingDlg(wxWindow* pParent, LONG nTempo, LONG nSwing, LONG nSwingNote);

    // Refuses a tempo it cannot read and says why inside the dialog.
    bool TransferDataFromWindow() override;

    LONG m_nTempo;     // hundredths of a BPM
    LONG m_nSwing;     // percent
    LONG m_nSwingNote; // 16 or 8
    wxTextCtrl* m_pTempo;
    wxChoice* m_pSwing;
    wxChoice* m_pSwingNote;
    wxStaticText* m_pProblem;
};
