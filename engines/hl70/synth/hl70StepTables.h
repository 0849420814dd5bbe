#pragma once

// The band-limited unit steps of engine C's oscillators, one pair per rate band:
//
//   band  rates           oversampling F  length L  span L / F (output samples)
//   0     up to 44100 Hz  512             16384     32
//   1     up to 48000 Hz  1024            34950     34
//   2     above 48000 Hz  2048            40400     19
//
// Entry j of a table is the step's value at (j - L / 2) / F output samples from the step: 0 at
// the start, 0.5 at the centre, 1 at the end. Each step is the running sum of a windowed sinc
// sampled F times per output sample, normalised to end at exactly 1:
//   table A (pulse and the triangle's pulse): cutoff 0.45 x rate, Blackman window;
//   table B (sawtooth): cutoff 0.48 x rate, a flatter Kaiser window (beta 5), which rings more
//   and keeps more of the top octave.
// Built for all three bands (about 0.7 MB) once per process, at the first instance's
// preparation, and shared by every instance; a rate change only selects.

namespace hl70
{

class hl70StepTables
{
public:
    static constexpr int kBands = 3;

    struct Band
    {
        int oversampling = 0;
        int length = 0;        // L, even
        int zeroCrossings = 0; // L / F
        const float* stepA = nullptr;
        const float* stepB = nullptr;
    };

    // 0, or 1 when the memory could not be had (nothing is then held).
    int build();
    void release() noexcept;
    bool isBuilt() const noexcept { return storage != nullptr; }

    // The band for a rate in Hz.
    static int bandFor(float rate) noexcept
    {
        return rate <= 44100.0f ? 0 : (rate <= 48000.0f ? 1 : 2);
    }
    const Band& band(int index) const noexcept
    {
        return bands[index < 0 ? 0 : (index > 2 ? 2 : index)];
    }

private:
    const float* storage = nullptr; // the process's shared tables, once built
    Band bands[kBands];
};
} // namespace hl70
