#include "app/DrumEditorApp.h"

#include "resources/Resources.h"
#include "sound/BuiltInSamples.h"
#include "wave/Wave.h"

namespace {

// The row's "WAVE" resource into its wave object, which adopts the block.
// A missing resource leaves the wave empty and the row silent.
void LoadBuiltInWave(CWave* pWave, const char* pszResource)
{
    CResourceBlock* pBlock = new CResourceBlock(GetModuleInstance(), pszResource, RT_WAVE);
    if (!pBlock->m_pData) {
        delete pBlock;
        pWave->Reset();
        return;
    }
    pWave->LoadFromBlock(pBlock, TRUE);
}

} // namespace

void CDrumEditorApp::LoadBuiltInSamples()
{
    m_pEngine->EnableDevice(FALSE);
    FreeRowSamples();
    for (int row = 0; row < ROW_COUNT; row++)
        m_strRowName[row].clear();
    for (int row = 0; row < ROW_COUNT; row++) {
        const BuiltInSample& sample = g_aBuiltInSamples[row];
        int nHandle = m_pEngine->AllocSample();
        m_nSampleHandle[row] = nHandle;
        m_strRowName[row] = wxString::FromUTF8(sample.pszName);
        // A pattern saved later names the row's sound by its resource.
        m_strRowResource[row] = sample.pszResource;
        m_rowWaveImage[row].clear();
        CWave* pWave = m_pWave[row];
        if (pWave) {
            LoadBuiltInWave(pWave, sample.pszResource);
            // The wave keeps this memory for as long as the engine holds it.
            m_pEngine->LoadSampleData(nHandle, FALSE, pWave->m_pFormat, pWave->m_pData, pWave->m_cbData, 4, 0);
        }
        m_nVolumePos[row] = 4;
        m_nPanPos[row] = 2;
        m_pEngine->SetVolume(nHandle, g_nVolumeByPos[4]);
        m_pEngine->SetPan(nHandle, g_nPanByPos[2]);
    }
    m_pEngine->EnableDevice(TRUE);
}
