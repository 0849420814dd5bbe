#pragma once

// Engine C's ring modulator: a block of audio, in place, times a table carrier, cross-faded
// with the dry signal by the depth (wet = depth^2, dry = (1 - depth)^2), at twice the sample
// rate (the shared 2x interpolator and decimator around the product). Its own attack/decay
// envelope, stepped once per block, sweeps the carrier: frequency = min(12000, base^(amount x
// e) x speed), the base being the smallest power of two that takes the speed above 12 kHz.
//
// Life: init() before any render; settings, trigger and release between blocks; process() on
// the audio thread.

#include "engines/shared/Resampler2x.h"

namespace hl70
{

class hl70RingMod
{
public:
    static constexpr float kMaxCarrier = 12000.0f;
    static constexpr float kMinSpeed = 0.01f; // Hz, half the commanded speed

    struct Settings
    {
        float speed = 200.0f; // Hz (commanded; the carrier runs at half of it)
        float depth = 1.0f;   // 0 dry .. 1 ring modulation
        float attackMs = 0.0f;
        float decayMs = 0.0f;
        float sweep = 0.0f; // exponent scale of the sweep
    };

    // carrier: a periodic table of `length` entries plus one guard entry, owned by the caller.
    int init(float rate, int blockLength, const float* carrier, int length) noexcept;
    void setSampleRate(float rate) noexcept;
    // Code 34.
    void configure(const Settings& settings) noexcept;
    // Code 35: starts the envelope unless it is already triggered.
    void trigger() noexcept;
    // Code 36.
    void releaseGate() noexcept;
    void process(int count, float* buffer) noexcept;

    float sweepBase() const noexcept { return base; }
    float halfSpeed() const noexcept { return speed; }
    float carrierFrequency() const noexcept { return frequency; }
    float envelope() const noexcept { return e; }

private:
    shared_synth::Resampler2x resampler;
    const float* table = nullptr;
    int tableLength = 8192;
    float rate = 44100.0f;
    float samplesPerMs = 44.1f;
    float oversampledPeriod = 1.0f / 88200.0f;
    int block = 44;
    float phase = 0.0f;
    float increment = 0.0f;
    float speed = 100.0f;
    float base = 16.0f;
    float sweep = 0.0f;
    float frequency = 100.0f;
    float e = 0.0f;
    bool triggered = false;
    bool decaying = false;
    float attackCoefficient = 1.0f;
    float decayCoefficient = 1.0f;
    float releaseCoefficient = 0.0f;
    float depthTarget = 1.0f;
    float depth = 1.0f;
    float depthCoefficient = 0.0f;
    float attackMs = 0.0f;
    float decayMs = 0.0f;
};
} // namespace hl70
