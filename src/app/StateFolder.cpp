#include "app/StateFolder.h"

#include <wx/filename.h>
#include <wx/utils.h>

wxString GetStateFolder()
{
    wxString base;
    if (!wxGetEnv("XDG_STATE_HOME", &base) || base.empty() || !wxIsAbsolutePath(base))
        base = wxFileName::GetHomeDir() + "/.local/state";
    return base + "/TAKTwerk";
}

bool MakeStateFolder()
{
    wxString dir = GetStateFolder();
    return wxFileName::DirExists(dir) || wxFileName::Mkdir(dir, 0700, wxPATH_MKDIR_FULL);
}
