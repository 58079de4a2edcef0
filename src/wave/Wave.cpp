#include "wave/Wave.h"

#include "mmio/Mmio.h"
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

// Copies the "fmt " chunk the reader stands in. A chunk that claims more than
// the image holds gives only what is there.
WAVEFORMATEX* ReadFormat(CRiffStream& riff)
{
    DWORD cbRead = Smaller(riff.GetChunkSize(), BytesLeft(riff));
    std::unique_ptr<BYTE[]> held(new BYTE[cbRead ? cbRead : 1]);
    cbRead = riff.Read(held.get(), cbRead);
    return NewFormatRecord(held.get(), cbRead);
}

// An INFO item's text: its bytes up to the first zero, or all of them.
void ReadInfoItem(CRiffStream& riff, CWave& wave, const char* pszId)
{
    DWORD cb = Smaller(riff.GetChunkSize(), BytesLeft(riff));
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

void CWave::Stop()
{
    // Playback and recording windows own m_pDevice once they exist; until
    // then there is nothing to end but the mode.
    m_nDeviceMode = WAVE_DEVICE_IDLE;
}

BOOL CWave::LoadFromMemory(const void* pImage, DWORD cbImage)
{
    Reset();
    CMemoryBlock* pBlock = new CMemoryBlock(const_cast<void*>(pImage), cbImage, FALSE, FALSE);
    CRiffStream riff(new CBlockStream(pBlock, TRUE), TRUE);
    BOOL bOk = pImage && riff.IsOpen() == 1 && riff.Descend(mmioStringToFOURCC("WAVE", 0), DESCEND_FORM) &&
               riff.Descend(mmioStringToFOURCC("fmt ", 0), DESCEND_CHUNK);
    if (bOk) {
        m_pFormat = ReadFormat(riff);
        riff.Ascend();
        bOk = riff.Descend(mmioStringToFOURCC("data", 0), DESCEND_CHUNK);
    }
    if (bOk) {
        DWORD dwPos = riff.Seek(0, STREAM_SEEK_CUR);
        m_cbData = riff.GetChunkSize();
        m_pData = (BYTE*)pImage + dwPos;
        bOk = (ULONGLONG)dwPos + m_cbData <= cbImage;
    }
    if (!bOk) {
        Reset();
        return FALSE;
    }
    m_nFormatCode = GetPcmFormatCode(m_pFormat);
    m_nState = WAVE_LOADED;
    riff.Ascend();
    ReadInfoList(riff, *this);
    return TRUE;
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
