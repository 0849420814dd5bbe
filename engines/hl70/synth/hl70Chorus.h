#pragma once

// Engine C's stereo chorus on the effect send: the send summed to mono, band-passed (1 kHz,
// 2 kHz wide), through two cascaded modulated delay lines, spread to left and right with
// opposite modulation over a 0.6 dry part. Mode 0 is the fast tremolo-like setting (LFOs at
// speed + 2 Hz), any other mode the slow chorus (0.1 x speed Hz). The lines use engine C's
// quadratic B-spline read.
//
// Life: prepare() allocates (before any render); configure() and setSampleRate() between
// blocks; process() on the audio thread.

#include "engines/shared/bxmDelayLine.h"
#include "engines/shared/solvSweepOsc.h"

namespace hl70
{

// Engine C's fourth read of the shared delay line: the quadratic B-spline over the samples j,
// j + 1 and j + 2 behind the newest, 0.5 (1 - f)^2 s0 + (0.5 + f - f^2) s1 + 0.5 f^2 s2; a
// distance of exactly 0 reads the newest sample itself.
struct hl70QuadraticRead
{
    static float read(const float* at, float f, float distanceMs) noexcept
    {
        if (distanceMs == 0.0f)
            return at[0];
        const float g = 1.0f - f;
        return 0.5f * g * g * at[0] + (0.5f + f - f * f) * at[-1] + 0.5f * f * f * at[-2];
    }
};

class hl70Chorus
{
public:
    static constexpr float kLineMs = 1000.0f;

    // sine: a periodic table of `length` entries (a power of two) plus a guard entry, owned by
    // the caller. 0 on success; 1 without a table or when an allocation fails.
    int prepare(float rate, int blockSize, const float* sine, int length);
    void release() noexcept;
    void setSampleRate(float rate) noexcept;
    void configure(int mode, float speed, float depth) noexcept;
    void process(const float* leftIn, int count, const float* rightIn, float* leftOut,
                 float* rightOut) noexcept;
    void clear() noexcept;

    float depthTarget() const noexcept { return target; }
    void setDepthForTest(float d) noexcept { depth = target = d; }

private:
    void designBandPass(float rate) noexcept;

    shared_synth::bxmDelayLine<hl70QuadraticRead> line1;
    shared_synth::bxmDelayLine<hl70QuadraticRead> line2;
    // Stepped once per sample, on the caller's sine table.
    shared_synth::solvSweepOsc lfo1;
    shared_synth::solvSweepOsc lfo2;
    float c = 0.0f;
    int mode = 1;
    float depth = 0.5f;
    float target = 1.0f;
    double b0 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
};
} // namespace hl70
