#pragma once

// Engine A's soft distortion: the shared arctangent clipper at twice the sample rate
// (shared_synth::SoftClipper), one state per voice for 32 voices. Small signals pass with the
// clipper's small-signal gain (about 1.0135, the 2x interpolation and decimation together) and
// a delay of 31.5 samples; large ones saturate at about +-1.47.
//
// Life: prepare() (message thread) is the only allocation; process() and reset() are noexcept
// and run on the audio thread.

#include "engines/shared/SoftClipper.h"

namespace solvane
{

class solvSoftDist
{
public:
    // 0, or 1 when the rings or the shared table could not be allocated.
    int prepare() { return clipper.construct(); }
    void release() noexcept { clipper.release(); }

    // count samples of the voice (clamped to 0..31) in place.
    void process(int voice, float* samples, int count) noexcept
    {
        clipper.clip(samples, count, voice);
    }
    void reset(int voice) noexcept { clipper.reset(voice); }

private:
    shared_synth::SoftClipper clipper;
};

} // namespace solvane
