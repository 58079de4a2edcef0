// The Color Scheme dialog: one list of the four schemes.
#pragma once

#include "gui/TemplateDialog.h"

class wxChoice;

class CColorSchemeDlg : public CTemplateDialog
{
public:
    CColorSchemeDlg(wxWindow* pParent, int nScheme);

    bool TransferDataFromWindow() override;
    wxChoice* GetList() const { return m_comboScheme; }

    int m_nScheme;

private:
    void OnInitDialog();

    wxChoice* m_comboScheme;
};
