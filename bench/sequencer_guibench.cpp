// How evenly the sequencer's ticks are dispatched: the real timer, message
// targets and wx event loop play 400 steps at 125 ms (1/8 notes at tempo 120)
// with the window idle and while the view repaints without pause. Run under
// Xvfb:  xvfb-run -a sequencer_guibench [steps] [idle|repaint|wx-idle|wx-repaint|split|split-repaint|tick-cost ...]
// The wx- modes hand the messages to wx's own pending-event queue instead, for
// comparison; the split modes time the timer thread and the queue apart.
// tick-cost plays on an output that counts frames and is heard 57 ms after
// (as under a sound server) and times what each message of the view's timer
// costs the UI thread: the tick, and apart from it the rest (the progress
// bar drawn when a step is heard).
// TAKTWERK_BENCH_COPIES sets the full-window copies per repaint (default 1).
#include "app/DocManager.h"
#include "app/DrumEditorApp.h"
#include "app/MainFrame.h"
#include "app/MessagePump.h"
#include "editor/DrumEditorDoc.h"
#include "editor/DrumEditorView.h"
#include "gui/CommandIds.h"
#include "platform/mmtimer/TimeApi.h"
#include "platform/msgwin/MsgWin.h"

#include "sound/DirectSoundEngine.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/timer.h>

namespace {

using Clock = std::chrono::steady_clock;
const int kStepMs = 125;

// Notes the moment of each tick: the first trigger of a step is made while
// the tick is being dispatched.
class CTimingEngine : public CDirectSoundEngine
{
public:
    CTimingEngine() : CDirectSoundEngine(nullptr, nullptr) {}
    void EnableDevice(BOOL) override {}
    BOOL IsDeviceEnabled() override { return TRUE; }
    // With m_bCounts, 48,000 frames a second of the monotonic clock, heard
    // 57 ms after.
    BOOL GetOutputFrame(ULONGLONG* pnFrame, DWORD* pnRate) override
    {
        if (!m_bCounts)
            return FALSE;
        *pnFrame = (ULONGLONG)((StepClockNow() - m_nStartNs) * 48 / 1000000);
        *pnRate = 48000;
        return TRUE;
    }
    DWORD GetOutputDelayFrames() override { return m_bCounts ? 57 * 48 : 0; }
    bool m_bCounts = false;
    LONGLONG m_nStartNs = StepClockNow();
    void PlaySample(int, long, long, long, DWORD, BOOL) override
    {
        if (m_nTicks < m_times.size())
            m_times[m_nTicks++] = Clock::now();
        if (m_nTicks == m_times.size() && m_onDone) {
            wxTheApp->CallAfter(m_onDone);
            m_onDone = nullptr;
        }
    }
    std::vector<Clock::time_point> m_times;
    size_t m_nTicks = 0;
    std::function<void()> m_onDone;
};

// Keeps the canvas repainting: each paint asks for the next one, and every
// paint copies a full-window bitmap nCopies times (once is what a skinned
// redraw costs: the background, then small pieces).
class CRepainter
{
public:
    CRepainter(wxWindow* pCanvas, int nCopies)
        : m_pCanvas(pCanvas), m_bmp(VIEW_WIDTH, VIEW_HEIGHT, 24), m_nCopies(nCopies)
    {
        {
            wxMemoryDC mem(m_bmp);
            mem.SetBackground(wxBrush(wxColour(60, 70, 80)));
            mem.Clear();
        }
        m_pCanvas->Bind(wxEVT_PAINT, &CRepainter::OnPaint, this);
        m_timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { m_pCanvas->Refresh(false); });
        m_timer.Start(2);
    }
    ~CRepainter()
    {
        m_timer.Stop();
        m_pCanvas->Unbind(wxEVT_PAINT, &CRepainter::OnPaint, this);
    }
    long m_nPaints = 0;
    double m_dPaintMs = 0, m_dLongestPaintMs = 0;

private:
    void OnPaint(wxPaintEvent&)
    {
        Clock::time_point t0 = Clock::now();
        {
            wxPaintDC dc(m_pCanvas);
            wxMemoryDC mem;
            mem.SelectObjectAsSource(m_bmp);
            for (int i = 0; i < m_nCopies; i++)
                dc.Blit(0, 0, VIEW_WIDTH, VIEW_HEIGHT, &mem, 0, 0);
        }
        double dMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        m_dPaintMs += dMs;
        m_dLongestPaintMs = std::max(m_dLongestPaintMs, dMs);
        m_nPaints++;
        m_pCanvas->Refresh(false);
    }

    wxWindow* m_pCanvas;
    wxBitmap m_bmp;
    int m_nCopies;
    wxTimer m_timer;
};

// Stands between the view's timer and the view: each message is handed on
// and the time the view took kept, the ticks apart from the rest.
class CDispatchTimer : public CMessageTarget
{
public:
    CDispatchTimer(CDrumEditorView* pView, size_t nSteps) : m_pView(pView), m_hViewWnd(pView->m_hWnd)
    {
        m_tickUs.reserve(nSteps + 16);
        m_otherUs.reserve(2 * nSteps + 16);
        m_aheadMs.reserve(nSteps + 16);
        m_lateMs.reserve(nSteps + 16);
        m_hWnd = CreateMessageTarget(this);
        m_pView->m_hWnd = m_hWnd;
    }
    ~CDispatchTimer() override
    {
        m_pView->m_hWnd = m_hViewWnd;
        DestroyWindow(m_hWnd);
    }
    LRESULT WindowProc(UINT uMsg, WPARAM wParam, LPARAM lParam) override
    {
        const bool bTick = uMsg == WM_SEQUENCER_TICK;
        // A step the display shows: how long after it was heard.
        if (!bTick)
            for (int i = 0; i < m_pView->m_nStepsHeard; i++)
                if (m_pView->m_stepsHeard[i].nGridStep == (DWORD)lParam && m_lateMs.size() < m_lateMs.capacity())
                    m_lateMs.push_back((StepClockNow() - m_pView->m_stepsHeard[i].nHeardNs) / 1e6);
        Clock::time_point t0 = Clock::now();
        LRESULT r = m_pView->WindowProc(uMsg, wParam, lParam);
        std::vector<double>& us = bTick ? m_tickUs : m_otherUs;
        if (us.size() < us.capacity())
            us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        // The step a tick began: how long before it is heard.
        if (bTick && m_pView->m_nStepsHeard > 0 && m_aheadMs.size() < m_aheadMs.capacity())
            m_aheadMs.push_back((m_pView->m_stepsHeard[m_pView->m_nStepsHeard - 1].nHeardNs - StepClockNow()) / 1e6);
        return r;
    }
    static void Print(const char* pszWhat, std::vector<double> v, const char* pszUnit = "us")
    {
        if (v.empty()) {
            std::printf("    %s: none\n", pszWhat);
            return;
        }
        std::sort(v.begin(), v.end());
        double dSum = 0;
        for (double d : v)
            dSum += d;
        std::printf("    %s (%zu): mean %.3f %s, median %.3f, p99 %.3f, max %.3f\n", pszWhat, v.size(), dSum / v.size(),
                    pszUnit, v[v.size() / 2], v[std::min(v.size() - 1, (size_t)std::ceil(0.99 * v.size()) - 1)],
                    v.back());
    }
    void PrintAll() const
    {
        Print("tick's cost                 ", m_tickUs);
        Print("the rest's (the bar drawn)  ", m_otherUs);
        Print("step heard after its tick   ", m_aheadMs, "ms");
        Print("bar drawn after step heard  ", m_lateMs, "ms");
    }
    std::vector<double> m_tickUs, m_otherUs, m_aheadMs, m_lateMs;

private:
    CDrumEditorView* m_pView;
    HWND m_hViewWnd;
    HWND m_hWnd;
};

void WakeThroughWx(void*)
{
    wxTheApp->CallAfter([] { DispatchPostedMessages(); });
}

struct Figures
{
    double dMean, dMeanSigned, dP99, dMax;
};

Figures Measure(const std::vector<Clock::time_point>& times)
{
    std::vector<double> dev;
    double dSigned = 0;
    for (size_t i = 1; i < times.size(); i++) {
        double d = std::chrono::duration<double, std::milli>(times[i] - times[i - 1]).count() - kStepMs;
        dSigned += d;
        dev.push_back(std::fabs(d));
    }
    Figures f = {};
    if (dev.empty())
        return f;
    double dSum = 0;
    for (double d : dev)
        dSum += d;
    f.dMean = dSum / dev.size();
    f.dMeanSigned = dSigned / dev.size();
    std::vector<double> sorted = dev;
    std::sort(sorted.begin(), sorted.end());
    f.dP99 = sorted[std::min(sorted.size() - 1, (size_t)std::ceil(0.99 * sorted.size()) - 1)];
    f.dMax = sorted.back();
    return f;
}

// The five intervals furthest from the step, to see where outliers come from.
void PrintWorst(const std::vector<Clock::time_point>& times)
{
    std::vector<std::pair<double, size_t>> dev;
    for (size_t i = 1; i < times.size(); i++)
        dev.emplace_back(std::chrono::duration<double, std::milli>(times[i] - times[i - 1]).count() - kStepMs, i);
    std::sort(dev.begin(), dev.end(), [](auto& a, auto& b) { return std::fabs(a.first) > std::fabs(b.first); });
    for (size_t i = 0; i < dev.size() && i < 5; i++)
        std::printf("    interval %zu: %+.3f ms\n", dev[i].second, dev[i].first);
}

// The two halves of a tick's lateness apart: the timer thread's wake after
// its deadline, and the wait from the post to the dispatch on the UI thread.
class CSplitProbe : public CMessageTarget
{
public:
    explicit CSplitProbe(int nSteps) : m_armed(nSteps + 1), m_fired(nSteps + 1), m_dispatched(nSteps + 1)
    {
        m_hWnd = CreateMessageTarget(this);
    }
    ~CSplitProbe() override { DestroyWindow(m_hWnd); }

    void Start(std::function<void()> onDone)
    {
        m_onDone = std::move(onDone);
        Arm();
    }

    LRESULT WindowProc(UINT, WPARAM wParam, LPARAM) override
    {
        m_dispatched[wParam] = Clock::now();
        if (wParam + 1 == m_armed.size()) {
            Report();
            wxTheApp->CallAfter(m_onDone);
        }
        return 0;
    }

private:
    void Arm()
    {
        m_armed[m_nNext] = Clock::now();
        timeSetEvent(kStepMs, 1, &CSplitProbe::Fire, (DWORD_PTR)this, TIME_ONESHOT);
    }

    static void Fire(UINT, UINT, DWORD_PTR dwUser, DWORD_PTR, DWORD_PTR)
    {
        auto* p = (CSplitProbe*)dwUser;
        size_t i = p->m_nNext++;
        p->m_fired[i] = Clock::now();
        PostMessage(p->m_hWnd, WM_USER, i, 0);
        if (p->m_nNext < p->m_armed.size())
            p->Arm();
    }

    static void Print(const char* pszWhat, std::vector<double> ms)
    {
        std::sort(ms.begin(), ms.end());
        double dSum = 0;
        for (double d : ms)
            dSum += d;
        std::printf("    %s: mean %.3f ms, p99 %.3f ms, max %.3f ms\n", pszWhat, dSum / ms.size(),
                    ms[std::min(ms.size() - 1, (size_t)std::ceil(0.99 * ms.size()) - 1)], ms.back());
    }

    void Report()
    {
        std::vector<double> wake, queue;
        for (size_t i = 0; i < m_armed.size(); i++) {
            auto deadline = m_armed[i] + std::chrono::milliseconds(kStepMs);
            wake.push_back(std::chrono::duration<double, std::milli>(m_fired[i] - deadline).count());
            queue.push_back(std::chrono::duration<double, std::milli>(m_dispatched[i] - m_fired[i]).count());
        }
        Print("timer thread wake after deadline", wake);
        Print("post to dispatch               ", queue);
        if (std::getenv("TAKTWERK_BENCH_VERBOSE"))
            for (size_t i = 0; i < wake.size(); i++)
                if (wake[i] > 1 || queue[i] > 1)
                    std::printf("    event %zu at %.1f s: wake %+.3f ms, queue %.3f ms\n", i,
                                std::chrono::duration<double>(m_armed[i] - m_armed[0]).count(), wake[i], queue[i]);
    }

    HWND m_hWnd;
    std::vector<Clock::time_point> m_armed, m_fired, m_dispatched;
    std::atomic<size_t> m_nNext{0};
    std::function<void()> m_onDone;
};

// One measurement at a time, each run by the ordinary event loop.
class CSession
{
public:
    CSession(std::vector<std::string> modes, int nSteps) : m_modes(std::move(modes)), m_nSteps(nSteps) {}

    void StartNext()
    {
        CDrumEditorApp* pApp = GetApp();
        if (m_nNext >= m_modes.size()) {
            if (CMainFrame* pFrame = pApp->GetMainFrame())
                pFrame->Close(true);
            return;
        }
        m_mode = m_modes[m_nNext++];
        m_pView = dynamic_cast<CDrumEditorView*>(pApp->GetDocManager()->GetCurrentView());
        CDrumEditorDoc* pDoc = m_pView->GetDocument();
        m_bWx = m_mode.rfind("wx-", 0) == 0;
        if (m_mode == "split" || m_mode == "split-repaint") {
            std::printf("%-13s %d events at %d ms\n", m_mode.c_str(), m_nSteps, kStepMs);
            if (m_mode == "split-repaint")
                m_repainter = std::make_unique<CRepainter>(m_pView->GetCanvas(), RepaintCopies());
            m_probe = std::make_unique<CSplitProbe>(m_nSteps);
            m_probe->Start([this] {
                m_repainter.reset();
                m_probe.reset();
                std::fflush(stdout);
                StartNext();
            });
            return;
        }
        bool bRepaint = m_mode.find("repaint") != std::string::npos;

        m_engine = std::make_unique<CTimingEngine>();
        m_engine->m_times.resize(m_nSteps + 1);
        m_engine->m_onDone = [this] { Finish(); };
        m_engine->m_bCounts = m_mode == "tick-cost";
        m_pSaved = pApp->m_pEngine;
        pApp->m_pEngine = m_engine.get();
        pDoc->m_nBars = 4;
        pDoc->m_nStepPeriod = kStepMs;
        pDoc->m_nSpeedDivisor = 1;
        for (LONG& cell : pDoc->m_nGrid[0])
            cell = 1;
        if (m_bWx) {
            RemoveMessagePump();
            SetMessageWakeHook(WakeThroughWx, nullptr);
        }
        if (bRepaint)
            m_repainter = std::make_unique<CRepainter>(m_pView->GetCanvas(), RepaintCopies());
        if (m_engine->m_bCounts)
            m_dispatch = std::make_unique<CDispatchTimer>(m_pView, m_nSteps);
        m_pView->StartPlayback();
    }

private:
    static int RepaintCopies()
    {
        const char* psz = std::getenv("TAKTWERK_BENCH_COPIES");
        return psz && std::atoi(psz) > 0 ? std::atoi(psz) : 1;
    }

    void Finish()
    {
        m_pView->StopPlayback();
        long nPaints = m_repainter ? m_repainter->m_nPaints : -1;
        double dPaintMs = m_repainter && nPaints > 0 ? m_repainter->m_dPaintMs / nPaints : 0;
        double dLongestPaintMs = m_repainter ? m_repainter->m_dLongestPaintMs : 0;
        m_repainter.reset();
        if (m_bWx)
            InstallMessagePump();
        GetApp()->m_pEngine = m_pSaved;

        Figures f = Measure(m_engine->m_times);
        std::printf("%-11s %d steps at %d ms: deviation mean %.3f ms (signed %+.3f), p99 %.3f ms, max %.3f ms",
                    m_mode.c_str(), m_nSteps, kStepMs, f.dMean, f.dMeanSigned, f.dP99, f.dMax);
        if (nPaints >= 0)
            std::printf(",\n            %ld repaints of %d full-window copies, %.2f ms each, longest %.2f ms", nPaints,
                        RepaintCopies(), dPaintMs, dLongestPaintMs);
        std::printf("\n");
        if (m_dispatch) {
            m_dispatch->PrintAll();
            m_dispatch.reset();
        }
        if (std::getenv("TAKTWERK_BENCH_VERBOSE"))
            PrintWorst(m_engine->m_times);
        std::fflush(stdout);
        wxTheApp->CallAfter([this] { StartNext(); });
    }

    std::vector<std::string> m_modes;
    int m_nSteps;
    size_t m_nNext = 0;
    std::string m_mode;
    bool m_bWx = false;
    CDrumEditorView* m_pView = nullptr;
    CDirectSoundEngine* m_pSaved = nullptr;
    std::unique_ptr<CTimingEngine> m_engine;
    std::unique_ptr<CRepainter> m_repainter;
    std::unique_ptr<CSplitProbe> m_probe;
    std::unique_ptr<CDispatchTimer> m_dispatch;
};

} // namespace

int main(int argc, char** argv)
{
    int nSteps = 400;
    std::vector<std::string> modes;
    for (int i = 1; i < argc; i++) {
        if (std::atoi(argv[i]) > 0)
            nSteps = std::atoi(argv[i]);
        else
            modes.push_back(argv[i]);
    }
    if (modes.empty())
        modes = {"idle", "repaint"};

    // A scratch home: never the user's settings or recent files.
    char szHome[] = "/tmp/taktwerk-bench-XXXXXX";
    if (!mkdtemp(szHome))
        return 1;
    setenv("HOME", szHome, 1);
    setenv("XDG_CONFIG_HOME", (std::string(szHome) + "/.config").c_str(), 1);
    setenv("XDG_DATA_HOME", (std::string(szHome) + "/.local/share").c_str(), 1);
    setenv("GSETTINGS_BACKEND", "memory", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);

    int nArgc = 1;
    wxApp::SetInstance(new CDrumEditorApp);
    if (!wxEntryStart(nArgc, argv))
        return 1;
    delete wxLog::SetActiveTarget(new wxLogStderr);
    if (!wxTheApp->CallOnInit())
        return 1;
    CSession session(modes, nSteps);
    wxTheApp->CallAfter([&session] { session.StartNext(); });
    wxTheApp->OnRun();
    wxTheApp->OnExit();
    wxEntryCleanup();
    wxFileName::Rmdir(szHome, wxPATH_RMDIR_RECURSIVE);
    return 0;
}
