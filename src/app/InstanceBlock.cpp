#include "app/InstanceBlock.h"

#include "app/DrumEditorApp.h"
#include "app/StateFolder.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <unistd.h>
#include <wx/dir.h>
#include <wx/ffile.h>
#include <wx/filename.h>

namespace {

volatile DWORD* Word(BYTE* pBlock, int nWord)
{
    return reinterpret_cast<volatile DWORD*>(pBlock) + nWord;
}

wxString HandOverFolder()
{
    return GetStateFolder() + "/open";
}

bool ProcessIsAlive(DWORD dwPid)
{
    return dwPid != 0 && (kill((pid_t)dwPid, 0) == 0 || errno == EPERM);
}

} // namespace

std::string InstanceBlockName(const std::string& strBase)
{
    std::string key = (CDrumEditorApp::GetSettingsPath() + "\n" + GetStateFolder()).utf8_string();
    // FNV-1a: short, stable across runs and builds.
    unsigned long long h = 1469598103934665603ULL;
    for (unsigned char c : key) {
        h ^= c;
        h *= 1099511628211ULL;
    }
    char szHash[20];
    std::snprintf(szHash, sizeof(szHash), "%016llx", h);
    return (strBase.empty() ? std::string("TAKTwerk") : strBase) + "-" + szHash;
}

BOOL ClaimInstanceBlock(BYTE* pBlock)
{
    DWORD dwSelf = (DWORD)getpid();
    for (;;) {
        DWORD dwOwner = __atomic_load_n(Word(pBlock, INSTANCE_WORD_OWNER), __ATOMIC_SEQ_CST);
        if (dwOwner == dwSelf)
            return TRUE;
        if (ProcessIsAlive(dwOwner))
            return FALSE;
        if (__atomic_compare_exchange_n(Word(pBlock, INSTANCE_WORD_OWNER), &dwOwner, dwSelf, false, __ATOMIC_SEQ_CST,
                                        __ATOMIC_SEQ_CST))
            return TRUE;
    }
}

void RequestRaise(BYTE* pBlock)
{
    __atomic_store_n(Word(pBlock, INSTANCE_WORD_RAISE), 1u, __ATOMIC_SEQ_CST);
}

BOOL TakeRaiseRequest(BYTE* pBlock)
{
    return __atomic_exchange_n(Word(pBlock, INSTANCE_WORD_RAISE), 0u, __ATOMIC_SEQ_CST) != 0;
}

BOOL HandOverFile(const wxString& strPath)
{
    wxString dir = HandOverFolder();
    if (!MakeStateFolder() || (!wxFileName::DirExists(dir) && !wxFileName::Mkdir(dir, 0700)))
        return FALSE;
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    wxString name = wxString::Format("%012lld%09ld-%d", (long long)ts.tv_sec, ts.tv_nsec, (int)getpid());
    wxString temp = dir + "/." + name;
    wxFFile file(temp, "wb");
    if (!file.IsOpened())
        return FALSE;
    wxScopedCharBuffer utf8 = strPath.utf8_str();
    bool bWritten = file.Write(utf8.data(), utf8.length()) == utf8.length() && file.Close();
    if (!bWritten || !wxRenameFile(temp, dir + "/" + name)) {
        wxRemoveFile(temp);
        return FALSE;
    }
    return TRUE;
}

std::vector<wxString> TakeHandedOverFiles()
{
    std::vector<wxString> names, paths;
    if (!wxFileName::DirExists(HandOverFolder()))
        return paths;
    wxDir dir(HandOverFolder());
    if (!dir.IsOpened())
        return paths;
    wxString name;
    for (bool b = dir.GetFirst(&name, wxEmptyString, wxDIR_FILES); b; b = dir.GetNext(&name))
        names.push_back(name);
    std::sort(names.begin(), names.end());
    for (const wxString& n : names) {
        wxString full = HandOverFolder() + "/" + n;
        wxFFile file(full, "rb");
        wxString content;
        if (file.IsOpened() && file.ReadAll(&content, wxConvUTF8))
            paths.push_back(content);
        file.Close();
        wxRemoveFile(full);
    }
    return paths;
}
