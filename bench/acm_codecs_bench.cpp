// In-process throughput of each conversion of the codec service, one second
// of sound per iteration, run the way the pipeline runs it (a quarter second
// of whole blocks per call, then the final piece).
#include "platform/acm/Acm.h"
#include "platform/acm/AcmFormat.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

std::vector<BYTE> Pcm16(DWORD dwRate, WORD nChannels)
{
    return MakePcmFormat(WAVE_FORMAT_PCM, dwRate, 16, nChannels);
}

const WAVEFORMATEX* AsFormat(const std::vector<BYTE>& record)
{
    return reinterpret_cast<const WAVEFORMATEX*>(record.data());
}

std::vector<BYTE> Signal(DWORD dwRate, WORD nChannels, double dSeconds)
{
    size_t nFrames = static_cast<size_t>(dwRate * dSeconds);
    std::vector<int16_t> samples(nFrames * nChannels);
    for (size_t f = 0; f < nFrames; f++)
        for (WORD c = 0; c < nChannels; c++)
            samples[f * nChannels + c] = static_cast<int16_t>(
                12000 * std::sin(2 * M_PI * (300 + 200 * c) * f / dwRate) + 6000 * std::sin(0.37 * f));
    std::vector<BYTE> bytes(samples.size() * 2);
    std::memcpy(bytes.data(), samples.data(), bytes.size());
    return bytes;
}

// Converts all of input; returns the output size.
size_t Convert(const WAVEFORMATEX* pSrc, const WAVEFORMATEX* pDst, const std::vector<BYTE>& input,
               std::vector<BYTE>& output)
{
    HACMSTREAM has = nullptr;
    if (acmStreamOpen(&has, nullptr, pSrc, pDst, nullptr, 0, 0, ACM_STREAMOPENF_NONREALTIME))
        return 0;
    DWORD cbChunk = std::max<DWORD>(pSrc->nAvgBytesPerSec / 4 / pSrc->nBlockAlign, 1) * pSrc->nBlockAlign;
    DWORD cbDst = 0;
    acmStreamSize(has, cbChunk, &cbDst, ACM_STREAMSIZEF_SOURCE);
    output.resize(static_cast<size_t>(cbDst) * (input.size() / cbChunk + 2));
    ACMSTREAMHEADER ash = {};
    ash.cbStruct = 84;
    ash.pbSrc = const_cast<BYTE*>(input.data());
    ash.cbSrcLength = cbChunk;
    ash.pbDst = output.data();
    ash.cbDstLength = cbDst;
    acmStreamPrepareHeader(has, &ash, 0);
    size_t pos = 0, out = 0;
    for (;;) {
        bool bLast = input.size() - pos <= cbChunk;
        ash.pbSrc = const_cast<BYTE*>(input.data()) + pos;
        ash.cbSrcLength = static_cast<DWORD>(bLast ? input.size() - pos : cbChunk);
        ash.pbDst = output.data() + out;
        acmStreamConvert(has, &ash, bLast ? 0 : ACM_STREAMCONVERTF_BLOCKALIGN);
        pos += ash.cbSrcLengthUsed;
        out += ash.cbDstLengthUsed;
        if (bLast)
            break;
    }
    ash.pbSrc = const_cast<BYTE*>(input.data());
    ash.pbDst = output.data();
    ash.cbSrcLength = cbChunk;
    acmStreamUnprepareHeader(has, &ash, 0);
    acmStreamClose(has, 0);
    return out;
}

void Run(benchmark::State& state, const std::vector<BYTE>& src, const std::vector<BYTE>& dst,
         const std::vector<BYTE>& input)
{
    std::vector<BYTE> output;
    for (auto _ : state)
        benchmark::DoNotOptimize(Convert(AsFormat(src), AsFormat(dst), input, output));
    // Frames of sound per second of work.
    state.SetItemsProcessed(state.iterations() * AsFormat(src)->nSamplesPerSec);
}

// Encodes one second, then decodes it again.
void EncodeDecode(benchmark::State& state, std::vector<BYTE> codec, bool bDecode)
{
    const WAVEFORMATEX* pwfx = AsFormat(codec);
    std::vector<BYTE> pcm = Pcm16(pwfx->nSamplesPerSec, pwfx->nChannels), encoded;
    std::vector<BYTE> signal = Signal(pwfx->nSamplesPerSec, pwfx->nChannels, 1.0);
    if (!bDecode) {
        Run(state, pcm, codec, signal);
        return;
    }
    encoded.resize(Convert(AsFormat(pcm), pwfx, signal, encoded));
    Run(state, codec, pcm, encoded);
}

void BM_Resample44to22(benchmark::State& state)
{
    Run(state, Pcm16(44100, 2), Pcm16(22050, 2), Signal(44100, 2, 1.0));
}
BENCHMARK(BM_Resample44to22)->Unit(benchmark::kMillisecond);

void BM_Resample22to48(benchmark::State& state)
{
    Run(state, Pcm16(22050, 2), Pcm16(48000, 2), Signal(22050, 2, 1.0));
}
BENCHMARK(BM_Resample22to48)->Unit(benchmark::kMillisecond);

void BM_Pcm8to16(benchmark::State& state)
{
    std::vector<BYTE> src = MakePcmFormat(WAVE_FORMAT_PCM, 44100, 8, 2), input(88200);
    for (size_t i = 0; i < input.size(); i++)
        input[i] = static_cast<BYTE>(i * 13);
    Run(state, src, Pcm16(44100, 2), input);
}
BENCHMARK(BM_Pcm8to16)->Unit(benchmark::kMillisecond);

void BM_PcmStereoToMonoFloat(benchmark::State& state)
{
    Run(state, Pcm16(44100, 2), MakePcmFormat(WAVE_FORMAT_IEEE_FLOAT, 44100, 32, 1), Signal(44100, 2, 1.0));
}
BENCHMARK(BM_PcmStereoToMonoFloat)->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(EncodeDecode, ImaEncode, MakeImaAdpcmFormat(44100, 2), false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EncodeDecode, ImaDecode, MakeImaAdpcmFormat(44100, 2), true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EncodeDecode, MsEncode, MakeMsAdpcmFormat(44100, 2), false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EncodeDecode, MsDecode, MakeMsAdpcmFormat(44100, 2), true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EncodeDecode, AlawEncode, MakeG711Format(WAVE_FORMAT_ALAW, 44100, 2), false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EncodeDecode, AlawDecode, MakeG711Format(WAVE_FORMAT_ALAW, 44100, 2), true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EncodeDecode, GsmEncode, MakeGsm610Format(8000), false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EncodeDecode, GsmDecode, MakeGsm610Format(8000), true)->Unit(benchmark::kMillisecond);

} // namespace
