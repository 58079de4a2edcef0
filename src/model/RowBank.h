// The rows' sounds: each row's handle in the engine, the sound it holds and
// where that came from, its name and its volume and pan positions. The
// document, the view and the application all reach the rows here.
#pragma once

#include "model/PatternFile.h"
#include "model/PatternSnapshot.h"
#include "platform/wintypes.h"

#include <string>
#include <vector>

class CDirectSoundEngine;
class CWave;

class CRowBank
{
public:
    CRowBank();

    // Each call names the engine the rows' sounds go into; the bank keeps
    // no engine of its own.
    // Loads the twenty built-in samples into rows 0..19 and resets every
    // row's volume and pan.
    void LoadBuiltInSamples(CDirectSoundEngine* pEngine);
    // The rows' sounds, volumes and pans as a pattern file carries them, and
    // back: each row takes its sound from the file.
    void GetRowData(PatternRow* pRows) const;
    void LoadRowData(CDirectSoundEngine* pEngine, const PatternRow* pRows);
    // Puts one row's sound into the engine and remembers where it came from.
    void LoadRowSample(CDirectSoundEngine* pEngine, int nRow, const PatternRow& row);
    // Gives a row the sound of a whole, checked wave image (taken from
    // image) named strName, on the row's own handle. When the engine refuses
    // it the row keeps its old sound; the engine's load code is returned.
    int SetRowImage(CDirectSoundEngine* pEngine, int nRow, std::vector<BYTE>& image, const std::string& strName);
    // Row sounds while the pattern may be playing (RowSounds.cpp). A new
    // sound takes over at the row's next hit: a voice of the old one that
    // still sounds plays to its end from a handle of its own, freed once it
    // is silent, so nothing is cut off with a click. With bKeepOnFailure a
    // sound the engine refuses leaves the row as it was; without it the row
    // takes the sound anyway and stays silent. The engine's load code.
    int SetRowSound(CDirectSoundEngine* pEngine, int nRow, const std::string& strResource, const CRowWaveImage& image,
                    const std::string& strName, BOOL bKeepOnFailure);
    // Frees every row's sample (and those still playing out) before the
    // rows are loaded afresh.
    void FreeRowSamples(CDirectSoundEngine* pEngine);
    // A row as the document's snapshot holds it, and back.
    RowSnapshot GetRowSnapshot(int nRow) const;
    void ApplyRowSnapshot(CDirectSoundEngine* pEngine, int nRow, const RowSnapshot& row);
    // A row's volume and pan (or every row's) into the engine, as the
    // sliders show them.
    void ApplyRowLevels(CDirectSoundEngine* pEngine, int nRow);
    void ApplyAllRowLevels(CDirectSoundEngine* pEngine);

    int m_nSampleHandle[ROW_COUNT];
    int m_nVolumePos[ROW_COUNT];
    int m_nPanPos[ROW_COUNT];
    CWave* m_pWave[ROW_COUNT]; // holds a built-in sample the engine reads
    std::string m_strRowName[ROW_COUNT]; // UTF-8
    // Where each row's sound comes from: a built-in resource, or the bytes of
    // a wave file (kept here, since the engine reads them while it holds the
    // sample).
    std::string m_strRowResource[ROW_COUNT];
    CRowWaveImage m_rowWaveImage[ROW_COUNT];
    // The note each row is in a MIDI file; -1: that of its built-in sound.
    int m_nRowMidiNote[ROW_COUNT];

private:
    void FreeSilentRetiredSamples(CDirectSoundEngine* pEngine);

    struct RetiredSample
    {
        int nHandle;
        CRowWaveImage image; // what the engine still reads
    };
    std::vector<RetiredSample> m_retiredSamples;
};
