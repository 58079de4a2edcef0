// The codec service: opens a conversion between two wave formats and runs
// buffers through it, in whole source blocks or as the final piece. The
// pipeline's stages are its only callers; the codecs live beside this file.
#pragma once

#include "platform/mmsystem.h"
#include "platform/wintypes.h"

typedef struct HACMSTREAM__* HACMSTREAM;

#define ACMERR_NOTPOSSIBLE 512
#define ACMERR_UNPREPARED 514

#define ACM_STREAMOPENF_NONREALTIME 0x00000004
#define ACM_STREAMSIZEF_SOURCE 0x00000000
#define ACM_STREAMSIZEF_DESTINATION 0x00000001
#define ACM_STREAMCONVERTF_BLOCKALIGN 0x00000004
#define ACM_STREAMCONVERTF_START 0x00000010
#define ACM_STREAMCONVERTF_END 0x00000020
#define ACMSTREAMHEADER_STATUSF_DONE 0x00010000
#define ACMSTREAMHEADER_STATUSF_PREPARED 0x00020000
#define ACMSTREAMHEADER_STATUSF_INQUEUE 0x00100000

// One conversion buffer pair. Callers fill cbStruct with 84 (the record's
// size in 32-bit programs); anything at least that large is accepted.
struct ACMSTREAMHEADER
{
    DWORD cbStruct;
    DWORD fdwStatus;
    uintptr_t dwUser;
    BYTE* pbSrc;
    DWORD cbSrcLength;
    DWORD cbSrcLengthUsed;
    uintptr_t dwSrcUser;
    BYTE* pbDst;
    DWORD cbDstLength;
    DWORD cbDstLengthUsed;
    uintptr_t dwDstUser;
    DWORD dwReservedDriver[10];
};

// had and pwfltr are always NULL and callbacks are unused. Fails with
// ACMERR_NOTPOSSIBLE when no codec converts the pair, a format that makes no
// sense (no channels, no block size, a block that cannot hold its samples)
// included; the stream then stays closed.
MMRESULT acmStreamOpen(HACMSTREAM* phas, void* had, const WAVEFORMATEX* pwfxSrc, const WAVEFORMATEX* pwfxDst,
                       void* pwfltr, uintptr_t dwCallback, uintptr_t dwInstance, DWORD fdwOpen);

// ACM_STREAMSIZEF_SOURCE: output bytes needed for cbInput source bytes, an
// upper bound that holds for every conversion call of that input size, the
// final piece with its flushed tail included. DESTINATION: the source bytes
// (whole blocks) whose output fits in cbInput bytes.
MMRESULT acmStreamSize(HACMSTREAM has, DWORD cbInput, DWORD* pdwOutputBytes, DWORD fdwSize);

MMRESULT acmStreamPrepareHeader(HACMSTREAM has, ACMSTREAMHEADER* pash, DWORD fdwPrepare);

// Converts pbSrc[0..cbSrcLength) into pbDst[0..cbDstLength) and sets
// cbSrcLengthUsed and cbDstLengthUsed. With ACM_STREAMCONVERTF_BLOCKALIGN
// only whole source blocks (the source format's nBlockAlign) are consumed;
// the rest is left for the caller to carry. A decoder needs one whole block
// to make progress; an encoder takes any whole PCM frames and keeps those of
// an unfinished block itself. Without the flag the input is the final piece:
// a partial last block is converted too (padded as the codec needs), any
// codec state is flushed, and the stream starts afresh on the next call.
MMRESULT acmStreamConvert(HACMSTREAM has, ACMSTREAMHEADER* pash, DWORD fdwConvert);

// The lengths must be the ones the header was prepared with.
MMRESULT acmStreamUnprepareHeader(HACMSTREAM has, ACMSTREAMHEADER* pash, DWORD fdwUnprepare);
MMRESULT acmStreamClose(HACMSTREAM has, DWORD fdwClose);

// Format-tag details. Names: "PCM", "IEEE Float", "IMA ADPCM", "MS ADPCM",
// "CCITT A-Law", "CCITT u-Law", "GSM 6.10", "MPEG Layer-3".
#define ACMFORMATTAGDETAILS_FORMATTAG_CHARS 48
struct ACMFORMATTAGDETAILS
{
    DWORD cbStruct;
    DWORD dwFormatTagIndex;
    DWORD dwFormatTag;
    DWORD cbFormatSize;
    DWORD fdwSupport;
    DWORD cStandardFormats;
    char szFormatTag[ACMFORMATTAGDETAILS_FORMATTAG_CHARS];
};
#define ACM_FORMATTAGDETAILSF_INDEX 0x00000000
#define ACM_FORMATTAGDETAILSF_FORMATTAG 0x00000001
MMRESULT acmFormatTagDetails(void* had, ACMFORMATTAGDETAILS* paftd, DWORD fdwDetails);

// Every format (complete WAVEFORMATEX bytes with their extra bytes) that
// pwfxSrc converts into, for the format chooser: per codec the usual rates
// (8000, 11025, 22050, 44100, 48000 Hz), mono and stereo, and the bit depths
// the codec has.
#include <vector>
bool AcmEnumConvertibleFormats(const WAVEFORMATEX* pwfxSrc, std::vector<std::vector<BYTE>>& formats);
