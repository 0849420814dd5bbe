#pragma once

// One channel of the 2x interpolator and decimator around a nonlinearity (the soft clipper, the
// ring modulator's product). Both directions use the same symmetric 66-tap lowpass (two phases
// of 33 taps; its taps add up to about 1.0063), run in double precision over float rings.
//
// Each ring holds 512 floats and every value is written twice, at the write index (256..511) and
// 256 below it, so the newest 256 values always lie contiguously behind the write index and the
// convolutions need no wrap test.
//
// Small-signal response of interpolate-then-decimate: a delay of 31.5 samples at the base rate
// and a DC gain of about 1.0135 (2 x the odd taps 1..63, about 1.0071, times the full filter).
//
// The state is a plain value (no allocation): the owner keeps one per channel or voice. All-zero
// bytes are the reset state, so an array of them taken as zeroed memory from the system
// (ZeroedArray) needs no reset and costs nothing until a voice first renders. All operations are
// noexcept; one thread at a time (the audio thread while rendering).

namespace shared_synth
{

class Resampler2x
{
public:
    static constexpr int kTaps = 66;
    static constexpr int kRingSize = 512;
    static constexpr int kHalfRing = kRingSize / 2;

    // The lowpass h[0..65].
    static const float kFilter[kTaps];

    Resampler2x() noexcept { reset(); }

    void reset() noexcept;

    // One base-rate sample in, two 2x-rate samples out (the earlier first).
    void interpolate(float x, float& first, float& second) noexcept;
    // Two 2x-rate samples in (the earlier first), one base-rate sample out.
    float decimate(float first, float second) noexcept;

private:
    float interpolationRing[kRingSize];
    float decimationRing[kRingSize];
    // The write indices less kHalfRing (0..255), so that zero is where a reset leaves them.
    int interpolationOffset;
    int decimationOffset;
};
} // namespace shared_synth
