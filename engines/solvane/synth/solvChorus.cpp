#include "engines/solvane/synth/solvChorus.h"
#include "engines/shared/VectorClones.h"

#include "engines/shared/SynthHelpers.h"

#include <algorithm>
#include <cmath>

namespace solvane
{

namespace
{
constexpr float kSweep2Ratio = 0.707106f;
constexpr float kSweep3Ratio = 0.353553f;
constexpr float kStereoDepthScale = 0.25f;
constexpr float kStereoMs = 50.0f;
constexpr float kAllocatedRate = 96000.0f; // the line's own sizing (samples per ms x 1000)
constexpr float kLineMarginMs = 1.0f;
} // namespace

int solvChorus::sizeLines(float r) noexcept
{
    // The line holds kLineMs at 96000 Hz; above that rate it grows so kLineMs still fits.
    // The line reads at most its length less 3 samples; the margin lets the longest time fit.
    const float ms =
        (r > kAllocatedRate ? kLineMs * (r / kAllocatedRate) : kLineMs) + kLineMarginMs;
    if (ms == lineMsAllocated && lineBoth.isAllocated())
        return 0;
    lineMsAllocated = 0.0f;
    if (lineBoth.allocate(r, ms) != 0)
    {
        lineBoth.release();
        return 1;
    }
    lineMsAllocated = ms;
    return 0;
}

int solvChorus::prepare(float sampleRate, const float* sine, int sineLength)
{
    release();
    k = 1.0f - std::exp(-1.0f / (kSmoothingMs * (sampleRate * 0.001f)));
    wetTarget = wet = 0.5f;
    dryTarget = dry = 0.5f;
    depthTarget = depth = 0.5f;
    delayTarget = delay = 5.0f;
    taps = 0;
    stereoDepth = 0.1f;
    m1 = m2 = m3 = 0.0f;
    oL = oR = 0.0f;
    if (sizeLines(sampleRate) != 0)
        return 1;
    lineBoth.setInterpolation(shared_synth::bxmDelayLine<>::kFourth);
    for (shared_synth::solvSweepOsc& s : sweeps)
    {
        if (s.prepare(sampleRate, 1, sine, sineLength) != 0)
        {
            release();
            return 1;
        }
        s.setFrequency(kStartFrequency);
    }
    return 0;
}

void solvChorus::release() noexcept
{
    lineBoth.release();
    lineMsAllocated = 0.0f;
    for (shared_synth::solvSweepOsc& s : sweeps)
        s.release();
}

void solvChorus::setSampleRate(float sampleRate) noexcept
{
    if (!(sampleRate > 0.0f))
        return;
    // A fresh line reads with code 4, the chorus's own.
    if (sweeps[0].isPrepared())
        sizeLines(sampleRate);
    lineBoth.setRate(sampleRate);
    for (shared_synth::solvSweepOsc& s : sweeps)
        s.setRate(sampleRate);
}

void solvChorus::settings(const Settings& s) noexcept
{
    wetTarget = s.mix;
    dryTarget = 1.0f - s.mix;
    taps = s.taps;
    delayTarget = s.delay;
    depthTarget = std::min(s.depth, 1.0f);
    sweeps[0].setFrequency(s.rate);
    sweeps[1].setFrequency(s.rate * kSweep2Ratio);
    sweeps[2].setFrequency(s.rate * kSweep3Ratio);
    stereoDepth = s.stereoDepth * kStereoDepthScale;
    sweeps[3].setFrequency(s.stereoRate);
}

void solvChorus::clear() noexcept
{
    lineBoth.clear();
}

WAVORIUM_AVX2_CLONES void solvChorus::process(float* left, float* right, int count) noexcept
{
    for (int j = 0; j < count; ++j)
    {
        wet += (wetTarget - wet) * k;
        dry += (dryTarget - dry) * k;
        depth += (depthTarget - depth) * k;
        delay += (delayTarget - delay) * k;
        const float x = shared_synth::flushTiny((left[j] + right[j]) * 0.5f);
        // Both channels delay the same mono signal: one line serves both, each channel reading
        // at its own distances.
        lineBoth.push(x);
        // The line limits every distance to what it holds (0 .. its length), so no setting
        // reads outside it.
        float dL = lineBoth.read(m1 * delay + oL);
        float dR = lineBoth.read(m1 * delay + oR);
        if (taps != 0)
        {
            dL += lineBoth.read(m2 * delay + oL);
            dR += lineBoth.read(m2 * delay + oR);
            if (taps != 1)
            {
                dL += lineBoth.read(m3 * delay + oL);
                dR += lineBoth.read(m3 * delay + oR);
                sweeps[2].step();
                m3 = sweeps[2].factor(depth);
            }
            sweeps[1].step();
            m2 = sweeps[1].factor(depth);
        }
        sweeps[0].step();
        m1 = sweeps[0].factor(depth);
        left[j] = dry * left[j] + wet * dL;
        right[j] = dry * right[j] + wet * dR;
        const float e = sweeps[3].step();
        const float s = stereoDepth * kStereoMs;
        oL = s * (e + 1.0f);
        oR = s - e * s;
    }
}

} // namespace solvane
