// Exported waves carry their loop: "smpl" (one forward loop over the whole
// file, endless) and "acid" (a loop of so many beats at a tempo in 4/4).
// Read back byte by byte and through libsndfile's loop information.
#include "platform/acm/Acm.h"
#include "model/PatternRender.h"
#include "sound/BuiltInSamples.h"
#include "wave/WaveFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <unistd.h>

#ifdef TAKTWERK_TEST_SNDFILE
#include <sndfile.h>
#endif

namespace {

typedef std::vector<BYTE> Bytes;

Bytes ReadFile(const std::string& strPath)
{
    std::ifstream in(strPath, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

DWORD Le(const BYTE* p, int n)
{
    DWORD v = 0;
    for (int i = n - 1; i >= 0; i--)
        v = (v << 8) | p[i];
    return v;
}

// The top-level chunks of a RIFF/WAVE image by id, and their order.
std::map<std::string, Bytes> Chunks(const Bytes& image, std::vector<std::string>* pOrder = nullptr)
{
    std::map<std::string, Bytes> chunks;
    EXPECT_GE(image.size(), 12u);
    EXPECT_EQ(Le(image.data() + 4, 4), image.size() - 8) << "the RIFF size covers the whole file";
    for (size_t at = 12; at + 8 <= image.size();) {
        std::string strId(image.begin() + at, image.begin() + at + 4);
        DWORD cb = Le(image.data() + at + 4, 4);
        EXPECT_LE(at + 8 + cb, image.size()) << strId;
        chunks[strId].assign(image.begin() + at + 8, image.begin() + at + 8 + std::min<size_t>(cb, image.size() - at - 8));
        if (pOrder)
            pOrder->push_back(strId);
        at += 8 + cb + (cb & 1);
    }
    return chunks;
}

PatternData BuiltInPattern(LONG nBars, LONG nPeriod, LONG nDivisor)
{
    PatternData data;
    data.nBars = nBars;
    data.nStepPeriod = nPeriod;
    data.nSpeedDivisor = nDivisor;
    for (int r = 0; r < ROW_COUNT; r++)
        SetBuiltInSound(r, data.rows[r]);
    data.nGrid[0][0] = 1;
    return data;
}

std::string TempPath(const char* pszName)
{
    return std::string(getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp") + "/" + pszName + "-" + std::to_string(getpid()) +
           ".wav";
}

TEST(LoopChunks, EveryExportSaysItsTempoBeatsAndLoop)
{
    struct Case
    {
        LONG nBars, nPeriod, nDivisor;
        int nLoops;
        bool bIma;
        DWORD dwBeats;
        double dTempo; // what the window shows, where it is whole
    } cases[] = {
        {4, 250, 1, 1, false, 16, 120}, {1, 250, 1, 1, false, 4, 120}, {2, 200, 1, 1, false, 8, 150},
        {4, 150, 1, 3, false, 48, 200}, {4, 250, 2, 1, false, 8, 120}, {4, 300, 1, 2, true, 32, 100},
        {2, 187, 1, 1, false, 8, 30000.0 / 187}, // the window shows 160; the file plays at 160.43
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.nBars) + " bars " + std::to_string(c.nPeriod) + " ms /" +
                     std::to_string(c.nDivisor) + " x" + std::to_string(c.nLoops) + (c.bIma ? " IMA" : ""));
        PatternData data = BuiltInPattern(c.nBars, c.nPeriod, c.nDivisor);
        std::string strPath = TempPath("loop");
        std::vector<BYTE> ima;
        const WAVEFORMATEX* pwfx = nullptr;
        if (c.bIma) {
            // IMA ADPCM at 22050 Hz stereo, as the codec service offers it.
            WAVEFORMATEX wfxRender = GetRenderFormat(BUILTIN_SAMPLE_RATE);
            std::vector<std::vector<BYTE>> formats;
            ASSERT_TRUE(AcmEnumConvertibleFormats(&wfxRender, formats));
            for (const std::vector<BYTE>& f : formats) {
                auto* p = reinterpret_cast<const WAVEFORMATEX*>(f.data());
                if (p->wFormatTag == WAVE_FORMAT_IMA_ADPCM && p->nSamplesPerSec == 22050 && p->nChannels == 2)
                    ima = f;
            }
            ASSERT_FALSE(ima.empty());
            pwfx = reinterpret_cast<const WAVEFORMATEX*>(ima.data());
        }
        ExportRequest request;
        request.pData = &data;
        request.pszPath = strPath.c_str();
        request.pwfxOut = pwfx;
        request.pszTitle = "groove.tkw";
        request.nLoops = c.nLoops;
        std::string strError;
        ASSERT_TRUE(ExportPattern(request, strError)) << strError;

        Bytes image = ReadFile(strPath);
        std::vector<std::string> order;
        auto chunks = Chunks(image, &order);
        ASSERT_TRUE(chunks.count("smpl") && chunks.count("acid") && chunks.count("LIST")) << order.size();
        EXPECT_EQ(order.back(), "LIST") << "INFO stays, last";
        const Bytes& info = chunks["LIST"];
        EXPECT_NE(std::string(info.begin(), info.end()).find("groove.tkw"), std::string::npos);

        const Bytes& fmt = chunks["fmt "];
        DWORD dwRate = Le(fmt.data() + 4, 4);
        DWORD dwFrames = c.bIma ? Le(chunks["fact"].data(), 4) : (DWORD)chunks["data"].size() / Le(fmt.data() + 12, 2);
        ASSERT_GT(dwFrames, 0u);

        const Bytes& smpl = chunks["smpl"];
        ASSERT_EQ(smpl.size(), 60u);
        EXPECT_EQ(Le(smpl.data() + 8, 4), (DWORD)std::lround(1e9 / dwRate)) << "sample period";
        EXPECT_EQ(Le(smpl.data() + 28, 4), 1u) << "one loop";
        EXPECT_EQ(Le(smpl.data() + 36 + 4, 4), 0u) << "forward";
        EXPECT_EQ(Le(smpl.data() + 36 + 8, 4), 0u) << "from the first frame";
        EXPECT_EQ(Le(smpl.data() + 36 + 12, 4), dwFrames - 1) << "to the last";
        EXPECT_EQ(Le(smpl.data() + 36 + 20, 4), 0u) << "endlessly";

        const Bytes& acid = chunks["acid"];
        ASSERT_EQ(acid.size(), 24u);
        DWORD dwFlags = Le(acid.data(), 4);
        EXPECT_EQ(dwFlags & 0x01, 0u) << "a loop, not a one-shot";
        EXPECT_EQ(dwFlags & 0x02, 0u) << "no root note: never transposed";
        EXPECT_EQ(Le(acid.data() + 12, 4), c.dwBeats);
        EXPECT_EQ(Le(acid.data() + 16, 2), 4u);
        EXPECT_EQ(Le(acid.data() + 18, 2), 4u);
        float fTempo;
        DWORD dwTempo = Le(acid.data() + 20, 4);
        std::memcpy(&fTempo, &dwTempo, 4);
        EXPECT_NEAR(fTempo, 60.0 * c.dwBeats * dwRate / dwFrames, 1e-3) << "the tempo the file's length makes";
        EXPECT_NEAR(fTempo, c.dTempo, 0.01);

#ifdef TAKTWERK_TEST_SNDFILE
        SF_INFO sfinfo = {};
        SNDFILE* pFile = sf_open(strPath.c_str(), SFM_READ, &sfinfo);
        ASSERT_TRUE(pFile) << sf_strerror(nullptr);
        SF_LOOP_INFO loop = {};
        EXPECT_EQ(sf_command(pFile, SFC_GET_LOOP_INFO, &loop, sizeof(loop)), SF_TRUE);
        EXPECT_NEAR(loop.bpm, c.dTempo, 0.01);
        EXPECT_EQ(loop.num_beats, (int)c.dwBeats);
        EXPECT_EQ(loop.time_sig_num, 4);
        EXPECT_EQ(loop.time_sig_den, 4);
        EXPECT_EQ(loop.loop_mode, SF_LOOP_FORWARD);
        EXPECT_EQ(loop.root_key, -1);
        SF_INSTRUMENT inst = {};
        EXPECT_EQ(sf_command(pFile, SFC_GET_INSTRUMENT, &inst, sizeof(inst)), SF_TRUE);
        EXPECT_EQ(inst.loop_count, 1);
        EXPECT_EQ(inst.loops[0].mode, SF_LOOP_FORWARD);
        EXPECT_EQ(inst.loops[0].start, 0u);
        EXPECT_GE(inst.loops[0].end, dwFrames - 1);
        EXPECT_LE(inst.loops[0].end, dwFrames);
        sf_close(pFile);
#endif
        unlink(strPath.c_str());
    }
}

} // namespace
