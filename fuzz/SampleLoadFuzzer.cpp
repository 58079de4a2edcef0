// Bytes in, loaded into the engine three ways: as a whole wave image from
// memory, as raw data behind a format record taken from the front of the
// bytes, and as a wave file on disk; then every sample played on the
// offline device. The sanitizers do the checking.
#include "FuzzEngine.h"
#include "wave/WaveFormat.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

static const std::string& FuzzFile()
{
    static std::string s_str = [] {
        const char* pszDir = getenv("TMPDIR");
        std::string strPath = std::string(pszDir ? pszDir : "/tmp") + "/sample-fuzz-" + std::to_string(getpid());
        return strPath;
    }();
    return s_str;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t cbData)
{
    if (cbData == 0 || cbData > 0x7FFFFFFF)
        return 0;
    CDirectSoundEngine& engine = FuzzEngine();
    engine.LoadSampleData(0, FALSE, nullptr, pData, (DWORD)cbData, 4, 0);
    // A format record the caller vouches for: whole, with its extra bytes.
    const WAVEFORMATEX* pwfx = reinterpret_cast<const WAVEFORMATEX*>(pData);
    if (cbData > sizeof(WAVEFORMATEX) && GetWaveFormatSize(pwfx) < cbData) {
        DWORD cbFormat = GetWaveFormatSize(pwfx);
        engine.LoadSampleData(1, FALSE, pwfx, pData + cbFormat, (DWORD)cbData - cbFormat, 2, 0);
    }
    if (FILE* f = fopen(FuzzFile().c_str(), "wb")) {
        fwrite(pData, 1, cbData, f);
        fclose(f);
        engine.LoadSampleFile(2, FuzzFile().c_str(), FALSE, 1, 0);
        unlink(FuzzFile().c_str());
    }
    FuzzPlayAll(engine, 3);
    return 0;
}
