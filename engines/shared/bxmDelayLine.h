#pragma once

// The sample memory of the chorus and delay effects of engines A, B and C: a circular buffer
// written one sample at a time and read at a distance in milliseconds behind the newest sample.
//
// Every sample is stored twice, L apart, in 2L floats, so the newest L samples always lie
// contiguously behind the write position and a read never tests for a wrap. L is the maximum
// delay in ms times 96 (the line is sized for 96000 Hz, whatever the running rate).
//
// Reads by interpolation code: 1 linear (and any code not listed), 2 all-pass, 4 the owner's
// fourth read (the FourthRead strategy; by default the sign-inverted quadratic spline centred
// one sample back that engine B's effects use), 5 nearest. A distance is limited to 0..L - 3
// samples before it is read: at rates above 96000 Hz, or when an owner asks for more than the
// line holds or for a negative distance, the read lands on the nearest end of the line instead
// of before the buffer.
//
// FourthRead is a type with
//     static float read(const float* at, float f, float distanceMs) noexcept;
// where at[0] is the sample j behind the newest, at[-1], at[-2] and at[-3] the ones further
// back, f the fraction of the distance in samples (0 <= f < 1) and distanceMs the distance the
// owner asked for.
//
// Life: allocate() (message thread, before any render) is the only allocation and reports a
// failure; clear() zeroes; push() and read() are noexcept and run on the audio thread. Before
// allocation a push is ignored and a read gives 0. The samples start as untouched zero pages
// (see ZeroedArray), and a clear writes zeros only over what was pushed since the line was last
// zeroed (see RingSpan): a line whose effect never runs stays out of resident memory, and a
// clear at a preset change faults in no page.

#include "engines/shared/RingSpan.h"
#include "engines/shared/SynthHelpers.h"
#include "engines/shared/ZeroedArray.h"

#include <algorithm>
#include <cstddef>

namespace shared_synth
{

// -(0.5 (1 - f)^2 s[0] + (0.5 + f - f^2) s[-1] + 0.5 f^2 s[-2]): the weights add up to -1, so a
// constant c reads as -c.
struct InvertedSplineRead
{
    static float read(const float* at, float f, float /*distanceMs*/) noexcept
    {
        const float g = 1.0f - f;
        return -(0.5f * g * g * at[0] + (0.5f + f - f * f) * at[-1] + 0.5f * f * f * at[-2]);
    }
};

template <typename FourthRead = InvertedSplineRead>
class bxmDelayLine
{
public:
    static constexpr int kSamplesPerMsAllocated = 96;
    static constexpr int kMinimumLength = 4;       // the clamp needs 0..L - 3 to hold a sample
    static constexpr int kMaximumLength = 1 << 28; // 2^29 floats, 2 GiB
    static constexpr int kLinear = 1;
    static constexpr int kAllpass = 2;
    static constexpr int kFourth = 4;
    static constexpr int kNearest = 5;

    bxmDelayLine() = default;
    bxmDelayLine(const bxmDelayLine&) = delete;
    bxmDelayLine& operator=(const bxmDelayLine&) = delete;

    // Room for maximumMs milliseconds at 96000 Hz (at least kMinimumLength samples), zeroed, at
    // rate Hz; interpolation code 4. 0 on success; 1 when the samples could not be allocated or
    // maximumMs asks for more than kMaximumLength samples (the line is then unallocated and the
    // owner's construction should fail).
    int allocate(float rate, float maximumMs)
    {
        release();
        const float wanted = maximumMs * static_cast<float>(kSamplesPerMsAllocated);
        // Also refuses NaN; a length past kMaximumLength would overflow the indices.
        if (!(wanted <= static_cast<float>(kMaximumLength)))
            return 1;
        length =
            wanted > static_cast<float>(kMinimumLength) ? static_cast<int>(wanted) : kMinimumLength;
        if (!samples.allocate(2 * static_cast<size_t>(length)))
        {
            length = 0;
            return 1;
        }
        last = length;
        next = length;
        mirror = 0;
        zeroedAt = 0;
        laps = 0;
        allpassState = 0.0f;
        interpolation = kFourth;
        setRate(rate);
        return 0;
    }

    void release() noexcept
    {
        samples.release();
        length = 0;
    }

    // Rate in Hz; the line keeps its length.
    void setRate(float rate) noexcept
    {
        sampleRate = rate;
        samplesPerMs = rate * 0.001f;
    }

    void setInterpolation(int code) noexcept { interpolation = code; }

    void clear() noexcept
    {
        if (samples)
        {
            // Both copies of what was pushed since the last zeroing, L apart.
            const int count = pushedSinceZeroed();
            zeroRingSpan(samples.get(), length, zeroedAt, count);
            zeroRingSpan(samples.get() + length, length, zeroedAt, count);
        }
        zeroedAt = mirror;
        laps = 0;
        allpassState = 0.0f;
    }

    void push(float value) noexcept
    {
        if (!samples)
            return;
        float* s = samples.get();
        s[next] = value;
        s[mirror] = value;
        last = next;
        ++next;
        ++mirror;
        if (next == 2 * length)
        {
            next = length;
            mirror = 0;
            laps += laps < 2 ? 1 : 0;
        }
    }

    // The sample distanceMs behind the newest (0 reads the newest), by the interpolation code.
    float read(float distanceMs) noexcept
    {
        if (!samples)
            return 0.0f;
        float a = samplesPerMs * distanceMs;
        const float longest = static_cast<float>(length - 3);
        // Also maps NaN to 0.
        a = a > 0.0f ? a : 0.0f;
        a = a < longest ? a : longest;
        const int j = static_cast<int>(a);
        const float f = a - static_cast<float>(j);
        const float* at = samples.get() + (last - j);
        switch (interpolation)
        {
        case kNearest:
            return at[0];
        case kFourth:
            return FourthRead::read(at, f, distanceMs);
        case kAllpass:
        {
            const float y = (1.0f - f) * (at[0] - allpassState) + at[-1];
            allpassState = flushTiny(y);
            return y;
        }
        default:
            return (1.0f - f) * at[0] + f * at[-1];
        }
    }

    bool isAllocated() const noexcept { return static_cast<bool>(samples); }
    int getLength() const noexcept { return length; }
    int getInterpolation() const noexcept { return interpolation; }
    float getRate() const noexcept { return sampleRate; }
    float getSamplesPerMs() const noexcept { return samplesPerMs; }

private:
    // From the write position at the last zeroing and the returns to the line's start since:
    // counted at the wrap, so that a push costs nothing more.
    int pushedSinceZeroed() const noexcept
    {
        if (laps == 0)
            return mirror - zeroedAt;
        if (laps == 1 && mirror < zeroedAt)
            return length - zeroedAt + mirror;
        return length;
    }

    ZeroedArray<float> samples;
    int length = 0;
    int zeroedAt = 0; // the lower copy's write index when the line was last zeroed
    int laps = 0;     // the write index's returns to 0 since then (2: at least two)
    int last = 0;
    int next = 0;
    int mirror = 0;
    float sampleRate = 44100.0f;
    float samplesPerMs = 44.1f;
    float allpassState = 0.0f;
    int interpolation = kFourth;
};
} // namespace shared_synth
