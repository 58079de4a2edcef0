// The small window Export shows while it works (template 106): the gauge
// and the percentage, kept painted while the render runs on the UI thread.
#pragma once

#include "gui/TemplateDialog.h"

class CExportProgressDlg : public CTemplateDialog
{
public:
    explicit CExportProgressDlg(wxWindow* pParent);

    // Moves the gauge and the " N %" text; lets the window repaint when the
    // figure changed, with input to the other windows held off.
    void SetPercent(int nPercent);
    int GetPercent() const { return m_nPercent; }

private:
    int m_nPercent;
};
