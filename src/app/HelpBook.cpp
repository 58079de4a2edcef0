#include "app/HelpBook.h"

#include "platform/resources/Resources.h"
#include "res/ResourceIds.h"

#include <algorithm>

#include <wx/filename.h>
#include <wx/filesys.h>
#include <wx/fs_arc.h>
#include <wx/html/helpctrl.h>
#include <wx/html/helpfrm.h>
#include <wx/log.h>
#include <wx/msgdlg.h>

wxString FindHelpBook(const wxString& strExeDir)
{
    wxFileName installed(strExeDir + "/../share/taktwerk", HELP_BOOK_NAME);
    installed.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE);
    if (installed.FileExists())
        return installed.GetFullPath();
    return wxFileName(strExeDir, HELP_BOOK_NAME).GetFullPath();
}

CHelpBook::CHelpBook() : m_pController(nullptr)
{
}

CHelpBook::~CHelpBook()
{
    delete m_pController;
}

bool CHelpBook::Show(const wxString& strBookPath, wxWindow* pParent, const char* pszPage)
{
    if (!wxFileName::FileExists(strBookPath)) {
        wxMessageBox(wxString::Format(wxString::FromUTF8(LoadStringResource(IDS_MANUAL_MISSING)), strBookPath),
                     wxString::FromUTF8(LoadStringResource(IDS_MESSAGE_CAPTION)), wxOK | wxICON_WARNING, pParent);
        return false;
    }
    // The book is a zip archive.
    static bool s_bArchives = false;
    if (!s_bArchives) {
        wxFileSystem::AddHandler(new wxArchiveFSHandler);
        s_bArchives = true;
    }
    // Its own top-level window, so the main frame going does not pull it
    // away from under the controller; the frame closes it instead.
    if (!m_pController)
        m_pController = new wxHtmlHelpController(wxHF_DEFAULT_STYLE);
    if (m_loaded.Index(strBookPath) == wxNOT_FOUND) {
        wxLogNull quiet; // the reason is ours to tell
        if (!m_pController->AddBook(wxFileName(strBookPath), false)) {
            wxMessageBox(wxString::Format(wxString::FromUTF8(LoadStringResource(IDS_MANUAL_UNREADABLE)), strBookPath),
                         wxString::FromUTF8(LoadStringResource(IDS_MESSAGE_CAPTION)), wxOK | wxICON_WARNING, pParent);
            return false;
        }
        m_loaded.Add(strBookPath);
    }
    const bool bNewWindow = !GetWindow();
    const bool bShown = pszPage ? m_pController->Display(wxString::FromUTF8(pszPage)) : m_pController->DisplayContents();
    // Room for a page's screenshot of the whole window beside the contents
    // (wx opens it at 700 x 480, which cuts that off), within the screen.
    if (wxWindow* pWindow = GetWindow(); pWindow && bNewWindow) {
        const wxRect screen = wxGetClientDisplayRect();
        pWindow->SetSize(std::min(980, screen.width * 9 / 10), std::min(720, screen.height * 9 / 10));
    }
    return bShown;
}

wxWindow* CHelpBook::GetWindow() const
{
    return m_pController ? m_pController->GetFrame() : nullptr;
}

void CHelpBook::Close()
{
    if (wxWindow* pWindow = GetWindow())
        pWindow->Close(true);
}
