// Replacing a file so that it is never seen half written: the new contents
// go to a temporary in the target's own folder (named as SaveTemp.h says),
// which takes the old file's permissions (a new file the usual ones), reaches
// the disk before the rename when it replaces a file that existed (a crash
// then could cost the old data; a new file needs no wait), and is renamed
// over the target. Through a symbolic link the file it names is replaced and
// the link stays. Whatever fails, the old file is left as it was and the
// temporary goes.
#pragma once

#include <string>
#include <sys/types.h>

class CSafeReplace
{
public:
    CSafeReplace();
    ~CSafeReplace(); // an unfinished replace is abandoned

    // Begins replacing pszPath. FALSE with errno set when the folder takes no
    // temporary; the target is then untouched.
    bool Begin(const char* pszPath);
    // The same for the entry pszName of the folder nDirFd (which stays the
    // caller's), with the permissions given; no link is followed.
    bool BeginAt(int nDirFd, const char* pszName, mode_t mode);

    // The temporary's descriptor, -1 when none is open.
    int GetFd() const { return m_fd; }
    // The file that is really replaced (links followed), for messages.
    const std::string& GetTarget() const { return m_strTarget; }

    // All of the bytes to the temporary; FALSE with errno set.
    bool Write(const void* pData, size_t cbData);
    // Syncs when it replaces a file, closes and renames over the target.
    // FALSE with errno set, and the temporary removed, when any of it fails.
    bool Commit();
    // Removes the temporary and leaves the target as it was.
    void Abandon();
    // The last Commit failed at the rename, after the contents were written.
    bool RenameFailed() const { return m_bRenameFailed; }

private:
    CSafeReplace(const CSafeReplace&) = delete;
    CSafeReplace& operator=(const CSafeReplace&) = delete;

    int m_nDirFd;     // the target's folder
    bool m_bOwnDirFd; // opened by Begin, closed here
    int m_fd;
    bool m_bReplacing; // the target existed when the replace began
    bool m_bRenameFailed;
    std::string m_strTarget, m_strName, m_strTemp;
};

// Replaces pszPath with the bytes in one go; 0, or the errno of what failed.
int ReplaceFileWith(const char* pszPath, const void* pData, size_t cbData);
