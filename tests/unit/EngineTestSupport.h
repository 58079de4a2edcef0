// An engine on the mixer's offline device, with a fixed list of three
// output devices, so tests can render what the engine plays.
#pragma once

#include "platform/dsound/DSoundApi.h"
#include "sound/DirectSoundEngine.h"

#include <gtest/gtest.h>

#include <vector>

namespace enginetest {

inline IDirectSound*& LastOffline()
{
    static IDirectSound* s_pDS = nullptr;
    return s_pDS;
}

inline int& CreateCount()
{
    static int s_n = 0;
    return s_n;
}

inline HRESULT CreateOffline(const GUID*, IDirectSound** ppDS, void*)
{
    CreateCount()++;
    HRESULT hr = MixerDirectSoundCreateOffline(22050, ppDS);
    LastOffline() = SUCCEEDED(hr) ? *ppDS : nullptr;
    return hr;
}

inline HRESULT EnumerateThree(LPDSENUMCALLBACKA pfnCallback, LPVOID pContext)
{
    GUID a = {1, 2, 3, {4}}, b = {5, 6, 7, {8}};
    pfnCallback(nullptr, "Default audio output", "", pContext);
    pfnCallback(&a, "Speakers", "test", pContext);
    pfnCallback(&b, "Headphones", "test", pContext);
    return DS_OK;
}

inline HWND MainWindow()
{
    static int s_nWindow;
    return reinterpret_cast<HWND>(&s_nWindow);
}

inline WAVEFORMATEX Pcm16(WORD nChannels, DWORD nRate = 22050)
{
    WAVEFORMATEX wfx = {};
    wfx.wFormatTag = WAVE_FORMAT_PCM;
    wfx.nChannels = nChannels;
    wfx.nSamplesPerSec = nRate;
    wfx.wBitsPerSample = 16;
    wfx.nBlockAlign = (WORD)(2 * nChannels);
    wfx.nAvgBytesPerSec = nRate * wfx.nBlockAlign;
    return wfx;
}

class EngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_pEngine = new CDirectSoundEngine(&CreateOffline, &EnumerateThree);
        WAVEFORMATEX wfx = Pcm16(2);
        m_pEngine->Initialize(nullptr, MainWindow(), &wfx, 0);
    }
    void TearDown() override { delete m_pEngine; }

    // A mono 16-bit ramp (sample i has value i * nStep) loaded into nSample.
    int LoadRamp(int nSample, int nFrames, int nVoices, short nStep = 1)
    {
        m_ramps.emplace_back(nFrames);
        for (int i = 0; i < nFrames; i++)
            m_ramps.back()[i] = (short)(i * nStep);
        WAVEFORMATEX wfx = Pcm16(1);
        return m_pEngine->LoadSampleData(nSample, FALSE, &wfx, m_ramps.back().data(), (DWORD)nFrames * 2, nVoices,
                                         0);
    }

    std::vector<short> Render(DWORD nFrames)
    {
        std::vector<short> out(nFrames * 2);
        EXPECT_TRUE(MixerDirectSoundRenderOffline(m_pEngine->GetDirectSound(), out.data(), nFrames));
        return out;
    }

    CDirectSoundEngine* m_pEngine = nullptr;
    std::vector<std::vector<short>> m_ramps;
};

} // namespace enginetest
