// The New dialog: asks for the length of the new pattern. It has no Cancel:
// closing it without OK keeps the length it opened with.
#pragma once

#include "gui/TemplateDialog.h"

class CTrackLengthDlg : public CTemplateDialog
{
public:
    explicit CTrackLengthDlg(wxWindow* pParent);

    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;

    int m_nLength; // index of the checked button, -1 for none
};
