// Walks the chunks of a RIFF image through a seekable source stream, keeping
// a stack of the chunks it has entered.
#pragma once

#include "platform/shared/PointerList.h"
#include "wave/WaveStream.h"

#define DESCEND_FORM 0
#define DESCEND_CHUNK 1
#define DESCEND_LIST 2

#define CHUNK_FORM 0
#define CHUNK_PLAIN 1
#define CHUNK_LIST 2

struct ChunkFrame
{
    LONG nType;
    DWORD dwStart; // data start; for the form and a LIST, the offset of the type field
    DWORD cbSize;  // the header's size field
};

class CRiffStream : public CWaveStream
{
public:
    CRiffStream(CWaveStream* pSource, BOOL bOwnsSource);
    ~CRiffStream() override;

    BOOL Descend(FOURCC fccId, int nKind);
    BOOL Ascend();
    DWORD GetChunkSize();

    DWORD Read(void* pBuffer, DWORD cbWanted) override;
    DWORD Write(const void* pBuffer, DWORD cbGiven) override;
    DWORD Seek(LONG lOffset, int nOrigin) override;
    BOOL IsEOF() override;
    DWORD GetCaps() override;
    DWORD GetLength() override;

    CPointerList m_lstChunks;
    CWaveStream* m_pSource;
    BOOL m_bOwnsSource;

private:
    ChunkFrame* Top() const;
    BOOL DescendForm(FOURCC fccId);
    BOOL DescendInside(FOURCC fccId, int nKind);
    BOOL ReadDword(DWORD* pdw);
    void Push(LONG nType, DWORD dwStart, DWORD cbSize);
};
