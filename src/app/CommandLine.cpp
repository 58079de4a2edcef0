#include "app/CommandLine.h"

#include "editor/PathText.h"

#include <climits>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::vector<std::string>& Arguments()
{
    static std::vector<std::string> s_args;
    return s_args;
}

} // namespace

void KeepCommandLine(int argc, char** argv)
{
    Arguments().assign(argv + (argc > 0 ? 1 : 0), argv + argc);
}

wxString GetPatternArgument()
{
    for (const std::string& strArg : Arguments()) {
        if (strArg.empty() || strArg[0] == '-')
            continue;
        std::string strPath = strArg;
        if (strPath[0] != '/') {
            char szDir[PATH_MAX];
            if (getcwd(szDir, sizeof(szDir)))
                strPath = std::string(szDir) + "/" + strPath;
        }
        return PathFromBytes(strPath);
    }
    return wxString();
}
