#pragma once

// Twice the rate around the voice filter at low host rates, a block at a time. The ladder and
// the state-variable responses are voiced at 44.1 kHz: their cutoff ceiling stands under half
// the rate they run at, and their own half-band decimator colours the top octaves by where
// they lie against that rate. Run at 22.05 kHz directly, the ceiling halved to 10 kHz and the
// decimator's dip moved down into the partials of the middle of the keyboard (some 1 dB less
// level on a bright sound); run here on a 44.1 kHz signal, they give what they give there.
//
// Both directions use one symmetric lowpass of 66 taps, fitted for this pair (the pair passes
// 0 to 0.365 of the base rate within 0.03 dB, over 75 dB down from 0.5), trimmed to a DC gain
// of 1, summed in floats (a sum's rounding lies some 130 dB under the signal). A general
// resampler's lowpass rippled 0.1 dB each way, and the pair took up to 0.23 dB off the
// partials of the middle of the keyboard. Delay of the pair: about 32 samples at the base rate
// (1.5 ms at 22.05 kHz).
//
// State: the input's last 31 samples and the twice-rate signal's last 64, both zero after
// reset. Audio thread; noexcept; no allocation.

#include "engines/dovrel/synth/DovrelModule.h"

namespace dovrel
{

class FilterOversampler
{
public:
    static constexpr int kFactor = 2;
    static constexpr int kUpSize = kFactor * kBlockSize;

    FilterOversampler() noexcept { reset(); }

    void reset() noexcept;
    // kBlockSize base-rate samples into kUpSize samples at twice the rate.
    void interpolate(const float* input, float* up) noexcept;
    // kUpSize twice-rate samples into kBlockSize base-rate samples.
    void decimate(const float* up, float* output) noexcept;

private:
    static constexpr int kInputHistory = 31;
    static constexpr int kUpHistory = 64;
    float inputHistory[kInputHistory];
    float upHistory[kUpHistory];
};
} // namespace dovrel
