// The whole document as one value: what a pattern file holds, with each row's
// wave file bytes shared instead of copied, so that taking a snapshot after
// every edit costs the grid and a few names, never a sound.
#pragma once

#include "model/PatternFile.h"

#include <memory>
#include <string>
#include <vector>

// A row's wave file bytes. The row, every undo step that knows them and the
// engine sample made from them read the same bytes; they go when the last of
// those lets go. Never changed once made, so sharing is safe.
class CRowWaveImage
{
public:
    CRowWaveImage() = default;
    explicit CRowWaveImage(std::vector<BYTE> bytes);

    bool empty() const { return !m_pBytes || m_pBytes->empty(); }
    size_t size() const { return m_pBytes ? m_pBytes->size() : 0; }
    const BYTE* data() const { return m_pBytes ? m_pBytes->data() : nullptr; }
    const std::vector<BYTE>& bytes() const;
    operator const std::vector<BYTE>&() const { return bytes(); }
    void clear() { m_pBytes.reset(); }
    // The same bytes, not merely equal ones.
    bool IsSameAs(const CRowWaveImage& other) const { return m_pBytes == other.m_pBytes; }
    long GetShareCount() const { return m_pBytes.use_count(); }

private:
    std::shared_ptr<const std::vector<BYTE>> m_pBytes;
};

bool operator==(const CRowWaveImage& image, const std::vector<BYTE>& bytes);
inline bool operator==(const std::vector<BYTE>& bytes, const CRowWaveImage& image) { return image == bytes; }

struct RowSnapshot
{
    int nVolumePos = 4;
    int nPanPos = 2;
    std::string strName;
    std::string strResource;  // built-in sample; "" when the row plays waveImage
    CRowWaveImage waveImage;
    int nMidiNote = -1;       // as PatternRow::nMidiNote

    // The sound is compared by identity: equal bytes in two buffers count as
    // a change, which costs a step but can never lose one.
    bool SameSoundAs(const RowSnapshot& other) const
    {
        return strResource == other.strResource && waveImage.IsSameAs(other.waveImage);
    }
    bool SameAs(const RowSnapshot& other) const
    {
        return nVolumePos == other.nVolumePos && nPanPos == other.nPanPos && strName == other.strName &&
               nMidiNote == other.nMidiNote && SameSoundAs(other);
    }
};

struct PatternSnapshot
{
    LONG nStepPeriod = 250;
    LONG nSpeedDivisor = 1;
    LONG nBars = 4;
    LONG nGrid[ROW_COUNT][PATTERN_STEPS] = {};
    LONG nTempo = 0;
    LONG nSwing = 50;
    LONG nSwingNote = 16;
    RowSnapshot rows[ROW_COUNT];
};

// From a file's pattern (its images are copied once into shared ones) and
// back to what a file is written from.
PatternSnapshot SnapshotOf(const PatternData& data);
PatternData PatternDataOf(const PatternSnapshot& snapshot);
