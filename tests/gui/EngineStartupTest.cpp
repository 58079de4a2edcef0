// The program's start-up puts the twenty built-in drums into the real
// engine on an open device (SDL's dummy driver in tests), and reloading
// them puts every row back to its defaults.
#include "GuiTestSupport.h"

#include "sound/BuiltInSamples.h"
#include "wave/Wave.h"

#include <gtest/gtest.h>

namespace {

TEST(EngineStartup, TheTwentyDrumsAreLoadedOnAnOpenDevice)
{
    CDrumEditorApp* pApp = GetApp();
    CDirectSoundEngine* pEngine = pApp->m_pEngine;
    ASSERT_NE(pEngine, nullptr);
    EXPECT_TRUE(pEngine->IsDeviceEnabled());
    EXPECT_GE(pEngine->GetDeviceCount(), 1);
    for (int row = 0; row < ROW_COUNT; row++) {
        SCOPED_TRACE(row);
        EXPECT_EQ(pApp->m_rows.m_nSampleHandle[row], row);
        EXPECT_TRUE(pEngine->IsSampleLoaded(row));
        EXPECT_EQ(pEngine->GetDataSize(row), g_aBuiltInSamples[row].cbData);
        EXPECT_NE(pEngine->m_apVoice[row][3], nullptr);
        ASSERT_NE(pApp->m_rows.m_pWave[row], nullptr);
    }
    pEngine->PlaySample(5, 0, SOUND_UNCHANGED, SOUND_UNCHANGED, SOUND_UNCHANGED, FALSE);
    EXPECT_TRUE(pEngine->IsPlaying(5));
    pEngine->StopAllSamples();
}

TEST(EngineStartup, ReloadingTheDrumsResetsEveryRow)
{
    CDrumEditorApp* pApp = GetApp();
    for (int row = 0; row < ROW_COUNT; row++) {
        pApp->m_rows.m_nVolumePos[row] = row % 4;
        pApp->m_rows.m_nPanPos[row] = 4 - row % 5;
        pApp->m_pEngine->SetVolume(row, -2000);
    }
    pApp->m_rows.LoadBuiltInSamples(pApp->m_pEngine);
    for (int row = 0; row < ROW_COUNT; row++) {
        SCOPED_TRACE(row);
        EXPECT_EQ(pApp->m_rows.m_nVolumePos[row], 4);
        EXPECT_EQ(pApp->m_rows.m_nPanPos[row], 2);
        EXPECT_EQ(pApp->m_rows.m_nSampleHandle[row], row);
        EXPECT_EQ(pApp->m_pEngine->GetVolume(row), 0);
        EXPECT_EQ(pApp->m_pEngine->GetPan(row), 0);
        EXPECT_EQ(pApp->m_rows.m_strRowName[row], std::string(g_aBuiltInSamples[row].pszName));
        // The engine plays the wave's own memory.
        EXPECT_EQ(pApp->m_rows.m_pWave[row]->m_cbData, g_aBuiltInSamples[row].cbData);
    }
    EXPECT_TRUE(pApp->m_pEngine->IsDeviceEnabled());
}

} // namespace
