// Small building blocks for synthesising drums: a seeded noise source,
// one-pole and biquad filters, envelopes. Everything is deterministic.
#pragma once

#include <cmath>
#include <cstdint>

const double kRate = 22050.0;
const double kPi = 3.14159265358979323846;

class CNoise
{
public:
    explicit CNoise(uint32_t nSeed) : m_nState(nSeed ? nSeed : 1) {}
    // White noise in -1..1.
    double Next()
    {
        m_nState ^= m_nState << 13;
        m_nState ^= m_nState >> 17;
        m_nState ^= m_nState << 5;
        return (double)m_nState / 2147483648.0 - 1.0;
    }

private:
    uint32_t m_nState;
};

class COnePole
{
public:
    // Low-pass at dCutoff Hz; HighPass gives the complement.
    explicit COnePole(double dCutoff) : m_dA(std::exp(-2.0 * kPi * dCutoff / kRate)), m_dY(0) {}
    double LowPass(double x) { return m_dY = x + m_dA * (m_dY - x); }
    double HighPass(double x) { return x - LowPass(x); }

private:
    double m_dA, m_dY;
};

// A band-pass biquad (constant peak gain) at dFreq Hz with quality dQ.
class CBandPass
{
public:
    CBandPass(double dFreq, double dQ)
    {
        double w = 2.0 * kPi * dFreq / kRate, alpha = std::sin(w) / (2.0 * dQ), a0 = 1.0 + alpha;
        m_b0 = alpha / a0;
        m_a1 = -2.0 * std::cos(w) / a0;
        m_a2 = (1.0 - alpha) / a0;
    }
    double Process(double x)
    {
        double y = m_b0 * x - m_b0 * m_x2 - m_a1 * m_y1 - m_a2 * m_y2;
        m_x2 = m_x1;
        m_x1 = x;
        m_y2 = m_y1;
        m_y1 = y;
        return y;
    }

private:
    double m_b0, m_a1, m_a2, m_x1 = 0, m_x2 = 0, m_y1 = 0, m_y2 = 0;
};

inline double Decay(double t, double dTau)
{
    return std::exp(-t / dTau);
}

// A sine whose frequency glides from dStart to dEnd with time constant dTau.
class CGlide
{
public:
    CGlide(double dStart, double dEnd, double dTau) : m_dStart(dStart), m_dEnd(dEnd), m_dTau(dTau), m_dPhase(0) {}
    double Next(double t)
    {
        double f = m_dEnd + (m_dStart - m_dEnd) * Decay(t, m_dTau);
        m_dPhase += 2.0 * kPi * f / kRate;
        return std::sin(m_dPhase);
    }

private:
    double m_dStart, m_dEnd, m_dTau, m_dPhase;
};
