// The user's own sounds in the running program: Insert Wave File through the
// row menu and the open dialog, the two-second rule, damaged files, the
// sound saved with the pattern, New giving the built-ins back, and files
// dropped on the window.
#include "GuiTestSupport.h"

#include "RiffBytes.h"
#include "platform/dsound/DSoundApi.h"
#include "gui/CommandIds.h"
#include "app/DocManager.h"
#include "app/MainFrame.h"
#include "editor/DrumEditorDoc.h"
#include "editor/DrumEditorView.h"
#include "model/PatternRender.h"
#include "editor/TrackLengthDlg.h"
#include "sound/BuiltInSamples.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <dlfcn.h>
#include <fstream>
#include <unistd.h>
#include <wx/stopwatch.h>
#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/dataobj.h>
#include <wx/dnd.h>
#include <wx/fileconf.h>
#include <wx/frame.h>
#include <wx/timer.h>
#include <wx/msgdlg.h>

#include "wavegui/WaveOpenDlg.h"

using namespace wavetest;

namespace {

CDrumEditorDoc* Doc()
{
    return dynamic_cast<CDrumEditorDoc*>(GetApp()->GetDocManager()->GetCurrentDocument());
}

CDrumEditorView* View()
{
    return dynamic_cast<CDrumEditorView*>(Doc()->GetFirstView());
}

Bytes Sine16(double dHz, double dSeconds, DWORD dwRate)
{
    Bytes b;
    for (DWORD i = 0; i < (DWORD)(dSeconds * dwRate); i++)
        AppendLE(b, (DWORD)(int)(12000 * std::sin(2 * M_PI * dHz * i / dwRate)), 2);
    return b;
}

std::string WriteWave(const char* pszName, DWORD dwRate, double dSeconds, const Bytes& info = Bytes())
{
    Bytes image = Riff("WAVE", Cat({FmtPcm(1, dwRate, 16), Chunk("data", Sine16(441, dSeconds, dwRate)), info}));
    std::string strPath = ScratchDir() + "/" + pszName;
    std::ofstream(strPath, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), image.size());
    return strPath;
}

// Cycles per second in 16-bit samples taken every nStride values, from the
// first rising crossing to the last.
double Pitch(const short* p, size_t nCount, size_t nStride, double dRate)
{
    int nCross = 0;
    size_t nFirst = 0, nLast = 0;
    bool bLow = false;
    for (size_t i = 0; i < nCount; i++) {
        short s = p[i * nStride];
        if (s < -2000)
            bLow = true;
        else if (s > 2000 && bLow) {
            bLow = false;
            if (!nCross++)
                nFirst = i;
            nLast = i;
        }
    }
    return nCross > 1 ? (nCross - 1) * dRate / (nLast - nFirst) : 0.0;
}

// What a row's sound sounds like: its image played on the offline device
// and the output's pitch measured.
double RenderedPitch(const std::vector<BYTE>& image)
{
    auto create = [](const GUID*, IDirectSound** pp, void*) -> HRESULT {
        return MixerDirectSoundCreateOffline(22050, pp);
    };
    CDirectSoundEngine engine(create, nullptr);
    static int s_nWindow;
    engine.Initialize(nullptr, reinterpret_cast<HWND>(&s_nWindow), nullptr, 0);
    engine.EnableDevice(TRUE);
    EXPECT_EQ(engine.LoadSampleData(0, FALSE, nullptr, image.data(), (DWORD)image.size(), 4, 0), LOAD_OK);
    engine.PlaySample(0, 0, SOUND_UNCHANGED, SOUND_UNCHANGED, SOUND_UNCHANGED, FALSE);
    std::vector<short> out(22050 * 2);
    EXPECT_TRUE(MixerDirectSoundRenderOffline(engine.GetDirectSound(), out.data(), 22050));
    return Pitch(out.data(), 22050, 2, 22050.0);
}

// Presses the chooser's own "Open" button: the response a click gives,
// sent through the toolkit the program already runs on.
void PressOpen(wxDialog* pDlg)
{
    using Response = void (*)(void*, int);
    const int kGtkResponseAccept = -3;
    if (auto pfn = reinterpret_cast<Response>(dlsym(RTLD_DEFAULT, "gtk_dialog_response")))
        pfn(pDlg->GetHandle(), kGtkResponseAccept);
    else
        pDlg->EndModal(wxID_CANCEL);
}

// Answers the open dialog by selecting a path in the real chooser and
// pressing Open (or Cancel when there is no path), and any message box
// with No/OK, remembering what it said.
struct Answers
{
    std::string strPath;
    std::string strMessage, strCaption;
    int nDialogs = 0, nBoxes = 0;
    wxTimer timer;
    int nTicks = 0;
    // The file dialog's ShowModal passes the modal hook twice.
    wxDialog* pWorking = nullptr;
};

void WorkChooser(Answers& a, CWaveOpenDlg* pOpen)
{
    if (a.strPath.empty()) {
        pOpen->EndModal(wxID_CANCEL);
        return;
    }
    pOpen->SetPath(wxString::FromUTF8(a.strPath));
    a.nTicks = 0;
    a.timer.Bind(wxEVT_TIMER, [&a, pOpen](wxTimerEvent&) {
        // The panel hears of the selection once the chooser has taken it.
        bool bSeen = pOpen->GetPreviewPath() == wxString::FromUTF8(a.strPath);
        if (!bSeen && ++a.nTicks < 250)
            return;
        a.timer.Stop();
        if (bSeen)
            PressOpen(pOpen);
        else
            pOpen->EndModal(wxID_CANCEL);
    });
    a.timer.Start(20);
}

CDialogCatcher* Catch(Answers& a)
{
    return new CDialogCatcher([&a](wxDialog* pDlg) {
        if (auto* pOpen = dynamic_cast<CWaveOpenDlg*>(pDlg)) {
            if (a.pWorking == pOpen)
                return (int)wxID_NONE;
            a.pWorking = pOpen;
            a.nDialogs++;
            pOpen->CallAfter([&a, pOpen] { WorkChooser(a, pOpen); });
            return (int)wxID_NONE;
        }
        if (auto* pBox = dynamic_cast<wxMessageDialog*>(pDlg)) {
            a.nBoxes++;
            a.strMessage = pBox->GetMessage().utf8_string();
            a.strCaption = pBox->GetTitle().utf8_string();
            return (int)wxID_NO; // "save changes?": no
        }
        if (auto* pLength = dynamic_cast<CTrackLengthDlg*>(pDlg)) {
            pLength->m_nLength = 2;
            return (int)wxID_OK;
        }
        return (int)wxID_CANCEL;
    });
}

void InsertByMenu(int nRow, Answers& a)
{
    std::unique_ptr<CDialogCatcher> catcher(Catch(a));
    View()->m_nContextRow = nRow;
    wxCommandEvent cmd(wxEVT_MENU, WxCommandId(ID_INSERT_WAVE_FILE));
    GetApp()->GetMainFrame()->ProcessWindowEvent(cmd);
}

// The row as the application holds it.
struct RowState
{
    std::string strName;
    std::string strResource;
    std::vector<BYTE> image;
    bool operator==(const RowState& o) const
    {
        return strName == o.strName && strResource == o.strResource && image == o.image;
    }
};

RowState Row(int n)
{
    CDrumEditorApp* pApp = GetApp();
    return {pApp->m_rows.m_strRowName[n], pApp->m_rows.m_strRowResource[n], pApp->m_rows.m_rowWaveImage[n]};
}

class RowSoundGui : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GetApp()->m_rows.LoadBuiltInSamples(GetApp()->m_pEngine);
        Doc()->Modify(false);
    }
};

TEST_F(RowSoundGui, InsertWaveFileGivesTheRowTheFileAtItsTruePitch)
{
    CDrumEditorApp* pApp = GetApp();
    pApp->m_rows.m_nVolumePos[4] = 2;
    pApp->m_rows.m_nPanPos[4] = 0;
    Answers a;
    a.strPath = WriteWave("tone48k.wav", 48000, 1.0);
    InsertByMenu(4, a);
    EXPECT_EQ(a.nDialogs, 1);
    EXPECT_EQ(a.nBoxes, 0) << a.strMessage;
    EXPECT_EQ(View()->m_nContextRow, -1);

    EXPECT_EQ(pApp->m_rows.m_strRowName[4], "tone48k");
    EXPECT_TRUE(pApp->m_rows.m_strRowResource[4].empty());
    ASSERT_FALSE(pApp->m_rows.m_rowWaveImage[4].empty());
    EXPECT_TRUE(Doc()->IsModified());
    EXPECT_NEAR(RenderedPitch(pApp->m_rows.m_rowWaveImage[4]), 441.0, 3.0);

    CDirectSoundEngine* pEngine = pApp->m_pEngine;
    int nHandle = pApp->m_rows.m_nSampleHandle[4];
    ASSERT_TRUE(pEngine->IsSampleLoaded(nHandle));
    // The row keeps the file's own rate; the engine plays it at the mix rate.
    EXPECT_EQ(pEngine->m_pSample[nHandle]->wfxPlay.nSamplesPerSec, 48000u);
    EXPECT_EQ(pEngine->m_nVoiceCount[nHandle], 4);
    EXPECT_EQ(pEngine->GetFrameCount(nHandle), 48000u);
    if (pEngine->IsDeviceEnabled()) {
        EXPECT_EQ(pEngine->GetFrequency(nHandle), 48000u) << "the sound's own frequency, whatever the mix rate";
        EXPECT_EQ(pEngine->GetVolume(nHandle), g_nVolumeByPos[2]) << "the row's sliders still hold";
        EXPECT_EQ(pEngine->GetPan(nHandle), g_nPanByPos[0]);
    }
    // Every other row keeps its built-in sound.
    EXPECT_EQ(pApp->m_rows.m_strRowResource[5], g_aBuiltInSamples[5].pszResource);
}

TEST_F(RowSoundGui, TheRowShowsTheFilesTitle)
{
    Answers a;
    a.strPath = WriteWave("t.wav", 22050, 0.3, List("INFO", Chunk("INAM", Text(std::string("Deep Kick\0", 10)))));
    InsertByMenu(0, a);
    EXPECT_EQ(GetApp()->m_rows.m_strRowName[0], "Deep Kick");
}

TEST_F(RowSoundGui, RefusedFilesLeaveTheRowAsItWas)
{
    std::string strDamaged = ScratchDir() + "/damaged.wav";
    std::ofstream(strDamaged, std::ios::binary) << "RIFF\x40\0\0\0WAVEfmt \x10\0\0\0\x01";
    struct Case
    {
        std::string strPath;
        const char* pszCaption;
        const char* pszMessage;
    } cases[] = {
        {WriteWave("three.wav", 48000, 3.0), "Warning", "Wave file must be less than 2 seconds."},
        {strDamaged, "TAKTwerk", "Cannot use \"damaged.wav\" as the sound of row 7."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strPath);
        // The row already holds a sound of the user's.
        Answers first;
        first.strPath = WriteWave("first.wav", 22050, 0.5);
        InsertByMenu(6, first);
        Doc()->Modify(false);
        RowState before = Row(6);
        ASSERT_EQ(before.strName, "first");

        Answers a;
        a.strPath = c.strPath;
        InsertByMenu(6, a);
        EXPECT_EQ(a.nBoxes, 1);
        EXPECT_EQ(a.strCaption, c.pszCaption);
        EXPECT_NE(a.strMessage.find(c.pszMessage), std::string::npos) << a.strMessage;
        EXPECT_TRUE(Row(6) == before);
        EXPECT_FALSE(Doc()->IsModified());
        EXPECT_TRUE(GetApp()->m_pEngine->IsSampleLoaded(GetApp()->m_rows.m_nSampleHandle[6]));
    }
    // Cancel changes nothing and says nothing.
    RowState before = Row(6);
    Answers cancel;
    InsertByMenu(6, cancel);
    EXPECT_EQ(cancel.nDialogs, 1);
    EXPECT_EQ(cancel.nBoxes, 0);
    EXPECT_TRUE(Row(6) == before);
}

TEST_F(RowSoundGui, TheSoundIsSavedWithThePatternAndNewGivesTheBuiltInsBack)
{
    Answers a;
    a.strPath = WriteWave("keep.wav", 48000, 1.0);
    InsertByMenu(9, a);
    RowState inserted = Row(9);
    ASSERT_FALSE(inserted.image.empty());
    std::string strPattern = ScratchDir() + "/mine.tkw";
    ASSERT_TRUE(Doc()->OnSaveDocument(strPattern));

    {
        std::unique_ptr<CDialogCatcher> catcher(Catch(a));
        ASSERT_TRUE(GetApp()->GetDocManager()->NewPattern());
    }
    EXPECT_EQ(GetApp()->m_rows.m_strRowName[9], g_aBuiltInSamples[9].pszName);
    EXPECT_EQ(GetApp()->m_rows.m_strRowResource[9], g_aBuiltInSamples[9].pszResource);
    EXPECT_TRUE(GetApp()->m_rows.m_rowWaveImage[9].empty());

    ASSERT_TRUE(GetApp()->GetDocManager()->OpenPattern(strPattern));
    EXPECT_TRUE(Row(9) == inserted);
    EXPECT_TRUE(GetApp()->m_pEngine->IsSampleLoaded(GetApp()->m_rows.m_nSampleHandle[9]));
    EXPECT_EQ(GetApp()->m_pEngine->m_pSample[GetApp()->m_rows.m_nSampleHandle[9]]->wfxPlay.nSamplesPerSec, 48000u);
    EXPECT_FALSE(Doc()->IsModified());
}

wxString Field(CWaveOpenDlg& dlg, int nId)
{
    auto* p = dynamic_cast<wxControl*>(dlg.GetItem(nId));
    return p ? p->GetLabelText() : wxString("(no field)");
}

// The preview panel, worked directly: the fields for a few formats, the
// streamed preview, Auto Play, and what closing gives back.
TEST_F(RowSoundGui, ThePreviewShowsTheSelectedWave)
{
    CDrumEditorApp* pApp = GetApp();
    Bytes info = List("INFO", Cat({Chunk("IENG", Text(std::string("Ada\0", 4))),
                                   Chunk("INAM", Text(std::string("Loop & Fill\0", 12)))}));
    Bytes stereo = Riff("WAVE", Cat({FmtPcm(2, 44100, 16), Chunk("data", Bytes(44100 * 4 * 3 / 2, 1)), info}));
    std::string strStereo = ScratchDir() + "/stereo.wav";
    std::ofstream(strStereo, std::ios::binary).write(reinterpret_cast<const char*>(stereo.data()), stereo.size());
    std::string strText = ScratchDir() + "/notes.wav";
    std::ofstream(strText) << "not a wave at all";
    struct Case
    {
        std::string strPath;
        const char* pszFormat;
        const char* pszLength;
        const char* pszEngineer;
        const char* pszTitle;
        bool bPlays;
    } cases[] = {
        {strStereo, "PCM, 44100 Hz, 16 Bits, Stereo", "1.5000 sec", "Ada", "Loop & Fill", true},
        {WriteWave("mono.wav", 11025, 0.25), "PCM, 11025 Hz, 16 Bits, Mono", "0.2500 sec", "", "", true},
        {strText, "", "", "", "", false},
        {ScratchDir() + "/missing.wav", "", "", "", "", false},
    };
    std::vector<Case> all(std::begin(cases), std::end(cases));
    std::string strAdpcm = ScratchDir() + "/adpcm.wav";
    if (std::system(("sox -V1 '" + WriteWave("plain.wav", 22050, 0.5) + "' -e ima-adpcm '" + strAdpcm + "'").c_str()) == 0)
        all.push_back({strAdpcm, "IMA ADPCM, 22050 Hz, 4 Bits, Mono", nullptr, "", "", true});
    wxFrame* pHost = new wxFrame(nullptr, wxID_ANY, "host");
    {
        CWaveOpenDlg dlg(pApp->GetMainFrame(), pApp->m_pEngine, pApp->GetConfig());
        dlg.m_nPreviewSample = pApp->m_pEngine->AllocSample();
        int nPreview = dlg.m_nPreviewSample;
        ASSERT_GE(nPreview, ROW_COUNT);
        dlg.CreatePanel(pHost);
        dlg.OnAutoPlay(TRUE);
        for (const Case& c : all) {
            SCOPED_TRACE(c.strPath);
            dlg.OnSelectionChange(wxString::FromUTF8(c.strPath));
            EXPECT_EQ(Field(dlg, IDC_WAVE_FORMAT), c.pszFormat);
            if (c.pszLength)
                EXPECT_EQ(Field(dlg, IDC_WAVE_LENGTH), c.pszLength);
            else
                EXPECT_TRUE(Field(dlg, IDC_WAVE_LENGTH).EndsWith(" sec"));
            EXPECT_EQ(Field(dlg, IDC_WAVE_ENGINEER), c.pszEngineer);
            EXPECT_EQ(Field(dlg, IDC_WAVE_TITLE), c.pszTitle);
            EXPECT_EQ(pApp->m_pEngine->IsSampleLoaded(nPreview), c.bPlays);
            if (pApp->m_pEngine->IsDeviceEnabled()) {
                EXPECT_EQ(pApp->m_pEngine->IsPlaying(nPreview), c.bPlays);
            }
            if (c.bPlays) {
                EXPECT_TRUE(pApp->m_pEngine->m_bStream[nPreview]) << "the preview streams";
            }
        }
        // Without Auto Play a selection only loads; Play and Stop work it.
        dlg.OnAutoPlay(FALSE);
        dlg.OnSelectionChange(wxString::FromUTF8(strStereo));
        if (pApp->m_pEngine->IsDeviceEnabled()) {
            EXPECT_FALSE(pApp->m_pEngine->IsPlaying(nPreview));
            dlg.OnPlay();
            EXPECT_TRUE(pApp->m_pEngine->IsPlaying(nPreview));
            dlg.OnStop();
            EXPECT_FALSE(pApp->m_pEngine->IsPlaying(nPreview));
        }
    }
    EXPECT_EQ(pApp->GetConfig()->ReadLong("/TRACKOPEN/AUTOPLAY", -1), 0);
    pHost->Destroy();
}

unsigned long long BytesReadSoFar()
{
    std::ifstream io("/proc/self/io");
    std::string strKey;
    unsigned long long n = 0;
    while (io >> strKey >> n)
        if (strKey == "rchar:")
            return n;
    return 0;
}

// A file of a gigabyte (a hole on disk) fills the panel from its header and
// INFO list alone, and one cut short while it plays says so in the panel.
TEST_F(RowSoundGui, ThePreviewOfAHugeFileReadsOnlyItsHeader)
{
    CDrumEditorApp* pApp = GetApp();
    const DWORD cbData = 1u << 30;
    Bytes head = Riff("WAVE", Cat({FmtPcm(2, 44100, 16), List("INFO", Chunk("INAM", Text(std::string("Huge\0", 5))))}));
    head.insert(head.end(), {'d', 'a', 't', 'a'});
    AppendLE(head, cbData, 4);
    DWORD cbRiff = (DWORD)head.size() - 8 + cbData;
    std::memcpy(&head[4], &cbRiff, 4);
    std::string strPath = ScratchDir() + "/huge.wav";
    std::ofstream(strPath, std::ios::binary).write(reinterpret_cast<const char*>(head.data()), head.size());
    ASSERT_EQ(truncate(strPath.c_str(), (off_t)head.size() + cbData), 0);

    wxFrame* pHost = new wxFrame(nullptr, wxID_ANY, "host");
    {
        CWaveOpenDlg dlg(pApp->GetMainFrame(), pApp->m_pEngine, pApp->GetConfig());
        dlg.m_nPreviewSample = pApp->m_pEngine->AllocSample();
        dlg.CreatePanel(pHost);
        dlg.OnAutoPlay(TRUE);
        unsigned long long nBefore = BytesReadSoFar();
        dlg.OnSelectionChange(wxString::FromUTF8(strPath));
        EXPECT_LT(BytesReadSoFar() - nBefore, 2u << 20) << "the header, the INFO list and the first ring";
        EXPECT_EQ(Field(dlg, IDC_WAVE_TITLE), "Huge");
        EXPECT_EQ(Field(dlg, IDC_WAVE_LENGTH), wxString::Format("%.4f sec", cbData / 176400.0));
        EXPECT_TRUE(pApp->m_pEngine->IsSampleLoaded(dlg.m_nPreviewSample));

        ASSERT_EQ(truncate(strPath.c_str(), 4096), 0);
        wxTimerEvent tick;
        wxStopWatch sw;
        while (pApp->m_pEngine->IsDeviceEnabled() && !pApp->m_pEngine->IsSourceCutShort(dlg.m_nPreviewSample) &&
               sw.Time() < 5000) {
            PumpEvents(20);
            dlg.OnTimer(tick);
        }
        if (pApp->m_pEngine->IsDeviceEnabled()) {
            EXPECT_EQ(Field(dlg, IDC_WAVE_LENGTH), "The file was cut short while it was read.");
        }
    }
    pHost->Destroy();
}

// The real chooser under Xvfb: the panel sits inside it, sees the
// selection, and whatever way the chooser ends, the preview sample goes
// back and Auto Play is stored.
TEST_F(RowSoundGui, ThePreviewRunsInsideTheChooser)
{
    CDrumEditorApp* pApp = GetApp();
    std::string strPath = WriteWave("chosen.wav", 22050, 1.5);
    pApp->GetConfig()->Write("/TRACKOPEN/AUTOPLAY", 1L);
    int nPreview = -1;
    wxString strFormat;
    bool bAutoPlayShown = false;
    CWaveOpenDlg dlg(pApp->GetMainFrame(), pApp->m_pEngine, pApp->GetConfig());
    wxTimer timer;
    int nTicks = 0;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        // Wait for the chooser to report the selection, then leave with
        // the Auto Play box cleared.
        if (dlg.GetPreviewPath().empty() && ++nTicks < 150)
            return;
        timer.Stop();
        strFormat = Field(dlg, IDC_WAVE_FORMAT);
        dlg.OnAutoPlay(FALSE);
        dlg.EndModal(wxID_CANCEL);
    });
    bool bWorking = false;
    CDialogCatcher catcher([&](wxDialog*) {
        // The file dialog's ShowModal passes the modal hook twice.
        if (bWorking)
            return (int)wxID_NONE;
        bWorking = true;
        dlg.CallAfter([&] {
            nPreview = dlg.m_nPreviewSample;
            auto* pAuto = dynamic_cast<wxCheckBox*>(dlg.GetItem(IDC_WAVE_AUTOPLAY));
            bAutoPlayShown = pAuto && pAuto->GetValue();
            dlg.SetPath(wxString::FromUTF8(strPath));
            timer.Start(20);
        });
        return (int)wxID_NONE;
    });
    EXPECT_EQ(dlg.ShowModal(), wxID_CANCEL);
    EXPECT_TRUE(bAutoPlayShown);
    ASSERT_GE(nPreview, 0);
    EXPECT_EQ(strFormat, "PCM, 22050 Hz, 16 Bits, Mono");
    EXPECT_EQ(pApp->m_pEngine->m_nVoiceCount[nPreview], 0) << "the preview sample was freed";
    EXPECT_EQ(dlg.m_nPreviewSample, -1);
    EXPECT_EQ(pApp->GetConfig()->ReadLong("/TRACKOPEN/AUTOPLAY", -1), 0);
}

// Drops as the toolkit delivers them: the frame's drop target with the
// point in the frame's client coordinates.
bool DropOnFrame(const wxPoint& ptView, const std::vector<std::string>& paths, Answers& a)
{
    CMainFrame* pFrame = GetApp()->GetMainFrame();
    auto* pTarget = dynamic_cast<wxFileDropTarget*>(pFrame->GetDropTarget());
    EXPECT_NE(pTarget, nullptr);
    if (!pTarget)
        return false;
    wxPoint pt = pFrame->ScreenToClient(View()->GetCanvas()->ClientToScreen(ptView));
    wxArrayString files;
    for (const std::string& s : paths)
        files.push_back(wxString::FromUTF8(s));
    std::unique_ptr<CDialogCatcher> catcher(Catch(a));
    bool bTaken = pTarget->OnDropFiles(pt.x, pt.y, files);
    PumpEvents(50);
    return bTaken;
}

TEST_F(RowSoundGui, AWaveDroppedOnARowBecomesItsSound)
{
    Answers a;
    std::string strWave = WriteWave("dropped.wav", 48000, 0.5);
    EXPECT_TRUE(DropOnFrame(wxPoint(300, 37 + 18 * 3 + 9), {strWave}, a));
    EXPECT_EQ(a.nBoxes, 0) << a.strMessage;
    EXPECT_EQ(GetApp()->m_rows.m_strRowName[3], "dropped");
    EXPECT_TRUE(Doc()->IsModified());
    EXPECT_EQ(GetApp()->m_rows.m_strRowName[2], g_aBuiltInSamples[2].pszName);

    // A file manager hands over a text/uri-list, escaped as URIs are.
    std::string strOdd = WriteWave("my drum \xC3\xA9.wav", 22050, 0.2);
    std::string strUri = "file://";
    for (unsigned char ch : strOdd) {
        char sz[4];
        std::snprintf(sz, sizeof(sz), "%%%02X", ch);
        strUri += std::isalnum(ch) || ch == '/' || ch == '.' || ch == '-' ? std::string(1, (char)ch) : sz;
    }
    strUri += "\r\n";
    wxFileDataObject uris;
    ASSERT_TRUE(uris.SetData(strUri.size(), strUri.c_str()));
    ASSERT_EQ(uris.GetFilenames().size(), 1u);
    Answers u;
    std::vector<std::string> fromUris = {uris.GetFilenames()[0].utf8_string()};
    EXPECT_TRUE(DropOnFrame(wxPoint(120, 37 + 18 * 8 + 9), fromUris, u));
    EXPECT_EQ(u.nBoxes, 0) << u.strMessage;
    EXPECT_EQ(GetApp()->m_rows.m_strRowName[8], std::string("my drum \xC3\xA9"));

    // The same rule as the menu: a long file is refused.
    Answers b;
    EXPECT_TRUE(DropOnFrame(wxPoint(300, 37 + 18 * 12 + 2), {WriteWave("long.wav", 22050, 2.5)}, b));
    EXPECT_EQ(b.strMessage, "Wave file must be less than 2 seconds.");
    EXPECT_EQ(GetApp()->m_rows.m_strRowName[12], g_aBuiltInSamples[12].pszName);
}

TEST_F(RowSoundGui, OtherDropsAreRefusedWithAShortMessage)
{
    std::string strText = ScratchDir() + "/readme.txt";
    std::ofstream(strText) << "hello";
    std::string strWave = WriteWave("nowhere.wav", 22050, 0.2);
    struct Case
    {
        wxPoint pt;
        std::vector<std::string> paths;
        const char* pszMessage;
    } cases[] = {
        {wxPoint(590, 100), {strWave}, "drop it on that row"},
        {wxPoint(300, 100), {strText}, "neither a pattern nor a wave file"},
        {wxPoint(300, 100), {strWave, strWave}, "one file at a time"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszMessage);
        Answers a;
        EXPECT_TRUE(DropOnFrame(c.pt, c.paths, a));
        EXPECT_EQ(a.nBoxes, 1);
        EXPECT_NE(a.strMessage.find(c.pszMessage), std::string::npos) << a.strMessage;
        EXPECT_FALSE(Doc()->IsModified());
        for (int r = 0; r < ROW_COUNT; r++)
            EXPECT_EQ(GetApp()->m_rows.m_strRowResource[r], g_aBuiltInSamples[r].pszResource);
    }
}

TEST_F(RowSoundGui, APatternDroppedAnywhereOpensAfterAskingAboutChanges)
{
    CDrumEditorDoc* pDoc = Doc();
    pDoc->m_nGrid[1][1] = 1;
    pDoc->m_nStepPeriod = 200;
    std::string strPattern = ScratchDir() + "/dropped.tkw";
    ASSERT_TRUE(pDoc->OnSaveDocument(strPattern));
    pDoc->m_nGrid[1][1] = 0;
    pDoc->m_nStepPeriod = 250;
    pDoc->SetModifiedFlag(TRUE);

    Answers a;
    EXPECT_TRUE(DropOnFrame(wxPoint(590, 20), {strPattern}, a));
    EXPECT_EQ(a.nBoxes, 1) << "the unsaved changes were asked about";
    EXPECT_EQ(Doc()->m_nGrid[1][1], 1);
    EXPECT_EQ(Doc()->m_nStepPeriod, 200);
    EXPECT_FALSE(Doc()->IsModified());
    EXPECT_EQ(GetApp()->GetMainFrame()->GetTitle(), "dropped.tkw - TAKTwerk");
}

} // namespace
