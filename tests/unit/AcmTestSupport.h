// Running buffers through the codec service the way the pipeline's stages
// do: fixed chunks, whole blocks while input remains, then the final piece.
#pragma once

#include "platform/acm/Acm.h"

#include <cstring>
#include <vector>

inline WAVEFORMATEX PcmFormat(WORD wTag, DWORD dwRate, WORD wBits, WORD nChannels)
{
    WORD nAlign = static_cast<WORD>(nChannels * wBits / 8);
    return WAVEFORMATEX{wTag, nChannels, dwRate, dwRate * nAlign, nAlign, wBits, 0};
}

inline WAVEFORMATEX Pcm16(DWORD dwRate, WORD nChannels)
{
    return PcmFormat(WAVE_FORMAT_PCM, dwRate, 16, nChannels);
}

inline const WAVEFORMATEX* AsFormat(const std::vector<BYTE>& record)
{
    return reinterpret_cast<const WAVEFORMATEX*>(record.data());
}

inline std::vector<BYTE> FormatBytes(const WAVEFORMATEX& wfx)
{
    const BYTE* p = reinterpret_cast<const BYTE*>(&wfx);
    return std::vector<BYTE>(p, p + sizeof(wfx));
}

template <typename T> std::vector<BYTE> ToBytes(const std::vector<T>& values)
{
    std::vector<BYTE> bytes(values.size() * sizeof(T));
    std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

template <typename T> std::vector<T> FromBytes(const std::vector<BYTE>& bytes)
{
    std::vector<T> values(bytes.size() / sizeof(T));
    std::memcpy(values.data(), bytes.data(), values.size() * sizeof(T));
    return values;
}

// Converts the whole input in chunks of cbChunk source bytes; carries what a
// call left unused into the next, and sends the rest without the block-align
// flag at the end. Checks on the way that no call overruns the size the
// service promised. Returns the first failure, or MMSYSERR_NOERROR.
inline MMRESULT ConvertAll(const WAVEFORMATEX* pwfxSrc, const WAVEFORMATEX* pwfxDst, const std::vector<BYTE>& input,
                           DWORD cbChunk, std::vector<BYTE>& output, bool* pbOverran = nullptr)
{
    output.clear();
    HACMSTREAM has = nullptr;
    MMRESULT mmr = acmStreamOpen(&has, nullptr, pwfxSrc, pwfxDst, nullptr, 0, 0, ACM_STREAMOPENF_NONREALTIME);
    if (mmr != MMSYSERR_NOERROR)
        return mmr;
    DWORD cbDst = 0;
    mmr = acmStreamSize(has, cbChunk, &cbDst, ACM_STREAMSIZEF_SOURCE);
    if (mmr != MMSYSERR_NOERROR) {
        acmStreamClose(has, 0);
        return mmr;
    }
    // A guard zone behind the promised size shows an overrun.
    std::vector<BYTE> src(cbChunk), dst(cbDst + 4096, 0xA5);
    ACMSTREAMHEADER ash = {};
    ash.cbStruct = 84;
    ash.pbSrc = src.data();
    ash.cbSrcLength = cbChunk;
    ash.pbDst = dst.data();
    ash.cbDstLength = cbDst;
    mmr = acmStreamPrepareHeader(has, &ash, 0);
    size_t pos = 0, cbCarry = 0;
    bool bDone = mmr != MMSYSERR_NOERROR;
    while (!bDone) {
        size_t cbNew = std::min<size_t>(cbChunk - cbCarry, input.size() - pos);
        std::memcpy(src.data() + cbCarry, input.data() + pos, cbNew);
        pos += cbNew;
        bool bLast = pos == input.size();
        ash.cbSrcLength = static_cast<DWORD>(cbCarry + cbNew);
        ash.cbDstLength = cbDst;
        mmr = acmStreamConvert(has, &ash, bLast ? 0 : ACM_STREAMCONVERTF_BLOCKALIGN);
        if (mmr != MMSYSERR_NOERROR)
            break;
        if (ash.cbDstLengthUsed > cbDst && pbOverran)
            *pbOverran = true;
        output.insert(output.end(), dst.begin(), dst.begin() + ash.cbDstLengthUsed);
        cbCarry = ash.cbSrcLength - ash.cbSrcLengthUsed;
        if (!bLast && cbCarry == cbChunk) {
            mmr = MMSYSERR_ERROR; // nothing taken from a full buffer: it never would be
            break;
        }
        std::memmove(src.data(), src.data() + ash.cbSrcLengthUsed, cbCarry);
        bDone = bLast;
    }
    for (size_t i = cbDst; i < dst.size(); i++)
        if (dst[i] != 0xA5 && pbOverran)
            *pbOverran = true;
    ash.cbSrcLength = cbChunk;
    ash.cbDstLength = cbDst;
    MMRESULT mmrUnprepare = acmStreamUnprepareHeader(has, &ash, 0);
    acmStreamClose(has, 0);
    return mmr != MMSYSERR_NOERROR ? mmr : mmrUnprepare;
}
