// hl70Core's commands, each number routed to its named handler, and the modulation routing.

#include "engines/hl70/synth/hl70Core.h"

#include <array>
#include <cmath>

namespace hl70
{

namespace
{
// A voice block owns four slots spaced eight apart, so block 2 has slots 2, 10, 18 and 26. The
// note side reaches the same slots as block + 8 * k, so both must change together.
constexpr int kOffsets[4] = {0, 8, 16, 24};
// Filter input kinds by destination offset within a filter's eight destinations.
constexpr int kFilterKinds[8] = {16, 17, 20, 21, 18, 19, 22, 23};
// Amplifier input kinds by destination offset after the audio input.
constexpr int kVcaKinds[6] = {4, 5, 6, 7, 8, 3};

// Semitones from -36 to 50 map to table positions 0 to 86, so -12 gives 24 and 0 gives 36.
// Anything outside is held at the nearest end: 60 would be 96 and becomes 86, the same as 50.
int intervalIndex(int semitones) noexcept
{
    const int i = semitones + 36;
    return i < 0 ? 0 : (i > 86 ? 86 : i);
}
} // namespace

// The slot number is clamped and the layer is reduced to its lowest bit, so layer 2 reads layer 0
// again instead of running past the two factors.
float hl70Core::slotPitchFactor(int slot, int layer) const noexcept
{
    return slots[clampSlot(slot)].pitchFactor[layer & 1];
}

// Reads one entry of the routing table, which holds the number of the linked source. An index out
// of range gives -1, the same answer as an empty entry, so a caller cannot tell the two apart.
int hl70Core::connection(int destination, int voiceBlock, int entry) const noexcept
{
    if (destination < 0 || destination >= kDestinations || voiceBlock < 0 ||
        voiceBlock >= kVoiceBlocks || entry < 0 || entry >= kEntries)
        return -1;
    return table[destination][voiceBlock][entry];
}

// The zone number is clamped but the index is not: an index outside the member array gives -1, the
// value zoneAssignment() also leaves in a place that a block has vacated.
int hl70Core::zoneMember(int zone, int index) const noexcept
{
    const Zone& z = zones[clampZone(zone)];
    return index >= 0 && index < kVoiceBlocks ? z.members[index] : -1;
}

// Multiplies the stored ratios into one factor per layer; with accord 1.5, range 2 and the rest at
// 1 the result is 3. The product is cached, so a handler that changes one of these ratios has to
// call this afterwards or the slot keeps its old pitch. The detune enters the second layer only,
// which is what sets the layers apart.
void hl70Core::recomputePitchFactor(Slot& s) noexcept
{
    s.pitchFactor[0] =
        s.accord[0] * s.range[0] * s.transpose[0] * s.tune[0] * s.pitchSpread * generalTune;
    s.pitchFactor[1] = s.accord[1] * s.range[1] * s.transpose[1] * s.tune[1] * s.detune *
                       s.pitchSpread * generalTune;
}

// Calls the action with the slot number of each of the block's four slots. The action is called
// several times, so it is used as an ordinary object and not forwarded.
template <typename Action>
void hl70Core::eachSlotOf(int voiceBlock, Action&& action) noexcept
{
    for (int offset : kOffsets)
        action(blockSlot(voiceBlock, offset));
}

// Every number a handler serves, by number; a number without one does nothing.
constexpr std::array<hl70Core::Handler, kHl70CommandLimit> hl70Core::handlerTable() noexcept
{
    using C = Hl70Command;
    struct Route
    {
        C command;
        Handler handler;
    };
    // Several numbers share a handler, which is why handlers receive the command as well as the
    // record and branch on it. A new command needs its entry here before command() does anything
    // with it.
    constexpr Route routes[] = {
        {C::noteEvent, &hl70Core::queueNoteEvent},
        {C::sampleRate, &hl70Core::takeSampleRate},
        {C::highPass1, &hl70Core::filterTuning},
        {C::highPass2, &hl70Core::filterTuning},
        {C::lowPass1, &hl70Core::filterTuning},
        {C::lowPass2, &hl70Core::filterTuning},
        {C::oscillator1, &hl70Core::oscillatorLayer},
        {C::oscillator2, &hl70Core::oscillatorLayer},
        {C::oscillatorDetune, &hl70Core::oscillatorDetune},
        {C::oscillator1Switches, &hl70Core::oscillatorSwitches},
        {C::oscillator2Switches, &hl70Core::oscillatorSwitches},
        {C::voiceTuning1, &hl70Core::voiceTuning},
        {C::voiceTuning2, &hl70Core::voiceTuning},
        {C::lfo1PulseWidthDepth, &hl70Core::oscillatorAmounts},
        {C::lfo2PulseWidthDepth, &hl70Core::oscillatorAmounts},
        {C::oscillator1Vibrato, &hl70Core::oscillatorAmounts},
        {C::oscillator2Vibrato, &hl70Core::oscillatorAmounts},
        {C::highPass1Brilliance, &hl70Core::filterAmounts},
        {C::highPass2Brilliance, &hl70Core::filterAmounts},
        {C::lowPass1Brilliance, &hl70Core::filterAmounts},
        {C::lowPass2Brilliance, &hl70Core::filterAmounts},
        {C::highPass1Vibrato, &hl70Core::filterAmounts},
        {C::highPass2Vibrato, &hl70Core::filterAmounts},
        {C::lowPass1Vibrato, &hl70Core::filterAmounts},
        {C::lowPass2Vibrato, &hl70Core::filterAmounts},
        {C::layer1Level, &hl70Core::amplifierSettings},
        {C::layer2Level, &hl70Core::amplifierSettings},
        {C::amplifier1Vibrato, &hl70Core::amplifierSettings},
        {C::amplifier2Vibrato, &hl70Core::amplifierSettings},
        {C::layer1Depths, &hl70Core::amplifierSettings},
        {C::layer2Depths, &hl70Core::amplifierSettings},
        {C::modulationAmount, &hl70Core::voiceBlockGains},
        {C::portamento, &hl70Core::portamentoSettings},
        {C::lfo, &hl70Core::lfoSettings},
        {C::envelope, &hl70Core::envelopeSettings},
        {C::keyboardScaling, &hl70Core::keyboardScaling},
        {C::vibratoLfo, &hl70Core::lfoSettings},
        {C::aftertouchVibratoSpeed, &hl70Core::lfoSettings},
        {C::ringModulator, &hl70Core::effectSettings},
        {C::brillianceResonanceSweep, &hl70Core::filterAmounts},
        {C::voicePan, &hl70Core::voicePan},
        {C::voiceLevel, &hl70Core::voiceBlockGains},
        {C::layerMix, &hl70Core::voiceBlockGains},
        {C::generalLevel, &hl70Core::controllerValues},
        {C::portamentoSwitch, &hl70Core::voiceSwitches},
        {C::ringModulatorSwitch, &hl70Core::voiceSwitches},
        {C::effectsSwitch, &hl70Core::voiceSwitches},
        {C::chorus, &hl70Core::effectSettings},
        {C::aftertouch, &hl70Core::aftertouch},
        {C::keyboardZone, &hl70Core::keyboardZone},
        {C::voiceAssignment, &hl70Core::voiceAssignment},
        {C::modulationWheel, &hl70Core::controllerValues},
        {C::pitchBend, &hl70Core::controllerValues},
        {C::sineAndMixerGain, &hl70Core::voiceBlockGains},
        {C::filterType1, &hl70Core::filterType},
        {C::filterType2, &hl70Core::filterType},
        {C::arpeggiator, &hl70Core::arpeggiator},
        {C::delay, &hl70Core::effectSettings},
        {C::sustainPedal, &hl70Core::pedals},
        {C::pedalSetup, &hl70Core::pedals},
        {C::expression, &hl70Core::controllerValues},
        {C::expressionPedalSetup, &hl70Core::pedals},
        {C::lfoMode, &hl70Core::lfoSettings},
        {C::pitchBendSetup, &hl70Core::pitchBendSetup},
        {C::polyphony, &hl70Core::polyphony},
        {C::generalTune, &hl70Core::tuning},
        {C::voiceTune, &hl70Core::tuning},
    };
    // Value-initialisation sets all entries to null, and command() relies on that to skip numbers
    // without a handler.
    std::array<Handler, kHl70CommandLimit> byNumber{};
    // If a number were listed twice, the later entry would win. The table is built in a constant
    // expression, so a command number beyond the limit stops the build instead of writing outside
    // the array.
    for (const Route& route : routes)
        byNumber[static_cast<size_t>(commandNumber(route.command))] = route.handler;
    return byNumber;
}

// Returns 0 in every case, so the result does not tell whether a handler ran. Unknown numbers and
// calls made before the slots exist are ignored.
int hl70Core::command(int code, hl70CoreRecord& r) noexcept
{
    static constexpr std::array<Handler, kHl70CommandLimit> handlers = handlerTable();
    // The handlers index the slots without testing the pointer themselves, so this check has to
    // come before the dispatch. It also means that note events sent before the slots exist are not
    // queued.
    if (slots == nullptr || code < 0 || code >= kHl70CommandLimit)
        return 0;
    if (const Handler handler = handlers[static_cast<size_t>(code)])
        (this->*handler)(static_cast<Hl70Command>(code), r);
    return 0;
}

// Writing side of a ring buffer with one writer and one reader. The relaxed load of the write
// index is enough only because no other thread stores to it here; a second sending thread would
// need a lock.
void hl70Core::queueNoteEvent(Hl70Command, hl70CoreRecord& r) noexcept
{
    // The queue holds what a host block delivers; a full queue drops the newest event.
    const int write = queueWrite.load(std::memory_order_relaxed);
    const int next = (write + 1) % kQueueSize;
    // Equal indices mean an empty queue, so one place stays unused to keep full and empty apart: a
    // size of 8 would hold 7 events. The acquire load pairs with the reader's progress, so a place
    // is not overwritten while it is still being read.
    if (next == queueRead.load(std::memory_order_acquire))
    {
        ++dropped;
        return;
    }
    Event& e = queue[write];
    // Kind 105 carries a key press; its note is held in 21 to 127 and its velocity in 0 to 126.
    // Other kinds carry a release.
    if (r.kind == 105)
    {
        e.note = r.note < 21 ? 21 : (r.note > 127 ? 127 : r.note);
        e.velocity = r.velocity < 0 ? 0 : (r.velocity > 126 ? 126 : r.velocity);
        e.allNotesOff = false;
    }
    else
    {
        // A release is stored as the negated note, so key 60 becomes -60. A negative incoming note
        // asks for all notes off and is stored as -1, which is also what key 1 gives, so the flag
        // is what separates them.
        e.allNotesOff = r.note < 0;
        e.note = r.note < 0 ? -1 : -r.note;
        e.velocity = r.velocity;
    }
    e.channel = r.channel;
    // The release store publishes the event and must stay last: a reader that sees the new index
    // is then sure to see all the fields written above.
    queueWrite.store(next, std::memory_order_release);
}

// The rate is only left in an atomic for later pickup, so nothing is retuned here. Zero, negative
// and not-a-number rates fail the comparison and keep the earlier pending value.
void hl70Core::takeSampleRate(Hl70Command, hl70CoreRecord& r) noexcept
{
    if (r.rate > 0.0f)
        pendingRate.store(r.rate);
}

void hl70Core::filterTuning(Hl70Command c, hl70CoreRecord& r) noexcept
{
    // Turns the command into a filter index by subtraction, so highPass1 gives 0. This needs the
    // four tuning commands to have consecutive numbers in the order of the filter array.
    const int f = commandNumber(c) - commandNumber(Hl70Command::highPass1);
    eachSlotOf(r.block,
               [&](int s)
               {
                   slots[s].cutoff[f] = r.cutoff;
                   slots[s].resonance[f] = r.resonance;
               });
}

void hl70Core::oscillatorLayer(Hl70Command c, hl70CoreRecord& r) noexcept
{
    const int layer = c == Hl70Command::oscillator1 ? 0 : 1;
    // The width stops at 0.99, short of a full period, and at 0 from below.
    const float width = r.width < 0.0f ? 0.0f : (r.width > 0.99f ? 0.99f : r.width);
    eachSlotOf(r.block,
               [&](int s)
               {
                   slots[s].width[layer] = width;
                   slots[s].accord[layer] = intervalTable[intervalIndex(r.interval)];
                   // The accord ratio is one of the factors of the cached pitch, so the product is
                   // taken again once it is stored.
                   recomputePitchFactor(slots[s]);
                   oscillators[layer].setNoise(s, r.value);
               });
}

// Detune is a factor of the second layer alone, so this leaves the pitch of the first layer
// unchanged although both products are computed again.
void hl70Core::oscillatorDetune(Hl70Command, hl70CoreRecord& r) noexcept
{
    eachSlotOf(r.block,
               [&](int s)
               {
                   slots[s].detune = r.tune;
                   recomputePitchFactor(slots[s]);
               });
}

void hl70Core::oscillatorSwitches(Hl70Command c, hl70CoreRecord& r) noexcept
{
    const int layer = c == Hl70Command::oscillator1Switches ? 0 : 1;
    eachSlotOf(r.block,
               [&](int s)
               {
                   // A slot has a single sync value for both layers. The first oscillator's
                   // command sets it; the second's leaves it alone, whatever its record holds.
                   if (layer == 0)
                       slots[s].syncValue = r.syncValue;
                   slots[s].keyFollowOff[layer] = r.keyFollowOff;
                   oscillators[layer].setSwitches(s, r.oscMode1, r.oscMode2, r.oscMode3);
                   slots[s].range[layer] = intervalTable[intervalIndex(r.interval)];
                   recomputePitchFactor(slots[s]);
               });
}

// Transposition arrives in semitones and goes through the interval table, while the fine tune is
// already a ratio and is stored as it comes. They stay separate factors, so either can change
// without undoing the other.
void hl70Core::voiceTuning(Hl70Command c, hl70CoreRecord& r) noexcept
{
    const int layer = c == Hl70Command::voiceTuning1 ? 0 : 1;
    eachSlotOf(r.block,
               [&](int s)
               {
                   slots[s].transpose[layer] = intervalTable[intervalIndex(r.interval)];
                   slots[s].tune[layer] = r.tune;
                   recomputePitchFactor(slots[s]);
               });
}

void hl70Core::oscillatorAmounts(Hl70Command c, hl70CoreRecord& r) noexcept
{
    using C = Hl70Command;
    if (c == C::lfo1PulseWidthDepth || c == C::lfo2PulseWidthDepth)
    {
        hl70Osc& o = oscillators[c == C::lfo1PulseWidthDepth ? 0 : 1];
        eachSlotOf(r.block, [&](int s) { o.setWidthAmount(s, r.amount1); });
    }
    else // the vibrato on the oscillators, not per slot
    {
        // The record's block number plays no part here: the depth goes to the whole oscillator and
        // so to all voices.
        oscillators[c == C::oscillator1Vibrato ? 0 : 1].setPitchDepth(r.amount1, r.amount2);
    }
}

void hl70Core::filterAmounts(Hl70Command c, hl70CoreRecord& r) noexcept
{
    using C = Hl70Command;
    const int n = commandNumber(c);
    // The brilliance commands are not one run of numbers: highPass1Brilliance stands apart and the
    // other three follow one another. It is therefore tested by itself, and the others count from
    // highPass2Brilliance plus one, which gives that command filter 1.
    if (c == C::highPass1Brilliance ||
        (n >= commandNumber(C::highPass2Brilliance) && n <= commandNumber(C::lowPass2Brilliance)))
    {
        // The filters in order high-pass 1, high-pass 2, low-pass 1, low-pass 2.
        const int f =
            c == C::highPass1Brilliance ? 0 : n - commandNumber(C::highPass2Brilliance) + 1;
        eachSlotOf(r.block, [&](int s) { filters[f].setAmounts(s, r.amount1, r.amount2); });
    }
    else if (c == C::brillianceResonanceSweep)
    {
        // The sweep acts on all filters at once and ignores the block number.
        for (hl70Filter& f : filters)
            f.setGlobalModulation(r.amount1, r.amount2);
    }
    else // the vibrato on one filter, not per slot
    {
        // What remains are the vibrato commands, numbered in filter order from highPass1Vibrato.
        // Any new command routed to this handler needs its own branch above, or the subtraction
        // would give a wrong index.
        filters[n - commandNumber(C::highPass1Vibrato)].setVibratoDepth(r.amount1, r.amount2);
    }
}

// Levels and depths are set for the four slots of a block, while the vibrato depth belongs to a
// whole amplifier and reaches all voices.
void hl70Core::amplifierSettings(Hl70Command c, hl70CoreRecord& r) noexcept
{
    using C = Hl70Command;
    if (c == C::layer1Level || c == C::layer2Level)
    {
        hl70Vca& a = amplifiers[c == C::layer1Level ? 0 : 1];
        eachSlotOf(r.block, [&](int s) { a.setLevel(s, r.value); });
    }
    else if (c == C::amplifier1Vibrato || c == C::amplifier2Vibrato)
    {
        amplifiers[c == C::amplifier1Vibrato ? 0 : 1].setVibratoDepth(r.amount1);
    }
    else // the layer's initial and after level depths
    {
        hl70Vca& a = amplifiers[c == C::layer1Depths ? 0 : 1];
        eachSlotOf(r.block, [&](int s) { a.setDepths(s, r.amount1, r.amount2); });
    }
}

// Volume and balance are stored in the slots, whereas the modulation amounts and mixer gains are
// handed to their own units. For those two the record's selector picks which one of the unit's
// amounts or gains is meant.
void hl70Core::voiceBlockGains(Hl70Command c, hl70CoreRecord& r) noexcept
{
    using C = Hl70Command;
    if (c == C::modulationAmount)
        eachSlotOf(r.block, [&](int s) { modAmount.setAmount(r.selector, s, r.value); });
    else if (c == C::voiceLevel)
        eachSlotOf(r.block, [&](int s) { slots[s].volume = r.value; });
    else if (c == C::layerMix)
        eachSlotOf(r.block, [&](int s) { slots[s].balance = r.value; });
    else // sine stage and mixer gains
        eachSlotOf(r.block, [&](int s) { mixer.setLevel(r.selector, s, r.value); });
}

void hl70Core::portamentoSettings(Hl70Command, hl70CoreRecord& r) noexcept
{
    glideTime = r.glideTime;
    // The new glide time has to be stored first, because computeGlide() gets no argument.
    computeGlide();
    // startSlot() reads this amount when a note starts, so notes already sounding keep the attack
    // bend they began with.
    attackPitchAmount = r.amount1;
    glissando = r.onSwitch != 0;
}

void hl70Core::lfoSettings(Hl70Command c, hl70CoreRecord& r) noexcept
{
    using C = Hl70Command;
    // Any selector of zero or below means the first voice LFO and any other the second. The two
    // vibrato commands ignore it, as there is a single vibrato LFO.
    const int lfo = r.selector <= 0 ? 0 : 1;
    if (c == C::lfo)
        eachSlotOf(
            r.block, [&](int s)
            { voiceLfos[lfo].setParameters(s, r.wave, r.rate2, r.syncOn, r.tempo, r.division); });
    else if (c == C::lfoMode)
        eachSlotOf(r.block, [&](int s) { voiceLfos[lfo].setFollow(s, r.kind < 0 ? -1 : r.kind); });
    else if (c == C::vibratoLfo)
        vibrato.setParameters(r.wave, r.rate2);
    else // the aftertouch speed of the vibrato
        vibrato.setRateDepth(r.amount1);
}

void hl70Core::envelopeSettings(Hl70Command, hl70CoreRecord& r) noexcept
{
    // Selectors outside 0 to 3 fall on the nearest envelope instead of being refused, so a
    // selector of 7 sets envelope 3.
    const int e = r.selector < 0 ? 0 : (r.selector > 3 ? 3 : r.selector);
    eachSlotOf(r.block,
               [&](int s)
               {
                   envelopes[e].setSlot(s, r.attackTime, r.decayTime, r.releaseTime, r.initialLevel,
                                        r.attackLevel, r.sustainLevel);
               });
}

void hl70Core::keyboardScaling(Hl70Command, hl70CoreRecord& r) noexcept
{
    // Amounts from 0 to 1 become slopes from -1 to 1 with 0.5 as neutral: 0.75 gives (0.75 - 0.5)
    // * 2 = 0.5. Low slopes serve the keys below 64, high slopes those above.
    brillianceLow = (r.amount1 - 0.5f) * 2.0f;
    brillianceHigh = (r.amount2 - 0.5f) * 2.0f;
    levelLow = (r.amount3 - 0.5f) * 2.0f;
    levelHigh = (r.amount4 - 0.5f) * 2.0f;
    // Keys still held take the new slopes at once. A released slot has a negative note and keeps
    // its old scaling through its release, until it is started again.
    for (int s = 0; s < kSlots; ++s)
        if (slots[s].note > 0)
            applyKeyScaling(s, slots[s].note);
}

void hl70Core::effectSettings(Hl70Command c, hl70CoreRecord& r) noexcept
{
    using C = Hl70Command;
    // The record's general fields are borrowed here: the envelope times give the modulator's
    // attack and decay, and the attack level gives its sweep.
    if (c == C::ringModulator)
    {
        hl70RingMod::Settings settings;
        settings.speed = r.rate2;
        settings.depth = r.amount1;
        settings.attackMs = r.attackTime;
        settings.decayMs = r.decayTime;
        settings.sweep = r.attackLevel;
        for (hl70RingMod& m : ringMods)
            m.configure(settings);
        ringOn = r.onSwitch != 0;
    }
    else if (c == C::chorus)
    {
        chorusUnit.configure(r.wave, r.rate2, r.amount1);
        // A wave of 0 keeps the chorus stage switched on even when its switch is off.
        chorusOn = r.onSwitch != 0 || r.wave == 0;
    }
    else
    {
        hl70Delay::Settings settings;
        settings.timeMs = r.periodMs;
        settings.division = r.division;
        settings.feedback = r.value;
        settings.tempoSync = r.syncOn;
        settings.tempo = r.tempo;
        settings.mix = r.amount1;
        stereoDelay.setParameters(settings);
        // The delay line is emptied on the change from on to off, so old echoes do not return when
        // it is switched on again. The test needs the previous state, so it must come before
        // delayOn is overwritten.
        if (r.onSwitch == 0 && delayOn)
            stereoDelay.clear();
        delayOn = r.onSwitch != 0;
    }
}

// The stored pan runs opposite to the record's, and the block's four slots are spread slightly. A
// pan of 0.3 gives 0.72, 0.71, 0.70 and 0.69; at a pan of 0 the first two would pass 1 and are
// held there.
void hl70Core::voicePan(Hl70Command, hl70CoreRecord& r) noexcept
{
    const float spread[4] = {0.02f, 0.01f, 0.0f, -0.01f};
    for (int i = 0; i < 4; ++i)
    {
        const float p = 1.0f - r.pan + spread[i];
        slots[blockSlot(r.block, kOffsets[i])].pan = p < 0.0f ? 0.0f : (p > 1.0f ? 1.0f : p);
    }
}

// Wheel, bend and expression set a target and leave the current value alone, while the general
// level is replaced directly. The values are stored as they arrive, without a range check.
void hl70Core::controllerValues(Hl70Command c, hl70CoreRecord& r) noexcept
{
    using C = Hl70Command;
    if (c == C::generalLevel)
        masterLevel = r.value;
    else if (c == C::modulationWheel)
        wheelTarget = r.controlValue;
    else if (c == C::pitchBend)
        bendTarget = r.bendValue;
    else
        expressionTarget = r.controlValue;
}

void hl70Core::voiceSwitches(Hl70Command c, hl70CoreRecord& r) noexcept
{
    using C = Hl70Command;
    // A pointer to member picks the field once, so a single loop serves all three switches. The
    // record's kind is stored as it is and not reduced to 0 or 1.
    int Slot::*const which = c == C::portamentoSwitch      ? &Slot::glideSwitch
                             : c == C::ringModulatorSwitch ? &Slot::ringSwitch
                                                           : &Slot::effectsSwitch;
    eachSlotOf(r.block, [&](int s) { slots[s].*which = r.kind; });
}

void hl70Core::aftertouch(Hl70Command, hl70CoreRecord& r) noexcept
{
    // A negative note stands for pressure on the whole keyboard and reaches all sounding slots;
    // otherwise only slots holding that exact key take it. Released slots carry a negated note, so
    // pressure for a single key passes them by.
    for (int s = 0; s < kSlots; ++s)
        if (slots[s].state == kStateSounding && (r.note < 0 || slots[s].note == r.note))
            slots[s].pressureTarget = r.pressure;
}

void hl70Core::keyboardZone(Hl70Command, hl70CoreRecord& r) noexcept
{
    Zone& z = zones[clampZone(r.zone)];
    z.channel = r.zoneChannel;
    z.low = r.zoneLow;
    z.high = r.zoneHigh;
    z.mode = r.zoneMode;
    z.arpSwitch = r.kind;
    // Turning the zone's arpeggiator off forgets the collected keys and ends whatever sounds, so a
    // note started by the last step cannot hang without a later step to release it.
    if (r.kind == 0)
    {
        clearArpeggio(z);
        if (z.memberCount > 0)
            releaseNote(z, -1);
    }
}

// Moving a block ends the notes of all zones, not just those of the moved block; see
// zoneAssignment().
void hl70Core::voiceAssignment(Hl70Command, hl70CoreRecord& r) noexcept
{
    zoneAssignment(r.block, r.zone);
}

void hl70Core::filterType(Hl70Command c, hl70CoreRecord& r) noexcept
{
    // The high-pass and low-pass filter of one layer.
    const int hp = c == Hl70Command::filterType1 ? 0 : 1;
    eachSlotOf(r.block,
               [&](int s)
               {
                   // The filters are stored as both high-pass units followed by both low-pass
                   // units, so a layer's pair lies two apart: layer 2 switches filters 1 and 3.
                   filters[hp].setPoles(s, r.onSwitch != 0);
                   filters[hp + 2].setPoles(s, r.onSwitch != 0);
               });
}

void hl70Core::arpeggiator(Hl70Command, hl70CoreRecord& r) noexcept
{
    arpeggiatorSettings(r);
}

void hl70Core::pedals(Hl70Command c, hl70CoreRecord& r) noexcept
{
    using C = Hl70Command;
    if (c == C::sustainPedal)
    {
        // The pedal position is remembered even while the pedal is not set to act on sustain, so a
        // later pedal setup can apply it without a new press.
        pedalDown = r.kind != 0;
        if (sustainPedalSwitch)
            for (hl70Envelope& e : envelopes)
                e.setSustainMode(pedalDown);
    }
    else if (c == C::pedalSetup)
    {
        pedalPortamento = r.kind != 0;
        // The switch has to be stored before the loop that reads it. With it off, the envelopes
        // get true whatever the pedal does; with it on, they follow the remembered position.
        sustainPedalSwitch = r.onSwitch != 0;
        for (hl70Envelope& e : envelopes)
            e.setSustainMode(sustainPedalSwitch ? pedalDown : true);
        // This flag makes assignVoice() look for slots whose release should be hurried when a new
        // note comes.
        sustainMode = r.arpMode != 0;
        for (hl70Envelope& e : envelopes)
            e.setSustainTime(r.releaseTime);
    }
    else
    {
        expressionPedal = r.kind != 0;
        wahPedal = r.arpMode != 0;
    }
}

void hl70Core::pitchBendSetup(Hl70Command, hl70CoreRecord& r) noexcept
{
    // The setting from 0 to 1 becomes a whole number up to 24: 0.5 gives 12, and 0.3 gives 7.2,
    // rounded to 7. With the kind at 0 the oscillators get -1 instead of a range.
    const float range = r.kind != 0 ? std::round(r.bendValue * 24.0f) : -1.0f;
    for (hl70Osc& o : oscillators)
        o.setBendScaling(range);
    wheelToPressure = r.onSwitch != 0;
}

// A block has four slots, which sets the upper end. Zero is allowed and silences new notes:
// assignVoice() returns before it would divide by this count.
void hl70Core::polyphony(Hl70Command, hl70CoreRecord& r) noexcept
{
    notesPerVoiceBlock = r.count < 0 ? 0 : (r.count > 4 ? 4 : r.count);
}

void hl70Core::tuning(Hl70Command c, hl70CoreRecord& r) noexcept
{
    if (c == Hl70Command::generalTune)
    {
        // The general tune is a factor in the cached pitch of all slots, so the whole set is
        // computed again and not just one block.
        generalTune = r.tune;
        for (int s = 0; s < kSlots; ++s)
            recomputePitchFactor(slots[s]);
        return;
    }
    // A voice's spread of pitch and cutoff over its slots.
    eachSlotOf(r.block,
               [&](int s)
               {
                   // One random draw serves both spreads, so pitch and cutoff are pushed the same
                   // way. With tune 0.5, a draw of 0.4 and slot 16, position is 0.5, pitch spread
                   // 1 + 0.002 + 0.025 = 1.027 and cutoff spread 1 + 0.04 + 0.075 = 1.115. A tune
                   // of 0 makes both exactly 1.
                   const float x = drawRandom();
                   const float position = static_cast<float>(s) / 32.0f;
                   slots[s].pitchSpread = 1.0f + 0.01f * r.tune * x + 0.1f * r.tune * position;
                   slots[s].cutoffSpread = 1.0f + 0.2f * r.tune * x + 0.3f * r.tune * position;
                   recomputePitchFactor(slots[s]);
                   for (hl70Osc& o : oscillators)
                       o.setDrift(0.01f, 0.1f * r.tune + 0.002f);
               });
}

// ---- routing ----

ModSource* hl70Core::sourceOutput(int source, int s) noexcept
{
    // Finds the output behind a source number and registers a user on it, so a successful call
    // needs a matching releaseSource(). Number 11 and numbers out of range give null and register
    // nothing.
    Slot& slot = slots[clampSlot(s)];
    if (source >= 0 && source <= 5)
        return oscillators[source / 3].takeOutput(source % 3, s);
    if (source >= 6 && source <= 9)
        return filters[source - 6].takeOutput(s);
    if (source == 10)
        return amplifiers[0].takeOutput(s);
    if (source >= 12 && source <= 15)
        return envelopes[source - 12].retain(s);
    if (source >= 16 && source <= 18)
        return mixer.takeOutput(2 * (source - 16), s);
    if (source >= 29 && source <= 30)
        return voiceLfos[source - 29].takeOutput(s);
    if (source == 31)
        return vibrato.takeOutput();
    if (source >= 32 && source <= 41)
        return modAmount.takeOutput(source - 32, s);
    ModSource* core = nullptr;
    switch (source)
    {
    case 19:
        core = &slot.positionSource;
        break;
    case 20:
        core = &slot.brillianceSource;
        break;
    case 21:
        core = &slot.levelSource;
        break;
    case 22:
        core = &slot.gateSource;
        break;
    case 23:
        // This source, like 27 and 28, is shared by the whole core: all slots get the same record,
        // while the neighbouring numbers give one per slot.
        core = &wheelSource;
        break;
    case 24:
        core = &slot.velocitySource;
        break;
    case 25:
        core = &slot.pressureSource;
        break;
    case 26:
        core = &slot.bendSource;
        break;
    case 27:
        core = &expressionSource;
        break;
    case 28:
        core = &followerSource;
        break;
    default:
        return nullptr;
    }
    // Sources 19 to 28 share one user count for the core. The default case has already returned,
    // so an unknown number does not raise it.
    ++globalSourceUsers;
    return core;
}

// Counterpart of sourceOutput(), with the same number ranges; a range changed in one must change
// in the other or the user counts drift apart. It is called once per slot, so a link over a block
// gives back four users.
void hl70Core::releaseSource(int source, int s) noexcept
{
    if (source >= 0 && source <= 5)
        oscillators[source / 3].releaseOutput(source % 3, s);
    else if (source >= 6 && source <= 9)
        filters[source - 6].releaseOutput();
    else if (source >= 12 && source <= 15)
        envelopes[source - 12].unretain();
    else if (source >= 16 && source <= 18)
        mixer.releaseOutput(2 * (source - 16));
    else if (source >= 19 && source <= 28)
    {
        // The count stops at zero, so a surplus release cannot make it negative.
        if (globalSourceUsers > 0)
            --globalSourceUsers;
    }
    else if (source >= 29 && source <= 30)
        voiceLfos[source - 29].releaseOutput(s);
    else if (source == 31)
        vibrato.releaseOutput();
    else if (source >= 32 && source <= 41)
        modAmount.releaseOutput(source - 32);
    // Source 10 (amplifier 1) keeps its user count: the core's own layer output holds it.
}

// Translates a destination number into a unit and its own input number. The tests are a ladder of
// upper limits, so their order matters. A result of 0 means linked and anything else refused.
int hl70Core::connectInput(int source, int d, const ModSource* record, int s) noexcept
{
    if (d < 0 || d >= kDestinations)
        return 1;
    // Oscillator destinations 0 to 6 are input kinds 9 to 15, and 7 is kind 7, an input that the
    // second oscillator has no number for.
    if (d <= 6)
        return oscillators[0].connectInput(d + 9, s, record, source);
    if (d == 7)
        return oscillators[0].connectInput(7, s, record, source);
    if (d <= 14)
        return oscillators[1].connectInput(d - 8 + 9, s, record, source);
    // Eight destinations per filter from 15 on. Destination 32 is 17 past the start: 17 / 8 picks
    // filter 2 and 17 % 8 picks entry 1, which is kind 17.
    if (d <= 46)
        return filters[(d - 15) / 8].connectInput(kFilterKinds[(d - 15) % 8], s, record, source);
    if (d <= 52)
    {
        mixer.connectAudio(d - 47, s, record);
        return 0;
    }
    if (d <= 56)
        return mixer.connectLevel(d - 53, s, record, source);
    // The audio inputs sit at the head of each amplifier's range and take no source number. They
    // must be caught before the tests below, or 57 would index the kind table at -1.
    if (d == 57 || d == 64)
    {
        amplifiers[d == 57 ? 0 : 1].connectAudio(s, record);
        return 0;
    }
    if (d <= 63)
        return amplifiers[0].connectInput(kVcaKinds[d - 58], s, record, source);
    if (d <= 70)
        return amplifiers[1].connectInput(kVcaKinds[d - 65], s, record, source);
    if (d == 71)
    {
        vibrato.connectRate(record);
        return 0;
    }
    if (d <= 77)
    {
        // The two LFOs alternate within a kind: destination 75 is 3 past the start, so 3 % 2 gives
        // the second LFO and 3 / 2 gives kind 81.
        const int kinds[3] = {80, 81, 83};
        return voiceLfos[(d - 72) % 2].connectInput(kinds[(d - 72) / 2], s, record, source);
    }
    if (d <= 81)
    {
        envelopes[d - 78].setSource(s, record);
        return 0;
    }
    // Four envelopes alternate within each of five inputs, numbered 2 to 6. Destination 90 is 8
    // past the start, giving envelope 0 and input 2 + 8 / 4 = 4.
    if (d <= 101)
        return envelopes[(d - 82) % 4].addModulation(s, record, source, 2 + (d - 82) / 4);
    modAmount.connectInput(d - 102, s, record);
    return 0;
}

// Mirrors the ladder in connectInput(), and both must keep the same limits and offsets, or a link
// would be undone on the wrong input. Numbers out of range are ignored.
void hl70Core::disconnectInput(int d, int s, int source) noexcept
{
    if (d < 0 || d >= kDestinations)
        return;
    if (d <= 6)
        oscillators[0].disconnectInput(d + 9, s, source);
    else if (d == 7)
        oscillators[0].disconnectInput(7, s, source);
    else if (d <= 14)
        oscillators[1].disconnectInput(d - 8 + 9, s, source);
    else if (d <= 46)
        filters[(d - 15) / 8].disconnectInput(kFilterKinds[(d - 15) % 8], s, source);
    else if (d <= 52)
        mixer.disconnectAudio(d - 47, s);
    else if (d <= 56)
        mixer.disconnectLevel(d - 53, s, source);
    else if (d == 57 || d == 64)
        amplifiers[d == 57 ? 0 : 1].disconnectAudio(s);
    else if (d <= 63)
        amplifiers[0].disconnectInput(kVcaKinds[d - 58], s, source);
    else if (d <= 70)
        amplifiers[1].disconnectInput(kVcaKinds[d - 65], s, source);
    else if (d == 71)
        vibrato.disconnectRate();
    else if (d <= 77)
    {
        const int kinds[3] = {80, 81, 83};
        voiceLfos[(d - 72) % 2].disconnectInput(kinds[(d - 72) / 2], s, source);
    }
    else if (d <= 81)
        envelopes[d - 78].clearSource(s);
    else if (d <= 101)
        envelopes[(d - 82) % 4].removeModulation(s, 2 + (d - 82) / 4, source);
    else
        modAmount.disconnectInput(d - 102, s);
}

// With a destination of 0 or more this links the source to the whole voice block. A negative
// destination instead removes the source from all destinations of the block. It returns 1 when the
// request is refused.
int hl70Core::connectModulation(int source, int destination, int voiceBlock) noexcept
{
    if (!ready || voiceBlock < 0 || voiceBlock >= kVoiceBlocks)
        return 1;
    if (destination >= 0)
    {
        const int entries = destinationSlots(destination);
        if (source < 0 || source >= kSources || entries == 0)
            return 1;
        // Entries are not kept packed: removing a link leaves a gap of -1, and the first gap is
        // used again here. A row with no gap within the destination's limit refuses the link.
        signed char* row = table[destination][voiceBlock];
        int free = -1;
        for (int e = 0; e < entries; ++e)
            if (row[e] < 0)
            {
                free = e;
                break;
            }
        if (free < 0)
            return 1;
        // A source number without an output (11) links nothing.
        if (source == 11)
            return 1;
        for (int offset : kOffsets)
        {
            const int s = blockSlot(voiceBlock, offset);
            const ModSource* record = sourceOutput(source, s);
            if (connectInput(source, destination, record, s) != 0)
            {
                releaseSource(source, s);
            }
        }
        row[free] = static_cast<signed char>(source);
        return 0;
    }
    for (int d = 0; d < kDestinations; ++d)
        for (int e = 0; e < kEntries; ++e)
            if (table[d][voiceBlock][e] == source)
            {
                table[d][voiceBlock][e] = -1;
                for (int offset : kOffsets)
                {
                    // The input is detached before the source loses its user, so the source still
                    // counts as used while something reads it.
                    const int s = blockSlot(voiceBlock, offset);
                    disconnectInput(d, s, source);
                    releaseSource(source, s);
                }
            }
    return 0;
}

// Destination comes before source here, the reverse of connectModulation(). A negative source
// clears all links of the destination in this block.
void hl70Core::disconnectModulation(int destination, int source, int voiceBlock) noexcept
{
    if (!ready || destination < 0 || destination >= kDestinations || voiceBlock < 0 ||
        voiceBlock >= kVoiceBlocks)
        return;
    signed char* row = table[destination][voiceBlock];
    for (int e = 0; e < kEntries; ++e)
    {
        // The number is taken from the table because the argument may be the negative wildcard,
        // which would not tell the units which source to release.
        const int held = row[e];
        if (held < 0 || (source >= 0 && held != source))
            continue;
        for (int offset : kOffsets)
        {
            const int s = blockSlot(voiceBlock, offset);
            disconnectInput(destination, s, held);
            releaseSource(held, s);
        }
        row[e] = -1;
    }
}
} // namespace hl70
