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
#include "midi/MidiTransport.h"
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
        m_standIn.Install(&m_engine);
        for (auto& row : m_pDoc->m_nGrid)
            for (LONG& cell : row)
                cell = 0;
        m_pDoc->m_nBars = 1;
        m_pDoc->m_nStepPeriod = 100;
        m_pDoc->m_nSpeedDivisor = 2; // sixteenths
        m_pDoc->m_nTempo = 0;        // the step period sets the tempo
        m_pDoc->m_nSwing = 50;
    }
    void TearDown() override
    {
        if (m_pView && m_pView->m_bPlaying)
            m_pView->StopPlayback();
        CDrumEditorApp* pApp = GetApp();
        m_standIn.Restore();
        m_pProbe.reset();
        pApp->StopMidi();
        m_pJack.reset();
        unsetenv("TAKTWERK_ALSA_SEQ_DEVICE");
    }

    std::unique_ptr<CPrivateJack> m_pJack;
    std::unique_ptr<CJackProbe> m_pProbe;
    CFrameEngine m_engine;
    CEngineStandIn m_standIn;
    CDrumEditorView* m_pView = nullptr;
    CDrumEditorDoc* m_pDoc = nullptr;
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

// Swing moves the off-beat notes; the clock stays on the straight grid.
TEST_F(MidiLive, SwingMovesTheNotesNotTheClock)
{
    for (int s = 0; s < 8; s++)
        m_pDoc->m_nGrid[0][s] = 1;
    m_pDoc->m_nStepPeriod = 120; // 60 ms sixteenths
    m_pDoc->m_nSwing = 66;
    m_pDoc->m_nSwingNote = 16;
    m_pView->OnPlayStop();
    ASSERT_TRUE(PumpUntil([&] { return m_engine.m_hits.size() >= 20; }, 5000));
    m_pView->OnPlayStop();
    PumpEvents(200);
    std::vector<int64_t> notes, clocks;
    for (auto& e : m_pProbe->Events()) {
        if (e.bytes[0] == 0x99)
            notes.push_back(e.nTimeNs);
        if (e.bytes[0] == 0xF8)
            clocks.push_back(e.nTimeNs);
    }
    ASSERT_GE(notes.size(), 16u);
    ASSERT_GE(clocks.size(), 96u);
    // The pair lasts 120 ms; its second note comes at 66 % of it.
    for (size_t i = 0; i + 2 < 16; i += 2) {
        EXPECT_NEAR((double)(notes[i + 1] - notes[i]) / 1e6, 79.2, 1.5) << i;
        EXPECT_NEAR((double)(notes[i + 2] - notes[i]) / 1e6, 120.0, 1.5) << i;
    }
    for (size_t k = 0; k < 96; k++)
        EXPECT_NEAR((double)(clocks[k] - clocks[0]) / 1e6, 10.0 * (double)k, 1.5) << k;
    EXPECT_NEAR((double)(notes[0] - clocks[0]) / 1e6, 0.0, 1.5);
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
    RunSelectDevice(GetApp()->m_pEngine, [&](CSelectDeviceDlg* pDlg) {
        strStatus = std::string(pDlg->m_textMidi->GetLabel().utf8_str());
        ins = Items(pDlg->m_comboMidiIn);
        outs = Items(pDlg->m_comboMidiOut);
        pDlg->m_comboMidiIn->SetStringSelection("keys:out");
        pDlg->m_comboMidiOut->SetStringSelection("keys:in");
        pDlg->m_checkClockOut->SetValue(false);
        return wxID_OK;
    }, true);
    EXPECT_NE(strStatus.find("JACK"), std::string::npos) << strStatus;
    EXPECT_NE(strStatus.find("TAKTwerk:out"), std::string::npos) << strStatus;
    ASSERT_FALSE(ins.empty());
    EXPECT_EQ(ins[0], "(none)");
    EXPECT_NE(std::find(ins.begin(), ins.end(), "keys:out"), ins.end());
    EXPECT_NE(std::find(outs.begin(), outs.end(), "keys:in"), outs.end());
    PumpUntil([&] { return !pApp->GetMidiPort()->GetInputConnections().empty(); }, 3000);
    EXPECT_EQ(pApp->GetMidiPort()->GetInputConnections(), (std::vector<std::string>{"keys:out"}));
    EXPECT_FALSE(pApp->GetMidiTransport()->GetClockOut());

    // Again from the settings, as at the next start; a client sees its
    // connections once the server's graph has reached it.
    pApp->StopMidi();
    pApp->StartMidi();
    ASSERT_TRUE(pApp->GetMidiPort());
    auto connected = [&] {
        auto out = pApp->GetMidiPort()->GetOutputConnections();
        return pApp->GetMidiPort()->GetInputConnections() == std::vector<std::string>{"keys:out"} &&
               std::find(out.begin(), out.end(), "keys:in") != out.end();
    };
    PumpUntil(connected, 3000);
    EXPECT_EQ(pApp->GetMidiPort()->GetInputConnections(), (std::vector<std::string>{"keys:out"}));
    auto conn = pApp->GetMidiPort()->GetOutputConnections();
    EXPECT_NE(std::find(conn.begin(), conn.end(), "keys:in"), conn.end());
    EXPECT_FALSE(pApp->GetMidiTransport()->GetClockOut());

    // "(none)" undoes the connection and the setting.
    RunSelectDevice(GetApp()->m_pEngine, [&](CSelectDeviceDlg* pDlg) {
        EXPECT_EQ(pDlg->m_comboMidiIn->GetStringSelection(), "keys:out");
        pDlg->m_comboMidiIn->SetSelection(0);
        pDlg->m_checkClockOut->SetValue(true);
        return wxID_OK;
    }, true);
    PumpUntil([&] { return pApp->GetMidiPort()->GetInputConnections().empty(); }, 3000);
    EXPECT_TRUE(pApp->GetMidiPort()->GetInputConnections().empty());
    EXPECT_EQ(pApp->GetConfig()->Read("/SETTINGS/MIDI_INPUT", "x"), "");
    EXPECT_TRUE(pApp->GetMidiTransport()->GetClockOut());
}

// A second client sends clock at 137 BPM with Start: the loop starts and
// takes the tempo; Stop stops it; a clock that goes away ends the
// following and the tempo stays, as one undo step.
TEST_F(MidiLive, FollowsAClockThatComesIn)
{
    CDrumEditorApp* pApp = GetApp();
    pApp->SetFollowClock(true);
    std::string strWhy;
    auto pSource = CMidiPort::Open(MIDI_API_JACK, &strWhy);
    ASSERT_TRUE(pSource) << strWhy;
    ASSERT_TRUE(pSource->ConnectOutput("TAKTwerk:in", true));
    CMidiTransport source;
    source.SetPort(pSource.get());
    m_pDoc->m_nStepPeriod = 250;
    const int64_t nStep = (int64_t)(60e9 / 137.0 / 4); // sixteenths at 137 BPM
    int64_t nT0 = MidiClockNow() + 50000000;
    int s = 0;
    auto SendUntil = [&](int64_t nUntil, bool bFirst) {
        for (; nT0 + s * nStep < nUntil; s++)
            source.Step(nT0 + s * nStep, nStep, 6, bFirst && s == 0, nullptr, 0);
    };
    wxStopWatch sw;
    while (sw.Time() < 1500) {
        SendUntil(MidiClockNow() + 100000000, true);
        PumpEvents(10);
    }
    EXPECT_TRUE(m_pView->m_bPlaying) << "Start did not start the loop";
    EXPECT_TRUE(m_pView->m_bFollowingClock);
    EXPECT_NEAR(m_pView->m_nFollowedTempo / 100.0, 137.0, 0.1);
    EXPECT_NEAR(m_pDoc->m_nTempo / 100.0, 137.0, 0.1);
    EXPECT_EQ(m_pDoc->m_nStepPeriod, 219); // the nearest whole period, for readers that know only it
    // Stop from the source stops the loop.
    source.Stop();
    ASSERT_TRUE(PumpUntil([&] { return !m_pView->m_bPlaying; }, 1000));
    // No more clocks: two beats (0.88 s) later the following ends.
    ASSERT_TRUE(PumpUntil([&] { return !m_pView->m_bFollowingClock; }, 3000));
    EXPECT_EQ(m_pDoc->m_nStepPeriod, 219);
    pApp->SetFollowClock(false);
}

// Where a hit lands, from the steps as they are heard: up to 30 % of a step
// late it counts for that step, later (or early) for the next; count-in
// steps take none but pass a hit just before the first step to it.
TEST_F(MidiLive, AHitGoesToTheStepItWasHeardOn)
{
    m_pView->m_bPlaying = TRUE; // the steps are set by hand below
    const LONGLONG ms = 1000000;
    m_pDoc->m_nStepPeriod = 120; // 60 ms steps
    struct
    {
        std::vector<CDrumEditorView::StepHeard> steps;
        LONGLONG nHitMs;
        int nStep;
    } cases[] = {
        {{{3, 1000 * ms}, {4, 1060 * ms}}, 1000, 3},
        {{{3, 1000 * ms}, {4, 1060 * ms}}, 1017, 3},
        {{{3, 1000 * ms}, {4, 1060 * ms}}, 1019, 4},
        {{{3, 1000 * ms}, {4, 1060 * ms}}, 1059, 4},
        {{{3, 1000 * ms}, {4, 1060 * ms}}, 1070, 4},
        {{{3, 1000 * ms}, {4, 1060 * ms}}, 1090, 5},  // past the last known: a step's length on
        {{{3, 1000 * ms}, {4, 1060 * ms}}, 990, 3},   // before the first known
        {{{7, 1000 * ms}}, 1030, 0},                  // the pattern's last step: the next is the first
        {{{0xFFFFFFFF, 900 * ms}, {0xFFFFFFFF, 960 * ms}, {0, 1020 * ms}}, 965, -1},
        {{{0xFFFFFFFF, 900 * ms}, {0xFFFFFFFF, 960 * ms}, {0, 1020 * ms}}, 935, -1},
        {{{0xFFFFFFFF, 900 * ms}, {0xFFFFFFFF, 960 * ms}, {0, 1020 * ms}}, 990, 0},
        {{{0xFFFFFFFF, 900 * ms}, {0xFFFFFFFF, 960 * ms}, {0, 1020 * ms}}, 1030, 0},
    };
    for (auto& c : cases) {
        m_pView->m_nStepsHeard = (int)c.steps.size();
        std::copy(c.steps.begin(), c.steps.end(), m_pView->m_stepsHeard);
        EXPECT_EQ(m_pView->StepOfHit(c.nHitMs * ms), c.nStep) << c.nHitMs;
    }
    m_pView->m_bPlaying = FALSE;
    EXPECT_EQ(m_pView->StepOfHit(1000 * ms), -1) << "nothing plays";
    m_pView->m_nStepsHeard = 0;
}

// Record armed and playing: notes that come in over MIDI at their times,
// and a row's key, are written at their steps; the take is one undo step.
TEST_F(MidiLive, RecordsATakeFromMidiAndKeys)
{
    std::string strWhy;
    auto pPads = CMidiPort::Open(MIDI_API_JACK, &strWhy);
    ASSERT_TRUE(pPads) << strWhy;
    ASSERT_TRUE(pPads->ConnectOutput("TAKTwerk:in", true));
    const int nKick = RowMidiNote(0, PatternRow{});
    m_pDoc->m_nStepPeriod = 240; // 120 ms steps, 8 of them
    m_pView->SetRecordArmed(TRUE);
    m_pView->OnPlayStop();
    ASSERT_TRUE(PumpUntil([&] { return m_pView->m_nStepsHeard >= 2; }, 2000));
    // From the last step begun: a note 10 % into the third step after it,
    // and one 50 % into the fifth (which goes to the sixth).
    const auto last = m_pView->m_stepsHeard[m_pView->m_nStepsHeard - 1];
    const int64_t nStep = 120000000;
    pPads->Send(last.nHeardNs + 3 * nStep + nStep / 10, 0x99, (uint8_t)nKick, 100);
    pPads->Send(last.nHeardNs + 5 * nStep + nStep / 2, 0x99, (uint8_t)nKick, 100);
    PumpEvents((int)(6 * nStep / 1000000) + 100);
    m_pView->OnRowKey('c', FALSE); // row 3, now
    PumpEvents(50);
    m_pView->OnPlayStop();
    std::vector<int> kicks;
    for (int s = 0; s < 8; s++)
        if (m_pDoc->m_nGrid[0][s])
            kicks.push_back(s);
    EXPECT_EQ(kicks, (std::vector<int>{(int)(last.nGridStep + 3) % 8, (int)(last.nGridStep + 6) % 8}));
    int nRow2 = 0;
    for (int s = 0; s < 8; s++)
        nRow2 += m_pDoc->m_nGrid[2][s] != 0;
    EXPECT_EQ(nRow2, 1) << "the key's hit";
    // One take, one undo step.
    ASSERT_TRUE(m_pDoc->Undo());
    for (int s = 0; s < 8; s++) {
        EXPECT_EQ(m_pDoc->m_nGrid[0][s], 0);
        EXPECT_EQ(m_pDoc->m_nGrid[2][s], 0);
    }
    m_pView->SetRecordArmed(FALSE);
}

// Count In: one bar of clicks on the first row's sound, then the pattern.
TEST_F(MidiLive, CountInClicksABarFirst)
{
    m_pDoc->m_nSpeedDivisor = 1; // eighths: eight steps to the bar, a click every other
    m_pDoc->m_nStepPeriod = 40;
    m_pDoc->m_nGrid[5][0] = 1;
    m_pView->SetRecordArmed(TRUE);
    m_pView->m_bCountIn = TRUE;
    m_pView->OnPlayStop();
    ASSERT_TRUE(PumpUntil([&] { return m_engine.m_hits.size() >= 5; }, 3000));
    m_pView->OnPlayStop();
    std::vector<int> samples;
    for (size_t i = 0; i < 5; i++)
        samples.push_back(m_engine.m_hits[i].nSample);
    EXPECT_EQ(samples, (std::vector<int>{100, 100, 100, 100, 105}));
    // A beat (two steps of 40 ms) apart.
    EXPECT_NEAR((double)(m_engine.m_hits[1].nFrame - m_engine.m_hits[0].nFrame), 0.080 * CFrameEngine::kRate, 2);
    m_pView->m_bCountIn = FALSE;
    m_pView->SetRecordArmed(FALSE);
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
        RunSelectDevice(GetApp()->m_pEngine, [&](CSelectDeviceDlg* pDlg) {
            strStatus = std::string(pDlg->m_textMidi->GetLabel().utf8_str());
            bEnabled = pDlg->m_comboMidiIn->IsEnabled() || pDlg->m_comboMidiOut->IsEnabled();
            return wxID_CANCEL;
        }, true);
        EXPECT_NE(strStatus.find(c.pszSays), std::string::npos) << strStatus;
        EXPECT_FALSE(bEnabled);
    }
    pApp->GetConfig()->DeleteEntry("/SETTINGS/MIDI_API");
    unsetenv("JACK_DEFAULT_SERVER");
    unsetenv("TAKTWERK_ALSA_SEQ_DEVICE");
}

} // namespace
