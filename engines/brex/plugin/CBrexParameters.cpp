// CBrex's parameter set and get and the updates of the sound path: each index owns one
// program float; setting it stores the value and sends the index's module group to the core,
// through the handler of the group its table row names. Every update is a fixed amount of
// work and allocates nothing; the command record is written just before each command. The
// modulation sources, effects and sequencer groups are in CBrexModulation.cpp.

#include "engine_framework/BankTree.h"
#include "engine_framework/ParameterValue.h"
#include "engines/brex/plugin/BrexConversions.h"
#include "engines/brex/plugin/CBrex.h"

#include <array>
#include <cstddef>

namespace brex
{
namespace
{
using C = BrexConversions;
using T = BrexParameterTable;

// These bounds split a float into three choices, for the play mode here and for the LFO mode in
// updateLfo.
constexpr float third = 0.33333334f;
constexpr float twoThirds = 0.6666667f;

// A value on a bound belongs to the upper choice: 0.2 gives 0, 0.5 gives 1 and 0.9 gives 2.
int32_t playModeOf(float x) noexcept
{
    return x < third ? 0 : (x < twoThirds ? 1 : 2);
}
} // namespace

// Stores before updating, because the handlers take no value and read the program floats instead.
// The filter-bank reset is a trigger rather than a stored parameter: it acts only above 0.5, and
// any other index outside the table is ignored.
void CBrex::applyParameterNow(int32_t index, float value) noexcept
{
    if (T::isIndex(index))
    {
        storeValue(index, value);
        update(index);
    }
    else if (index == T::kFilterBankReset && value > 0.5f)
    {
        resetFilterBank();
    }
}

// A negative position means the index owns no program float, and the value is then dropped.
void CBrex::storeValue(int32_t index, float value) noexcept
{
    const int32_t at = T::programFloatOf(index);
    if (at >= 0)
        program.values[at] = value;
}

// Built once by the lambda and indexed by the numeric value of BrexUpdate. The braces start every
// entry as null, so a group that gets no line here is skipped by update instead of calling a stray
// pointer. A new group needs its enum value, its handler and a line here.
const std::array<CBrex::UpdateHandler, kBrexUpdateCount> CBrex::updateHandlers = []
{
    std::array<UpdateHandler, kBrexUpdateCount> handlers{};
    const auto on = [&handlers](BrexUpdate update, UpdateHandler handler)
    { handlers[static_cast<std::size_t>(update)] = handler; };
    using U = BrexUpdate;
    on(U::cord, &CBrex::updateCord);
    on(U::vcaEnvelope, &CBrex::updateVcaEnvelope);
    on(U::auxEnvelope, &CBrex::updateAuxEnvelope);
    on(U::vcaLevel, &CBrex::updateVcaLevel);
    on(U::filterBank, &CBrex::updateFilterBank);
    on(U::filterBankVolume, &CBrex::updateFilterBankVolume);
    on(U::filterSettings, &CBrex::updateFilterSettings);
    on(U::filterModulation, &CBrex::updateFilterModulation);
    on(U::filterSequencer, &CBrex::updateFilterSequencer);
    on(U::oscillatorSettings, &CBrex::updateOscillatorSettings);
    on(U::oscillatorFm, &CBrex::updateOscillatorFm);
    on(U::oscillatorPwm, &CBrex::updateOscillatorPwm);
    on(U::oscillatorSequencer, &CBrex::updateOscillatorSequencer);
    on(U::mixerChannel, &CBrex::updateMixerChannel);
    on(U::noise, &CBrex::updateNoise);
    on(U::master, &CBrex::updateMaster);
    on(U::followerBases, &CBrex::updateFollowerBases);
    on(U::busGains, &CBrex::updateBusGains);
    on(U::testTone, &CBrex::updateTestTone);
    on(U::glide, &CBrex::updateGlide);
    on(U::playMode, &CBrex::updatePlayMode);
    on(U::detune, &CBrex::updateDetune);
    on(U::voices, &CBrex::updateVoices);
    on(U::followerScales, &CBrex::updateFollowerScales);
    on(U::wheel, &CBrex::updateWheel);
    on(U::lfo, &CBrex::updateLfo);
    on(U::delay, &CBrex::updateDelay);
    on(U::chorus, &CBrex::updateChorus);
    on(U::chorusSwitches, &CBrex::updateChorusSwitches);
    on(U::sequencerSettings, &CBrex::updateSequencerSettings);
    on(U::sequencerStep, &CBrex::updateSequencerStep);
    on(U::pads, &CBrex::updatePads);
    on(U::phaser, &CBrex::updatePhaser);
    on(U::effectSelector, &CBrex::updateEffectSelector);
    on(U::follower, &CBrex::updateFollower);
    on(U::keyFollower, &CBrex::updateKeyFollower);
    on(U::sampleHold, &CBrex::updateSampleHold);
    on(U::ringModulator, &CBrex::updateRingModulator);
    on(U::frequencyShifter, &CBrex::updateFrequencyShifter);
    on(U::vowel, &CBrex::updateVowel);
    on(U::vowelFormant, &CBrex::updateVowelFormant);
    on(U::triggerDelay, &CBrex::updateTriggerDelay);
    // The four sequencer buttons share one handler, which tells them apart by the update kind in
    // the table row.
    on(U::sequencerStart, &CBrex::updateAction);
    on(U::sequencerStop, &CBrex::updateAction);
    on(U::sequencerRow, &CBrex::updateAction);
    on(U::sequencerStepAndRow, &CBrex::updateAction);
    on(U::selection, &CBrex::updateSelection);
    return handlers;
}();

// Does not check the index itself, so callers must pass one the table knows, as applyParameterNow
// does with isIndex. The row is handed on as well, so one handler can serve several units.
void CBrex::update(int32_t i) noexcept
{
    const BrexTarget& target = T::info(i).target;
    const UpdateHandler handler = updateHandlers[static_cast<std::size_t>(target.update)];
    if (handler != nullptr)
        (this->*handler)(i, target);
}

void CBrex::updateCord(int32_t index, const BrexTarget&) noexcept
{
    // The cord's value is read through getParameter, and setCord decides from its sign whether to
    // plug or unplug.
    setCord(C::patchDestinationOfParameter(index), getParameter(index));
}

// --- Envelopes, amplifiers and the filter bank -------------------------------------------------

void CBrex::updateVcaEnvelope(int32_t, const BrexTarget& t) noexcept
{
    // Each VCA owns thirteen floats from 1 on, so the second one starts at 14.
    const int32_t vca = t.unit;
    const int32_t b = 1 + 13 * vca;
    record.value = f(b + 3) == 1.0f ? 1 : 0; // cell 4: release at its end holds the note
    record.envelopeValues[0] = C::envTimeMs(f(b));
    record.envelopeValues[1] = C::envTimeMs(f(b + 1));
    record.envelopeValues[2] = C::envTimeMs(f(b + 2));
    record.envelopeValues[3] = C::releaseTimeMs(f(b + 3));
    // Slots without a parameter are written too: the record is shared with the other envelopes and
    // would otherwise carry their last values into this command.
    record.envelopeValues[4] = 0.0f;
    record.envelopeValues[5] = 1.0f;
    record.envelopeValues[6] = f(b + 4);
    record.envelopeValues[7] = f(b + 5);
    record.envelopeValues[8] = 0.0f;
    record.amplifierValue = C::levelDb(f(b + 8));
    record.envelopeSettings[0] = 1;
    record.envelopeSettings[1] = C::onBelowHalf(f(b + 6));
    record.envelopeSettings[2] = C::onFromHalf(f(b + 7));
    send(unitOf(BrexCommand::vca1Envelope, vca));
}

// An auxiliary envelope owns eight floats from 27 on, so unit 1 starts at 35. It fills the same
// record as a VCA envelope but has fewer settings of its own: the second time is the conversion of
// zero and slot 6 is fixed at one, so floats b + 1 and b + 4 are not read.
void CBrex::updateAuxEnvelope(int32_t, const BrexTarget& t) noexcept
{
    const int32_t b = 27 + 8 * t.unit;
    record.envelopeValues[0] = C::envTimeMs(f(b));
    record.envelopeValues[1] = C::envTimeMs(0.0f);
    record.envelopeValues[2] = C::envTimeMs(f(b + 2));
    record.envelopeValues[3] = C::releaseTimeMs(f(b + 3));
    record.envelopeValues[4] = 0.0f;
    record.envelopeValues[5] = 1.0f;
    record.envelopeValues[6] = 1.0f;
    record.envelopeValues[7] = f(b + 5);
    record.envelopeValues[8] = 0.0f;
    record.envelopeSettings[0] = 1;
    record.envelopeSettings[1] = C::onBelowHalf(f(b + 6));
    record.envelopeSettings[2] = C::onFromHalf(f(b + 7));
    send(unitOf(BrexCommand::aux1Envelope, t.unit));
}

// While the VCA's filter-bank switch is on, which is below half, the bank's volume is added to the
// VCA's own level. Both are in decibels, so adding them multiplies the gains: -6 and -3 make -9.
float CBrex::vcaLevelDb(int32_t vca) const noexcept
{
    const float level = C::levelDb(f(9 + 13 * vca));
    return f(408 + vca) < 0.5f ? level + C::levelDb(f(407)) : level;
}

// The level, filter-bank and bank-volume updates all send through here, so they agree on how the
// bank volume counts.
void CBrex::sendVcaLevel(int32_t vca) noexcept
{
    record.amplifierValue = vcaLevelDb(vca);
    send(unitOf(BrexCommand::vca1Level, vca));
}

void CBrex::updateVcaLevel(int32_t, const BrexTarget& t) noexcept
{
    const int32_t vca = t.unit;
    // Written before sendVcaLevel, which sends the record at once.
    record.mixerValue3 = C::onBelowHalf(f(13 + 13 * vca)); // cell 62
    sendVcaLevel(vca);
    record.values[0] = C::bipolarAmount(f(10 + 13 * vca)); // cell 65
    send(unitOf(BrexCommand::vca1Modulation, vca));
}

// A change to any band or switch resends all fourteen bands for both VCAs, 28 commands in a fixed
// amount of work. The levels follow because the same switches decide whether vcaLevelDb adds the
// bank's volume.
void CBrex::updateFilterBank(int32_t, const BrexTarget&) noexcept
{
    for (int32_t vca = 0; vca < 2; ++vca)
        for (int32_t band = 0; band < 14; ++band)
        {
            record.index = band;
            record.resonatorValues[0] = C::gainDb(f(379 + band));
            record.resonatorValues[1] = f(393 + band);
            record.switchOn = C::onBelowHalf(f(408 + vca));
            send(unitOf(BrexCommand::resonatorBank1, vca));
        }
    for (int32_t vca = 0; vca < 2; ++vca)
        sendVcaLevel(vca);
}

void CBrex::updateFilterBankVolume(int32_t, const BrexTarget&) noexcept
{
    // The bank volume enters the level only where the switch is on, so the other VCA needs no
    // command.
    for (int32_t vca = 0; vca < 2; ++vca)
        if (f(408 + vca) < 0.5f)
            sendVcaLevel(vca);
}

// --- Filters, oscillators and the mixer -----------------------------------------------------

// Filter f's floats from 75 + 17 f: cutoff, resonance, type, select, gain, keyboard choice,
// sequencer choice, the FM1 to FM3 amounts, the fourth amount and the ring-modulation amount.
int32_t CBrex::filterBase(int32_t filter) noexcept
{
    // Filter 0 starts at 75 and filter 1 at 92.
    return 75 + 17 * filter;
}

void CBrex::updateFilterSettings(int32_t, const BrexTarget& t) noexcept
{
    // Turns the position of the type control into the core's mode codes, which are not in the
    // control's order. It has seven entries to match the seven steps asked for below.
    static constexpr int32_t codes[7] = {6, 7, 10, 5, 9, 8, 4};
    const int32_t b = filterBase(t.unit);
    const float type = f(b + 2);
    const float select = f(b + 3);
    int32_t code = 0;
    // The select float works in quarters. 0.1 leaves the choice to the type table, 0.3 gives 12,
    // 0.6 gives 13, and 0.8 gives 14 or 15 depending on which half the type float lies in.
    if (select < 0.25f)
        code = codes[C::steps(type, 7)];
    else if (select < 0.5f)
        code = 12;
    else if (select < 0.75f)
        code = 13;
    else
        code = type >= 0.5f ? 14 : 15;
    record.followerSelector = C::steps(f(b + 5), 5); // cell 22
    record.filterMode = code;                        // cell 39
    record.filterValueA = C::resonanceValue(f(b + 1));
    record.baseCutoff = C::cutoffHz(f(b));
    // The resonance float goes in twice, converted in filterValueA and as it stands here.
    record.filterValueB = f(b + 1);
    record.filterValueC = C::gainDb(f(b + 4));
    send(unitOf(BrexCommand::filter1, t.unit));
}

void CBrex::updateFilterModulation(int32_t, const BrexTarget& t) noexcept
{
    const int32_t b = filterBase(t.unit);
    // Takes the three FM amounts at b + 7 to b + 9; the fourth amount and the ring-modulation
    // amount follow in slots 3 and 4. For filter 1 that is floats 99 to 103.
    for (int k = 0; k < 3; ++k)
        record.values[k] = C::bipolarAmount(f(b + 7 + k));
    record.values[3] = C::bipolarAmount(f(b + 10));
    record.values[4] = C::bipolarAmount(f(b + 11));
    send(unitOf(BrexCommand::filter1Modulation, t.unit));
}

void CBrex::updateFilterSequencer(int32_t, const BrexTarget& t) noexcept
{
    // The sequencer choice has a command of its own, so changing it does not resend cutoff and
    // resonance.
    record.sequencerSelector = C::steps(f(filterBase(t.unit) + 6), 5);
    send(unitOf(BrexCommand::filter1SequencerSelector, t.unit));
}

// Oscillator k's floats from 156 + 24 k: width, tune, frequency, range, coarse, range mode,
// sync, the FM1 to FM5 and the two PWM amounts; its keyboard and sequencer choices just below.
int32_t CBrex::oscillatorBase(int32_t oscillator) noexcept
{
    // Oscillator 0 starts at 156 and oscillator 1 at 180. The keyboard choice is at b - 2 and the
    // sequencer choice at b - 1, so a shift of the base moves them too.
    return 156 + 24 * oscillator;
}

void CBrex::updateOscillatorSettings(int32_t, const BrexTarget& t) noexcept
{
    const int32_t b = oscillatorBase(t.unit);
    // The oscillators share one command, unlike the filters, so the unit number has to travel in
    // the record.
    record.index = t.unit;
    const int32_t range = C::steps(f(b + 3), 6);
    const int32_t choice = C::steps(f(b - 2), 6);
    record.footage = range;
    // Choice 0 turns tracking off and leaves the selector unwritten. The others turn it on and
    // count down by one, so choice 3 selects follower 2.
    if (choice == 0)
    {
        record.keyboardTracking = 0;
    }
    else
    {
        record.keyboardTracking = 1;
        record.followerSelector = choice - 1;
    }
    record.width = C::pulseWidth(f(b));
    // The tune float has two meanings: in range 0 it goes through the low-range conversion, in the
    // other ranges it is a fine tune.
    record.amount = range == 0 ? C::lowRangeFactor(f(b + 1)) : C::fineTune(f(b + 1));
    record.octaveSteps = C::onBelowHalf(f(b + 5));
    record.coarse1 = f(b + 2);
    record.coarse2 = f(b + 4);
    // The two sync codes are 1 and 2, so the off state is not zero.
    record.syncMode = f(b + 6) >= 0.5f ? 1 : 2;
    send(BrexCommand::oscillator);
}

void CBrex::updateOscillatorFm(int32_t, const BrexTarget& t) noexcept
{
    const int32_t b = oscillatorBase(t.unit);
    record.index = t.unit;
    // Floats b + 7 to b + 11; the two PWM amounts come right after them and have their own
    // command.
    for (int m = 0; m < 5; ++m)
        record.values[m] = C::bipolarAmount(f(b + 7 + m));
    send(BrexCommand::oscillatorFm);
}

void CBrex::updateOscillatorPwm(int32_t, const BrexTarget& t) noexcept
{
    const int32_t b = oscillatorBase(t.unit);
    record.index = t.unit;
    record.values[0] = C::bipolarAmount(f(b + 12));
    record.values[1] = C::bipolarAmount(f(b + 13));
    send(BrexCommand::oscillatorPwm);
}

void CBrex::updateOscillatorSequencer(int32_t, const BrexTarget& t) noexcept
{
    record.index = t.unit;
    record.sequencerSelector = C::steps(f(oscillatorBase(t.unit) - 1), 5);
    send(BrexCommand::oscillatorSequencerSelector);
}

// Sends three commands for one channel from one record. The level and mixerValue3 change meaning
// between them, so each has to be written just before its own send; mixerValue1 keeps the channel
// number for all three.
void CBrex::updateMixerChannel(int32_t, const BrexTarget& t) noexcept
{
    const int32_t c = t.unit;
    record.value = C::onBelowHalf(f(502 + c));
    record.mixerValue1 = c;
    record.level = C::levelDb(f(439 + c));
    record.mixerValue3 = C::onBelowHalf(f(486 + c));
    send(BrexCommand::mixerChannel);
    record.level = C::bipolarAmount(f(455 + c));
    send(BrexCommand::mixerModulation);
    // Channel 0 has no link float and sends 0. Channel 1 reads 471, channel 2 reads 472 and so on.
    record.mixerValue3 = c == 0 ? 0 : C::onBelowHalf(f(469 + c + 1));
    send(BrexCommand::mixerLink);
}

// --- Global settings, playing mode and voices --------------------------------------------------

void CBrex::updateNoise(int32_t, const BrexTarget&) noexcept
{
    record.lowPassSetting = C::cutoffHz(f(569));  // cell 73
    record.highPassSetting = C::cutoffHz(f(570)); // cell 74
    send(BrexCommand::noise);
}

void CBrex::updateMaster(int32_t, const BrexTarget&) noexcept
{
    record.amount = C::fineTune(f(817)); // cell 26
    record.level = masterDb(f(816));     // cell 61
    send(BrexCommand::master);
}

void CBrex::updateFollowerBases(int32_t, const BrexTarget&) noexcept
{
    record.followerBasePosition = f(374);             // cell 51
    // Stretches 0 to 1 onto 1 to 16: 0.5 gives 8.5.
    record.filterScalingBase = 15.0f * f(375) + 1.0f; // cell 52
    send(BrexCommand::followerBases);
}

// Each float is a balance between the two sides: 0.25 sends 0.25 to the right and 0.75 to the
// left, so the two gains add up to one. The same two fields serve both commands, so the right side
// must be sent before they are overwritten.
void CBrex::updateBusGains(int32_t, const BrexTarget&) noexcept
{
    record.gain1 = f(377); // cells 63, 64
    record.gain2 = f(378);
    send(BrexCommand::busGainsRight);
    record.gain1 = 1.0f - f(377);
    record.gain2 = 1.0f - f(378);
    send(BrexCommand::busGainsLeft);
}

void CBrex::updateTestTone(int32_t, const BrexTarget&) noexcept
{
    record.value = C::onBelowHalf(f(709));
    send(BrexCommand::testTone);
}

void CBrex::updateGlide(int32_t, const BrexTarget&) noexcept
{
    record.value = 0;
    // The two switches read opposite ways: glideAlways is on below half, legato from half up.
    record.glideAlways = C::onBelowHalf(f(371)); // cell 37
    record.legato = C::onFromHalf(f(372));       // cell 38
    record.time = C::envTimeMs(f(373));          // cell 56
    record.switchOn = C::onFromHalf(f(710));     // cell 59
    send(BrexCommand::glide);
}

void CBrex::updateFollowerScales(int32_t, const BrexTarget&) noexcept
{
    // A bipolar amount, with 0.5 as no depth.
    record.followerDepth = 2.0f * f(702) - 1.0f; // cell 53
    send(BrexCommand::followerScales);
}

void CBrex::updateWheel(int32_t, const BrexTarget&) noexcept
{
    record.wheel = f(703); // cell 54
    send(BrexCommand::wheel);
}

void CBrex::updatePlayMode(int32_t, const BrexTarget&) noexcept
{
    sendPlayMode(false);
}

void CBrex::updateDetune(int32_t, const BrexTarget&) noexcept
{
    // Passing true resends the detune amounts without the play-mode command, so moving the detune
    // control does not set the mode again.
    sendPlayMode(true);
}

// The detune float feeds drift in mode 0 and voice spread in modes 1 and 2; whichever of the two
// it does not feed gets a fixed 0.1. Both amounts share record.amount, so each is sent before the
// next is written.
void CBrex::sendPlayMode(bool fromDetune) noexcept
{
    const int32_t m = playModeOf(f(370));
    const float detune = f(762);
    if (m == 0)
    {
        if (!fromDetune)
            record.playMode = 0;
        record.amount = detune;
        send(BrexCommand::drift);
        record.amount = 0.1f;
        send(BrexCommand::voiceSpread);
    }
    else
    {
        if (!fromDetune || m == 2)
            record.playMode = m;
        record.amount = detune;
        send(BrexCommand::voiceSpread);
        record.amount = 0.1f;
        send(BrexCommand::drift);
    }
    // The mode goes last, once both amounts for it are in place.
    if (!fromDetune)
        send(BrexCommand::playMode);
}

void CBrex::updateVoices(int32_t, const BrexTarget&) noexcept
{
    // Gives 1 to 64: the 1.5 rounds and shifts the count up by one, so 0 gives 1, 0.5 gives 33 and
    // 1 gives 64.
    record.releaseReserve = static_cast<int32_t>(63.0f * f(376) + 1.5f);
    // Fourteen positions, 0 to 13. The first twelve are 1 to 12 voices and the last two jump to 16
    // and 32: a float of 0.5 gives position 7, so 8 voices.
    const auto n = static_cast<int32_t>(13.0f * f(708) + 0.5f);
    record.voiceCount = n < 12 ? n + 1 : (n == 12 ? 16 : 32);
    send(BrexCommand::voiceCount);
}

// --- LFOs and effects ------------------------------------------------------------------------

void CBrex::updateLfo(int32_t, const BrexTarget& t) noexcept
{
    // Ten floats per LFO from 571 on, so unit 1 starts at 581.
    const int32_t b = 571 + 10 * t.unit;
    const float mode = f(b + 5);
    const bool synced = mode >= twoThirds;
    record.values[0] = C::bipolarAmount(f(b + 6));
    record.values[1] = C::bipolarAmount(f(b + 7));
    record.delayValues[6] = synced ? 1.0f : 0.0f;                                         // 81
    record.delayValues[7] = synced ? static_cast<float>(tempo) : 120.0f;                  // 82
    record.delayValues[8] = static_cast<float>(C::tempoRatio(f(b)));                      // 83
    // The mode float has three zones. Below one third the rate is cut to a twentieth, so 10 Hz
    // becomes 0.5 Hz; above that it is used in full. From two thirds on, sync is flagged too, and
    // the tempo ratio comes from the same rate float.
    record.lfoValues[0] = mode < third ? C::lfoRateHz(f(b)) * 0.05f : C::lfoRateHz(f(b)); // 93
    record.lfoValues[1] = C::pulseWidth(f(b + 2));                                        // 94
    record.lfoValues[2] = C::lfoDelayMs(f(b + 3));                                        // 95
    record.lfoValues[3] = C::envTimeMs(f(b + 4));                                         // 96
    send(unitOf(BrexCommand::lfo1, t.unit));
}

void CBrex::updateDelay(int32_t, const BrexTarget&) noexcept
{
    // The values go in the order of the core's delay record: time, tempo ratio and
    // feedback of the left side, tempo ratio, time and feedback of the right, the two
    // crossings, sync, tempo, wet; the dry level after them.
    const bool synced = f(416) < 0.5f;
    // One float per side supplies both the time and the tempo ratio, and both are always sent.
    // Switching sync therefore changes only slots 8 and 9.
    record.delayValues[0] = C::delayTimeMs(f(410));                      // 75
    record.delayValues[1] = static_cast<float>(C::tempoRatio(f(410)));   // 83
    record.delayValues[2] = C::levelDb(f(412));                          // 77
    record.delayValues[3] = static_cast<float>(C::tempoRatio(f(411)));   // 84
    record.delayValues[4] = C::delayTimeMs(f(411));                      // 76
    record.delayValues[5] = C::levelDb(f(413));                          // 78
    record.delayValues[6] = C::levelDb(f(414));                          // 79
    record.delayValues[7] = C::levelDb(f(415));                          // 80
    record.delayValues[8] = synced ? 1.0f : 0.0f;                        // 81
    record.delayValues[9] = synced ? static_cast<float>(tempo) : 120.0f; // 82
    record.delayValues[10] = C::delayWetDb(f(419));                      // 85
    record.delayValues[11] = C::levelDb(f(420));                         // 86
    // The two commands share every setting but the switch, so only switchOn is rewritten between
    // them.
    record.switchOn = C::onBelowHalf(f(417));
    send(BrexCommand::stereoDelay1);
    record.switchOn = C::onBelowHalf(f(418));
    send(BrexCommand::stereoDelay2);
}

void CBrex::updateChorus(int32_t, const BrexTarget&) noexcept
{
    // In the order of the core's chorus record: taps, rate, depth, stereo rate, stereo
    // depth, delay.
    record.delayValues[10] = C::chorusWetDb(f(435));                      // 85
    record.modulationValues[0] = static_cast<float>(C::steps(f(429), 3)); // 87
    record.modulationValues[1] = C::modRateHz(f(432));                    // 90
    record.modulationValues[2] = f(430);                                  // 88
    // The stereo rate uses the same curve as the main rate at a tenth of the speed.
    record.modulationValues[3] = C::modRateHz(f(433)) * 0.1f;             // 91
    record.modulationValues[4] = f(434);                                  // 92
    record.modulationValues[5] = C::chorusDelayMs(f(431));                // 89
    send(BrexCommand::chorus1);
    send(BrexCommand::chorus2);
}

void CBrex::updateChorusSwitches(int32_t, const BrexTarget&) noexcept
{
    // The chorus bus switches and its dry level.
    record.delayValues[11] = C::levelDb(f(436));
    // The dry level set above stays in the record for both sends; only the switch differs.
    record.switchOn = C::onBelowHalf(f(437));
    send(BrexCommand::chorusPhaser1);
    record.switchOn = C::onBelowHalf(f(438));
    send(BrexCommand::chorusPhaser2);
}

// --- Sequencer buttons, selection, cords and the filter-bank reset -----------------------------

void CBrex::updateAction(int32_t index, const BrexTarget& t) noexcept
{
    // A button without a program float has no value to compare, so it is left alone.
    const int32_t at = T::programFloatOf(index);
    if (at < 0)
        return;
    const float value = program.values[at];
    // One latch per button remembers which side of 0.5 the value was last on. A command goes out
    // only when the value crosses over, in either direction: after 0.0, a 0.9 sends, a following
    // 1.0 does not, and 0.2 sends again. Exactly 0.5 changes nothing.
    int32_t& latch = actionLatches[static_cast<size_t>(t.unit)];
    if (latch == 0 && value > 0.5f)
        latch = 1;
    else if (latch == 1 && value < 0.5f)
        latch = 0;
    else
        return;
    // The start button keeps the value it was set to; the others read back as pressed.
    if (t.update == BrexUpdate::sequencerStart)
        return send(BrexCommand::sequencerStart);
    // Overwritten only after the latch has used the incoming value, so the latch follows what was
    // set and not what is read back.
    program.values[at] = 1.0f;
    if (t.update == BrexUpdate::sequencerStop)
        return send(BrexCommand::sequencerStop);
    // The row and step commands share the handler, and the table row's field tells the core which
    // one was pressed.
    record.stepValue = t.field; // cell 97: the row or the step
    send(t.update == BrexUpdate::sequencerRow ? BrexCommand::sequencerRow
                                              : BrexCommand::sequencerStepAndRow);
}

int32_t CBrex::numberFromPosition(float position, int32_t count) noexcept
{
    if (count <= 0)
        return 0;
    auto n = static_cast<int32_t>(static_cast<float>(count) * position + 0.5f);
    if (n >= count)
        n = count - 1;
    return n < 0 ? 0 : n;
}

// Works from the top down, because each count depends on the number chosen above it: a bank change
// recounts the sub-banks, then the presets, while a preset change touches only the last step. This
// relies on the bank menu's index not lying above the sub-bank menu's.
void CBrex::updateSelection(int32_t index, const BrexTarget&) noexcept
{
    auto& at = presetPosition;
    if (index == T::kBankMenu)
    {
        at.bank = numberFromPosition(f(695), at.bankCount);
        // Without a tree the count is 0, and the numbers below then fall to 0 as well.
        at.subBankCount = tree != nullptr ? tree->getSubBankCount(at.bank) : 0;
    }
    if (index <= T::kSubBankMenu)
    {
        at.subBank = numberFromPosition(f(696), at.subBankCount);
        at.presetCount = tree != nullptr ? tree->getPresetCount(at.bank, at.subBank) : 0;
    }
    // Worked out on each call, since a new bank or sub-bank may hold fewer presets than the
    // position pointed to before.
    at.preset = numberFromPosition(f(697), at.presetCount);
    // A MIDI program change armed the deferred load: it runs on the message thread.
    programChange.positionMoved();
}

void CBrex::setCord(int32_t destination, float value) noexcept
{
    if (destination < 0)
        return;
    if (value < 0.0f)
    {
        core->disconnect(destination);
        return;
    }
    const auto source = static_cast<int32_t>(value);
    // Setting the same source again leaves the cord in place rather than unplugging and replugging
    // it.
    if (core->getConnection(destination) == source)
        return;
    // The old source comes out first, so the destination does not hold two cords at once.
    core->disconnect(destination);
    core->connect(destination, source);
}

// Goes through setParameter for each index rather than writing the program floats directly, so the
// reset takes the same way as a change made from outside. The loops include both their ends.
// Everything gets 0.5 except 352 and 353, which are set to 1.0 last.
void CBrex::resetFilterBank() noexcept
{
    for (int32_t p = 163; p <= 176; ++p)
        setParameter(p, 0.5f);
    setParameter(524, 0.5f);
    for (int32_t p = 177; p <= 188; ++p)
        setParameter(p, 0.5f);
    setParameter(525, 0.5f);
    setParameter(189, 0.5f);
    setParameter(352, 1.0f);
    setParameter(353, 1.0f);
}

} // namespace brex
