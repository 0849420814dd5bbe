/*
 * Maps stored parameter values to the numbers the synthesis core and the displays take, using
 * constant tables. Most continuous curves go through breakpoint, which interpolates between evenly
 * spaced points; where a display number comes from a table, that table is read at the same x.
 * Multi-position values go through zone, whose result indexes a table unchecked, so the zone count
 * passed and the table length must agree. The waveform and range steps build on zone and
 * roundHalfAway. Nothing is kept between calls except the modulation table, built on first use.
 */
#include "engines/solvane/plugin/SolvCurves.h"

#include "engines/shared/PiecewiseLinear.h"

#include <array>
#include <cmath>
#include <cstddef>

namespace solvane
{
namespace
{
// Interpolates linearly between points spaced evenly over 0 to 1, so a table of 11 has one every
// 0.1. With kCutoff and x = 0.45, scaled is 4.5, i is 4 and f is 0.5, which gives the middle of
// 512 and 1044, that is 778.
template <size_t Points>
float breakpoint(const std::array<float, Points>& t, float x) noexcept
{
    constexpr int32_t n = static_cast<int32_t>(Points) - 1;
    // Leaving here keeps i + 1 inside the table: at x = 1 the index would be n and the second read
    // one past the end.
    if (x >= 1.0f)
        return t[n];
    // Written as a negation so that NaN, which fails every comparison, also takes the first point
    // and never reaches the integer conversion.
    if (!(x >= 0.0f))
        return t[0];
    const float scaled = x * static_cast<float>(n);
    const auto i = static_cast<int32_t>(scaled);
    const float f = scaled - static_cast<float>(i);
    return (1.0f - f) * t[static_cast<size_t>(i)] + f * t[static_cast<size_t>(i + 1)];
}

constexpr std::array<float, 6> kLfoRate{0.0125f, 0.25f, 1.0f, 4.0f, 25.0f, 50.0f};
constexpr std::array<float, 6> kLevel{0.0f, 0.45f, 0.85f, 1.0f, 1.5f, 2.0f};
constexpr std::array<float, 6> kVolume{0.0f, 0.45f, 0.85f, 1.0f, 1.0f, 1.0f};
// The first four points equal those of kLevel, so both curves agree up to x = 0.6 and part above
// it: 0.8 gives 3.0 here and 1.5 there.
constexpr std::array<float, 6> kLevelSoft{0.0f, 0.45f, 0.85f, 1.0f, 3.0f, 6.0f};
constexpr std::array<float, 11> kCutoff{20.0f,   64.0f,   128.0f,  256.0f,   512.0f,  1044.0f,
                                        2088.0f, 4176.0f, 8352.0f, 16704.0f, 20000.0f};
constexpr std::array<float, 11> kCutoffDisplay{-5.0f, -4.0f, -3.0f, -2.0f, -1.0f, 0.0f,
                                               1.0f,  2.0f,  3.0f,  4.0f,  5.0f};
constexpr std::array<float, 11> kEmphasis{0.0f, 0.1f, 0.2f, 0.5f,  1.0f, 1.3f,
                                          2.0f, 3.2f, 3.9f, 3.95f, 4.0f};
// In percent; sustain scales it by 0.01. The three leading zeros hold the sustain at 0 up to x =
// 0.2.
constexpr std::array<float, 11> kSustain{0.0f,   0.0f,   0.0f,   10.78f, 24.43f, 39.21f,
                                         54.34f, 72.43f, 93.04f, 98.0f,  100.0f};
constexpr std::array<float, 11> kTenSteps{0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f,
                                          6.0f, 7.0f, 8.0f, 9.0f, 10.0f};
constexpr std::array<float, 11> kGlide{0.0f,   1.3f,   8.0f,   16.0f,  24.0f,  40.0f,
                                       120.0f, 240.0f, 450.0f, 750.0f, 2000.0f};
constexpr std::array<float, 21> kFilterAttack{
    0.52f,   2.0f,    5.0f,    8.0f,    10.0f,    40.0f,    65.0f,
    150.0f,  230.0f,  500.0f,  830.0f,  1100.0f,  1500.0f,  2500.0f,
    3500.0f, 5000.0f, 7300.0f, 9000.0f, 12000.0f, 18000.0f, 25000.0f};
constexpr std::array<float, 21> kFilterDecay{
    0.0f,    5.0f,     10.0f,    20.0f,    50.0f,    90.0f,    130.0f,
    350.0f,  600.0f,   1200.0f,  2100.0f,  2.6e3f,   3600.0f,  6500.0f,
    8500.0f, 12500.0f, 16500.0f, 18000.0f, 21000.0f, 25000.0f, 28000.0f};
constexpr std::array<float, 21> kLoudnessAttack{
    0.52f,  0.7f,   1.1f,    2.9f,    5.4f,    12.0f,   20.0f,   50.0f,   96.0f,    150.0f,  272.0f,
    400.0f, 688.0f, 1076.0f, 1600.0f, 2263.0f, 3340.0f, 5000.0f, 8000.0f, 10000.0f, 18000.0f};
constexpr std::array<float, 21> kLoudnessDecay{
    0.0f,    5.0f,    10.0f,    16.0f,    40.5f,    90.0f,    135.0f,
    250.0f,  400.0f,  900.0f,   1200.0f,  1800.0f,  2500.0f,  4600.0f,
    6668.0f, 9162.0f, 13100.0f, 15000.0f, 18000.0f, 21000.0f, 28000.0f};
// One display scale serves all four contour times, so the number shown differs from the core's: at
// x = 0.5 it reads 800, while the filter attack is 830 ms and the loudness attack 272 ms.
constexpr std::array<float, 21> kDisplayTimes{
    0.0f,    5.0f,    10.0f,    100.0f,   200.0f,   300.0f,   400.0f,
    500.0f,  600.0f,  700.0f,   800.0f,   900.0f,   1000.0f,  2500.0f,
    5000.0f, 7500.0f, 10000.0f, 12500.0f, 15000.0f, 20000.0f, 25000.0f};
constexpr std::array<float, 32> kModMagnitudes{
    1.0f,  0.8f,  0.7f,   0.6f,    0.5f,  0.4f,   0.3f,   0.2f,   0.19f,  0.18f,  0.17f,
    0.16f, 0.15f, 0.14f,  0.13f,   0.12f, 0.09f,  0.08f,  0.07f,  0.06f,  0.05f,  0.04f,
    0.03f, 0.02f, 0.015f, 0.0125f, 0.01f, 0.008f, 0.006f, 0.004f, 0.002f, 0.0005f};
constexpr std::array<float, 6> kTuneUp{1.0f, 1.0293f, 1.051463f, 1.102462f, 1.122462f, 1.189207f};
constexpr std::array<float, 6> kTuneDown{1.0f, 0.9715319f, 0.9438743f, 0.92f, 0.89089f, 0.848964f};
constexpr std::array<float, 6> kFineUp{1.0f, 1.0001f, 1.001f, 1.01f, 1.02f, 1.059463f};
constexpr std::array<float, 6> kFineDown{1.0f, 0.9999f, 0.999f, 0.99f, 0.98f, 0.9438743f};
constexpr std::array<float, 17> kDivisions{-8.0f, -7.0f, -6.0f, -5.0f, -4.0f, -3.0f,
                                           -2.5f, -2.0f, 1.0f,  1.5f,  2.0f,  3.0f,
                                           4.0f,  5.0f,  6.0f,  7.0f,  8.0f};
// The exact mirror of kDivisions, entry i here being entry 16 - i there; a change to one has to be
// made in the other to keep that.
constexpr std::array<float, 17> kReversedDivisions{8.0f,  7.0f,  6.0f,  5.0f,  4.0f,  3.0f,
                                                   2.0f,  1.5f,  1.0f,  -2.0f, -2.5f, -3.0f,
                                                   -4.0f, -5.0f, -6.0f, -7.0f, -8.0f};

// Builds the rising curve from the falling magnitudes: -1 at index 0, -0.0005 at 31, 0.0005 at 32
// and 1 at 63. The centre x = 0.5 falls at 31.5, between the two smallest, and so cancels to 0.
// Most points lie near 0, which gives fine control there: x = 0.25 yields only -0.0975.
const std::array<float, 64>& modAmountPoints() noexcept
{
    // Initialised on the first call; the language makes concurrent first callers wait, and later
    // calls only read.
    static const std::array<float, 64> points = []
    {
        std::array<float, 64> p{};
        for (size_t i = 0; i < 32; ++i)
        {
            p[i] = -kModMagnitudes[i];
            p[63 - i] = kModMagnitudes[i];
        }
        return p;
    }();
    return points;
}

// Each half of the travel has its own table, read outwards from the centre. Both tables must start
// with 1 so that the halves meet at 0.5 without a jump. With the fine tables, x = 0.75 reads the
// up table at 0.5, between 1.001 and 1.01, giving 1.0055.
float mirrored(const std::array<float, 6>& up, const std::array<float, 6>& down, float x) noexcept
{
    return x < 0.5f ? breakpoint(down, (0.5f - x) * 2.0f) : breakpoint(up, (x - 0.5f) * 2.0f);
}

CurvePoint pair(const std::array<float, 21>& core, float x) noexcept
{
    return {breakpoint(core, x), breakpoint(kDisplayTimes, x)};
}
} // namespace

namespace SolvCurves
{
float lfoRate(float x) noexcept
{
    return breakpoint(kLfoRate, x);
}

float level(float x, bool soft) noexcept
{
    return breakpoint(soft ? kLevelSoft : kLevel, x);
}

float volume(float x) noexcept
{
    return breakpoint(kVolume, x);
}

CurvePoint cutoff(float x) noexcept
{
    return {breakpoint(kCutoff, x), breakpoint(kCutoffDisplay, x)};
}

CurvePoint emphasis(float x) noexcept
{
    return {breakpoint(kEmphasis, x), 10.0f * x};
}

CurvePoint sustain(float x) noexcept
{
    return {breakpoint(kSustain, x) * 0.01f, breakpoint(kTenSteps, x)};
}

CurvePoint glide(float x) noexcept
{
    return {breakpoint(kGlide, x), breakpoint(kTenSteps, x)};
}

CurvePoint filterAttack(float x) noexcept
{
    return pair(kFilterAttack, x);
}

CurvePoint filterDecay(float x) noexcept
{
    return pair(kFilterDecay, x);
}

CurvePoint loudnessAttack(float x) noexcept
{
    return pair(kLoudnessAttack, x);
}

CurvePoint loudnessDecay(float x) noexcept
{
    return pair(kLoudnessDecay, x);
}

float modAmount(float x) noexcept
{
    const auto& points = modAmountPoints();
    if (!(x > 0.0f))
        return points[0];
    return breakpoint(points, x);
}

float tune(float x) noexcept
{
    return mirrored(kTuneUp, kTuneDown, x);
}

float fine(float x) noexcept
{
    return mirrored(kFineUp, kFineDown, x);
}

float time(float x) noexcept
{
    // Read as upper bound, slope and offset, neighbouring pieces meet: 100 at x = 0.1, 500 at 0.5
    // and 2000 at 0.8, with 5000 at the end. Changing a slope therefore means changing offsets
    // too.
    constexpr shared_synth::LinearPiece pieces[] = {{0.1f, 998.0f, 0.2f},
                                                    {0.5f, 1000.0f, -0.00000186264515f},
                                                    {0.8f, 5000.0f, -1999.99988f},
                                                    {0.0f, 15000.001f, -10000.001f}};
    return shared_synth::piecewiseLinear(pieces, x);
}

float chorusRate(float x) noexcept
{
    // These pieces meet in the same way, at 0.1, 0.2 and 1.0 for x = 0.01, 0.1 and 0.3, and end at
    // 5.
    constexpr shared_synth::LinearPiece pieces[] = {{0.01f, 9.99999046f, 0.0000001f},
                                                    {0.1f, 1.11111116f, 0.088888891f},
                                                    {0.3f, 3.99999976f, -0.199999988f},
                                                    {0.0f, 5.71428585f, -0.714285791f}};
    return shared_synth::piecewiseLinear(pieces, x);
}

// The result stays within 0 to zones - 1 for a positive count, whatever x is: NaN and negatives
// pass no test and give 0, and values above 1 give the last zone. Callers rely on this when they
// index their tables.
int32_t zone(float x, int32_t zones) noexcept
{
    int32_t z = 0;
    // Comparing with the quotient, rather than truncating x * zones, puts a value stored as the
    // float k/zones exactly in zone k. For six zones, x = 0.5 passes k = 1, 2 and 3 and gives 3.
    for (int32_t k = 1; k < zones; ++k)
        if (x >= static_cast<float>(k) / static_cast<float>(zones))
            z = k;
    return z;
}

float tempoDivision(float x) noexcept
{
    return kDivisions[static_cast<size_t>(zone(x, 17))];
}

float reversedTempoDivision(float x) noexcept
{
    return kReversedDivisions[static_cast<size_t>(zone(x, 17))];
}

int32_t roundHalfAway(float x) noexcept
{
    // A value from a host or a chunk may be anything: NaN, or one beyond an int, would make
    // the conversion undefined. Far beyond every step's range, the bound changes no step.
    constexpr float bound = 1.0e6f;
    // Has to come before the bounds: fmax ignores a NaN operand, so NaN would otherwise come out
    // as -1000000.
    if (std::isnan(x))
        return 0;
    return static_cast<int32_t>(std::round(std::fmin(bound, std::fmax(-bound, x))));
}
} // namespace SolvCurves

namespace SolvSteps
{
namespace
{
constexpr const char* kWaveNames[6] = {"triangular", "saw-triangular",   "sawtooth",
                                       "square",     "wide rectangular", "narrow rectangular"};
constexpr const char* kWave3Names[6] = {"triangular", "inverted saw",     "sawtooth",
                                        "square",     "wide rectangular", "narrow rectangular"};
constexpr const char* kRangeNames[6] = {"Low", "32'", "16'", "8'", "4'", "2'"};
constexpr const char* kRange3Names[7] = {"LowMono", "Low", "32'", "16'", "8'", "4'", "2'"};
constexpr const char* kLfoNames[6] = {"sine", "saw down", "saw up", "square", "noise", "randS&H"};
// Parallel to kLfoNames, entry by entry; the codes do not ascend, so neither list can be reordered
// alone.
constexpr int32_t kLfoCodes[6] = {64, 67, 66, 65, 69, 70};
// The widths a zone change sets: triangle, saw-triangle, (saw), square, wide, narrow.
constexpr float kResetWidths[6] = {0.48f, 0.48f, -1.0f, 0.48f, 0.29f, 0.17f};
} // namespace

// Exactly one of saw, pulse and triangle is set. Zone 1 is the triangle with second added, and the
// three pulse zones differ only in reset width and name: w = 0.7 is zone 4, a pulse reset to 0.29.
WaveStep oscWaveform(float w) noexcept
{
    const int32_t z = SolvCurves::zone(w, 6);
    WaveStep s{z, 0, 0, 0, 0, -1.0f, kResetWidths[z], kWaveNames[z]};
    if (z <= 1)
    {
        s.triangle = 1;
        s.second = z == 1 ? 1 : 0;
    }
    else if (z == 2)
    {
        s.saw = 1;
        s.fixedShape = 0.5f;
    }
    else
    {
        s.pulse = 1;
    }
    return s;
}

// Differs from oscWaveform in zone 1, which is a saw with the inversion flag and so has no reset
// width, and in the saws' fixed shape, 0. That 0 is a real shape; only a negative one defers to
// the width slot.
WaveStep osc3Waveform(float w) noexcept
{
    const int32_t z = SolvCurves::zone(w, 6);
    WaveStep s{z, 0, 0, 0, 0, -1.0f, z == 1 ? -1.0f : kResetWidths[z], kWave3Names[z]};
    if (z == 0)
    {
        s.triangle = 1;
    }
    else if (z <= 2)
    {
        s.saw = 1;
        s.second = z == 1 ? 1 : 0; // inverted
        s.fixedShape = 0.0f;
    }
    else
    {
        s.pulse = 1;
    }
    return s;
}

// The coarse value spans an octave each way in semitones: 0 gives -12, 0.5 gives 0 and 0.75 gives
// 6.
RangeStep oscRange(float r, float c) noexcept
{
    const int32_t z = SolvCurves::zone(r, 6);
    return {z, SolvCurves::roundHalfAway(24.0f * c - 12.0f), 0, kRangeNames[z]};
}

RangeStep osc3Range(float r, float c) noexcept
{
    const int32_t z = SolvCurves::zone(r, 7);
    // LowMono and Low share range 0 and differ only in the enable flag. Their coarse span is four
    // octaves each way, so c = 0.75 gives 24 semitones here and 6 in the other zones.
    if (z <= 1)
        return {0, SolvCurves::roundHalfAway(96.0f * c - 48.0f), z == 0 ? 1 : 0, kRange3Names[z]};
    // Subtracting 1 makes up for the extra LowMono zone, so 32' is range 1 as in oscRange. The
    // same r can still name another range: 0.5 is 16' here and 8' there.
    return {z - 1, SolvCurves::roundHalfAway(24.0f * c - 12.0f), 0, kRange3Names[z]};
}

int32_t lfoWaveform(float x) noexcept
{
    return kLfoCodes[SolvCurves::zone(x, 6)];
}

const char* lfoWaveformName(float x) noexcept
{
    return kLfoNames[SolvCurves::zone(x, 6)];
}
} // namespace SolvSteps

} // namespace solvane
