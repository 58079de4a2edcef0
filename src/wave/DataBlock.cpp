#include "wave/DataBlock.h"

#include "kernel/Kernel.h"
#include "resources/Resources.h"

#include <cerrno>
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

// A named mapping is a shared-memory object of this user. The first block to
// name it creates it from its file's contents (and writes them back when it
// lets go); any later one, in any process, gets the existing object.
void CMappedFile::MapShared(BOOL bCreate)
{
    std::string name = SharedMemoryName(m_strMapName);
    int oflags = m_bReadOnly ? O_RDONLY : O_RDWR;
    int fd = -1;
    BOOL bCreated = FALSE;
    if (bCreate && !m_bReadOnly) {
        fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        if (fd >= 0) {
            bCreated = TRUE;
            if (m_cbSize == 0 || ftruncate(fd, (off_t)m_cbSize) != 0) {
                close(fd);
                shm_unlink(name.c_str());
                return;
            }
        } else if (errno != EEXIST) {
            return;
        }
    }
    if (fd < 0)
        fd = shm_open(name.c_str(), oflags, 0600);
    if (fd < 0)
        return;
    struct stat st;
    if (fstat(fd, &st) != 0 || st.st_size <= 0 || st.st_uid != geteuid()) {
        close(fd);
        if (bCreated)
            shm_unlink(name.c_str());
        return;
    }
    size_t cb = (size_t)st.st_size;
    int prot = m_bReadOnly ? PROT_READ : (PROT_READ | PROT_WRITE);
    void* p = mmap(nullptr, cb, prot, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) {
        close(fd);
        if (bCreated)
            shm_unlink(name.c_str());
        return;
    }
    if (bCreated) {
        ssize_t got = pread(FdOf(m_hHandle), p, cb, 0);
        (void)got;
    }
    m_fdShared = fd;
    m_bCreatedShared = bCreated;
    m_hMapping = HandleOf(fd);
    m_pData = (BYTE*)p;
    m_cbMapped = cb;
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
            close(m_fdShared);
            if (m_bCreatedShared)
                shm_unlink(SharedMemoryName(m_strMapName).c_str());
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
