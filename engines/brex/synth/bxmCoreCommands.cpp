// bxmCore's command dispatcher: a route per code (BrexCommand) to one named handler and the
// unit it addresses. Each handler copies the record words its command names into the core's
// settings or into that unit, at once, on the caller's thread. Codes that name no target, and
// codes whose unit is not built yet, change nothing.

#include "engines/brex/synth/bxmCore.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace brex
{

namespace
{
// Limits x to the closed range lo to hi. Handlers use it on indices, so an index out of range
// addresses the nearest valid unit instead of being refused: with limits 0 and 2, an index of 7
// becomes 2 and -1 becomes 0.
template <typename T>
T clampTo(T x, T lo, T hi) noexcept
{
    return x < lo ? lo : (x > hi ? hi : x);
}

// A 0..1 record position as one of `steps` table entries (24 x value, truncated). A preset
// text or a chunk may hold any value: NaN, or a product beyond an int, would make the
// conversion undefined. The tables clamp their index, far inside the bound.
int tablePosition(float value, int steps) noexcept
{
    constexpr float bound = 1.0e6f;
    const float position = static_cast<float>(steps) * value;
    // Tested before the limits, because std::fmax returns its other argument for a NaN: without
    // this line a NaN would come out as the lower bound, not as position 0.
    if (std::isnan(position))
        return 0;
    // The limits are applied before the cast, so an infinite product becomes plus or minus
    // 1,000,000. With 24 steps, a value of 0.5 gives 12, and 0.99 gives 23.76, truncated to 23.
    return static_cast<int>(std::fmin(bound, std::fmax(-bound, position)));
}

// Footage 0..5 of an oscillator as a frequency factor: 1/1024 (constant over the block),
// then 1/4, 1/2, 1, 2 and 4.
constexpr float kFootage[6] = {1.0f / 1024.0f, 0.25f, 0.5f, 1.0f, 2.0f, 4.0f};

// Twenty decibels make a factor of ten in amplitude: 0 dB gives 1, -20 dB gives 0.1 and -6 dB
// about 0.501.
float decibelsToGain(float dB) noexcept
{
    return static_cast<float>(std::pow(10.0, static_cast<double>(dB) * 0.05));
}
} // namespace

// Built once by a lambda that runs on the spot, and shared by all cores. The empty braces leave a
// null handler in each entry that no route fills, which command() takes as nothing to do. If two
// routes covered the same code, the later one would win.
const std::array<bxmCore::CommandRoute, kLastBrexCommand + 1> bxmCore::commandRoutes_ = []
{
    std::array<CommandRoute, kLastBrexCommand + 1> routes{};
    // `units` consecutive codes from `first`, each handed its unit number from `unit` on.
    const auto route =
        [&routes](BrexCommand first, CommandHandler handler, int units = 1, int unit = 0)
    {
        // The unit number rises together with the code, so the codes of one route must follow each
        // other in the same order as the units they address.
        for (int u = 0; u < units; ++u)
            routes[static_cast<std::size_t>(unitOf(first, u))] = {handler, unit + u};
    };
    using B = BrexCommand;
    route(B::noteEvent, &bxmCore::onNoteEvent);
    route(B::vca1Envelope, &bxmCore::onVcaEnvelope, 2);
    // Six codes address envelopes 2 to 7: the two codes of the route above take 0 and 1, and both
    // handlers index the same envelopes_ array.
    route(B::aux1Envelope, &bxmCore::onAuxEnvelope, 6, 2);
    route(B::oscillator, &bxmCore::onOscillator);
    route(B::filter1, &bxmCore::onFilter, kFilters);
    route(B::mixerChannel, &bxmCore::onMixerChannel);
    route(B::mixerModulation, &bxmCore::onMixerModulation);
    route(B::mixerLink, &bxmCore::onMixerLink);
    route(B::playMode, &bxmCore::onPlayMode);
    route(B::sampleRate, &bxmCore::onSampleRate);
    route(B::keyFollower1, &bxmCore::onKeyFollower, kKeyFollowers);
    route(B::glide, &bxmCore::onGlide);
    route(B::followerBases, &bxmCore::onFollowerBases);
    route(B::followerScales, &bxmCore::onFollowerScales);
    route(B::wheel, &bxmCore::onWheel);
    route(B::pads, &bxmCore::onPads);
    route(B::releaseReserve, &bxmCore::onReleaseReserve);
    route(B::aftertouch, &bxmCore::onAftertouch);
    route(B::filter1Modulation, &bxmCore::onFilterModulation, kFilters);
    route(B::oscillatorFm, &bxmCore::onOscillatorFm);
    route(B::oscillatorPwm, &bxmCore::onOscillatorPwm);
    route(B::vca1Modulation, &bxmCore::onVcaModulation, 2);
    route(B::busGainsLeft, &bxmCore::onBusGainsLeft);
    route(B::busGainsRight, &bxmCore::onBusGainsRight);
    route(B::resonatorBank1, &bxmCore::onResonatorBank, 2);
    route(B::vca1Level, &bxmCore::onVcaLevel, 2);
    route(B::triggerDelay, &bxmCore::onTriggerDelay);
    route(B::noise, &bxmCore::onNoise);
    // The two delays are routed one at a time with their unit numbers written out, so their codes
    // need not be neighbours.
    route(B::stereoDelay1, &bxmCore::onStereoDelay, 1, 0);
    route(B::stereoDelay2, &bxmCore::onStereoDelay, 1, 1);
    route(B::chorus1, &bxmCore::onChorus, 2);
    route(B::lfo1, &bxmCore::onLfo, 2);
    route(B::sequencerStep, &bxmCore::onSequencerStep);
    route(B::sequencerSettings, &bxmCore::onSequencerSettings);
    route(B::sequencerStart, &bxmCore::onSequencerStart);
    route(B::sequencerStop, &bxmCore::onSequencerStop);
    route(B::sequencerStepAndRow, &bxmCore::onSequencerStepAndRow);
    route(B::sequencerRow, &bxmCore::onSequencerRow);
    route(B::filter1SequencerSelector, &bxmCore::onFilterSequencerSelector, kFilters);
    route(B::oscillatorSequencerSelector, &bxmCore::onOscillatorSequencerSelector);
    route(B::voiceCount, &bxmCore::onVoiceCount);
    route(B::oscillatorsValue, &bxmCore::onOscillatorsValue);
    route(B::transportGate1, &bxmCore::onTransportGate, 2);
    route(B::testTone, &bxmCore::onTestTone);
    route(B::sustain, &bxmCore::onSustain);
    route(B::follower1, &bxmCore::onFollower, 4);
    route(B::sampleHold1, &bxmCore::onSampleHold, 2);
    route(B::ringModulator, &bxmCore::onRingModulator);
    route(B::voiceSpread, &bxmCore::onVoiceSpread);
    route(B::drift, &bxmCore::onDrift);
    route(B::vowelFormant, &bxmCore::onVowelFormant);
    route(B::frequencyShifter, &bxmCore::onFrequencyShifter);
    route(B::phaser1, &bxmCore::onPhaser, 2);
    route(B::effectSelector, &bxmCore::onEffectSelector);
    route(B::chorusPhaser1, &bxmCore::onChorusPhaser, 2);
    route(B::master, &bxmCore::onMaster);
    route(B::vowel, &bxmCore::onVowel);
    return routes;
}();

// Looks the code up and calls its handler through a member pointer, with the unit number stored
// beside it. The result is 0 on every path, so a caller can't tell an ignored code from one that
// was carried out. The record isn't const, because onOscillator() writes its limited width back
// into it.
int bxmCore::command(int code, bxmCommand& record) noexcept
{
    // The code becomes an array index below, so it is tested first. The table has kLastBrexCommand
    // + 1 entries, which makes kLastBrexCommand itself a valid code.
    if (code < 0 || code > kLastBrexCommand)
        return 0;
    const CommandRoute& r = commandRoutes_[static_cast<std::size_t>(code)];
    if (r.handler != nullptr)
        (this->*r.handler)(r.unit, record);
    return 0;
}

// --- Voices, keyboard and performance controls ---------------------------------------------

void bxmCore::onNoteEvent(int, bxmCommand& record) noexcept
{
    // A note right after a reset (a preset load) would start on what the units still hold
    // of the previous preset: several take a new setting only in their next block, and a
    // note in that block began from the old (after a mono preset a bell played 50 dB low and
    // an organ died away). With nothing sounding, that block is run first, its silence
    // dropped.
    if (record.value == 3 && settleGains_)
    {
        renderBlock(primeLeft_.get(), primeRight_.get());
        // A voice the old preset left running (a mono voice is never freed) kept its
        // oscillators' width, triangle level and DC blocker, the blocker's corner made for the
        // old pitch: a sub bass after an electric piano played 2 dB low all through. Forgotten
        // here, the note's first control step makes them for its own pitch, as a new
        // instance's first note does.
        for (BrexOscillator& o : oscillators_)
            o.forgetShapes();
    }
    // The voice handlers act on the note at once; the flag tells the block in progress.
    noteEvent_ = 1;
    // A value of 3 is a note on, and any other value goes down the note-off path. poly_ then
    // chooses between the voice allocator and the mono stack.
    if (record.value == 3)
        poly_ ? polyNoteOn(record) : monoNoteOn(record);
    else
        poly_ ? polyNoteOff(record) : monoNoteOff(record);
}

void bxmCore::onPlayMode(int, bxmCommand& record) noexcept
{
    playModeCommand(record.playMode);
}

void bxmCore::onSampleRate(int, bxmCommand& record) noexcept
{
    // A rate of zero, below zero or NaN fails this test and the present rate stays in force.
    // makeGlideStep(), for one, divides by the rate.
    if (record.rate > 0.0f)
        setSampleRate(record.rate);
}

void bxmCore::onGlide(int, bxmCommand& record) noexcept
{
    glideAlways_ = record.glideAlways;
    legato_ = record.legato;
    glideOn_ = record.switchOn;
    glideTime_ = record.time;
    // Has to come after the new time is stored, since the step is derived from glideTime_.
    makeGlideStep();
}

// A time of 0 gives a step of 1 and skips the division. At 44.1 kHz a time of 12.7 gives 127 / 127
// = 1 and a time of 127 gives 0.1; at 88.2 kHz both are halved. The result depends on glideTime_
// and rate_, so it must be made again when either of them changes.
void bxmCore::makeGlideStep() noexcept
{
    // The glide moves once a block, a block whose length in samples is fixed: its step is made
    // for the time at 44.1 kHz and scaled by the rate, so that a glide lasts as long at every
    // rate (at 96 kHz it took less than half the time). The ratio is exactly 1 at 44.1 kHz.
    glideStep_ = glideTime_ == 0.0f ? 1.0f : 127.0f / (10.0f * glideTime_) * (44100.0f / rate_);
}

void bxmCore::onWheel(int, bxmCommand& record) noexcept
{
    wheel_.target = record.wheel;
}

void bxmCore::onPads(int, bxmCommand& record) noexcept
{
    // All pads are set together, so a caller that moves one of them must fill in the values of the
    // others too.
    for (int p = 0; p < kPads; ++p)
        pads_[p].target = record.values[p];
}

void bxmCore::onReleaseReserve(int, bxmCommand& record) noexcept
{
    // Held to one less than the voice count: with 8 voices a request of 12 gives 7, while a
    // request of zero or less gives 1. setVoiceCount() puts its own value in its place, so the
    // reserve has to be sent after the voice count and the play mode.
    releaseReserve_ =
        record.releaseReserve > 0 ? std::min(record.releaseReserve, voiceCount_ - 1) : 1;
}

void bxmCore::onAftertouch(int, bxmCommand& record) noexcept
{
    // A negative note addresses every sounding voice, any other value just the voices playing that
    // note. Voices in another state keep the target they had.
    for (Voice& v : voices_)
        if (v.state == kStateSounding && (record.note < 0 || v.note == record.note))
            v.aftertouchTarget = record.aftertouch;
}

void bxmCore::onVoiceCount(int, bxmCommand& record) noexcept
{
    // The request is kept even when it isn't applied: in mono mode the core stays at one voice,
    // and playModeCommand() picks the number up when unison or poly is chosen.
    requestedVoiceCount_ = clampTo(record.voiceCount, 1, kVoices);
    if (poly_ || unison_)
        setVoiceCount(requestedVoiceCount_);
}

// The route's unit 0 or 1 becomes gate 6 or 7. A value of 1 opens the gate and any other value
// closes it.
void bxmCore::onTransportGate(int gate, bxmCommand& record) noexcept
{
    // The transport gates live in voice 0.
    setGate(0, 6 + gate, record.value == 1);
}

void bxmCore::onTestTone(int, bxmCommand& record) noexcept
{
    switches_.testTone = record.value == 1;
}

void bxmCore::onSustain(int, bxmCommand& record) noexcept
{
    sustainCommand(record.value);
}

void bxmCore::onVoiceSpread(int, bxmCommand& record) noexcept
{
    spread_.setDepth(record.amount);
}

void bxmCore::onMaster(int, bxmCommand& record) noexcept
{
    tune_ = record.amount;
    // The level arrives in decibels and is handed on as a linear gain: -12 dB becomes about 0.251.
    output_.setMasterTarget(decibelsToGain(record.level));
}

// --- Oscillators, filters and their followers ------------------------------------------------

void bxmCore::onOscillatorFm(int, bxmCommand& record) noexcept
{
    // oscRecord_ is one record shared by the commands to all the oscillators. Fields a handler
    // doesn't write still hold what an earlier command left there.
    for (int k = 0; k < 5; ++k)
        oscRecord_.amounts[k] = record.values[k];
    // The index is limited, not refused: a number out of range changes the first or the last
    // oscillator.
    oscillators_[clampTo(record.index, 0, kOscillators - 1)].command(7, oscRecord_);
}

void bxmCore::onOscillatorPwm(int, bxmCommand& record) noexcept
{
    // Writes the first two amounts of the shared record; the other three stay as the last
    // onOscillatorFm() left them.
    oscRecord_.amounts[0] = record.values[0];
    oscRecord_.amounts[1] = record.values[1];
    oscillators_[clampTo(record.index, 0, kOscillators - 1)].command(8, oscRecord_);
}

void bxmCore::onOscillatorsValue(int, bxmCommand& record) noexcept
{
    oscRecord_.value = record.oscillatorValue;
    for (BrexOscillator& o : oscillators_)
        o.command(10, oscRecord_);
}

void bxmCore::onDrift(int, bxmCommand& record) noexcept
{
    // One amount sets the drift of the oscillators and the filters alike. It is multiplied by ten,
    // so 0.3 becomes a depth of 3, while the smoothing is a fixed constant.
    oscRecord_.driftSmoothing = 0.000002f;
    oscRecord_.driftDepth = 10.0f * record.amount;
    for (BrexOscillator& o : oscillators_)
        o.command(6, oscRecord_);
    filterRecord_.driftSmoothing = 0.000002f;
    filterRecord_.driftAmount = 10.0f * record.amount;
    for (int f = 0; f < 3; ++f)
        filters_[f].command(11, filterRecord_);
}

void bxmCore::onFilterModulation(int filter, bxmCommand& record) noexcept
{
    for (int k = 0; k < 5; ++k)
        filterRecord_.amounts[k] = record.values[k];
    // Fields 10-14 take values 1, 2, 3, 5, 4: the fourth amount (resonance/width) is the
    // record's fifth value.
    std::swap(filterRecord_.amounts[3], filterRecord_.amounts[4]);
    filters_[filter].command(5, filterRecord_);
}

void bxmCore::onFilterSequencerSelector(int filter, bxmCommand& record) noexcept
{
    // Goes through setSequencerSelector() and not a plain store, so that the graph is told when
    // this filter starts or stops reading the sequencer.
    setSequencerSelector(filter_[filter].sequencerSelector, record.sequencerSelector);
}

void bxmCore::onOscillatorSequencerSelector(int, bxmCommand& record) noexcept
{
    setSequencerSelector(osc_[clampTo(record.index, 0, kOscillators - 1)].sequencerSelector,
                         record.sequencerSelector);
}

void bxmCore::onFollowerBases(int, bxmCommand& record) noexcept
{
    // onFollowerScales() raises both bases to its exponent, so this command has to precede it if
    // the new bases are to enter the scales.
    oscillatorBase_ = tables_.followerBase(
        tablePosition(record.followerBasePosition, BrexTables::kFollowerBaseSteps - 1));
    filterBase_ = record.filterScalingBase;
}

// --- Amplifiers, mixer and output ----------------------------------------------------------

void bxmCore::onVcaEnvelope(int vca, bxmCommand& record) noexcept
{
    // The flag makes envelopeCommand() pass the hold mode to all the envelopes as well; an aux
    // envelope sends its own settings and nothing more.
    envelopeCommand(vca, record, true);
}

void bxmCore::onAuxEnvelope(int envelope, bxmCommand& record) noexcept
{
    envelopeCommand(envelope, record, false);
}

void bxmCore::onVcaModulation(int vca, bxmCommand& record) noexcept
{
    vcaRecord_.amAmount = record.values[0];
    vcas_[vca].command(102, vcaRecord_);
}

void bxmCore::onVcaLevel(int vca, bxmCommand& record) noexcept
{
    // Volume and clip go out as two commands through the one shared record, each field written
    // just before the command that carries it.
    vcaRecord_.volumeDb = record.amplifierValue;
    vcas_[vca].command(112, vcaRecord_);
    vcaRecord_.clip = record.mixerValue3;
    vcas_[vca].command(103, vcaRecord_);
}

void bxmCore::onMixerChannel(int, bxmCommand& record) noexcept
{
    mixerRecord_.channel = record.mixerValue1;
    mixerRecord_.value = record.level;
    mixerRecord_.invert = record.value;
    mixerRecord_.clip = record.mixerValue3;
    mixer_.command(119, mixerRecord_);
}

void bxmCore::onMixerModulation(int, bxmCommand& record) noexcept
{
    mixerRecord_.channel = record.mixerValue1;
    // The value field also carries the level in onMixerChannel(). The command number, 120 here and
    // 119 there, is what tells the mixer which of the two it receives.
    mixerRecord_.value = record.level;
    mixer_.command(120, mixerRecord_);
}

void bxmCore::onMixerLink(int, bxmCommand& record) noexcept
{
    mixerRecord_.channel = record.mixerValue1;
    mixerRecord_.link = record.mixerValue3;
    mixer_.command(121, mixerRecord_);
}

void bxmCore::onBusGainsLeft(int, bxmCommand& record) noexcept
{
    output_.setLeftTargets(record.gain1, record.gain2);
}

void bxmCore::onBusGainsRight(int, bxmCommand& record) noexcept
{
    output_.setRightTargets(record.gain1, record.gain2);
}

void bxmCore::onResonatorBank(int bank, bxmCommand& record) noexcept
{
    // A local record, unlike the member records used for the oscillators or the mixer, so nothing
    // carries over from the band sent before.
    BrexResonator::Record r;
    r.band = record.index;
    r.quality = record.resonatorValues[1];
    r.gainDb = record.resonatorValues[0];
    resonators_[bank].setBand(r);
    // The command names one band, but the switch belongs to the whole bank: the last band sent
    // decides it.
    switches_.resonator[bank] = record.switchOn != 0;
}

// --- Modulation sources ------------------------------------------------------------------------

void bxmCore::onTriggerDelay(int, bxmCommand& record) noexcept
{
    triggerDelayRecord_.time1Ms = record.triggerDelayValue1;
    triggerDelayRecord_.time2Ms = record.triggerDelayValue2;
    triggerDelayRecord_.mode = record.triggerDelayValue3;
    triggerDelay_.command(130, triggerDelayRecord_);
}

void bxmCore::onNoise(int, bxmCommand& record) noexcept
{
    noiseRecord_.lowPassHz = record.lowPassSetting;
    noiseRecord_.highPassHz = record.highPassSetting;
    noise_.command(39, noiseRecord_);
}

void bxmCore::onLfo(int lfo, bxmCommand& record) noexcept
{
    lfoRecord_.rateHz = record.lfoValues[0];
    lfoRecord_.width = record.lfoValues[1];
    lfoRecord_.delayMs = record.lfoValues[2];
    lfoRecord_.fadeMs = record.lfoValues[3];
    lfoRecord_.fmAmount = record.values[0];
    lfoRecord_.pwmAmount = record.values[1];
    // Sync, tempo and ratio travel in delay values 6 to 8, as they do for the sequencer.
    // onStereoDelay() reads words 6 and 7 as its cross levels, so a record filled for a delay
    // can't be reused here as it stands. The casts truncate: 1.9 becomes 1.
    lfoRecord_.tempoSync = static_cast<int>(record.delayValues[6]);
    lfoRecord_.tempo = record.delayValues[7];
    lfoRecord_.tempoRatio = static_cast<int>(record.delayValues[8]);
    lfos_[lfo].command(1, lfoRecord_);
}

void bxmCore::onFollower(int follower, bxmCommand& record) noexcept
{
    // Borrows words of the envelope command: value 0, an envelope's attack, is the follower's
    // time, and value 4, which envelopeCommand() doesn't read, is the threshold in decibels.
    followerRecord_.time = record.envelopeValues[0];
    followerRecord_.mode = record.value;
    followerRecord_.thresholdDb = record.envelopeValues[4];
    followers_[follower].command(39, followerRecord_);
}

void bxmCore::onSampleHold(int unit, bxmCommand& record) noexcept
{
    // Put together from words of other commands: the LFO's rate serves as the clock and the
    // glide's time as this unit's own glide.
    sampleHoldRecord_.clockHz = record.lfoValues[0];
    sampleHoldRecord_.triggerMode = record.mixerValue3;
    sampleHoldRecord_.glideMs = record.time;
    sampleHoldRecord_.fmAmount = record.values[0];
    sampleHolds_[unit].command(55, sampleHoldRecord_);
}

// --- Step sequencer ------------------------------------------------------------------------------

void bxmCore::onSequencerStep(int, bxmCommand& record) noexcept
{
    // Step values 0 to 6 describe the one step named by stepValue. Values 7 to 13 hold for the
    // whole sequencer and are read by onSequencerSettings(), so the two handlers share the array
    // without overlapping.
    sequencerRecord_.index = record.stepValue;
    for (int k = 0; k < 3; ++k)
        sequencerRecord_.values[k] = record.stepValues[k];
    sequencerRecord_.repeat = static_cast<int>(record.stepValues[3]);
    sequencerRecord_.successor = static_cast<int>(record.stepValues[4]);
    sequencerRecord_.tie = static_cast<int>(record.stepValues[5]);
    sequencerRecord_.retrigger = static_cast<int>(record.stepValues[6]);
    sequencer_.command(21, sequencerRecord_);
}

void bxmCore::onSequencerSettings(int, bxmCommand& record) noexcept
{
    // The smoothing times lie at step values 8 to 11, so k = 3 reads value 11, just before the
    // sustain at 12 and the row mode at 13.
    for (int k = 0; k < 4; ++k)
        sequencerRecord_.smoothingMs[k] = record.stepValues[8 + k];
    sequencerRecord_.rateHz = record.lfoValues[0];
    sequencerRecord_.fmAmount = record.values[0];
    sequencerRecord_.sustainMs = record.stepValues[12];
    sequencerRecord_.rowMode = static_cast<int>(record.stepValues[13]);
    sequencerRecord_.tempoSync = static_cast<int>(record.delayValues[6]);
    sequencerRecord_.tempo = record.delayValues[7];
    sequencerRecord_.division = static_cast<int>(record.delayValues[8]);
    sequencerRecord_.backAndForth = static_cast<int>(record.stepValues[7]);
    sequencer_.command(20, sequencerRecord_);
}

void bxmCore::onSequencerStart(int, bxmCommand&) noexcept
{
    // A start writes no field, and neither does a stop: the record goes along as the last
    // sequencer command left it.
    sequencer_.command(16, sequencerRecord_);
}

void bxmCore::onSequencerStop(int, bxmCommand&) noexcept
{
    sequencer_.command(17, sequencerRecord_);
}

void bxmCore::onSequencerStepAndRow(int, bxmCommand& record) noexcept
{
    sequencerRecord_.index = record.stepValue;
    sequencer_.command(22, sequencerRecord_);
    // Step and row pass through the same index field, so it is written again between the two
    // commands. Joining the writes would send the row number for both.
    sequencerRecord_.index = record.mixerValue1;
    sequencer_.command(23, sequencerRecord_);
}

void bxmCore::onSequencerRow(int, bxmCommand& record) noexcept
{
    // The row is in stepValue here, while onSequencerStepAndRow() needs that word for the step and
    // takes the row from mixerValue1.
    sequencerRecord_.index = record.stepValue;
    sequencer_.command(23, sequencerRecord_);
}

// --- Effects -------------------------------------------------------------------------------------

void bxmCore::onStereoDelay(int delay, bxmCommand& record) noexcept
{
    const float* d = record.delayValues;
    BrexStereoDelay::Record r;
    r.timeLeftMs = d[0];
    r.ratioLeft = static_cast<int>(d[1]);
    r.feedbackLeftDb = d[2];
    // The two sides aren't laid out alike: the left comes as time, ratio, feedback (values 0, 1,
    // 2), the right as ratio, time, feedback (values 3, 4, 5).
    r.ratioRight = static_cast<int>(d[3]);
    r.timeRightMs = d[4];
    r.feedbackRightDb = d[5];
    r.cross1Db = d[6];
    r.cross2Db = d[7];
    r.tempoSync = static_cast<int>(d[8]);
    r.tempo = d[9];
    r.wetDb = d[10];
    delays_[delay].settings(r);
    switches_.delay[delay] = record.switchOn != 0;
    // One dry gain serves both delays, so the delay set last decides it for the pair.
    switches_.delayDry = decibelsToGain(record.delayValues[11]);
}

void bxmCore::onChorus(int chorus, bxmCommand& record) noexcept
{
    const float* m = record.modulationValues;
    BrexChorus::Record r;
    r.taps = static_cast<int>(m[0]);
    r.rateHz = m[1];
    r.depth = m[2];
    r.stereoRateHz = m[3];
    r.stereoDepth = m[4];
    r.delayMs = m[5];
    // The level sits in delay value 10, the word that also holds the wet level of the phasers and
    // the stereo delays.
    r.levelDb = record.delayValues[10];
    choruses_[chorus].settings(r);
}

void bxmCore::onPhaser(int phaser, bxmCommand& record) noexcept
{
    // Type, rate, sweep depth and centre from the modulation values 1-4, feedback from the
    // resonance, stereo depth from modulation value 6, wet level from delay value 11.
    const float* m = record.modulationValues;
    BrexPhaser::Record r;
    r.type = static_cast<int>(m[0]);
    r.rateHz = m[1];
    r.depth = m[2];
    r.centreHz = m[3];
    r.feedback = record.filterValueA;
    r.stereoDepth = m[5];
    r.wetDb = record.delayValues[10];
    phasers_[phaser].settings(r);
}

void bxmCore::onEffectSelector(int, bxmCommand& record) noexcept
{
    // Exactly 1 selects the chorus; any other value clears the choice.
    switches_.chorusSelected = record.value == 1;
}

void bxmCore::onChorusPhaser(int bus, bxmCommand& record) noexcept
{
    switches_.chorusPhaser[bus] = record.switchOn != 0;
    // As with the delays, both buses share one dry gain, and the last command sent sets it.
    switches_.chorusPhaserDry = decibelsToGain(record.delayValues[11]);
}

void bxmCore::onRingModulator(int, bxmCommand& record) noexcept
{
    ringRecord_.frequencyHz = record.lfoValues[0];
    ringRecord_.value = record.level;
    ringRecord_.flagOrState = record.value;
    ringModulator_.command(34, ringRecord_);
    // The value field carries three settings in turn: the level with command 34, then the first
    // two modulation values with 37 and 38. Each write replaces the one before, so each must be
    // sent before the next is made.
    ringRecord_.value = record.values[0];
    ringModulator_.command(37, ringRecord_);
    ringRecord_.value = record.values[1];
    ringModulator_.command(38, ringRecord_);
}

void bxmCore::onFrequencyShifter(int, bxmCommand& record) noexcept
{
    shifterRecord_.frequencyHz = record.lfoValues[0];
    shifterRecord_.mix = record.level;
    // The range is carried by the footage word, which for an oscillator selects the octave.
    shifterRecord_.range = record.footage;
    shifter_.command(34, shifterRecord_);
    for (int k = 0; k < 3; ++k)
        shifterRecord_.amounts[k] = record.values[k];
    shifter_.command(37, shifterRecord_);
}

void bxmCore::onVowelFormant(int, bxmCommand& record) noexcept
{
    vowelRecord_.index = record.mixerValue1;
    // A formant uses the words of the filter command: the base cutoff as its frequency, value C as
    // its gain in decibels and value A as its Q.
    vowelRecord_.frequencyHz = record.baseCutoff;
    vowelRecord_.gainDb = record.filterValueC;
    vowelRecord_.q = record.filterValueA;
    vowel_.command(135, vowelRecord_);
    for (int k = 0; k < 3; ++k)
        vowelRecord_.amounts[k] = record.values[k];
    vowel_.command(136, vowelRecord_);
}

void bxmCore::onVowel(int, bxmCommand& record) noexcept
{
    // Reads modulation value 3 and filter value B, the very words onVowelFormant() leaves alone,
    // so one record can serve both commands.
    vowelRecord_.vowelAmount = record.values[3];
    vowelRecord_.vowel = record.filterValueB;
    vowel_.command(137, vowelRecord_);
}

// --- Envelopes, oscillator and filter settings, keyboard followers ----------------------------

void bxmCore::envelopeCommand(int e, const bxmCommand& record, bool vcaEnvelope) noexcept
{
    // A reference to the record shared by all the envelope commands, not a copy: what is set here
    // stays for the next command, as does the voice count written by setVoiceCount().
    BrexEnvelope::Record& r = envelopeRecord_;
    r.attackMs = record.envelopeValues[0];
    r.slopeMs = record.envelopeValues[1];
    r.decayMs = record.envelopeValues[2];
    r.releaseMs = record.envelopeValues[3];
    r.peak = vcaEnvelope ? record.envelopeValues[6] : record.envelopeValues[6];
    r.sustain = record.envelopeValues[7];
    r.loop = record.envelopeSettings[1];
    r.restart = record.envelopeSettings[2];
    envelopes_[e].command(54, r);
    if (vcaEnvelope)
    {
        // The hold mode is common to all the envelopes, the aux ones included. It can come with
        // either VCA envelope, and the one sent last decides.
        r.holdMode = record.value;
        for (BrexEnvelope& env : envelopes_)
            env.command(55, r);
    }
}

void bxmCore::onOscillator(int, bxmCommand& record) noexcept
{
    const int index = clampTo(record.index, 0, kOscillators - 1);
    OscillatorSettings& o = osc_[index];
    // Selector 0 stands for no follower and 1 to kKeyFollowers for the followers, which is why the
    // upper limit isn't reduced by one. scaleFor() subtracts 1 to get the array index.
    o.followerSelector = clampTo(record.followerSelector, 0, kKeyFollowers);
    // The limited width is written back to the caller's record as well: a width of 0.8 comes back
    // as 0.5.
    record.width = clampTo(record.width, 0.0f, 0.5f);
    o.width = record.width;
    const int k1 = tablePosition(record.coarse1, BrexTables::kCoarseSteps - 1);
    const float c = record.octaveSteps != 0 ? tables_.octave(k1) : tables_.coarse(k1);
    // With a footage outside 0 to 5 the range factor is the first coarse factor alone. The second
    // coarse position and the fine amount are then not read, and constant and fineFactor keep
    // their former values.
    if (record.footage >= 0 && record.footage <= 5)
    {
        const int k2 = tablePosition(record.coarse2, BrexTables::kCoarseSteps - 1);
        // Pitch offsets add up as products of frequency factors: with both coarse factors at 1,
        // footage 3 gives 1 and footage 5 gives 4.
        o.rangeFactor = c * tables_.coarse(k2) * kFootage[record.footage];
        o.constant = record.footage == 0 ? 1 : 0;
        o.fineFactor = record.amount;
    }
    else
        o.rangeFactor = c;
    o.syncMode = record.syncMode;
    // Sent even when the footage was out of range, then with the constant flag of the last valid
    // one.
    oscRecord_.triangleMode = o.constant;
    oscillators_[index].command(5, oscRecord_);
    // Any value but 0 or 1 leaves the tracking as it was. The two flags are opposites: tracking 1
    // sets perVoice to 1 and shared to 0.
    if (record.keyboardTracking == 1 || record.keyboardTracking == 0)
    {
        o.perVoice = record.keyboardTracking;
        oscRecord_.shared = record.keyboardTracking == 1 ? 0 : 1;
        oscillators_[index].command(9, oscRecord_);
    }
}

void bxmCore::onFilter(int f, bxmCommand& record) noexcept
{
    // The values are stored in the core's settings and no command goes to the filter from here,
    // unlike in onOscillator().
    FilterSettings& s = filter_[f];
    s.mode = record.filterMode;
    s.valueA = record.filterValueA;
    s.baseCutoff = record.baseCutoff;
    s.valueB = record.filterValueB;
    s.valueC = record.filterValueC;
    s.followerSelector = clampTo(record.followerSelector, 0, kKeyFollowers);
}

void bxmCore::onKeyFollower(int k, bxmCommand& record) noexcept
{
    KeyFollowerSettings& s = keyFollower_[k];
    s.breakpoint = record.breakpoint;
    s.centre = record.centre;
    s.slope = record.slope;
    s.triggerLow = record.triggerLow;
    s.triggerHigh = record.triggerHigh;
    // Two flags from one mode: 0 follows the unglided pitch and interpolates, 1 follows the glided
    // pitch and interpolates, and 2 follows the glided pitch without interpolating.
    s.useGlidedPitch = record.followMode != 0;
    s.interpolated = record.followMode == 0 || record.followMode == 1;
    s.scalingOn = record.scaling != 0;
    // Scaling 1 is upward and any value other than 0 or 1 is downward. With scaling 2 and a depth
    // of 0.5, a base of 4 is raised to -0.5 and gives a factor of 0.5.
    s.sign = (record.scaling == 0 || record.scaling == 1) ? 1.0f : -1.0f;
}

void bxmCore::onFollowerScales(int, bxmCommand& record) noexcept
{
    const auto scaleFor = [&](int selector, float base)
    {
        // Selector 0 and a follower with its scaling off both give 1, a factor that changes
        // nothing. The range tests stand first, because selector - 1 is used as an index in the
        // last one.
        if (selector < 1 || selector > kKeyFollowers || !keyFollower_[selector - 1].scalingOn)
            return 1.0f;
        const float exponent = record.followerDepth * keyFollower_[selector - 1].sign;
        return static_cast<float>(std::pow(static_cast<double>(base), exponent));
    };
    // The scales are computed here from the selectors, the bases and the followers' scaling as
    // they stand at this moment. Commands that change those have to come before this one.
    for (OscillatorSettings& o : osc_)
        o.followerScale = scaleFor(o.followerSelector, oscillatorBase_);
    for (FilterSettings& f : filter_)
        f.followerScale = scaleFor(f.followerSelector, filterBase_);
}

void bxmCore::setSequencerSelector(int& selector, int value) noexcept
{
    // The graph hears just of changes between zero and non-zero: 0 to 3 takes a reader, 3 to 5
    // does nothing and 5 to 0 releases it. Sending the same value twice therefore can't take or
    // release twice.
    if (selector == 0 && value != 0)
        graph_.takeUnitReader(BrexUnit::sequencer);
    else if (selector != 0 && value == 0)
        graph_.releaseUnitReader(BrexUnit::sequencer);
    // Stored after the tests above, which need the old value, and before the refresh of the unit
    // use.
    selector = value;
    refreshUnitUse();
}

} // namespace brex
