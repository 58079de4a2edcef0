// The pattern document: the grid, the step period, the speed divisor and the
// length. One document lives for the whole run; New and Open reuse it.
#pragma once

#include "model/PatternFile.h"
#include "model/UndoHistory.h"

#include <wx/docview.h>

#include <string>
#include <vector>

// The hint DeleteContents sends: the contents are being discarded.
#define HINT_CONTENTS_DISCARDED 1

// A standard MIDI file, by its first bytes or, when they are damaged, by
// its extension.
bool IsMidiFile(const wxString& strPath);

class CUpdateHint : public wxObject
{
public:
    explicit CUpdateHint(long lHint) : m_lHint(lHint) {}
    long m_lHint;
};

class CDrumEditorDoc : public wxDocument
{
public:
    CDrumEditorDoc();

    bool OnNewDocument() override;
    bool DeleteContents() override;
    bool IsModified() const override;
    void SetModifiedFlag(BOOL bModified = TRUE);
    void Modify(bool bModified) override; // also tells the recovery file

    // The pattern and the rows' sounds as they would be written to a file.
    PatternData GetPatternData() const;
    // Takes a pattern read from a file: the document's part and, through the
    // application, each row's sound, volume and pan. A row whose sound cannot
    // be played plays its built-in sound instead; the lines returned say
    // which rows and why (the reader's own notes among them).
    std::vector<std::string> ApplyPatternData(const PatternData& data);

    // File > Export: asks for a file and a format, then renders the pattern
    // into it with a progress window (ExportDoc.cpp).
    void OnExport();
    // The part after the dialog; FALSE when it failed (the user was told).
    BOOL ExportTo(const wxString& strPath, const WAVEFORMATEX* pwfxOut);
    // File > Export MIDI File...: the pattern as a standard MIDI file.
    void OnExportMidi();
    BOOL ExportMidiTo(const wxString& strPath);
    // File > Export Rows...: one wave file per row that has hits, in a folder.
    void OnExportRows();
    BOOL ExportRowsTo(const wxString& strFolder);

    // A MIDI file opens as a new pattern that has no file yet.
    bool OnOpenDocument(const wxString& file) override;
    bool OpenMidiFile(const wxString& file);
    bool m_bOpenedMidi = false;

    // Undo and redo (DocUndo.cpp). An edit changes the pattern and the rows
    // as it always did and then commits: whatever it changed becomes one
    // step named nWhat (a string id). A drag notes that it is under way
    // and commits at the release.
    void CommitEdit(int nWhat);
    void NoteEditUnderWay();
    BOOL Undo();
    BOOL Redo();
    // The history starts again from the pattern as it is (start-up, Open).
    void ResetHistory();
    const CUndoHistory& GetHistory() const { return m_history; }
    // The pattern and the rows as one value, and the pattern set to one.
    PatternSnapshot GetSnapshot() const;
    void ApplySnapshot(const PatternSnapshot& state);
    // The Edit menu's texts: "&Undo Reset All\tCtrl+Z".
    wxString GetUndoMenuText() const;
    wxString GetRedoMenuText() const;

    LONG m_nStepPeriod;
    LONG m_nSpeedDivisor;
    LONG m_nGrid[ROW_COUNT][PATTERN_STEPS];
    LONG m_nBars;
    // The exact tempo (hundredths of a BPM, 0: the step period's) and the swing.
    LONG m_nTempo = 0;
    LONG m_nSwing = 50;
    LONG m_nSwingNote = 16;
    BOOL m_bFirstNew;
    // Sets the tempo (hundredths of a BPM) and the nearest whole period;
    // the edit is for the caller to commit.
    void SetTempo(LONG nTempo);
    // The tempo the pattern shows, in hundredths of a BPM.
    LONG GetShownTempo() const { return ShownTempo(m_nStepPeriod, m_nTempo); }
    StepTiming GetStepTiming() const
    {
        return MakeStepTiming(m_nStepPeriod, m_nSpeedDivisor, m_nTempo, m_nSwing, m_nSwingNote);
    }

protected:
    // Loads every row's sound with the device off, then checks it; see
    // ApplyPatternData.
    void LoadRows(const PatternRow* pRows, std::vector<std::string>& notes);

    // The modified flag as the history sees it: away from the saved step, or
    // with an edit under way.
    void SyncModified(bool bUnderWay = false);
    void OnUpdateUndo(wxUpdateUIEvent& event);
    void OnUpdateRedo(wxUpdateUIEvent& event);
    UndoIdentity GetIdentity() const;
    void SetIdentity(const UndoIdentity& identity);

    CUndoHistory m_history;
    bool m_bSyncingModified = false;

    bool DoSaveDocument(const wxString& file) override;
    bool DoOpenDocument(const wxString& file) override;

    wxDECLARE_DYNAMIC_CLASS(CDrumEditorDoc);
};
