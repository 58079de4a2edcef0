#include "app/Translations.h"

#include "platform/resources/Resources.h"

#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/translation.h>
#include <wx/uilocale.h>
#include <wx/utils.h>

namespace {

std::string TranslateText(const std::string& strText)
{
    const wxString strFrom = wxString::FromUTF8(strText);
    const wxString& strTo = wxGetTranslation(strFrom, TRANSLATION_DOMAIN);
    return &strTo == &strFrom || strTo == strFrom ? strText : std::string(strTo.utf8_str());
}

// Looks only where the user's own languages would be. wx's file loader
// lists every language folder under every prefix to learn what is there
// (some 600 file checks on a desktop system, 4 ms at each start-up) only
// to choose among the few languages the user asked for.
class CPreferredLanguageLoader : public wxTranslationsLoader
{
public:
    explicit CPreferredLanguageLoader(const wxString& strExeDir)
    {
        for (const char* pszDir : {"/../share/locale", "/locale", "/../locale"})
            AddPrefix(strExeDir + pszDir);
        AddPrefix(wxGetInstallPrefix() + "/share/locale");
        AddPrefix("/usr/share/locale");
        for (const wxString& strLanguage : wxUILocale::GetPreferredUILanguages()) {
            // "de_DE.UTF-8@euro" -> "de_DE", then "de".
            wxString strCode = strLanguage.BeforeFirst('.').BeforeFirst('@');
            for (const wxString& strTry : {strCode, strCode.BeforeFirst('_')})
                if (!strTry.empty() && m_languages.Index(strTry) == wxNOT_FOUND)
                    m_languages.push_back(strTry);
        }
    }

    wxMsgCatalog* LoadCatalog(const wxString& strDomain, const wxString& strLanguage) override
    {
        wxString strPath = FindCatalog(strDomain, strLanguage);
        return strPath.empty() ? nullptr : wxMsgCatalog::CreateFromFile(strPath, strDomain);
    }

    wxArrayString GetAvailableTranslations(const wxString& strDomain) const override
    {
        wxArrayString available;
        for (const wxString& strLanguage : m_languages)
            if (!FindCatalog(strDomain, strLanguage).empty())
                available.push_back(strLanguage);
        return available;
    }

private:
    void AddPrefix(const wxString& strDir)
    {
        wxFileName dir(strDir, "");
        dir.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE);
        if (m_prefixes.Index(dir.GetPath()) == wxNOT_FOUND && dir.DirExists())
            m_prefixes.push_back(dir.GetPath());
    }

    wxString FindCatalog(const wxString& strDomain, const wxString& strLanguage) const
    {
        for (const wxString& strPrefix : m_prefixes)
            for (const char* pszSub : {"/LC_MESSAGES/", "/"}) {
                wxString strPath = strPrefix + "/" + strLanguage + pszSub + strDomain + ".mo";
                if (wxFileName::FileExists(strPath))
                    return strPath;
            }
        return wxString();
    }

    wxArrayString m_prefixes;
    wxArrayString m_languages;
};

} // namespace

void SetUpTranslations(const wxString& strExeDir)
{
    if (!wxTranslations::Get())
        wxTranslations::Set(new wxTranslations);
    wxTranslations* pTranslations = wxTranslations::Get();
    pTranslations->SetLoader(new CPreferredLanguageLoader(strExeDir));
    pTranslations->SetLanguage(wxLANGUAGE_DEFAULT);
    // wx's own texts (stock buttons, the file and help windows), where the
    // system has them.
    pTranslations->AddStdCatalog();
    pTranslations->AddCatalog(TRANSLATION_DOMAIN);
    SetResourceTextTranslator(&TranslateText);
}
