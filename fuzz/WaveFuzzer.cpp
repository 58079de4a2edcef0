// Bytes in, parsed as a wave image, every sample read through a converter to
// 16-bit PCM; the same bytes walked with the multimedia file functions the
// way the sample loader walks them. The sanitizers do the checking.
#include "platform/mmio/Mmio.h"
#include "wave/BlockStream.h"
#include "wave/FormatConverter.h"
#include "wave/Wave.h"
#include "wave/WaveFormat.h"

#include <vector>

static void WalkWithMmio(const uint8_t* pData, size_t cbData)
{
    MMIOINFO info = {};
    info.fccIOProc = FOURCC_MEM;
    info.pchBuffer = (char*)pData;
    info.cchBuffer = (LONG)cbData;
    HMMIO h = mmioOpen(nullptr, &info, MMIO_READ | MMIO_EXCLUSIVE);
    if (!h)
        return;
    MMCKINFO riff = {}, ck = {};
    riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
    if (mmioDescend(h, &riff, nullptr, MMIO_FINDRIFF) == MMSYSERR_NOERROR) {
        ck.ckid = mmioFOURCC('f', 'm', 't', ' ');
        if (mmioDescend(h, &ck, &riff, MMIO_FINDCHUNK) == MMSYSERR_NOERROR) {
            std::vector<char> fmt(ck.cksize < 4096 ? ck.cksize : 4096);
            mmioRead(h, fmt.data(), (LONG)fmt.size());
            mmioAscend(h, &ck, 0);
        }
        ck.fccType = mmioFOURCC('I', 'N', 'F', 'O');
        MMCKINFO item = {};
        if (mmioDescend(h, &ck, &riff, MMIO_FINDLIST) == MMSYSERR_NOERROR) {
            while (mmioDescend(h, &item, &ck, 0) == MMSYSERR_NOERROR)
                mmioAscend(h, &item, 0);
        }
    }
    mmioClose(h, 0);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t cbData)
{
    if (cbData > 0x7FFFFFFF)
        return 0;
    WalkWithMmio(pData, cbData);
    CWave wave(1, nullptr);
    if (!wave.LoadFromMemory(pData, (DWORD)cbData))
        return 0;
    WORD wChannels = wave.m_pFormat->nChannels > 2 ? 2 : wave.m_pFormat->nChannels;
    WAVEFORMATEX wfxDst;
    InitPcmFormat(&wfxDst, wave.m_pFormat->nSamplesPerSec, 16, wChannels ? wChannels : 1);
    CBlockStream* pSource = new CBlockStream(new CMemoryBlock(wave.m_pData, wave.m_cbData, FALSE, TRUE), TRUE);
    CFormatConverter conv(wave.m_pFormat, &wfxDst, pSource, TRUE);
    static BYTE s_abOut[1 << 16];
    conv.GetLength();
    while (conv.Read(s_abOut, sizeof(s_abOut)) != 0) {
    }
    conv.Seek(0, STREAM_SEEK_SET);
    conv.Read(s_abOut, 1);
    return 0;
}
