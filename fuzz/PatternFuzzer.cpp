// Bytes in, read as a pattern file; every row's sound loaded into the
// engine the way opening a pattern loads it, then played on the offline
// device. The sanitizers do the checking.
#include "FuzzEngine.h"
#include "model/PatternFile.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t cbData)
{
    PatternData data;
    std::string strError;
    if (!ParsePatternImage(pData, cbData, data, strError))
        return 0;
    CDirectSoundEngine& engine = FuzzEngine();
    for (int r = 0; r < ROW_COUNT; r++) {
        const PatternRow& row = data.rows[r];
        if (!row.strResource.empty())
            engine.LoadSampleResource(r, nullptr, row.strResource.c_str(), 4, 0);
        else if (!row.waveImage.empty())
            engine.LoadSampleData(r, FALSE, nullptr, row.waveImage.data(), (DWORD)row.waveImage.size(), 4, 0);
    }
    FuzzPlayAll(engine, ROW_COUNT);
    std::vector<BYTE> image = BuildPatternImage(data);
    PatternData again;
    ParsePatternImage(image.data(), image.size(), again, strError);
    return 0;
}
