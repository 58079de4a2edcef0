// Record Into Row in the running program, with SDL's disk driver as the
// sound card: the capture side reads a tone from a file, and what the
// mixer plays lands in another.
#include "ViewTestSupport.h"
#include "TestFiles.h"

#include "gui/CommandIds.h"
#include "app/MainFrame.h"
#include "editor/LevelMeter.h"
#include "editor/RecordRowDlg.h"
#include "model/PatternFile.h"
#include "wave/Wave.h"

#include <SDL2/SDL.h>
#include <cmath>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <fstream>
#include <iterator>
#include <wx/choice.h>
#include <wx/msgdlg.h>
#include <wx/stopwatch.h>
#include <wx/uiaction.h>

namespace {

std::vector<BYTE> ReadBytes(const std::string& strPath)
{
    return testsupport::Slurp(strPath);
}

// 44100 Hz 16-bit stereo, the recording format: a 440 Hz tone, louder on
// the left, for nFrames frames.
std::vector<BYTE> Tone(int nFrames)
{
    std::vector<BYTE> bytes;
    for (int i = 0; i < nFrames; i++) {
        double s = std::sin(2 * M_PI * 440 * i / 44100.0);
        for (int nAmp : {12000, 6000}) {
            int16_t v = (int16_t)std::lround(nAmp * s);
            bytes.push_back((BYTE)(v & 0xFF));
            bytes.push_back((BYTE)((v >> 8) & 0xFF));
        }
    }
    return bytes;
}

// Switches the program's sound to another SDL driver: the engine lets its
// device go (SDL's audio stops with it), the driver is chosen, the engine
// takes the device again. Back to the dummy driver at the end.
class CDriverSwitch
{
public:
    CDriverSwitch(const char* pszDriver, const std::vector<BYTE>& capture, bool bEnable = true)
        : m_strIn(ScratchDir() + "/capture.raw"), m_strOut(ScratchDir() + "/played.raw")
    {
        std::ofstream(m_strIn, std::ios::binary | std::ios::trunc)
            .write((const char*)capture.data(), (std::streamsize)capture.size());
        GetApp()->m_pEngine->EnableDevice(FALSE);
        m_bIdle = SDL_WasInit(SDL_INIT_AUDIO) == 0;
        setenv("SDL_AUDIODRIVER", pszDriver, 1);
        setenv("SDL_DISKAUDIOFILE", m_strOut.c_str(), 1);
        setenv("SDL_DISKAUDIOFILEIN", m_strIn.c_str(), 1);
        if (bEnable)
            GetApp()->m_pEngine->EnableDevice(TRUE);
    }
    ~CDriverSwitch()
    {
        GetApp()->m_pEngine->EnableDevice(FALSE);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        GetApp()->m_pEngine->EnableDevice(TRUE);
    }

    bool m_bIdle;
    std::string m_strIn, m_strOut;
};

// A PulseAudio of the test's own, with a null sink and nothing else: its
// only source is the sink's monitor. Kill() ends it as a crash would.
class CPrivatePulse
{
public:
    CPrivatePulse()
    {
        const std::string strDir = ScratchDir() + "/pulse";
        const std::string strSocket = strDir + "/socket";
        mkdir(strDir.c_str(), 0700);
        setenv("PULSE_RUNTIME_PATH", (strDir + "/run").c_str(), 1);
        setenv("PULSE_STATE_PATH", (strDir + "/state").c_str(), 1);
        setenv("PULSE_SERVER", ("unix:" + strSocket).c_str(), 1);
        std::string strProtocol = "module-native-protocol-unix socket=" + strSocket + " auth-anonymous=1";
        const char* argv[] = {"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                              "-L", strProtocol.c_str(), "-L", "module-null-sink sink_name=test rate=48000", nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&m_pid, "pulseaudio", &actions, nullptr, const_cast<char**>(argv), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        for (int i = 0; m_pid > 0 && i < 100 && !m_bReady; i++) {
            m_bReady = system("pactl info >/dev/null 2>&1") == 0;
            if (!m_bReady)
                usleep(100000);
        }
    }
    ~CPrivatePulse()
    {
        Kill();
        unsetenv("PULSE_SERVER");
    }
    void Kill()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        m_pid = -1;
    }

    pid_t m_pid = -1;
    bool m_bReady = false;
};

struct RecordRow : testing::Test
{
    void TearDown() override { FreshPattern(); }
};

void RecordIntoRow(int nRow)
{
    TestView()->m_nContextRow = nRow;
    wxCommandEvent event(wxEVT_MENU, WxCommandId(ID_RECORD_INTO_ROW));
    GetApp()->GetMainFrame()->ProcessWindowEvent(event);
}

void Press(wxDialog* pDlg, int nId)
{
    wxCommandEvent event(wxEVT_BUTTON, nId);
    pDlg->ProcessWindowEvent(event);
}

TEST_F(RecordRow, TheRowMenuOffersIt)
{
    wxMenuItem* pItem = TestView()->m_menuContext.FindItem(WxCommandId(ID_RECORD_INTO_ROW));
    ASSERT_NE(pItem, nullptr);
    EXPECT_EQ(pItem->GetItemLabelText(), "Record Into Row...");
}

TEST_F(RecordRow, ARecordingBecomesTheRowsSoundAndIsHeard)
{
    FreshPattern();
    const std::vector<BYTE> tone = Tone(44100 * 3 / 2); // 1.5 s, then the device gives silence
    CDriverSwitch driver("disk", tone);
    ASSERT_TRUE(driver.m_bIdle) << "SDL's audio must stop with the engine's device";
    CDrumEditorApp* pApp = GetApp();

    struct
    {
        int nDialogs = 0;
        bool bStoppedByItself = false;
        long lMilliseconds = 0;
        int nUpdates = 0;
        LONG nMaxLeft = 0, nMaxRight = 0;
        bool bHeldAfterTheTone = false;
        wxString strFirstDevice;
    } seen;
    CDialogCatcher catcher([&seen](wxDialog* p) {
        auto* pDlg = dynamic_cast<CRecordRowDlg*>(p);
        if (!pDlg)
            return (int)wxID_OK;
        seen.nDialogs++;
        pDlg->CallAfter([&seen, pDlg] {
            seen.strFirstDevice = pDlg->m_pDevices->GetString(0);
            Press(pDlg, IDC_RECORD_START);
            wxStopWatch sw;
            while (pDlg->IsRecording() && sw.Time() < 6000) {
                PumpEvents(5);
                CLevelMeter* pMeter = pDlg->m_pMeter;
                seen.nMaxLeft = std::max(seen.nMaxLeft, pMeter->GetLevel(0));
                seen.nMaxRight = std::max(seen.nMaxRight, pMeter->GetLevel(1));
                if (pMeter->GetLevel(0) == 0 && pMeter->GetHold(0) > 11000)
                    seen.bHeldAfterTheTone = true;
            }
            seen.lMilliseconds = sw.Time();
            seen.bStoppedByItself = !pDlg->IsRecording();
            seen.nUpdates = pDlg->m_pMeter->GetUpdateCount();
            Press(pDlg, wxID_OK);
        });
        return (int)wxID_NONE;
    });
    const std::string strSoundBefore = pApp->m_rows.m_strRowResource[3];
    RecordIntoRow(3);

    ASSERT_EQ(seen.nDialogs, 1);
    EXPECT_EQ(seen.strFirstDevice, "Default device");
    EXPECT_TRUE(seen.bStoppedByItself) << "the two-second limit ends the take";
    // The meter follows the take: the tone's level on each side, a peak
    // that holds once the tone is over, and about 25 updates a second
    // (the floor leaves room for a loaded machine's timer).
    EXPECT_NEAR(seen.nMaxLeft, 12000, 300);
    EXPECT_NEAR(seen.nMaxRight, 6000, 300);
    EXPECT_TRUE(seen.bHeldAfterTheTone);
    EXPECT_GE(seen.nUpdates, (int)(20 * seen.lMilliseconds / 1000 * 0.8)) << seen.lMilliseconds << " ms";

    // The row took the take as an inserted file: its name, its wave bytes.
    EXPECT_EQ(pApp->m_rows.m_strRowName[3], "Recording");
    EXPECT_TRUE(pApp->m_rows.m_strRowResource[3].empty());
    const std::vector<BYTE> image = pApp->m_rows.m_rowWaveImage[3];
    CWave take(1, nullptr);
    ASSERT_TRUE(take.LoadFromMemory(image.data(), (DWORD)image.size()));
    EXPECT_EQ(take.m_pFormat->nSamplesPerSec, 44100u);
    EXPECT_EQ(take.m_nFormatCode, 4);
    EXPECT_EQ(take.m_cbData, 2u * 176400) << "two seconds, the most a row takes";
    EXPECT_TRUE(std::equal(take.m_pData, take.m_pData + tone.size(), tone.begin())) << "the tone, byte for byte";
    EXPECT_TRUE(TestDoc()->IsModified());

    // One step of the history, undone and redone as any other.
    EXPECT_EQ(TestDoc()->GetUndoMenuText(), "&Undo Record Into Row\tCtrl+Z");
    ASSERT_TRUE(TestDoc()->Undo());
    EXPECT_EQ(pApp->m_rows.m_strRowResource[3], strSoundBefore);
    EXPECT_TRUE(pApp->m_rows.m_rowWaveImage[3].empty());
    ASSERT_TRUE(TestDoc()->Redo());
    EXPECT_EQ(pApp->m_rows.m_strRowName[3], "Recording");
    EXPECT_TRUE(pApp->m_rows.m_rowWaveImage[3] == image);

    // It travels in the pattern file.
    PatternData data;
    pApp->m_rows.GetRowData(data.rows);
    std::string strPath = ScratchDir() + "/recorded.tkw", strError;
    ASSERT_TRUE(SavePatternFile(strPath.c_str(), data, strError)) << strError;
    PatternData loaded;
    ASSERT_TRUE(LoadPatternFile(strPath.c_str(), loaded, strError)) << strError;
    EXPECT_EQ(loaded.rows[3].strName, "Recording");
    EXPECT_EQ(loaded.rows[3].waveImage, image);

    // And the engine plays it: the mixer's output carries the tone.
    const size_t cbBefore = ReadBytes(driver.m_strOut).size();
    pApp->m_pEngine->PlaySample(pApp->m_rows.m_nSampleHandle[3], 0, SOUND_UNCHANGED, SOUND_UNCHANGED, SOUND_UNCHANGED,
                                FALSE);
    PumpEvents(700);
    std::vector<BYTE> played = ReadBytes(driver.m_strOut);
    int nLoudest = 0;
    for (size_t i = cbBefore & ~(size_t)1; i + 1 < played.size(); i += 2)
        nLoudest = std::max(nLoudest, std::abs((int)(int16_t)(played[i] | played[i + 1] << 8)));
    EXPECT_GT(nLoudest, 3000) << "the row sounds";

    // Opened again in the program, the full take is still the row's sound.
    TestDoc()->Modify(false);
    ASSERT_TRUE(pApp->GetDocManager()->OpenPattern(strPath));
    EXPECT_EQ(pApp->m_rows.m_strRowName[3], "Recording");
    EXPECT_EQ(pApp->m_rows.m_rowWaveImage[3], image);
    ASSERT_TRUE(pApp->m_pEngine->IsSampleLoaded(pApp->m_rows.m_nSampleHandle[3]));
    EXPECT_EQ(pApp->m_pEngine->GetFrameCount(pApp->m_rows.m_nSampleHandle[3]), 88200u);
}

TEST_F(RecordRow, CancelKeepsTheOldSound)
{
    FreshPattern();
    CDriverSwitch driver("disk", Tone(44100));
    CDrumEditorApp* pApp = GetApp();
    const std::string strName = pApp->m_rows.m_strRowName[5];
    const std::string strResource = pApp->m_rows.m_strRowResource[5];
    const int nHandle = pApp->m_rows.m_nSampleHandle[5];
    bool bHadTake = false;
    CDialogCatcher catcher([&bHadTake](wxDialog* p) {
        auto* pDlg = dynamic_cast<CRecordRowDlg*>(p);
        if (!pDlg)
            return (int)wxID_OK;
        pDlg->CallAfter([pDlg, &bHadTake] {
            Press(pDlg, IDC_RECORD_START);
            PumpEvents(400);
            Press(pDlg, IDC_RECORD_STOP);
            bHadTake = pDlg->m_wave.m_cbData > 0;
            Press(pDlg, wxID_CANCEL);
        });
        return (int)wxID_NONE;
    });
    RecordIntoRow(5);
    EXPECT_TRUE(bHadTake);
    EXPECT_EQ(pApp->m_rows.m_strRowName[5], strName);
    EXPECT_EQ(pApp->m_rows.m_strRowResource[5], strResource);
    EXPECT_TRUE(pApp->m_rows.m_rowWaveImage[5].empty());
    EXPECT_EQ(pApp->m_rows.m_nSampleHandle[5], nHandle);
    EXPECT_FALSE(TestDoc()->IsModified());
}

// By the keys alone: Space on Start records, Space again stops (the focus
// moved on to Stop as Start went grey), Escape then cancels (the focus is
// on OK, not on the Stop button that went grey in its turn).
TEST_F(RecordRow, TheKeysWorkThroughATake)
{
    FreshPattern();
    CDriverSwitch driver("disk", Tone(44100));
    const std::string strResource = GetApp()->m_rows.m_strRowResource[6];
    struct
    {
        bool bRecorded = false, bStoppedByKey = false, bHadTake = false;
        bool bFocusOnOk = false;
    } seen;
    CDialogCatcher catcher([&seen](wxDialog* p) {
        auto* pDlg = dynamic_cast<CRecordRowDlg*>(p);
        if (!pDlg)
            return (int)wxID_OK;
        pDlg->CallAfter([pDlg, &seen] {
            pDlg->FindWindow(IDC_RECORD_START)->SetFocus();
            PumpEvents(50);
            wxUIActionSimulator sim;
            sim.Char(' ');
            seen.bRecorded = PumpUntil([pDlg] { return pDlg->IsRecording(); }, 1000);
            PumpEvents(300);
            sim.Char(' ');
            seen.bStoppedByKey = PumpUntil([pDlg] { return !pDlg->IsRecording(); }, 1000);
            seen.bHadTake = pDlg->m_wave.m_cbData > 0;
            seen.bFocusOnOk = wxWindow::FindFocus() == pDlg->FindWindow(wxID_OK);
            sim.Char(WXK_ESCAPE);
            PumpEvents(100);
            // Whatever the keys did, the dialog ends.
            if (pDlg->IsModal())
                Press(pDlg, wxID_CANCEL);
        });
        return (int)wxID_NONE;
    });
    RecordIntoRow(6);
    EXPECT_TRUE(seen.bRecorded);
    EXPECT_TRUE(seen.bStoppedByKey) << "Space after Start stops the take";
    EXPECT_TRUE(seen.bHadTake);
    EXPECT_TRUE(seen.bFocusOnOk);
    EXPECT_EQ(GetApp()->m_rows.m_strRowResource[6], strResource) << "Escape cancelled the take";
    EXPECT_FALSE(TestDoc()->IsModified());
}

TEST_F(RecordRow, AMissingOrBusyInputDeviceIsSaidPlainly)
{
    FreshPattern();
    struct Case
    {
        const char* pszName;
        const char* pszDriver;
        bool bCaptureFile;
        const char* pszMessage;
        bool bDialog;
    };
    const Case cases[] = {
        // ALSA without a sound card lists no capture device: no dialog at all.
        {"no device", "alsa", true, "No recording device was found.", false},
        // The disk driver lists its device, but without its file it cannot open.
        {"device that cannot open", "disk", false, "The recording device could not be opened.", true},
    };
    for (const Case& c : cases) {
        CDriverSwitch driver(c.pszDriver, {}, false);
        if (!c.bCaptureFile)
            setenv("SDL_DISKAUDIOFILEIN", (ScratchDir() + "/no-such-capture.raw").c_str(), 1);
        std::string strMessage;
        int nDialogs = 0;
        bool bStillOpen = false;
        CDialogCatcher catcher([&](wxDialog* p) {
            if (auto* pBox = dynamic_cast<wxMessageDialog*>(p)) {
                strMessage = pBox->GetMessage().utf8_string();
                return (int)wxID_OK;
            }
            auto* pDlg = dynamic_cast<CRecordRowDlg*>(p);
            if (!pDlg)
                return (int)wxID_OK;
            nDialogs++;
            pDlg->CallAfter([pDlg, &bStillOpen] {
                Press(pDlg, IDC_RECORD_START);
                bStillOpen = pDlg->IsModal() && !pDlg->IsRecording();
                Press(pDlg, wxID_CANCEL);
            });
            return (int)wxID_NONE;
        });
        const std::string strName = GetApp()->m_rows.m_strRowName[1];
        RecordIntoRow(1);
        EXPECT_NE(strMessage.find(c.pszMessage), std::string::npos) << c.pszName << ": " << strMessage;
        EXPECT_EQ(nDialogs, c.bDialog ? 1 : 0) << c.pszName;
        EXPECT_EQ(bStillOpen, c.bDialog) << c.pszName;
        EXPECT_EQ(GetApp()->m_rows.m_strRowName[1], strName) << c.pszName;
    }
}

// A sound server whose only source is a monitor still has an input: the
// dialog opens and records. When the server dies under the take, the
// dialog stops, says so, and the row gets what came before.
TEST_F(RecordRow, AMonitorIsAnInputAndALostServerEndsTheTake)
{
    FreshPattern();
    if (system("command -v pulseaudio >/dev/null && command -v pactl >/dev/null") != 0)
        GTEST_SKIP() << "pulseaudio and pactl are not installed";
    CPrivatePulse pulse;
    ASSERT_TRUE(pulse.m_bReady) << "the private sound server did not start";
    CDriverSwitch driver("pulseaudio", {});
    struct
    {
        int nDialogs = 0;
        bool bRecorded = false, bStoppedByItself = false;
        long lNoticedMs = -1;
        std::string strMessage;
    } seen;
    CDialogCatcher catcher([&seen, &pulse](wxDialog* p) {
        if (auto* pBox = dynamic_cast<wxMessageDialog*>(p)) {
            seen.strMessage = pBox->GetMessage().utf8_string();
            return (int)wxID_OK;
        }
        auto* pDlg = dynamic_cast<CRecordRowDlg*>(p);
        if (!pDlg)
            return (int)wxID_OK;
        seen.nDialogs++;
        pDlg->CallAfter([&seen, &pulse, pDlg] {
            Press(pDlg, IDC_RECORD_START);
            seen.bRecorded = pDlg->IsRecording();
            // An idle null sink holds a new stream up to two seconds.
            PumpEvents(1500);
            pulse.Kill();
            wxStopWatch sw;
            while (pDlg->IsRecording() && sw.Time() < 8000)
                PumpEvents(5);
            seen.lNoticedMs = sw.Time();
            seen.bStoppedByItself = !pDlg->IsRecording();
            Press(pDlg, pDlg->m_wave.m_cbData > 0 ? wxID_OK : wxID_CANCEL);
        });
        return (int)wxID_NONE;
    });
    RecordIntoRow(6);
    ASSERT_EQ(seen.nDialogs, 1) << seen.strMessage;
    EXPECT_TRUE(seen.bRecorded);
    EXPECT_TRUE(seen.bStoppedByItself) << "the take went on after the server died";
    EXPECT_LT(seen.lNoticedMs, 5000);
    EXPECT_EQ(seen.strMessage.rfind("The recording device stopped delivering sound after ", 0), 0u) << seen.strMessage;
}

} // namespace
