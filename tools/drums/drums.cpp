// Writes the twenty built-in drums as wave files: PCM mono 22,050 Hz 16-bit
// with exactly the table's data sizes and a LIST INFO naming each one.
// Usage: taktwerk_drums <output folder>
#include "DrumVoices.h"
#include "sound/BuiltInSamples.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

void PutU32(std::vector<unsigned char>& v, uint32_t n)
{
    for (int i = 0; i < 4; i++)
        v.push_back((unsigned char)(n >> (8 * i)));
}

void PutU16(std::vector<unsigned char>& v, uint16_t n)
{
    v.push_back((unsigned char)n);
    v.push_back((unsigned char)(n >> 8));
}

void PutId(std::vector<unsigned char>& v, const char* pszId)
{
    v.insert(v.end(), pszId, pszId + 4);
}

std::vector<unsigned char> WaveImage(const std::vector<short>& samples, const char* pszName)
{
    std::vector<unsigned char> fmt, data, info;
    PutU16(fmt, 1);
    PutU16(fmt, 1);
    PutU32(fmt, 22050);
    PutU32(fmt, 44100);
    PutU16(fmt, 2);
    PutU16(fmt, 16);
    for (short s : samples)
        PutU16(data, (uint16_t)s);
    // INFO: INAM, the text with its terminating zero, padded to even size.
    size_t cbName = std::strlen(pszName) + 1;
    PutId(info, "INFO");
    PutId(info, "INAM");
    PutU32(info, (uint32_t)cbName);
    info.insert(info.end(), pszName, pszName + cbName);
    if (cbName & 1)
        info.push_back(0);

    std::vector<unsigned char> body;
    PutId(body, "WAVE");
    PutId(body, "fmt ");
    PutU32(body, (uint32_t)fmt.size());
    body.insert(body.end(), fmt.begin(), fmt.end());
    PutId(body, "data");
    PutU32(body, (uint32_t)data.size());
    body.insert(body.end(), data.begin(), data.end());
    PutId(body, "LIST");
    PutU32(body, (uint32_t)info.size());
    body.insert(body.end(), info.begin(), info.end());

    std::vector<unsigned char> image;
    PutId(image, "RIFF");
    PutU32(image, (uint32_t)body.size());
    image.insert(image.end(), body.begin(), body.end());
    return image;
}

bool WriteFile(const std::string& strPath, const std::vector<unsigned char>& bytes)
{
    FILE* f = std::fopen(strPath.c_str(), "wb");
    if (!f)
        return false;
    bool bOk = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && bOk;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: taktwerk_drums <output folder>\n");
        return 2;
    }
    for (const BuiltInSample& s : g_aBuiltInSamples) {
        std::vector<double> signal(s.cbData / 2);
        if (!SynthesizeDrum(s.pszResource, signal)) {
            std::fprintf(stderr, "taktwerk_drums: no recipe for %s\n", s.pszResource);
            return 1;
        }
        FinishDrum(signal);
        std::vector<short> pcm(signal.size());
        for (size_t i = 0; i < signal.size(); i++)
            pcm[i] = (short)std::lrint(signal[i] * 32767.0);
        std::string strPath = std::string(argv[1]) + "/" + s.pszResource + ".wav";
        if (!WriteFile(strPath, WaveImage(pcm, s.pszName))) {
            std::fprintf(stderr, "taktwerk_drums: cannot write %s\n", strPath.c_str());
            return 1;
        }
    }
    return 0;
}
