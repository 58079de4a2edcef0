// Stems: one wave per row that has hits, each the whole loop with that row
// alone; together they are the mix.
#include "model/PatternRender.h"
#include "sound/BuiltInSamples.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

typedef std::vector<BYTE> Bytes;

Bytes ReadFile(const std::string& strPath)
{
    std::ifstream in(strPath, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

DWORD Le(const BYTE* p)
{
    return (DWORD)p[0] | (DWORD)p[1] << 8 | (DWORD)p[2] << 16 | (DWORD)p[3] << 24;
}

std::map<std::string, Bytes> Chunks(const Bytes& image)
{
    std::map<std::string, Bytes> chunks;
    for (size_t at = 12; at + 8 <= image.size();) {
        DWORD cb = Le(image.data() + at + 4);
        if (cb > image.size() - at - 8)
            break;
        chunks[std::string(image.begin() + at, image.begin() + at + 4)].assign(image.begin() + at + 8,
                                                                              image.begin() + at + 8 + cb);
        at += 8 + cb + (cb & 1);
    }
    return chunks;
}

std::vector<short> Samples(const Bytes& data)
{
    std::vector<short> s(data.size() / 2);
    std::memcpy(s.data(), data.data(), s.size() * 2);
    return s;
}

std::string MakeDir(const char* pszName)
{
    std::string strDir = std::string(getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp") + "/" + pszName + "-" +
                         std::to_string(getpid());
    mkdir(strDir.c_str(), 0700);
    return strDir;
}

std::set<std::string> FilesIn(const std::string& strDir)
{
    std::set<std::string> names;
    if (DIR* p = opendir(strDir.c_str())) {
        while (dirent* e = readdir(p))
            if (e->d_name[0] != '.')
                names.insert(e->d_name);
        closedir(p);
    }
    return names;
}

PatternData Groove()
{
    PatternData d;
    d.nBars = 2;
    d.nStepPeriod = 187; // an odd length: 16 x 187 ms is no whole number of frames
    for (int r = 0; r < ROW_COUNT; r++)
        SetBuiltInSound(r, d.rows[r]);
    auto row = [](const char* pszResource) { return (int)(FindBuiltInSample(pszResource) - g_aBuiltInSamples); };
    for (int s = 0; s < 16; s += 2)
        d.nGrid[row("CLOSEHAT")][s] = 1;
    d.nGrid[row("DANCEKIK")][0] = d.nGrid[row("DANCEKIK")][8] = 1;
    d.nGrid[row("ROCKSNARE")][4] = d.nGrid[row("ROCKSNARE")][12] = 1;
    d.nGrid[row("HICRASH")][0] = 1; // rings past the end, onto the start
    d.nGrid[row("CONGA2")][5] = d.nGrid[row("CONGA2")][6] = 1;
    // Levels and pans of their own, a name a file cannot have as it stands.
    for (int r = 0; r < ROW_COUNT; r++)
        d.rows[r].nVolumePos = 2;
    d.rows[row("CONGA2")].nPanPos = 0;
    d.rows[row("HICRASH")].nPanPos = 4;
    d.rows[row("HICRASH")].nVolumePos = 1;
    d.rows[row("ROCKSNARE")].strName = "Snare/Rim";
    return d;
}

TEST(Stems, EachRowAloneAndTogetherTheMix)
{
    PatternData data = Groove();
    const std::string strDir = MakeDir("stems");
    const std::string strMix = strDir + "-mix.wav";
    ExportRequest request;
    request.pData = &data;
    request.pszPath = strMix.c_str();
    request.nLoops = 2;
    std::string strError;
    ASSERT_TRUE(ExportPattern(request, strError)) << strError;
    std::vector<std::string> written;
    ASSERT_TRUE(ExportPatternStems(request, strDir.c_str(), &written, strError)) << strError;

    EXPECT_EQ(FilesIn(strDir), (std::set<std::string>{"01 Close Hat.wav", "03 Conga 2.wav", "06 Dance Kik.wav",
                                                      "10 Hi Crash.wav", "17 Snare-Rim.wav"}));
    EXPECT_EQ(written.size(), 5u);

    auto mix = Chunks(ReadFile(strMix));
    std::vector<short> mixed = Samples(mix["data"]);
    ASSERT_FALSE(mixed.empty());
    // The mix never reaches the limiter's threshold, so it is the mix
    // without the limiter.
    int nPeak = 0;
    for (short s : mixed)
        nPeak = std::max(nPeak, std::abs((int)s));
    ASSERT_LT(nPeak, 27000) << "the fixture must stay below the limiter";

    std::vector<long> sum(mixed.size(), 0);
    for (const std::string& strPath : written) {
        SCOPED_TRACE(strPath);
        auto stem = Chunks(ReadFile(strPath));
        EXPECT_EQ(stem["fmt "], mix["fmt "]);
        EXPECT_EQ(stem["acid"], mix["acid"]) << "the same tempo, beats and meter";
        EXPECT_EQ(stem["smpl"], mix["smpl"]) << "the same loop";
        std::vector<short> s = Samples(stem["data"]);
        ASSERT_EQ(s.size(), mixed.size()) << "every stem is the whole loop, to the frame";
        bool bSound = false;
        for (size_t i = 0; i < s.size(); i++) {
            sum[i] += s[i];
            bSound |= s[i] != 0;
        }
        EXPECT_TRUE(bSound);
    }
    long nWorst = 0;
    for (size_t i = 0; i < mixed.size(); i++)
        nWorst = std::max(nWorst, std::labs(sum[i] - mixed[i]));
    EXPECT_LE(nWorst, (long)written.size()) << "within 1 LSB per row";

    for (const std::string& strPath : written)
        unlink(strPath.c_str());
    unlink(strMix.c_str());
    rmdir(strDir.c_str());
}

TEST(Stems, RefusalsSayWhyAndWriteNothing)
{
    PatternData data = Groove();
    ExportRequest request;
    request.pData = &data;
    std::string strError;
    const std::string strDir = MakeDir("stems-refused");
    const std::string strFile = strDir + "/a-file";
    std::ofstream(strFile) << "x";
    EXPECT_FALSE(ExportPatternStems(request, strFile.c_str(), nullptr, strError));
    EXPECT_NE(strError.find("is not a folder"), std::string::npos) << strError;
    EXPECT_FALSE(ExportPatternStems(request, (strDir + "/none").c_str(), nullptr, strError));
    EXPECT_NE(strError.find("No such file"), std::string::npos) << strError;
    PatternData empty = data;
    std::memset(empty.nGrid, 0, sizeof(empty.nGrid));
    request.pData = &empty;
    EXPECT_FALSE(ExportPatternStems(request, strDir.c_str(), nullptr, strError));
    EXPECT_NE(strError.find("No row of the pattern has a hit"), std::string::npos) << strError;
    EXPECT_EQ(FilesIn(strDir), (std::set<std::string>{"a-file"}));
    unlink(strFile.c_str());
    rmdir(strDir.c_str());
}

TEST(Stems, NamesAreSafeFileNames)
{
    PatternRow row;
    row.strName = "a/b\x01" "c";
    EXPECT_EQ(StemFileName(0, row), "01 a-bc.wav");
    row.strName = "..";
    EXPECT_EQ(StemFileName(19, row), "20 ...wav");
    row.strName.clear();
    EXPECT_EQ(StemFileName(4, row), "05 Row.wav");
}

} // namespace
