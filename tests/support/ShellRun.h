// Commands run through the shell as a user runs them: what the tool's tests
// use to run taktwerk-wave and the independent readers.
#pragma once

#include <string>

namespace testsupport {

// What a command left: its exit code (-1 when it did not exit) and what it
// wrote on stdout and stderr.
struct RunResult
{
    int nExit;
    std::string strOut, strErr;
};

// Runs a shell line (it may hold several commands) with no input, its
// output caught whole.
RunResult RunShell(const std::string& strCommand);

} // namespace testsupport
