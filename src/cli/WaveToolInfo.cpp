#include "cli/WaveTool.h"

#include "platform/acm/AcmFormat.h"

#include <cstdio>

namespace {

// An extensible record names its real format in the first word of its GUID.
std::string SubFormatText(const WAVEFORMATEX* pwfx)
{
    const BYTE* pExtra = pwfx->wFormatTag == WAVE_FORMAT_EXTENSIBLE ? GetFormatExtra(pwfx, 22) : nullptr;
    if (!pExtra)
        return "";
    char sz[64];
    WORD wSub = ReadLe16(pExtra + 6);
    snprintf(sz, sizeof(sz), " (0x%04X %s)", wSub, FormatTagName(wSub).c_str());
    return sz;
}

void PrintInfoTexts(const CWave& wave)
{
    for (int i = 0; i < WAVE_INFO_COUNT; i++) {
        if (wave.m_apInfo[i])
            printf("%s=%s\n", g_apszInfoIds[i], wave.m_apInfo[i]->c_str());
    }
}

// FLAC, Ogg, AIFF, CAF and MP3: no wave format record, but what the file
// says of itself; its tags under the INFO ids a wave file would use.
int PrintSoundFile(const CWaveInput& input)
{
    const SoundFileInfo& info = input.m_soundInfo;
    printf("format: %s\n", info.strFormat.c_str());
    printf("channels: %u\n", info.wChannels);
    printf("rate: %u Hz\n", info.dwRate);
    if (info.wBits)
        printf("bits: %u\n", info.wBits);
    else
        printf("bits: lossy (decoded to %u)\n", input.m_wave.m_pFormat->wBitsPerSample);
    printf("frames: %llu\n", (unsigned long long)info.nFrames);
    printf("duration: %.3f s\n", info.dwRate ? (double)info.nFrames / info.dwRate : 0.0);
    PrintInfoTexts(input.m_wave);
    return TOOL_OK;
}

} // namespace

int RunInfo(int argc, char** argv)
{
    if (argc != 1) {
        fputs("Usage: taktwerk-wave info FILE\n", stderr);
        return TOOL_USAGE;
    }
    CWaveInput input;
    std::string strError;
    if (!input.Open(argv[0], strError))
        return ToolError(strError);
    const CWave& wave = input.m_wave;
    if (input.m_bSoundFile)
        return PrintSoundFile(input);
    const WAVEFORMATEX* pwfx = wave.m_pFormat;
    DWORD dwFrames = CountFrames(input);
    double dSeconds = pwfx->nSamplesPerSec ? (double)dwFrames / pwfx->nSamplesPerSec : 0.0;
    printf("format: 0x%04X %s%s\n", pwfx->wFormatTag, FormatTagName(pwfx->wFormatTag).c_str(),
           SubFormatText(pwfx).c_str());
    printf("channels: %u\n", pwfx->nChannels);
    printf("rate: %u Hz\n", pwfx->nSamplesPerSec);
    printf("bits: %u\n", pwfx->wBitsPerSample);
    printf("block align: %u\n", pwfx->nBlockAlign);
    printf("bytes per second: %u\n", pwfx->nAvgBytesPerSec);
    printf("data bytes: %u\n", wave.m_cbData);
    printf("frames: %u\n", dwFrames);
    printf("duration: %.3f s\n", dSeconds);
    for (int i = 0; i < WAVE_INFO_COUNT; i++) {
        if (wave.m_apInfo[i])
            printf("%s=%s\n", g_apszInfoIds[i], wave.m_apInfo[i]->c_str());
    }
    return TOOL_OK;
}
