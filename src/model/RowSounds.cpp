// Changing a row's sound under a running pattern: Insert Wave File, Record
// Into Row, a dropped wave, and undoing or redoing any of them.
#include "model/RowBank.h"

#include "platform/resources/Resources.h"
#include "sound/DirectSoundEngine.h"

namespace {

int LoadRowSound(CDirectSoundEngine* pEngine, int nHandle, const std::string& strResource, const CRowWaveImage& image)
{
    if (!strResource.empty())
        return pEngine->LoadSampleResource(nHandle, GetModuleInstance(), strResource.c_str(), 4, 0);
    if (!image.empty())
        return pEngine->LoadSampleData(nHandle, FALSE, nullptr, image.data(), (DWORD)image.size(), 4, 0);
    pEngine->UnloadSample(nHandle);
    return LOAD_OK;
}

} // namespace

void CRowBank::FreeRowSamples(CDirectSoundEngine* pEngine)
{
    // Row r held handle r until a sound was swapped under a running pattern.
    for (int row = 0; row < ROW_COUNT; row++) {
        pEngine->FreeSample(row);
        pEngine->FreeSample(m_nSampleHandle[row]);
    }
    for (const RetiredSample& retired : m_retiredSamples)
        pEngine->FreeSample(retired.nHandle);
    m_retiredSamples.clear();
}

void CRowBank::FreeSilentRetiredSamples(CDirectSoundEngine* pEngine)
{
    for (size_t i = 0; i < m_retiredSamples.size();) {
        if (pEngine->IsPlaying(m_retiredSamples[i].nHandle)) {
            i++;
            continue;
        }
        pEngine->FreeSample(m_retiredSamples[i].nHandle);
        m_retiredSamples.erase(m_retiredSamples.begin() + (long)i);
    }
}

int CRowBank::SetRowSound(CDirectSoundEngine* pEngine, int nRow, const std::string& strResource,
                          const CRowWaveImage& image, const std::string& strName, BOOL bKeepOnFailure)
{
    if (nRow < 0 || nRow >= ROW_COUNT || !pEngine)
        return LOAD_BADARG;
    FreeSilentRetiredSamples(pEngine);
    const int nOld = m_nSampleHandle[nRow];
    int nHandle = nOld;
    // A sounding voice keeps its buffer; without a spare handle it is cut.
    if (nOld < 0 || pEngine->IsPlaying(nOld)) {
        int nSpare = pEngine->AllocSample();
        if (nSpare >= 0)
            nHandle = nSpare;
    }
    if (nHandle < 0)
        return LOAD_BADARG;
    int nResult = LoadRowSound(pEngine, nHandle, strResource, image);
    if (nResult != LOAD_OK && bKeepOnFailure) {
        if (nHandle != nOld)
            pEngine->FreeSample(nHandle);
        else
            LoadRowSound(pEngine, nHandle, m_strRowResource[nRow], m_rowWaveImage[nRow]);
        ApplyRowLevels(pEngine, nRow);
        return nResult;
    }
    if (nHandle != nOld && nOld >= 0)
        m_retiredSamples.push_back({nOld, m_rowWaveImage[nRow]});
    m_nSampleHandle[nRow] = nHandle;
    m_strRowResource[nRow] = strResource;
    m_rowWaveImage[nRow] = strResource.empty() ? image : CRowWaveImage();
    m_strRowName[nRow] = strName;
    ApplyRowLevels(pEngine, nRow);
    return nResult;
}

RowSnapshot CRowBank::GetRowSnapshot(int nRow) const
{
    RowSnapshot row;
    row.nVolumePos = m_nVolumePos[nRow];
    row.nPanPos = m_nPanPos[nRow];
    row.strName = m_strRowName[nRow];
    row.strResource = m_strRowResource[nRow];
    row.waveImage = m_rowWaveImage[nRow];
    row.nMidiNote = m_nRowMidiNote[nRow];
    return row;
}

void CRowBank::ApplyRowSnapshot(CDirectSoundEngine* pEngine, int nRow, const RowSnapshot& row)
{
    if (!row.SameSoundAs(GetRowSnapshot(nRow)))
        SetRowSound(pEngine, nRow, row.strResource, row.waveImage, row.strName, FALSE);
    m_strRowName[nRow] = row.strName;
    m_nRowMidiNote[nRow] = row.nMidiNote;
    if (m_nVolumePos[nRow] != row.nVolumePos || m_nPanPos[nRow] != row.nPanPos) {
        m_nVolumePos[nRow] = row.nVolumePos;
        m_nPanPos[nRow] = row.nPanPos;
        ApplyRowLevels(pEngine, nRow);
    }
}
