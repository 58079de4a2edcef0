#include "model/GmDrumNotes.h"

#include "sound/BuiltInSamples.h"

#include <strings.h>

namespace {

struct DrumNote
{
    const char* pszResource;
    int nNote;
};

// Where the map has no such drum, the nearest one it has.
const DrumNote g_aDrumNotes[BUILTIN_SAMPLE_COUNT] = {
    {"CLOSEHAT", 42},   {"CONGA1", 63},     {"CONGA2", 62},     {"CONGA3", 64},     {"COWBELL", 56},
    {"DANCEKIK", 36},   {"DANCESNARE", 38}, {"DUMBEK", 60},     {"FINGERSNAP", 39}, {"HICRASH", 49},
    {"MELLKIK", 36},    {"METALKIK", 36},   {"METALSNARE", 38}, {"RAPKIK", 36},     {"RAPSNARE", 38},
    {"ROCKKIK", 36},    {"ROCKSNARE", 38},  {"ROCKTOM2", 47},   {"ROCKTOM3", 45},   {"TAMBORINE", 54},
};

const char* const g_apszDrumNames[GM_LAST_DRUM_NOTE - GM_FIRST_DRUM_NOTE + 1] = {
    "Acoustic Bass Drum", "Bass Drum 1", "Side Stick", "Acoustic Snare", "Hand Clap", "Electric Snare",
    "Low Floor Tom", "Closed Hi-Hat", "High Floor Tom", "Pedal Hi-Hat", "Low Tom", "Open Hi-Hat",
    "Low-Mid Tom", "Hi-Mid Tom", "Crash Cymbal 1", "High Tom", "Ride Cymbal 1", "Chinese Cymbal",
    "Ride Bell", "Tambourine", "Splash Cymbal", "Cowbell", "Crash Cymbal 2", "Vibraslap",
    "Ride Cymbal 2", "Hi Bongo", "Low Bongo", "Mute Hi Conga", "Open Hi Conga", "Low Conga",
    "High Timbale", "Low Timbale", "High Agogo", "Low Agogo", "Cabasa", "Maracas",
    "Short Whistle", "Long Whistle", "Short Guiro", "Long Guiro", "Claves", "Hi Wood Block",
    "Low Wood Block", "Mute Cuica", "Open Cuica", "Mute Triangle", "Open Triangle",
};

} // namespace

int GmNoteOfResource(const char* pszResource)
{
    if (!pszResource)
        return -1;
    for (const DrumNote& d : g_aDrumNotes)
        if (strcasecmp(d.pszResource, pszResource) == 0)
            return d.nNote;
    return -1;
}

const char* GmDrumName(int nNote)
{
    if (nNote < GM_FIRST_DRUM_NOTE || nNote > GM_LAST_DRUM_NOTE)
        return nullptr;
    return g_apszDrumNames[nNote - GM_FIRST_DRUM_NOTE];
}

int RowMidiNote(int nRow, const PatternRow& row)
{
    if (row.nMidiNote >= 0 && row.nMidiNote <= 127)
        return row.nMidiNote;
    int nNote = GmNoteOfResource(row.strResource.c_str());
    if (nNote < 0 && nRow >= 0 && nRow < BUILTIN_SAMPLE_COUNT)
        nNote = GmNoteOfResource(g_aBuiltInSamples[nRow].pszResource);
    return nNote;
}
