// Select Device (template 203): the engine's output devices in the engine's
// order, with the engine's current device selected.
#pragma once

#include "gui/TemplateDialog.h"

class CSoundEngine;
class wxChoice;

#define IDC_DEVICE 1007

class CSelectDeviceDlg : public CTemplateDialog
{
public:
    CSelectDeviceDlg(wxWindow* pParent, CSoundEngine* pEngine);

    wxChoice* m_comboDevice;
    CSoundEngine* m_pEngine; // not owned
    int m_nDevice;           // the chosen list index, -1 for none

private:
    void OnInitDialog();
    void OnOK(wxCommandEvent& event);
};
