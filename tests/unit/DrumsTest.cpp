// The twenty built-in drums as the program embeds them: names, format,
// sizes and INFO text, levels, clean ends, and the character of each kind
// of drum measured in its spectrum.
#include "platform/resources/Resources.h"
#include "sound/BuiltInSamples.h"
#include "wave/DataBlock.h"
#include "wave/Wave.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Drum
{
    std::vector<double> samples; // -1..1
};

Drum LoadDrum(const BuiltInSample& s)
{
    Drum drum;
    CWave wave(1, nullptr);
    EXPECT_TRUE(wave.LoadFromBlock(new CResourceBlock(GetModuleInstance(), s.pszResource, RT_WAVE), TRUE));
    if (!wave.m_pData)
        return drum;
    for (DWORD i = 0; i + 1 < wave.m_cbData; i += 2) {
        short v;
        std::memcpy(&v, wave.m_pData + i, 2);
        drum.samples.push_back(v / 32768.0);
    }
    return drum;
}

// Energy of the band [dLow, dHigh] Hz within the first dSeconds, from a
// plain DFT at 5 Hz steps (the sounds are short).
double BandEnergy(const std::vector<double>& x, double dLow, double dHigh, double dSeconds = 10)
{
    size_t n = std::min(x.size(), (size_t)(dSeconds * 22050));
    double dTotal = 0;
    for (double f = dLow; f <= dHigh; f += 5) {
        double re = 0, im = 0, w = 2 * M_PI * f / 22050;
        for (size_t i = 0; i < n; i++) {
            re += x[i] * std::cos(w * i);
            im += x[i] * std::sin(w * i);
        }
        dTotal += (re * re + im * im) / n;
    }
    return dTotal / ((dHigh - dLow) / 5 + 1);
}

double Rms(const std::vector<double>& x, size_t nFrom, size_t nTo)
{
    double d = 0;
    for (size_t i = nFrom; i < nTo; i++)
        d += x[i] * x[i];
    return std::sqrt(d / (nTo - nFrom));
}

TEST(Drums, TwentyResourcesInTheTableFormatWithTheirNames)
{
    for (const BuiltInSample& s : g_aBuiltInSamples) {
        SCOPED_TRACE(s.pszResource);
        CWave wave(1, nullptr);
        ASSERT_TRUE(wave.LoadFromBlock(new CResourceBlock(GetModuleInstance(), s.pszResource, RT_WAVE), TRUE));
        ASSERT_NE(wave.m_pFormat, nullptr);
        EXPECT_EQ(wave.m_pFormat->wFormatTag, WAVE_FORMAT_PCM);
        EXPECT_EQ(wave.m_pFormat->nChannels, 1);
        EXPECT_EQ(wave.m_pFormat->nSamplesPerSec, 22050u);
        EXPECT_EQ(wave.m_pFormat->wBitsPerSample, 16);
        EXPECT_EQ(wave.m_cbData, s.cbData);
        int nName = FindInfoId("INAM");
        ASSERT_GE(nName, 0);
        ASSERT_NE(wave.m_apInfo[nName], nullptr);
        EXPECT_STREQ(wave.m_apInfo[nName]->c_str(), s.pszName);
    }
    // Resource names are found whatever their case, as resources are.
    EXPECT_NE(FindResource(GetModuleInstance(), "conga1", RT_WAVE), nullptr);
}

TEST(Drums, PeaksNearMinusOneDecibelWithoutClippingAndQuietEnds)
{
    for (const BuiltInSample& s : g_aBuiltInSamples) {
        SCOPED_TRACE(s.pszResource);
        Drum drum = LoadDrum(s);
        ASSERT_FALSE(drum.samples.empty());
        double dPeak = 0;
        for (double x : drum.samples)
            dPeak = std::max(dPeak, std::fabs(x));
        double dPeakDb = 20 * std::log10(dPeak);
        EXPECT_NEAR(dPeakDb, -1.0, 0.3);
        EXPECT_LT(dPeak, 32767.0 / 32768.0);
        // Both ends start and stop at silence: no click when a hit begins
        // or runs out.
        EXPECT_LT(std::fabs(drum.samples.front()), 0.01);
        EXPECT_LT(std::fabs(drum.samples.back()), 0.002);
    }
}

// Each family measured where a drummer would hear it.
TEST(Drums, EachKindHasItsCharacter)
{
    const char* apszKicks[] = {"DANCEKIK", "MELLKIK", "METALKIK", "RAPKIK", "ROCKKIK"};
    const char* apszSnares[] = {"DANCESNARE", "METALSNARE", "RAPSNARE", "ROCKSNARE"};
    auto drum = [](const char* psz) { return LoadDrum(*FindBuiltInSample(psz)).samples; };

    std::vector<std::vector<double>> kicks;
    for (const char* psz : apszKicks) {
        SCOPED_TRACE(psz);
        std::vector<double> x = drum(psz);
        // The body sits at 40-120 Hz, far above the rest of the spectrum.
        EXPECT_GT(BandEnergy(x, 40, 120), 20 * BandEnergy(x, 1000, 4000));
        EXPECT_GT(Rms(x, 0, 66), 0.05);
        kicks.push_back(x);
    }
    // Mellow has the softest click of the five, metal the hardest.
    std::vector<double> click;
    for (const std::vector<double>& x : kicks)
        click.push_back(BandEnergy(x, 2000, 6000, 0.01) / BandEnergy(x, 40, 120));
    for (size_t k = 0; k < kicks.size(); k++) {
        if (k != 1) {
            EXPECT_LT(click[1], click[k]) << apszKicks[k];
        }
        if (k != 2) {
            EXPECT_GT(click[2], click[k]) << apszKicks[k];
        }
    }

    for (const char* psz : apszSnares) {
        SCOPED_TRACE(psz);
        std::vector<double> x = drum(psz);
        // The shell's tone stands out of its neighbourhood, and the wires
        // bring bright noise.
        EXPECT_GT(BandEnergy(x, 150, 250), 3 * BandEnergy(x, 60, 110));
        double dTone = BandEnergy(x, 150, 250, 0.1) * 21, dWires = BandEnergy(x, 2000, 8000, 0.1) * 1201;
        EXPECT_GT(dWires, dTone);
        EXPECT_GT(dTone, 0.05 * dWires);
    }

    std::vector<double> crash = drum("HICRASH");
    size_t n = crash.size();
    // Still ringing near its end, a few seconds' worth of decay in 1.9 s.
    EXPECT_GT(Rms(crash, n - 22050 / 4, n - 22050 / 8), 0.02);
    EXPECT_GT(BandEnergy(crash, 4000, 10000, 0.2), 5 * BandEnergy(crash, 50, 400, 0.2));

    std::vector<double> cowbell = drum("COWBELL");
    EXPECT_GT(BandEnergy(cowbell, 530, 550), 10 * BandEnergy(cowbell, 640, 700));
    EXPECT_GT(BandEnergy(cowbell, 790, 810), 10 * BandEnergy(cowbell, 640, 700));

    std::vector<double> hat = drum("CLOSEHAT");
    EXPECT_GT(BandEnergy(hat, 5000, 10000), 20 * BandEnergy(hat, 50, 1000));
    EXPECT_LT(Rms(hat, 22050 / 10, 22050 / 5), 0.1 * Rms(hat, 0, 22050 / 50));

    // Toms and congas: tuned heads whose pitch falls.
    struct Membrane
    {
        const char* psz;
        double dLow, dHigh;
    } membranes[] = {{"ROCKTOM3", 80, 130}, {"ROCKTOM2", 115, 170}, {"CONGA1", 210, 240},
                     {"CONGA2", 295, 335}, {"CONGA3", 400, 465},  {"DUMBEK", 135, 195}};
    for (const Membrane& m : membranes) {
        SCOPED_TRACE(m.psz);
        std::vector<double> x = drum(m.psz);
        EXPECT_GT(BandEnergy(x, m.dLow, m.dHigh), 5 * BandEnergy(x, m.dHigh * 2.5, m.dHigh * 3.5));
    }

    std::vector<double> snap = drum("FINGERSNAP");
    EXPECT_GT(Rms(snap, 0, 100), 10 * Rms(snap, 300, 400));
}

} // namespace
