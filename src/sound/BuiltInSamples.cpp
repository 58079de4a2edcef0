#include "sound/BuiltInSamples.h"

#include <strings.h>

const BuiltInSample g_aBuiltInSamples[BUILTIN_SAMPLE_COUNT] = {
    {"Close Hat", "CLOSEHAT", 14976},     {"Conga 1", "CONGA1", 15128},
    {"Conga 2", "CONGA2", 9672},          {"Conga 3", "CONGA3", 7056},
    {"Cowbell", "COWBELL", 11876},        {"Dance Kik", "DANCEKIK", 16236},
    {"Dance snare", "DANCESNARE", 18480}, {"Dumbek", "DUMBEK", 9590},
    {"Finger Snap", "FINGERSNAP", 850},   {"Hi Crash", "HICRASH", 85780},
    {"Mell Kik", "MELLKIK", 12432},       {"Metal Kik", "METALKIK", 16368},
    {"Metal snare", "METALSNARE", 18624}, {"Rap Kik", "RAPKIK", 9648},
    {"Rap snare", "RAPSNARE", 9648},      {"Rock Kik", "ROCKKIK", 14656},
    {"Rock snare", "ROCKSNARE", 17632},   {"Rock Tom2", "ROCKTOM2", 28928},
    {"Rock Tom3", "ROCKTOM3", 33588},     {"Tamborine", "TAMBORINE", 13824},
};

const BuiltInSample* FindBuiltInSample(const char* pszResource)
{
    for (const BuiltInSample& s : g_aBuiltInSamples)
        if (pszResource && strcasecmp(s.pszResource, pszResource) == 0)
            return &s;
    return nullptr;
}
