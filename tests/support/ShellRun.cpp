#include "ShellRun.h"

#include "TestFiles.h"

#include <cstdlib>
#include <sys/wait.h>

namespace testsupport {

RunResult RunShell(const std::string& strCommand)
{
    static const std::string s_strDir = ScratchDir("shellrun");
    const std::string strOut = s_strDir + "/stdout", strErr = s_strDir + "/stderr";
    int nStatus = system(("{ " + strCommand + "; } >" + strOut + " 2>" + strErr + " </dev/null").c_str());
    return {WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1, SlurpText(strOut), SlurpText(strErr)};
}

} // namespace testsupport
