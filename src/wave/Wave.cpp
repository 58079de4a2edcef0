#include "wave/Wave.h"

#include "platform/mmio/Mmio.h"
#include "wave/BlockStream.h"
#include "wave/RiffStream.h"
#include "wave/WaveFormat.h"

#include <cstring>
#include <memory>

namespace {

DWORD Smaller(DWORD a, DWORD b)
{
    return a < b ? a : b;
}

// The bytes left in the image from the reader's current position.
DWORD BytesLeft(CRiffStream& riff)
{
    DWORD dwPos = riff.Seek(0, STREAM_SEEK_CUR);
    DWORD cbImage = riff.GetLength();
    return dwPos < cbImage ? cbImage - dwPos : 0;
}

// A format record is at most 18 bytes and a 16-bit count of extra bytes,
// and no INFO text needs more than this; a chunk that claims more is not
// read beyond it, so a damaged or hostile file costs no memory.
const DWORD kMaxFormatBytes = 18 + 0xFFFF;
const DWORD kMaxInfoBytes = 64 * 1024;

// Copies the "fmt " chunk the reader stands in. A chunk that claims more than
// the image holds gives only what is there.
WAVEFORMATEX* ReadFormat(CRiffStream& riff)
{
    DWORD cbRead = Smaller(Smaller(riff.GetChunkSize(), BytesLeft(riff)), kMaxFormatBytes);
    std::unique_ptr<BYTE[]> held(new BYTE[cbRead ? cbRead : 1]);
    cbRead = riff.Read(held.get(), cbRead);
    return NewFormatRecord(held.get(), cbRead);
}

// An INFO item's text: its bytes up to the first zero, or all of them.
void ReadInfoItem(CRiffStream& riff, CWave& wave, const char* pszId)
{
    DWORD cb = Smaller(Smaller(riff.GetChunkSize(), BytesLeft(riff)), kMaxInfoBytes);
    std::unique_ptr<char[]> text(new char[cb + 1]);
    cb = riff.Read(text.get(), cb);
    text[cb] = 0;
    wave.SetInfo(pszId, text.get());
}

void ReadInfoList(CRiffStream& riff, CWave& wave)
{
    if (!riff.Descend(mmioStringToFOURCC("INFO", 0), DESCEND_LIST))
        return;
    for (const char* pszId : g_apszInfoIds) {
        if (riff.Descend(mmioStringToFOURCC(pszId, 0), DESCEND_CHUNK)) {
            ReadInfoItem(riff, wave, pszId);
            riff.Ascend();
        }
    }
}

// The format, the data chunk's place and size, and the INFO texts; the
// caller decides where the sample bytes come from.
BOOL ReadLayout(CRiffStream& riff, CWave& wave, DWORD* pdwDataPos)
{
    BOOL bOk = riff.IsOpen() == 1 && riff.Descend(mmioStringToFOURCC("WAVE", 0), DESCEND_FORM) &&
               riff.Descend(mmioStringToFOURCC("fmt ", 0), DESCEND_CHUNK);
    if (bOk) {
        wave.m_pFormat = ReadFormat(riff);
        riff.Ascend();
        bOk = wave.m_pFormat && riff.Descend(mmioStringToFOURCC("data", 0), DESCEND_CHUNK);
    }
    if (!bOk)
        return FALSE;
    *pdwDataPos = riff.Seek(0, STREAM_SEEK_CUR);
    wave.m_cbData = riff.GetChunkSize();
    if ((ULONGLONG)*pdwDataPos + wave.m_cbData > riff.GetLength())
        return FALSE;
    riff.Ascend();
    ReadInfoList(riff, wave);
    return TRUE;
}

} // namespace

CWave::CWave(int nTag, const char* pszName)
    : m_nState(WAVE_EMPTY), m_nTag(nTag), m_pFormat(nullptr), m_cbData(0), m_pData(nullptr), m_nFormatCode(0),
      m_pBlock(nullptr), m_pDevice(nullptr), m_nDeviceMode(WAVE_DEVICE_IDLE), m_apInfo(),
      m_strName(pszName ? pszName : "")
{
}

CWave::~CWave()
{
    Reset();
}

void CWave::Reset()
{
    if (m_nDeviceMode == WAVE_DEVICE_PLAYING || m_nDeviceMode == WAVE_DEVICE_RECORDING)
        Stop();
    delete m_pBlock;
    m_nState = WAVE_EMPTY;
    m_pBlock = nullptr;
    m_pData = nullptr;
    m_nFormatCode = 0;
    m_cbData = 0;
    delete[] reinterpret_cast<BYTE*>(m_pFormat);
    m_pFormat = nullptr;
    m_nDeviceMode = WAVE_DEVICE_IDLE;
    m_pDevice = nullptr;
    ClearInfo();
}

BOOL CWave::LoadFromMemory(const void* pImage, DWORD cbImage)
{
    Reset();
    CMemoryBlock* pBlock = new CMemoryBlock(const_cast<void*>(pImage), cbImage, FALSE, FALSE);
    CRiffStream riff(new CBlockStream(pBlock, TRUE), TRUE);
    DWORD dwPos = 0;
    if (!pImage || !ReadLayout(riff, *this, &dwPos)) {
        Reset();
        return FALSE;
    }
    m_pData = (BYTE*)pImage + dwPos;
    m_nFormatCode = GetPcmFormatCode(m_pFormat);
    m_nState = WAVE_LOADED;
    return TRUE;
}

BOOL ReadWaveLayout(CWaveStream* pImage, CWave& wave, DWORD* pdwDataOffset)
{
    wave.Reset();
    CRiffStream riff(pImage, FALSE);
    if (!pImage || !ReadLayout(riff, wave, pdwDataOffset)) {
        wave.Reset();
        return FALSE;
    }
    wave.m_nFormatCode = GetPcmFormatCode(wave.m_pFormat);
    return TRUE;
}

std::string DiagnoseWaveImage(CWaveStream* pImage)
{
    CRiffStream riff(pImage, FALSE);
    if (!riff.Descend(MAKEFOURCC('W', 'A', 'V', 'E'), DESCEND_FORM))
        return "is not a wave file";
    if (!riff.Descend(MAKEFOURCC('f', 'm', 't', ' '), DESCEND_CHUNK))
        return "is damaged: it has no \"fmt \" chunk, or a chunk before it runs past the end of the file";
    riff.Ascend();
    // An empty "data" chunk that ends the file is a whole file with no sound
    // in it, which the RIFF reader does not find.
    DWORD cbImage = pImage->GetLength();
    BYTE abTail[8];
    if (cbImage >= 8 && pImage->Seek((LONG)(cbImage - 8), STREAM_SEEK_SET) == cbImage - 8 &&
        pImage->Read(abTail, 8) == 8 && std::memcmp(abTail, "data\0\0\0\0", 8) == 0)
        return "holds no sound: its \"data\" chunk is empty";
    if (!riff.Descend(MAKEFOURCC('d', 'a', 't', 'a'), DESCEND_CHUNK))
        return "is damaged: it has no \"data\" chunk, or a chunk before it runs past the end of the file";
    return "is cut short: its sound data runs past the end of the file";
}

BOOL CWave::ReleaseOwnBlock(CDataBlock* pBlock)
{
    if (!pBlock || pBlock != m_pBlock)
        return FALSE;
    m_pBlock = nullptr;
    return TRUE;
}

BOOL CWave::LoadFromBlock(CDataBlock* pBlock, BOOL bAdopt)
{
    if (!pBlock || !pBlock->m_pData)
        return FALSE;
    // Our own block would be deleted by the Reset before it is parsed; it
    // stays ours instead.
    BOOL bOurs = ReleaseOwnBlock(pBlock);
    BOOL bOk = LoadFromMemory(pBlock->m_pData, pBlock->m_cbSize);
    if (bAdopt || bOurs)
        m_pBlock = pBlock;
    return bOk;
}

BOOL CWave::AttachBlock(const WAVEFORMATEX* pwfx, CDataBlock* pBlock, BOOL bAdopt)
{
    if (!pBlock || !pBlock->m_pData || !pwfx)
        return FALSE;
    BOOL bOurs = ReleaseOwnBlock(pBlock);
    bAdopt = bAdopt || bOurs;
    Reset();
    m_pFormat = CopyWaveFormat(pwfx);
    m_pData = pBlock->m_pData;
    m_cbData = pBlock->m_cbSize;
    m_nFormatCode = GetPcmFormatCode(pwfx);
    m_nState = WAVE_LOADED;
    m_pBlock = bAdopt ? pBlock : new CMemoryBlock(pBlock->m_pData, pBlock->m_cbSize, FALSE, FALSE);
    return TRUE;
}
