#pragma once

// Arctangent saturation at twice the sample rate, for 32 voices: each sample is interpolated to
// two (Resampler2x), each of those goes through a tabulated arctangent, and the pair is decimated
// back. The mixer channels, the amplifiers and the ring modulator of engine B and engine A's soft
// distortion each own one clipper and call it per voice.
//
// The arctangent table (16384 entries, atan((i - 8192) / 819.2), covering -10..10) is shared by
// every clipper of the process: the first construct() builds it, the last clipper's release()
// (or destruction) frees it. Inputs at or beyond +-10 read the first or the last entry; an input
// just below 10, whose interpolation would need the entry after the last, reads the last entry.
//
// Threads: construct() and release() run on the message thread while no render uses any clipper
// (they take a lock around the shared table's count); clip() and reset() are noexcept, lock
// nothing and run on the audio thread. The voice is clamped to 0..31.

#include "engines/shared/Resampler2x.h"
#include "engines/shared/ZeroedArray.h"

#include <cstdint>

namespace shared_synth
{

class SoftClipper
{
public:
    static constexpr int kVoices = 32;
    static constexpr int kTableSize = 16384;
    static constexpr int kTableCentre = 8192;
    static constexpr double kTableScale = 819.2; // entries per unit of input
    static constexpr float kInputLimit = 10.0f;

    SoftClipper() = default;
    ~SoftClipper() { release(); }
    SoftClipper(const SoftClipper&) = delete;
    SoftClipper& operator=(const SoftClipper&) = delete;

    // Allocates the voices' rings (zero pages from the system, touched only as voices render)
    // and takes a share of the arctangent table, building
    // it when this is the first clipper. 0 on success, 1 when either allocation failed (what was
    // taken is given back).
    int construct();
    // Gives back the rings and the share of the table. Safe to call twice.
    void release() noexcept;

    void setSampleRate(float rate) noexcept { sampleRate = rate; }
    float getSampleRate() const noexcept { return sampleRate; }

    // count samples of buffer in place, through voice's own rings (carried over between calls).
    // Does nothing before construct().
    void clip(float* buffer, int count, int voice) noexcept;
    // Zeroes voice's rings; the other voices keep theirs. Rings nothing was clipped through
    // since they were last zero are not written (their pages stay untouched).
    void reset(int voice) noexcept;

    // The tabulated arctangent of x, as clip() applies it; 0 while no table exists.
    float lookup(float x) const noexcept;

    // How many clippers hold a share of the table (0 when it does not exist).
    static int tableUsers() noexcept;

private:
    ZeroedArray<Resampler2x> voices;
    const float* table = nullptr;
    float sampleRate = 44100.0f;
    float tableFirst = 0.0f;
    float tableLast = 0.0f;
    uint32_t clippedVoices = 0; // bit v: voice v's rings may hold more than zeros
};
} // namespace shared_synth
