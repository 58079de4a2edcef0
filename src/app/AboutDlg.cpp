#include "app/AboutDlg.h"

#include "app/DrumEditorApp.h"
#include "platform/resources/Resources.h"
#include "res/ResourceIds.h"

#include <wx/fileconf.h>
#include <wx/stattext.h>
#include <wx/utils.h>

namespace {

#ifndef TAKTWERK_HOMEPAGE
#define TAKTWERK_HOMEPAGE "https://www.veskersoftware.example/taktwerk/"
#endif

// The build's home page setting, as the package names it.
const char* const kDefaultWebSite = TAKTWERK_HOMEPAGE;

// The setting is the user's own, but it is still a string handed to whatever
// the desktop opens: only a web address goes out.
bool IsWebAddress(const wxString& strAddress)
{
    wxString lower = strAddress.Lower();
    return (lower.StartsWith("https://") || lower.StartsWith("http://")) && strAddress.find_first_of(" \t\r\n") == wxString::npos;
}

} // namespace

CAboutDlg::BrowserLauncher CAboutDlg::s_launchBrowser = [](const wxString& strAddress) {
    return wxLaunchDefaultBrowser(strAddress);
};

CAboutDlg::CAboutDlg() : CTemplateDialog(nullptr, IDD_ABOUT)
{
    // The build's version, on a line under the maker's notice.
    for (wxWindow* pChild : GetChildren())
        if (auto* pText = dynamic_cast<wxStaticText*>(pChild)) {
            pText->SetLabel(pText->GetLabel() + "\n" +
                            wxString::Format(wxString::FromUTF8(LoadStringResource(IDS_VERSION)), TAKTWERK_VERSION));
            break;
        }
    Bind(wxEVT_BUTTON, &CAboutDlg::OnVisitWebSite, this, IDC_VISIT_WEB_SITE);
}

wxString CAboutDlg::GetWebSiteAddress()
{
    wxFileConfig* pConfig = GetApp() ? GetApp()->GetConfig() : nullptr;
    if (!pConfig)
        return kDefaultWebSite;
    return pConfig->Read("/SETTINGS/WEBSITE", kDefaultWebSite);
}

// The dialog stays open, and a site that cannot be opened reports nothing.
void CAboutDlg::OnVisitWebSite(wxCommandEvent&)
{
    wxString strAddress = GetWebSiteAddress();
    if (IsWebAddress(strAddress) && s_launchBrowser)
        s_launchBrowser(strAddress);
}
