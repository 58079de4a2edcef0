#include "wave/Wave.h"

#include <cstring>

const char* const g_apszInfoIds[WAVE_INFO_COUNT] = {
    "IARL", "IART", "ICMS", "ICMT", "ICOP", "ICRD", "ICRP", "IDIM", "IDPI", "IENG", "IGNR", "IKEY",
    "ILGT", "IMED", "INAM", "IPLT", "IPRD", "ISBJ", "ISFT", "ISHP", "ISRC", "ISRF", "ITCH",
};

int FindInfoId(const char* pszId)
{
    if (!pszId)
        return -1;
    for (int i = 0; i < WAVE_INFO_COUNT; i++) {
        if (strcmp(pszId, g_apszInfoIds[i]) == 0)
            return i;
    }
    return -1;
}

void CWave::SetInfo(const char* pszId, const char* pszText)
{
    int i = FindInfoId(pszId);
    if (i < 0)
        return;
    delete m_apInfo[i];
    m_apInfo[i] = nullptr;
    if (pszText && *pszText)
        m_apInfo[i] = new CWaveString(pszText);
}

void CWave::ClearInfo()
{
    for (CWaveString*& pInfo : m_apInfo) {
        delete pInfo;
        pInfo = nullptr;
    }
}
