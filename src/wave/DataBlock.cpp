#include "wave/DataBlock.h"

#include "platform/kernel/Kernel.h"
#include "platform/resources/Resources.h"

#include <cerrno>
#include <cstdio>
#include <vector>
#include <new>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int FdOf(HANDLE h)
{
    return (int)(intptr_t)h;
}

HANDLE HandleOf(int fd)
{
    return (HANDLE)(intptr_t)fd;
}

} // namespace

CDataBlock::CDataBlock()
    : m_nBlockKind(BLOCK_NONE), m_cbSize(0), m_pData(nullptr), m_nLocks(0), m_bReadOnly(FALSE),
      m_hHandle(nullptr)
{
}

CDataBlock::~CDataBlock() = default;

void CDataBlock::Lock()
{
}

void CDataBlock::Unlock()
{
}

CMemoryBlock::CMemoryBlock(void* pData, DWORD cbSize, BOOL bOwned, BOOL bReadOnly)
{
    m_nBlockKind = BLOCK_MEMORY;
    m_pData = (BYTE*)pData;
    m_cbSize = cbSize;
    m_bReadOnly = bReadOnly;
    m_hHandle = bOwned ? (HANDLE)pData : nullptr;
    m_nLocks = 1;
}

CMemoryBlock::~CMemoryBlock()
{
    if (m_hHandle)
        GlobalFree(m_hHandle);
}

CMappedFile::CMappedFile(DWORD cbCreate, const char* pszFile, BOOL bTemporary, const char* pszMapName,
                         BOOL bReadOnly, BOOL bSequential)
    : m_hMapping(nullptr), m_bDeleteOnClose(FALSE), m_bSequential(bSequential), m_cbMapped(0),
      m_fdShared(-1), m_bCreatedShared(FALSE), m_bCopied(FALSE)
{
    m_hHandle = INVALID_HANDLE_VALUE;
    m_strMapName = "";
    if (pszFile) {
        int fd;
        if (cbCreate != 0) {
            fd = open(pszFile, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (fd < 0)
                return;
            if (ftruncate(fd, (off_t)cbCreate) != 0) {
                close(fd);
                return;
            }
            m_cbSize = cbCreate;
            m_bReadOnly = FALSE;
        } else {
            fd = open(pszFile, (bReadOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC);
            if (fd < 0)
                return;
            struct stat st;
            if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > 0xFFFFFFFFLL) {
                close(fd);
                return;
            }
            m_cbSize = (DWORD)st.st_size;
            m_bReadOnly = bReadOnly;
        }
        m_hHandle = HandleOf(fd);
        m_strFilePath = pszFile;
        m_bDeleteOnClose = bTemporary;
        m_strMapName = pszMapName;
    } else {
        m_strMapName = pszMapName;
        m_bReadOnly = bReadOnly;
    }
    m_nBlockKind = BLOCK_MAPPED_FILE;
    m_nLocks = 0;
    Lock();
}

CMappedFile::~CMappedFile()
{
    if (m_nLocks > 1)
        m_nLocks = 1;
    Unlock();
    CloseFile();
}

void CMappedFile::CloseFile()
{
    if (m_hHandle == INVALID_HANDLE_VALUE)
        return;
    close(FdOf(m_hHandle));
    m_hHandle = INVALID_HANDLE_VALUE;
    if (m_bDeleteOnClose)
        unlink(m_strFilePath);
}

void CMappedFile::Lock()
{
    if (m_nLocks == 0) {
        if (m_hHandle != INVALID_HANDLE_VALUE) {
            if (m_strMapName.IsEmpty())
                MapFile();
            else
                MapShared(TRUE);
        } else if (!m_strMapName.IsEmpty()) {
            MapShared(FALSE);
        }
    }
    m_nLocks++;
}

void CMappedFile::MapFile()
{
    if (m_cbSize == 0)
        return; // an empty file has nothing to map
    if (m_bReadOnly)
        return ReadWhole();
    int prot = m_bReadOnly ? PROT_READ : (PROT_READ | PROT_WRITE);
    void* p = mmap(nullptr, m_cbSize, prot, MAP_SHARED, FdOf(m_hHandle), 0);
    if (p == MAP_FAILED)
        return;
    madvise(p, m_cbSize, m_bSequential ? MADV_SEQUENTIAL : MADV_RANDOM);
    m_hMapping = m_hHandle;
    m_pData = (BYTE*)p;
    m_cbMapped = m_cbSize;
}

// Another program may cut a file short while we read it, and a mapping of
// the lost pages would then kill us with SIGBUS. A file we only read is
// therefore read into memory, whole: that is for the callers that need all
// of it at once (a row's sound); a preview or a stream reads its pieces
// through CReadOnlyFile instead. Bytes that vanished read as zero.
void CMappedFile::ReadWhole()
{
    BYTE* p = new (std::nothrow) BYTE[m_cbSize]();
    if (!p)
        return;
    size_t cbDone = 0;
    while (cbDone < m_cbSize) {
        ssize_t n = pread(FdOf(m_hHandle), p + cbDone, m_cbSize - cbDone, (off_t)cbDone);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        cbDone += (size_t)n;
    }
    m_bCopied = TRUE;
    m_hMapping = m_hHandle;
    m_pData = p;
    m_cbMapped = m_cbSize;
}

namespace {

// The file of a named mapping, if it is one: a regular file of this user
// with something in it. Anything else under the name is not ours to use.
int OpenSharedFile(const std::string& path, BOOL bReadOnly, BOOL* pbForeign)
{
    *pbForeign = FALSE;
    int fd = open(path.c_str(), (bReadOnly ? O_RDONLY : O_RDWR) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *pbForeign = errno != ENOENT;
        return -1;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() || st.st_size <= 0) {
        close(fd);
        *pbForeign = TRUE;
        return -1;
    }
    return fd;
}

} // namespace

// A named mapping is a file in this user's private folder. The first block
// to name it fills a file of its own from its backing file and only then
// links it in under the name, so no other process ever sees it half made;
// any later block, in any process, gets the existing file. Something under
// the name that is not this user's block is never taken for one.
void CMappedFile::MapShared(BOOL bCreate)
{
    std::string path = SharedBlockPath(m_strMapName);
    if (path.empty()) {
        // No private folder: a block with a file of its own goes on unshared.
        if (bCreate)
            MapFile();
        return;
    }
    for (int nTry = 0; nTry < 4; nTry++) {
        BOOL bForeign = FALSE;
        int fd = OpenSharedFile(path, m_bReadOnly, &bForeign);
        if (fd >= 0) {
            MapSharedFile(fd, FALSE, path);
            return;
        }
        if (bForeign) {
            std::fprintf(stderr, "TAKTwerk: %s is not a shared block of this user; it is ignored.\n", path.c_str());
            // The folder is ours, so what lies in it can go.
            if (!bCreate || m_bReadOnly || unlink(path.c_str()) != 0) {
                if (bCreate)
                    MapFile();
                return;
            }
            continue;
        }
        if (!bCreate || m_bReadOnly)
            return;
        int nResult = CreateSharedFile(path);
        if (nResult >= 0)
            return;
        if (nResult != -EEXIST)
            break;
        // Another process linked its block in first: take that one.
    }
}

// Returns 0 when this block made and mapped the file, -EEXIST when another
// one appeared under the name first, else another negative errno.
int CMappedFile::CreateSharedFile(const std::string& path)
{
    if (m_cbSize == 0)
        return -EINVAL;
    std::vector<BYTE> contents(m_cbSize);
    size_t cbDone = 0;
    while (cbDone < m_cbSize) {
        ssize_t n = pread(FdOf(m_hHandle), contents.data() + cbDone, m_cbSize - cbDone, (off_t)cbDone);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        cbDone += (size_t)n;
    }
    std::string dir = path.substr(0, path.rfind('/') + 1);
    std::string temp = dir + "." + path.substr(dir.size()) + ".XXXXXX";
    std::vector<char> buf(temp.begin(), temp.end());
    buf.push_back(0);
    int fd = mkostemp(buf.data(), O_CLOEXEC);
    if (fd < 0)
        return -errno;
    temp = buf.data();
    // The file is written, not filled through the mapping: in a full folder
    // a mapped page without room behind it would end the program (SIGBUS).
    int nResult = posix_fallocate(fd, 0, (off_t)m_cbSize);
    if (nResult == 0 && pwrite(fd, contents.data(), m_cbSize, 0) != (ssize_t)m_cbSize)
        nResult = errno ? errno : EIO;
    void* p = MAP_FAILED;
    if (nResult == 0) {
        p = mmap(nullptr, m_cbSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (p == MAP_FAILED)
            nResult = errno;
    }
    if (nResult == 0 && link(temp.c_str(), path.c_str()) != 0)
        nResult = errno;
    unlink(temp.c_str());
    if (nResult != 0) {
        if (p != MAP_FAILED)
            munmap(p, m_cbSize);
        close(fd);
        return -nResult;
    }
    m_fdShared = fd;
    m_bCreatedShared = TRUE;
    m_strSharedPath = path;
    m_hMapping = HandleOf(fd);
    m_pData = (BYTE*)p;
    m_cbMapped = m_cbSize;
    return 0;
}

void CMappedFile::MapSharedFile(int fd, BOOL bCreated, const std::string& path)
{
    struct stat st;
    if (fstat(fd, &st) != 0 || st.st_size <= 0 || (unsigned long long)st.st_size > 0xFFFFFFFFULL) {
        close(fd);
        return;
    }
    size_t cb = (size_t)st.st_size;
    int prot = m_bReadOnly ? PROT_READ : (PROT_READ | PROT_WRITE);
    void* p = mmap(nullptr, cb, prot, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) {
        close(fd);
        return;
    }
    m_fdShared = fd;
    m_bCreatedShared = bCreated;
    m_strSharedPath = path;
    m_hMapping = HandleOf(fd);
    m_pData = (BYTE*)p;
    m_cbMapped = cb;
}

// The name is given up only while it is still this block's file.
void CMappedFile::RemoveSharedFile()
{
    struct stat stOurs, stNamed;
    if (fstat(m_fdShared, &stOurs) == 0 && lstat(m_strSharedPath.c_str(), &stNamed) == 0 &&
        stOurs.st_ino == stNamed.st_ino && stOurs.st_dev == stNamed.st_dev)
        unlink(m_strSharedPath.c_str());
}

void CMappedFile::Unlock()
{
    if (m_nLocks == 1) {
        if (m_pData) {
            if (m_bCreatedShared && !m_bReadOnly && m_hHandle != INVALID_HANDLE_VALUE) {
                ssize_t put = pwrite(FdOf(m_hHandle), m_pData, m_cbMapped, 0);
                (void)put;
            }
            if (m_bCopied)
                delete[] m_pData;
            else
                munmap(m_pData, m_cbMapped);
        }
        m_bCopied = FALSE;
        if (m_fdShared >= 0) {
            if (m_bCreatedShared)
                RemoveSharedFile();
            close(m_fdShared);
        }
        m_fdShared = -1;
        m_bCreatedShared = FALSE;
        m_cbMapped = 0;
        m_pData = nullptr;
        m_hMapping = nullptr;
    }
    m_nLocks--;
}

CReadOnlyFile::CReadOnlyFile(const char* pszFile)
{
    m_hHandle = HandleOf(-1);
    m_bReadOnly = TRUE;
    int fd = pszFile ? open(pszFile, O_RDONLY | O_CLOEXEC) : -1;
    struct stat st;
    if (fd < 0)
        return;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > 0xFFFFFFFFLL) {
        close(fd);
        return;
    }
    m_hHandle = HandleOf(fd);
    m_cbSize = (DWORD)st.st_size;
    m_nBlockKind = BLOCK_READ_FILE;
    m_nLocks = 1;
}

CReadOnlyFile::~CReadOnlyFile()
{
    if (GetFd() >= 0)
        close(GetFd());
}

int CReadOnlyFile::GetFd() const
{
    return FdOf(m_hHandle);
}

CResourceBlock::CResourceBlock(HINSTANCE hInstance, LPCSTR pszName, LPCSTR pszType)
{
    m_bReadOnly = TRUE;
    HRSRC hRes = FindResource(hInstance, pszName, pszType);
    HGLOBAL hData = hRes ? LoadResource(hInstance, hRes) : nullptr;
    void* p = hData ? LockResource(hData) : nullptr;
    if (!p)
        return;
    m_hHandle = (HANDLE)hRes;
    m_pData = (BYTE*)p;
    m_cbSize = SizeofResource(hInstance, hRes);
    m_nBlockKind = BLOCK_RESOURCE;
}
