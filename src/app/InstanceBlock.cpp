#include "app/InstanceBlock.h"

#include "app/DrumEditorApp.h"
#include "app/StateFolder.h"
#include "editor/PathText.h"
#include "platform/kernel/Kernel.h"
#include "platform/resources/Resources.h"
#include "res/ResourceIds.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/filename.h>

namespace {

// Bytes 4..7 of a block and of its backing file, so that only files of ours
// are ever taken for leftovers.
const char kMagic[4] = {'T', 'K', 'W', 'I'};

volatile ULONGLONG* OwnerWord(BYTE* pBlock)
{
    return reinterpret_cast<volatile ULONGLONG*>(pBlock + INSTANCE_OWNER_OFFSET);
}

wxString HandOverFolder()
{
    return GetStateFolder() + "/open";
}

// The owner recorded in a block file or its backing file; 0 for a file that
// is not one of ours (another's, no magic, the wrong size).
ULONGLONG ReadRecordedOwner(const std::string& path, BOOL bExactSize, time_t* ptModified)
{
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return 0;
    struct stat st;
    BYTE head[INSTANCE_OWNER_OFFSET + 8];
    ULONGLONG ullOwner = 0;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
        (bExactSize ? st.st_size == INSTANCE_BLOCK_SIZE : st.st_size >= INSTANCE_BLOCK_SIZE) &&
        pread(fd, head, sizeof(head), 0) == (ssize_t)sizeof(head) && std::memcmp(head + 4, kMagic, 4) == 0) {
        std::memcpy(&ullOwner, head + INSTANCE_OWNER_OFFSET, 8);
        *ptModified = st.st_mtime;
    }
    close(fd);
    return ullOwner;
}

std::vector<std::string> FolderEntries(const std::string& dir)
{
    std::vector<std::string> names;
    DIR* pDir = opendir(dir.c_str());
    if (!pDir)
        return names;
    while (dirent* pEntry = readdir(pDir))
        if (std::strcmp(pEntry->d_name, ".") != 0 && std::strcmp(pEntry->d_name, "..") != 0)
            names.push_back(pEntry->d_name);
    closedir(pDir);
    return names;
}

bool IsBlockName(const std::string& name, const std::string& strBase)
{
    std::string prefix = strBase + "-";
    if (name.size() != prefix.size() + 16 || name.compare(0, prefix.size(), prefix) != 0)
        return false;
    return std::all_of(name.begin() + (long)prefix.size(), name.end(), [](char c) { return std::isxdigit((unsigned char)c); });
}

// A backing file's name: "FB" and the six characters mkstemp picks.
bool IsBackingFileName(const std::string& name)
{
    return name.size() == 8 && name.compare(0, 2, "FB") == 0;
}

// Removes the files of a folder whose recorded owner no longer runs. A
// half-made block file (a leading dot) records nobody until it is filled,
// so one without an owner goes only when it is clearly old.
int RemoveDeadOwners(const std::string& dir, bool (*pfnMatches)(const std::string&, const std::string&),
                     const std::string& strBase, BOOL bExactSize)
{
    int nRemoved = 0;
    time_t tNow = time(nullptr);
    for (const std::string& name : FolderEntries(dir)) {
        bool bHalfMade = name[0] == '.';
        if (!pfnMatches(bHalfMade ? name.substr(1, name.rfind('.') - 1) : name, strBase))
            continue;
        std::string path = dir + "/" + name;
        time_t tModified = tNow;
        ULONGLONG ullOwner = ReadRecordedOwner(path, bExactSize, &tModified);
        bool bDead = ullOwner != 0 ? !IsInstanceOwnerRunning(ullOwner) : (bHalfMade && tNow - tModified > 60);
        if (bDead && unlink(path.c_str()) == 0)
            nRemoved++;
    }
    return nRemoved;
}

bool MatchesBackingFile(const std::string& name, const std::string&)
{
    return IsBackingFileName(name);
}

bool MatchesBlock(const std::string& name, const std::string& strBase)
{
    return IsBlockName(name, strBase);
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

ULONGLONG InstanceOwnerOfThisProcess()
{
    ULONGLONG ullStart = 0;
    GetLiveProcessStart((DWORD)getpid(), &ullStart);
    return ((ULONGLONG)(DWORD)getpid() << 32) | (ullStart & 0xFFFFFFFFu);
}

ULONGLONG GetInstanceOwner(const BYTE* pBlock)
{
    return __atomic_load_n(reinterpret_cast<const ULONGLONG*>(pBlock + INSTANCE_OWNER_OFFSET), __ATOMIC_SEQ_CST);
}

BOOL IsInstanceOwnerRunning(ULONGLONG ullOwner)
{
    ULONGLONG ullStart = 0;
    if (!GetLiveProcessStart((DWORD)(ullOwner >> 32), &ullStart))
        return FALSE;
    return (ullStart & 0xFFFFFFFFu) == (ullOwner & 0xFFFFFFFFu);
}

BOOL WriteInstanceRecord(const std::string& strFile)
{
    BYTE record[INSTANCE_BLOCK_SIZE] = {};
    std::memcpy(record + 4, kMagic, 4);
    ULONGLONG ullSelf = InstanceOwnerOfThisProcess();
    std::memcpy(record + INSTANCE_OWNER_OFFSET, &ullSelf, 8);
    int fd = open(strFile.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return FALSE;
    bool bWritten = pwrite(fd, record, sizeof(record), 0) == (ssize_t)sizeof(record);
    return close(fd) == 0 && bWritten;
}

BOOL ClaimInstanceBlock(BYTE* pBlock)
{
    ULONGLONG ullSelf = InstanceOwnerOfThisProcess();
    for (;;) {
        ULONGLONG ullOwner = GetInstanceOwner(pBlock);
        if (ullOwner == ullSelf)
            return TRUE;
        if (ullOwner != 0 && IsInstanceOwnerRunning(ullOwner))
            return FALSE;
        if (__atomic_compare_exchange_n(OwnerWord(pBlock), &ullOwner, ullSelf, false, __ATOMIC_SEQ_CST,
                                        __ATOMIC_SEQ_CST))
            return TRUE;
    }
}

void RequestRaise(BYTE* pBlock)
{
    __atomic_store_n(reinterpret_cast<volatile DWORD*>(pBlock) + INSTANCE_WORD_RAISE, 1u, __ATOMIC_SEQ_CST);
}

BOOL TakeRaiseRequest(BYTE* pBlock)
{
    return __atomic_exchange_n(reinterpret_cast<volatile DWORD*>(pBlock) + INSTANCE_WORD_RAISE, 0u,
                               __ATOMIC_SEQ_CST) != 0;
}

CInstanceStartLock::CInstanceStartLock() : m_fd(-1)
{
    std::string dir = GetSharedFolder();
    if (dir.empty())
        return;
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    // Another start holds it for a few milliseconds; one that is stopped
    // or stuck must not keep this one from starting.
    for (int nWait = 0; nWait < 250; nWait++) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            m_fd = fd;
            return;
        }
        if (errno != EWOULDBLOCK && errno != EINTR)
            break;
        Sleep(20);
    }
    std::fprintf(stderr, "TAKTwerk: another start keeps %s locked; going on without the lock.\n", dir.c_str());
    close(fd);
}

CInstanceStartLock::~CInstanceStartLock()
{
    if (m_fd >= 0)
        close(m_fd);
}

int RemoveInstanceLeftovers(BOOL bBlocks)
{
    int nRemoved = 0;
    std::string temp = GetTempDirectory();
    nRemoved += RemoveDeadOwners(temp, MatchesBackingFile, "", TRUE);
    if (temp != "/tmp")
        nRemoved += RemoveDeadOwners("/tmp", MatchesBackingFile, "", TRUE);
    if (bBlocks) {
        std::string strBase = InstanceBlockName(LoadStringResource(IDS_INSTANCE_BLOCK));
        strBase.resize(strBase.size() - 17);
        std::string dir = GetSharedFolder();
        if (!dir.empty())
            nRemoved += RemoveDeadOwners(dir, MatchesBlock, strBase, FALSE);
    }
    return nRemoved;
}

void RemoveOwnInstanceFiles(const std::string& strBlockFile, const std::string& strBackingFile)
{
    time_t tModified = 0;
    if (!strBlockFile.empty() && ReadRecordedOwner(strBlockFile, FALSE, &tModified) == InstanceOwnerOfThisProcess())
        unlink(strBlockFile.c_str());
    if (!strBackingFile.empty())
        unlink(strBackingFile.c_str());
}

BOOL HandOverFile(const std::string& strPath)
{
    wxString dir = HandOverFolder();
    if (strPath.empty() || strPath.size() > HANDOVER_MAX_BYTES || !MakeStateFolder() ||
        (!wxFileName::DirExists(dir) && !wxFileName::Mkdir(dir, 0700)))
        return FALSE;
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    char szName[64];
    std::snprintf(szName, sizeof(szName), "%012lld%09ld-%d", (long long)ts.tv_sec, ts.tv_nsec, (int)getpid());
    std::string folder = dir.utf8_string();
    std::string temp = folder + "/." + szName;
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return FALSE;
    bool bWritten = write(fd, strPath.data(), strPath.size()) == (ssize_t)strPath.size();
    bWritten = close(fd) == 0 && bWritten;
    if (!bWritten || rename(temp.c_str(), (folder + "/" + szName).c_str()) != 0) {
        unlink(temp.c_str());
        return FALSE;
    }
    return TRUE;
}

std::vector<wxString> TakeHandedOverFiles()
{
    std::vector<wxString> paths;
    std::string dir = HandOverFolder().utf8_string();
    std::vector<std::string> names = FolderEntries(dir);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        if (name[0] == '.')
            continue; // still being written
        std::string full = dir + "/" + name;
        // Never waits on a pipe, never follows a link, never reads more
        // than a path can be.
        int fd = open(full.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        struct stat st;
        std::string bytes;
        const char* pszRefused = nullptr;
        if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
            pszRefused = "is not a regular file";
        else if (st.st_size > HANDOVER_MAX_BYTES)
            pszRefused = "is too long to hold a path";
        else {
            bytes.resize(HANDOVER_MAX_BYTES + 1);
            ssize_t n = pread(fd, &bytes[0], bytes.size(), 0);
            bytes.resize(n > 0 ? (size_t)n : 0);
            if (bytes.size() > HANDOVER_MAX_BYTES)
                pszRefused = "is too long to hold a path";
        }
        if (fd >= 0)
            close(fd);
        if (pszRefused)
            std::fprintf(stderr, "TAKTwerk: the hand-over file %s %s; it is ignored.\n", full.c_str(), pszRefused);
        else if (!bytes.empty() && bytes.find('\0') == std::string::npos)
            paths.push_back(PathFromBytes(bytes));
        unlink(full.c_str());
    }
    return paths;
}
