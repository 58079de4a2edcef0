// A dialog built from one of the program's dialog templates: controls are
// placed at their template rectangles, in dialog units.
#pragma once

#include "platform/resources/Resources.h"

#include <wx/dialog.h>

class wxStaticText;

class CTemplateDialog : public wxDialog
{
public:
    CTemplateDialog(wxWindow* pParent, UINT nTemplateId);

    // The control of a template id (1 is OK, 2 is Cancel), or NULL.
    wxWindow* GetItem(int nId) const;
    static int WxIdOf(int nTemplateId);

protected:
    // Sets a text's label wrapped at the width its template gave it. A
    // label that needs more lines than the template left room for (a long
    // message, a longer translation) moves what lies below it down; the box
    // around it and the dialog grow with it.
    void SetWrappedText(wxStaticText* pText, const wxString& str);

    // Closing without OK (Escape, the close box) ends the dialog without
    // taking data from the controls.
    void OnCancelKey(wxKeyEvent& event);
    void OnClose(wxCloseEvent& event);

    DialogTemplateDef m_template;
};
