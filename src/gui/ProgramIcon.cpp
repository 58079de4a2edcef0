#include "gui/ProgramIcon.h"

#include "platform/resources/Resources.h"
#include "res/ResourceIds.h"

#include <wx/bitmap.h>
#include <wx/imagbmp.h>
#include <wx/mstream.h>

wxImage LoadIconImage(int nId)
{
    HINSTANCE hInstance = GetModuleInstance();
    HRSRC hRes = FindResource(hInstance, MAKEINTRESOURCE(nId), RT_ICON);
    if (!hRes)
        return wxImage();
    if (!wxImage::FindHandler(wxBITMAP_TYPE_ICO))
        wxImage::AddHandler(new wxICOHandler);
    wxMemoryInputStream in(LockResource(LoadResource(hInstance, hRes)), SizeofResource(hInstance, hRes));
    wxImage image;
    if (!image.LoadFile(in, wxBITMAP_TYPE_ICO))
        return wxImage();
    return image;
}

wxIcon LoadProgramIcon()
{
    wxImage image = LoadIconImage(IDR_MAINFRAME);
    if (!image.IsOk())
        return wxIcon();
    wxIcon icon;
    icon.CopyFromBitmap(wxBitmap(image));
    return icon;
}
