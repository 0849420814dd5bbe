#pragma once

// The resonator bank of one of engine B's output buses: fourteen bands in place over the bus,
// a low shelf at 80 Hz, twelve peaks from 125 to 5600 Hz and a high shelf at 6400 Hz, each with
// a gain (dB; 0 dB switches the band off) and a quality control (0..1: 0.5 gives Q = the centre
// over the band below, 1 eleven times that, 0 an eleventh). A cut is the exact inverse of the
// same boost. New coefficients glide in over about 1.7 ms.
//
// Threads: settings between renders; process on the audio thread, noexcept, no allocation.

namespace brex
{

class BrexResonator
{
public:
    static constexpr int kBands = 14;

    struct Record
    {
        int band = 0;         // 0: 0..13
        float quality = 0.5f; // 1: 0..1
        float gainDb = 0.0f;  // 2
    };

    void construct() noexcept;
    void setSampleRate(float rate) noexcept;
    void setBand(const Record& record) noexcept;
    void clear() noexcept;

    double bandQ(int band) const noexcept { return q_[clampBand(band)]; }

    void process(float* buffer, int n) noexcept;

private:
    struct Band
    {
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        double coef[5] = {1, 0, 0, 0, 0};
        double target[5] = {1, 0, 0, 0, 0};
    };
    static int clampBand(int b) noexcept { return b < 0 ? 0 : (b >= kBands ? kBands - 1 : b); }

    Band bands_[kBands];
    bool enabled_[kBands] = {};
    double q_[kBands] = {};
    float rate_ = 44100.0f;
    double k_ = 1.0;
};

} // namespace brex
