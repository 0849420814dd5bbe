#include "engines/brex/synth/BrexTables.h"

#include "engines/shared/SynthHelpers.h"

#include <cmath>
#include <cstddef>
#include <initializer_list>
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
        const double octaves = (k % 2 == 0) ? k / 2.0 - 6.0 : (k - 1) / 2.0 - 6.0;
        const double fourth = (k % 2 == 0) ? 1.0 : 4.0 / 3.0;
        octave_[k] = static_cast<float>(std::pow(2.0, octaves) * fourth);
    }
    for (int k = 0; k < kFollowerBaseSteps; ++k)
        followerBase_[k] = static_cast<float>(std::pow(2.0, (k + 1) / 12.0));
}

bool BrexTables::build()
{
    release();
    int failed = sine_.build(
        kPoints, 0.0, 2.0 * kPi, [](double x) { return std::sin(x); },
        SampledTable::Guard::periodic);
    failed |= tangent_.build(
        kPoints, 0.0, 0.5 * kPi, [](double x) { return std::tan(x); },
        SampledTable::Guard::repeatLast);
    failed |= buildPower(exp512_, 512.0);
    failed |= buildPower(exp8_, 8.0);
    failed |= buildPower(exp64_, 64.0);
    failed |= buildPower(exp10_, 10.0);
    failed |= buildPower(exp16_, 16.0);
    semitones_.reset(new (std::nothrow) float[kSemitones]);
    if (failed != 0 || semitones_ == nullptr)
    {
        release();
        return false;
    }
    for (size_t i = 0; i < static_cast<size_t>(kSemitones); ++i)
        semitones_[i] =
            static_cast<float>(std::pow(2.0, (static_cast<double>(i) - kSemitoneUnity) / 12.0));
    return true;
}

void BrexTables::release() noexcept
{
    for (SampledTable* t : {&sine_, &tangent_, &exp512_, &exp8_, &exp64_, &exp10_, &exp16_})
        t->release();
    semitones_.reset();
}

float BrexTables::semitoneRatioAt(float index) const noexcept
{
    if (!semitones_)
        return 1.0f;
    return shared_synth::lookupClamped(semitones_.get(), kSemitones, index);
}

} // namespace brex
