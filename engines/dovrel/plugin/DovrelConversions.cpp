/*
 * Turns stored parameter values, mostly positions from 0 to 1, into the quantities they stand for:
 * times, rates, gains, semitones, step codes and counts. Most curves are short breakpoint tables
 * that a small wrapper hands to interpolate(); the rest are stepped lookups or formulas, with
 * truncToInt() making the float-to-integer step defined for any input. The tables are constant and
 * nothing is remembered between calls, so calls on different threads do not affect one another.
 * formatFixed() stands apart and writes a number as text into the caller's buffer.
 */
#include "engines/dovrel/plugin/DovrelConversions.h"

#include <charconv>
#include <cmath>
#include <iterator>

namespace dovrel
{

namespace DovrelConversions
{
namespace
{
// In this and the following float tables the entries lie at even distances over 0..1, so adding or
// removing one moves the position of the others and changes how stored programs sound. This one
// falls as v rises.
constexpr float pulseWidthEntries[] = {0.99f,  0.897f, 0.8f,  0.74f,  0.616f, 0.5f,
                                       0.364f, 0.248f, 0.12f, 0.071f, 0.0f};
constexpr float attackEntries[] = {1.5f,   2.0f,   3.0f,    8.0f,    34.0f,  92.0f,
                                   218.0f, 870.0f, 1300.0f, 5014.0f, 7400.0f};
constexpr float decayEntries[] = {0.5f,   1.0f,    2.0f,    10.0f,   50.0f,   220.0f,
                                  603.0f, 1700.0f, 4390.0f, 9950.0f, 11000.0f};
constexpr float releaseEntries[] = {0.5f,   0.7f,    1.5f,    10.0f,   50.0f,   352.0f,
                                    660.0f, 1820.0f, 4390.0f, 8950.0f, 11000.0f};
constexpr float glideEntries[] = {0.0f, 2.0f, 20.0f, 100.0f, 500.0f, 2000.0f};
// The last two entries are equal, so the curve is flat from v = 0.9 up.
constexpr float resonanceEntries[] = {0.0f, 0.3f,  0.7f,   1.0f,  2.0f, 2.6f,
                                      3.7f, 3.95f, 4.025f, 4.15f, 4.15f};
constexpr float qxResonanceEntries[] = {0.0f, 0.3f,  0.7f,  1.0f,  2.0f, 2.7f,
                                        3.5f, 4.01f, 4.03f, 4.05f, 4.07f};
constexpr float lfoEntries[] = {0.00001f, 0.0125f, 0.02f, 0.0833f, 0.384f, 1.0f,
                                1.8f,     3.84f,   10.0f, 25.0f,   31.5f};
// Unity gain lies at v = 0.75. Dovrel's outputGainCeiling starts at this table's last entry, 3.0,
// so a new top value has to be carried over there.
constexpr float volumeEntries[] = {0.0f, 0.25f, 0.5f, 1.0f, 3.0f};
constexpr float keyEntries[] = {0.0f, 3.0f, 7.0f, 12.0f, 24.0f, 48.0f};
constexpr float envelopeAmountEntries[] = {0.3f,  9.0f,  18.01f, 27.0f, 39.0f, 48.0f,
                                           58.0f, 70.0f, 80.0f,  90.0f, 100.0f};
constexpr float chorusRateEntries[] = {0.0001f, 0.01f, 0.1f, 0.2f, 0.3f, 0.4f,
                                       0.5f,    0.6f,  0.7f, 0.8f, 1.0f};
constexpr float chorusDepthEntries[] = {0.0001f, 0.001f, 0.01f, 0.02f, 0.05f, 0.07f,
                                        0.1f,    0.2f,   0.3f,  0.4f,  0.5f};
constexpr float pointTimeEntries[] = {11.0f,    22.0f,    53.0f,   98.0f,   153.0f,   231.0f,
                                      334.0f,   488.0f,   713.0f,  1038.0f, 1524.0f,  1992.0f,
                                      3129.0f,  3700.0f,  6017.0f, 7900.0f, 11931.0f, 15200.0f,
                                      21340.0f, 27435.0f, 40000.0f};
constexpr float mixerTimeEntries[] = {0.0f,    57.0f,   170.0f,   348.0f,   779.0f,
                                      1557.0f, 3720.0f, 11584.0f, 22395.0f, 40525.0f};
constexpr float delayEntries[] = {0.0f,   10.0f,  20.0f,   50.0f,   100.0f, 200.0f,
                                  500.0f, 700.0f, 1000.0f, 2000.0f, 3000.0f};

// N entries span N - 1 steps. The Table refers to the array without copying it, so the array must
// outlive it, as the constants above do.
template <size_t N>
constexpr Table tableOf(const float (&entries)[N]) noexcept
{
    return Table{entries, static_cast<int>(N) - 1};
}

// The coarse-tune ladder from v = 0 to the centre; the upper half reads it backwards.
constexpr int32_t fallingSemitones[] = {
    24, 24, 23, 23, 23, 22, 22, 21, 21, 21, 20, 20, 20, 19, 19, 18, 18, 18, 17, 17, 17, 16,
    16, 15, 15, 15, 14, 14, 14, 13, 13, 12, 12, 12, 11, 11, 11, 10, 10, 9,  9,  9,  8,  8,
    8,  7,  7,  6,  6,  6,  5,  5,  5,  4,  4,  3,  3,  3,  2,  2,  2,  1,  1,  0};
constexpr int32_t ladderSize = static_cast<int32_t>(std::size(fallingSemitones));
constexpr float ladderCentre = 0.503937f;
constexpr float ladderScale = 127.00009f;

constexpr int32_t voiceCounts[] = {1, 2, 3, 4, 5, 6, 7, 8, 16, 32};

// A value just below the centre scales to the ladder's size; such indices read its last entry.
int32_t ladderIndex(float scaledPosition) noexcept
{
    const int32_t i = truncToInt(static_cast<double>(scaledPosition));
    return i < 0 ? 0 : (i >= ladderSize ? ladderSize - 1 : i);
}
} // namespace

// Position v times the step count gives the segment k and the fraction f within it. In the attack
// table (10 steps) v = 0.35 scales to 3.5, halfway between 8 and 34, which gives 21 ms.
float interpolate(const Table& table, float v) noexcept
{
    if (!(v >= 0.0f)) // below 0, and NaN
        return table.entries[0];
    if (v >= 1.0f)
        return table.entries[table.steps];
    const float scaled = static_cast<float>(table.steps) * v;
    auto k = static_cast<int>(scaled);
    if (k >= table.steps) // only when rounding lifts a value just below 1 onto the last step
        k = table.steps - 1;
    // Where k was lowered above, f is 1 and the result is the last entry, with no read past the
    // end.
    const float f = scaled - static_cast<float>(k);
    return (1.0f - f) * table.entries[k] + f * table.entries[k + 1];
}

// Converting a NaN or an out-of-range double to an integer is undefined in C++, so NaN becomes 0
// and large values, infinities included, stop at plus or minus 1e9, which int32_t holds. NaN needs
// its own test because it fails both comparisons.
int32_t truncToInt(double value) noexcept
{
    constexpr double limit = 1.0e9;
    if (std::isnan(value))
        return 0;
    if (value >= limit)
        return static_cast<int32_t>(limit);
    if (value <= -limit)
        return -static_cast<int32_t>(limit);
    return static_cast<int32_t>(value); // truncates towards zero
}

float pulseWidth(float v) noexcept
{
    return interpolate(tableOf(pulseWidthEntries), v);
}
float attackMs(float v) noexcept
{
    return interpolate(tableOf(attackEntries), v);
}
float decayTableMs(float v) noexcept
{
    return interpolate(tableOf(decayEntries), v);
}
float releaseTableMs(float v) noexcept
{
    return interpolate(tableOf(releaseEntries), v);
}
float glideMs(float v) noexcept
{
    return interpolate(tableOf(glideEntries), v);
}
float resonance(float v) noexcept
{
    return interpolate(tableOf(resonanceEntries), v);
}
float qxResonance(float v) noexcept
{
    return interpolate(tableOf(qxResonanceEntries), v);
}
float lfoRateHz(float v) noexcept
{
    return interpolate(tableOf(lfoEntries), v);
}
float outputGain(float v) noexcept
{
    return interpolate(tableOf(volumeEntries), v);
}
float keyTracking(float v) noexcept
{
    return interpolate(tableOf(keyEntries), v);
}
float chorusRate(float v) noexcept
{
    return interpolate(tableOf(chorusRateEntries), v);
}
float chorusDepth(float v) noexcept
{
    return interpolate(tableOf(chorusDepthEntries), v);
}
float pointTimeMs(float v) noexcept
{
    return interpolate(tableOf(pointTimeEntries), v);
}
float mixerTimeMs(float v) noexcept
{
    return interpolate(tableOf(mixerTimeEntries), v);
}
float freeDelayMs(float v) noexcept
{
    return interpolate(tableOf(delayEntries), v);
}

// Truncated, not rounded: v = 0.05 interpolates to 4.65 and gives 4, and v = 0 gives 0 although
// the table starts at 0.3.
int32_t filterEnvelopeAmount(float v) noexcept
{
    return truncToInt(static_cast<double>(interpolate(tableOf(envelopeAmountEntries), v)));
}

// Returns the distance from the centre without a sign: v = 0.25 reads entry 31 and v = 0.75 reads
// entry 63 - 31 = 32, both 12. coarseDisplaySemitones() adds the direction.
int32_t coarseSemitones(float v) noexcept
{
    if (v < ladderCentre)
        return fallingSemitones[ladderIndex(ladderScale * v)];
    return fallingSemitones[ladderSize - 1 - ladderIndex(ladderScale * (v - ladderCentre))];
}

int32_t coarseDisplaySemitones(float v) noexcept
{
    const int32_t s = coarseSemitones(v);
    // Between 0.5 and ladderCentre the ladder already reads 0, so changing sign at 0.5 shows no
    // jump.
    return v <= 0.5f ? -s : s;
}

// The codes skip -1 and 0: v = 0.4 gives -2 and v = 0.45 gives 1. From 15/16 up the result is 9;
// NaN fails every comparison and is given the lowest step.
int32_t syncStep(float v) noexcept
{
    // Thresholds in sixteenths: below k/16 the step of entry k - 1.
    constexpr int32_t steps[] = {-8, -7, -6, -5, -4, -3, -2, 1, 2, 3, 4, 5, 6, 7, 8};
    for (int32_t k = 0; k < 15; ++k)
        if (v < static_cast<float>(k + 1) * 0.0625f)
            return steps[k];
    return std::isnan(v) ? -8 : 9;
}

// The unit depends on the flag: a step code from syncStep() when synchronised, otherwise
// milliseconds from 0 to 3000. A caller must not read one as the other.
float delayTime(bool synchronised, float v) noexcept
{
    if (synchronised)
        return static_cast<float>(syncStep(v));
    if (v >= 1.0f)
        return 3000.0f;
    // Written as a negation so that NaN also ends here.
    if (!(v > 0.0f))
        return 0.0f;
    return freeDelayMs(v);
}

// Five straight lines over x = 63 v, from 0.97 at v = 0 to about 1.032 at v = 1. The input is not
// limited: values outside 0..1 extend the outer lines.
float generalTune(float v) noexcept
{
    const float x = 63.0f * v;
    if (x < 2.0f)
        return 0.002958f * x + 0.97f;
    if (x < 21.0f)
        return 0.001127f * x + 0.974f;
    if (x < 42.0f)
        return 0.0002958f * x + 0.99f;
    if (x < 61.0f)
        return 0.001158f * x + 0.954f;
    return 0.002958f * x + 0.846f;
}

// Linear in v, so only v = 0 and v = 1 match the equal-tempered ratio; v = 0.5 gives 1.0297, where
// half a semitone is 1.0293.
float fineFactor(float v) noexcept
{
    // 0.0594631 = 2^(1/12) - 1: the full range is one semitone.
    return 1.0f + 0.0594631f * v;
}

float filterCutoffHz(float v) noexcept
{
    int32_t steps = truncToInt(static_cast<double>(120.0f * v));
    steps = steps < 0 ? 0 : (steps > 120 ? 120 : steps);
    return static_cast<float>(8.3 * std::pow(2.0, static_cast<double>(steps) / 12.0));
}

// A hundred steps of 8.4 percent each; the top step is near 49 kHz, above half of a 44.1 kHz
// sample rate.
float qxFilterCutoffHz(float v) noexcept
{
    int32_t steps = truncToInt(static_cast<double>(100.0f * v));
    steps = steps < 0 ? 0 : (steps > 100 ? 100 : steps);
    return static_cast<float>(15.38 * std::pow(1.084, static_cast<double>(steps)));
}

// Within 0..1 the result runs from 1 to 12, and 12 is reached only at v = 1; v = 0.5 gives 6.
int32_t pitchBendRange(float v) noexcept
{
    return 1 + truncToInt(static_cast<double>(11.0f * v));
}

// Here v carries the index itself, not a 0..1 position. The limit of 9 matches the ten entries of
// voiceCounts, so the two must change together.
int32_t voiceCountIndex(float v) noexcept
{
    const int32_t i = truncToInt(static_cast<double>(v));
    return i < 0 ? 0 : (i > 9 ? 9 : i);
}

int32_t voiceCount(float v) noexcept
{
    return voiceCounts[voiceCountIndex(v)];
}

// Returns the length without the terminator: 12.345 at precision 1 gives "12.3" and 4, and needs a
// capacity of at least 5.
size_t formatFixed(char* text, size_t capacity, double value, int precision) noexcept
{
    if (text == nullptr || capacity == 0)
        return 0;
    // to_chars writes no terminator, so one byte is held back for it. It also ignores the locale,
    // so the decimal sign is a point on every system.
    const auto result =
        std::to_chars(text, text + capacity - 1, value, std::chars_format::fixed, precision);
    if (result.ec != std::errc())
    {
        // After a failure the buffer's contents are unspecified, so the caller gets an empty
        // string, not a cut number.
        text[0] = 0;
        return 0;
    }
    *result.ptr = 0;
    return static_cast<size_t>(result.ptr - text);
}
} // namespace DovrelConversions
} // namespace dovrel
