#include "editor/ColorSchemeDlg.h"

#include "editor/DrumEditorView.h"
#include "editor/EditorHost.h"
#include "platform/resources/Resources.h"
#include "res/ResourceIds.h"

#include <wx/choice.h>

CColorSchemeDlg::CColorSchemeDlg(wxWindow* pParent, int nScheme)
    : CTemplateDialog(pParent, IDD_COLOR_SCHEME), m_nScheme(nScheme),
      m_comboScheme(dynamic_cast<wxChoice*>(GetItem(1007)))
{
    OnInitDialog();
}

void CColorSchemeDlg::OnInitDialog()
{
    if (!m_comboScheme)
        return;
    // The position in the list is the scheme number.
    for (UINT id : {IDS_SCHEME_INDUSTRIAL, IDS_SCHEME_CLASSIC, IDS_SCHEME_TOY, IDS_SCHEME_DISCO})
        m_comboScheme->Append(wxString::FromUTF8(LoadStringResource(id)));
    if (m_nScheme >= 0)
        m_comboScheme->SetSelection(m_nScheme > 3 ? 0 : m_nScheme);
    m_comboScheme->SetFocus();
}

bool CColorSchemeDlg::TransferDataFromWindow()
{
    if (m_comboScheme)
        m_nScheme = m_comboScheme->GetSelection();
    return true;
}

void CDrumEditorView::OnColorScheme()
{
    CEditorHost* pHost = GetEditorHost();
    CColorSchemeDlg dlg(nullptr, pHost->GetColorScheme());
    if (dlg.ShowModal() != wxID_OK || dlg.m_nScheme == pHost->GetColorScheme())
        return;
    pHost->SetColorScheme(dlg.m_nScheme);
    InvalidateView();
}
