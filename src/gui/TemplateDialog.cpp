#include "gui/TemplateDialog.h"

#include "gui/ProgramIcon.h"

#include <wx/textctrl.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/gauge.h>
#include <wx/radiobut.h>
#include <wx/settings.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include <algorithm>
#include <cstdlib>

int CTemplateDialog::WxIdOf(int nTemplateId)
{
    if (nTemplateId == 1)
        return wxID_OK;
    if (nTemplateId == 2)
        return wxID_CANCEL;
    return nTemplateId < 0 ? wxID_ANY : nTemplateId;
}

CTemplateDialog::CTemplateDialog(wxWindow* pParent, UINT nTemplateId)
{
    LoadDialogResource(nTemplateId, m_template);
    long style = 0;
    if (m_template.HasStyle("CAPTION"))
        style |= wxCAPTION;
    if (m_template.HasStyle("SYSMENU"))
        style |= wxSYSTEM_MENU | wxCLOSE_BOX;
    Create(pParent, wxID_ANY, wxString::FromUTF8(m_template.strCaption), wxDefaultPosition, wxDefaultSize, style);
    SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
    SetClientSize(ConvertDialogToPixels(wxSize(m_template.cx, m_template.cy)));

    for (const DialogControlDef& c : m_template.controls) {
        wxPoint pos = ConvertDialogToPixels(wxPoint(c.x, c.y));
        wxSize size = ConvertDialogToPixels(wxSize(c.cx, c.cy));
        wxString text = wxString::FromUTF8(c.strText);
        int id = WxIdOf(c.nId);
        if (c.strKind == "DEFPUSHBUTTON" || c.strKind == "PUSHBUTTON") {
            auto* p = new wxButton(this, id, text, pos, size);
            if (c.strKind == "DEFPUSHBUTTON")
                p->SetDefault();
        } else if (c.strKind == "GROUPBOX") {
            new wxStaticBox(this, id, text, pos, size);
        } else if (c.strKind == "LTEXT") {
            new wxStaticText(this, id, text, pos, size, c.Has("SUNKEN") ? wxBORDER_SUNKEN : 0);
        } else if (c.strKind == "AUTORADIOBUTTON") {
            new wxRadioButton(this, id, text, pos, size, c.Has("GROUP") ? wxRB_GROUP : 0);
        } else if (c.strKind == "AUTOCHECKBOX") {
            new wxCheckBox(this, id, text, pos, size);
        } else if (c.strKind == "DROPDOWNLIST") {
            new wxChoice(this, id, pos, wxSize(size.x, -1));
        } else if (c.strKind == "ICON") {
            // The text names the icon resource, "#128".
            wxImage image = LoadIconImage(std::atoi(c.strText.c_str() + (c.strText.empty() ? 0 : 1)));
            new wxStaticBitmap(this, id, image.IsOk() ? wxBitmap(image) : wxBitmap(), pos, size,
                               c.Has("SUNKEN") ? wxBORDER_SUNKEN : 0);
        } else if (c.strKind == "EDITTEXT") {
            new wxTextCtrl(this, id, text, pos, size);
        } else if (c.strKind == "PROGRESS") {
            new wxGauge(this, id, 100, pos, size);
        }
    }
    SetEscapeId(wxID_NONE);
    Bind(wxEVT_CHAR_HOOK, &CTemplateDialog::OnCancelKey, this);
    // Cancel, like Escape, ends the dialog without taking data from it.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(wxID_CANCEL); }, wxID_CANCEL);
    Bind(wxEVT_CLOSE_WINDOW, &CTemplateDialog::OnClose, this);
    CentreOnScreen();
}

wxWindow* CTemplateDialog::GetItem(int nId) const
{
    return FindWindow(WxIdOf(nId));
}

void CTemplateDialog::SetWrappedText(wxStaticText* pText, const wxString& str)
{
    if (!pText)
        return;
    // The template's rectangle, not the one the last label left.
    wxRect room = pText->GetRect();
    for (const DialogControlDef& c : m_template.controls)
        if (WxIdOf(c.nId) == pText->GetId())
            room = wxRect(ConvertDialogToPixels(wxPoint(c.x, c.y)), ConvertDialogToPixels(wxSize(c.cx, c.cy)));
    const int nHeightWas = std::max(pText->GetRect().height, room.height);
    pText->SetLabel(str);
    pText->Wrap(room.width);
    const int nHeight = std::max(room.height, pText->GetBestSize().y);
    pText->SetSize(room.x, room.y, room.width, nHeight);
    const int nExtra = nHeight - nHeightWas;
    if (nExtra == 0)
        return;
    // Below the text moves; a box that holds it grows.
    const int nBottomWas = room.y + nHeightWas;
    for (wxWindow* pChild : GetChildren()) {
        if (pChild == pText)
            continue;
        const wxRect r = pChild->GetRect();
        if (r.y >= nBottomWas)
            pChild->Move(r.x, r.y + nExtra);
        else if (r.Contains(wxPoint(room.x, room.y)) && r.GetBottom() >= nBottomWas)
            pChild->SetSize(r.width, r.height + nExtra);
    }
    SetClientSize(GetClientSize() + wxSize(0, nExtra));
}

void CTemplateDialog::OnCancelKey(wxKeyEvent& event)
{
    if (event.GetKeyCode() == WXK_ESCAPE && IsModal())
        EndModal(wxID_CANCEL);
    else
        event.Skip();
}

void CTemplateDialog::OnClose(wxCloseEvent& event)
{
    if (IsModal())
        EndModal(wxID_CANCEL);
    else
        event.Skip();
}
