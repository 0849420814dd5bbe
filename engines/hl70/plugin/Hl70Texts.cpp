// Hl70's display texts and long names: the stored value of the current program as the
// physical quantity it stands for, in the object's one text buffer (valid until the next
// text call). Message thread; reads the program only.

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

const char* lfoModeName(float v) noexcept
{
    if (v < 0.33333334f)
        return "mono";
    return v < 0.6666667f ? "trigg" : "free";
}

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

int32_t truncated(float v) noexcept
{
    if (!std::isfinite(v))
        return 0;
    return static_cast<int32_t>(std::fmax(-1.0e6f, std::fmin(1.0e6f, v)));
}
} // namespace

const char* Hl70::getLongParameterName(int32_t index)
{
    std::snprintf(textBuffer, sizeof textBuffer, "%s",
                  T::longName(index, global(T::kFloatTypeChorus) >= 0.5f));
    return textBuffer;
}

const char* Hl70::getDisplayText(int32_t index)
{
    char* out = textBuffer;
    const size_t size = sizeof textBuffer;
    out[0] = 0;
    const auto c = T::classify(index);
    if (c.group == Hl70Group::none || index == T::kNoLocation)
        return out;
    const float v = getValue(index);
    auto number = [&](const char* format, double x) { std::snprintf(out, size, format, x); };
    auto level = [&](float gain, const char* format = "%.2f dB")
    {
        if (!(v > 0.0f))
            std::snprintf(out, size, "%s", "-200 dB");
        else
            number(format, 20.0 * std::log10(static_cast<double>(gain)));
    };
    auto tempoText = [&](int32_t factor)
    {
        if (factor < 0)
            std::snprintf(out, size, "Tempo/%d", static_cast<int>(-factor));
        else
            std::snprintf(out, size, "Tempo*%d", static_cast<int>(factor));
    };
    auto text = [&](const char* t) { std::snprintf(out, size, "%s", t); };

    if (c.group == Hl70Group::patchA)
    {
        const int32_t k = c.local;
        switch (k)
        {
        case 0:
        case 24:
            if (patch(c.block, k == 0 ? T::kPatchLfo1Sync : T::kPatchLfo2Sync) >= 0.5f)
                tempoText(lfoSyncFactor(v));
            else
                number("%.2f Hz", lfoRateHz(v));
            break;
        case 1:
        case 25:
            number("%.4f ", lfoPwmDepth(v));
            break;
        case 2:
        case 26:
            number("%.4f ", oscWidthCurve(v));
            break;
        case 3:
        case 27:
            level(oscNoiseLevel(v));
            break;
        case 4:
        case 6:
        case 28:
        case 30:
            number("%.2f Hz", cutoffHz(v));
            break;
        case 5:
        case 7:
        case 29:
        case 31:
            number("%.4f ", resonanceCurve(v));
            break;
        case 8:
        case 32:
        case 19:
        case 43:
            level(vcaLevelCurve(v));
            break;
        case 9:
        case 33:
            level(oscSineLevel(v));
            break;
        case 10:
        case 34:
            number("%.4f ", envInitialLevel(v));
            break;
        case 11:
        case 35:
            number("%.4f ", envAttackLevel(v));
            break;
        case 12:
        case 15:
        case 36:
        case 39:
            number("%.2f ms", attackTimeMs(v));
            break;
        case 13:
        case 16:
        case 37:
        case 40:
            number("%.2f ms", decayTimeMs(v));
            break;
        case 14:
        case 18:
        case 38:
        case 42:
            number("%.2f ms", releaseTimeMs(v));
            break;
        case 17:
        case 41:
        case 20:
        case 22:
        case 44:
        case 46:
            number("%.4f ", v);
            break;
        case 21:
        case 23:
        case 45:
            number("%.2f dB ", 60.0 * static_cast<double>(v));
            break;
        case 47:
            number("%.2f dB", 60.0 * static_cast<double>(v));
            break;
        case 48:
            number("%.4f cent", (detuneFactor(1.0f - v) - 1.0f) * 33.33f);
            break;
        case 49:
            number("%.4f ", 2.0f * v - 1.0f);
            break;
        case 50:
        case 51:
            std::snprintf(out, size, "%d semitone", static_cast<int>(truncated(24.0f * v - 12.0f)));
            break;
        default:
            number("%.4f ", modAmountCurve(v));
            break;
        }
        return out;
    }
    if (c.group == Hl70Group::patchB)
    {
        if (c.local == T::kLfo1Wave || c.local == T::kLfo2Wave)
            text(waveName(v));
        else if (c.local == T::kLfo1Mode || c.local == T::kLfo2Mode)
            text(lfoModeName(v));
        else if (c.local == 20 || c.local == 21)
            text(rangeName(v));
        return out;
    }
    if (c.group == Hl70Group::globals496)
    {
        if (index == 496)
            number("%.2f Hz", vibratoRateHz(1.0f - v));
        else if (index == 497 || index == 498)
            number("%.4f ", vibratoAmount(1.0f - v));
        else if (index == 499 || index == 502 || index == 504 || (index >= 507 && index <= 510))
            number("%.4f ", 1.0f - v);
        else if (index == 500)
            number("%.2f ms", ringAttackMs(1.0f - v));
        else if (index == 501)
            number("%.2f ms", ringDecayMs(1.0f - v));
        else if (index == 503)
            number("%.2f Hz", ringSpeedHz(1.0f - v));
        else if (index == 505 || index == 506)
            number("%.4f ", sweepCurve(v));
        else if (index >= 511 && index <= 514)
            number("%.4f ", 2.0f * v - 1.0f);
        else if (index == 515)
            level(generalLevelCurve(v));
        else if (index == 516)
            number("%.2f ms", portamentoTimeMs(v));
        else if (index == 517)
            number("%.2f Hz", chorusRateHz(v) * (global(T::kFloatTypeChorus) < 0.5f ? 0.1f : 1.0f));
        else if (index == 518 || index == 520 || index == 521)
            number("%.4f ", v);
        else if (index == 519)
        {
            if (global(T::kFloatDelaySync) >= 0.5f)
                tempoText(lfoSyncFactor(v));
            else
                number("%.2f ms", delayTimeMs(v));
        }
        else if (index >= 522 && index <= 529)
            std::snprintf(out, size, "%.2f L %.2f R", static_cast<double>(1.0f - v),
                          static_cast<double>(v));
        else if (index >= 530 && index <= 537)
        {
            if (v > 0.9999f)
                text("0.0 dB");
            else
                level(voiceLevelGain(v));
        }
        else if (index >= 538 && index <= 545)
            number("%.4f ", detuneFactor(v));
        else if (index == T::kPitchBend)
            number("%.4f ", 2.0f * v - 1.0f);
        else if (index == T::kModulationWheel)
            number("%.4f ", v);
        return out;
    }
    // Globals from 2000.
    if (index == T::kVibWave)
        text(waveName(v));
    else if (index == 2047)
        number("%.2f ms", sustainTimeMs(v));
    else if (index >= 2052 && index <= 2059)
        std::snprintf(out, size, "%+d semitones ", static_cast<int>(transposeSemitones(v)));
    else if (index == 2081)
    {
        const double d = v;
        text(d < 0.2 ? "key match "
                     : (d < 0.4 ? "Random "
                                : (d < 0.6 ? "backward-forward "
                                           : (d < 0.8 ? "decreasing " : "increassing"))));
    }
    else if (index == T::kArpSpeed)
    {
        const float w = 1.0f - v;
        if (global(T::kFloatArpSync) >= 0.5f)
            tempoText(delaySyncFactor(w));
        else
            number("%.2f ms ", delayTimeMs(w));
    }
    else if (index == 2085)
        text(v < 0.25f ? "1 octave  "
                       : (v < 0.5f ? "2 octaves " : (v < 0.75f ? "3 octaves " : "4 octaves ")));
    else if (index == 2087)
        text(v < 0.25f ? "1 Repeat "
                       : (v < 0.5f ? "2 Repeat " : (v < 0.75f ? "3 Repeat " : "4 Repeat ")));
    else if (index == T::kPitchBendCoarse)
    {
        const float x = 24.0f * v;
        if (x < 1.0f)
            text("HL Linear Mode ");
        else
            std::snprintf(out, size, "%.2d semitone", static_cast<int>(truncated(x + 0.5f)));
    }
    else if (index >= T::kVoiceTune1 && index < T::kGeneralTune)
        number("%.4f %%", v);
    else if (index == T::kGeneralTune)
        number("%.4f %%", detuneFactor(v));
    return out;
}

} // namespace hl70
