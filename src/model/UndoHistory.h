// The undo history of the pattern: a line of steps, each the difference
// between the document before and after one edit. The history keeps the
// document as it was at the last step (the committed state); an edit is
// committed by handing over the document as it now is, and whatever differs
// becomes one step. Because every step is worked out from the two whole
// states, nothing an edit touches can be left out of it, and undoing a step
// gives back exactly the state before it.
//
// Memory: a step holds only the cells, tempo or length that changed and the
// rows that changed; a row's sound is a shared reference, so undoing an
// inserted wave file keeps the old sound alive once, not a copy per step.
// There is no limit by count; when the steps and the sounds only they still
// hold pass a limit in bytes, the oldest steps go.
//
// New starts another document inside the same history (so that it can be
// undone): its step also carries the other document's name and save point,
// swapped each time the step is crossed. Open starts a new history.
#pragma once

#include "model/PatternSnapshot.h"

// The pattern-wide values a step records: period, divisor, bars, tempo, swing, swing note.
#define UNDO_HEAD_VALUES 6

#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

// Which file a document is, as far as undoing New has to give it back.
struct UndoIdentity
{
    std::string strPath;
    std::string strTitle;
    bool bSavedYet = false;
};

class CUndoHistory
{
public:
    // What the history may hold before its oldest steps go.
    static const size_t s_cbDefaultLimit = 256u << 20;
    explicit CUndoHistory(size_t cbLimit = s_cbDefaultLimit);

    // A new history whose only state is this one, the one on disk (Open, or
    // the first document of the run).
    void Reset(const PatternSnapshot& state);

    // The document now is state. If it differs from the committed state the
    // difference becomes one step named nWhat and any steps that were undone
    // are dropped; returns whether a step was made.
    bool Commit(const PatternSnapshot& state, int nWhat);
    // New: state is the fresh document, before is the document's identity
    // before it. Always a step, and the fresh document counts as saved.
    void CommitNew(const PatternSnapshot& state, int nWhat, const UndoIdentity& before);
    // Whether state holds changes no step has taken yet.
    bool Differs(const PatternSnapshot& state) const;

    bool CanUndo() const { return m_nPos > 0; }
    bool CanRedo() const { return m_nPos < m_steps.size(); }
    // The names of the steps Undo and Redo would take; 0 when there is none.
    int GetUndoWhat() const { return CanUndo() ? m_steps[m_nPos - 1].nWhat : 0; }
    int GetRedoWhat() const { return CanRedo() ? m_steps[m_nPos].nWhat : 0; }

    // One step back or forward; the committed state then is the document to
    // show. identity is the document's identity now; when the step was a New
    // it is replaced by the one to take and the result is TRUE.
    bool Undo(UndoIdentity& identity);
    bool Redo(UndoIdentity& identity);

    const PatternSnapshot& GetState() const { return m_state; }

    // The committed state is what the file on disk holds now.
    void MarkSaved() { m_nSavedPos = (long)m_nPos; }
    // The document changed in a way no step records: no state of the
    // history is the saved one any more.
    void ForgetSavePoint() { m_nSavedPos = -1; }
    bool IsAtSavePoint() const { return m_nSavedPos == (long)m_nPos; }

    size_t GetStepCount() const { return m_steps.size(); }
    size_t GetPosition() const { return m_nPos; }
    // Heap and object bytes of step i (the shared sounds not counted: they
    // belong to whoever made them and are counted once, by the row).
    size_t GetStepBytes(size_t i) const;
    // What the whole history holds: its steps, and the sounds that only its
    // steps still name (each counted once).
    size_t GetHeldBytes() const { return m_cbSteps + SoundBytesOnlyInSteps(); }

private:
    struct CellChange
    {
        WORD nCell;  // row x PATTERN_STEPS + step
        LONG nBefore, nAfter;
    };
    struct RowChange
    {
        int nRow;
        RowSnapshot before, after;
    };
    struct Step
    {
        int nWhat = 0;
        bool bHead = false;  // step period, divisor, bars, tempo or swing changed
        LONG anHeadBefore[UNDO_HEAD_VALUES] = {}, anHeadAfter[UNDO_HEAD_VALUES] = {};
        std::vector<CellChange> cells;
        std::vector<RowChange> rows;
        bool bNewDocument = false;
        // The identity and save point of the document on the side of this
        // step the history is not on.
        UndoIdentity other;
        long nOtherSavedPos = -1;
    };

    Step Difference(const PatternSnapshot& from, const PatternSnapshot& to) const;
    void Apply(const Step& step, bool bForward);
    void DropRedo();
    void Push(Step&& step);
    // Drops the oldest steps while the history holds more than its limit.
    void Trim();
    // A step comes into the history (+1) or leaves it (-1): its bytes and the
    // sounds it names are counted in or out.
    void Count(const Step& step, int nDirection);
    size_t SoundBytesOnlyInSteps() const;
    static size_t BytesOf(const Step& step);
    bool SwapIdentity(Step& step, UndoIdentity& identity);

    struct SoundUse
    {
        size_t nUses;  // how many step sides name it
        size_t cb;
    };

    std::deque<Step> m_steps;
    size_t m_cbLimit;
    size_t m_cbSteps;       // GetStepBytes of all steps
    size_t m_cbStepSounds;  // the distinct sounds the steps name
    std::unordered_map<const BYTE*, SoundUse> m_sounds;
    size_t m_nPos;     // steps before it are done, those from it on undone
    long m_nSavedPos;  // the position the file on disk holds, -1 for none
    PatternSnapshot m_state;
};
