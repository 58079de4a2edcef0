// acm_convert_tool IN.wav OUT.wav [--tag T] [--rate HZ] [--bits N] [--channels N]
// Converts a wave file through the codec service in the stages the format
// converter builds (decode, reshape, encode), a quarter second at a time, so
// the benchmark script can time it as a whole process against other tools.
#include "platform/acm/Acm.h"
#include "platform/acm/AcmFormat.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const WAVEFORMATEX* AsFormat(const std::vector<BYTE>& record)
{
    return reinterpret_cast<const WAVEFORMATEX*>(record.data());
}

DWORD Le32(const BYTE* p)
{
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<DWORD>(p[3]) << 24);
}

// Anything a stage reads from: the input file's data chunk or another stage.
class CSource
{
public:
    virtual ~CSource() = default;
    // Fills up to cb bytes; fewer only at the end.
    virtual size_t Read(BYTE* p, size_t cb) = 0;
};

class CFileSource : public CSource
{
public:
    CFileSource(int fd, size_t cbData) : m_fd(fd), m_cbLeft(cbData) {}
    size_t Read(BYTE* p, size_t cb) override
    {
        size_t cbDone = 0;
        while (cbDone < cb && m_cbLeft > 0) {
            ssize_t n = ::read(m_fd, p + cbDone, std::min(cb - cbDone, m_cbLeft));
            if (n <= 0) {
                m_cbLeft = 0;
                break;
            }
            cbDone += static_cast<size_t>(n);
            m_cbLeft -= static_cast<size_t>(n);
        }
        return cbDone;
    }

private:
    int m_fd;
    size_t m_cbLeft;
};

// One conversion stage as the pipeline runs it: a quarter second of whole
// source blocks per call, what the codec leaves carried into the next, and
// the last piece sent without the block-align flag.
class CStage : public CSource
{
public:
    CStage(CSource* pSource, const WAVEFORMATEX* pwfxSrc, const WAVEFORMATEX* pwfxDst) : m_pSource(pSource)
    {
        if (acmStreamOpen(&m_has, nullptr, pwfxSrc, pwfxDst, nullptr, 0, 0, ACM_STREAMOPENF_NONREALTIME))
            return;
        m_cbChunk = pwfxSrc->nAvgBytesPerSec / 4;
        m_cbChunk = std::max<DWORD>(m_cbChunk - m_cbChunk % pwfxSrc->nBlockAlign, pwfxSrc->nBlockAlign);
        DWORD cbDst = 0;
        acmStreamSize(m_has, m_cbChunk, &cbDst, ACM_STREAMSIZEF_SOURCE);
        m_src.resize(m_cbChunk);
        m_dst.resize(cbDst);
        m_ash.cbStruct = 84;
        m_ash.pbSrc = m_src.data();
        m_ash.cbSrcLength = m_cbChunk;
        m_ash.pbDst = m_dst.data();
        m_ash.cbDstLength = cbDst;
        m_bOpen = acmStreamPrepareHeader(m_has, &m_ash, 0) == MMSYSERR_NOERROR;
    }
    ~CStage() override
    {
        if (m_bOpen) {
            m_ash.cbSrcLength = m_cbChunk;
            m_ash.cbDstLength = static_cast<DWORD>(m_dst.size());
            acmStreamUnprepareHeader(m_has, &m_ash, 0);
        }
        if (m_has)
            acmStreamClose(m_has, 0);
    }
    bool IsOpen() const { return m_bOpen; }

    size_t Read(BYTE* p, size_t cb) override
    {
        size_t cbDone = 0;
        while (cbDone < cb) {
            if (m_dwOut == m_ash.cbDstLengthUsed && !Refill())
                break;
            size_t n = std::min<size_t>(cb - cbDone, m_ash.cbDstLengthUsed - m_dwOut);
            std::memcpy(p + cbDone, m_dst.data() + m_dwOut, n);
            m_dwOut += static_cast<DWORD>(n);
            cbDone += n;
        }
        return cbDone;
    }

private:
    bool Refill()
    {
        if (m_bEnded || !m_bOpen)
            return false;
        size_t cbNew = m_pSource->Read(m_src.data() + m_cbCarry, m_cbChunk - m_cbCarry);
        bool bLast = m_cbCarry + cbNew < m_cbChunk;
        m_ash.cbSrcLength = static_cast<DWORD>(m_cbCarry + cbNew);
        m_ash.cbDstLength = static_cast<DWORD>(m_dst.size());
        if (acmStreamConvert(m_has, &m_ash, bLast ? 0 : ACM_STREAMCONVERTF_BLOCKALIGN)) {
            m_bEnded = true;
            return false;
        }
        m_cbCarry = m_ash.cbSrcLength - m_ash.cbSrcLengthUsed;
        std::memmove(m_src.data(), m_src.data() + m_ash.cbSrcLengthUsed, m_cbCarry);
        m_dwOut = 0;
        m_bEnded = bLast;
        return m_ash.cbDstLengthUsed > 0 || !bLast;
    }

    CSource* m_pSource;
    HACMSTREAM m_has = nullptr;
    ACMSTREAMHEADER m_ash = {};
    std::vector<BYTE> m_src, m_dst;
    DWORD m_cbChunk = 0;
    size_t m_cbCarry = 0;
    DWORD m_dwOut = 0;
    bool m_bOpen = false;
    bool m_bEnded = false;
};

// Finds fmt and data; leaves the file positioned at the data.
bool OpenWave(int fd, std::vector<BYTE>& format, size_t& cbData)
{
    BYTE head[12];
    if (::read(fd, head, 12) != 12 || std::memcmp(head, "RIFF", 4) || std::memcmp(head + 8, "WAVE", 4))
        return false;
    off_t pos = 12;
    for (;;) {
        BYTE chunk[8];
        if (::pread(fd, chunk, 8, pos) != 8)
            return false;
        DWORD cb = Le32(chunk + 4);
        if (!std::memcmp(chunk, "fmt ", 4)) {
            format.resize(std::max<DWORD>(cb, 18), 0); // a 16-byte record has no cbSize: 0
            if (::pread(fd, format.data(), cb, pos + 8) != static_cast<ssize_t>(cb) || cb < 16)
                return false;
        } else if (!std::memcmp(chunk, "data", 4)) {
            cbData = cb;
            return !format.empty() && ::lseek(fd, pos + 8, SEEK_SET) == pos + 8;
        }
        pos += 8 + static_cast<off_t>(cb) + (cb & 1);
    }
}

void PutLe32(BYTE* p, DWORD v)
{
    for (int i = 0; i < 4; i++)
        p[i] = static_cast<BYTE>(v >> (8 * i));
}

bool WriteAll(int fd, const BYTE* p, size_t cb)
{
    while (cb > 0) {
        ssize_t n = ::write(fd, p, cb);
        if (n <= 0)
            return false;
        p += n;
        cb -= static_cast<size_t>(n);
    }
    return true;
}

// Streams the last stage into OUT: header first, sizes filled in at the end.
// Counts what passes, for the fact chunk of compressed output.
class CCounter : public CSource
{
public:
    void SetSource(CSource* pSource) { m_pSource = pSource; }
    size_t Read(BYTE* p, size_t cb) override
    {
        size_t n = m_pSource ? m_pSource->Read(p, cb) : 0;
        m_cbPassed += n;
        return n;
    }
    size_t GetPassed() const { return m_cbPassed; }

private:
    CSource* m_pSource = nullptr;
    size_t m_cbPassed = 0;
};

// Streams the last stage into OUT: header first, sizes filled in at the end;
// pCounter has seen the PCM that the last stage encoded.
bool WriteWave(const char* pszPath, const std::vector<BYTE>& format, CSource& source, const CCounter* pCounter,
               DWORD cbPcmFrame)
{
    int fd = ::open(pszPath, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    bool bPcm = AsFormat(format)->wFormatTag == WAVE_FORMAT_PCM;
    DWORD cbFormat = bPcm ? 16 : static_cast<DWORD>(format.size());
    std::vector<BYTE> head = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 0, 0, 0, 0};
    PutLe32(&head[16], cbFormat);
    head.insert(head.end(), format.begin(), format.begin() + cbFormat);
    if (cbFormat & 1)
        head.push_back(0);
    size_t factPos = head.size() + 8;
    if (!bPcm)
        head.insert(head.end(), {'f', 'a', 'c', 't', 4, 0, 0, 0, 0, 0, 0, 0});
    head.insert(head.end(), {'d', 'a', 't', 'a', 0, 0, 0, 0});
    bool bOk = WriteAll(fd, head.data(), head.size());
    std::vector<BYTE> buf(1 << 18);
    size_t cbData = 0;
    while (bOk) {
        size_t n = source.Read(buf.data(), buf.size());
        bOk = WriteAll(fd, buf.data(), n);
        cbData += n;
        if (n < buf.size())
            break;
    }
    if (cbData & 1)
        bOk = bOk && WriteAll(fd, reinterpret_cast<const BYTE*>("\0"), 1);
    BYTE size[4];
    PutLe32(size, static_cast<DWORD>(cbData));
    bOk = bOk && ::pwrite(fd, size, 4, static_cast<off_t>(head.size() - 4)) == 4;
    PutLe32(size, static_cast<DWORD>(head.size() - 8 + cbData + (cbData & 1)));
    bOk = bOk && ::pwrite(fd, size, 4, 4) == 4;
    if (!bPcm) {
        PutLe32(size, pCounter && cbPcmFrame ? static_cast<DWORD>(pCounter->GetPassed() / cbPcmFrame) : 0);
        bOk = bOk && ::pwrite(fd, size, 4, static_cast<off_t>(factPos)) == 4;
    }
    return ::close(fd) == 0 && bOk;
}

std::vector<BYTE> TargetRecord(const std::string& strTag, DWORD dwRate, WORD wBits, WORD nChannels)
{
    if (strTag == "float")
        return MakePcmFormat(WAVE_FORMAT_IEEE_FLOAT, dwRate, 32, nChannels);
    if (strTag == "ima-adpcm")
        return MakeImaAdpcmFormat(dwRate, nChannels);
    if (strTag == "ms-adpcm")
        return MakeMsAdpcmFormat(dwRate, nChannels);
    if (strTag == "alaw")
        return MakeG711Format(WAVE_FORMAT_ALAW, dwRate, nChannels);
    if (strTag == "mulaw")
        return MakeG711Format(WAVE_FORMAT_MULAW, dwRate, nChannels);
    if (strTag == "gsm")
        return MakeGsm610Format(dwRate);
    return MakePcmFormat(WAVE_FORMAT_PCM, dwRate, wBits, nChannels);
}

bool SameShape(const WAVEFORMATEX* a, const WAVEFORMATEX* b)
{
    return a->wFormatTag == b->wFormatTag && a->nSamplesPerSec == b->nSamplesPerSec &&
           a->wBitsPerSample == b->wBitsPerSample && a->nChannels == b->nChannels;
}

int Fail(const char* pszWhy)
{
    std::fprintf(stderr, "acm_convert_tool: %s\n", pszWhy);
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return Fail("usage: IN.wav OUT.wav [--tag T] [--rate HZ] [--bits N] [--channels N]");
    int fd = ::open(argv[1], O_RDONLY);
    std::vector<BYTE> format;
    size_t cbData = 0;
    if (fd < 0 || !OpenWave(fd, format, cbData))
        return Fail("cannot read the input wave file");
    const WAVEFORMATEX* pwfxIn = AsFormat(format);
    std::string strTag = "pcm";
    DWORD dwRate = pwfxIn->nSamplesPerSec;
    WORD wBits = GetPcmKind(pwfxIn) != PCMKIND_NONE ? pwfxIn->wBitsPerSample : 16;
    WORD nChannels = pwfxIn->nChannels;
    for (int i = 3; i + 1 < argc; i += 2) {
        std::string strOpt = argv[i];
        if (strOpt == "--tag")
            strTag = argv[i + 1];
        else if (strOpt == "--rate")
            dwRate = static_cast<DWORD>(std::atol(argv[i + 1]));
        else if (strOpt == "--bits")
            wBits = static_cast<WORD>(std::atoi(argv[i + 1]));
        else if (strOpt == "--channels")
            nChannels = static_cast<WORD>(std::atoi(argv[i + 1]));
    }
    std::vector<BYTE> target = TargetRecord(strTag, dwRate, wBits, nChannels);
    const WAVEFORMATEX* pwfxTarget = AsFormat(target);

    // Decode, reshape to 16-bit PCM of the target's rate and channels, encode.
    CFileSource file(fd, cbData);
    std::vector<std::unique_ptr<CStage>> stages;
    CSource* pLast = &file;
    CCounter counter;
    DWORD cbPcmFrame = 0;
    std::vector<BYTE> current = format;
    auto addStage = [&](const std::vector<BYTE>& next) {
        stages.push_back(std::make_unique<CStage>(pLast, AsFormat(current), AsFormat(next)));
        pLast = stages.back().get();
        current = next;
        return stages.back()->IsOpen();
    };
    if (!SameShape(AsFormat(current), pwfxTarget)) {
        if (AsFormat(current)->wFormatTag != WAVE_FORMAT_PCM &&
            !addStage(MakePcmFormat(WAVE_FORMAT_PCM, AsFormat(current)->nSamplesPerSec, 16,
                                    AsFormat(current)->nChannels)))
            return Fail("cannot decode the input");
        const WAVEFORMATEX* pwfxCur = AsFormat(current);
        bool bTargetPcm = pwfxTarget->wFormatTag == WAVE_FORMAT_PCM;
        if (((!bTargetPcm && pwfxTarget->nSamplesPerSec != pwfxCur->nSamplesPerSec) ||
             pwfxCur->wBitsPerSample != 16 || pwfxCur->nChannels != pwfxTarget->nChannels) &&
            !addStage(MakePcmFormat(WAVE_FORMAT_PCM, dwRate, 16, nChannels)))
            return Fail("cannot reshape the sound");
        if (!SameShape(AsFormat(current), pwfxTarget)) {
            cbPcmFrame = AsFormat(current)->nBlockAlign;
            counter.SetSource(pLast);
            pLast = &counter;
            if (!addStage(target))
                return Fail("cannot encode to the target format");
        }
    }
    if (!WriteWave(argv[2], current, *pLast, &counter, cbPcmFrame))
        return Fail("cannot write the output file");
    return 0;
}
