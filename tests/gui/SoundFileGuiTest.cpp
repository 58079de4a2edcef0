// Sound files other than WAV in the program: the open dialog's preview panel
// for each format, and a 48 kHz FLAC hat given to a row, heard in the render.
#include "GuiTestSupport.h"

#include "platform/acm/FileFormats.h"
#include "app/DrumEditorApp.h"
#include "res/ResourceIds.h"
#include "app/DocManager.h"
#include "gui/CommandIds.h"
#include "app/MainFrame.h"
#include "editor/DrumEditorDoc.h"
#include "editor/DrumEditorView.h"
#include "model/PatternRender.h"
#include "wave/SndFileWriter.h"
#include "wavegui/AcmFormatChooser.h"
#include "wavegui/WaveOpenDlg.h"
#include "wavegui/WaveSaveDlg.h"

#include <gtest/gtest.h>
#include <wx/dnd.h>
#include <wx/fileconf.h>
#include <wx/frame.h>
#include <wx/msgdlg.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include <dlfcn.h>
#include <fstream>
#include <functional>
#include <memory>
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

const std::string kFixtures = TAKTWERK_FIXTURES "/sound/";

CDrumEditorDoc* Doc()
{
    return dynamic_cast<CDrumEditorDoc*>(GetApp()->GetDocManager()->GetCurrentDocument());
}

CDrumEditorView* View()
{
    return dynamic_cast<CDrumEditorView*>(Doc()->GetFirstView());
}

wxString Field(CWaveOpenDlg& dlg, int nId)
{
    auto* p = dynamic_cast<wxControl*>(dlg.GetItem(nId));
    return p ? p->GetLabelText() : wxString("(no field)");
}

// An Opus file with a title and an artist, written by our own writer.
std::string WriteTaggedOpus()
{
    std::string strPath = ScratchDir() + "/tagged.opus";
    std::vector<BYTE> format = MakeFileFormat(WAVE_FORMAT_OPUS, 48000, 2, 0);
    CSndFileWriter writer;
    EXPECT_TRUE(writer.Begin(strPath.c_str(), reinterpret_cast<const WAVEFORMATEX*>(format.data())));
    writer.SetInfo("INAM", "Night Ride");
    writer.SetInfo("IART", "Ada");
    std::vector<short> samples(2 * 24000);
    for (size_t i = 0; i < samples.size(); i++)
        samples[i] = (short)(10000 * std::sin(i * 0.05));
    EXPECT_TRUE(writer.Write(samples.data(), (DWORD)samples.size() * 2));
    EXPECT_TRUE(writer.Commit()) << writer.GetError();
    return strPath;
}


std::string Soxi(const std::string& strOption, const std::string& strPath)
{
    std::string strOut = ScratchDir() + "/soxi.txt";
    std::system(("soxi " + strOption + " '" + strPath + "' > '" + strOut + "' 2>/dev/null").c_str());
    std::ifstream in(strOut);
    std::string s;
    std::getline(in, s);
    return s;
}

bool Exists(const std::string& strPath)
{
    struct stat st;
    return stat(strPath.c_str(), &st) == 0;
}

// Presses the file dialog's Save once its modal loop runs, again now and
// then while it is still up, so a lost press cannot hang the test.
class CSavePresser : public wxTimer
{
public:
    explicit CSavePresser(wxDialog* pDlg) : m_pDlg(pDlg) { Start(20); }
    void Notify() override
    {
        if (!m_pDlg) {
            Stop();
            return;
        }
        if (!m_pDlg->IsModal() || !m_pDlg->IsShown())
            return;
        if (m_nTicks++ % 50 == 0) {
            using PFN_RESPONSE = void (*)(void* pDialog, int nResponse);
            auto pfnResponse = reinterpret_cast<PFN_RESPONSE>(dlsym(RTLD_DEFAULT, "gtk_dialog_response"));
            const int kGtkResponseAccept = -3;
            if (pfnResponse)
                pfnResponse(m_pDlg->GetHandle(), kGtkResponseAccept);
        }
    }

private:
    wxWeakRef<wxDialog> m_pDlg;
    int m_nTicks = 0;
};

// File > Export with a format picked in the chooser (pszTag NULL: none) and
// strPath typed as the name; what a message box said, "" for none.
std::string ExportThroughTheMenu(const char* pszTag, DWORD dwRate, WORD wBits, const std::string& strPath,
                                 std::string* pstrPanelText)
{
    std::string strMessage;
    std::unique_ptr<CSavePresser> pPresser;
    CDialogCatcher catcher([&](wxDialog* pDlg) {
        if (auto* pChooser = dynamic_cast<CFormatChooseDlg*>(pDlg)) {
            for (int t = 0; t < pChooser->GetTagCount(); t++) {
                if (pChooser->GetTag(t).strName != pszTag)
                    continue;
                pChooser->SelectTag(t);
                const auto& formats = pChooser->GetTag(t).formats;
                for (size_t f = 0; f < formats.size(); f++) {
                    auto* pwfx = reinterpret_cast<const WAVEFORMATEX*>(formats[f].data());
                    if (pwfx->nSamplesPerSec == dwRate && pwfx->nChannels == 2 &&
                        (pwfx->wBitsPerSample == wBits || (pwfx->wFormatTag == WAVE_FORMAT_OGG_VORBIS &&
                                                           GetVorbisQuality(pwfx) == wBits))) {
                        pChooser->SelectFormat((int)f);
                        break;
                    }
                }
            }
            return (int)wxID_OK;
        }
        if (auto* pBox = dynamic_cast<wxMessageDialog*>(pDlg)) {
            strMessage = pBox->GetMessage().utf8_string();
            return (int)wxID_OK;
        }
        auto* pSave = dynamic_cast<CWaveSaveDlg*>(pDlg);
        if (!pSave)
            return (int)wxID_OK;
        if (!pSave->FindWindow(IDC_OPTIONS))
            return (int)wxID_NONE;
        if (pszTag) {
            wxCommandEvent click(wxEVT_BUTTON, 1018);
            click.SetEventObject(pSave->FindWindow(IDC_OPTIONS));
            pSave->FindWindow(IDC_OPTIONS)->ProcessWindowEvent(click);
        }
        if (pstrPanelText)
            *pstrPanelText = pSave->GetFormatText().utf8_string();
        pSave->SetPath(wxString::FromUTF8(strPath));
        pPresser = std::make_unique<CSavePresser>(pSave);
        return (int)wxID_NONE;
    });
    wxCommandEvent cmd(wxEVT_MENU, WxCommandId(ID_FILE_EXPORT));
    GetApp()->GetMainFrame()->ProcessWindowEvent(cmd);
    PumpEvents(50);
    return strMessage;
}

TEST(SoundFileGui, ThePreviewPanelShowsAndPlaysEveryListedFormat)
{
    CDrumEditorApp* pApp = GetApp();
    struct Case
    {
        std::string strPath;
        const char* pszFormat;
        const char* pszLength; // NULL: an MP3's length depends on its encoder
        const char* pszArtist;
        const char* pszTitle;
        bool bPlays;
    };
    const Case cases[] = {
        {kFixtures + "hat-48k-24bit.flac", "FLAC, 48000 Hz, 24 Bits, Mono", "0.0500 sec", "", "", true},
        {kFixtures + "tone.ogg", "Ogg Vorbis, 22050 Hz, Mono", "0.1000 sec", "", "", true},
        {WriteTaggedOpus(), "Opus, 48000 Hz, Stereo", "0.5000 sec", "Ada", "Night Ride", true},
        {kFixtures + "tone.aiff", "AIFF, 22050 Hz, 16 Bits, Stereo", "0.0200 sec", "", "", true},
        {kFixtures + "tone.aifc", "AIFC, 22050 Hz, 16 Bits, Mono", "0.0200 sec", "", "", true},
        {kFixtures + "tone.caf", "CAF, 22050 Hz, 16 Bits, Mono", "0.0200 sec", "", "", true},
        {kFixtures + "tone.mp3", "MP3, 22050 Hz, Mono", nullptr, "", "", true},
        {kFixtures + "damaged-fake.flac", "", "", "", "", false},
        {kFixtures + "damaged-page.ogg", "", "", "", "", false},
        {kFixtures + "damaged-sizes.aiff", "", "", "", "", false},
    };
    wxFrame* pHost = new wxFrame(nullptr, wxID_ANY, "host");
    {
        CWaveOpenDlg dlg(pApp->GetMainFrame(), pApp->m_pEngine, pApp->GetConfig());
        dlg.m_nPreviewSample = pApp->m_pEngine->AllocSample();
        int nPreview = dlg.m_nPreviewSample;
        ASSERT_GE(nPreview, 0);
        dlg.CreatePanel(pHost);
        dlg.OnAutoPlay(TRUE);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.strPath);
            dlg.OnSelectionChange(wxString::FromUTF8(c.strPath));
            EXPECT_EQ(Field(dlg, IDC_WAVE_FORMAT), c.pszFormat);
            if (c.pszLength)
                EXPECT_EQ(Field(dlg, IDC_WAVE_LENGTH), c.pszLength);
            else
                EXPECT_TRUE(Field(dlg, IDC_WAVE_LENGTH).EndsWith(" sec"));
            EXPECT_EQ(Field(dlg, IDC_WAVE_ENGINEER), c.pszArtist);
            EXPECT_EQ(Field(dlg, IDC_WAVE_TITLE), c.pszTitle);
            EXPECT_EQ(pApp->m_pEngine->IsSampleLoaded(nPreview), c.bPlays);
            if (pApp->m_pEngine->IsDeviceEnabled()) {
                EXPECT_EQ(pApp->m_pEngine->IsPlaying(nPreview), c.bPlays);
            }
        }
        // A wave file after them is previewed as before.
        dlg.OnSelectionChange(wxString::FromUTF8(kFixtures + "hat-48k-24bit.flac"));
        dlg.OnStop();
    }
    pHost->Destroy();
}

TEST(SoundFileGui, AFortyEightKilohertzFlacHatSoundsInItsRow)
{
    CDrumEditorApp* pApp = GetApp();
    pApp->m_rows.LoadBuiltInSamples(pApp->m_pEngine);
    Doc()->Modify(false);
    std::string strHat = ScratchDir() + "/hat48k.flac";
    ASSERT_EQ(std::system(("sox -V1 -n -r 48000 -b 24 -c 1 '" + strHat +
                           "' synth 0.25 whitenoise highpass 7000 fade 0 0.25 0.05 vol 0.9")
                              .c_str()),
              0);
    const int nRow = 6;
    ASSERT_TRUE(View()->InsertWaveFile(nRow, wxString::FromUTF8(strHat)));
    EXPECT_EQ(pApp->m_rows.m_strRowName[nRow], "hat48k");
    EXPECT_TRUE(Doc()->IsModified());

    // The pattern with one hit on that row, rendered as Export renders it.
    PatternData data = Doc()->GetPatternData();
    for (auto& row : data.nGrid)
        for (LONG& cell : row)
            cell = 0;
    data.nGrid[nRow][0] = 1;
    std::vector<short> frames;
    std::string strError;
    ASSERT_TRUE(RenderPatternPass(data, BUILTIN_SAMPLE_RATE, frames, strError)) << strError;
    // Where the hat sounds and for how long: its quarter second, no more.
    size_t nLast = 0;
    int nPeak = 0;
    for (size_t i = 0; i < frames.size(); i++) {
        int n = std::abs((int)frames[i]);
        nPeak = std::max(nPeak, n);
        if (n > 300)
            nLast = i / 2;
    }
    EXPECT_GT(nPeak, 3000) << "the row is not silent";
    EXPECT_GT(nLast, (size_t)(0.15 * BUILTIN_SAMPLE_RATE));
    EXPECT_LE(nLast, (size_t)(0.26 * BUILTIN_SAMPLE_RATE));
    pApp->m_rows.LoadBuiltInSamples(pApp->m_pEngine);
    Doc()->Modify(false);
}

// The chooser offers FLAC and Ogg beside the codecs; a name typed without an
// extension gets the chosen file's; a name that says another file is refused.
TEST(SoundFileGui, ExportWritesFlacAndOggChosenInTheFormatChooser)
{
    CDrumEditorDoc* pDoc = Doc();
    pDoc->m_nBars = 1;
    pDoc->m_nStepPeriod = 250;
    pDoc->m_nSpeedDivisor = 1;
    std::memset(pDoc->m_nGrid, 0, sizeof(pDoc->m_nGrid));
    pDoc->m_nGrid[5][0] = 1;
    std::string strPanel;
    std::string strFlac = ScratchDir() + "/chosen";
    EXPECT_EQ(ExportThroughTheMenu("FLAC", 44100, 16, strFlac, &strPanel), "");
    EXPECT_EQ(strPanel, "FLAC, 44100 Hz, 16 Bits, Stereo");
    ASSERT_TRUE(Exists(strFlac + ".flac"));
    EXPECT_EQ(Soxi("-s", strFlac + ".flac"), "88200") << "one pass of 8 x 250 ms at 44,100 Hz";
    EXPECT_EQ(Soxi("-t", strFlac + ".flac"), "flac");

    std::string strOgg = ScratchDir() + "/chosen.ogg";
    EXPECT_EQ(ExportThroughTheMenu("Ogg Vorbis", 48000, 7, strOgg, &strPanel), "");
    EXPECT_EQ(strPanel, "Ogg Vorbis, 48000 Hz, Stereo");
    EXPECT_EQ(Soxi("-s", strOgg), "96000");

    // The next export starts from the format chosen last, and offers its extension.
    std::string strAgain = ScratchDir() + "/again";
    EXPECT_EQ(ExportThroughTheMenu(nullptr, 0, 0, strAgain, &strPanel), "");
    EXPECT_EQ(strPanel, "Ogg Vorbis, 48000 Hz, Stereo");
    EXPECT_EQ(Soxi("-t", strAgain + ".ogg"), "vorbis");

    // No format chosen at all: the name's extension asks for the file.
    GetApp()->GetConfig()->DeleteEntry("/EXPORT/FORMAT");
    std::string strNamed = ScratchDir() + "/named.flac";
    EXPECT_EQ(ExportThroughTheMenu(nullptr, 0, 0, strNamed, nullptr), "");
    EXPECT_EQ(Soxi("-r", strNamed), "44100");
    EXPECT_EQ(Soxi("-s", strNamed), "88200");

    std::string strWrong = ScratchDir() + "/wrong.wav";
    std::string strMessage = ExportThroughTheMenu("FLAC", 44100, 16, strWrong, nullptr);
    EXPECT_NE(strMessage.find("Change the name or the format"), std::string::npos) << strMessage;
    EXPECT_FALSE(Exists(strWrong));
    pDoc->Modify(false);
}

// Dropped on a row, a FLAC or Ogg file becomes its sound; a damaged one is
// refused with a message naming the file and what is wrong, and the row keeps
// its sound.
TEST(SoundFileGui, SoundFilesDroppedOnARow)
{
    CDrumEditorApp* pApp = GetApp();
    pApp->m_rows.LoadBuiltInSamples(pApp->m_pEngine);
    Doc()->Modify(false);
    CMainFrame* pFrame = pApp->GetMainFrame();
    auto* pTarget = dynamic_cast<wxFileDropTarget*>(pFrame->GetDropTarget());
    ASSERT_NE(pTarget, nullptr);
    auto drop = [&](int nRow, const std::string& strPath) {
        std::string strMessage;
        CDialogCatcher catcher([&strMessage](wxDialog* pDlg) {
            if (auto* pBox = dynamic_cast<wxMessageDialog*>(pDlg))
                strMessage = pBox->GetMessage().utf8_string();
            return (int)wxID_OK;
        });
        wxPoint pt = pFrame->ScreenToClient(View()->GetCanvas()->ClientToScreen(wxPoint(300, 37 + 18 * nRow + 9)));
        wxArrayString files;
        files.push_back(wxString::FromUTF8(strPath));
        EXPECT_TRUE(pTarget->OnDropFiles(pt.x, pt.y, files));
        PumpEvents(50);
        return strMessage;
    };
    EXPECT_EQ(drop(3, kFixtures + "hat-48k-24bit.flac"), "");
    EXPECT_EQ(pApp->m_rows.m_strRowName[3], "hat-48k-24bit");
    EXPECT_FALSE(pApp->m_rows.m_rowWaveImage[3].empty());
    EXPECT_EQ(drop(4, kFixtures + "tone.ogg"), "");
    EXPECT_EQ(pApp->m_rows.m_strRowName[4], "tone");

    wxString strBefore = pApp->m_rows.m_strRowName[5];
    std::string strMessage = drop(5, kFixtures + "damaged-fake.flac");
    EXPECT_NE(strMessage.find("damaged-fake.flac"), std::string::npos) << strMessage;
    EXPECT_NE(strMessage.find("damaged FLAC file"), std::string::npos) << strMessage;
    EXPECT_EQ(pApp->m_rows.m_strRowName[5], strBefore);
    strMessage = drop(6, kFixtures + "damaged-cut.flac");
    EXPECT_NE(strMessage.find("ends early"), std::string::npos) << strMessage;
    pApp->m_rows.LoadBuiltInSamples(pApp->m_pEngine);
    Doc()->Modify(false);
}

} // namespace
