#include "model/UndoHistory.h"

#include <algorithm>
#include <cstring>

namespace {

void GetHead(const PatternSnapshot& s, LONG an[UNDO_HEAD_VALUES])
{
    an[0] = s.nStepPeriod;
    an[1] = s.nSpeedDivisor;
    an[2] = s.nBars;
    an[3] = s.nTempo;
    an[4] = s.nSwing;
    an[5] = s.nSwingNote;
}

void SetHead(PatternSnapshot& s, const LONG an[UNDO_HEAD_VALUES])
{
    s.nStepPeriod = an[0];
    s.nSpeedDivisor = an[1];
    s.nBars = an[2];
    s.nTempo = an[3];
    s.nSwing = an[4];
    s.nSwingNote = an[5];
}

// What a string holds beyond the object itself.
size_t HeapOf(const std::string& str)
{
    return str.capacity() > std::string().capacity() ? str.capacity() + 1 : 0;
}

size_t HeapOf(const RowSnapshot& row)
{
    return HeapOf(row.strName) + HeapOf(row.strResource);
}

} // namespace

CUndoHistory::CUndoHistory(size_t cbLimit)
    : m_cbLimit(cbLimit), m_cbSteps(0), m_cbStepSounds(0), m_nPos(0), m_nSavedPos(0)
{
}

void CUndoHistory::Reset(const PatternSnapshot& state)
{
    m_steps.clear();
    m_steps.shrink_to_fit();
    m_cbSteps = 0;
    m_cbStepSounds = 0;
    m_sounds.clear();
    m_nPos = 0;
    m_nSavedPos = 0;
    m_state = state;
}

CUndoHistory::Step CUndoHistory::Difference(const PatternSnapshot& from, const PatternSnapshot& to) const
{
    Step step;
    GetHead(from, step.anHeadBefore);
    GetHead(to, step.anHeadAfter);
    step.bHead = std::memcmp(step.anHeadBefore, step.anHeadAfter, sizeof(step.anHeadBefore)) != 0;
    const LONG* pFrom = &from.nGrid[0][0];
    const LONG* pTo = &to.nGrid[0][0];
    for (int n = 0; n < ROW_COUNT * PATTERN_STEPS; n++)
        if (pFrom[n] != pTo[n])
            step.cells.push_back({(WORD)n, pFrom[n], pTo[n]});
    for (int r = 0; r < ROW_COUNT; r++)
        if (!from.rows[r].SameAs(to.rows[r]))
            step.rows.push_back({r, from.rows[r], to.rows[r]});
    step.cells.shrink_to_fit();
    step.rows.shrink_to_fit();
    return step;
}

bool CUndoHistory::Differs(const PatternSnapshot& state) const
{
    Step step = Difference(m_state, state);
    return step.bHead || !step.cells.empty() || !step.rows.empty();
}

void CUndoHistory::DropRedo()
{
    if (m_nSavedPos > (long)m_nPos)
        m_nSavedPos = -1;
    for (size_t i = m_nPos; i < m_steps.size(); i++)
        Count(m_steps[i], -1);
    m_steps.resize(m_nPos);
}

void CUndoHistory::Push(Step&& step)
{
    DropRedo();
    m_steps.push_back(std::move(step));
    m_nPos = m_steps.size();
    Count(m_steps.back(), +1);
    Trim();
}

void CUndoHistory::Count(const Step& step, int nDirection)
{
    const size_t cbStep = BytesOf(step);
    m_cbSteps = nDirection > 0 ? m_cbSteps + cbStep : m_cbSteps - cbStep;
    for (const RowChange& c : step.rows)
        for (const CRowWaveImage* p : {&c.before.waveImage, &c.after.waveImage}) {
            if (p->empty())
                continue;
            SoundUse& use = m_sounds[p->data()];
            if (nDirection > 0 && use.nUses++ == 0) {
                use.cb = p->size();
                m_cbStepSounds += use.cb;
            } else if (nDirection < 0 && --use.nUses == 0) {
                m_cbStepSounds -= use.cb;
                m_sounds.erase(p->data());
            }
        }
}

size_t CUndoHistory::SoundBytesOnlyInSteps() const
{
    // The document's own sounds are its, not the history's.
    size_t cb = m_cbStepSounds;
    const BYTE* apSeen[ROW_COUNT];
    int nSeen = 0;
    for (const RowSnapshot& row : m_state.rows) {
        const BYTE* p = row.waveImage.data();
        auto it = p ? m_sounds.find(p) : m_sounds.end();
        if (it == m_sounds.end() || std::find(apSeen, apSeen + nSeen, p) != apSeen + nSeen)
            continue;
        apSeen[nSeen++] = p;
        cb -= it->second.cb;
    }
    return cb;
}

void CUndoHistory::Trim()
{
    while (m_nPos > 0 && m_cbSteps + SoundBytesOnlyInSteps() > m_cbLimit) {
        Count(m_steps.front(), -1);
        m_steps.pop_front();
        m_nPos--;
        // Positions count from the oldest state left; the state that was
        // the oldest can no longer be reached, saved or not.
        m_nSavedPos = m_nSavedPos > 0 ? m_nSavedPos - 1 : -1;
        for (Step& step : m_steps)
            if (step.bNewDocument)
                step.nOtherSavedPos = step.nOtherSavedPos > 0 ? step.nOtherSavedPos - 1 : -1;
    }
}

bool CUndoHistory::Commit(const PatternSnapshot& state, int nWhat)
{
    Step step = Difference(m_state, state);
    if (!step.bHead && step.cells.empty() && step.rows.empty())
        return false;
    step.nWhat = nWhat;
    m_state = state;
    Push(std::move(step));
    return true;
}

void CUndoHistory::CommitNew(const PatternSnapshot& state, int nWhat, const UndoIdentity& before)
{
    Step step = Difference(m_state, state);
    step.nWhat = nWhat;
    step.bNewDocument = true;
    step.other = before;
    if (m_nSavedPos > (long)m_nPos)
        m_nSavedPos = -1;
    step.nOtherSavedPos = m_nSavedPos;
    m_state = state;
    Push(std::move(step));
    m_nSavedPos = (long)m_nPos;
}

void CUndoHistory::Apply(const Step& step, bool bForward)
{
    if (step.bHead)
        SetHead(m_state, bForward ? step.anHeadAfter : step.anHeadBefore);
    LONG* pGrid = &m_state.nGrid[0][0];
    for (const CellChange& c : step.cells)
        pGrid[c.nCell] = bForward ? c.nAfter : c.nBefore;
    for (const RowChange& c : step.rows)
        m_state.rows[c.nRow] = bForward ? c.after : c.before;
}

bool CUndoHistory::SwapIdentity(Step& step, UndoIdentity& identity)
{
    if (!step.bNewDocument)
        return false;
    std::swap(step.other, identity);
    std::swap(step.nOtherSavedPos, m_nSavedPos);
    return true;
}

bool CUndoHistory::Undo(UndoIdentity& identity)
{
    if (!CanUndo())
        return false;
    Step& step = m_steps[--m_nPos];
    Apply(step, false);
    return SwapIdentity(step, identity);
}

bool CUndoHistory::Redo(UndoIdentity& identity)
{
    if (!CanRedo())
        return false;
    Step& step = m_steps[m_nPos++];
    Apply(step, true);
    return SwapIdentity(step, identity);
}

size_t CUndoHistory::GetStepBytes(size_t i) const
{
    return i < m_steps.size() ? BytesOf(m_steps[i]) : 0;
}

size_t CUndoHistory::BytesOf(const Step& step)
{
    size_t cb = sizeof(Step) + step.cells.capacity() * sizeof(CellChange) + step.rows.capacity() * sizeof(RowChange);
    for (const RowChange& c : step.rows)
        cb += HeapOf(c.before) + HeapOf(c.after);
    cb += HeapOf(step.other.strPath) + HeapOf(step.other.strTitle);
    return cb;
}
