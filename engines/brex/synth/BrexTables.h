#pragma once

// The tables engine B's core builds once at initialisation and lends to its units and to its
// command dispatcher. The function tables are 8192 points over their domain, evaluated in
// double precision and stored as floats; the step tables are small and fixed-size.
//
// Threads: build and release run with the core's initialisation and release (no render in
// progress); the tables are read-only afterwards.

#include <memory>

namespace brex
{

class BrexTables
{
public:
    static constexpr int kPoints = 8192;
    static constexpr int kSemitones = 1017;
    static constexpr int kSemitoneUnity = 508; // index of ratio 1.0
    static constexpr int kCoarseSteps = 25;
    static constexpr int kOctaveSteps = 25;
    static constexpr int kFollowerBaseSteps = 48;

    // Allocates and fills every table; false (with nothing held) when memory runs out.
    bool build();
    void release() noexcept;
    bool isBuilt() const noexcept { return sine_ != nullptr; }

    // sin(x) over 0..2pi plus a guard point equal to the first (kPoints + 1 entries).
    const float* sine() const noexcept { return sine_.get(); }
    // base^x over -3..3 for the bases 512, 8, 64, 10 and 16.
    const float* exp512() const noexcept { return exp512_.get(); }
    const float* exp8() const noexcept { return exp8_.get(); }
    const float* exp64() const noexcept { return exp64_.get(); }
    const float* exp10() const noexcept { return exp10_.get(); }
    const float* exp16() const noexcept { return exp16_.get(); }
    // 2^((i - 508) / 12), i = 0..1016.
    const float* semitoneRatios() const noexcept { return semitones_.get(); }
    // tan(x) over 0..pi/2.
    const float* tangent() const noexcept { return tangent_.get(); }

    // 2^((k - 12) / 12), k = 0..24.
    float coarse(int k) const noexcept { return coarse_[clampIndex(k, kCoarseSteps)]; }
    // Octaves 2^(k/2 - 6) for even k, a fourth above for odd k, k = 0..24.
    float octave(int k) const noexcept { return octave_[clampIndex(k, kOctaveSteps)]; }
    // 2^((k + 1) / 12), k = 0..47.
    float followerBase(int k) const noexcept
    {
        return followerBase_[clampIndex(k, kFollowerBaseSteps)];
    }

    // Linear interpolation in the semitone ratios at a fractional index, clamped to the ends.
    float semitoneRatioAt(float index) const noexcept;

    BrexTables();

private:
    static int clampIndex(int k, int count) noexcept
    {
        return k < 0 ? 0 : (k >= count ? count - 1 : k);
    }

    std::unique_ptr<float[]> sine_;
    std::unique_ptr<float[]> exp512_;
    std::unique_ptr<float[]> exp8_;
    std::unique_ptr<float[]> exp64_;
    std::unique_ptr<float[]> exp10_;
    std::unique_ptr<float[]> exp16_;
    std::unique_ptr<float[]> semitones_;
    std::unique_ptr<float[]> tangent_;
    float coarse_[kCoarseSteps] = {};
    float octave_[kOctaveSteps] = {};
    float followerBase_[kFollowerBaseSteps] = {};
};

} // namespace brex
