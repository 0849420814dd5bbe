#pragma once

// The band-limited unit steps of engine B's oscillators: one table per rate class, sampled M
// times per output sample, about 0 before an edge's instant and 1 after it, the instant placed
// at index L/2. Each is the running integral of a Hann-windowed sinc, made here at start-up:
//
//   rate class  M     L      cutoff (x rate)  window half-width  0.5 crossed
//   <= 44.1k    512   16384  0.495            3.25 samples       0.21 samples after L/2
//   <= 48k      1024  34950  0.495            3.5 samples        0.85 samples before L/2
//   above       2048  40400  0.465            2.25 samples       1.45 samples before L/2
//
// giving overshoots of 1.068, 1.070 and 1.030 and dips of -0.068, -0.070 and -0.030.
//
// Threads: prepare() and build() on any thread but the audio thread (two at once are safe); the
// values are read-only afterwards. Each class's table is made once per process, when the first
// instance needs that class, and shared by every instance, so a table only points at it: an
// instance at 44.1 kHz never pays for the larger tables of the higher rates.

namespace brex
{

class BrexBlepTable
{
public:
    struct Geometry
    {
        int oversampling; // M
        int length;       // L
        double crossing;  // samples from L/2 at which the step crosses 0.5
        double cutoff;    // of the windowed sinc, in cycles per output sample
        double halfWidth; // of the Hann window, in output samples
    };
    static constexpr int kClasses = 3;
    static const Geometry kGeometry[kClasses];

    // The class of a rate: 0 up to 44100 Hz, 1 up to 48000 Hz, 2 above.
    static int classOf(float rate) noexcept
    {
        return rate <= 44100.0f ? 0 : (rate <= 48000.0f ? 1 : 2);
    }

    // Makes the process's table of one class unless it exists; false when memory runs out.
    static bool prepare(int rateClass);
    // Points this table at the process's table of one class, made here unless prepare() made it
    // (no allocation then); false when memory runs out.
    bool build(int rateClass);
    void release() noexcept
    {
        values_ = nullptr;
        columns_ = nullptr;
    }
    const float* data() const noexcept { return values_; }
    int length() const noexcept { return length_; }
    int oversampling() const noexcept { return oversampling_; }
    // The same values by phase: entry k at columns()[(k % M) * columnStride() + k / M], so that
    // the taps of one edge (k, k + M, k + 2M ...) lie side by side; entries past L read 0.
    const float* columns() const noexcept { return columns_; }
    int columnStride() const noexcept { return stride_; }

private:
    const float* values_ = nullptr;
    const float* columns_ = nullptr;
    int stride_ = 0;
    int length_ = 0;
    int oversampling_ = 0;
};

} // namespace brex
