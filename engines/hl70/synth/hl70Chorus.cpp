/*
 * Feeds the averaged send through a band-pass and two delay lines in series, whose read distances
 * swing with two sine sweeps. process does nothing until prepare has succeeded. configure moves
 * the sweep speeds and the depth target only; process then glides depth to that target sample by
 * sample.
 */
#include "engines/hl70/synth/hl70Chorus.h"
#include "engines/shared/VectorClones.h"

#include <cmath>

namespace hl70
{

namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr float kStartHz = 0.015f; // both sweeps until the first configure
} // namespace

int hl70Chorus::prepare(float newRate, int /*blockSize*/, const float* sine, int length)
{
    if (sine == nullptr || length < 2)
        return 1;
    // Block length 1: each step advances the sweeps by one sample.
    if (line1.allocate(newRate, kLineMs) != 0 || line2.allocate(newRate, kLineMs) != 0 ||
        lfo1.prepare(newRate, 1, sine, length) != 0 || lfo2.prepare(newRate, 1, sine, length) != 0)
    {
        release();
        return 1;
    }
    line1.setInterpolation(4);
    line2.setInterpolation(4);
    lfo1.setFrequency(kStartHz);
    lfo2.setFrequency(kStartHz);
    depth = 0.5f;
    target = 1.0f;
    x1 = x2 = y1 = y2 = 0.0;
    setSampleRate(newRate);
    return 0;
}

void hl70Chorus::release() noexcept
{
    line1.release();
    line2.release();
    lfo1.release();
    lfo2.release();
}

// Bilinear design without prewarping. The middle feed-forward coefficient is zero, so process
// leaves that term out. At 44.1 kHz f is about 0.1425 and g 0.0051, which gives b0 0.124, a1
// -1.734 and a2 0.752.
void hl70Chorus::designBandPass(float r) noexcept
{
    const double e = 1.0 / (2.0 * r);
    const double f = 2.0 * kPi * 2000.0 * e;
    const double w = 2.0 * kPi * 1000.0 * e;
    const double g = w * w;
    const double d = 1.0 + f + g;
    b0 = f / d;
    b2 = -b0;
    a1 = 2.0 * (g - 1.0) / d;
    a2 = (1.0 - f + g) / d;
}

void hl70Chorus::setSampleRate(float newRate) noexcept
{
    c = 1.0f - std::exp(-1.0f / (0.2f * newRate));
    line1.setRate(newRate);
    line2.setRate(newRate);
    lfo1.setRate(newRate);
    lfo2.setRate(newRate);
    // Re-designed at every rate, so the band stays at 1 kHz whatever the host runs at.
    designBandPass(newRate);
}

void hl70Chorus::configure(int newMode, float speed, float d) noexcept
{
    mode = newMode;
    // The sweeps hold their frequencies at 1e-6 Hz or more.
    if (mode != 0)
    {
        // A speed of 5 gives 0.5 Hz and 0.055 Hz here, but 7 Hz and 0.77 Hz in mode 0.
        lfo1.setFrequency(0.1f * speed);
        lfo2.setFrequency(0.011f * speed);
        target = d;
    }
    else
    {
        lfo1.setFrequency(speed + 2.0f);
        lfo2.setFrequency(0.11f * (speed + 2.0f));
        target = 0.85f * d;
    }
    if (target > 1.0f)
        target = 1.0f;
}

void hl70Chorus::clear() noexcept
{
    line1.clear();
    line2.clear();
    x1 = x2 = y1 = y2 = 0.0;
}

WAVORIUM_AVX2_CLONES void hl70Chorus::process(const float* leftIn, int count, const float* rightIn,
                                              float* leftOut, float* rightOut) noexcept
{
    if (!line1.isAllocated())
        return;
    for (int i = 0; i < count; ++i)
    {
        depth += (target - depth) * c;
        const float a = lfo1.step() * depth;
        const float b = lfo2.step() * depth;
        // Both inputs are read before either output is written, so the caller may pass the same
        // buffers for both, as hl70Core does.
        const float x = (leftIn[i] + rightIn[i]) * 0.5f;
        double y = b0 * x + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        if (y > -1e-37 && y < 1e-37)
            y = 0.0;
        if (y1 > -1e-30 && y1 < 1e-30)
            y1 = 0.0;
        line1.push(static_cast<float>(y));
        // With sweeps within -1 to 1 and depth at most 1, r stays within 0 to 4: line1 is read
        // 3.17 to 7.43 ms back, line2 1.685 to 4.715 ms.
        const float r = a - b + 2.0f;
        const float t = line1.read(1.065f * r + 3.17f);
        const float u = line2.read(0.7575f * r + 1.685f);
        line2.push(t);
        leftOut[i] = 0.6f * x + (1.0f + 0.8f * a) * u + (1.0f + 0.8f * b) * t;
        rightOut[i] = 0.6f * x + (1.0f - 0.8f * a) * u + (1.0f - 0.8f * b) * t;
    }
}
} // namespace hl70
