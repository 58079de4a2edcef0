// What every codec behind the codec service provides: the size arithmetic of
// its conversion and the conversion of one buffer. One open stream owns one
// codec object; the dispatcher picks it by format pair.
#pragma once

#include "platform/wintypes.h"

// One conversion call: the codec consumes from pSrc and writes into pDst and
// reports how much of each it used.
struct AcmIo
{
    const BYTE* pSrc;
    DWORD cbSrc;
    BYTE* pDst;
    DWORD cbDst;
    DWORD cbSrcUsed;
    DWORD cbDstUsed;
};

class CAcmCodec
{
public:
    virtual ~CAcmCodec() = default;

    // Upper bound of the output of one call given cbSrc input bytes, the
    // final piece included.
    virtual DWORD GetMaxOutput(DWORD cbSrc) const = 0;
    // Input bytes (whole source blocks) whose output fits in cbDst bytes.
    virtual DWORD GetInputFor(DWORD cbDst) const = 0;
    // bFinal: the input is the last piece; convert a partial block too and
    // flush, then start afresh on the next call.
    virtual void Convert(AcmIo& io, bool bFinal) = 0;
    // Forget the signal so far (a new start).
    virtual void Reset() {}
};

// A codec that maps each whole source block to one output block of fixed
// size: PCM frames, G.711 bytes, ADPCM and GSM blocks.
//
// An encoder's block (hundreds of PCM frames) may be larger than what its
// caller hands over at once, yet callers count whole blocks in the source
// format, PCM frames. Encoders therefore stage: they take every whole frame,
// keep the frames of an unfinished block, and encode it once it fills (or,
// padded, with the final piece).
class CBlockCodec : public CAcmCodec
{
public:
    CBlockCodec(DWORD cbSrcBlock, DWORD cbDstBlock) : m_cbSrcBlock(cbSrcBlock), m_cbDstBlock(cbDstBlock) {}
    ~CBlockCodec() override { delete[] m_pStaged; }

    DWORD GetMaxOutput(DWORD cbSrc) const override;
    DWORD GetInputFor(DWORD cbDst) const override;
    void Convert(AcmIo& io, bool bFinal) override;
    void Reset() override;

protected:
    // Turns staging on, with the size of one source frame; false when the
    // staging buffer cannot be had.
    bool EnableStaging(DWORD cbFrame);
    // Converts nBlocks whole blocks.
    virtual void ConvertBlocks(const BYTE* pSrc, BYTE* pDst, DWORD nBlocks) = 0;
    // Converts the cbSrc (< one block) bytes of a last partial block into at
    // most one output block; returns the bytes written. The default drops it.
    virtual DWORD ConvertPartial(const BYTE* pSrc, DWORD cbSrc, BYTE* pDst);
    // Forget the codec's own state (a new start).
    virtual void ResetState() {}

    DWORD m_cbSrcBlock;
    DWORD m_cbDstBlock;

private:
    void ConvertStaged(AcmIo& io, bool bFinal);

    DWORD m_cbFrame = 0; // nonzero: staging
    BYTE* m_pStaged = nullptr;
    DWORD m_cbStaged = 0;
};

// The codecs, each in its own file. Each returns NULL when it does not
// convert the pair (or a format is one it cannot make sense of).
CAcmCodec* CreatePcmCodec(const WAVEFORMATEX* pwfxSrc, const WAVEFORMATEX* pwfxDst);
CAcmCodec* CreateResampler(const WAVEFORMATEX* pwfxSrc, const WAVEFORMATEX* pwfxDst);
CAcmCodec* CreateImaAdpcmCodec(const WAVEFORMATEX* pwfxSrc, const WAVEFORMATEX* pwfxDst);
CAcmCodec* CreateMsAdpcmCodec(const WAVEFORMATEX* pwfxSrc, const WAVEFORMATEX* pwfxDst);
CAcmCodec* CreateG711Codec(const WAVEFORMATEX* pwfxSrc, const WAVEFORMATEX* pwfxDst);
CAcmCodec* CreateGsm610Codec(const WAVEFORMATEX* pwfxSrc, const WAVEFORMATEX* pwfxDst);
CAcmCodec* CreateMp3Decoder(const WAVEFORMATEX* pwfxSrc, const WAVEFORMATEX* pwfxDst);
