/*
 * Fills the lookup tables that rendering reads in place of computing pitch ratios, note
 * frequencies and trigonometric values. build() takes the pitch tables from the two static helpers
 * and leaves tangent and sine to sampled tables with their own storage, so it has to return 0
 * before those two are read.
 */
#include "engines/solvane/synth/SolvTables.h"

#include <cmath>

namespace solvane
{

double SolvTables::semitonePower(int n) noexcept
{
    const double r = std::pow(2.0, 1.0 / 12.0);
    double result = 1.0;
    double square = r;
    unsigned int e = static_cast<unsigned int>(n < 0 ? -n : n);
    // Walks the bits of |n| while square runs through r, r^2, r^4 and so on. For n = -5 the bits
    // 101 pick r and r^4, and the reciprocal of r^5 is returned.
    while (e != 0)
    {
        if ((e & 1u) != 0)
            result *= square;
        square *= square;
        e >>= 1;
    }
    return n < 0 ? 1.0 / result : result;
}

float SolvTables::noteFrequencyOf(int note) noexcept
{
    if (note < 21)
        return 1.0f;
    if (note > 127)
        note = 127;
    // Note 60 comes to 261.6256 Hz and is stored as 261.62.
    const double hz = 440.0 * std::pow(2.0, (note - 69) / 12.0);
    // These four are kept rounded rather than cut, as the instrument's tuning always had them.
    if (note == 108 || note == 110 || note == 115 || note == 120)
        return static_cast<float>(std::round(hz * 100.0) / 100.0);
    // A tiny lift so that values that are exact in decimal (440.00, 880.00) are not cut below.
    return static_cast<float>(std::floor(hz * 100.0 + 1e-7) / 100.0);
}

int SolvTables::build()
{
    for (int i = 0; i < kSemitoneSize; ++i)
        semitone[i] = static_cast<float>(semitonePower(i - kSemitoneCentre));
    for (int i = 0; i < kPowerSize; ++i)
        powerTable[i] = static_cast<float>(semitonePower(i - kPowerCentre));
    for (int i = 0; i < kNotes; ++i)
    {
        velocityTable[i] = static_cast<float>(i) * 0.007874016f;
        noteTable[i] = noteFrequencyOf(i);
    }
    const double halfPi = 2.0 * std::atan(1.0);
    if (tangentTable.build(
            kTrigSize, 0.0, halfPi, [](double x) { return std::tan(x); },
            shared_synth::SampledTable::Guard::repeatLast) != 0)
        return 1;
    if (sineTable.build(
            kTrigSize, 0.0, 4.0 * halfPi, [](double x) { return std::sin(x); },
            shared_synth::SampledTable::Guard::periodic) != 0)
    {
        // Frees the tangent built above, so a failed build does not keep half the pair.
        tangentTable.release();
        return 1;
    }
    return 0;
}

void SolvTables::release() noexcept
{
    tangentTable.release();
    sineTable.release();
}

} // namespace solvane
