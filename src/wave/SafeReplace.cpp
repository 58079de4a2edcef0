#include "wave/SafeReplace.h"

#include "wave/FileUtil.h"
#include "wave/SaveTemp.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

mode_t UsualMode()
{
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

} // namespace

CSafeReplace::CSafeReplace() : m_nDirFd(-1), m_bOwnDirFd(false), m_fd(-1), m_bReplacing(false), m_bRenameFailed(false) {}

CSafeReplace::~CSafeReplace()
{
    Abandon();
}

bool CSafeReplace::Begin(const char* pszPath)
{
    Abandon();
    // Through a link the file it names is replaced, in its own folder.
    std::string strPath = ResolveSavePath(pszPath);
    size_t nSlash = strPath.rfind('/');
    std::string strDir = nSlash == std::string::npos ? "." : (nSlash == 0 ? "/" : strPath.substr(0, nSlash));
    std::string strName = nSlash == std::string::npos ? strPath : strPath.substr(nSlash + 1);
    int nDirFd = open(strDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (nDirFd < 0)
        return false;
    // Keep the permissions of the file we replace; a new file gets the usual ones.
    struct stat st;
    mode_t mode = fstatat(nDirFd, strName.c_str(), &st, 0) == 0 ? st.st_mode & 07777 : UsualMode();
    bool bBegun = BeginAt(nDirFd, strName.c_str(), mode);
    int nErr = errno;
    if (!bBegun) {
        close(nDirFd);
        errno = nErr;
        return false;
    }
    m_bOwnDirFd = true;
    m_strTarget = strPath;
    return true;
}

bool CSafeReplace::BeginAt(int nDirFd, const char* pszName, mode_t mode)
{
    Abandon();
    struct stat st;
    m_bReplacing = fstatat(nDirFd, pszName, &st, AT_SYMLINK_NOFOLLOW) == 0;
    RemoveStaleSaveTemps(nDirFd, pszName);
    m_fd = CreateSaveTemp(nDirFd, pszName, m_strTemp);
    if (m_fd < 0)
        return false;
    fchmod(m_fd, mode);
    m_nDirFd = nDirFd;
    m_bOwnDirFd = false;
    m_strName = pszName;
    m_strTarget = pszName;
    return true;
}

bool CSafeReplace::Write(const void* pData, size_t cbData)
{
    const char* p = static_cast<const char*>(pData);
    size_t cbPut = 0;
    while (cbPut < cbData) {
        ssize_t n = write(m_fd, p + cbPut, cbData - cbPut);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        cbPut += (size_t)n;
    }
    return true;
}

bool CSafeReplace::Commit()
{
    if (m_fd < 0) {
        errno = EBADF;
        return false;
    }
    int nErr = 0;
    m_bRenameFailed = false;
    if (m_bReplacing && fsync(m_fd) != 0)
        nErr = errno;
    if (close(m_fd) != 0 && nErr == 0)
        nErr = errno;
    m_fd = -1;
    if (nErr == 0 && renameat(m_nDirFd, m_strTemp.c_str(), m_nDirFd, m_strName.c_str()) != 0) {
        nErr = errno;
        m_bRenameFailed = true;
    }
    if (nErr == 0)
        m_strTemp.clear();
    Abandon();
    errno = nErr;
    return nErr == 0;
}

void CSafeReplace::Abandon()
{
    if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
    if (m_nDirFd >= 0 && !m_strTemp.empty())
        unlinkat(m_nDirFd, m_strTemp.c_str(), 0);
    m_strTemp.clear();
    if (m_bOwnDirFd && m_nDirFd >= 0)
        close(m_nDirFd);
    m_nDirFd = -1;
    m_bOwnDirFd = false;
}

int ReplaceFileWith(const char* pszPath, const void* pData, size_t cbData)
{
    CSafeReplace replace;
    if (!replace.Begin(pszPath) || !replace.Write(pData, cbData) || !replace.Commit())
        return errno ? errno : EIO;
    return 0;
}
