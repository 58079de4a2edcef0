// The view's MIDI: each step's hits go out as notes with the clock at the
// step's frame, and a note that comes in plays the rows it belongs to.
#include "editor/DrumEditorView.h"

#include "editor/DrumEditorDoc.h"
#include "editor/EditorHost.h"
#include "gui/CommandIds.h"
#include "midi/ClockFollower.h"
#include "midi/MidiTransport.h"
#include "res/ResourceIds.h"
#include "model/GmDrumNotes.h"
#include "model/RowBank.h"
#include "sound/DirectSoundEngine.h"

#include <algorithm>

namespace {

// The one place a cell's value becomes a velocity.
int CellVelocity(LONG nCell)
{
    return HitVelocity(nCell);
}

int RowNote(int nRow)
{
    CRowBank& rows = GetEditorHost()->GetRows();
    PatternRow row;
    row.strResource = rows.m_strRowResource[nRow];
    row.nMidiNote = rows.m_nRowMidiNote[nRow];
    return RowMidiNote(nRow, row);
}

// A step's length in ns, as exact as the pattern's tempo.
LONGLONG StepNs(const StepTiming& timing)
{
    return (LONGLONG)((__int128)timing.nNum * 1000000000 / std::max<LONGLONG>(timing.nDen, 1));
}

const int kClockCheckMs = 50;

// The message's time came in whole ms of the monotonic clock. Where an
// LPARAM is narrower than the count, it holds the low bits: the full time
// is the latest such ms not after now.
LONGLONG MidiTimeOf(LPARAM lTimeMs)
{
    if constexpr (sizeof(LPARAM) >= sizeof(LONGLONG)) {
        return (LONGLONG)lTimeMs * 1000000;
    } else {
        const LONGLONG nSpan = (LONGLONG)1 << (8 * sizeof(LPARAM) - 1);
        const LONGLONG nNowMs = StepClockNow() / 1000000;
        LONGLONG nMs = (nNowMs & ~(nSpan - 1)) | ((LONGLONG)lTimeMs & (nSpan - 1));
        if (nMs > nNowMs)
            nMs -= nSpan;
        return nMs * 1000000;
    }
}

// A count-in step among the steps heard; the one after it is step 0.
const DWORD kCountInStep = 0xFFFFFFFF;

// A hit this far into its step, or less, counts for it; later, for the next.
const int kLatePercent = 30;

} // namespace

void CDrumEditorView::SendStepMidi(BOOL bCountIn, LONGLONG nFrame, LONGLONG nNow, LONGLONG nReadNs, DWORD nRate,
                                   BOOL bFirst)
{
    CMidiTransport* pMidi = GetEditorHost()->GetMidiTransport();
    CDrumEditorDoc* pDoc = GetDocument();
    if (!pDoc)
        return;
    // The step is heard when its frame leaves the output: the time from
    // the count's reading to its frame, and the output's delay after that.
    LONGLONG nDueNs = nFrame;
    if (nRate != STEP_CLOCK_NOW_RATE) {
        CSoundEngine* pEngine = GetEditorHost()->GetEngine();
        LONGLONG nDelay = pEngine ? (LONGLONG)pEngine->GetOutputDelayFrames() : 0;
        nDueNs = nReadNs + (LONGLONG)((__int128)(nFrame - nNow + nDelay) * 1000000000 / nRate);
    }
    if (m_nStepsHeard == (int)(sizeof m_stepsHeard / sizeof m_stepsHeard[0])) {
        std::copy(m_stepsHeard + 1, m_stepsHeard + m_nStepsHeard, m_stepsHeard);
        m_nStepsHeard--;
    }
    m_stepsHeard[m_nStepsHeard++] = StepHeard{bCountIn ? kCountInStep : m_nCurrentStep, nDueNs};
    if (bCountIn || !pMidi || !pMidi->GetPort())
        return;
    const StepTiming timing = pDoc->GetStepTiming();
    const LONGLONG nStepNs = StepNs(timing);
    // Where the step stands on the straight grid: swing moves its notes, not
    // the clock.
    const LONGLONG nSwingNs = StepTimingFrame(timing, m_nCurrentStep, STEP_CLOCK_NOW_RATE) -
                              (LONGLONG)((__int128)m_nCurrentStep * timing.nNum * 1000000000 / std::max<LONGLONG>(timing.nDen, 1));
    // Sixteenths take six clocks, eighths twelve.
    const int nClocks = pDoc->m_nSpeedDivisor == 2 ? MIDI_CLOCKS_PER_QUARTER / 4 : MIDI_CLOCKS_PER_QUARTER / 2;
    MidiHit hits[ROW_COUNT];
    int nHits = 0;
    for (int row = 0; row < ROW_COUNT; row++) {
        if (pDoc->m_nGrid[row][m_nCurrentStep] == 0)
            continue;
        int nNote = RowNote(row);
        if (nNote >= 0 && nNote <= 127)
            hits[nHits++] = MidiHit{(uint8_t)nNote, (uint8_t)CellVelocity(pDoc->m_nGrid[row][m_nCurrentStep])};
    }
    pMidi->Step(nDueNs, nDueNs - nSwingNs, nStepNs, nClocks, bFirst, hits, nHits);
}

// A note on (velocity above 0) plays every row whose note it is, at once,
// as a click on the row's name plays it.
void CDrumEditorView::OnMidiIn(WPARAM wBytes, LPARAM lTime)
{
    const int nStatus = (int)(wBytes & 0xFF), nNote = (int)((wBytes >> 8) & 0x7F), nVelocity = (int)((wBytes >> 16) & 0x7F);
    if ((nStatus & 0xF0) != 0x90 || nVelocity == 0)
        return;
    CEditorHost* pHost = GetEditorHost();
    CDirectSoundEngine* pEngine = pHost->GetEngine();
    if (!pEngine)
        return;
    // The velocity is a level, heard with the level's gain.
    const HitLevel nLevel = HitLevelOfVelocity(nVelocity);
    for (int row = 0; row < ROW_COUNT; row++) {
        if (RowNote(row) != nNote)
            continue;
        pEngine->SetPlayGain(g_aHitLevels[nLevel].nGainCdB);
        pEngine->PlaySample(pHost->GetRows().m_nSampleHandle[row], 0, SOUND_UNCHANGED, SOUND_UNCHANGED,
                            SOUND_UNCHANGED, FALSE);
        pEngine->SetPlayGain(0);
        RecordHit(row, MidiTimeOf(lTime), nVelocity);
    }
}

// The followed clock: its tempo is the pattern's while it comes (shown, not
// an undo step each time it moves); Start and Continue start the loop,
// Stop stops it. A clock gone for two beats ends the following, and the
// last tempo stays as one undo step.
void CDrumEditorView::OnMidiClock(WPARAM wEvent, LPARAM lCentiBpm)
{
    CEditorHost* pHost = GetEditorHost();
    const CClockFollower* pFollower = pHost->GetClockFollower();
    CDrumEditorDoc* pDoc = GetDocument();
    if (!pDoc)
        return;
    switch ((int)wEvent) {
    case CLOCK_TEMPO:
        if (!pFollower || lCentiBpm <= 0)
            return;
        if (!m_bFollowingClock) {
            m_bFollowingClock = TRUE;
            m_timer.PostAfter(m_hWnd, WM_MIDI_CLOCK, MIDI_CLOCK_CHECK, 0, kClockCheckMs);
        }
        m_nFollowedTempo = (LONG)lCentiBpm;
        pDoc->SetTempo(m_nFollowedTempo);
        DrawTempo(nullptr, pDoc->GetShownTempo());
        break;
    case CLOCK_START:
    case CLOCK_CONTINUE:
        if (!pFollower || m_bPlaying)
            return;
        StartPlayback();
        if (m_bPlaying && wEvent == CLOCK_CONTINUE)
            m_nCurrentStep = m_nResumeStep % (DWORD)(8 * pDoc->m_nBars);
        DrawTransport(nullptr);
        break;
    case CLOCK_STOP:
        if (!pFollower || !m_bPlaying)
            return;
        m_nResumeStep = m_nCurrentStep;
        StopPlayback();
        break;
    case MIDI_CLOCK_CHECK:
        if (!m_bFollowingClock)
            return;
        if (pFollower && pFollower->IsFollowing(StepClockNow())) {
            m_timer.PostAfter(m_hWnd, WM_MIDI_CLOCK, MIDI_CLOCK_CHECK, 0, kClockCheckMs);
            return;
        }
        m_bFollowingClock = FALSE;
        pDoc->CommitEdit(IDS_UNDO_TEMPO);
        DrawTempo(nullptr, pDoc->GetShownTempo());
        break;
    }
}

void CDrumEditorView::OnRecordArm()
{
    SetRecordArmed(!m_bRecordArmed);
}

void CDrumEditorView::SetRecordArmed(BOOL bArmed)
{
    if (!bArmed)
        EndTake();
    m_bRecordArmed = bArmed;
}

int CDrumEditorView::StepOfHit(LONGLONG nHitNs) const
{
    CDrumEditorDoc* pDoc = GetDocument();
    if (!m_bPlaying || !pDoc || m_nStepsHeard == 0)
        return -1;
    const DWORD nSteps = (DWORD)(8 * pDoc->m_nBars);
    const LONGLONG nStepNs = StepNs(pDoc->GetStepTiming());
    // The last step heard at or before the hit (the first known one for a
    // hit before it), and when the one after it is heard.
    int k = 0;
    while (k + 1 < m_nStepsHeard && m_stepsHeard[k + 1].nHeardNs <= nHitNs)
        k++;
    LONGLONG nFrom = m_stepsHeard[k].nHeardNs;
    LONGLONG nTo = k + 1 < m_nStepsHeard ? m_stepsHeard[k + 1].nHeardNs : nFrom + nStepNs;
    const DWORD nAt = m_stepsHeard[k].nGridStep;
    if (nHitNs < nFrom || nTo <= nFrom || (nHitNs - nFrom) * 100 <= (nTo - nFrom) * kLatePercent)
        return nAt == kCountInStep ? -1 : (int)(nAt % nSteps);
    const DWORD nNext = k + 1 < m_nStepsHeard ? m_stepsHeard[k + 1].nGridStep : nAt + 1; // count-in + 1 is step 0
    return nNext == kCountInStep ? -1 : (int)(nNext % nSteps);
}

void CDrumEditorView::RecordHit(int nRow, LONGLONG nHitNs, int nVelocity)
{
    CDrumEditorDoc* pDoc = GetDocument();
    if (!m_bRecordArmed || !pDoc || nRow < 0 || nRow >= ROW_COUNT)
        return;
    int nStep = StepOfHit(nHitNs);
    if (nStep < 0)
        return;
    LONG& cell = pDoc->m_nGrid[nRow][nStep];
    if (cell != 0)
        return;
    cell = g_aHitLevels[HitLevelOfVelocity(nVelocity)].nCell;
    m_bTakeOpen = TRUE;
    pDoc->NoteEditUnderWay();
    DrawCell(nullptr, nRow, nStep);
}

void CDrumEditorView::EndTake()
{
    if (!m_bTakeOpen)
        return;
    m_bTakeOpen = FALSE;
    if (CDrumEditorDoc* pDoc = GetDocument())
        pDoc->CommitEdit(IDS_UNDO_RECORD_TAKE);
}

BOOL CDrumEditorView::OnRowKey(int nKeyCode, BOOL bRepeat)
{
    if (nKeyCode >= 'a' && nKeyCode <= 'z')
        nKeyCode -= 'a' - 'A';
    if (nKeyCode < 'A' || nKeyCode >= 'A' + ROW_COUNT)
        return FALSE;
    if (bRepeat)
        return TRUE;
    const int nRow = nKeyCode - 'A';
    CEditorHost* pHost = GetEditorHost();
    if (CDirectSoundEngine* pEngine = pHost->GetEngine())
        pEngine->PlaySample(pHost->GetRows().m_nSampleHandle[nRow], 0, SOUND_UNCHANGED, SOUND_UNCHANGED,
                            SOUND_UNCHANGED, FALSE);
    RecordHit(nRow, StepClockNow(), g_aHitLevels[HIT_NORMAL].nVelocity);
    return TRUE;
}
