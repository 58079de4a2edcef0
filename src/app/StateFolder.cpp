#include "app/StateFolder.h"

#include "platform/kernel/PrivateFolder.h"

#include <cstdio>
#include <string>
#include <unistd.h>
#include <wx/filename.h>
#include <wx/utils.h>

wxString GetStateFolder()
{
    wxString base;
    if (!wxGetEnv("XDG_STATE_HOME", &base) || base.empty() || !wxIsAbsolutePath(base))
        base = wxFileName::GetHomeDir() + "/.local/state";
    return base + "/TAKTwerk";
}

int OpenStateFolder()
{
    std::string strPath = GetStateFolder().utf8_string();
    std::string strWhy;
    int fd = OpenPrivateFolder(strPath, strWhy);
    // Said once, not at every write the folder refuses.
    static std::string s_strWarned;
    if (fd < 0 && s_strWarned != strPath + "\n" + strWhy) {
        s_strWarned = strPath + "\n" + strWhy;
        std::fprintf(stderr, "TAKTwerk: the state folder \"%s\" %s; unsaved changes are not kept for recovery.\n",
                     strPath.c_str(), strWhy.c_str());
    }
    return fd;
}

bool MakeStateFolder()
{
    int fd = OpenStateFolder();
    if (fd < 0)
        return false;
    close(fd);
    return true;
}
