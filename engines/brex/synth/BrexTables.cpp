#include "engines/brex/synth/BrexTables.h"

#include <cmath>
#include <new>

namespace brex
{

namespace
{
constexpr double kPi = 3.14159265358979323846;

std::unique_ptr<float[]> allocate(int count)
{
    return std::unique_ptr<float[]>(new (std::nothrow) float[static_cast<size_t>(count)]);
}

// base^x at kPoints points evenly over -3..3, both ends included.
void fillPower(float* table, double base)
{
    for (int i = 0; i < BrexTables::kPoints; ++i)
    {
        const double x = -3.0 + 6.0 * i / (BrexTables::kPoints - 1);
        table[i] = static_cast<float>(std::pow(base, x));
    }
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
    sine_ = allocate(kPoints + 1);
    exp512_ = allocate(kPoints);
    exp8_ = allocate(kPoints);
    exp64_ = allocate(kPoints);
    exp10_ = allocate(kPoints);
    exp16_ = allocate(kPoints);
    semitones_ = allocate(kSemitones);
    tangent_ = allocate(kPoints);
    if (!sine_ || !exp512_ || !exp8_ || !exp64_ || !exp10_ || !exp16_ || !semitones_ || !tangent_)
    {
        release();
        return false;
    }
    float* sine = sine_.get();
    float* tangent = tangent_.get();
    float* semitones = semitones_.get();
    for (int i = 0; i < kPoints; ++i)
    {
        sine[i] = static_cast<float>(std::sin(2.0 * kPi * i / kPoints));
        tangent[i] = static_cast<float>(std::tan(0.5 * kPi * i / kPoints));
    }
    sine[kPoints] = sine[0];
    fillPower(exp512_.get(), 512.0);
    fillPower(exp8_.get(), 8.0);
    fillPower(exp64_.get(), 64.0);
    fillPower(exp10_.get(), 10.0);
    fillPower(exp16_.get(), 16.0);
    for (int i = 0; i < kSemitones; ++i)
        semitones[i] = static_cast<float>(std::pow(2.0, (i - kSemitoneUnity) / 12.0));
    return true;
}

void BrexTables::release() noexcept
{
    sine_.reset();
    exp512_.reset();
    exp8_.reset();
    exp64_.reset();
    exp10_.reset();
    exp16_.reset();
    semitones_.reset();
    tangent_.reset();
}

float BrexTables::semitoneRatioAt(float index) const noexcept
{
    if (!semitones_)
        return 1.0f;
    if (!(index > 0.0f))
        return semitones_.get()[0];
    if (index >= static_cast<float>(kSemitones - 1))
        return semitones_.get()[kSemitones - 1];
    const int i = static_cast<int>(index);
    const float f = index - static_cast<float>(i);
    const float* s = semitones_.get();
    return (1.0f - f) * s[i] + f * s[i + 1];
}

} // namespace brex
