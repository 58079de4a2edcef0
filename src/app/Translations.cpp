#include "app/Translations.h"

#include "platform/resources/Resources.h"

#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/translation.h>

namespace {

std::string TranslateText(const std::string& strText)
{
    const wxString strFrom = wxString::FromUTF8(strText);
    const wxString& strTo = wxGetTranslation(strFrom, TRANSLATION_DOMAIN);
    return &strTo == &strFrom || strTo == strFrom ? strText : std::string(strTo.utf8_str());
}

} // namespace

void SetUpTranslations(const wxString& strExeDir)
{
    for (const char* pszDir : {"/../share/locale", "/locale", "/../locale"}) {
        wxFileName dir(strExeDir + pszDir, "");
        dir.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE);
        if (dir.DirExists())
            wxFileTranslationsLoader::AddCatalogLookupPathPrefix(dir.GetPath());
    }
    if (!wxTranslations::Get())
        wxTranslations::Set(new wxTranslations);
    wxTranslations* pTranslations = wxTranslations::Get();
    pTranslations->SetLanguage(wxLANGUAGE_DEFAULT);
    // wx's own texts (stock buttons, the file and help windows), where the
    // system has them.
    pTranslations->AddStdCatalog();
    pTranslations->AddCatalog(TRANSLATION_DOMAIN);
    SetResourceTextTranslator(&TranslateText);
}
