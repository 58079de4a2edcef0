// The software mixer: a fixed set of voices, each reading one buffer's bytes
// at its own rate, gain and pan, summed into 16-bit stereo.
//
// Timing. Every command carries the output frame at which it takes effect
// (0: as soon as it is read); Render applies it at that frame inside the
// block it mixes, so onsets, stops and level changes are sample-accurate.
// Commands take effect in the order they were posted.
//
// Threads. The UI thread only calls Post and the Get* functions; the audio
// thread only calls Render. Render, which runs inside the audio
// callback, must never allocate, lock, do I/O or wait for the UI thread:
// every change reaches it through the command ring, and what it knows flows
// back through atomics. Nothing here frees memory the audio thread may read;
// the device defers that until Render has seen the voice detached.
#pragma once

#include "platform/shared/CommandQueue.h"
#include "platform/dsound/PeakLimiter.h"
#include "platform/wintypes.h"

#include <atomic>
#include <cstdint>

#define MIXER_MAX_VOICES 512
#define MIXER_BLOCK_FRAMES 1024

enum MixCommandKind : uint8_t
{
    MIX_ATTACH,   // voice reads pData (nFrames frames of nChannels x nBits)
    MIX_DETACH,   // voice stops and forgets its data
    MIX_PLAY,     // voice starts
    MIX_STOP,
    MIX_POSITION, // voice moves to frame nFrame
    MIX_GAIN,     // fGainL, fGainR
    MIX_STEP,     // source frames per output frame, 32.32 fixed point
};

struct MixCommand
{
    MixCommandKind nKind;
    bool bLoop;
    uint16_t nVoice;
    uint32_t nSerial;
    uint64_t nFrame; // output frame at which the command takes effect
    const BYTE* pData;
    uint32_t nFrames;
    uint16_t nChannels;
    uint16_t nBits;
    uint64_t nValue; // position frame or step
    float fGainL;
    float fGainR;
};

struct MixVoice
{
    const BYTE* pData = nullptr;
    uint32_t nFrames = 0;
    uint16_t nChannels = 1;
    uint16_t nBits = 16;
    bool bPlaying = false;
    bool bLoop = false;
    uint32_t nPlaySerial = 0;
    uint64_t nStartFrame = 0;
    uint64_t nPos = 0;              // 32.32 fixed-point source frame
    uint64_t nStep = 1ull << 32;
    float fGainL = 1.0f;
    float fGainR = 1.0f;
};

class CMixer
{
public:
    CMixer();

    // UI thread. FALSE when the ring is full (the caller retries or drains).
    bool Post(const MixCommand& cmd);
    // The serial of the last command Render has applied.
    uint32_t GetAppliedSerial() const { return m_nAppliedSerial.load(std::memory_order_acquire); }
    // Where voice n's cursor stands, in frames, as of the last Render.
    uint32_t GetVoiceFrame(int n) const { return m_aPublishedFrame[n].load(std::memory_order_relaxed); }
    // The serial of voice n's last play that ran out by itself.
    uint32_t GetEndedSerial(int n) const { return m_aEndedSerial[n].load(std::memory_order_acquire); }
    uint64_t GetRenderedFrames() const { return m_nFrame.load(std::memory_order_acquire); }

    // Audio thread: applies the waiting commands and mixes nFrames frames.
    void Render(short* pOut, uint32_t nFrames);

    // While no Render can run (device closed, or the callback held off):
    // every waiting command applies now, whatever its frame.
    void DrainCommands();
    // While no Render can run: every voice stops at once.
    void StopAllNow();
    // While no Render can run: the rate Render's frames are at.
    void SetRate(uint32_t nRate) { m_limiter.SetRate(nRate); }

private:
    void Apply(const MixCommand& cmd);
    void ApplyDue(uint64_t nFrame);
    void RenderBlock(short* pOut, uint32_t nFrames);
    void MixSegment(uint64_t nBlockStart, uint32_t nFrom, uint32_t nTo);
    void MixVoiceInto(MixVoice& voice, int n, uint32_t nOffset, uint32_t nCount);
    void EndVoice(MixVoice& voice, int n);

    CCommandQueue<MixCommand, 8192> m_queue;
    MixVoice m_aVoice[MIXER_MAX_VOICES];
    int m_nTopVoice; // one past the highest voice ever attached
    uint32_t m_nLastApplied;
    float m_afAccum[MIXER_BLOCK_FRAMES * 2];
    CPeakLimiter m_limiter; // on the sum, before it becomes 16-bit
    std::atomic<uint64_t> m_nFrame;
    std::atomic<uint32_t> m_nAppliedSerial;
    std::atomic<uint32_t> m_aPublishedFrame[MIXER_MAX_VOICES];
    std::atomic<uint32_t> m_aEndedSerial[MIXER_MAX_VOICES];
};

// Gain of a volume in hundredths of a decibel; -10000 and below is silence.
float VolumeToGain(LONG lVolume);
// Left and right gains of a pan in hundredths of a decibel.
void PanToGains(LONG lPan, float* pfLeft, float* pfRight);
