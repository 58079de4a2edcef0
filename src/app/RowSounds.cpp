// Changing a row's sound under a running pattern: Insert Wave File, Record
// Into Row, a dropped wave, and undoing or redoing any of them.
#include "app/DrumEditorApp.h"

#include "resources/Resources.h"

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

void CDrumEditorApp::FreeRowSamples()
{
    // Row r held handle r until a sound was swapped under a running pattern.
    for (int row = 0; row < ROW_COUNT; row++) {
        m_pEngine->FreeSample(row);
        m_pEngine->FreeSample(m_nSampleHandle[row]);
    }
    for (const RetiredSample& retired : m_retiredSamples)
        m_pEngine->FreeSample(retired.nHandle);
    m_retiredSamples.clear();
}

void CDrumEditorApp::FreeSilentRetiredSamples()
{
    for (size_t i = 0; i < m_retiredSamples.size();) {
        if (m_pEngine->IsPlaying(m_retiredSamples[i].nHandle)) {
            i++;
            continue;
        }
        m_pEngine->FreeSample(m_retiredSamples[i].nHandle);
        m_retiredSamples.erase(m_retiredSamples.begin() + (long)i);
    }
}

BOOL CDrumEditorApp::SetRowSound(int nRow, const std::string& strResource, const CRowWaveImage& image,
                                 const wxString& strName, BOOL bKeepOnFailure)
{
    if (nRow < 0 || nRow >= ROW_COUNT || !m_pEngine)
        return FALSE;
    CDirectSoundEngine* pEngine = m_pEngine;
    FreeSilentRetiredSamples();
    const int nOld = m_nSampleHandle[nRow];
    int nHandle = nOld;
    // A sounding voice keeps its buffer; without a spare handle it is cut.
    if (nOld < 0 || pEngine->IsPlaying(nOld)) {
        int nSpare = pEngine->AllocSample();
        if (nSpare >= 0)
            nHandle = nSpare;
    }
    if (nHandle < 0)
        return FALSE;
    BOOL bTaken = LoadRowSound(pEngine, nHandle, strResource, image) == LOAD_OK;
    if (!bTaken && bKeepOnFailure) {
        if (nHandle != nOld)
            pEngine->FreeSample(nHandle);
        else
            LoadRowSound(pEngine, nHandle, m_strRowResource[nRow], m_rowWaveImage[nRow]);
        ApplyRowLevels(nRow);
        return FALSE;
    }
    if (nHandle != nOld && nOld >= 0)
        m_retiredSamples.push_back({nOld, m_rowWaveImage[nRow]});
    m_nSampleHandle[nRow] = nHandle;
    m_strRowResource[nRow] = strResource;
    m_rowWaveImage[nRow] = strResource.empty() ? image : CRowWaveImage();
    m_strRowName[nRow] = strName;
    ApplyRowLevels(nRow);
    return bTaken;
}

RowSnapshot CDrumEditorApp::GetRowSnapshot(int nRow) const
{
    RowSnapshot row;
    row.nVolumePos = m_nVolumePos[nRow];
    row.nPanPos = m_nPanPos[nRow];
    row.strName = m_strRowName[nRow].utf8_string();
    row.strResource = m_strRowResource[nRow];
    row.waveImage = m_rowWaveImage[nRow];
    return row;
}

void CDrumEditorApp::ApplyRowSnapshot(int nRow, const RowSnapshot& row)
{
    const wxString strName = wxString::FromUTF8(row.strName);
    if (!row.SameSoundAs(GetRowSnapshot(nRow)))
        SetRowSound(nRow, row.strResource, row.waveImage, strName, FALSE);
    m_strRowName[nRow] = strName;
    if (m_nVolumePos[nRow] != row.nVolumePos || m_nPanPos[nRow] != row.nPanPos) {
        m_nVolumePos[nRow] = row.nVolumePos;
        m_nPanPos[nRow] = row.nPanPos;
        ApplyRowLevels(nRow);
    }
}
