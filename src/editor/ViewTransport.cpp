#include "editor/DrumEditorView.h"

#include "editor/DrumEditorDoc.h"
#include "editor/ViewKeys.h"
#include "editor/EditorHost.h"
#include "editor/Skins.h"
#include "gui/CommandIds.h"
#include "model/HitLevels.h"
#include "midi/MidiTransport.h"
#include "model/RowBank.h"
#include "platform/kernel/Kernel.h"
#include "platform/resources/Resources.h"
#include "sound/DirectSoundEngine.h"
#include "wave/DataBlock.h"
#include "res/ResourceIds.h"

#include <algorithm>
#include <wx/dcmemory.h>
#include <wx/msgdlg.h>

namespace {

const int kBarX = 101, kBarY = 11, kBarWidth = 476, kBarHeight = 23;
const int kButtonX = 219, kButtonY = 2, kButtonWidth = 236, kButtonHeight = 23;

StepTiming StepInterval(const CDrumEditorDoc* pDoc)
{
    return pDoc->GetStepTiming();
}

// A tick comes this much before its frame is due to be mixed, on top of the
// output's own lead: the time the UI thread may be held up without a hit
// coming late. A busy machine that holds it up longer earns a longer lead,
// which shrinks back once the ticks come in time again; the display waits
// for the sound (ShowStepWhenHeard). Never more than half a step: each tick
// comes after the one before.
const int kTickLeadMs = 40;
const int kTickLeadMaxMs = 120;

const wxBitmap& SourceBitmap(TransportSource nSource)
{
    CEditorHost* pHost = GetEditorHost();
    switch (nSource) {
    case TRANSPORT_PROGRESS_FULL: return pHost->GetSkin().m_bmpProgressFull;
    case TRANSPORT_PROGRESS_EMPTY: return pHost->GetSkin().m_bmpProgressEmpty;
    case TRANSPORT_PLAY_ON: return pHost->GetSkin().m_bmpPlayOn;
    default: return pHost->GetSkin().m_bmpPlayOff;
    }
}

// Until the skins are loaded the bitmaps are empty and nothing is copied; a
// bitmap smaller than its place gives only what it has. At a scale of 2 the
// picture drawn at 2 is copied, its part of twice the pixels.
void CopyFromSkin(wxDC& dc, const TransportCopy& copy, int nScale)
{
    const wxBitmap& bmp1x = SourceBitmap(copy.nSource);
    if (!bmp1x.IsOk())
        return;
    const wxBitmap& bmp = SkinAtScale(bmp1x, nScale);
    if (&bmp == &bmp1x) {
        int w = std::min(copy.w, bmp.GetWidth()), h = std::min(copy.h, bmp.GetHeight());
        wxMemoryDC mem;
        mem.SelectObjectAsSource(bmp);
        dc.Blit(copy.x, copy.y, w, h, &mem, 0, 0, wxCOPY);
        return;
    }
    // The part is named in points, as the picture's scale factor has it.
    const wxSize size = bmp.GetLogicalSize();
    int w = std::min(copy.w, size.x), h = std::min(copy.h, size.y);
    if (w <= 0 || h <= 0)
        return;
    wxBitmap part = bmp.GetSubBitmap(wxRect(0, 0, w, h));
    part.SetScaleFactor(nScale);
    dc.DrawBitmap(part, copy.x, copy.y);
}

// Blaming another program is only right for a device that is there and
// held; a sound system that does not work says why, and how to pick another.
wxString DeviceFailureText(CDirectSoundEngine* pEngine)
{
    std::string strWhy;
    HRESULT hr = pEngine ? pEngine->GetOpenError(&strWhy) : DSERR_NODRIVER;
    if (hr == DSERR_ALLOCATED)
        return wxString::FromUTF8(LoadStringResource(IDS_DEVICE_BUSY));
    if (!pEngine || pEngine->GetDeviceCount() == 0)
        return wxString::FromUTF8(LoadStringResource(IDS_NO_OUTPUT_DEVICE));
    if (!strWhy.empty())
        return wxString::Format(wxString::FromUTF8(LoadStringResource(IDS_OUTPUT_NOT_OPENED)), wxString::FromUTF8(strWhy));
    // A sound system that gave no reason: the device is there, so held.
    return wxString::FromUTF8(LoadStringResource(IDS_DEVICE_BUSY));
}

} // namespace

void CDrumEditorView::OnPlayStop()
{
    if (m_bPlaying)
        StopPlayback();
    else
        StartPlayback();
    DrawTransport(nullptr);
    UpdateAccessible();
}

void CDrumEditorView::StartPlayback()
{
    CDirectSoundEngine* pEngine = GetEditorHost()->GetEngine();
    if (pEngine)
        pEngine->EnableDevice(TRUE);
    if (!pEngine || !pEngine->IsDeviceEnabled()) {
        wxMessageBox(DeviceFailureText(pEngine), wxString::FromUTF8(LoadStringResource(IDS_MESSAGE_CAPTION)),
                     wxOK | wxICON_WARNING, GetFrame());
        return;
    }
    m_bPlaying = TRUE;
    // A tick still on its way from before a Stop carries the old number and
    // is dropped, so there is only ever one chain.
    m_wRun++;
    DWORD nRate = 0;
    LONGLONG nNow = ReadStepCount(&nRate);
    m_stepClock.Reset(nNow, nRate, StepInterval(GetDocument()));
    m_nTickLeadMs = kTickLeadMs;
    m_nTicksInTime = 0;
    m_nShownStep = 0;
    m_nCountInLeft = m_bRecordArmed && m_bCountIn ? CountInSteps() : 0;
    m_bMidiStartDue = TRUE;
    m_nPaceFrame = nNow;
    m_nPaceNs = StepClockNow();
    m_timer.PostAfter(m_hWnd, WM_SEQUENCER_TICK, m_wRun, 0,
                      m_stepClock.Schedule(nNow, StepInterval(GetDocument()), TickLead(nRate)));
}

// The output's frame count where the engine has one, else the view's clock.
LONGLONG CDrumEditorView::ReadStepCount(DWORD* pnRate)
{
    ULONGLONG nFrame = 0;
    CSoundEngine* pEngine = GetEditorHost()->GetEngine();
    if (pEngine && pEngine->GetOutputFrame(&nFrame, pnRate))
        return (LONGLONG)nFrame;
    *pnRate = STEP_CLOCK_NOW_RATE;
    return m_pfnClock();
}

// How fast the output's count has run since Play, in frames per second of
// the system clock: a device whose clock runs off the system's (a cheap
// card, a driver that sleeps in whole milliseconds) is waited for at its own
// pace, so the ticks keep ahead of its frames. Taken as a quarter fast until
// 0.3 s have shown it (a tick early only waits), and never off by more.
LONGLONG CDrumEditorView::CountPace(LONGLONG nNow, DWORD nRate) const
{
    LONGLONG nSpanNs = StepClockNow() - m_nPaceNs;
    if (nRate == STEP_CLOCK_NOW_RATE)
        return nRate;
    if (nSpanNs < 300000000 || nNow <= m_nPaceFrame)
        return (LONGLONG)nRate * 5 / 4;
    LONGLONG nPace = (LONGLONG)((__int128)(nNow - m_nPaceFrame) * 1000000000 / nSpanNs);
    return std::clamp<LONGLONG>(nPace, nRate * 3 / 4, nRate * 5 / 4);
}

// A tick that came with less than half its lead left was held up: the
// next ones come earlier. After a pass and more of ticks in time the lead
// shrinks by a step.
void CDrumEditorView::AdaptTickLead(LONGLONG nAheadFrames, DWORD nRate)
{
    if (nRate == STEP_CLOCK_NOW_RATE)
        return;
    if (nAheadFrames < TickLead(nRate) / 2) {
        m_nTickLeadMs = std::min(kTickLeadMaxMs, m_nTickLeadMs + kTickLeadMs);
        m_nTicksInTime = 0;
    } else if (++m_nTicksInTime >= 64 && m_nTickLeadMs > kTickLeadMs) {
        m_nTickLeadMs -= kTickLeadMs / 2;
        m_nTicksInTime = 0;
    }
}

// On the view's clock the hits start at the call: the tick comes on time.
LONGLONG CDrumEditorView::TickLead(DWORD nRate) const
{
    return nRate == STEP_CLOCK_NOW_RATE ? 0 : m_stepClock.FramesOf(std::min(m_nTickLeadMs, m_stepClock.GetHalfGapMs()));
}

void CDrumEditorView::StopPlayback()
{
    if (m_bPlaying)
        if (CMidiTransport* pMidi = GetEditorHost()->GetMidiTransport())
            pMidi->Stop();
    m_bPlaying = FALSE;
    m_nStepsHeard = 0;
    EndTake();
    m_nCurrentStep = 0;
    m_nShownStep = 0;
    DrawTransport(nullptr);
}

void CDrumEditorView::OnSequencerTick(WPARAM wRun, LPARAM lStep)
{
    if (!m_bPlaying || wRun != m_wRun)
        return;
    CEditorHost* pHost = GetEditorHost();
    CDrumEditorDoc* pDoc = GetDocument();
    // The hits start on the frame of the step the tick carries, so a tick
    // held up on this thread does not move them.
    CSoundEngine* pEngine = pHost->GetEngine();
    DWORD nRate = 0;
    LONGLONG nNow = ReadStepCount(&nRate);
    LONGLONG nReadNs = StepClockNow();
    LONGLONG nFrame = m_stepClock.BeginStep((LONGLONG)lStep, nNow, nRate, m_nCurrentStep == 0);
    AdaptTickLead(nFrame - nNow, nRate);
    pEngine->SetPlayFrame(nRate == STEP_CLOCK_NOW_RATE ? -1 : nFrame);
    const BOOL bCountIn = m_nCountInLeft > 0;
    if (bCountIn) {
        // The count-in clicks each beat on the first row's sound; the
        // pattern's first step follows its last step.
        if ((CountInSteps() - m_nCountInLeft) % (CountInSteps() / 4) == 0)
            pEngine->PlaySample(pHost->GetRows().m_nSampleHandle[0], 0, SOUND_UNCHANGED, SOUND_UNCHANGED,
                                SOUND_UNCHANGED, FALSE);
        m_nCountInLeft--;
    } else {
        for (int row = 0; row < ROW_COUNT; row++) {
            const LONG nCell = pDoc->m_nGrid[row][m_nCurrentStep];
            if (nCell == 0)
                continue;
            pEngine->SetPlayGain(HitGainCdB(nCell));
            pEngine->PlaySample(pHost->GetRows().m_nSampleHandle[row], 0, SOUND_UNCHANGED, SOUND_UNCHANGED,
                                SOUND_UNCHANGED, FALSE);
        }
        pEngine->SetPlayGain(0);
    }
    pEngine->SetPlayFrame(-1);
    SendStepMidi(bCountIn, nFrame, nNow, nReadNs, nRate, m_bMidiStartDue && !bCountIn);
    if (!bCountIn)
        m_bMidiStartDue = FALSE;
    // Read now, so a tempo change counts from the next step; the wait runs
    // to the next step's frame, so lateness never adds up.
    nNow = ReadStepCount(&nRate);
    m_timer.PostAfter(m_hWnd, WM_SEQUENCER_TICK, m_wRun, (LPARAM)(lStep + 1),
                      m_stepClock.Schedule(nNow, StepInterval(pDoc), TickLead(nRate), CountPace(nNow, nRate)));
    ShowStepWhenHeard(bCountIn, nRate);
    if (bCountIn)
        return;
    m_nCurrentStep++;
    if (m_nCurrentStep >= (DWORD)(8 * pDoc->m_nBars))
        m_nCurrentStep = 0;
}

// The time the step's notes go out, as SendStepMidi kept it. A count-in
// shows what it did; a step on the view's clock (no output delay known) or
// one already heard shows at once.
void CDrumEditorView::ShowStepWhenHeard(BOOL bCountIn, DWORD nRate)
{
    LONGLONG nWaitNs = 0;
    if (!bCountIn && nRate != STEP_CLOCK_NOW_RATE && m_nStepsHeard > 0)
        nWaitNs = m_stepsHeard[m_nStepsHeard - 1].nHeardNs - StepClockNow();
    if (nWaitNs < 500000) {
        if (!bCountIn)
            m_nShownStep = m_nCurrentStep;
        DrawTransport(nullptr);
        return;
    }
    m_timer.PostAfter(m_hWnd, WM_SHOW_STEP, m_wRun, (LPARAM)m_nCurrentStep, (int)((nWaitNs + 500000) / 1000000));
}

// A step of a stopped run, or of one before it, shows nothing.
void CDrumEditorView::OnShowStep(WPARAM wRun, LPARAM lStep)
{
    if (!m_bPlaying || wRun != m_wRun)
        return;
    m_nShownStep = (DWORD)lStep;
    DrawTransport(nullptr);
}

// Four beats: eight eighths, or sixteen sixteenths.
int CDrumEditorView::CountInSteps() const
{
    const CDrumEditorDoc* pDoc = GetDocument();
    return pDoc && pDoc->m_nSpeedDivisor == 2 ? 16 : 8;
}

void CDrumEditorView::OnAppActivate(BOOL bActive)
{
    CSoundEngine* pEngine = GetEditorHost()->GetEngine();
    if (!bActive) {
        if (m_bPlaying)
            StopPlayback();
        if (pEngine)
            pEngine->EnableDevice(FALSE);
        return;
    }
    // A device still ours needs nothing taken back: it is not closed and
    // opened again, so its frame count and what plays go on.
    if (pEngine && pEngine->IsDeviceEnabled())
        return;
    // Whoever watches the block named by string 61205 is told that we want
    // the device back. The table holds no such string, so no block is
    // opened: a message's text must never become a name. Then a moment for
    // them to let go, and the device is taken. Playback stays stopped.
    std::string strName = LoadStringResource(IDS_DEVICE_BLOCK);
    CMappedFile block(0, nullptr, FALSE, strName.c_str(), FALSE, FALSE);
    if (block.m_pData)
        *(volatile DWORD*)block.m_pData = 1;
    Sleep(40);
    if (pEngine)
        pEngine->EnableDevice(TRUE);
}

void CDrumEditorView::GetTransportCopies(BOOL bPlaying, DWORD nStep, TransportCopy copies[2])
{
    if (bPlaying && nStep != 0)
        copies[0] = TransportCopy{TRANSPORT_PROGRESS_FULL, kBarX, kBarY, (int)(nStep * kBarWidth / 32 + 15), kBarHeight};
    else
        copies[0] = TransportCopy{TRANSPORT_PROGRESS_EMPTY, kBarX, kBarY, kBarWidth, kBarHeight};
    copies[1] = TransportCopy{bPlaying ? TRANSPORT_PLAY_ON : TRANSPORT_PLAY_OFF, kButtonX, kButtonY, kButtonWidth,
                              kButtonHeight};
}

void CDrumEditorView::DrawTransport(wxDC* pDC)
{
    TransportCopy copies[2];
    GetTransportCopies(m_bPlaying, m_nShownStep, copies);
    // The display is true colour, so there is no palette to realize first.
    wxDC* pTarget = DrawTarget(pDC);
    if (!pTarget || !pTarget->IsOk())
        return;
    for (const TransportCopy& copy : copies)
        CopyFromSkin(*pTarget, copy, m_nPixelScale);
    DrawKeyMark(pDC, VIEWPART_PLAY);
    DrawDone(pDC, wxRect(kBarX, kButtonY, kBarWidth, kBarY + kBarHeight - kButtonY));
}
