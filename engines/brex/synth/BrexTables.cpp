/*
 * Fills two kinds of table. The small step tables belong to each object and are ready after
 * construction; the large function tables exist once per process, and build only points the object
 * at them. Until then, or when making them failed, reads go to an empty set.
 */
#include "engines/brex/synth/BrexTables.h"

#include "engines/shared/SynthHelpers.h"

#include <cmath>
#include <cstddef>
#include <new>

namespace brex
{

namespace
{
constexpr double kPi = 3.14159265358979323846;
using shared_synth::SampledTable;

int buildPower(SampledTable& table, double base)
{
    return table.build(
        BrexTables::kPoints, -3.0, 3.0, [base](double x) { return std::pow(base, x); },
        SampledTable::Guard::continuation);
}
} // namespace

BrexTables::BrexTables()
{
    for (int k = 0; k < kCoarseSteps; ++k)
        coarse_[k] = static_cast<float>(std::pow(2.0, (k - 12) / 12.0));
    for (int k = 0; k < kOctaveSteps; ++k)
    {
        // An odd k takes the octave of the even k below it: k = 12 gives 2^0 = 1, k = 13 gives
        // 4/3. The fourth is the pure ratio, not five tempered semitones.
        const double octaves = (k % 2 == 0) ? k / 2.0 - 6.0 : (k - 1) / 2.0 - 6.0;
        const double fourth = (k % 2 == 0) ? 1.0 : 4.0 / 3.0;
        octave_[k] = static_cast<float>(std::pow(2.0, octaves) * fourth);
    }
    for (int k = 0; k < kFollowerBaseSteps; ++k)
        followerBase_[k] = static_cast<float>(std::pow(2.0, (k + 1) / 12.0));
}

bool BrexTables::make(Shared& t)
{
    int failed = t.sine.build(
        kPoints, 0.0, 2.0 * kPi, [](double x) { return std::sin(x); },
        SampledTable::Guard::periodic);
    // The tangent runs off towards infinity at pi/2, so a guard computed there would spoil
    // interpolation after the last point.
    failed |= t.tangent.build(
        kPoints, 0.0, 0.5 * kPi, [](double x) { return std::tan(x); },
        SampledTable::Guard::repeatLast);
    failed |= buildPower(t.exp512, 512.0);
    failed |= buildPower(t.exp8, 8.0);
    failed |= buildPower(t.exp64, 64.0);
    failed |= buildPower(t.exp10, 10.0);
    failed |= buildPower(t.exp16, 16.0);
    t.semitones.reset(new (std::nothrow) float[kSemitones]);
    if (failed != 0 || t.semitones == nullptr)
        return false;
    // Index 508 gives 1, 520 gives 2 and 496 gives 0.5.
    for (size_t i = 0; i < static_cast<size_t>(kSemitones); ++i)
        t.semitones[i] =
            static_cast<float>(std::pow(2.0, (static_cast<double>(i) - kSemitoneUnity) / 12.0));
    return true;
}

const BrexTables::Shared& BrexTables::empty() noexcept
{
    static const Shared none;
    return none;
}

bool BrexTables::build()
{
    release();
    // Made at the first call (thread-safe) and kept for the life of the process; when memory
    // ran out then, every later build fails alike.
    static const Shared* const process = []() -> const Shared*
    {
        // Lives outside every BrexTables object, so release drops only a pointer and other cores
        // keep valid tables.
        static Shared t;
        return make(t) ? &t : nullptr;
    }();
    shared_ = process;
    return shared_ != nullptr;
}

float BrexTables::semitoneRatioAt(float index) const noexcept
{
    const float* semitones = tables().semitones.get();
    // Without tables the pitch stays unchanged.
    if (semitones == nullptr)
        return 1.0f;
    return shared_synth::lookupClamped(semitones, kSemitones, index);
}

} // namespace brex
