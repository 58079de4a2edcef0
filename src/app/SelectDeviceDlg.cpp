#include "app/SelectDeviceDlg.h"

#include "app/DrumEditorApp.h"
#include "sound/SoundEngine.h"
#include "res/ResourceIds.h"

#include <wx/choice.h>

CSelectDeviceDlg::CSelectDeviceDlg(wxWindow* pParent, CSoundEngine* pEngine)
    : CTemplateDialog(pParent, IDD_SELECT_DEVICE), m_comboDevice(nullptr), m_pEngine(pEngine),
      m_nDevice(pEngine ? pEngine->GetSelectedDevice() : -1)
{
    m_comboDevice = dynamic_cast<wxChoice*>(GetItem(IDC_DEVICE));
    Bind(wxEVT_BUTTON, &CSelectDeviceDlg::OnOK, this, wxID_OK);
    OnInitDialog();
}

// The list is not sorted, so list index i is device index i.
void CSelectDeviceDlg::OnInitDialog()
{
    if (!m_pEngine || !m_comboDevice)
        return;
    int n = m_pEngine->GetDeviceCount();
    for (int i = 0; i < n; i++)
        m_comboDevice->Append(wxString::FromUTF8((const char*)m_pEngine->GetDeviceName(i)));
    if (m_nDevice >= 0 && m_nDevice < n)
        m_comboDevice->SetSelection(m_nDevice);
    else
        m_comboDevice->SetSelection(wxNOT_FOUND);
}

void CSelectDeviceDlg::OnOK(wxCommandEvent&)
{
    m_nDevice = m_comboDevice ? m_comboDevice->GetSelection() : -1;
    if (m_nDevice == wxNOT_FOUND)
        m_nDevice = -1;
    if (CDrumEditorApp* pApp = GetApp())
        pApp->m_nDevice = m_nDevice;
    EndModal(wxID_OK);
}
