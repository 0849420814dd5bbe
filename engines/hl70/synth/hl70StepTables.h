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
// Each band's pair is built once per process, when first asked for (band 0 at the first
// instance's preparation, another band when a rate in it is first met: prepareForRate, which the
// plug-in calls off the audio thread before the rate reaches the core), and shared by every
// instance; a rate change then only selects. Two threads may ask at once.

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

    // 0, or 1 when the memory for band 0 could not be had (nothing is then held).
    int build();
    void release() noexcept;
    bool isBuilt() const noexcept { return built; }

    // Builds the process's pair of the band of a rate unless it exists; false when the memory
    // could not be had.
    static bool prepareForRate(float rate) noexcept;

    // The band for a rate in Hz.
    static int bandFor(float rate) noexcept
    {
        return rate <= 44100.0f ? 0 : (rate <= 48000.0f ? 1 : 2);
    }
    // The band's shape and its pair, built here unless prepareForRate() built it; null steps
    // before build() or when the memory could not be had.
    Band band(int index) const noexcept;

private:
    bool built = false;
};
} // namespace hl70
