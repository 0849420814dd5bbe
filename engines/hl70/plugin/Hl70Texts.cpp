// Hl70's display texts and long names: the stored value of the current program as the
// physical quantity it stands for, in the object's one text buffer (valid until the next
// text call), shown as its parameter table row says: each kind of text has one formatter.
// Message thread; reads the program only.

#include "engines/hl70/plugin/Hl70.h"
#include "engines/hl70/plugin/Hl70Curves.h"

#include <cmath>
#include <cstdio>

namespace hl70
{
namespace
{
using namespace Hl70Curves;
using T = Hl70ParameterTable;

// Six equal zones with edges at sixths. A value on an edge belongs to the zone above, so 0.5 reads
// "Saw up". A NaN fails each comparison and ends at the last name.
const char* waveName(float v) noexcept
{
    if (v < 0.16666667f)
        return "Rand";
    if (v < 0.33333334f)
        return "Noise";
    if (v < 0.5f)
        return "Square";
    if (v < 0.6666667f)
        return "Saw up";
    if (v < 0.8333333f)
        return "Saw down";
    return "Sine";
}

// Three equal zones: 0.5 lies in the middle one and reads "trigg".
const char* lfoModeName(float v) noexcept
{
    if (v < 0.33333334f)
        return "mono";
    return v < 0.6666667f ? "trigg" : "free";
}

// Sixths again, with the plain setting in the fifth zone: 0.7 reads "Default".
const char* rangeName(float v) noexcept
{
    if (v < 0.16666667f)
        return "+ 2 octaves";
    if (v < 0.33333334f)
        return "+ 1 octave 1 fifth";
    if (v < 0.5f)
        return "+ 1 octave";
    if (v < 0.6666667f)
        return "+ 1 fifth";
    if (v < 0.8333333f)
        return "Default";
    return "- 1 octave";
}

// Drops the fraction toward zero. The limits of one million either way keep the cast within the
// integer range, and a value that is not finite gives 0.
int32_t truncated(float v) noexcept
{
    if (!std::isfinite(v))
        return 0;
    return static_cast<int32_t>(std::fmax(-1.0e6f, std::fmin(1.0e6f, v)));
}

// What a formatter reads: the stored value, the program (for the switches a text reads), the
// index's patch block and its target's unit; it writes into out.
struct Shown
{
    char* out;
    size_t size;
    float v;
    const float* program;
    int32_t block;
    // Tells the first LFO (0) from the second where a rate text has to find its own sync switch.
    int32_t unit;

    // The format must hold exactly one floating-point conversion; longer results are cut to the
    // buffer.
    void number(const char* format, double x) const { std::snprintf(out, size, format, x); }
    void text(const char* t) const { std::snprintf(out, size, "%s", t); }
    // A level in dB; -200 dB while the stored value is not above 0.
    void level(float gain) const
    {
        // Tests the stored value and not the gain, and is written as a negation so that NaN is
        // caught too. A gain of 0.5 shows as 20 * log10(0.5), which is "-6.02 dB".
        if (!(v > 0.0f))
            text("-200 dB");
        else
            number("%.2f dB", 20.0 * std::log10(static_cast<double>(gain)));
    }
    // A tempo factor: -n the tempo divided by n, +n multiplied by n.
    void tempo(int32_t factor) const
    {
        // The sign chooses the form: -4 gives "Tempo/4" and 3 gives "Tempo*3".
        if (factor < 0)
            std::snprintf(out, size, "Tempo/%d", static_cast<int>(-factor));
        else
            std::snprintf(out, size, "Tempo*%d", static_cast<int>(factor));
    }
    // Takes an index into the whole program, so a switch inside a patch needs its block offset
    // added by the caller.
    bool on(int32_t programFloat) const { return program[programFloat] >= 0.5f; }
};

const char* arpModeName(float v) noexcept
{
    // Five equal zones, compared in double precision. A stored 0.2f is slightly above 0.2 when
    // widened and so reads "Random ".
    const double d = v;
    return d < 0.2 ? "key match "
                   : (d < 0.4 ? "Random "
                              : (d < 0.6 ? "backward-forward "
                                         : (d < 0.8 ? "decreasing " : "increassing")));
}

// Four equal zones, with 0.25 already in the second. The parameter is a reference to an array of
// exactly four names, so a table of another length does not compile.
const char* quarterName(float v, const char* const (&names)[4]) noexcept
{
    return names[v < 0.25f ? 0 : (v < 0.5f ? 1 : (v < 0.75f ? 2 : 3))];
}

constexpr const char* kOctaves[4] = {"1 octave  ", "2 octaves ", "3 octaves ", "4 octaves "};
constexpr const char* kRepeats[4] = {"1 Repeat ", "2 Repeat ", "3 Repeat ", "4 Repeat "};

using X = Hl70Show;
using Format = void (*)(const Shown&);

struct Formatter
{
    Hl70Show show;
    // A plain function pointer: the lambdas in the table capture nothing, so all that a text
    // depends on has to come in through Shown.
    Format format;
};

// One row for each kind of text. The lookup takes the first row that matches, so a second row for
// the same kind would have no effect; the order is otherwise free.
constexpr Formatter kFormatters[] = {
    {X::lfoRate,
     [](const Shown& s)
     {
         // Each LFO has its own sync switch in the patch. When it is on, the same stored value is
         // shown as a tempo factor and not as a rate in Hz.
         const int32_t sync = s.unit == 0 ? T::kPatchLfo1Sync : T::kPatchLfo2Sync;
         if (s.on(T::kPatchFloats * s.block + sync))
             s.tempo(lfoSyncFactor(s.v));
         else
             s.number("%.2f Hz", lfoRateHz(s.v));
     }},
    {X::pwmDepth, [](const Shown& s) { s.number("%.4f ", lfoPwmDepth(s.v)); }},
    {X::width, [](const Shown& s) { s.number("%.4f ", oscWidthCurve(s.v)); }},
    {X::noiseLevel, [](const Shown& s) { s.level(oscNoiseLevel(s.v)); }},
    {X::cutoff, [](const Shown& s) { s.number("%.2f Hz", cutoffHz(s.v)); }},
    {X::resonance, [](const Shown& s) { s.number("%.4f ", resonanceCurve(s.v)); }},
    {X::vcaLevel, [](const Shown& s) { s.level(vcaLevelCurve(s.v)); }},
    {X::sineLevel, [](const Shown& s) { s.level(oscSineLevel(s.v)); }},
    {X::envInitial, [](const Shown& s) { s.number("%.4f ", envInitialLevel(s.v)); }},
    {X::envAttackLevel, [](const Shown& s) { s.number("%.4f ", envAttackLevel(s.v)); }},
    {X::attackTime, [](const Shown& s) { s.number("%.2f ms", attackTimeMs(s.v)); }},
    {X::decayTime, [](const Shown& s) { s.number("%.2f ms", decayTimeMs(s.v)); }},
    {X::releaseTime, [](const Shown& s) { s.number("%.2f ms", releaseTimeMs(s.v)); }},
    {X::plain, [](const Shown& s) { s.number("%.4f ", s.v); }},
    {X::decibels60Spaced,
     [](const Shown& s) { s.number("%.2f dB ", 60.0 * static_cast<double>(s.v)); }},
    {X::decibels60, [](const Shown& s) { s.number("%.2f dB", 60.0 * static_cast<double>(s.v)); }},
    {X::detuneCents,
     [](const Shown& s) { s.number("%.4f cent", (detuneFactor(1.0f - s.v) - 1.0f) * 33.33f); }},
    {X::bipolar, [](const Shown& s) { s.number("%.4f ", 2.0f * s.v - 1.0f); }},
    {X::semitone,
     [](const Shown& s) {
         // Spans an octave each way: 0 gives -12, 0.5 gives 0 and 1 gives 12. The fraction is
         // dropped toward zero, so 0.53, which is 0.72 of a semitone, still shows 0.
         std::snprintf(s.out, s.size, "%d semitone",
                       static_cast<int>(truncated(24.0f * s.v - 12.0f)));
     }},
    {X::modulationAmount, [](const Shown& s) { s.number("%.4f ", modAmountCurve(s.v)); }},
    {X::lfoWave, [](const Shown& s) { s.text(waveName(s.v)); }},
    {X::lfoMode, [](const Shown& s) { s.text(lfoModeName(s.v)); }},
    {X::range, [](const Shown& s) { s.text(rangeName(s.v)); }},
    {X::vibratoRate, [](const Shown& s) { s.number("%.2f Hz", vibratoRateHz(1.0f - s.v)); }},
    {X::vibratoAmount, [](const Shown& s) { s.number("%.4f ", vibratoAmount(1.0f - s.v)); }},
    {X::inverted, [](const Shown& s) { s.number("%.4f ", 1.0f - s.v); }},
    {X::ringAttack, [](const Shown& s) { s.number("%.2f ms", ringAttackMs(1.0f - s.v)); }},
    {X::ringDecay, [](const Shown& s) { s.number("%.2f ms", ringDecayMs(1.0f - s.v)); }},
    {X::ringSpeed, [](const Shown& s) { s.number("%.2f Hz", ringSpeedHz(1.0f - s.v)); }},
    {X::sweep, [](const Shown& s) { s.number("%.4f ", sweepCurve(s.v)); }},
    {X::generalLevel, [](const Shown& s) { s.level(generalLevelCurve(s.v)); }},
    {X::portamentoTime, [](const Shown& s) { s.number("%.2f ms", portamentoTimeMs(s.v)); }},
    {X::chorusRate,
     [](const Shown& s)
     {
         // The chorus runs at a tenth of the tremolo's speed.
         const float scale = s.program[T::kFloatTypeChorus] < 0.5f ? 0.1f : 1.0f;
         s.number("%.2f Hz", chorusRateHz(s.v) * scale);
     }},
    {X::delayTime,
     [](const Shown& s)
     {
         if (s.on(T::kFloatDelaySync))
             s.tempo(lfoSyncFactor(s.v));
         else
             s.number("%.2f ms", delayTimeMs(s.v));
     }},
    {X::pan,
     [](const Shown& s)
     {
         // The two shares add up to 1: a stored 0.25 reads "0.75 L 0.25 R".
         std::snprintf(s.out, s.size, "%.2f L %.2f R", static_cast<double>(1.0f - s.v),
                       static_cast<double>(s.v));
     }},
    {X::voiceLevel,
     [](const Shown& s)
     {
         // The top of the range has a fixed text and does not go through the gain curve and the
         // logarithm.
         if (s.v > 0.9999f)
             s.text("0.0 dB");
         else
             s.level(voiceLevelGain(s.v));
     }},
    {X::detuneFactor, [](const Shown& s) { s.number("%.4f ", detuneFactor(s.v)); }},
    {X::sustainTime, [](const Shown& s) { s.number("%.2f ms", sustainTimeMs(s.v)); }},
    {X::transpose,
     [](const Shown& s) {
         // The plus in the format gives upward shifts a sign of their own, and zero shows as "+0".
         std::snprintf(s.out, s.size, "%+d semitones ", static_cast<int>(transposeSemitones(s.v)));
     }},
    {X::arpMode, [](const Shown& s) { s.text(arpModeName(s.v)); }},
    {X::arpSpeed,
     [](const Shown& s)
     {
         // The stored value runs opposite to the shown one, so both the tempo factor and the time
         // are taken from the inverted value.
         const float w = 1.0f - s.v;
         if (s.on(T::kFloatArpSync))
             s.tempo(delaySyncFactor(w));
         else
             s.number("%.2f ms ", delayTimeMs(w));
     }},
    {X::arpOctaves, [](const Shown& s) { s.text(quarterName(s.v, kOctaves)); }},
    {X::arpRepeats, [](const Shown& s) { s.text(quarterName(s.v, kRepeats)); }},
    {X::bendRange,
     [](const Shown& s)
     {
         const float x = 24.0f * s.v;
         // Less than one semitone stands for the linear mode. From there on the range is rounded
         // to the nearest semitone and padded to two digits: 0.125 gives 3 and reads "03
         // semitone", and 0.5 reads "12 semitone".
         if (x < 1.0f)
             s.text("HL Linear Mode ");
         else
             std::snprintf(s.out, s.size, "%.2d semitone", static_cast<int>(truncated(x + 0.5f)));
     }},
    {X::tunePercent, [](const Shown& s) { s.number("%.4f %%", s.v); }},
    {X::generalTunePercent, [](const Shown& s) { s.number("%.4f %%", detuneFactor(s.v)); }},
};
} // namespace

const char* Hl70::getLongParameterName(int32_t index)
{
    // The name can depend on the chorus type as well as on the index, so the long name of a
    // parameter may change while the program is edited.
    std::snprintf(textBuffer, sizeof textBuffer, "%s",
                  T::longName(index, global(T::kFloatTypeChorus) >= 0.5f));
    return textBuffer;
}

const char* Hl70::getDisplayText(int32_t index)
{
    // Emptied first, so a kind of text without a row in the table returns an empty string and not
    // the text of the call before.
    textBuffer[0] = 0;
    int32_t unit = 0;
    const Hl70Show show = T::show(index, unit);
    for (const Formatter& f : kFormatters)
        if (f.show == show)
        {
            // Gathers all a formatter may read. The block comes from classify and the unit was
            // filled in by the show call above.
            const Shown shown{textBuffer,     sizeof textBuffer,        getValue(index),
                              program.values, T::classify(index).block, unit};
            f.format(shown);
            break;
        }
    return textBuffer;
}

} // namespace hl70
