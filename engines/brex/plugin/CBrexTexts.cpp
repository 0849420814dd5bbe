// CBrex's display texts (getParameterDisplay): a parameter's program float in its unit or as
// a choice name. Message thread (the editor and the player ask); the texts go into the
// instance's buffer.

#include "engines/brex/plugin/BrexConversions.h"
#include "engines/brex/plugin/CBrex.h"

#include <cstdarg>
#include <cstdio>

namespace brex
{
namespace
{
using C = BrexConversions;

// Linear search that suits the short lists used here; a match ends it early.
bool inList(int index, std::initializer_list<int> list)
{
    for (const int i : list)
        if (i == index)
            return true;
    return false;
}

// True for the indices shown through envTimeMs. Release times are absent because they take
// releaseTimeMs, a different curve, in branches of their own.
bool isEnvelopeTime(int i)
{
    if (i == 0 || i == 1 || i == 2 || i == 8 || i == 9 || i == 10)
        return true;
    // Indices 16 to 39 form six groups of four, and only the first two of each group belong here.
    // In the group 16 to 19, 16 and 17 match, 18 is shown as a release time and 19 as a plain
    // number.
    if (i >= 16 && i <= 39)
        return (i - 16) % 4 == 0 || (i - 16) % 4 == 1; // attack and decay
    return inList(i, {160, 227, 233, 237, 238, 239, 240, 303, 305});
}

// True for the parameters that getParameterDisplay prints through bipolarAmount, gathered from
// several blocks of regular layout and some single indices.
bool isModulationAmount(int i)
{
    if (i == 7 || i == 15 || i == 242)
        return true;
    // Three blocks of seven. Offsets 3 to 6 are amounts (43 to 46 in the first block); offsets 0,
    // 1 and 2 are shown as cutoff, resonance and gain.
    if (i >= 40 && i <= 60)
        return (i - 40) % 7 >= 3;
    // Nine blocks of eleven. Offsets 4 to 10 are amounts, so 65 to 71 in the first block and 153
    // to 159 in the last.
    if (i >= 61 && i <= 159)
        return (i - 61) % 11 >= 4;
    if ((i >= 206 && i <= 221) || inList(i, {228, 229, 234, 235, 308, 309, 312, 313, 314, 317}))
        return true;
    return i >= 330 && i <= 341;
}
} // namespace

// The index picks the first matching branch of one long chain, which converts the current value
// and prints it with its unit. The returned pointer is to textBuffer, which getParameterLongName
// also fills, so a caller must copy the text before it asks for another.
const char* CBrex::getParameterDisplay(int i)
{
    // Emptied first, so that an index out of range, or one that no branch handles such as 63,
    // returns an empty text and not the one left by the previous call.
    textBuffer[0] = 0;
    if (!BrexParameterTable::isIndex(i))
        return textBuffer;
    const float x = getParameter(i);
    // Bounded by the buffer size, so a long text is cut and still terminated.
    auto print = [this](const char* format, auto... values)
    { std::snprintf(textBuffer, sizeof textBuffer, format, values...); };
    auto d = [](float v) { return static_cast<double>(v); };
    // Prints a signed tempo ratio. With divideAbove true, 3 gives "Tempo/3" and -3 gives
    // "Tempo*3"; with false the two are swapped. Indices 273 and 274 pass true and 236 passes
    // false, and they come here only while their sync parameter is below 0.5.
    auto tempoText = [&](int n, bool divideAbove)
    {
        if (n == 0)
            print("Tempo");
        else if ((n > 0) == divideAbove)
            print("Tempo/%d", n > 0 ? n : -n);
        else
            print("Tempo*%d", n > 0 ? n : -n);
    };

    // Only a value of exactly 1.0 reads as a hold; anything lower is a time. The releases at 18,
    // 22 and so on up to 38 have no such special case.
    if (i == 3 || i == 11)
        x == 1.0f ? print("Note Hold") : print("%.2f ms", d(C::releaseTimeMs(x)));
    else if (i >= 18 && i <= 38 && (i - 18) % 4 == 0)
        print("%.2f ms", d(C::releaseTimeMs(x)));
    else if (isEnvelopeTime(i))
        print("%.2f ms", d(C::envTimeMs(x)));
    else if (i == 345)
        print("%.4f", d(x));
    else if (inList(i, {4, 5, 12, 13, 281, 285, 289, 293, 307, 311, 315, 316}) ||
             (i >= 19 && i <= 39 && (i - 19) % 4 == 0))
        print("%.2f", d(x));
    else if (i == 6 || i == 14 || (i >= 189 && i <= 205) || (i >= 275 && i <= 280) ||
             inList(i, {286, 287, 291, 295, 297, 299, 301}))
        print("%.2f dB", d(C::levelDb(x)));
    else if (isModulationAmount(i))
        print("%.4f", d(C::bipolarAmount(x)));
    else if (inList(i, {40, 47, 54, 222, 223, 288, 318, 321, 324, 327}))
        print("%.2f Hz", d(C::cutoffHz(x)));
    else if (inList(i, {41, 48, 55, 320, 323, 326, 329}))
        print("%.2f", d(C::resonanceValue(x)));
    else if (i == 342)
        print("%.2f dB", d(masterDb(x)));
    else if (inList(i, {42, 49, 56, 319, 322, 325, 328}) || (i >= 163 && i <= 176))
        print("%.2f dB", d(C::gainDb(x)));
    else if (i >= 177 && i <= 188)
        print("%.2f", d(x));
    else if ((i >= 61 && i <= 159 && (i - 61) % 11 == 0) || i == 225 || i == 231)
        print("%.2f", d(C::pulseWidth(x)));
    else if ((i >= 61 && i <= 159 && (i - 61) % 11 == 1) || i == 343)
        print("%.4f", d(C::fineTune(x)));
    else if (i >= 61 && i <= 159 && (i - 61) % 11 == 3)
        print("%+d semi-tones (right click)", static_cast<int>(24.0f * x) - 12);
    else if (i == 161 || i == 162)
        print("R:%.2f  L:%.2f", d(x), d(1.0f - x));
    else if (i == 224 || i == 230)
    {
        // The rate's meaning depends on the sync parameter of the same LFO, split into thirds: a
        // rate scaled down to a twentieth, the plain rate, then a tempo ratio. The smallest rates
        // get four decimals.
        const float mode =
            getParameter(i == 224 ? BrexParameterTable::kLfo1Sync : BrexParameterTable::kLfo2Sync);
        if (mode < 0.33333334f)
            print("%.4f Hz", d(C::lfoRateHz(x) * 0.05f));
        else if (mode < 0.6666667f)
            print("%.2f Hz", d(C::lfoRateHz(x)));
        else
        {
            // The sign carries the direction: 4 prints "Tempo*4" and -4 prints "Tempo/4".
            const int n = C::tempoRatio(x);
            n >= 0 ? print("Tempo*%d", n) : print("Tempo/%d", -n);
        }
    }
    else if (inList(i, {226, 232, 707, 708}))
        print("%.2f ms", d(C::lfoDelayMs(x)));
    else if (i == 236)
        getParameter(BrexParameterTable::kSequencerSync) >= 0.5f
            ? print("%.2f Hz", d(C::lfoRateHz(x)))
            : tempoText(C::tempoRatio(x), false);
    else if (i == 241)
        print("%.2f ms", d(C::delayTimeMs(x) * 0.25f));
    else if (i == 243 || (i >= 249 && i <= 272))
        print("%.2f", d(2.0f * x - 1.0f));
    else if (i == 244)
        print("%.2f", d(x));
    else if (i == 273 || i == 274)
        getParameter(BrexParameterTable::kDelaySync) >= 0.5f
            ? print("%.2f ms", d(C::delayTimeMs(x)))
            : tempoText(C::tempoRatio(x), true);
    else if (i == 282)
        print("%.2f ms", d(C::chorusDelayMs(x)));
    else if (i == 283 || i == 290)
        print("%.2f Hz", d(C::modRateHz(x)));
    else if (i == 284)
        print("%.2f Hz", d(C::modRateHz(x) * 0.1f));
    else if (i == 292)
        print("%.2f ", d(x));
    else if (inList(i, {294, 296, 298, 300}))
    {
        // Maps 294, 296, 298 and 300 to 758, 759, 760 and 761, the switches shown as "short" or
        // "long" further down. Short makes the time a tenth of the long one, so this text changes
        // with the switch even when x does not.
        const float mode = getParameter(758 + (i - 294) / 2);
        print("%.2f ms", d(C::followerTimeMs(x) * (mode < 0.5f ? 0.1f : 1.0f)));
    }
    else if (i == 302 || i == 304)
        print("%.2f Hz", d(C::lfoRateHz(x) * 10.0f));
    else if (i == 306)
        print("%.2f Hz", d(C::ringFreqHz(x)));
    else if (i == 310)
        print("%.2f Hz", d(C::shiftFreqHz(1 + C::steps(getParameter(389), 5), x)));
    else if (i == 344)
    {
        // Values from 0 to 1 give 1 to 48 semitones. For example 0.5 gives 1 + 23 = 24, printed as
        // "2 octaves", and 1.0 gives "4 octaves".
        const int n = 1 + static_cast<int>(47.0f * x);
        if (n == 1)
            print("%d semi-tone", n);
        else if (n % 12 == 0)
            n == 12 ? print("1 octave") : print("%d octaves", n / 12);
        else
            print("%d semi-tones", n);
    }
    else if (i == 348)
    {
        // The table needs one name for each step: the count given to steps must equal its size, or
        // the index could run past the end. The same holds for the other name tables below.
        static const char* const types[3] = {"Simple", "Middle", "Complex"};
        print("%s", types[C::steps(x, 3)]);
    }
    else if (i == 349)
        print("%s", x < 0.5f ? "6-stages" : "12-stages");
    else if (i >= 360 && i <= 367)
    {
        // The two ends are tested first, which leaves steps 1 to 8 for the values between; 0.55
        // reads "Step 5".
        if (x < 0.1f)
            print("Stop");
        else if (x >= 0.9f)
            print("Random");
        else
            print("Step %d", static_cast<int>(10.0f * x));
    }
    else if (i == 389)
        print("%d", 1 + C::steps(x, 5));
    else if (i == 432 || i == 437 || i == 442)
    {
        static const char* const types[7] = {"LowPass 12dB",  "BandPass 12dB", "Notch",
                                             "HighPass 12dB", "LowShell 12dB", "HighShell 12dB",
                                             "Bell 12dB"};
        // The next parameter (433, 438 or 443) takes precedence: from 0.25 up the type in x is not
        // shown.
        getParameter(i + 1) >= 0.25f ? print("Brex Vcf") : print("%s", types[C::steps(x, 7)]);
    }
    else if (inList(i, {451, 458, 465, 472}))
        print("%.4f", d(C::slopeValue(x)));
    else if (i >= 480 && i <= 520 && (i - 480) % 5 == 0)
    {
        // Shared by nine parameters, five indices apart from 480 to 520.
        static const char* const ranges[6] = {"Low : 10 octaves bellow", "2 octaves bellow",
                                              "1 octave bellow",         "Tuned",
                                              "1 octave above",          "2 octaves above"};
        print("%s", ranges[C::steps(x, 6)]);
    }
    else if (i == 709)
    {
        static const char* const modes[3] = {"separate", "parallel", "serie"};
        print("%s", modes[C::steps(x, 3)]);
    }
    else if (i >= 758 && i <= 761)
        print("%s", x < 0.5f ? "short" : "long");
    return textBuffer;
}

} // namespace brex
