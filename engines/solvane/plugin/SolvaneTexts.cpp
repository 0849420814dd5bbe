// Solvane's display texts (getParameterDisplay), written into the instance's text buffer.

#include "engines/solvane/plugin/Solvane.h"

#include <cmath>

namespace solvane
{
namespace
{
// Converts a linear gain to dB: 1 gives 0 and 0.5 gives about -6.02. A gain of zero would give
// minus infinity, so callers test x > 0 first and print a fixed text otherwise.
float decibels(float gain) noexcept
{
    return 20.0f * std::log10(gain);
}
} // namespace

// Reads the parameter once into x and turns it into text through the curves and step tables of
// SolvCurves and SolvSteps. Some texts depend on more than x: a tempo switch, a waveform or a
// range slot can change what another parameter shows, even though that parameter has not moved.
const char* Solvane::getParameterDisplay(int index)
{
    const float x = getParameter(index);
    // The sign of d picks the form: -3 prints as a division, "Tempo/3.0", 2 prints as "Tempo*2.0",
    // and exactly 1 as plain "Tempo".
    auto tempoText = [this](float d)
    {
        if (d < 0.0f)
            return writeText("Tempo/%.1f", static_cast<double>(-d));
        if (d == 1.0f)
            return writeText("Tempo");
        return writeText("Tempo*%.1f", static_cast<double>(d));
    };
    // osc runs from 0 to 2. The waveform is read from slots 3 to 5 and the width from slots 6 to
    // 8; the third oscillator has a waveform table of its own.
    auto widthText = [this](int32_t osc)
    {
        const float w = slot(3 + osc);
        const WaveStep step = osc == 2 ? SolvSteps::osc3Waveform(w) : SolvSteps::oscWaveform(w);
        // A waveform step with a fixedShape of zero or more shows 0.0 whatever width is stored;
        // only a negative one lets the width through.
        if (step.fixedShape >= 0.0f)
            return writeText("0.0");
        return writeText("%.2f ", static_cast<double>(slot(6 + osc)));
    };
    switch (index)
    {
    case T::kVolume:
        if (x > 0.0f)
            return writeText("%.2f dB", static_cast<double>(decibels(volumeOf(x))));
        return writeText("-200 dB");
    case T::kLevelOsc1:
    case T::kLevelOsc2:
    case T::kLevelOsc3:
    case T::kLevelNoise:
    case T::kLevelExternal:
        if (x > 0.0f)
            return writeText("%.2f dB", static_cast<double>(decibels(SolvCurves::level(x, false))));
        return writeText("-200 dB");
    case T::kGlide:
        return writeText("%.2f ", static_cast<double>(SolvCurves::glide(x).display));
    case T::kTune:
        // Centred on 0.5: 0 shows -5.0000, 0.5 shows 0.0000 and 0.75 shows 2.5000.
        return writeText("%.4f ", static_cast<double>((x - 0.5f) * 10.0f));
    case T::kDetune:
    case T::kChorusDepth:
    case T::kDelayFeedbackLeft:
    case T::kDelayFeedbackRight:
        return writeText("%.2f ", static_cast<double>(x));
    case T::kChorusSpeed:
        return writeText("%.2f Hz", static_cast<double>(SolvCurves::chorusRate(x)));
    case T::kChorusDryWet:
    case T::kDelayWet:
        return writeText("Wet:%.2f %% Dry:%.2f %% ", static_cast<double>(x * 100.0f),
                         static_cast<double>((1.0f - x) * 100.0f));
    case T::kDelayTimeLeft:
    case T::kDelayTimeRight:
        // With this switch on, the same knob value is read as a tempo division instead of
        // milliseconds.
        if (on(130))
            return tempoText(SolvCurves::tempoDivision(x));
        return writeText("%.2f ms", static_cast<double>(SolvCurves::time(x)));
    case T::kBendWheel:
        return writeText("%.2f ", static_cast<double>(2.0f * x - 1.0f));
    case T::kModulationWheel:
        if (x == 0.0f)
            return writeText("%.2f no-modulation", static_cast<double>(x));
        return writeText("%.2f ", static_cast<double>(x));
    case T::kModulationMix:
        // The wheel has this text only at 0; the mix has it at both ends of its range.
        if (x == 0.0f || x == 1.0f)
            return writeText("%.2f no-modulation", static_cast<double>(x));
        return writeText("%.2f ", static_cast<double>(x));
    case T::kFineOsc2:
    case T::kFineOsc3:
        // The two ends get fixed texts by exact comparison. Between them the sign is part of the
        // format, so each half subtracts in its own order to print a magnitude: 1 - fine(x) below
        // the middle, fine(x) - 1 from there on. 0.5 itself takes the plus branch.
        if (x == 0.0f)
            return writeText("-100 %%");
        if (x < 0.5f)
            return writeText("-%.4f %%",
                             static_cast<double>((1.0f - SolvCurves::fine(x)) * 1781.71537451f));
        if (x < 1.0f)
            return writeText("+%.4f %% ",
                             static_cast<double>((SolvCurves::fine(x) - 1.0f) * 1681.71537451f));
        return writeText("+100 %%");
    case T::kWidthOsc1:
    case T::kWidthOsc2:
    case T::kWidthOsc3:
        // The three width indices must stay consecutive, because their distance from the first is
        // the oscillator number.
        return widthText(index - T::kWidthOsc1);
    case T::kCutoff:
    {
        const CurvePoint c = SolvCurves::cutoff(x);
        return writeText("%.2f : %.2f Hz", static_cast<double>(c.display),
                         static_cast<double>(c.value));
    }
    case T::kEmphasis:
        return writeText("%.2f ", static_cast<double>(10.0f * x));
    case T::kContourAmount:
        return writeText("%.2f %%", static_cast<double>(x * 100.0f));
    case T::kFilterAttack:
        return writeText("%.2f ms", static_cast<double>(SolvCurves::filterAttack(x).display));
    case T::kFilterDecay:
        return writeText("%.2f ms", static_cast<double>(SolvCurves::filterDecay(x).display));
    case T::kLoudnessAttack:
        return writeText("%.2f ms", static_cast<double>(SolvCurves::loudnessAttack(x).display));
    case T::kLoudnessDecay:
        // Only the exact top value reads as a hold; everything below it is shown as a time.
        if (x == 1.0f)
            return writeText("Note Hold");
        return writeText("%.2f ms", static_cast<double>(SolvCurves::loudnessDecay(x).display));
    case T::kFilterSustain:
    case T::kLoudnessSustain:
        return writeText("%.2f ", static_cast<double>(SolvCurves::sustain(x).display));
    case T::kLfoRate:
        if (on(110))
            return tempoText(SolvCurves::tempoDivision(x));
        return writeText("%.2f Hz", static_cast<double>(SolvCurves::lfoRate(x)));
    case T::kArpMode:
    {
        // The zone number indexes this array directly, so the zone count passed below and the
        // number of texts must change together.
        static constexpr const char* kModes[5] = {"key match ", "Random ", "backward-forward ",
                                                  "decreasing ", "increassing"};
        return writeText("%s", kModes[SolvCurves::zone(x, 5)]);
    }
    case T::kArpSpeed:
        // The knob is mirrored in both forms: x = 0.25 is looked up at 0.75.
        if (on(136))
            return tempoText(SolvCurves::reversedTempoDivision(1.0f - x));
        return writeText("%.2f ms ", static_cast<double>(SolvCurves::time(1.0f - x)));
    case T::kArpOctave:
    {
        static constexpr const char* kOctaves[5] = {"1 octave  ", "2 octaves ", "3 octaves ",
                                                    "4 octaves ", "5 octaves "};
        return writeText("%s", kOctaves[SolvCurves::zone(x, 5)]);
    }
    case T::kArpRepeat:
        // Zones count from 0 and the text from 1, so the lowest zone shows one repeat.
        return writeText("%d Repeat ", static_cast<int>(SolvCurves::zone(x, 5) + 1));
    case T::kBendRange:
        // Adding one half before truncating rounds to the nearest semitone: x = 0.4 gives 4.8,
        // then 5.3, and shows as 05 because the format pads to two digits.
        return writeText("%.2d semi tone", static_cast<int>(std::trunc(x * 12.0f + 0.5f)));
    case T::kRangeOsc1:
        return writeText("%s", SolvSteps::oscRange(x, 0.5f).name);
    case T::kRangeOsc2:
        return writeText("%s", SolvSteps::oscRange(x, 0.5f).name);
    case T::kRangeOsc3:
        // Only the name is taken, so the coarse argument is a fixed 0.5; the coarse text below
        // passes the real slot.
        return writeText("%s", SolvSteps::osc3Range(x, 0.5f).name);
    case T::kWaveOsc1:
    case T::kWaveOsc2:
        return writeText("%s", SolvSteps::oscWaveform(x).name);
    case T::kWaveOsc3:
        return writeText("%s", SolvSteps::osc3Waveform(x).name);
    case T::kCoarseOsc2:
        // Maps 0..1 to -12..+12 semitones: 0.5 gives 0 and 0.75 gives 6.
        return writeText("%d semi-tone",
                         static_cast<int>(SolvCurves::roundHalfAway(24.0f * slot(9) - 12.0f)));
    case T::kCoarseOsc3:
        return writeText("%d semi-tone",
                         static_cast<int>(SolvSteps::osc3Range(slot(2), slot(10)).semitones));
    case T::kLfoWave:
        return writeText("%s", SolvSteps::lfoWaveformName(x));
    default:
        // The matrix amounts occupy one run of indices, one per line, so a range test replaces
        // separate cases.
        if (index >= T::kMatrixAmount1 && index < T::kMatrixAmount1 + T::kMatrixLines)
            return writeText("%.4f ", static_cast<double>(SolvCurves::modAmount(x)));
        return writeText("%s", "");
    }
}

} // namespace solvane
