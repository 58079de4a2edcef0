// Files dropped on the main window: a pattern opens as Open opens it, a wave
// file dropped on a row becomes that row's sound, anything else is refused.
#pragma once

#include <wx/dnd.h>

class CFileDropTarget : public wxFileDropTarget
{
public:
    explicit CFileDropTarget(wxWindow* pWindow);
    // x, y are in the window's client coordinates. The work is done once
    // the drop is over, so no dialog opens while the toolkit still holds
    // the drag.
    bool OnDropFiles(wxCoord x, wxCoord y, const wxArrayString& files) override;

private:
    void Drop(const wxPoint& point, const wxString& strPath);

    wxWindow* m_pWindow;
};

// Lets pFrame take dropped files.
void AcceptDroppedFiles(wxWindow* pFrame);
