#include "app/DrumEditorApp.h"

#include "sound/BuiltInSamples.h"

void CDrumEditorApp::LoadBuiltInSamples()
{
    m_pEngine->EnableDevice(FALSE);
    for (int row = 0; row < ROW_COUNT; row++) {
        m_strRowName[row].clear();
        m_pEngine->FreeSample(row);
    }
    for (int row = 0; row < ROW_COUNT; row++) {
        PatternRow builtIn;
        builtIn.strResource = g_aBuiltInSamples[row].pszResource;
        builtIn.strName = g_aBuiltInSamples[row].pszName;
        LoadRowSample(row, builtIn);
        m_nVolumePos[row] = 4;
        m_nPanPos[row] = 2;
        ApplyRowLevels(row);
    }
    m_pEngine->EnableDevice(TRUE);
}
