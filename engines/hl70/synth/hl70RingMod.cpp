/*
 * Multiplies a block by an interpolated table oscillator at twice the sample rate and mixes in the
 * unmultiplied signal. configure turns the settings into speed, base and coefficients; process
 * steps the envelope, carrier frequency and depth once per call, then holds them for the whole
 * block. Envelope level, phase and resampler state carry over between calls. Until an init
 * succeeds, process leaves the buffer untouched.
 */
#include "engines/hl70/synth/hl70RingMod.h"

#include <cmath>

namespace hl70
{

int hl70RingMod::init(float newRate, int blockLength, const float* carrier, int length) noexcept
{
    if (carrier == nullptr || length < 2)
        return 1;
    table = carrier;
    tableLength = length;
    block = blockLength;
    resampler.reset();
    phase = 0.0f;
    speed = 100.0f;
    base = 16.0f;
    sweep = 0.0f;
    e = 0.0f;
    triggered = false;
    decaying = false;
    attackCoefficient = 1.0f;
    decayCoefficient = 1.0f;
    depthTarget = 1.0f;
    depth = 1.0f;
    setSampleRate(newRate);
    return 0;
}

void hl70RingMod::setSampleRate(float newRate) noexcept
{
    rate = newRate;
    samplesPerMs = newRate / 1000.0f;
    oversampledPeriod = 1.0f / (2.0f * newRate);
    depthCoefficient = 1.0f - std::exp(-1.0f / (3e-6f * newRate));
    // Worked out per block, so block must be set before this runs: 44 samples at 44100 Hz give 1 -
    // exp(-44 / 441), about 0.095.
    releaseCoefficient = 1.0f - std::exp(-static_cast<float>(block) / (0.01f * newRate));
    attackCoefficient =
        attackMs < 0.01f ? 1.0f : 1.0f - std::exp(-1.0f / (attackMs * samplesPerMs));
    decayCoefficient = 1.0f - std::exp(-1.0f / (std::fmax(decayMs, 0.01f) * samplesPerMs));
}

void hl70RingMod::configure(const Settings& s) noexcept
{
    depthTarget = s.depth;
    // The base search needs a positive speed: smaller (or NaN) speeds run at the lowest one.
    speed = s.speed * 0.5f;
    if (!(speed >= kMinSpeed))
        speed = kMinSpeed;
    base = 1.0f;
    // Speed 100 reaches 6400 at 64 and 12800 at 128, so base becomes 128. The lower limit on speed
    // keeps this loop finite.
    while (!(speed * base > kMaxCarrier))
        base *= 2.0f;
    attackMs = s.attackMs;
    decayMs = s.decayMs;
    attackCoefficient =
        attackMs < 0.01f ? 1.0f : 1.0f - std::exp(-1.0f / (attackMs * samplesPerMs));
    decayCoefficient = 1.0f - std::exp(-1.0f / (std::fmax(decayMs, 0.01f) * samplesPerMs));
    sweep = s.sweep;
}

void hl70RingMod::trigger() noexcept
{
    if (!triggered)
    {
        triggered = true;
        decaying = false;
    }
}

void hl70RingMod::releaseGate() noexcept
{
    triggered = false;
    decaying = false;
}

void hl70RingMod::process(int count, float* buffer) noexcept
{
    if (table == nullptr)
        return;
    if (triggered)
    {
        if (!decaying)
        {
            if (attackCoefficient == 1.0f)
            {
                e = 1.0f;
                decaying = true;
            }
            else
            {
                // Aiming at 1.1 lets e pass 0.99 after a finite number of blocks, which starts the
                // decay.
                e -= attackCoefficient * (e - 1.1f);
                if (e > 0.99f)
                    decaying = true;
            }
        }
        else
        {
            // Aims below the floor for the same reason; e then rests at 0.01 until releaseGate.
            e -= decayCoefficient * (e + 0.1f);
            if (e < 0.01f)
                e = 0.01f;
        }
    }
    else
    {
        e -= e * releaseCoefficient;
        if (e < 0.0001f)
            e = 0.0f;
    }
    // With speed 100, base 128, sweep 1 and e 0.5 this is 11.3 x 100, about 1131 Hz.
    frequency = std::pow(base, sweep * e) * speed;
    if (!(frequency < kMaxCarrier))
        frequency = kMaxCarrier;
    increment = static_cast<float>(tableLength) * frequency * oversampledPeriod;
    if (std::fabs(depth - depthTarget) > 0.0001f)
        depth += (depthTarget - depth) * depthCoefficient;
    const float wet = depth * depth;
    const float dry = (1.0f - depth) * (1.0f - depth);
    const float wrap = static_cast<float>(tableLength - 1);
    const auto modulate = [&](float x) noexcept
    {
        phase += increment;
        // Phase ends at or below tableLength - 1, so i + 1 reaches the guard entry at most.
        while (phase > wrap)
            phase -= static_cast<float>(tableLength);
        const int i = static_cast<int>(phase);
        const float f = phase - static_cast<float>(i);
        const float carrier = table[i] + f * (table[i + 1] - table[i]);
        return x * (carrier * wet + dry);
    };
    for (int k = 0; k < count; ++k)
    {
        float a = 0.0f;
        float b = 0.0f;
        resampler.interpolate(buffer[k], a, b);
        // a precedes b in time and each call advances the phase, so this order matters.
        a = modulate(a);
        b = modulate(b);
        buffer[k] = resampler.decimate(a, b);
    }
}
} // namespace hl70
