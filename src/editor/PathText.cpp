#include "editor/PathText.h"

#include <glib.h>
#include <wx/strconv.h>

namespace {

wxMBConv& PathConv()
{
    static wxMBConvUTF8 s_conv(wxMBConvUTF8::MAP_INVALID_UTF8_TO_PUA);
    return s_conv;
}

} // namespace

wxString PathFromBytes(const std::string& strBytes)
{
    return wxString(strBytes.c_str(), PathConv());
}

std::string PathBytes(const wxString& strPath)
{
    wxCharBuffer bytes = strPath.mb_str(PathConv());
    return bytes.data() ? std::string(bytes.data()) : std::string();
}

wxString PathDisplayName(const wxString& strPath)
{
    std::string strBytes = PathBytes(strPath);
    std::string strName = strBytes.substr(strBytes.rfind('/') + 1);
    gchar* pszDisplay = g_filename_display_name(strName.c_str());
    wxString strDisplay = wxString::FromUTF8(pszDisplay);
    g_free(pszDisplay);
    return strDisplay;
}
