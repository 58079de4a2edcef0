#include "sound/SoundEngine.h"

CSoundEngine::~CSoundEngine() = default;
void CSoundEngine::Initialize(HINSTANCE, HWND, const WAVEFORMATEX*, DWORD) {}
DWORD CSoundEngine::GetOutputCaps() { return 0; }
int CSoundEngine::AllocSample() { return -1; }
void CSoundEngine::FreeSample(int) {}
int CSoundEngine::LoadSampleFile(int, const char*, BOOL, int, DWORD) { return LOAD_UNSUPPORTED; }
int CSoundEngine::LoadSampleResource(int, HINSTANCE, LPCSTR, int, DWORD) { return LOAD_UNSUPPORTED; }
int CSoundEngine::LoadSampleData(int, BOOL, const WAVEFORMATEX*, const void*, DWORD, int, DWORD) { return LOAD_UNSUPPORTED; }
void CSoundEngine::UnloadSample(int) {}
BOOL CSoundEngine::IsSampleLoaded(int) { return FALSE; }
void CSoundEngine::EnableDevice(BOOL) {}
BOOL CSoundEngine::IsDeviceEnabled() { return FALSE; }
BOOL CSoundEngine::GetOutputFrame(ULONGLONG*, DWORD*) { return FALSE; }
DWORD CSoundEngine::GetMixRate() { return DEFAULT_OUTPUT_RATE; }
void CSoundEngine::PlaySample(int, long, long, long, DWORD, BOOL) {}
void CSoundEngine::StopSample(int) {}
void CSoundEngine::StopAllSamples() {}
long CSoundEngine::GetVolume(int) { return 0; }
void CSoundEngine::SetVolume(int, long) {}
long CSoundEngine::GetPan(int) { return 0; }
void CSoundEngine::SetPan(int, long) {}
DWORD CSoundEngine::GetFrequency(int) { return 0; }
void CSoundEngine::SetFrequency(int, DWORD) {}
DWORD CSoundEngine::GetPosition(int) { return 0; }
void CSoundEngine::SetPosition(int, DWORD) {}
BOOL CSoundEngine::IsPlaying(int) { return FALSE; }
DWORD CSoundEngine::GetSampleRate(int) { return 0; }
int CSoundEngine::GetBitsPerSample(int) { return 0; }
int CSoundEngine::GetChannels(int) { return 0; }
DWORD CSoundEngine::GetDataSize(int) { return 0; }
DWORD CSoundEngine::GetFrameCount(int) { return 0; }
int CSoundEngine::GetFrameSize(int) { return 0; }
void CSoundEngine::SelectDevice(int) {}
int CSoundEngine::GetSelectedDevice() { return 0; }
int CSoundEngine::GetDeviceCount() { return 0; }
CWaveString CSoundEngine::GetDeviceName(int) { return CWaveString(); }

void CSoundEngine::ShutDown()
{
    EnableDevice(FALSE);
    for (int n = 0; n < MAX_SAMPLES; n++)
        FreeSample(n);
}
