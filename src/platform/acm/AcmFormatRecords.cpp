// Building the format records the codecs write and the chooser offers.
#include "platform/acm/AcmFormat.h"

#include <cstring>

const short g_nMsAdpcmCoef[7][2] = {
    {256, 0}, {512, -256}, {0, 0}, {192, 64}, {240, 0}, {460, -208}, {392, -232},
};

static std::vector<BYTE> MakeRecord(WORD wTag, DWORD dwRate, WORD wBits, WORD nChannels, WORD nBlockAlign,
                                    DWORD dwAvg, WORD cbExtra)
{
    std::vector<BYTE> record(sizeof(WAVEFORMATEX) + cbExtra, 0);
    WAVEFORMATEX wfx = {wTag, nChannels, dwRate, dwAvg, nBlockAlign, wBits, cbExtra};
    std::memcpy(record.data(), &wfx, sizeof(wfx));
    return record;
}

std::vector<BYTE> MakePcmFormat(WORD wTag, DWORD dwRate, WORD wBits, WORD nChannels)
{
    WORD nBlockAlign = static_cast<WORD>(nChannels * wBits / 8);
    return MakeRecord(wTag, dwRate, wBits, nChannels, nBlockAlign, dwRate * nBlockAlign, 0);
}

// 256 bytes per channel up to 11025 Hz, doubling with each doubling of rate.
static WORD AdpcmBlockAlign(DWORD dwRate, WORD nChannels)
{
    DWORD nScale = dwRate <= 11025 ? 1 : (dwRate <= 22050 ? 2 : 4);
    return static_cast<WORD>(256 * nChannels * nScale);
}

std::vector<BYTE> MakeImaAdpcmFormat(DWORD dwRate, WORD nChannels)
{
    if (nChannels == 0)
        return MakeRecord(WAVE_FORMAT_IMA_ADPCM, dwRate, 4, 0, 0, 0, 2);
    WORD nBlockAlign = AdpcmBlockAlign(dwRate, nChannels);
    WORD nSamples = static_cast<WORD>((nBlockAlign - 4 * nChannels) * 8 / (4 * nChannels) + 1);
    DWORD dwAvg = static_cast<DWORD>(static_cast<ULONGLONG>(dwRate) * nBlockAlign / nSamples);
    std::vector<BYTE> record = MakeRecord(WAVE_FORMAT_IMA_ADPCM, dwRate, 4, nChannels, nBlockAlign, dwAvg, 2);
    WriteLe16(record.data() + sizeof(WAVEFORMATEX), nSamples);
    return record;
}

std::vector<BYTE> MakeMsAdpcmFormat(DWORD dwRate, WORD nChannels)
{
    if (nChannels == 0)
        return MakeRecord(WAVE_FORMAT_ADPCM, dwRate, 4, 0, 0, 0, 32);
    WORD nBlockAlign = AdpcmBlockAlign(dwRate, nChannels);
    WORD nSamples = static_cast<WORD>((nBlockAlign - 7 * nChannels) * 2 / nChannels + 2);
    DWORD dwAvg = static_cast<DWORD>(static_cast<ULONGLONG>(dwRate) * nBlockAlign / nSamples);
    std::vector<BYTE> record = MakeRecord(WAVE_FORMAT_ADPCM, dwRate, 4, nChannels, nBlockAlign, dwAvg, 32);
    BYTE* pExtra = record.data() + sizeof(WAVEFORMATEX);
    WriteLe16(pExtra, nSamples);
    WriteLe16(pExtra + 2, 7);
    for (int i = 0; i < 7; i++) {
        WriteLe16(pExtra + 4 + 4 * i, static_cast<WORD>(g_nMsAdpcmCoef[i][0]));
        WriteLe16(pExtra + 6 + 4 * i, static_cast<WORD>(g_nMsAdpcmCoef[i][1]));
    }
    return record;
}

std::vector<BYTE> MakeG711Format(WORD wTag, DWORD dwRate, WORD nChannels)
{
    return MakeRecord(wTag, dwRate, 8, nChannels, nChannels, dwRate * nChannels, 0);
}

std::vector<BYTE> MakeGsm610Format(DWORD dwRate)
{
    DWORD dwAvg = static_cast<DWORD>(static_cast<ULONGLONG>(dwRate) * 65 / 320);
    std::vector<BYTE> record = MakeRecord(WAVE_FORMAT_GSM610, dwRate, 0, 1, 65, dwAvg, 2);
    WriteLe16(record.data() + sizeof(WAVEFORMATEX), 320);
    return record;
}
