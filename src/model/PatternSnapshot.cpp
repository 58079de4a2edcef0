#include "model/PatternSnapshot.h"

#include <cstring>

CRowWaveImage::CRowWaveImage(std::vector<BYTE> bytes)
{
    if (!bytes.empty())
        m_pBytes = std::make_shared<const std::vector<BYTE>>(std::move(bytes));
}

const std::vector<BYTE>& CRowWaveImage::bytes() const
{
    static const std::vector<BYTE> s_none;
    return m_pBytes ? *m_pBytes : s_none;
}

bool operator==(const CRowWaveImage& image, const std::vector<BYTE>& bytes)
{
    return image.bytes() == bytes;
}

PatternSnapshot SnapshotOf(const PatternData& data)
{
    PatternSnapshot s;
    s.nStepPeriod = data.nStepPeriod;
    s.nSpeedDivisor = data.nSpeedDivisor;
    s.nBars = data.nBars;
    s.nTempo = data.nTempo;
    s.nSwing = data.nSwing;
    s.nSwingNote = data.nSwingNote;
    std::memcpy(s.nGrid, data.nGrid, sizeof(s.nGrid));
    for (int r = 0; r < ROW_COUNT; r++) {
        const PatternRow& row = data.rows[r];
        s.rows[r].nVolumePos = row.nVolumePos;
        s.rows[r].nPanPos = row.nPanPos;
        s.rows[r].strName = row.strName;
        s.rows[r].strResource = row.strResource;
        s.rows[r].waveImage = CRowWaveImage(row.waveImage);
        s.rows[r].nMidiNote = row.nMidiNote;
    }
    return s;
}

PatternData PatternDataOf(const PatternSnapshot& s)
{
    PatternData data;
    data.nStepPeriod = s.nStepPeriod;
    data.nSpeedDivisor = s.nSpeedDivisor;
    data.nBars = s.nBars;
    data.nTempo = s.nTempo;
    data.nSwing = s.nSwing;
    data.nSwingNote = s.nSwingNote;
    std::memcpy(data.nGrid, s.nGrid, sizeof(data.nGrid));
    for (int r = 0; r < ROW_COUNT; r++) {
        PatternRow& row = data.rows[r];
        row.nVolumePos = s.rows[r].nVolumePos;
        row.nPanPos = s.rows[r].nPanPos;
        row.strName = s.rows[r].strName;
        row.strResource = s.rows[r].strResource;
        row.waveImage = s.rows[r].waveImage.bytes();
        row.nMidiNote = s.rows[r].nMidiNote;
    }
    return data;
}
