// The view's MIDI: each step's hits go out as notes with the clock at the
// step's frame, and a note that comes in plays the rows it belongs to.
#include "editor/DrumEditorView.h"

#include "editor/DrumEditorDoc.h"
#include "editor/EditorHost.h"
#include "midi/MidiTransport.h"
#include "model/GmDrumNotes.h"
#include "model/RowBank.h"
#include "sound/DirectSoundEngine.h"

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

} // namespace

void CDrumEditorView::SendStepMidi(LONGLONG nStep, LONGLONG nFrame, LONGLONG nNow, LONGLONG nReadNs, DWORD nRate,
                                   BOOL bFirst)
{
    (void)nStep;
    CMidiTransport* pMidi = GetEditorHost()->GetMidiTransport();
    CDrumEditorDoc* pDoc = GetDocument();
    if (!pMidi || !pMidi->GetPort() || !pDoc)
        return;
    // The step is heard when its frame leaves the output: the time from
    // the count's reading to its frame, and the output's delay after that.
    LONGLONG nDueNs = nFrame;
    if (nRate != STEP_CLOCK_NOW_RATE) {
        CSoundEngine* pEngine = GetEditorHost()->GetEngine();
        LONGLONG nDelay = pEngine ? (LONGLONG)pEngine->GetOutputDelayFrames() : 0;
        nDueNs = nReadNs + (LONGLONG)((__int128)(nFrame - nNow + nDelay) * 1000000000 / nRate);
    }
    // The clock runs at the exact tempo, straight; swing moves only the notes.
    const StepTiming timing = pDoc->GetStepTiming();
    const LONGLONG nStepNs = (LONGLONG)((__int128)timing.nNum * 1000000000 / timing.nDen);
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
    pMidi->Step(nDueNs, nStepNs, nClocks, bFirst, hits, nHits);
}

// A note on (velocity above 0) plays every row whose note it is, at once,
// as a click on the row's name plays it.
void CDrumEditorView::OnMidiIn(WPARAM wBytes, LPARAM lTime)
{
    (void)lTime;
    const int nStatus = (int)(wBytes & 0xFF), nNote = (int)((wBytes >> 8) & 0x7F), nVelocity = (int)((wBytes >> 16) & 0x7F);
    if ((nStatus & 0xF0) != 0x90 || nVelocity == 0)
        return;
    CEditorHost* pHost = GetEditorHost();
    CDirectSoundEngine* pEngine = pHost->GetEngine();
    if (!pEngine)
        return;
    for (int row = 0; row < ROW_COUNT; row++)
        if (RowNote(row) == nNote)
            pEngine->PlaySample(pHost->GetRows().m_nSampleHandle[row], 0, SOUND_UNCHANGED, SOUND_UNCHANGED,
                                SOUND_UNCHANGED, FALSE);
}
