#pragma once

// The tables engine B's core builds once at initialisation and lends to its units and to its
// command dispatcher. The function tables are 8192 points over their domain (entry i at
// lower + (upper - lower) i / 8192), evaluated in double precision and stored as floats, each
// with a guard entry after its last point so that an interpolating reader never leaves it;
// the step tables are small and fixed-size.
//
// The function tables depend on nothing but their definitions: they are made once per process,
// at the first build(), and every core's tables point at the same read-only values.
//
// Threads: build and release run with the core's initialisation and release (no render in
// progress; two cores may build at once); the tables are read-only afterwards.

#include "engines/shared/SampledTable.h"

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

    // Points at the process's tables, making them on the first call; false (with nothing held)
    // when memory runs out.
    bool build();
    void release() noexcept { shared_ = nullptr; }
    bool isBuilt() const noexcept { return shared_ != nullptr; }

    // sin(x) over 0..2pi; the guard equals the first point.
    const float* sine() const noexcept { return tables().sine.data(); }
    // base^x over -3..3 for the bases 512, 8, 64, 10 and 16; the guard is base^3.
    const shared_synth::SampledTable& exp512() const noexcept { return tables().exp512; }
    const shared_synth::SampledTable& exp8() const noexcept { return tables().exp8; }
    const shared_synth::SampledTable& exp64() const noexcept { return tables().exp64; }
    const shared_synth::SampledTable& exp10() const noexcept { return tables().exp10; }
    const shared_synth::SampledTable& exp16() const noexcept { return tables().exp16; }
    // tan(x) over 0..pi/2; the guard repeats the last point.
    const shared_synth::SampledTable& tangent() const noexcept { return tables().tangent; }
    // 2^((i - 508) / 12), i = 0..1016.
    const float* semitoneRatios() const noexcept { return tables().semitones.get(); }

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

    // The process's function tables.
    struct Shared
    {
        shared_synth::SampledTable sine;
        shared_synth::SampledTable exp512;
        shared_synth::SampledTable exp8;
        shared_synth::SampledTable exp64;
        shared_synth::SampledTable exp10;
        shared_synth::SampledTable exp16;
        shared_synth::SampledTable tangent;
        std::unique_ptr<float[]> semitones;
    };
    static bool make(Shared& t);
    // What an unbuilt handle reads: empty tables.
    static const Shared& empty() noexcept;
    const Shared& tables() const noexcept { return shared_ != nullptr ? *shared_ : empty(); }

    const Shared* shared_ = nullptr;
    float coarse_[kCoarseSteps] = {};
    float octave_[kOctaveSteps] = {};
    float followerBase_[kFollowerBaseSteps] = {};
};

} // namespace brex
