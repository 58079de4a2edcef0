#include "DrumVoices.h"

#include "DspKit.h"

#include <algorithm>
#include <cmath>

namespace {

typedef std::vector<double> Buffer;

struct KickRecipe
{
    double dStartHz, dEndHz, dGlideTau, dBodyTau; // the pitched-down thump
    double dClickLevel, dClickTau, dClickCutoff;  // the beater's click
    double dDrive;                                // saturation, 1 is clean
    uint32_t nSeed;
};

// A sine gliding down into the 40-120 Hz body, a short filtered noise click
// on top, then soft saturation for the harder kicks.
void Kick(const KickRecipe& r, Buffer& out)
{
    CGlide body(r.dStartHz, r.dEndHz, r.dGlideTau);
    CNoise noise(r.nSeed);
    COnePole clickTone(r.dClickCutoff);
    for (size_t i = 0; i < out.size(); i++) {
        double t = i / kRate;
        double x = body.Next(t) * Decay(t, r.dBodyTau);
        x += clickTone.LowPass(noise.Next()) * r.dClickLevel * Decay(t, r.dClickTau);
        out[i] = std::tanh(x * r.dDrive) / std::tanh(r.dDrive);
    }
}

struct SnareRecipe
{
    double dToneHz, dToneTau;           // the shell's 150-250 Hz ring
    double dNoiseLevel, dNoiseTau;      // the wires
    double dNoiseLowCut, dNoiseHighCut; // their band
    double dSnap;                       // extra crack at the start
    uint32_t nSeed;
};

void Snare(const SnareRecipe& r, Buffer& out)
{
    CGlide tone(r.dToneHz * 1.25, r.dToneHz, 0.01);
    CGlide overtone(r.dToneHz * 1.9, r.dToneHz * 1.7, 0.01);
    CNoise noise(r.nSeed);
    COnePole lowCut(r.dNoiseLowCut), highCut(r.dNoiseHighCut);
    for (size_t i = 0; i < out.size(); i++) {
        double t = i / kRate;
        double x = (tone.Next(t) + 0.4 * overtone.Next(t)) * Decay(t, r.dToneTau);
        double n = highCut.LowPass(lowCut.HighPass(noise.Next()));
        x += n * r.dNoiseLevel * (Decay(t, r.dNoiseTau) + r.dSnap * Decay(t, 0.004));
        out[i] = x;
    }
}

struct MembraneRecipe
{
    double dStartHz, dEndHz, dGlideTau, dTau; // tuned head with a falling pitch
    double dOvertone;                          // level of the 1.5x mode
    double dSlap;                              // noise at the strike
    uint32_t nSeed;
};

void Membrane(const MembraneRecipe& r, Buffer& out)
{
    CGlide head(r.dStartHz, r.dEndHz, r.dGlideTau);
    CGlide mode(r.dStartHz * 1.59, r.dEndHz * 1.59, r.dGlideTau);
    CNoise noise(r.nSeed);
    CBandPass slapBand(r.dEndHz * 6.0, 1.2);
    for (size_t i = 0; i < out.size(); i++) {
        double t = i / kRate;
        double x = head.Next(t) * Decay(t, r.dTau) + r.dOvertone * mode.Next(t) * Decay(t, r.dTau * 0.45);
        x += r.dSlap * slapBand.Process(noise.Next()) * Decay(t, 0.012);
        out[i] = x;
    }
}

// Six detuned square waves, as in the classic analogue cymbals: their
// sum has the clangorous, inharmonic spectrum of struck metal.
double MetalBank(double t, double dBaseHz)
{
    static const double aRatio[6] = {1.0, 1.342, 1.2312, 1.6532, 1.9523, 2.1523};
    double x = 0;
    for (double r : aRatio)
        x += std::sin(2.0 * kPi * dBaseHz * r * t) >= 0 ? 1.0 : -1.0;
    return x / 6.0;
}

void CloseHat(Buffer& out)
{
    CNoise noise(11);
    CBandPass band(8000, 0.9);
    COnePole lowCut(5000);
    for (size_t i = 0; i < out.size(); i++) {
        double t = i / kRate;
        double x = 0.6 * MetalBank(t, 1100) + 0.5 * noise.Next();
        out[i] = band.Process(lowCut.HighPass(x)) * (Decay(t, 0.035) + 0.08 * Decay(t, 0.12));
    }
}

void Crash(Buffer& out)
{
    CNoise noise(23);
    COnePole lowCut(3000), shimmer(9000);
    CBandPass body(5200, 0.5);
    for (size_t i = 0; i < out.size(); i++) {
        double t = i / kRate;
        double x = 0.5 * MetalBank(t, 520) + 0.7 * noise.Next();
        double bright = lowCut.HighPass(x);
        // A bright wash that still rings when the sample ends.
        double env = 0.3 * Decay(t, 0.05) + 0.7 * Decay(t, 0.9);
        out[i] = (0.7 * bright + 0.5 * body.Process(x) - 0.2 * shimmer.LowPass(bright)) * env;
    }
}

// A tambourine: a shake of several jingle hits, each a burst of high
// metallic noise.
void Tambourine(Buffer& out)
{
    static const double aHit[4] = {0.0, 0.018, 0.041, 0.07};
    static const double aLevel[4] = {1.0, 0.7, 0.55, 0.35};
    CNoise noise(31);
    CBandPass jingleA(7200, 4.0), jingleB(9300, 4.0), jingleC(5600, 3.0);
    COnePole lowCut(4000);
    for (size_t i = 0; i < out.size(); i++) {
        double t = i / kRate;
        double env = 0;
        for (int h = 0; h < 4; h++)
            if (t >= aHit[h])
                env += aLevel[h] * Decay(t - aHit[h], 0.045);
        double n = lowCut.HighPass(noise.Next() + 0.3 * MetalBank(t, 2100));
        out[i] = (jingleA.Process(n) + jingleB.Process(n) + 0.6 * jingleC.Process(n)) * env;
    }
}

// Two detuned partials near 540 and 800 Hz through a band-pass, with the
// bell's quick first decay and longer ring.
void Cowbell(Buffer& out)
{
    CBandPass band(680, 1.6);
    for (size_t i = 0; i < out.size(); i++) {
        double t = i / kRate;
        double a = std::sin(2.0 * kPi * 540 * t) >= 0 ? 1.0 : -1.0;
        double b = std::sin(2.0 * kPi * 800 * t) >= 0 ? 1.0 : -1.0;
        out[i] = band.Process(0.5 * (a + b)) * (0.6 * Decay(t, 0.012) + 0.4 * Decay(t, 0.09));
    }
}

void FingerSnap(Buffer& out)
{
    CNoise noise(43);
    CBandPass band(2600, 1.8);
    COnePole lowCut(1200);
    for (size_t i = 0; i < out.size(); i++) {
        double t = i / kRate;
        out[i] = band.Process(lowCut.HighPass(noise.Next())) * Decay(t, 0.0035);
    }
}

} // namespace

bool SynthesizeDrum(const std::string& strName, std::vector<double>& out)
{
    if (strName == "DANCEKIK")
        Kick({160, 52, 0.025, 0.16, 0.7, 0.004, 4000, 2.2, 1}, out);
    else if (strName == "MELLKIK")
        Kick({105, 58, 0.04, 0.09, 0.25, 0.003, 1200, 1.0, 2}, out);
    else if (strName == "METALKIK")
        Kick({220, 62, 0.018, 0.13, 1.2, 0.006, 7000, 4.5, 3}, out);
    else if (strName == "RAPKIK")
        Kick({130, 44, 0.05, 0.12, 0.35, 0.003, 2500, 1.4, 4}, out);
    else if (strName == "ROCKKIK")
        Kick({140, 64, 0.03, 0.11, 0.9, 0.008, 3500, 1.8, 5}, out);
    else if (strName == "DANCESNARE")
        Snare({190, 0.05, 2.2, 0.14, 1500, 9000, 0.3, 6}, out);
    else if (strName == "METALSNARE")
        Snare({240, 0.07, 2.6, 0.1, 2500, 10000, 0.6, 7}, out);
    else if (strName == "RAPSNARE")
        Snare({175, 0.03, 2.2, 0.05, 1000, 7000, 0.5, 8}, out);
    else if (strName == "ROCKSNARE")
        Snare({205, 0.08, 2.2, 0.12, 800, 8000, 0.25, 9}, out);
    else if (strName == "CONGA1")
        Membrane({235, 215, 0.02, 0.11, 0.35, 0.15, 12}, out);
    else if (strName == "CONGA2")
        Membrane({330, 300, 0.015, 0.07, 0.3, 0.2, 13}, out);
    else if (strName == "CONGA3")
        Membrane({460, 410, 0.01, 0.035, 0.4, 0.6, 14}, out);
    else if (strName == "DUMBEK")
        Membrane({190, 140, 0.03, 0.06, 0.25, 0.3, 15}, out);
    else if (strName == "ROCKTOM2")
        Membrane({165, 120, 0.08, 0.2, 0.3, 0.25, 16}, out);
    else if (strName == "ROCKTOM3")
        Membrane({120, 88, 0.09, 0.24, 0.3, 0.25, 17}, out);
    else if (strName == "CLOSEHAT")
        CloseHat(out);
    else if (strName == "HICRASH")
        Crash(out);
    else if (strName == "TAMBORINE")
        Tambourine(out);
    else if (strName == "COWBELL")
        Cowbell(out);
    else if (strName == "FINGERSNAP")
        FingerSnap(out);
    else
        return false;
    return true;
}

void FinishDrum(std::vector<double>& samples)
{
    // Fade in over half a millisecond (keeps the attack, loses the step)
    // and out over the last few milliseconds.
    size_t n = samples.size();
    size_t nIn = std::min<size_t>(11, n / 4);
    size_t nOut = std::min<size_t>((size_t)(0.004 * kRate), n / 4);
    for (size_t i = 0; i < nIn; i++)
        samples[i] *= (double)i / nIn;
    for (size_t i = 0; i < nOut; i++)
        samples[n - 1 - i] *= 0.5 - 0.5 * std::cos(kPi * (double)i / nOut);
    double dPeak = 0;
    for (double x : samples)
        dPeak = std::max(dPeak, std::fabs(x));
    double dTarget = std::pow(10.0, -1.0 / 20.0);
    if (dPeak > 0)
        for (double& x : samples)
            x *= dTarget / dPeak;
}
