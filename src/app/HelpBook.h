// The manual: an HTML help book (contents, index and search) shown in a help
// window of the program's own; no browser or network is needed.
#pragma once

#include <wx/arrstr.h>
#include <wx/string.h>

class wxWindow;
class wxHtmlHelpController;

#define HELP_BOOK_NAME "taktwerk.htb"

// Where the book is for a program in strExeDir: the installed data folder
// (<prefix>/share/taktwerk beside <prefix>/bin) first, then the program's
// own folder (a build tree). When neither holds it, the program's folder.
wxString FindHelpBook(const wxString& strExeDir);

class CHelpBook
{
public:
    CHelpBook();
    ~CHelpBook();

    // Opens the help window at the contents; a missing or unreadable book
    // is reported and nothing else happens. FALSE when it did not open.
    // pszPage, when given, is the page to open at ("keyboard.html").
    bool Show(const wxString& strBookPath, wxWindow* pParent, const char* pszPage = nullptr);
    // The help window, while it is open.
    wxWindow* GetWindow() const;
    // Closes the help window; the controller stays until the program ends,
    // since the window still reaches it while it is being destroyed.
    void Close();

private:
    wxHtmlHelpController* m_pController;
    wxArrayString m_loaded; // books the controller holds
};
