#include "editor/ColorSchemeDlg.h"

#include "app/DrumEditorApp.h"
#include "editor/DrumEditorView.h"
#include "resources/Resources.h"

#include <wx/choice.h>

CColorSchemeDlg::CColorSchemeDlg(wxWindow* pParent, int nScheme)
    : CTemplateDialog(pParent, 226), m_nScheme(nScheme),
      m_comboScheme(dynamic_cast<wxChoice*>(GetItem(1007)))
{
    OnInitDialog();
}

void CColorSchemeDlg::OnInitDialog()
{
    if (!m_comboScheme)
        return;
    // The position in the list is the scheme number.
    for (UINT id : {129u, 131u, 130u, 132u})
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
    CDrumEditorApp* pApp = GetApp();
    CColorSchemeDlg dlg(nullptr, pApp->m_nColorScheme);
    if (dlg.ShowModal() != wxID_OK || dlg.m_nScheme == pApp->m_nColorScheme)
        return;
    pApp->m_nColorScheme = dlg.m_nScheme;
    pApp->LoadColorScheme(dlg.m_nScheme);
    InvalidateView();
}
