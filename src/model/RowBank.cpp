#include "model/RowBank.h"

#include "model/PatternRender.h" // g_nVolumeByPos, g_nPanByPos
#include "platform/resources/Resources.h"
#include "sound/BuiltInSamples.h"
#include "sound/DirectSoundEngine.h"
#include "wave/DataBlock.h"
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

CRowBank::CRowBank() : m_nSampleHandle(), m_nVolumePos(), m_nPanPos(), m_pWave()
{
    for (int& nNote : m_nRowMidiNote)
        nNote = -1;
}

void CRowBank::LoadBuiltInSamples(CDirectSoundEngine* pEngine)
{
    pEngine->EnableDevice(FALSE);
    FreeRowSamples(pEngine);
    for (int row = 0; row < ROW_COUNT; row++)
        m_strRowName[row].clear();
    for (int row = 0; row < ROW_COUNT; row++) {
        const BuiltInSample& sample = g_aBuiltInSamples[row];
        int nHandle = pEngine->AllocSample();
        m_nSampleHandle[row] = nHandle;
        m_strRowName[row] = sample.pszName;
        // A pattern saved later names the row's sound by its resource.
        m_strRowResource[row] = sample.pszResource;
        m_rowWaveImage[row].clear();
        m_nRowMidiNote[row] = -1;
        CWave* pWave = m_pWave[row];
        if (pWave) {
            LoadBuiltInWave(pWave, sample.pszResource);
            // The wave keeps this memory for as long as the engine holds it.
            pEngine->LoadSampleData(nHandle, FALSE, pWave->m_pFormat, pWave->m_pData, pWave->m_cbData, 4, 0);
        }
        m_nVolumePos[row] = 4;
        m_nPanPos[row] = 2;
        pEngine->SetVolume(nHandle, g_nVolumeByPos[4]);
        pEngine->SetPan(nHandle, g_nPanByPos[2]);
    }
    pEngine->EnableDevice(TRUE);
}

void CRowBank::ApplyAllRowLevels(CDirectSoundEngine* pEngine)
{
    for (int row = 0; row < ROW_COUNT; row++)
        ApplyRowLevels(pEngine, row);
}

void CRowBank::LoadRowSample(CDirectSoundEngine* pEngine, int nRow, const PatternRow& row)
{
    m_nSampleHandle[nRow] = pEngine->AllocSample();
    m_strRowResource[nRow] = row.strResource;
    m_rowWaveImage[nRow].clear();
    m_nRowMidiNote[nRow] = row.nMidiNote;
    if (!row.strResource.empty()) {
        const BuiltInSample* pBuiltIn = FindBuiltInSample(row.strResource.c_str());
        m_strRowName[nRow] = pBuiltIn ? pBuiltIn->pszName : row.strName;
        pEngine->LoadSampleResource(m_nSampleHandle[nRow], GetModuleInstance(), row.strResource.c_str(), 4, 0);
    } else if (!row.waveImage.empty()) {
        m_strRowName[nRow] = row.strName;
        m_rowWaveImage[nRow] = CRowWaveImage(row.waveImage);
        pEngine->LoadSampleData(m_nSampleHandle[nRow], FALSE, nullptr, m_rowWaveImage[nRow].data(),
                                  (DWORD)m_rowWaveImage[nRow].size(), 4, 0);
    } else {
        m_strRowName[nRow] = row.strName;
    }
}

int CRowBank::SetRowImage(CDirectSoundEngine* pEngine, int nRow, std::vector<BYTE>& image, const std::string& strName)
{
    return SetRowSound(pEngine, nRow, "", CRowWaveImage(std::move(image)), strName, TRUE);
}

void CRowBank::ApplyRowLevels(CDirectSoundEngine* pEngine, int nRow)
{
    if (m_nVolumePos[nRow] < 0 || m_nVolumePos[nRow] > 4 || m_nPanPos[nRow] < 0 || m_nPanPos[nRow] > 4)
        return;
    pEngine->SetVolume(m_nSampleHandle[nRow], g_nVolumeByPos[m_nVolumePos[nRow]]);
    pEngine->SetPan(m_nSampleHandle[nRow], g_nPanByPos[m_nPanPos[nRow]]);
}

void CRowBank::GetRowData(PatternRow* pRows) const
{
    for (int row = 0; row < ROW_COUNT; row++) {
        pRows[row].nVolumePos = m_nVolumePos[row];
        pRows[row].nPanPos = m_nPanPos[row];
        pRows[row].strName = m_strRowName[row];
        pRows[row].strResource = m_strRowResource[row];
        pRows[row].waveImage = m_rowWaveImage[row].bytes();
        pRows[row].nMidiNote = m_nRowMidiNote[row];
    }
}

void CRowBank::LoadRowData(CDirectSoundEngine* pEngine, const PatternRow* pRows)
{
    pEngine->EnableDevice(FALSE);
    FreeRowSamples(pEngine);
    for (int row = 0; row < ROW_COUNT; row++) {
        LoadRowSample(pEngine, row, pRows[row]);
        m_nVolumePos[row] = pRows[row].nVolumePos;
        m_nPanPos[row] = pRows[row].nPanPos;
        ApplyRowLevels(pEngine, row);
    }
    pEngine->EnableDevice(TRUE);
}
