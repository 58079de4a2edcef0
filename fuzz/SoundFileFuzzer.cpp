// Bytes in, sniffed and opened as FLAC, Ogg, AIFF, CAF or MP3 through
// libsndfile from memory, every frame decoded at 16 and at 24 bits and
// through a converter to a row's format, with a seek on the way. The
// sanitizers do the checking.
#include "wave/BlockStream.h"
#include "wave/FormatConverter.h"
#include "wave/SndFileStream.h"
#include "wave/WaveFormat.h"

// Enough to go through a few seconds of a small file; more only costs time.
static const DWORD kMaxOutput = 1u << 20;

static void ReadAll(CWaveStream& stream)
{
    static BYTE s_abOut[1 << 14];
    DWORD cbDone = 0, cb;
    while (cbDone < kMaxOutput && (cb = stream.Read(s_abOut, sizeof(s_abOut))) != 0)
        cbDone += cb;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t cbData)
{
    if (cbData > 0x7FFFFFFF)
        return 0;
    if (SniffSoundFile(pData, (DWORD)cbData) == SOUNDFILE_NONE)
        return 0;
    for (WORD wBits : {16, 24}) {
        auto* pBlock = new CMemoryBlock(const_cast<uint8_t*>(pData), (DWORD)cbData, FALSE, TRUE);
        CSndFileStream sound(new CBlockStream(pBlock, TRUE), TRUE, wBits);
        if (!sound.IsOpen())
            return 0;
        sound.GetLength();
        sound.Seek((LONG)(sound.GetLength() / 2), STREAM_SEEK_SET);
        sound.Read(nullptr, 0);
        sound.Seek(0, STREAM_SEEK_SET);
        if (wBits == 24) {
            ReadAll(sound);
            continue;
        }
        WAVEFORMATEX wfxRow;
        InitPcmFormat(&wfxRow, 22050, 16, sound.GetFormat()->nChannels == 1 ? 1 : 2);
        CFormatConverter conv(sound.GetFormat(), &wfxRow, &sound, FALSE);
        ReadAll(conv);
    }
    return 0;
}
