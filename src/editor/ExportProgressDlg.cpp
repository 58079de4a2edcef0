#include "editor/ExportProgressDlg.h"
#include "res/ResourceIds.h"

#include <algorithm>
#include <wx/app.h>
#include <wx/gauge.h>
#include <wx/stattext.h>

#define IDC_GAUGE 1003
#define IDC_PERCENT 1004

CExportProgressDlg::CExportProgressDlg(wxWindow* pParent) : CTemplateDialog(pParent, IDD_EXPORT_PROGRESS), m_nPercent(-1)
{
    // The template's caption is empty; the window says what it does.
    SetTitle(wxString::FromUTF8(LoadStringResource(IDS_EXPORTING)));
    if (pParent)
        CentreOnParent();
}

void CExportProgressDlg::SetPercent(int nPercent)
{
    nPercent = std::clamp(nPercent, 0, 100);
    if (nPercent == m_nPercent)
        return;
    m_nPercent = nPercent;
    if (auto* pGauge = dynamic_cast<wxGauge*>(GetItem(IDC_GAUGE)))
        pGauge->SetValue(nPercent);
    if (auto* pText = dynamic_cast<wxStaticText*>(GetItem(IDC_PERCENT)))
        pText->SetLabel(wxString::Format(" %d %%", nPercent));
    Update();
    // Repaints and timers run; clicks and keys elsewhere wait until Export
    // has finished.
    wxSafeYield(this, true);
}
