// Bytes in, parsed as a wave image, every sample read through a converter to
// 16-bit PCM. The sanitizers do the checking.
#include "wave/BlockStream.h"
#include "wave/FormatConverter.h"
#include "wave/Wave.h"
#include "wave/WaveFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t cbData)
{
    CWave wave(1, nullptr);
    if (cbData > 0xFFFFFFFF || !wave.LoadFromMemory(pData, (DWORD)cbData))
        return 0;
    WORD wChannels = wave.m_pFormat->nChannels > 2 ? 2 : wave.m_pFormat->nChannels;
    WAVEFORMATEX wfxDst;
    InitPcmFormat(&wfxDst, (WORD)wave.m_pFormat->nSamplesPerSec, 16, wChannels ? wChannels : 1);
    SetFormatRate(&wfxDst, wave.m_pFormat->nSamplesPerSec);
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
