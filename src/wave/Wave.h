// One sound: its format, its sample bytes (never copied) and its INFO texts.
#pragma once

#include "wave/DataBlock.h"
#include "wave/WaveStream.h"
#include "wave/WaveString.h"

#include <string>

struct WAVEHDR;

#define WAVE_INFO_COUNT 23

#define WAVE_EMPTY 0
#define WAVE_LOADED 2

#define WAVE_DEVICE_IDLE 0
#define WAVE_DEVICE_PLAYING 1
#define WAVE_DEVICE_RECORDING 2

// The INFO ids in alphabetical order; the index is the index of m_apInfo.
extern const char* const g_apszInfoIds[WAVE_INFO_COUNT];

// The index of an INFO id (exact case), -1 when it is not one of ours.
int FindInfoId(const char* pszId);

class CWave
{
public:
    CWave(int nTag, const char* pszName);
    ~CWave();

    void Reset();
    // pImage must stay valid and unchanged while the wave holds the sound.
    BOOL LoadFromMemory(const void* pImage, DWORD cbImage);
    // Given the wave's own m_pBlock, parses it again and keeps it.
    BOOL LoadFromBlock(CDataBlock* pBlock, BOOL bAdopt);
    BOOL AttachBlock(const WAVEFORMATEX* pwfx, CDataBlock* pBlock, BOOL bAdopt);
    void SetInfo(const char* pszId, const char* pszText);
    void ClearInfo();
    void Stop();

    // Plays the sound on an output device (WAVE_MAPPER for the default),
    // converted to a format the device takes; a wave that plays or records
    // is stopped first. MMSYSERR_NOERROR, or why it could not start.
    UINT Play(BOOL bLoop, UINT uDeviceId = (UINT)-1);
    // Empties the wave and records from an input device in pwfx (8- or
    // 16-bit PCM) into a temporary file; Stop hands the wave the recording.
    UINT Record(const WAVEFORMATEX* pwfx, UINT uDeviceId);
    // The device of the playback or recording has gone or stopped (its sound
    // server ended, say); FALSE while idle. The caller stops the wave.
    BOOL IsDeviceLost() const;
    void StopOutput();
    void StopInput();
    DWORD FillPlayBuffer(WAVEHDR* pHeader);

    int m_nState;
    int m_nTag;
    WAVEFORMATEX* m_pFormat;
    DWORD m_cbData;
    BYTE* m_pData;
    int m_nFormatCode;
    CDataBlock* m_pBlock;
    void* m_pDevice;
    BYTE m_nDeviceMode;
    CWaveString* m_apInfo[WAVE_INFO_COUNT];
    CWaveString m_strName;

private:
    BOOL ReleaseOwnBlock(CDataBlock* pBlock);

    CWave(const CWave&) = delete;
    CWave& operator=(const CWave&) = delete;
};

// Reads the format, the size and place of the sample data and the INFO
// texts of the image in pImage (a stream that can seek) into wave, but not
// the sample bytes: m_pData stays NULL and the caller reads the data from
// *pdwDataOffset itself, so a long file need not be in memory at once.
// FALSE for what LoadFromMemory would refuse.
BOOL ReadWaveLayout(CWaveStream* pImage, CWave& wave, DWORD* pdwDataOffset);

// Why ReadWaveLayout refuses the image in pImage, as words that follow the
// file's name ("is cut short: ..."). The wave tool and the pattern reader
// both say it this way.
std::string DiagnoseWaveImage(CWaveStream* pImage);

