/*
 * Converts normalised control positions, mostly 0 to 1, into times, frequencies, gains and other
 * working values, and translates patch cords between parameter numbers, destination numbers,
 * source names and source ids. Most curves are short tables of straight lines evaluated by one
 * shared helper, with neighbouring lines meeting at the breakpoints up to float rounding. Three of
 * those curves also have hand-written inverses whose thresholds and factors must be changed
 * together with the forward table. Stepped choices go through a common band search or explicit
 * comparisons. Nothing here keeps mutable state, so the calls can come in any order.
 */
#include "engines/brex/plugin/BrexConversions.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace brex
{
namespace
{
// Four segments a x + b, each from its start to the next one's.
struct Segment
{
    // Starts must ascend, because the search in piecewise stops at the first later start that x
    // has not reached. The first entry's start is never read.
    float start;
    float a;
    float b;
};

// Finds the last segment whose start is not above x and evaluates its line. The table length is
// deduced, so levelDb can pass three segments where the other curves pass four. Nothing is
// clamped: an x below the table extends the first line and an x beyond 1 extends the last one, so
// callers that need a bounded result must limit x themselves.
template <size_t N>
float piecewise(float x, const Segment (&segments)[N]) noexcept
{
    size_t i = 0;
    // Testing i + 1 < N first keeps the look-ahead inside the array. A value exactly on a
    // breakpoint moves on to the upper segment.
    while (i + 1 < N && x >= segments[i + 1].start)
        ++i;
    return segments[i].a * x + segments[i].b;
}

// The position in this array is the source id: OUT_OSC1_SAW is 0, OUT_FILT1_OUTPUT is 45 and
// OUT_TRIGG_CLAVIER is 77. Inserting or removing an entry shifts each id after it and breaks the
// literal 77 in patchSourceOfName. The nullptr holds place 48, an id without a name, so that the
// following ids keep their values.
const char* const sourceNames[BrexConversions::kSourceCount] = {"OUT_OSC1_SAW",
                                                                "OUT_OSC1_SQR",
                                                                "OUT_OSC1_SIN",
                                                                "OUT_OSC1_TRI",
                                                                "OUT_OSC1_SYNCHRO",
                                                                "OUT_OSC2_SAW",
                                                                "OUT_OSC2_SQR",
                                                                "OUT_OSC2_SIN",
                                                                "OUT_OSC2_TRI",
                                                                "OUT_OSC2_SYNCHRO",
                                                                "OUT_OSC3_SAW",
                                                                "OUT_OSC3_SQR",
                                                                "OUT_OSC3_SIN",
                                                                "OUT_OSC3_TRI",
                                                                "OUT_OSC3_SYNCHRO",
                                                                "OUT_OSC4_SAW",
                                                                "OUT_OSC4_SQR",
                                                                "OUT_OSC4_SIN",
                                                                "OUT_OSC4_TRI",
                                                                "OUT_OSC4_SYNCHRO",
                                                                "OUT_OSC5_SAW",
                                                                "OUT_OSC5_SQR",
                                                                "OUT_OSC5_SIN",
                                                                "OUT_OSC5_TRI",
                                                                "OUT_OSC5_SYNCHRO",
                                                                "OUT_OSC6_SAW",
                                                                "OUT_OSC6_SQR",
                                                                "OUT_OSC6_SIN",
                                                                "OUT_OSC6_TRI",
                                                                "OUT_OSC6_SYNCHRO",
                                                                "OUT_OSC7_SAW",
                                                                "OUT_OSC7_SQR",
                                                                "OUT_OSC7_SIN",
                                                                "OUT_OSC7_TRI",
                                                                "OUT_OSC7_SYNCHRO",
                                                                "OUT_OSC8_SAW",
                                                                "OUT_OSC8_SQR",
                                                                "OUT_OSC8_SIN",
                                                                "OUT_OSC8_TRI",
                                                                "OUT_OSC8_SYNCHRO",
                                                                "OUT_OSC9_SAW",
                                                                "OUT_OSC9_SQR",
                                                                "OUT_OSC9_SIN",
                                                                "OUT_OSC9_TRI",
                                                                "OUT_OSC9_SYNCHRO",
                                                                "OUT_FILT1_OUTPUT",
                                                                "OUT_FILT2_OUTPUT",
                                                                "OUT_FILT3_OUTPUT",
                                                                nullptr,
                                                                "OUT_ADSR_VCA1_OUTPUT",
                                                                "OUT_ADSR_VCA2_OUTPUT",
                                                                "OUT_ADSR1_OUTPUT",
                                                                "OUT_ADSR2_OUTPUT",
                                                                "OUT_ADSR3_OUTPUT",
                                                                "OUT_ADSR4_OUTPUT",
                                                                "OUT_ADSR5_OUTPUT",
                                                                "OUT_ADSR6_OUTPUT",
                                                                "OUT_SUPERMIXE_OUTPUT1",
                                                                "OUT_SUPERMIXE_OUTPUT2",
                                                                "OUT_SUPERMIXE_OUTPUT3",
                                                                "OUT_SUPERMIXE_OUTPUT4",
                                                                "OUT_SUPERMIXE_OUTPUT5",
                                                                "OUT_SUPERMIXE_OUTPUT6",
                                                                "OUT_SUPERMIXE_OUTPUT7",
                                                                "OUT_SUPERMIXE_OUTPUT8",
                                                                "OUT_SUPERMIXE_OUTPUT9",
                                                                "OUT_SUPERMIXE_OUTPUT10",
                                                                "OUT_SUPERMIXE_OUTPUT11",
                                                                "OUT_SUPERMIXE_OUTPUT12",
                                                                "OUT_SUPERMIXE_OUTPUT13",
                                                                "OUT_SUPERMIXE_OUTPUT14",
                                                                "OUT_SUPERMIXE_OUTPUT15",
                                                                "OUT_SUPERMIXE_OUTPUT16",
                                                                "OUT_SUIVIT_CLAVIER1",
                                                                "OUT_SUIVIT_CLAVIER2",
                                                                "OUT_SUIVIT_CLAVIER3",
                                                                "OUT_SUIVIT_CLAVIER4",
                                                                "OUT_TRIGG_CLAVIER",
                                                                "OUT_TRIGG_OFF_CLAVIER",
                                                                "OUT_TRIGG_SUIVIT1",
                                                                "OUT_TRIGG_SUIVIT2",
                                                                "OUT_TRIGG_SUIVIT3",
                                                                "OUT_TRIGG_SUIVIT4",
                                                                "OUT_MOLETTE",
                                                                "OUT_VELOCITE",
                                                                "OUT_AFTER_TOUCH",
                                                                "OUT_TRIGG1_DELAI1",
                                                                "OUT_TRIGG1_DELAI2",
                                                                "OUT_NOISE_WHITE0",
                                                                "OUT_NOISE_WHITE1",
                                                                "OUT_NOISE_PINK0",
                                                                "OUT_NOISE_PINK1",
                                                                "OUT_NOISE_PASSE_BAS",
                                                                "OUT_NOISE_PASSE_HAUT",
                                                                "OUT_LFO1_SIN",
                                                                "OUT_LFO1_SAW",
                                                                "OUT_LFO1_SQR",
                                                                "OUT_LFO1_TRI",
                                                                "OUT_LFO1_SH",
                                                                "OUT_LFO2_SIN",
                                                                "OUT_LFO2_SAW",
                                                                "OUT_LFO2_SQR",
                                                                "OUT_LFO2_TRI",
                                                                "OUT_LFO2_SH",
                                                                "OUT_SEQUENCE_OUTPUT1",
                                                                "OUT_SEQUENCE_OUTPUT2",
                                                                "OUT_SEQUENCE_OUTPUT3",
                                                                "OUT_SEQUENCE_OUTPUT4",
                                                                "OUT_SEQUENCE_TRIGG",
                                                                "OUT_SEQUENCE_TRIGG_PAS1",
                                                                "OUT_SEQUENCE_TRIGG_PAS2",
                                                                "OUT_SEQUENCE_TRIGG_PAS3",
                                                                "OUT_SEQUENCE_TRIGG_PAS4",
                                                                "OUT_SEQUENCE_TRIGG_PAS5",
                                                                "OUT_SEQUENCE_TRIGG_PAS6",
                                                                "OUT_SEQUENCE_TRIGG_PAS7",
                                                                "OUT_SEQUENCE_TRIGG_PAS8",
                                                                "OUT_PAD2D1_X",
                                                                "OUT_PAD2D1_Y",
                                                                "OUT_PAD2D2_X",
                                                                "OUT_PAD2D2_Y",
                                                                "OUT_TRIGG_EXTERN1",
                                                                "OUT_TRIGG_EXTERN2",
                                                                "OUT_LFO1_TRIGG",
                                                                "OUT_LFO2_TRIGG",
                                                                "OUT_OSC1_TRIGG",
                                                                "OUT_OSC2_TRIGG",
                                                                "OUT_OSC3_TRIGG",
                                                                "OUT_OSC4_TRIGG",
                                                                "OUT_OSC5_TRIGG",
                                                                "OUT_OSC6_TRIGG",
                                                                "OUT_OSC7_TRIGG",
                                                                "OUT_OSC8_TRIGG",
                                                                "OUT_OSC9_TRIGG",
                                                                "OUT_FIN1_TRIGG",
                                                                "OUT_FIN2_TRIGG",
                                                                "OUT_EXTERNE_LEFT",
                                                                "OUT_EXTERNE_RIGHT",
                                                                "OUT_SUIVEUR1",
                                                                "OUT_TRIGG_SUIVEUR1",
                                                                "OUT_TRIGG_INV_SUIVEUR1",
                                                                "OUT_SUIVEUR2",
                                                                "OUT_TRIGG_SUIVEUR2",
                                                                "OUT_TRIGG_INV_SUIVEUR2",
                                                                "OUT_SUIVEUR3",
                                                                "OUT_TRIGG_SUIVEUR3",
                                                                "OUT_TRIGG_INV_SUIVEUR3",
                                                                "OUT_SUIVEUR4",
                                                                "OUT_TRIGG_SUIVEUR4",
                                                                "OUT_TRIGG_INV_SUIVEUR4",
                                                                "OUT_SAMPLE1",
                                                                "OUT_SAMPLE2",
                                                                "OUT_RINGMOD",
                                                                "OUT_FORMANT",
                                                                "OUT_A_BOD_SHIFT",
                                                                "OUT_B_BOD_SHIFT",
                                                                "OUT_M_BOD_SHIFT",
                                                                "OUT_BXM_LEFT",
                                                                "OUT_BXM_RIGHT"};

// Cord parameter runs: first parameter, last parameter, destination of the first.
struct CordRun
{
    // Both ends are inclusive, so a run covers last - first + 1 consecutive parameters and the
    // same number of consecutive destinations.
    int16_t first;
    int16_t last;
    int16_t destination;
};

// The parameter ranges ascend without overlapping, and no destination is reached from two runs.
// Separate entries are needed wherever destinations do not rise in step with the parameters, as
// with 712 and 713, which map to 149 and 148. Numbers in the gaps, such as 696 to 698, belong to
// no cord.
constexpr CordRun cordRuns[] = {
    {573, 573, 83},  {574, 576, 80},  {577, 577, 84},  {578, 578, 88},  {579, 581, 85},
    {582, 582, 89},  {583, 583, 93},  {584, 586, 90},  {587, 587, 94},  {588, 659, 0},
    {660, 663, 132}, {664, 695, 100}, {699, 706, 136}, {710, 711, 144}, {712, 712, 149},
    {713, 713, 148}, {714, 717, 150}, {719, 721, 158}, {725, 725, 161}, {729, 729, 162},
    {733, 733, 163}, {737, 737, 164}, {741, 741, 165}, {745, 745, 166}, {749, 749, 167},
    {753, 753, 168}, {754, 757, 154}, {762, 770, 169}, {771, 771, 179}, {772, 772, 178},
    {773, 773, 180}, {774, 774, 182}, {775, 775, 181}, {776, 797, 183}};
} // namespace

// Exponential curve: 0 gives 0 ms, 0.5 gives 14 squared minus 1 = 195 ms, and 1 gives 38415 ms.
float BrexConversions::envTimeMs(float x) noexcept
{
    // Subtracting 1 makes position 0 an exact zero time, since any base to the power 0 is 1.
    return std::pow(14.0f, 4.0f * x) - 1.0f;
}

// Runs from 2 ms at 0 through 10 ms at 0.1, 30 ms at 0.2 and 50 ms at 0.7 to 300 ms at 1, which
// leaves the middle half of the travel for a narrow range of times.
float BrexConversions::followerTimeMs(float x) noexcept
{
    static const Segment s[] = {{0.0f, 80.0f, 2.0f},
                                {0.1f, 200.0f, -10.0f},
                                {0.2f, 40.0f, 22.0f},
                                {0.7f, 833.3333f, -533.3333f}};
    return piecewise(x, s);
}

// Runs from 2 ms through 30 ms at 0.05, 300 ms at 0.2 and 5000 ms at 0.7 to about 70000 ms at 1.
// The last slope is so steep that a step of 0.01 there adds more than two seconds.
float BrexConversions::releaseTimeMs(float x) noexcept
{
    static const Segment s[] = {{0.0f, 560.0f, 2.0f},
                                {0.05f, 1800.0f, -60.0f},
                                {0.2f, 9400.0f, -1580.0001f},
                                {0.7f, 216666.66f, -146666.66f}};
    return piecewise(x, s);
}

// Starts at exactly 0 ms, then passes 100 ms at 0.1, 500 ms at 0.2 and 1000 ms at 0.7 before
// reaching 3000 ms at 1.
float BrexConversions::lfoDelayMs(float x) noexcept
{
    static const Segment s[] = {{0.0f, 1000.0f, 0.0f},
                                {0.1f, 4000.0f, -300.0f},
                                {0.2f, 1000.0f, 300.0f},
                                {0.7f, 6666.6665f, -3666.6665f}};
    return piecewise(x, s);
}

// Gives 500 ms at 0.5, 2000 ms at 0.8 and 5000 ms at 1. The lower half is computed directly and
// the table serves positions from 0.5 up.
float BrexConversions::delayTimeMs(float x) noexcept
{
    static const Segment s[] = {{0.0f, 1000.0f, -0.0000018626451f},
                                {0.5f, 5000.0f, -1999.9999f},
                                {0.8f, 15000.001f, -10000.001f}};
    // The first table line carries a tiny negative offset, which would turn position 0 into a time
    // just below zero. Multiplying directly gives exactly 0 there.
    if (x < 0.5f)
        return 1000.0f * x;
    return piecewise(x, s);
}

// Passes 1 ms at 0.3, 5 ms at 0.5 and 20 ms at 0.8, ending at 30 ms. The last two lines are the
// same up to rounding, so the curve is in effect straight from 0.5 upwards.
float BrexConversions::chorusDelayMs(float x) noexcept
{
    static const Segment s[] = {{0.0f, 3.3333333f, 0.0f},
                                {0.3f, 20.000002f, -5.0000005f},
                                {0.5f, 49.999996f, -19.999998f},
                                {0.8f, 50.000004f, -20.000004f}};
    return piecewise(x, s);
}

// Passes 20 Hz at 0, 40 Hz at 0.05, 200 Hz at 0.2, 1000 Hz at 0.3 and about 22045 Hz at 1. The
// upper 70 percent of the travel is therefore linear in hertz, not in octaves.
float BrexConversions::cutoffHz(float x) noexcept
{
    static const Segment s[] = {{0.0f, 400.0f, 20.0f},
                                {0.05f, 1066.6666f, -13.333333f},
                                {0.2f, 7999.9995f, -1399.9999f},
                                {0.3f, 30064.287f, -8019.286f}};
    return piecewise(x, s);
}

// Inverse of cutoffHz. Each branch subtracts one line's offset and multiplies by the reciprocal of
// its slope, for example 0.0025 = 1 / 400. The input is not limited: a frequency below 20 Hz gives
// a negative position.
float BrexConversions::cutoffHzToValue(float f) noexcept
{
    // The thresholds 40, 200 and 1000 are the frequencies cutoffHz yields at its breakpoints 0.05,
    // 0.2 and 0.3. At 200 Hz the third branch gives (200 + 1399.9999) * 0.000125 = 0.2, matching
    // the table.
    if (f < 40.0f)
        return (f - 20.0f) * 0.0025f;
    if (f < 200.0f)
        return (f + 13.333333f) * 0.00093750004f;
    if (f < 1000.0f)
        return (f + 1399.9999f) * 0.000125f;
    return (f + 8019.286f) * 0.000033262055f;
}

// The range type selects the law as well as the span. Type 1 is exponential and stays positive;
// the others are linear, go negative below the centre and give 0 Hz at 0.5.
float BrexConversions::shiftFreqHz(int rangeType, float x) noexcept
{
    switch (rangeType)
    {
    // Nine octaves upwards from 2 Hz: 0 gives 2 Hz and 1 gives 2 * 512 = 1024 Hz.
    case 1:
        return 2.0f * std::pow(2.0f, 9.0f * x);
    // Subtracting 0.5 halves the factor on each side, so this range is -5 to 5 Hz, and the next
    // two reach 50 and 500 Hz either way.
    case 2:
        return (x - 0.5f) * 10.0f;
    case 3:
        return (x - 0.5f) * 100.0f;
    case 4:
        return (x - 0.5f) * 1000.0f;
    // Any type outside 1 to 4 lands here too and gets the widest range, -5000 to 5000 Hz.
    default:
        return (x - 0.5f) * 10000.0f;
    }
}

// Passes 5 Hz at 0.05, 50 Hz at 0.2 and 500 Hz at 0.3, ending at 5000 Hz. The offset of 0.01 in
// the first line keeps the frequency above zero at position 0.
float BrexConversions::ringFreqHz(float x) noexcept
{
    static const Segment s[] = {{0.0f, 99.799995f, 0.01f},
                                {0.05f, 300.0f, -10.0f},
                                {0.2f, 4499.9995f, -849.99994f},
                                {0.3f, 6428.572f, -1428.5715f}};
    return piecewise(x, s);
}

// Starts at 0.00625 Hz, a period of 160 seconds, then passes 0.025 Hz at 0.1, 0.1 Hz at 0.2 and 1
// Hz at 0.3 and ends at 20 Hz.
float BrexConversions::lfoRateHz(float x) noexcept
{
    static const Segment s[] = {{0.0f, 0.1875f, 0.00625f},
                                {0.1f, 0.75f, -0.05f},
                                {0.2f, 8.999999f, -1.6999998f},
                                {0.3f, 27.142859f, -7.1428576f}};
    return piecewise(x, s);
}

// Passes 0.1 Hz at 0.01, 0.2 Hz at 0.1 and 5 Hz at 0.3, ending at 15 Hz. The minute offset in the
// first line leaves position 0 just above a rate of zero.
float BrexConversions::modRateHz(float x) noexcept
{
    static const Segment s[] = {{0.0f, 9.99999f, 0.0000001f},
                                {0.01f, 1.1111112f, 0.08888889f},
                                {0.1f, 23.999998f, -2.1999998f},
                                {0.3f, 14.285714f, 0.7142855f}};
    return piecewise(x, s);
}

// Returns a factor around 1, with the table indexed by the distance from the centre. Distances of
// 0.1, 0.2 and 0.3 change the factor by 0.0005, 0.003 and 0.02. Full right gives about 1.05946,
// one equal-tempered semitone up.
float BrexConversions::fineTune(float x) noexcept
{
    static const Segment s[] = {{0.0f, 0.0050000004f, 0.0f},
                                {0.1f, 0.025f, -0.0019999999f},
                                {0.2f, 0.16999999f, -0.030999996f},
                                {0.3f, 0.19731548f, -0.03919465f}};
    if (x > 0.5f)
        return 1.0f + piecewise(x - 0.5f, s);
    // The lower side subtracts the same deviation instead of taking a reciprocal, so full left
    // gives about 0.94054. The centre itself comes through here and yields exactly 1.
    return 1.0f - piecewise(0.5f - x, s);
}

// A factor mirrored by reciprocal around the centre: distances of 0.1, 0.2, 0.3 and 0.5 give 1.5,
// 4, 16 and 32 on the right and 1 divided by those on the left. Opposite positions therefore
// multiply to 1.
float BrexConversions::lowRangeFactor(float x) noexcept
{
    static const Segment s[] = {{0.0f, 5.0f, 1.0f},
                                {0.1f, 25.0f, -1.0f},
                                {0.2f, 119.99999f, -19.999998f},
                                {0.3f, 80.00001f, -8.000003f}};
    if (x > 0.5f)
        return piecewise(x - 0.5f, s);
    // The table starts at 1, so within the 0 to 1 travel the divisor is at least 1. Position 0.5
    // returns exactly 1.
    return 1.0f / piecewise(0.5f - x, s);
}

// Signed amount from -1 to 1, odd around the centre. The table takes the distance from 0.5 and
// yields 0.0001 at 0.05, 0.25 at 0.3, 0.6 at 0.45 and 1 at 0.5, so fine amounts get most of the
// travel.
float BrexConversions::bipolarAmount(float x) noexcept
{
    static const Segment s[] = {{0.0f, 0.002f, 0.0f},
                                {0.05f, 0.99959993f, -0.049879998f},
                                {0.3f, 2.333334f, -0.4500002f},
                                {0.45f, 7.9999976f, -2.9999988f}};
    const float amount = x > 0.5f ? piecewise(x - 0.5f, s) : -piecewise(0.5f - x, s);
    return amount > -0.00009f && amount < 0.00009f ? 0.0f : amount;
}

// Rises fast and then flattens: 4 at 0.1, 18 at 0.5, 19.8 at 0.8 and 20 at 1. The upper half of
// the travel covers just the last two units.
float BrexConversions::resonanceValue(float x) noexcept
{
    static const Segment s[] = {{0.0f, 40.0f, 0.0f},
                                {0.1f, 35.0f, 0.49999994f},
                                {0.5f, 5.999997f, 15.000001f},
                                {0.8f, 1.0000039f, 18.999996f}};
    return piecewise(x, s);
}

// Inverse of resonanceValue, using the reciprocal of each slope; the first factor 0.025 is 1 / 40.
float BrexConversions::resonanceToValue(float q) noexcept
{
    // The thresholds 4, 18 and 19.8 are the forward curve's values at 0.1, 0.5 and 0.8. A q of 18
    // takes the third branch: (18 - 15.000001) * 0.16666675 is about 0.5.
    if (q < 4.0f)
        return q * 0.025f;
    if (q < 18.0f)
        return (q - 0.49999994f) * 0.028571429f;
    if (q < 19.8f)
        return (q - 15.000001f) * 0.16666675f;
    return (q - 18.999996f) * 0.99999607f;
}

// Produces a fraction from 0 to 0.5: 0.01 at 0.1, 0.25 at 0.5 and 0.49 at 0.9. The gentle end
// lines give finer control near both extremes, while the two middle lines are the same up to
// rounding.
float BrexConversions::pulseWidth(float x) noexcept
{
    static const Segment s[] = {{0.0f, 0.099999994f, 0.0f},
                                {0.1f, 0.6f, -0.05f},
                                {0.5f, 0.6000001f, -0.05000003f},
                                {0.9f, 0.09999988f, 0.40000013f}};
    return piecewise(x, s);
}

// Passes -60 dB at 0, -20 dB at 0.2, 0 dB at 0.5 and 6 dB at 0.8, ending at 24 dB. Position 0 is a
// finite -60 dB, not silence.
float BrexConversions::gainDb(float x) noexcept
{
    static const Segment s[] = {{0.0f, 200.0f, -60.0f},
                                {0.2f, 66.666664f, -33.333332f},
                                {0.5f, 20.0f, -10.0f},
                                {0.8f, 90.00001f, -66.00001f}};
    return piecewise(x, s);
}

// Follows gainDb up to the knee, then climbs along a flatter line to 12 dB at 1, where gainDb
// itself would reach 24.
float BrexConversions::masterGainDb(float x) noexcept
{
    constexpr float kKnee = 0.86f;
    // Must equal gainDb at the knee, 90 * 0.86 - 66 = 11.4, or the gain would jump there. Moving
    // the knee or changing the last gainDb line means recomputing it.
    constexpr float kKneeDb = 11.4f;
    constexpr float kTopDb = 12.0f;
    // Written as a negated comparison so that a NaN also takes this path instead of entering the
    // flatter line.
    if (!(x > kKnee))
        return gainDb(x);
    // The slope is 0.6 dB over 0.14 of travel, so 0.93 gives 11.4 + 0.3 = 11.7 dB. The minimum
    // holds the result at 12 dB for positions beyond 1.
    return std::min(kTopDb, kKneeDb + (x - kKnee) * ((kTopDb - kKneeDb) / (1.0f - kKnee)));
}

// Uses levelDb but stops following the position at 0.6, so the result never exceeds 48 * 0.6 - 36
// = -7.2 dB. Positions above that sound the same as 0.6.
float BrexConversions::delayWetDb(float x) noexcept
{
    constexpr float kWettest = 0.6f;
    return levelDb(std::min(x, kWettest));
}

// Same scheme as delayWetDb with a later stop: from 0.7 upwards the level stays at 48 * 0.7 - 36 =
// -2.4 dB.
float BrexConversions::chorusWetDb(float x) noexcept
{
    constexpr float kWettest = 0.7f;
    return levelDb(std::min(x, kWettest));
}

// Inverse of gainDb, not of masterGainDb: the two part above 0.86, so 12 dB from the master
// curve's end comes back as (12 + 66.00001) * 0.01111111, about 0.867, instead of 1.
float BrexConversions::gainDbToValue(float g) noexcept
{
    // The thresholds -20, 0 and 6 dB are gainDb's values at 0.2, 0.5 and 0.8. At 0 dB the third
    // branch returns 10 * 0.05 = 0.5.
    if (g < -20.0f)
        return (g + 60.0f) * 0.005f;
    if (g < 0.0f)
        return (g + 33.333332f) * 0.015000001f;
    if (g < 6.0f)
        return (g + 10.0f) * 0.05f;
    return (g + 66.00001f) * 0.01111111f;
}

// Passes -100 dB at 0, -80 dB at 0.05 and -12 dB at 0.5, ending at 12 dB. delayWetDb and
// chorusWetDb build on this curve, so changing its last line also moves their ceilings.
float BrexConversions::levelDb(float x) noexcept
{
    static const Segment s[] = {
        {0.0f, 400.0f, -100.0f}, {0.05f, 151.11111f, -87.55556f}, {0.5f, 48.0f, -36.0f}};
    return piecewise(x, s);
}

// Maps 0 to 1 onto 0 to 127 with rounding to the nearest number. Both ends are tested before the
// cast, because converting a NaN or an out-of-range float to an integer is undefined; a NaN fails
// x > 0 and becomes 0.
int32_t BrexConversions::midiValue(float x) noexcept
{
    // A stored preset can carry any float here; the key follower takes only note numbers.
    if (!(x > 0.0f))
        return 0;
    if (x >= 1.0f)
        return 127;
    // Adding 0.5 before the truncating cast rounds: 0.5 gives 63.5 + 0.5 = 64.
    return static_cast<int32_t>(127.0f * x + 0.5f);
}

// Scales the position to 0 to 4 and snaps to a whole number near each quarter: 0.28 gives exactly
// 1, while 0.35 lies outside the windows and gives 1.4. The windows are 0.05 either side of points
// 0.25 apart, so they cannot overlap. There is no window around 0, where small positions keep 4 *
// x.
float BrexConversions::slopeValue(float x) noexcept
{
    for (int k = 1; k <= 4; ++k)
        if (std::fabs(x - 0.25f * static_cast<float>(k)) <= 0.05f)
            return static_cast<float>(k);
    return 4.0f * x;
}

// Picks one of sixteen equal bands: 0 gives -8, 0.4375 gives 1 and 0.5 gives 2.
int32_t BrexConversions::tempoRatio(float x) noexcept
{
    // The list passes from -2 straight to 1, so 0 and -1 are never returned. Its length must match
    // the 16 given to steps, whose result of 0 to 15 serves as an unchecked index.
    static constexpr int32_t ratios[16] = {-8, -7, -6, -5, -4, -3, -2, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    return ratios[steps(x, 16)];
}

// Splits the travel into thirds and returns 0, 1 or 2; a position on a boundary belongs to the
// upper third.
int32_t BrexConversions::triggerDelayMode(float x) noexcept
{
    if (x < 0.33333334f)
        return 0;
    return x < 0.6666667f ? 1 : 2;
}

// Returns the number of the equal band, 0 to n - 1, that holds x. Anything from (n - 1) / n
// upwards, including values beyond 1, gives n - 1; negative values and NaN fail each comparison
// and give 0. Callers can therefore index a table of n entries with the result.
int32_t BrexConversions::steps(float x, int32_t n) noexcept
{
    // With one band or none there is nothing to choose, and returning early also covers a zero or
    // negative n.
    if (n <= 1)
        return 0;
    // Widening a float to double is exact, so x itself does not shift against the boundaries.
    const double v = static_cast<double>(x);
    // Compared against k/n as doubles, so that exact fractions land in the upper step.
    for (int32_t k = n - 1; k > 0; --k)
        if (v >= static_cast<double>(k) / static_cast<double>(n))
            return k;
    return 0;
}

// Finds the run that contains the parameter and adds its offset in the run: 590 lies two past 588,
// whose destination is 0, so the result is 2. Returns -1 for a number in no run; callers must test
// for that before using the result as an index.
int32_t BrexConversions::patchDestinationOfParameter(int32_t parameter) noexcept
{
    for (const auto& run : cordRuns)
        if (parameter >= run.first && parameter <= run.last)
            return run.destination + (parameter - run.first);
    return -1;
}

// Looks a source up by its exact, case-sensitive name and returns its id. A null pointer or an
// unknown text gives kNoSource, and so does the "None" that patchSourceName returns for ids
// without a name.
int32_t BrexConversions::patchSourceOfName(const char* text) noexcept
{
    if (text == nullptr)
        return kNoSource;
    // A second spelling accepted for id 77, whose table entry is OUT_TRIGG_CLAVIER. Reading it and
    // writing it back through patchSourceName therefore changes the text but keeps the id.
    if (std::strcmp(text, "OUT_TRIGG_ON_CLAVIER") == 0)
        return 77;
    for (int32_t id = 0; id < kSourceCount; ++id)
        if (sourceNames[id] != nullptr && std::strcmp(sourceNames[id], text) == 0)
            return id;
    return kNoSource;
}

// The reverse of patchSourceOfName. The result points to a string literal and is never null, so
// the caller may keep it but must not free or modify it.
const char* BrexConversions::patchSourceName(int32_t id) noexcept
{
    // The range checks come before the array access; an id outside the table and the unnamed id 48
    // share the same answer.
    if (id < 0 || id >= kSourceCount || sourceNames[id] == nullptr)
        return "None";
    return sourceNames[id];
}

} // namespace brex
