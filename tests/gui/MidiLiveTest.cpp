// The program's MIDI client on a private JACK server, with a client of the
// test's own on its ports: a playing pattern sends its hits as notes at the
// frames its sound starts at, with the clock, Start and Stop; a note that
// comes in plays its row.
#include "GuiTestSupport.h"
#include "JackRig.h"

#include "app/DocManager.h"
#include "app/SelectDeviceDlg.h"
#include "editor/DrumEditorDoc.h"
#include "editor/DrumEditorView.h"
#include "model/GmDrumNotes.h"
#include "model/StepClock.h"
#include "sound/DirectSoundEngine.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/stattext.h>
#include <wx/stopwatch.h>

using namespace testsupport;

namespace {

CDrumEditorView* View()
{
    return dynamic_cast<CDrumEditorView*>(GetApp()->GetDocManager()->GetCurrentView());
}

// An output whose count runs at kRate frames a second of the monotonic
// clock from m_nStartNs, heard m_nDelay frames after it is read: frame F is
// heard at m_nStartNs + (F + m_nDelay) / kRate. Each hit's frame is kept.
class CFrameEngine : public CDirectSoundEngine
{
public:
    CFrameEngine() : CDirectSoundEngine(nullptr, nullptr) {}
    static const DWORD kRate = 48000;
    void EnableDevice(BOOL bEnable) override { m_bOpen = bEnable; }
    BOOL IsDeviceEnabled() override { return m_bOpen; }
    int GetDeviceCount() override { return 1; }
    BOOL GetOutputFrame(ULONGLONG* pnFrame, DWORD* pnRate) override
    {
        *pnFrame = (ULONGLONG)((__int128)(StepClockNow() - m_nStartNs) * kRate / 1000000000);
        *pnRate = kRate;
        return m_bOpen;
    }
    DWORD GetOutputDelayFrames() override { return m_nDelay; }
    void PlaySample(int nSample, long, long, long, DWORD, BOOL) override
    {
        m_hits.push_back({nSample, GetPlayFrame(), StepClockNow()});
    }
    int64_t HeardNs(LONGLONG nFrame) const { return m_nStartNs + (nFrame + m_nDelay) * 1000000000LL / kRate; }

    struct Hit
    {
        int nSample;
        LONGLONG nFrame;
        int64_t nCalledNs;
    };
    std::vector<Hit> m_hits;
    BOOL m_bOpen = TRUE;
    DWORD m_nDelay = 960; // 20 ms
    int64_t m_nStartNs = StepClockNow();
};

bool PumpUntil(const std::function<bool()>& done, int nMaxMs)
{
    wxStopWatch sw;
    while (!done()) {
        if (sw.Time() > nMaxMs)
            return false;
        PumpEvents(2);
    }
    return true;
}

class MidiLive : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_pJack = std::make_unique<CPrivateJack>();
        ASSERT_TRUE(m_pJack->IsUp());
        setenv("TAKTWERK_ALSA_SEQ_DEVICE", "/nonexistent/seq", 1);
        CDrumEditorApp* pApp = GetApp();
        pApp->StopMidi();
        pApp->StartMidi();
        ASSERT_TRUE(pApp->GetMidiPort()) << pApp->GetMidiStatus();
        m_pProbe = std::make_unique<CJackProbe>();
        ASSERT_TRUE(m_pProbe->Connect("TAKTwerk:out", m_pProbe->InName()));
        m_pView = View();
        ASSERT_TRUE(m_pView);
        m_pDoc = m_pView->GetDocument();
        m_pSavedEngine = pApp->m_pEngine;
        pApp->m_pEngine = &m_engine;
        for (int r = 0; r < ROW_COUNT; r++) {
            m_nSavedHandle[r] = pApp->m_rows.m_nSampleHandle[r];
            pApp->m_rows.m_nSampleHandle[r] = 100 + r;
        }
        for (auto& row : m_pDoc->m_nGrid)
            for (LONG& cell : row)
                cell = 0;
        m_pDoc->m_nBars = 1;
        m_pDoc->m_nStepPeriod = 100;
        m_pDoc->m_nSpeedDivisor = 2; // sixteenths
    }
    void TearDown() override
    {
        if (m_pView && m_pView->m_bPlaying)
            m_pView->StopPlayback();
        CDrumEditorApp* pApp = GetApp();
        if (m_pSavedEngine)
            pApp->m_pEngine = m_pSavedEngine;
        for (int r = 0; r < ROW_COUNT; r++)
            pApp->m_rows.m_nSampleHandle[r] = m_nSavedHandle[r];
        m_pProbe.reset();
        pApp->StopMidi();
        m_pJack.reset();
        unsetenv("TAKTWERK_ALSA_SEQ_DEVICE");
    }

    std::unique_ptr<CPrivateJack> m_pJack;
    std::unique_ptr<CJackProbe> m_pProbe;
    CFrameEngine m_engine;
    CDrumEditorView* m_pView = nullptr;
    CDrumEditorDoc* m_pDoc = nullptr;
    CDirectSoundEngine* m_pSavedEngine = nullptr;
    int m_nSavedHandle[ROW_COUNT] = {};
};

TEST_F(MidiLive, HitsGoOutAsNotesWhenTheyAreHeard)
{
    // Row 0 (the kick, note 36) on every step, row 2 on every other.
    for (int s = 0; s < 8; s++) {
        m_pDoc->m_nGrid[0][s] = 1;
        m_pDoc->m_nGrid[2][s] = s % 2 == 0;
    }
    const int nKick = RowMidiNote(0, PatternRow{});
    m_pDoc->m_nStepPeriod = 120; // 60 ms steps: 250 BPM in sixteenths
    m_pView->OnPlayStop();
    ASSERT_TRUE(m_pView->m_bPlaying);
    ASSERT_TRUE(PumpUntil([&] { return m_engine.m_hits.size() >= 36; }, 8000));
    m_pView->OnPlayStop();
    PumpEvents(300);
    auto events = m_pProbe->Events();

    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events[0].bytes, (std::vector<uint8_t>{0xF2, 0, 0}));
    EXPECT_EQ(events[1].bytes, (std::vector<uint8_t>{0xFA}));
    EXPECT_EQ(events.back().bytes, (std::vector<uint8_t>{0xFC}));
    std::vector<ProbeEvent> kicks, clocks;
    for (auto& e : events) {
        if (e.bytes.size() == 3 && e.bytes[0] == 0x99 && e.bytes[1] == nKick)
            kicks.push_back(e);
        if (e.bytes[0] == 0xF8)
            clocks.push_back(e);
    }
    // Each kick's note lands when its sound is heard.
    std::vector<int64_t> kickFrames;
    for (auto& h : m_engine.m_hits)
        if (h.nSample == 100)
            kickFrames.push_back(h.nFrame);
    ASSERT_GE(kicks.size(), 16u);
    ASSERT_GE(kickFrames.size(), kicks.size());
    std::vector<int64_t> offsets;
    for (size_t i = 0; i < kicks.size(); i++) {
        EXPECT_EQ(kicks[i].bytes[2], g_aHitLevels[HIT_NORMAL].nVelocity);
        offsets.push_back(std::llabs(kicks[i].nTimeNs - m_engine.HeardNs(kickFrames[i])));
    }
    std::sort(offsets.begin(), offsets.end());
    EXPECT_LT(offsets[offsets.size() / 2], 1500000) << "median offset " << offsets[offsets.size() / 2] << " ns";
    // Six clocks to the sixteenth: 60 ms steps, 10 ms clocks.
    ASSERT_GE(clocks.size(), 60u);
    double fClockMs = (double)(clocks[59].nTimeNs - clocks[11].nTimeNs) / 48 / 1e6;
    EXPECT_NEAR(fClockMs, 10.0, 0.05);
}

// A note on the kick's note plays row 0 at once, through the row's trigger.
TEST_F(MidiLive, NoteInPlaysItsRow)
{
    CJackProbe keys("keys");
    ASSERT_TRUE(keys.Connect(keys.OutName(), "TAKTwerk:in"));
    const int nKick = RowMidiNote(0, PatternRow{});
    int64_t nSent = keys.SendNow({0x99, (uint8_t)nKick, 100});
    ASSERT_TRUE(PumpUntil([&] { return !m_engine.m_hits.empty(); }, 2000));
    EXPECT_EQ(m_engine.m_hits[0].nSample, 100);
    EXPECT_LT(m_engine.m_hits[0].nCalledNs - nSent, 20000000) << "handed on late";
    // A note off and a note no row has play nothing.
    m_engine.m_hits.clear();
    keys.SendNow({0x89, (uint8_t)nKick, 0});
    keys.SendNow({0x99, 127, 100});
    PumpEvents(200);
    EXPECT_TRUE(m_engine.m_hits.empty());
}

// Runs Select Device through the application; act works the open dialog
// and returns the button to press.
int RunSelectDevice(std::function<int(CSelectDeviceDlg*)> act)
{
    CDialogCatcher catcher([&](wxDialog* pDialog) {
        auto* pDlg = dynamic_cast<CSelectDeviceDlg*>(pDialog);
        if (!pDlg)
            return (int)wxID_OK;
        pDialog->CallAfter([pDlg, act] {
            int id = act(pDlg);
            wxCommandEvent click(wxEVT_BUTTON, id);
            click.SetEventObject(pDlg->FindWindow(id));
            pDlg->FindWindow(id)->ProcessWindowEvent(click);
        });
        return (int)wxID_NONE;
    });
    return GetApp()->RunSelectDeviceDialog(GetApp()->m_pEngine);
}

std::vector<std::string> Items(wxChoice* pChoice)
{
    std::vector<std::string> out;
    for (const wxString& s : pChoice->GetStrings())
        out.push_back(std::string(s.utf8_str()));
    return out;
}

// The dialog shows where the ports are and lists the other programs; what
// is chosen is connected, kept, and connected again at the next start.
TEST_F(MidiLive, SelectDeviceConnectsAndKeepsTheConnections)
{
    CJackProbe keys("keys");
    ASSERT_TRUE(keys.IsOpen());
    CDrumEditorApp* pApp = GetApp();
    std::string strStatus;
    std::vector<std::string> ins, outs;
    RunSelectDevice([&](CSelectDeviceDlg* pDlg) {
        strStatus = std::string(pDlg->m_textMidi->GetLabel().utf8_str());
        ins = Items(pDlg->m_comboMidiIn);
        outs = Items(pDlg->m_comboMidiOut);
        pDlg->m_comboMidiIn->SetStringSelection("keys:out");
        pDlg->m_comboMidiOut->SetStringSelection("keys:in");
        pDlg->m_checkClockOut->SetValue(false);
        return wxID_OK;
    });
    EXPECT_NE(strStatus.find("JACK"), std::string::npos) << strStatus;
    EXPECT_NE(strStatus.find("TAKTwerk:out"), std::string::npos) << strStatus;
    ASSERT_FALSE(ins.empty());
    EXPECT_EQ(ins[0], "(none)");
    EXPECT_NE(std::find(ins.begin(), ins.end(), "keys:out"), ins.end());
    EXPECT_NE(std::find(outs.begin(), outs.end(), "keys:in"), outs.end());
    EXPECT_EQ(pApp->GetMidiPort()->GetInputConnections(), (std::vector<std::string>{"keys:out"}));
    EXPECT_FALSE(pApp->GetMidiTransport()->GetClockOut());

    // Again from the settings, as at the next start.
    pApp->StopMidi();
    pApp->StartMidi();
    ASSERT_TRUE(pApp->GetMidiPort());
    EXPECT_EQ(pApp->GetMidiPort()->GetInputConnections(), (std::vector<std::string>{"keys:out"}));
    auto conn = pApp->GetMidiPort()->GetOutputConnections();
    EXPECT_NE(std::find(conn.begin(), conn.end(), "keys:in"), conn.end());
    EXPECT_FALSE(pApp->GetMidiTransport()->GetClockOut());

    // "(none)" undoes the connection and the setting.
    RunSelectDevice([&](CSelectDeviceDlg* pDlg) {
        EXPECT_EQ(pDlg->m_comboMidiIn->GetStringSelection(), "keys:out");
        pDlg->m_comboMidiIn->SetSelection(0);
        pDlg->m_checkClockOut->SetValue(true);
        return wxID_OK;
    });
    EXPECT_TRUE(pApp->GetMidiPort()->GetInputConnections().empty());
    EXPECT_EQ(pApp->GetConfig()->Read("/SETTINGS/MIDI_INPUT", "x"), "");
    EXPECT_TRUE(pApp->GetMidiTransport()->GetClockOut());
}

// Neither a sequencer nor a server, or MIDI switched off: the program
// plays on, and the dialog says so with its MIDI lists off.
TEST(MidiAbsent, SelectDeviceSaysThereIsNoMidi)
{
    setenv("TAKTWERK_ALSA_SEQ_DEVICE", "/nonexistent/seq", 1);
    setenv("JACK_DEFAULT_SERVER", "tkw-no-such-server", 1);
    CDrumEditorApp* pApp = GetApp();
    struct
    {
        long nApi;
        const char* pszSays;
    } cases[] = {{MIDI_API_AUTO, "No MIDI"}, {MIDI_API_NONE, "switched off"}};
    for (auto& c : cases) {
        pApp->GetConfig()->Write("/SETTINGS/MIDI_API", c.nApi);
        pApp->StopMidi();
        pApp->StartMidi();
        EXPECT_FALSE(pApp->GetMidiPort());
        EXPECT_FALSE(pApp->GetMidiTransport());
        std::string strStatus;
        bool bEnabled = true;
        RunSelectDevice([&](CSelectDeviceDlg* pDlg) {
            strStatus = std::string(pDlg->m_textMidi->GetLabel().utf8_str());
            bEnabled = pDlg->m_comboMidiIn->IsEnabled() || pDlg->m_comboMidiOut->IsEnabled();
            return wxID_CANCEL;
        });
        EXPECT_NE(strStatus.find(c.pszSays), std::string::npos) << strStatus;
        EXPECT_FALSE(bEnabled);
    }
    pApp->GetConfig()->DeleteEntry("/SETTINGS/MIDI_API");
    unsetenv("JACK_DEFAULT_SERVER");
    unsetenv("TAKTWERK_ALSA_SEQ_DEVICE");
}

} // namespace
