#include "GuiTestSupport.h"
#include "TestFiles.h"

#include "gui/CommandIds.h"
#include "app/DocManager.h"
#include "app/MainFrame.h"
#include "app/SessionBus.h"
#include "editor/DrumEditorDoc.h"
#include "editor/DrumEditorView.h"
#include "platform/mmtimer/TimeApi.h"

#include "platform/kernel/Kernel.h"
#include "platform/resources/Resources.h"
#include "sound/DirectSoundEngine.h"

#include <atomic>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <sys/mman.h>
#include <unistd.h>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/msgdlg.h>
#include <wx/stopwatch.h>
#include <wx/uiaction.h>

#ifdef TAKTWERK_HAVE_GIO
#include <gio/gio.h>
#endif

// Colours print as such in a failure.
static void PrintTo(const wxColour& colour, std::ostream* pOut)
{
    *pOut << colour.GetAsString(wxC2S_CSS_SYNTAX).utf8_string();
}

namespace {

using Clock = std::chrono::steady_clock;

long MsSince(Clock::time_point t0)
{
    return (long)std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
}

CDrumEditorView* View()
{
    return dynamic_cast<CDrumEditorView*>(GetApp()->GetDocManager()->GetCurrentView());
}

// Records what the transport asks of the engine, and which step the view was
// on at each trigger. Its device opens unless told otherwise.
class CTestEngine : public CDirectSoundEngine
{
public:
    CTestEngine() : CDirectSoundEngine(nullptr, nullptr) {}
    struct Trigger
    {
        int nSample;
        long lPosition, lPan, lVolume;
        DWORD dwFrequency;
        BOOL bLoop;
        DWORD nStep;
        long ms;
        LONGLONG nPlayFrame;
    };
    struct Switch
    {
        BOOL bEnable;
        long ms;
    };

    void EnableDevice(BOOL bEnable) override
    {
        m_switches.push_back(Switch{bEnable, MsSince(m_t0)});
        m_bOpen = bEnable && m_bDeviceWorks;
    }
    BOOL IsDeviceEnabled() override { return m_bOpen; }
    // With m_bCountsFrames, an output count of kCountRate frames per second
    // of the monotonic clock; every reading is kept.
    static const DWORD kCountRate = 22050;
    BOOL GetOutputFrame(ULONGLONG* pnFrame, DWORD* pnRate) override
    {
        if (!m_bCountsFrames || !m_bOpen)
            return FALSE;
        *pnFrame = 100000 + (ULONGLONG)((__int128)(StepClockNow() - m_nCountStartNs) * kCountRate / 1000000000);
        *pnRate = kCountRate;
        m_reads.push_back(*pnFrame);
        return TRUE;
    }
    // With m_bCountsFrames, a hit is heard this many frames after its frame.
    DWORD GetOutputDelayFrames() override { return m_bCountsFrames && m_bOpen ? m_nDelayFrames : 0; }
    // When the count and the delay above have a trigger heard.
    LONGLONG HeardNs(const Trigger& t) const;
    int GetDeviceCount() override { return m_nDevices; }
    void PlaySample(int nSample, long lPosition, long lPan, long lVolume, DWORD dwFrequency, BOOL bLoop) override
    {
        m_triggers.push_back(Trigger{nSample, lPosition, lPan, lVolume, dwFrequency, bLoop, View()->m_nCurrentStep,
                                     MsSince(m_t0), GetPlayFrame()});
        if (m_triggers.size() == m_nStallAt) {
            int nMs = m_nStallMs;
            wxTheApp->CallAfter([nMs] { std::this_thread::sleep_for(std::chrono::milliseconds(nMs)); });
        }
    }
    std::vector<DWORD> Steps() const
    {
        std::vector<DWORD> steps;
        for (const Trigger& t : m_triggers)
            steps.push_back(t.nStep);
        return steps;
    }

    Clock::time_point m_t0 = Clock::now();
    BOOL m_bDeviceWorks = TRUE;
    int m_nDevices = 1;
    BOOL m_bOpen = FALSE;
    BOOL m_bCountsFrames = FALSE;
    DWORD m_nDelayFrames = 0;
    LONGLONG m_nCountStartNs = StepClockNow();
    std::vector<ULONGLONG> m_reads;
    size_t m_nStallAt = 0; // after this trigger's tick the UI thread is busy for m_nStallMs
    int m_nStallMs = 0;
    std::vector<Trigger> m_triggers;
    std::vector<Switch> m_switches;
};

LONGLONG CTestEngine::HeardNs(const Trigger& t) const
{
    return m_nCountStartNs + (LONGLONG)((__int128)(t.nPlayFrame - 100000 + m_nDelayFrames) * 1000000000 / kCountRate);
}

// The waits the timer is asked for, in order. Given a view, it also gives
// the view a clock that each armed wait moves on by its length, so by that
// clock every tick comes exactly on time (waits against the real clock are
// the step clock's own tests).
struct ArmLog
{
    std::mutex lock;
    std::vector<UINT> delays;
    CDrumEditorView* pOnTimeView;
    static std::atomic<LONGLONG> s_nOnTimeNow;
    explicit ArmLog(CDrumEditorView* pView = nullptr) : pOnTimeView(pView)
    {
        if (pView) {
            s_nOnTimeNow = 1000000000000;
            pView->m_pfnClock = [] { return s_nOnTimeNow.load(); };
        }
        SetTimerArmObserver(&ArmLog::Observe, this);
    }
    ~ArmLog()
    {
        SetTimerArmObserver(nullptr, nullptr);
        if (pOnTimeView)
            pOnTimeView->m_pfnClock = &StepClockNow;
    }
    std::vector<UINT> Delays()
    {
        std::lock_guard<std::mutex> guard(lock);
        return delays;
    }
    static void Observe(UINT uDelay, UINT, void* p)
    {
        auto* pLog = (ArmLog*)p;
        std::lock_guard<std::mutex> guard(pLog->lock);
        pLog->delays.push_back(uDelay);
        if (pLog->pOnTimeView)
            s_nOnTimeNow += (LONGLONG)uDelay * 1000000;
    }
};
std::atomic<LONGLONG> ArmLog::s_nOnTimeNow{0};

class Transport : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_pView = View();
        ASSERT_NE(m_pView, nullptr);
        m_pDoc = m_pView->GetDocument();
        m_standIn.Install(&m_engine);
        for (auto& row : m_pDoc->m_nGrid)
            for (LONG& cell : row)
                cell = 0;
        m_pDoc->m_nBars = 4;
        m_pDoc->m_nStepPeriod = 250;
        m_pDoc->m_nSpeedDivisor = 1;
    }

    void TearDown() override
    {
        if (m_pView->m_bPlaying)
            m_pView->StopPlayback();
        m_standIn.Restore();
    }

    void SetRow(int row, LONG value)
    {
        for (LONG& cell : m_pDoc->m_nGrid[row])
            cell = value;
    }

    // Row 0 hits every step of nPeriod ms, on an output that counts its
    // frames and is heard nDelayFrames after a hit's frame.
    void HitsHeardLate(LONG nPeriod, DWORD nDelayFrames)
    {
        m_engine.m_bCountsFrames = TRUE;
        m_engine.m_nDelayFrames = nDelayFrames;
        m_pDoc->m_nStepPeriod = nPeriod;
        SetRow(0, 1);
    }

    CTestEngine m_engine;
    CEngineStandIn m_standIn;
    CDrumEditorView* m_pView = nullptr;
    CDrumEditorDoc* m_pDoc = nullptr;
};

TEST_F(Transport, StepsPlayInOrderAndWrapAtTheLength)
{
    struct
    {
        LONG nBars;
        size_t nTicks;
    } cases[] = {{1, 10}, {2, 18}, {4, 33}};
    for (auto& c : cases) {
        m_engine.m_triggers.clear();
        m_pDoc->m_nBars = c.nBars;
        m_pDoc->m_nStepPeriod = 10;
        SetRow(0, 1);
        m_pView->OnPlayStop();
        ASSERT_TRUE(m_pView->m_bPlaying);
        ASSERT_TRUE(PumpUntil([&] { return m_engine.m_triggers.size() >= c.nTicks; }, 5000));
        m_pView->OnPlayStop();
        EXPECT_FALSE(m_pView->m_bPlaying);
        EXPECT_EQ(m_pView->m_nCurrentStep, 0u);
        std::vector<DWORD> steps = m_engine.Steps();
        steps.resize(c.nTicks);
        std::vector<DWORD> want;
        for (size_t i = 0; i < c.nTicks; i++)
            want.push_back((DWORD)(i % (8 * c.nBars)));
        EXPECT_EQ(steps, want) << c.nBars << " bars";
    }
}

TEST_F(Transport, IntervalIsTheStepPeriodOverTheDivisor)
{
    struct
    {
        LONG nPeriod, nDivisor;
        UINT uWant;
    } cases[] = {{250, 1, 250}, {250, 2, 125}, {150, 2, 75}};
    for (auto& c : cases) {
        m_pDoc->m_nStepPeriod = c.nPeriod;
        m_pDoc->m_nSpeedDivisor = c.nDivisor;
        SetRow(0, 1);
        ArmLog arms(m_pView);
        size_t nBefore = m_engine.m_triggers.size();
        m_pView->StartPlayback();
        ASSERT_TRUE(PumpUntil([&] { return m_engine.m_triggers.size() > nBefore; }, 2000));
        m_pView->StopPlayback();
        std::vector<UINT> delays = arms.Delays();
        ASSERT_GE(delays.size(), 2u);
        EXPECT_EQ(delays[0], c.uWant); // Play to the first step
        EXPECT_EQ(delays[1], c.uWant); // and from step to step
        EXPECT_GE(m_engine.m_triggers[nBefore].ms - m_engine.m_triggers.front().ms, 0);
    }
}

// Each step's hits carry the frame of their step on the output's count, on
// the grid from Play, however late its tick got through; the next tick's
// wait is shortened to match. Outside a tick the engine's frame is back to
// "the frame of the call".
TEST_F(Transport, HitsCarryTheirStepsFrame)
{
    struct
    {
        const char* pszCase;
        size_t nStallAt;
        int nStallMs;
        size_t nRegridAt; // first trigger on a grid moved on, 0 for none
    } cases[] = {
        {"idle", 0, 0, 0},
        {"held up inside the interval", 3, 55, 0},
        {"held up beyond a whole interval", 3, 130, 3},
    };
    // 40 ms at 22,050 frames per second: exactly 882 frames a step.
    const LONGLONG nStepFrames = 882;
    m_engine.m_bCountsFrames = TRUE;
    for (auto& c : cases) {
        SCOPED_TRACE(c.pszCase);
        m_engine.m_triggers.clear();
        m_engine.m_reads.clear();
        m_engine.m_nStallAt = c.nStallAt;
        m_engine.m_nStallMs = c.nStallMs;
        m_pDoc->m_nStepPeriod = 40;
        SetRow(0, 1);
        m_pView->StartPlayback();
        ASSERT_FALSE(m_engine.m_reads.empty());
        LONGLONG nPlayFrame = (LONGLONG)m_engine.m_reads.front();
        ASSERT_TRUE(PumpUntil([&] { return m_engine.m_triggers.size() >= 7; }, 3000));
        m_pView->StopPlayback();
        EXPECT_EQ(m_engine.GetPlayFrame(), -1);
        const auto& t = m_engine.m_triggers;
        EXPECT_EQ(t[0].nPlayFrame - nPlayFrame, nStepFrames); // one step after Play
        for (size_t i = 1; i < 7; i++) {
            if (i == c.nRegridAt) {
                // Played when it came, more than a step late; no catch-up steps.
                EXPECT_GT(t[i].nPlayFrame - t[i - 1].nPlayFrame, 2 * nStepFrames) << i;
                EXPECT_GT(t[i].ms - t[i - 1].ms, 80) << i;
            } else {
                EXPECT_EQ(t[i].nPlayFrame - t[i - 1].nPlayFrame, nStepFrames) << i;
            }
        }
        if (c.nStallMs) {
            EXPECT_GE(t[3].ms - t[2].ms, c.nStallMs - 2); // the tick was held up
        }
    }
    m_engine.m_nStallAt = 0;
    m_engine.m_bCountsFrames = FALSE;
}

TEST_F(Transport, StopThenPlayStartsAgainAtStepZero)
{
    m_pDoc->m_nStepPeriod = 10;
    SetRow(0, 1);
    m_pView->OnPlayStop();
    ASSERT_TRUE(PumpUntil([&] { return m_engine.m_triggers.size() >= 4; }, 2000));
    m_pView->OnPlayStop();
    EXPECT_EQ(m_pView->m_nCurrentStep, 0u);
    size_t nBefore = m_engine.m_triggers.size();
    m_pView->OnPlayStop();
    ASSERT_TRUE(PumpUntil([&] { return m_engine.m_triggers.size() > nBefore; }, 2000));
    EXPECT_EQ(m_engine.m_triggers[nBefore].nStep, 0u);
}

TEST_F(Transport, PlayWithoutADeviceWarnsAndStaysStopped)
{
    m_engine.m_bDeviceWorks = FALSE;
    SetRow(0, 1);
    wxString strMessage;
    long lStyle = 0;
    CDialogCatcher catcher([&](wxDialog* pDialog) {
        if (auto* pBox = dynamic_cast<wxMessageDialogBase*>(pDialog)) {
            strMessage = pBox->GetMessage();
            lStyle = pBox->GetMessageDialogStyle();
        }
        return wxID_OK;
    });
    ArmLog arms;
    m_pView->OnPlayStop();
    EXPECT_EQ(catcher.m_nShown, 1);
    EXPECT_EQ(catcher.m_strLastTitle, "TAKTwerk");
    EXPECT_EQ(strMessage, "Unable to capture wave device. Please close the application which is using the wave "
                          "device and try again.");
    EXPECT_TRUE(lStyle & wxICON_WARNING);
    EXPECT_FALSE(m_pView->m_bPlaying);
    ASSERT_FALSE(m_engine.m_switches.empty());
    EXPECT_TRUE(m_engine.m_switches.back().bEnable); // it did try
    PumpEvents(100);
    EXPECT_TRUE(arms.Delays().empty());
    EXPECT_TRUE(m_engine.m_triggers.empty());
}

TEST_F(Transport, TempoChangeCountsFromTheNextStep)
{
    m_pDoc->m_nStepPeriod = 40;
    SetRow(0, 1);
    ArmLog arms(m_pView);
    m_pView->StartPlayback();
    ASSERT_TRUE(PumpUntil([&] { return m_engine.m_triggers.size() >= 1; }, 2000));
    m_pDoc->m_nStepPeriod = 80;
    ASSERT_TRUE(PumpUntil([&] { return m_engine.m_triggers.size() >= 2; }, 2000));
    m_pView->StopPlayback();
    std::vector<UINT> delays = arms.Delays();
    ASSERT_GE(delays.size(), 3u);
    EXPECT_EQ(delays[0], 40u);
    EXPECT_EQ(delays[1], 40u); // armed by the first step, before the change
    EXPECT_EQ(delays[2], 80u);
}

TEST_F(Transport, CellsChangedWhilePlayingCountFromTheirNextPass)
{
    m_pDoc->m_nBars = 1;
    m_pDoc->m_nStepPeriod = 10;
    SetRow(0, 1); // a trigger on every step shows where the sequencer is
    auto rowFiveHits = [this] {
        int n = 0;
        for (const auto& t : m_engine.m_triggers)
            n += t.nSample == 103;
        return n;
    };
    m_pView->StartPlayback();
    ASSERT_TRUE(PumpUntil([&] { return m_engine.m_triggers.size() >= 7; }, 2000)); // past step 5
    m_pDoc->m_nGrid[3][5] = 1;
    ASSERT_TRUE(PumpUntil([&] { return rowFiveHits() == 1; }, 2000));
    EXPECT_EQ(m_engine.m_triggers.back().nStep, 5u);
    m_pDoc->m_nGrid[3][5] = 0;
    size_t nNow = m_engine.m_triggers.size();
    ASSERT_TRUE(PumpUntil([&] { return m_engine.m_triggers.size() >= nNow + 16; }, 2000)); // two passes
    EXPECT_EQ(rowFiveHits(), 1);
}

TEST_F(Transport, TwentyRowsOnOneStepAreTriggeredInRowOrderInOneTick)
{
    m_pDoc->m_nBars = 1;
    m_pDoc->m_nStepPeriod = 20;
    for (int r = 0; r < ROW_COUNT; r++)
        m_pDoc->m_nGrid[r][2] = 1;
    m_pView->StartPlayback();
    ASSERT_TRUE(PumpUntil([&] { return m_engine.m_triggers.size() >= 20; }, 2000));
    m_pView->StopPlayback();
    ASSERT_GE(m_engine.m_triggers.size(), 20u);
    for (int r = 0; r < ROW_COUNT; r++) {
        const CTestEngine::Trigger& t = m_engine.m_triggers[r];
        EXPECT_EQ(t.nSample, 100 + r);
        EXPECT_EQ(t.nStep, 2u);
        EXPECT_EQ(t.lPosition, 0);
        EXPECT_EQ(t.lPan, SOUND_UNCHANGED);
        EXPECT_EQ(t.lVolume, SOUND_UNCHANGED);
        EXPECT_EQ(t.dwFrequency, (DWORD)SOUND_UNCHANGED);
        EXPECT_FALSE(t.bLoop);
    }
}

// A tick of the stopped run is still on its way when Play comes again; it
// must not start a second chain beside the new one.
TEST_F(Transport, StopAndPlayWithinOneIntervalKeepsOneChain)
{
    m_pDoc->m_nStepPeriod = 100;
    SetRow(0, 1);
    m_pView->OnPlayStop();
    PumpEvents(30);
    m_pView->OnPlayStop();
    m_pView->OnPlayStop();
    ASSERT_TRUE(m_pView->m_bPlaying);
    Clock::time_point t0 = Clock::now();
    PumpEvents(1550);
    long nMs = MsSince(t0);
    m_pView->OnPlayStop();
    // One chain gives about one trigger per 100 ms; two would give twice that.
    size_t n = m_engine.m_triggers.size();
    EXPECT_GE(n, (size_t)(nMs / 100 - 3));
    EXPECT_LE(n, (size_t)(nMs / 100 + 1));
    for (size_t i = 0; i < n; i++)
        EXPECT_EQ(m_engine.m_triggers[i].nStep, (DWORD)i) << "steps ran twice";
}

TEST_F(Transport, DeactivationStopsAndFreesTheDeviceActivationTakesItBackLater)
{
    m_pDoc->m_nStepPeriod = 20;
    SetRow(0, 1);
    m_pView->OnPlayStop();
    ASSERT_TRUE(PumpUntil([&] { return m_engine.m_triggers.size() >= 2; }, 2000));
    m_pView->OnAppActivate(FALSE);
    EXPECT_FALSE(m_pView->m_bPlaying);
    EXPECT_EQ(m_pView->m_nCurrentStep, 0u);
    EXPECT_FALSE(m_engine.m_switches.back().bEnable);
    EXPECT_FALSE(m_engine.IsDeviceEnabled());

    long msBefore = MsSince(m_engine.m_t0);
    m_pView->OnAppActivate(TRUE);
    EXPECT_TRUE(m_engine.m_switches.back().bEnable);
    EXPECT_GE(m_engine.m_switches.back().ms - msBefore, 40);
    EXPECT_FALSE(m_pView->m_bPlaying); // the user presses Play again
    size_t n = m_engine.m_triggers.size();
    PumpEvents(100);
    EXPECT_EQ(m_engine.m_triggers.size(), n);
}

// What the window system reports, through the application as wx does.
void ReportAppActive(bool bActive)
{
    wxActivateEvent event(wxEVT_ACTIVATE_APP, bActive);
    wxTheApp->SafelyProcessEvent(event);
}

// Focus passing between two of our own windows reports the program inactive
// and active again at once: the device stays open and playback goes on. A
// deactivation that lasts stops playback and frees the device.
TEST_F(Transport, OnlyADeactivationThatLastsLetsTheDeviceGo)
{
    m_pDoc->m_nStepPeriod = 20;
    SetRow(0, 1);
    m_pView->OnPlayStop();
    ASSERT_TRUE(PumpUntil([&] { return m_engine.m_triggers.size() >= 2; }, 2000));
    size_t nSwitches = m_engine.m_switches.size();
    ReportAppActive(false);
    PumpEvents(20);
    ReportAppActive(true);
    size_t nTriggers = m_engine.m_triggers.size();
    PumpEvents(400);
    EXPECT_EQ(m_engine.m_switches.size(), nSwitches) << "the device was closed and opened again";
    EXPECT_TRUE(m_pView->m_bPlaying);
    EXPECT_GT(m_engine.m_triggers.size(), nTriggers + 5);

    ReportAppActive(false);
    EXPECT_TRUE(m_pView->m_bPlaying); // not yet
    ASSERT_TRUE(PumpUntil([&] { return !m_pView->m_bPlaying; }, 2000));
    ASSERT_GT(m_engine.m_switches.size(), nSwitches);
    EXPECT_FALSE(m_engine.m_switches.back().bEnable);
    EXPECT_FALSE(m_engine.IsDeviceEnabled());
    ReportAppActive(true);
    EXPECT_TRUE(m_engine.IsDeviceEnabled());
}

// The name of the block asked at activation is no text of the program's: a
// block planted under the warning's name is never written, and nothing new
// appears among the shared blocks.
TEST_F(Transport, ActivationOpensNoNamedBlock)
{
    EXPECT_EQ(LoadStringResource(61205), "");
    // Other tests make blocks in the shared folder while this one runs, so
    // this one looks at a runtime folder of its own.
    testsupport::CScratchDir runtime("run");
    const char* pszOldRuntime = std::getenv("XDG_RUNTIME_DIR");
    std::string strOldRuntime = pszOldRuntime ? pszOldRuntime : "";
    setenv("XDG_RUNTIME_DIR", runtime.GetPath().c_str(), 1);
    std::string folder = GetSharedFolder();
    ASSERT_EQ(folder, runtime / "TAKTwerk");
    auto sharedNames = [&] { return testsupport::FolderNames(folder); };
    std::string planted = SharedBlockPath(LoadStringResource(61300).c_str());
    int fd = open(planted.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0) << planted;
    ASSERT_EQ(ftruncate(fd, 4096), 0);
    void* p = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    ASSERT_NE(p, MAP_FAILED);
    std::set<std::string> before = sharedNames();
    m_pView->OnAppActivate(FALSE);
    m_pView->OnAppActivate(TRUE);
    EXPECT_TRUE(m_engine.m_switches.back().bEnable);
    EXPECT_EQ(sharedNames(), before);
    EXPECT_EQ(*(volatile DWORD*)p, 0u) << planted;
    munmap(p, 4096);
    unlink(planted.c_str());
    if (pszOldRuntime)
        setenv("XDG_RUNTIME_DIR", strOldRuntime.c_str(), 1);
    else
        unsetenv("XDG_RUNTIME_DIR");

    // The warning keeps its text under an id of its own.
    m_engine.m_bDeviceWorks = FALSE;
    m_engine.m_nDevices = 0;
    std::string strMessage;
    CDialogCatcher catcher([&](wxDialog* pDialog) {
        if (auto* pBox = dynamic_cast<wxMessageDialogBase*>(pDialog))
            strMessage = pBox->GetMessage().utf8_string();
        return wxID_OK;
    });
    m_pView->OnPlayStop();
    EXPECT_EQ(catcher.m_nShown, 1);
    EXPECT_EQ(strMessage, LoadStringResource(61300));
    EXPECT_EQ(strMessage.rfind("No sound output device was found.", 0), 0u) << strMessage;
}

TEST_F(Transport, PlayCommandTogglesAndDiscardingThePatternStops)
{
    m_pDoc->m_nStepPeriod = 20;
    CMainFrame* pFrame = GetApp()->GetMainFrame();
    wxCommandEvent play(wxEVT_MENU, WxCommandId(ID_PLAY));
    pFrame->ProcessWindowEvent(play);
    EXPECT_TRUE(m_pView->m_bPlaying);
    pFrame->ProcessWindowEvent(play);
    EXPECT_FALSE(m_pView->m_bPlaying);

    pFrame->ProcessWindowEvent(play);
    ASSERT_TRUE(m_pView->m_bPlaying);
    PumpEvents(70);
    m_pDoc->DeleteContents(); // as New and Open do first
    EXPECT_FALSE(m_pView->m_bPlaying);
    EXPECT_EQ(m_pView->m_nCurrentStep, 0u);
}

// The key itself, through the frame's accelerator table.
TEST_F(Transport, CtrlPPlaysAndStops)
{
    m_pDoc->m_nStepPeriod = 20;
    CMainFrame* pFrame = GetApp()->GetMainFrame();
    pFrame->Raise();
    m_pView->GetCanvas()->SetFocus();
    PumpEvents(100);
    wxUIActionSimulator sim;
    sim.Char('p', wxMOD_CONTROL);
    ASSERT_TRUE(PumpUntil([&] { return m_pView->m_bPlaying != FALSE; }, 2000));
    sim.Char('p', wxMOD_CONTROL);
    EXPECT_TRUE(PumpUntil([&] { return !m_pView->m_bPlaying; }, 2000));
}

TEST(TransportDisplay, CopiesFollowThePlayStateAndStep)
{
    struct
    {
        BOOL bPlaying;
        DWORD nStep;
        TransportSource nBar;
        int nBarWidth;
        TransportSource nButton;
    } cases[] = {
        {FALSE, 0, TRANSPORT_PROGRESS_EMPTY, 476, TRANSPORT_PLAY_OFF},
        {FALSE, 5, TRANSPORT_PROGRESS_EMPTY, 476, TRANSPORT_PLAY_OFF},
        {TRUE, 0, TRANSPORT_PROGRESS_EMPTY, 476, TRANSPORT_PLAY_ON},
        {TRUE, 1, TRANSPORT_PROGRESS_FULL, 29, TRANSPORT_PLAY_ON},
        {TRUE, 7, TRANSPORT_PROGRESS_FULL, 119, TRANSPORT_PLAY_ON},
        {TRUE, 15, TRANSPORT_PROGRESS_FULL, 238, TRANSPORT_PLAY_ON},
        {TRUE, 31, TRANSPORT_PROGRESS_FULL, 476, TRANSPORT_PLAY_ON},
    };
    for (auto& c : cases) {
        TransportCopy copies[2];
        CDrumEditorView::GetTransportCopies(c.bPlaying, c.nStep, copies);
        EXPECT_EQ(copies[0].nSource, c.nBar) << c.nStep;
        EXPECT_EQ(copies[0].w, c.nBarWidth) << c.nStep;
        EXPECT_EQ(copies[0].x, 101);
        EXPECT_EQ(copies[0].y, 11);
        EXPECT_EQ(copies[0].h, 23);
        EXPECT_EQ(copies[1].nSource, c.nButton);
        EXPECT_EQ(copies[1].x, 219);
        EXPECT_EQ(copies[1].y, 2);
        EXPECT_EQ(copies[1].w, 236);
        EXPECT_EQ(copies[1].h, 23);
    }
}

wxBitmap Solid(int w, int h, const wxColour& colour)
{
    wxImage img(w, h);
    img.SetRGB(wxRect(0, 0, w, h), colour.Red(), colour.Green(), colour.Blue());
    return wxBitmap(img);
}

wxColour PixelAt(const wxBitmap& bmp, int x, int y)
{
    wxImage img = bmp.ConvertToImage();
    return wxColour(img.GetRed(x, y), img.GetGreen(x, y), img.GetBlue(x, y));
}

wxColour ScreenPixel(wxWindow* pWindow, int x, int y)
{
    wxBitmap bmp(1, 1, 24);
    {
        wxScreenDC screen;
        wxMemoryDC mem(bmp);
        wxPoint at = pWindow->ClientToScreen(wxPoint(x, y));
        mem.Blit(0, 0, 1, 1, &screen, at.x, at.y);
    }
    return PixelAt(bmp, 0, 0);
}

TEST(TransportDisplay, DrawsFromTheSkinBitmapsAndNothingWithoutThem)
{
    CDrumEditorView* pView = View();
    ASSERT_NE(pView, nullptr);
    CDrumEditorApp* pApp = GetApp();
    wxBitmap saved[4] = {pApp->m_skin.m_bmpProgressFull, pApp->m_skin.m_bmpProgressEmpty, pApp->m_skin.m_bmpPlayOn, pApp->m_skin.m_bmpPlayOff};
    const wxColour red(255, 0, 0), blue(0, 0, 255), green(0, 255, 0), yellow(255, 255, 0), black(0, 0, 0);

    wxBitmap target = Solid(640, 400, black);
    pView->m_bPlaying = TRUE;
    pView->m_nShownStep = 5;
    pApp->m_skin.m_bmpProgressFull = pApp->m_skin.m_bmpProgressEmpty = pApp->m_skin.m_bmpPlayOn = pApp->m_skin.m_bmpPlayOff = wxNullBitmap;
    {
        wxMemoryDC dc(target); // empty skins: nothing is copied
        pView->DrawTransport(&dc);
    }
    pView->DrawTransport(nullptr);
    EXPECT_EQ(PixelAt(target, 101, 11), black);

    pApp->m_skin.m_bmpProgressFull = Solid(476, 23, red);
    pApp->m_skin.m_bmpProgressEmpty = Solid(476, 23, blue);
    pApp->m_skin.m_bmpPlayOn = Solid(236, 23, green);
    pApp->m_skin.m_bmpPlayOff = Solid(236, 23, yellow);
    {
        wxMemoryDC dc(target);
        pView->DrawTransport(&dc); // step 5: 5 x 476 / 32 + 15 = 89 pixels
    }
    struct
    {
        int x, y;
        wxColour want;
    } playing[] = {
        {101, 11, red},   {189, 33, red},   {190, 11, black}, {100, 11, black}, // the filled bar, no further
        {101, 10, black}, {101, 34, black}, {219, 2, green},  {454, 24, green}, // the button over it
        {455, 2, black},  {218, 2, black},  {300, 20, green},
    };
    for (auto& p : playing)
        EXPECT_EQ(PixelAt(target, p.x, p.y), p.want) << p.x << "," << p.y;

    pView->m_bPlaying = FALSE;
    pView->m_nShownStep = 0;
    {
        wxMemoryDC dc(target);
        pView->DrawTransport(&dc);
    }
    EXPECT_EQ(PixelAt(target, 576, 11), blue); // the whole bar is cleared
    EXPECT_EQ(PixelAt(target, 577, 11), black);
    EXPECT_EQ(PixelAt(target, 219, 2), yellow);

    // Without a DC the copies go to the view's own surface and reach the
    // window at the next paint.
    PumpEvents(100);
    pView->DrawTransport(nullptr);
    PumpEvents(100);
    EXPECT_EQ(ScreenPixel(pView->GetCanvas(), 150, 20), blue);
    EXPECT_EQ(ScreenPixel(pView->GetCanvas(), 300, 10), yellow);

    pApp->m_skin.m_bmpProgressFull = saved[0];
    pApp->m_skin.m_bmpProgressEmpty = saved[1];
    pApp->m_skin.m_bmpPlayOn = saved[2];
    pApp->m_skin.m_bmpPlayOff = saved[3];
}

// The transport's pieces in colours of their own while it lives: the
// filled bar red, the empty one blue, the button green when on and yellow
// when off.
class CSolidTransportSkin
{
public:
    CSolidTransportSkin()
    {
        const wxBitmap solid[4] = {Solid(476, 23, kRed), Solid(476, 23, kBlue), Solid(236, 23, kGreen),
                                   Solid(236, 23, kYellow)};
        for (int i = 0; i < 4; i++) {
            m_saved[i] = *m_pieces[i];
            *m_pieces[i] = solid[i];
        }
        // Drawn whole now: later the transport draws only its own pieces.
        View()->InvalidateView();
        View()->GetBackingBitmap();
    }
    ~CSolidTransportSkin()
    {
        for (int i = 0; i < 4; i++)
            *m_pieces[i] = m_saved[i];
        View()->InvalidateView();
    }
    static inline const wxColour kRed{255, 0, 0}, kBlue{0, 0, 255}, kGreen{0, 255, 0}, kYellow{255, 255, 0};

private:
    CSkin& m_skin = GetApp()->m_skin;
    wxBitmap* m_pieces[4] = {&m_skin.m_bmpProgressFull, &m_skin.m_bmpProgressEmpty, &m_skin.m_bmpPlayOn,
                             &m_skin.m_bmpPlayOff};
    wxBitmap m_saved[4];
};

// A pixel of the view as drawn (the backing surface the window shows).
wxColour ViewPixel(int x, int y)
{
    return PixelAt(View()->GetBackingBitmap().GetSubBitmap(wxRect(x, y, 1, 1)), 0, 0);
}
// Inside step 1's piece of the bar (29 pixels from 101) and only step 2's
// (44), below the button.
wxColour BarAtStep1() { return ViewPixel(110, 20); }
wxColour BarAtStep2() { return ViewPixel(140, 20); }
wxColour Button() { return ViewPixel(300, 5); }

const LONGLONG kMs = 1000000;

// An output heard a second after a hit's frame: the bar moves to a step
// when it is heard, not at the tick that hands it over ahead of time. Steps
// of 300 ms leave a busy machine room between the checks.
TEST_F(Transport, TheBarShowsAStepWhenItIsHeard)
{
    CSolidTransportSkin skin;
    HitsHeardLate(300, CTestEngine::kCountRate);
    m_pView->OnPlayStop();
    EXPECT_EQ(Button(), CSolidTransportSkin::kGreen);
    ASSERT_TRUE(PumpUntil([&] { return m_engine.m_triggers.size() >= 3; }, 2000));
    // Steps 1 and 2 have had their ticks, and are heard later.
    const LONGLONG nHeard1 = m_engine.HeardNs(m_engine.m_triggers[1]);
    ASSERT_LT(StepClockNow(), nHeard1 - 100 * kMs);
    EXPECT_EQ(m_pView->m_nCurrentStep, 3u);
    EXPECT_EQ(m_pView->m_nShownStep, 0u);
    EXPECT_EQ(BarAtStep1(), CSolidTransportSkin::kBlue) << "shown at its tick";
    ASSERT_TRUE(PumpUntil([&] { return StepClockNow() >= nHeard1 - 20 * kMs; }, 2000));
    EXPECT_EQ(BarAtStep1(), CSolidTransportSkin::kBlue) << "shown before it is heard";
    ASSERT_TRUE(PumpUntil([&] { return BarAtStep1() == CSolidTransportSkin::kRed; }, 2000));
    const LONGLONG nShownNs = StepClockNow();
    const LONGLONG nHeard2 = m_engine.HeardNs(m_engine.m_triggers[2]);
    EXPECT_GE(nShownNs, nHeard1 - kMs);
    EXPECT_LT(nShownNs, nHeard2) << "shown a step late";
    EXPECT_EQ(BarAtStep2(), CSolidTransportSkin::kBlue);
    ASSERT_TRUE(PumpUntil([&] { return BarAtStep2() == CSolidTransportSkin::kRed; }, 2000));
    EXPECT_GE(StepClockNow(), nHeard2 - kMs);
    m_pView->StopPlayback();
}

// Hits that start at the tick (an engine without an output count), or a tick
// held up past its step's frame: the step is heard already and shows at the
// tick itself. The ticks here come by hand, the UI thread busy till then.
TEST_F(Transport, AStepHeardAlreadyShowsAtItsTick)
{
    CSolidTransportSkin skin;
    struct
    {
        const char* pszCase;
        BOOL bCountsFrames;
    } cases[] = {{"hits start at the tick", FALSE}, {"the tick comes after its frame", TRUE}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.pszCase);
        m_engine.m_bCountsFrames = c.bCountsFrames;
        m_pDoc->m_nStepPeriod = 250;
        SetRow(0, 1);
        const auto play = Clock::now();
        m_pView->StartPlayback();
        for (LPARAM lStep = 0; lStep < 2; lStep++) {
            std::this_thread::sleep_until(play + std::chrono::milliseconds(250 * (lStep + 1) + 30));
            m_pView->OnSequencerTick(m_pView->m_wRun, lStep);
        }
        EXPECT_EQ(m_pView->m_nShownStep, 1u);
        EXPECT_EQ(BarAtStep1(), CSolidTransportSkin::kRed);
        EXPECT_EQ(BarAtStep2(), CSolidTransportSkin::kBlue);
        m_pView->StopPlayback();
        PumpEvents(50); // the run's own ticks find it stopped
    }
}

// Stop empties the bar and puts the button off at once, though steps handed
// over are still to be heard; when their time comes they show nothing, nor
// in a run started again before it.
TEST_F(Transport, StopEmptiesTheBarAtOnceAndStepsStillToBeHeardShowNothing)
{
    CSolidTransportSkin skin;
    HitsHeardLate(150, CTestEngine::kCountRate / 2);
    for (bool bPlayAgain : {false, true}) {
        SCOPED_TRACE(bPlayAgain ? "Play again at once" : "stopped");
        m_engine.m_triggers.clear();
        m_pView->OnPlayStop();
        ASSERT_TRUE(PumpUntil([&] { return BarAtStep1() == CSolidTransportSkin::kRed; }, 2000));
        ASSERT_GE(m_engine.m_triggers.size(), 4u);
        const LONGLONG nLastHeard = m_engine.HeardNs(m_engine.m_triggers.back());
        ASSERT_GT(nLastHeard, StepClockNow() + 200 * kMs); // steps still on their way
        m_pView->OnPlayStop();
        EXPECT_EQ(BarAtStep1(), CSolidTransportSkin::kBlue);
        EXPECT_EQ(Button(), CSolidTransportSkin::kYellow);
        if (bPlayAgain) {
            m_pView->OnPlayStop();
            ASSERT_TRUE(m_pView->m_bPlaying);
        }
        ASSERT_TRUE(PumpUntil([&] { return StepClockNow() > nLastHeard + 30 * kMs; }, 2000));
        EXPECT_EQ(m_pView->m_nShownStep, 0u);
        EXPECT_EQ(BarAtStep1(), CSolidTransportSkin::kBlue);
        EXPECT_EQ(Button(), bPlayAgain ? CSolidTransportSkin::kGreen : CSolidTransportSkin::kYellow);
        if (bPlayAgain) {
            // The new run's own step 1 shows when it is heard.
            EXPECT_TRUE(PumpUntil([&] { return BarAtStep1() == CSolidTransportSkin::kRed; }, 2000));
            m_pView->OnPlayStop();
        }
    }
}

#ifdef TAKTWERK_HAVE_GIO
void CountSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*, gpointer p)
{
    ++*(int*)p;
}

// The frame's activation handler: the request goes out on the session bus
// before the view takes the device; without a bus it is simply not sent.
TEST_F(Transport, ActivationRequestsTheDeviceOnTheSessionBus)
{
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    unsetenv("XDG_RUNTIME_DIR");
    EXPECT_FALSE(BroadcastSessionSignal("TAKTWERK_REQUESTWAVEDEVICE"));
    wxActivateEvent onNoBus(wxEVT_ACTIVATE_APP, true);
    wxTheApp->ProcessEvent(onNoBus);
    ASSERT_FALSE(m_engine.m_switches.empty());
    EXPECT_TRUE(m_engine.m_switches.back().bEnable);

    GTestDBus* pBus = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(pBus);
    GDBusConnection* pListener = g_dbus_connection_new_for_address_sync(
        g_test_dbus_get_bus_address(pBus),
        (GDBusConnectionFlags)(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                               G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    ASSERT_NE(pListener, nullptr);
    int nSignals = 0;
    guint uSub = g_dbus_connection_signal_subscribe(pListener, nullptr, TAKTWERK_BUS_INTERFACE,
                                                    "TAKTWERK_REQUESTWAVEDEVICE", TAKTWERK_BUS_PATH, nullptr,
                                                    G_DBUS_SIGNAL_FLAGS_NONE, CountSignal, &nSignals, nullptr);
    // The subscription reaches the bus before anything is sent.
    g_dbus_connection_call_sync(pListener, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                "GetId", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);

    m_pDoc->m_nStepPeriod = 20;
    m_pView->OnPlayStop();
    wxActivateEvent off(wxEVT_ACTIVATE_APP, false);
    wxTheApp->ProcessEvent(off);
    // Handed on once it has lasted a moment.
    EXPECT_TRUE(PumpUntil([&] { return !m_pView->m_bPlaying; }, 2000));
    EXPECT_FALSE(m_engine.m_switches.back().bEnable);
    PumpEvents(100);
    EXPECT_EQ(nSignals, 0); // going inactive asks nothing

    wxActivateEvent on(wxEVT_ACTIVATE_APP, true);
    wxTheApp->ProcessEvent(on);
    EXPECT_TRUE(m_engine.m_switches.back().bEnable);
    EXPECT_FALSE(m_pView->m_bPlaying);
    EXPECT_TRUE(PumpUntil([&] { return nSignals == 1; }, 2000));

    g_dbus_connection_signal_unsubscribe(pListener, uSub);
    g_object_unref(pListener);
    g_test_dbus_down(pBus);
    g_object_unref(pBus);
}
#endif

} // namespace
