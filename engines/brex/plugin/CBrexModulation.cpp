// CBrex's modulation sources, effects and sequencer updates (updateModulation): the groups
// the sound path's update leaves to this file. Same rules: store first, then the whole group
// is sent.

#include "engines/brex/plugin/BrexConversions.h"
#include "engines/brex/plugin/CBrex.h"

namespace brex
{
namespace
{
using C = BrexConversions;

int32_t threeWay(float x, float firstBound) noexcept
{
    if (x < firstBound)
        return 1;
    return x < 0.6666667f ? 2 : 0;
}
} // namespace

// Tests the index ranges from the top and returns at the first match with true. False means that
// no group here owns the index, and then neither the record nor the core has been touched.
bool CBrex::updateModulation(int32_t i) noexcept
{
    auto tempoCells = [this](bool synced, float rate)
    {
        record.delayValues[6] = synced ? 1.0f : 0.0f;                        // 81
        // Without sync a fixed 120 goes in, so the record does not depend on the host's tempo.
        record.delayValues[7] = synced ? static_cast<float>(tempo) : 120.0f; // 82
        record.delayValues[8] = static_cast<float>(C::tempoRatio(rate));     // 83
    };
    if ((i >= 236 && i <= 242) || i == 387 || i == 388 || i == 718)
    {
        record.values[0] = C::bipolarAmount(f(591));
        tempoCells(f(593) < 0.5f, f(594));
        record.lfoValues[0] = C::lfoRateHz(f(594));                       // 93
        record.stepValues[7] = static_cast<float>(C::onFromHalf(f(592))); // 105
        // Floats 597 to 600 fill slots 9 to 12; slot 8 is not written here.
        for (int k = 0; k < 4; ++k)
            record.stepValues[9 + k] = C::envTimeMs(f(597 + k)); // 107 to 110
        record.stepValues[13] = C::delayTimeMs(f(602)) * 0.25f;  // 111
        record.oscillatorValue = C::steps(f(601), 12);           // 112
        send(86);
        return true;
    }
    // Stays -1 unless one of three index layouts matches: three per step from 249, one per step
    // from 360, or four per step from 722 with the fourth left out. Index 255 gives step 2, 363
    // gives step 3, and 725 matches nothing.
    int32_t step = -1;
    if (i >= 249 && i <= 272)
        step = (i - 249) / 3;
    else if (i >= 360 && i <= 367)
        step = i - 360;
    else if (i >= 722 && i <= 753 && (i - 722) % 4 != 3)
        step = (i - 722) / 4;
    if (step >= 0)
    {
        // Each step owns nine floats from 609 on, so step 2 begins at 627.
        const int32_t b = 609 + 9 * step;
        record.stepValue = step; // 97
        // Maps 0 to 1 onto -1 to 1, with 0.5 as zero.
        for (int k = 0; k < 3; ++k)
            record.stepValues[k] = 2.0f * f(b + k) - 1.0f; // 98 to 100
        // The 1.5 rounds and makes the result start at one: 0 gives 1, 0.5 gives 5 and 1 gives 8.
        record.stepValues[3] = static_cast<float>(static_cast<int32_t>(7.0f * f(b + 3) + 1.5f));
        const float next = f(b + 4);
        // Below 0.1 gives -1 and from 0.9 on gives 8. Between them the tenths count from zero:
        // 0.45 becomes 4, less one, so 3.
        record.stepValues[4] = next < 0.1f ? -1.0f
                               : next >= 0.9f
                                   ? 8.0f
                                   : static_cast<float>(static_cast<int32_t>(10.0f * next) - 1);
        record.stepValues[5] = static_cast<float>(C::onBelowHalf(f(b + 5)));
        record.stepValues[6] = static_cast<float>(C::onBelowHalf(f(b + 6)));
        send(85);
        return true;
    }
    if (i >= 245 && i <= 248)
    {
        for (int k = 0; k < 4; ++k)
            record.values[k] = f(704 + k);
        send(38);
        return true;
    }
    if ((i >= 288 && i <= 293) || i == 349)
    {
        record.filterValueA = f(424);                // 40
        record.delayValues[10] = C::levelDb(f(426)); // 85
        record.modulationValues[0] = f(422) < 0.5f ? 6.0f : 12.0f;
        // In the order of the core's phaser record: stages, rate, depth, centre, -, stereo.
        record.modulationValues[1] = C::modRateHz(f(423)); // 90
        record.modulationValues[2] = f(427);               // 88
        record.modulationValues[3] = C::cutoffHz(f(425));  // 89
        record.modulationValues[5] = f(428);               // 92
        // Both commands read the same record, so the two units get identical settings.
        send(131);
        send(132);
        return true;
    }
    if (i == 403)
    {
        record.value = C::onBelowHalf(f(421));
        send(133);
        return true;
    }
    if ((i >= 294 && i <= 301) || (i >= 758 && i <= 761))
    {
        // The unit comes from two layouts, pairs from 294 and single indices from 758: 297 gives
        // unit 1 and 760 gives unit 2.
        const int32_t u = i >= 758 ? i - 758 : (i - 294) / 2;
        const float mode = f(713 + 3 * u);
        record.value = C::onFromHalf(mode);
        // The mode float also scales the time: below half, the converted time is cut to a tenth.
        record.envelopeValues[0] = C::followerTimeMs(f(711 + 3 * u)) * (mode < 0.5f ? 0.1f : 1.0f);
        record.envelopeValues[4] = C::levelDb(f(712 + 3 * u));
        send(114 + u);
        return true;
    }
    if (i >= 450 && i <= 477)
    {
        // Seven indices and seven floats per unit: index 459 is unit 1, whose floats start at 133.
        const int32_t u = (i - 450) / 7;
        const int32_t b = 126 + 7 * u;
        record.breakpoint = C::midiValue(f(b));                              // 44
        record.centre = C::midiValue(f(b + 1));                              // 45
        record.slope = C::slopeValue(f(b + 2));                              // 46
        record.triggerLow = C::midiValue(f(b + 3));                          // 47
        record.triggerHigh = C::midiValue(f(b + 4));                         // 48
        // Unit 3 splits at one half instead of one third, so a float of 0.4 gives 1 there and 2 in
        // the other units.
        record.followMode = threeWay(f(b + 5), u == 3 ? 0.5f : 0.33333334f); // 49
        record.scaling = threeWay(f(b + 6), 0.33333334f);                    // 50
        send(27 + u);
        return true;
    }
    if ((i >= 302 && i <= 305) || i == 379 || i == 380)
    {
        // Indices 302 to 305 go in pairs while 379 and 380 stand alone, so 304 and 380 both mean
        // unit 1.
        const int32_t u = i >= 379 ? i - 379 : (i - 302) / 2;
        const int32_t b = 731 + 6 * u;
        record.time = C::envTimeMs(f(b + 1));
        record.mixerValue3 = C::onBelowHalf(f(b + 2));
        // Uses the LFO rate curve, raised tenfold.
        record.lfoValues[0] = C::lfoRateHz(f(b)) * 10.0f;
        send(118 + u);
        return true;
    }
    if ((i >= 306 && i <= 309) || i == 390)
    {
        record.value = C::onBelowHalf(f(743));
        record.level = f(745);
        record.values[0] = C::bipolarAmount(f(746));
        record.values[1] = C::bipolarAmount(f(747));
        record.lfoValues[0] = C::ringFreqHz(f(744));
        send(120);
        return true;
    }
    if ((i >= 310 && i <= 314) || i == 389)
    {
        // Worked out first because the frequency conversion below depends on the range as well as
        // on its own float.
        const int32_t range = 1 + C::steps(f(754), 5);
        record.footage = range;
        record.level = f(753);
        for (int k = 0; k < 3; ++k)
            record.values[k] = C::bipolarAmount(f(755 + k));
        record.lfoValues[0] = C::shiftFreqHz(range, f(752));
        send(130);
        return true;
    }
    if (i == 316 || i == 317)
    {
        record.value = 1;
        record.filterValueB = f(775);                // 42
        record.values[3] = C::bipolarAmount(f(777)); // 68
        // Has to go out before the loop, which asks the core for the formants this command set.
        send(137);
        // The vowel rewrote the four formants: their parameters read the vowel's values back,
        // with no command of their own.
        for (int32_t j = 0; j < 4; ++j)
        {
            const BrexVowelFilter::Formant formant = core->queryModule(j);
            // Converted back to parameter positions, in the order the formant group below reads
            // them: frequency, gain, resonance. A later formant edit therefore starts from the
            // vowel's values.
            program.values[778 + 3 * j] = C::cutoffHzToValue(formant.frequencyHz);
            program.values[779 + 3 * j] = C::gainDbToValue(formant.gainDb);
            program.values[780 + 3 * j] = C::resonanceToValue(formant.q);
        }
        return true;
    }
    if (i >= 318 && i <= 341)
    {
        // Two runs of twelve indices share the four formants, three indices each: 322 gives
        // formant 1 and 337 gives formant 2.
        const int32_t j = i < 330 ? (i - 318) / 3 : (i - 330) / 3;
        record.filterValueA = C::resonanceValue(f(780 + 3 * j));
        record.baseCutoff = C::cutoffHz(f(778 + 3 * j));
        record.filterValueC = C::gainDb(f(779 + 3 * j));
        // The formant number travels in the record, since all four share command 129.
        record.mixerValue1 = j;
        for (int k = 0; k < 3; ++k)
            record.values[k] = C::bipolarAmount(f(790 + 3 * j + k));
        send(129);
        return true;
    }
    if (i >= 707 && i <= 709)
    {
        record.triggerDelayValue1 = C::triggerDelayMs(f(562));
        record.triggerDelayValue2 = C::triggerDelayMs(f(563));
        record.triggerDelayValue3 = C::steps(f(564), 3);
        send(68);
        return true;
    }
    // Reached only when no range matched.
    return false;
}

} // namespace brex
