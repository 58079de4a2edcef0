// The twenty drum sounds built into the program, one per row.
#pragma once

#include "platform/wintypes.h"

#define BUILTIN_SAMPLE_COUNT 20

struct BuiltInSample
{
    const char* pszName;     // the name shown left of the row
    const char* pszResource; // the "WAVE" resource
    DWORD cbData;            // bytes of 22,050 Hz 16-bit mono sample data
};

extern const BuiltInSample g_aBuiltInSamples[BUILTIN_SAMPLE_COUNT];

// The table entry of a resource name (case-insensitive), or NULL.
const BuiltInSample* FindBuiltInSample(const char* pszResource);
