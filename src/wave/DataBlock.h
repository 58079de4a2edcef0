// Data blocks: a pointer and a size over memory that lies elsewhere (caller
// memory, a mapped or shared file, a module resource), with a lock count so a
// mapped file can be unmapped while nobody reads it.
#pragma once

#include "platform/wintypes.h"
#include "wave/WaveString.h"

#include <string>

#define BLOCK_NONE 0
#define BLOCK_MEMORY 1
#define BLOCK_READ_FILE 2
#define BLOCK_MAPPED_FILE 3
#define BLOCK_RESOURCE 4

class CDataBlock
{
public:
    CDataBlock();
    virtual ~CDataBlock();
    // m_pData is valid only between Lock and Unlock and may move between two
    // Locks; only mapped files give these any work.
    virtual void Lock();
    virtual void Unlock();

    int m_nBlockKind;
    DWORD m_cbSize;
    BYTE* m_pData;
    int m_nLocks;
    BOOL m_bReadOnly;
    HANDLE m_hHandle;

private:
    CDataBlock(const CDataBlock&) = delete;
    CDataBlock& operator=(const CDataBlock&) = delete;
};

class CMemoryBlock : public CDataBlock
{
public:
    // With bOwned the memory is fixed global memory that the block frees.
    CMemoryBlock(void* pData, DWORD cbSize, BOOL bOwned, BOOL bReadOnly);
    ~CMemoryBlock() override;
};

class CMappedFile : public CDataBlock
{
public:
    // New file (pszFile, cbCreate > 0), existing file (pszFile, cbCreate 0),
    // or only a name (pszFile NULL) that reaches a mapping someone else made.
    CMappedFile(DWORD cbCreate, const char* pszFile, BOOL bTemporary, const char* pszMapName,
                BOOL bReadOnly, BOOL bSequential);
    ~CMappedFile() override;
    void Lock() override;
    void Unlock() override;

    HANDLE m_hMapping;
    CWaveString m_strMapName;

private:
    void MapFile();
    void ReadWhole();
    void MapShared(BOOL bCreate);
    int CreateSharedFile(const std::string& path);
    void MapSharedFile(int fd, BOOL bCreated, const std::string& path);
    void RemoveSharedFile();
    void CloseFile();

    CWaveString m_strFilePath; // deleted on close when temporary
    BOOL m_bDeleteOnClose;
    BOOL m_bSequential;
    size_t m_cbMapped;
    int m_fdShared;           // the shared-memory object while mapped, else -1
    BOOL m_bCreatedShared;    // this block made the shared object
    std::string m_strSharedPath; // the shared object's file while mapped
    BOOL m_bCopied;           // m_pData is a heap copy of a read-only file
};

// An existing file kept open to be read in pieces with pread (through a
// CFileStream) where they are used: nothing of it is mapped or held, so
// its size costs no memory, and a file another program cuts short ends the
// reads instead of killing us. m_pData stays NULL; m_cbSize is the size it
// had when it was opened.
class CReadOnlyFile : public CDataBlock
{
public:
    explicit CReadOnlyFile(const char* pszFile);
    ~CReadOnlyFile() override;
    // The descriptor, -1 when the file could not be opened.
    int GetFd() const;
};

class CResourceBlock : public CDataBlock
{
public:
    CResourceBlock(HINSTANCE hInstance, LPCSTR pszName, LPCSTR pszType);
};
