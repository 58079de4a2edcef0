#include "editor/PathText.h"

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
    wxString strDisplay = wxString::FromUTF8(strName.data(), strName.size());
    if (!strDisplay.empty() || strName.empty())
        return strDisplay;
    // A byte that is not UTF-8 is shown as its octal escape, so the name on
    // screen still says which file it is.
    return wxString(strName.data(), wxMBConvUTF8(wxMBConvUTF8::MAP_INVALID_UTF8_TO_OCTAL), strName.size());
}
