// The About box (template 100): the program's icon, name and notice, and a
// button that opens the maker's web site in the desktop's browser.
#pragma once

#include "gui/TemplateDialog.h"

#include <functional>

class CAboutDlg : public CTemplateDialog
{
public:
    CAboutDlg();

    // Opens an address in the browser; wxLaunchDefaultBrowser unless a test
    // puts something else here. The result is not looked at.
    using BrowserLauncher = std::function<bool(const wxString&)>;
    static BrowserLauncher s_launchBrowser;

    // The address "Visit Vesker Web Site" opens: the WEBSITE setting, or the
    // default when there is none.
    static wxString GetWebSiteAddress();

private:
    void OnVisitWebSite(wxCommandEvent& event);
};
