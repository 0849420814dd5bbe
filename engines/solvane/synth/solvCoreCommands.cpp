// solvCore, its command dispatcher: the only way into the core besides rendering and input.
// command() looks the code up in one route table, SolvCommand name -> handler (with the
// oscillator or delay line the handler serves), and the handler reads the record words it
// needs and changes the core's state or forwards a command to a unit. Every code returns 0;
// a code without a route does nothing. Per-voice handlers clamp the voice into 0..31.

#include "engines/solvane/synth/solvCore.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace solvane
{

namespace
{
// Indexed by the range setting 0..5, with index 3 as the neutral factor 1.0. The steps are uneven:
// index 2 is one octave down, index 1 two, and index 0 (1/128) seven.
constexpr float kRangeFactors[6] = {0.0078125f, 0.25f, 0.5f, 1.0f, 2.0f, 4.0f};
// Upper end of the clamp on the wave shape, so a setting of 1.0 is stored as 0.99 and the width
// stays below 1.
constexpr float kMaxWidth = 0.99f;
constexpr float kGlideRatePerMs = 20.0f;
// The chorus's fixed settings beside those its command carries.
constexpr float kChorusStereoRate = 0.02f; // Hz
constexpr float kChorusStereoDepth = 0.25f;
constexpr float kChorusDelayMs = 20.0f;

using Handler = void (solvCore::*)(SolvCommandRecord&, int unit) noexcept;

// One row of the list in command(). Handlers that serve several oscillators or delay lines appear
// in several rows, told apart only by unit, and a handler that needs no unit gets 0 and ignores
// it.
struct Route
{
    SolvCommand code;
    Handler handler;
    int unit; // the oscillator 0..2 or the delay line (0 left, 1 right) the handler serves
};

// The rows rearranged for lookup by code. Both arrays start out zeroed, so a null handler marks a
// code without a route, and the extra element makes the code SolvCommand::last itself a valid
// index.
struct RouteTable
{
    Handler handler[static_cast<int>(SolvCommand::last) + 1] = {};
    int unit[static_cast<int>(SolvCommand::last) + 1] = {};
};

// The result initialises a constexpr variable, so the loop runs at compile time and a row whose
// code lies beyond SolvCommand::last fails to compile. Two rows with the same code do compile, and
// the later one wins.
template <size_t N>
constexpr RouteTable byCode(const Route (&routes)[N]) noexcept
{
    RouteTable table;
    for (const Route& r : routes)
    {
        table.handler[static_cast<int>(r.code)] = r.handler;
        table.unit[static_cast<int>(r.code)] = r.unit;
    }
    return table;
}
} // namespace

int solvCore::command(int code, SolvCommandRecord& r) noexcept
{
    using C = SolvCommand;
    // The order of the rows has no effect, because byCode places each by its code. A new command
    // needs a row here and a code no greater than SolvCommand::last.
    static constexpr Route kRoutes[] = {
        {C::noteEvent, &solvCore::onNoteEvent, 0},
        {C::sampleRate, &solvCore::onSampleRate, 0},
        {C::filterCutoff, &solvCore::onFilterCutoff, 0},
        {C::osc1Range, &solvCore::onOscillatorRange, 0},
        {C::osc2Range, &solvCore::onOscillatorRange, 1},
        {C::osc3Range, &solvCore::onOscillatorRange, 2},
        {C::osc1Fine, &solvCore::onOscillatorFine, 0},
        {C::osc2Fine, &solvCore::onOscillatorFine, 1},
        {C::osc3Fine, &solvCore::onOscillatorFine, 2},
        {C::osc1Waveform, &solvCore::onOscillatorWaveform, 0},
        {C::osc2Waveform, &solvCore::onOscillatorWaveform, 1},
        {C::osc3Waveform, &solvCore::onOscillatorWaveform, 2},
        {C::modulationSwitches, &solvCore::onModulationSwitches, 0},
        {C::voiceCount, &solvCore::onVoiceCount, 0},
        {C::filterContourAmount, &solvCore::onFilterContourAmount, 0},
        {C::outputLevel, &solvCore::onOutputLevel, 0},
        {C::amplifierValue, &solvCore::onAmplifierValue, 0},
        {C::amplifierValues, &solvCore::onAmplifierValues, 0},
        {C::modulationLineAmount, &solvCore::onModulationLineAmount, 0},
        {C::glide, &solvCore::onGlide, 0},
        {C::contourValues, &solvCore::onContourValues, 0},
        {C::filterKeyboardTracking, &solvCore::onFilterKeyboardTracking, 0},
        {C::chorus, &solvCore::onChorus, 0},
        {C::aftertouch, &solvCore::onAftertouch, 0},
        {C::voiceMode, &solvCore::onVoiceMode, 0},
        {C::modulationWheel, &solvCore::onModulationWheel, 0},
        {C::pitchBend, &solvCore::onPitchBend, 0},
        {C::mixerChannelGain, &solvCore::onMixerChannelGain, 0},
        {C::arpeggiator, &solvCore::onArpeggiator, 0},
        {C::sustainPedal, &solvCore::onSustainPedal, 0},
        {C::pitchBendSwitch, &solvCore::onPitchBendSwitch, 0},
        {C::voiceDrift, &solvCore::onVoiceDrift, 0},
        {C::noiseColour, &solvCore::onNoiseColour, 0},
        {C::globalTune, &solvCore::onGlobalTune, 0},
        {C::glidePedalRouting, &solvCore::onGlidePedalRouting, 0},
        {C::softDistortion, &solvCore::onSoftDistortion, 0},
        {C::osc2Sync, &solvCore::onOsc2Sync, 0},
        {C::lfo, &solvCore::onLfo, 0},
        {C::delayMix, &solvCore::onDelayMix, 0},
        {C::delayRight, &solvCore::onDelayLine, 1},
        {C::delayLeft, &solvCore::onDelayLine, 0},
        {C::decayPedalRouting, &solvCore::onDecayPedalRouting, 0},
        {C::referenceTone, &solvCore::onReferenceTone, 0},
        {C::instability, &solvCore::onInstability, 0},
        {C::footController, &solvCore::onFootController, 0},
    };
    static constexpr RouteTable kTable = byCode(kRoutes);
    // This check has to come before the lookup, since the code is used directly as an array index.
    if (code < 0 || code > static_cast<int>(SolvCommand::last))
        return 0;
    if (const Handler h = kTable.handler[code])
        (this->*h)(r, kTable.unit[code]);
    return 0;
}

// Producer side of the note queue. One signed number carries the kind of event: a positive entry
// is a note-on, a negative one the release of that note, and -1 the release of all notes. Because
// notes are clamped to 21 or more, a single note-off is at most -21 and cannot be mistaken for -1;
// a note-off for note 10, for example, is queued as -21.
void solvCore::onNoteEvent(SolvCommandRecord& r, int) noexcept
{
    int entry = 0;
    int velocity = 0;
    if (r.kind == kNoteOn)
    {
        // Velocity tops out at 126, so an incoming 127 is queued as 126, and a velocity of 0 stays
        // a note-on here.
        entry = std::clamp(r.note, 21, 127);
        velocity = std::clamp(r.velocity, 0, 126);
    }
    else
    {
        // Note-offs are clamped like note-ons (the voices release clamped notes), so that
        // -1 in the queue always means all notes.
        entry = r.note == -1 ? -1 : -std::clamp(r.note, 21, 127);
    }
    // The write index belongs to the command side, which also resets it in arpSettings, so a
    // relaxed load is enough. The read index is moved by the other side and needs the acquire load
    // below.
    const int write = noteWrite.load(std::memory_order_relaxed);
    // One slot stays unused so that equal indices can only mean an empty queue; if it were filled
    // too, full and empty would look alike.
    const int next = (write + 1) % kNoteQueueSize;
    // Full (255 unread events): the event is dropped rather than overwriting an unread one.
    if (next == noteRead.load(std::memory_order_acquire))
        return;
    // Both arrays are filled before the release store of the new index. A consumer that loads the
    // index with acquire then sees the entry together with its velocity; publishing first could
    // pair a note with a stale velocity.
    noteQueue[write] = entry;
    noteVelocityQueue[write] = velocity;
    noteWrite.store(next, std::memory_order_release);
}

// A rate of zero, a negative one or NaN fails the comparison and leaves the old rate in force. The
// rate is kept in Hz and also in kHz, which is samples per millisecond and so multiplies directly
// with times in ms, as in onGlide.
void solvCore::onSampleRate(SolvCommandRecord& r, int) noexcept
{
    if (r.rate > 0.0f)
    {
        sampleRateKHz = r.rate * 0.001f;
        sampleRate = r.rate;
        setSampleRate(r.rate);
    }
}

void solvCore::onFilterCutoff(SolvCommandRecord& r, int) noexcept
{
    const int v = clampVoice(r.voice);
    filterCutoffOf[v] = r.cutoff;
    filterEmphasisOf[v] = r.emphasis;
}

// The oscillator's pitch factor for one voice is the range factor times a power table entry picked
// by the semitone offset. The enable word goes to the oscillator as a whole, since the shared
// command is sent without a voice.
void solvCore::onOscillatorRange(SolvCommandRecord& r, int osc) noexcept
{
    const int v = clampVoice(r.voice);
    OscillatorSettings& o = oscillator[osc];
    const int range = std::clamp(r.range, 0, 5);
    // The offset counts from the table's centre, so negative semitones read below it. Offsets past
    // either end use the outermost entry instead of reading outside the table.
    const int semitone =
        std::clamp(SolvTables::kPowerCentre + r.semitones, 0, SolvTables::kPowerSize - 1);
    o.range[v] = kRangeFactors[range] * tableSet.power()[semitone];
    // The factor is stored first so that the recomputed pitch can take it in.
    recomputePitch(v);
    if (osc == 2)
        osc3LowOf[v] = r.range == 0 ? 1 : 0;
    solvOscillator::Record shareRecord;
    shareRecord.flag = r.enable;
    oscillators[osc].command(solvOscillator::kSharedCommand, shareRecord);
}

void solvCore::onOscillatorFine(SolvCommandRecord& r, int osc) noexcept
{
    const int v = clampVoice(r.voice);
    oscillator[osc].fine[v] = r.value;
    recomputePitch(v);
}

// The first two oscillators and the third differ in one waveform: units 0 and 1 take the
// saw-triangle switch as shark, while unit 2 reads the enable word as reverse. The field that does
// not apply is sent as 0.
void solvCore::onOscillatorWaveform(SolvCommandRecord& r, int osc) noexcept
{
    const int v = clampVoice(r.voice);
    oscillator[osc].width[v] = std::clamp(r.waveShape, 0.0f, kMaxWidth);
    solvOscillator::Record o;
    o.voice = v;
    o.ramp = r.waveSaw;
    o.pulse = r.wavePulse;
    o.triangle = r.waveTriangle;
    o.shark = osc < 2 ? r.waveSawTriangle : 0;
    o.reverse = osc < 2 ? 0 : r.enable;
    oscillators[osc].command(solvOscillator::kWaveformCommand, o);
}

// The three switches are kept per voice, but modulationMix is one value for the whole core,
// although only the given voice is rerouted here. The values are stored before the routing calls
// because those read them; bendRouting runs as well because it looks at osc3KeyboardControl.
void solvCore::onModulationSwitches(SolvCommandRecord& r, int) noexcept
{
    const int v = clampVoice(r.voice);
    modulationMix = r.modulationMix;
    osc3KeyboardControl[v] = r.osc3KeyboardControl;
    filterModulation[v] = r.kind;
    oscillatorModulation[v] = r.oscillatorModulation;
    modulationSwitchRouting(v);
    bendRouting(v);
}

void solvCore::onVoiceCount(SolvCommandRecord& r, int) noexcept
{
    // At least one slot: a count of 0 would leave notes with nowhere to sound.
    voiceCount = std::clamp(r.voiceCount, 1, kVoices);
    // The units each have their own record type and command code, so the same count is sent to
    // them one by one. They have to agree on it, and a further unit with a voice count belongs in
    // this list.
    solvContour::Record cr;
    cr.count = voiceCount;
    filterContour.command(solvContour::kVoiceCountCommand, cr);
    loudnessContour.command(solvContour::kVoiceCountCommand, cr);
    solvAmp::Record ar;
    ar.count = voiceCount;
    amp.command(solvAmp::kVoiceCountCommand, ar);
    solvFilter::Record fr;
    fr.count = voiceCount;
    filter.command(solvFilter::kVoiceCountCommand, fr);
    solvMixer::Record mr;
    mr.count = voiceCount;
    mixer.command(solvMixer::kVoiceCountCommand, mr);
    solvLfo::Record lr;
    lr.count = voiceCount;
    lfo.command(solvLfo::kVoiceCountCommand, lr);
    solvModBank::Record br;
    br.count = voiceCount;
    modBank.command(solvModBank::kVoiceCountCommand, br);
    solvOscillator::Record o;
    o.count = voiceCount;
    toOscillators(solvOscillator::kVoiceCountCommand, o);
    // All notes are released, so that none stays held on a slot beyond a smaller count.
    releaseNote(-1);
}

// The amount is read from amount2 here, whereas onOutputLevel and onModulationLineAmount read
// amount. A sender has to fill the word that the particular handler reads.
void solvCore::onFilterContourAmount(SolvCommandRecord& r, int) noexcept
{
    solvFilter::Record fr;
    fr.voice = clampVoice(r.voice);
    fr.amount = r.amount2;
    filter.command(solvFilter::kContourAmountCommand, fr);
}

void solvCore::onOutputLevel(SolvCommandRecord& r, int) noexcept
{
    solvAmp::Record ar;
    ar.voice = clampVoice(r.voice);
    ar.value = r.amount;
    amp.command(solvAmp::kLevelCommand, ar);
}

void solvCore::onAmplifierValue(SolvCommandRecord& r, int) noexcept
{
    solvAmp::Record ar;
    ar.voice = clampVoice(r.voice);
    ar.value = r.amount2;
    amp.command(solvAmp::kValueCommand, ar);
}

void solvCore::onAmplifierValues(SolvCommandRecord& r, int) noexcept
{
    solvAmp::Record ar;
    ar.voice = clampVoice(r.voice);
    ar.value = r.amount2;
    ar.value2 = r.amount3;
    amp.command(solvAmp::kValuesCommand, ar);
}

void solvCore::onModulationLineAmount(SolvCommandRecord& r, int) noexcept
{
    solvModBank::Record br;
    br.voice = clampVoice(r.voice);
    br.line = r.selector;
    br.amount = r.amount;
    modBank.command(solvModBank::kAmountCommand, br);
}

// The glide moves once a block, a block whose length in samples is fixed: a glide's count of
// blocks is made for its time at 44.1 kHz and scaled by the rate, so that it lasts as long at
// every rate (at 96 kHz it took less than half the time). The ratio is exactly 1 at 44.1 kHz.
float solvCore::glideBlocksFor(float ms) const noexcept
{
    // For 100 ms this gives 20 * 100 = 2000 at 44.1 kHz and 4000 at 88.2 kHz, where blocks pass
    // twice as fast.
    return kGlideRatePerMs * ms * (sampleRate / 44100.0f);
}

void solvCore::onGlide(SolvCommandRecord& r, int) noexcept
{
    // A time of zero is handled apart because the coefficient below divides by the time. A
    // coefficient of 1 is also the limit the formula approaches as the time shrinks.
    if (r.glideTime == 0.0f)
    {
        glideTime = 0.0f;
        glideCoefficient = 1.0f;
        glideRateScale = 1.0f;
    }
    else
    {
        glideTime = r.glideTime;
        // One-pole smoothing coefficient for a time constant given in ms. With 10 ms at 44.1 kHz
        // the product is 441 samples and the coefficient 1 - exp(-1/441), about 0.00226.
        glideCoefficient = 1.0f - std::exp(-1.0f / (r.glideTime * sampleRateKHz));
        glideRateScale = glideBlocksFor(r.glideTime);
    }
    glideOn = r.kind;
}

// The contour takes its values by position, and sustain comes last, at index 5, after the fourth
// and fifth values. A selector of 0 or below addresses the filter contour, anything above it the
// loudness contour.
void solvCore::onContourValues(SolvCommandRecord& r, int) noexcept
{
    solvContour::Record cr;
    cr.voice = clampVoice(r.voice);
    cr.values[0] = r.contourAttack;
    cr.values[1] = r.contourDecay;
    cr.values[2] = r.contourRelease;
    cr.values[3] = r.contourFourth;
    cr.values[4] = r.contourFifth;
    cr.values[5] = r.contourSustain;
    (r.selector <= 0 ? filterContour : loudnessContour).command(solvContour::kValuesCommand, cr);
}

void solvCore::onFilterKeyboardTracking(SolvCommandRecord& r, int) noexcept
{
    keyboardTrackAmount = r.amount2;
    keyboardTrackOn = r.kind;
}

void solvCore::onChorus(SolvCommandRecord& r, int) noexcept
{
    solvChorus::Settings cs;
    cs.taps = r.waveform;
    cs.rate = r.rateHz;
    cs.depth = r.amount2;
    cs.stereoRate = kChorusStereoRate;
    cs.stereoDepth = kChorusStereoDepth;
    cs.delay = kChorusDelayMs;
    cs.mix = r.mix;
    chorus.settings(cs);
    // Cleared only on the change from on to off, so that old sound is not heard when the chorus is
    // switched on again. The test needs the previous state and therefore stands before chorusOn is
    // overwritten.
    if (chorusOn != 0 && r.enable == 0)
        chorus.clear();
    chorusOn = r.enable;
}

// A negative note addresses every sounding voice, otherwise only sounding voices that play that
// note are changed. Voices in another state keep their previous target.
void solvCore::onAftertouch(SolvCommandRecord& r, int) noexcept
{
    for (int s = 0; s < kVoices; ++s)
        if (voiceStateOf[s] == kVoiceSounding && (r.note < 0 || voiceNoteOf[s] == r.note))
            aftertouchTarget[s] = r.aftertouch;
}

void solvCore::onVoiceMode(SolvCommandRecord& r, int) noexcept
{
    voiceMode = r.voiceMode;
    legato = r.legato;
    // The conditional applies to the whole condition: modes 4 to 6 give 1 with any voice count,
    // and other modes give 1 only below four voices. Mode 0 with 8 voices gives 0, with 3 voices
    // 1.
    alwaysProcess = (voiceMode >= 4 && voiceMode <= 6) || voiceCount < 4 ? 1 : 0;
    solvOscillator::Record o;
    toOscillators(alwaysProcess != 0 ? solvOscillator::kAlwaysOnCommand
                                     : solvOscillator::kAlwaysOffCommand,
                  o);
}

// modulationSwitchRouting takes all modulation cords away while the wheel is at zero. Cords
// therefore need remaking only when the target moves between zero and non-zero; a move from 0.3 to
// 0.5 changes just the depth.
void solvCore::onModulationWheel(SolvCommandRecord& r, int) noexcept
{
    // Has to be read before the new target replaces the old one.
    const bool wasZero = wheel.target == 0.0f;
    wheel.target = r.wheel;
    if (wasZero != (wheel.target == 0.0f))
        for (int s = 0; s < kVoices; ++s)
            modulationSwitchRouting(s);
    for (int s = 0; s < kVoices; ++s)
        applyModulationDepth(s, wheel.target);
}

void solvCore::onPitchBend(SolvCommandRecord& r, int) noexcept
{
    bend.target = r.bend;
}

void solvCore::onMixerChannelGain(SolvCommandRecord& r, int) noexcept
{
    solvMixer::Record mr;
    mr.voice = clampVoice(r.voice);
    mr.channel = r.selector;
    mr.gain = r.amount;
    mixer.command(solvMixer::kGainCommand, mr);
}

// The record may come back changed: with tempo sync on and a tempo of 0, arpSettings writes its
// default of 120 into tempoBpm.
void solvCore::onArpeggiator(SolvCommandRecord& r, int) noexcept
{
    arpSettings(r);
}

// The pedal has three possible jobs. Routed to glide or decay, or to both, it works those
// switches; only with neither routing does it hold the contours.
void solvCore::onSustainPedal(SolvCommandRecord& r, int) noexcept
{
    if (glidePedalRouting != 0)
        glideOn = r.kind;
    if (decayPedalRouting != 0)
        decaySwitch = r.kind;
    // With a routing active the hold is forced to 0 rather than left alone, so a hold engaged
    // earlier ends at the next pedal event.
    envelopeHold = (glidePedalRouting == 0 && decayPedalRouting == 0) ? r.kind : 0;
    filterContour.setHold(envelopeHold);
    loudnessContour.setHold(envelopeHold);
}

// The switch makes or removes the bend cords of all voices, while the same record's bend word sets
// the bend range of all oscillators. The bend position itself arrives through onPitchBend.
void solvCore::onPitchBendSwitch(SolvCommandRecord& r, int) noexcept
{
    bendActive = r.kind;
    for (int s = 0; s < kVoices; ++s)
        bendRouting(s);
    solvOscillator::Record o;
    o.value = r.bend;
    toOscillators(solvOscillator::kBendRangeCommand, o);
}

// Draws one number per voice from the generator that also feeds the arpeggiator's random order, so
// sending this command shifts that sequence too.
void solvCore::onVoiceDrift(SolvCommandRecord& r, int) noexcept
{
    for (int s = 0; s < kVoices; ++s)
    {
        const float x = static_cast<float>(chaos.next());
        const float a = r.value;
        // The systematic part grows with the voice number: at amount 1, voice 16 gets 1 + 0.5 *
        // 0.22 = 1.11, while voice 0 has only the small random part.
        driftOf[s] = 1.0f + a * (static_cast<float>(s) / 32.0f) * 0.22f + 0.0001f * x;
        // The two pan values move by the same amount in opposite directions and so add up to 1.
        // Even at amount 0 the random number still spreads them by 0.01 * x.
        panLeftOf[s] = 0.5f + (0.1f * a + 0.01f) * x;
        panRightOf[s] = 0.5f - (0.1f * a + 0.01f) * x;
        recomputePitch(s);
    }
}

void solvCore::onNoiseColour(SolvCommandRecord& r, int) noexcept
{
    solvNoise::Record nr;
    nr.colour = r.kind;
    noise.command(solvNoise::kColourCommand, nr);
}

void solvCore::onGlobalTune(SolvCommandRecord& r, int) noexcept
{
    globalTune = r.value;
    for (int s = 0; s < kVoices; ++s)
        recomputePitch(s);
}

// Switching the routing on leaves glideOn as it is until the pedal moves. Switching it off hands
// the glide switch back, with its state taken from kind, so that the last pedal position does not
// linger.
void solvCore::onGlidePedalRouting(SolvCommandRecord& r, int) noexcept
{
    glidePedalRouting = r.enable;
    if (r.enable == 0)
        glideOn = r.kind;
}

// The selector picks a mixer channel, but the flag also goes to the amplifier, which gets no
// channel; the most recent command for whichever channel therefore sets the amplifier's state.
void solvCore::onSoftDistortion(SolvCommandRecord& r, int) noexcept
{
    solvMixer::Record mr;
    mr.channel = r.selector;
    mr.flag = r.enable;
    mixer.command(solvMixer::kSoftDistCommand, mr);
    solvAmp::Record ar;
    ar.flag = r.enable;
    amp.command(solvAmp::kSoftDistCommand, ar);
}

void solvCore::onOsc2Sync(SolvCommandRecord& r, int) noexcept
{
    osc2SyncOf[clampVoice(r.voice)] = r.sync;
}

void solvCore::onLfo(SolvCommandRecord& r, int) noexcept
{
    solvLfo::Record lr;
    lr.rateHz = r.rateHz;
    lr.waveform = r.waveform;
    lr.division = r.division;
    lr.tempo = r.tempoBpm;
    lr.tempoSync = r.tempoSync;
    lfo.command(solvLfo::kSettingsCommand, lr);
}

// The wet level is sent even while the delay is off. As with the chorus, the lines are cleared on
// the change from on to off, before the old state is overwritten.
void solvCore::onDelayMix(SolvCommandRecord& r, int) noexcept
{
    solvDelay::Record dr;
    dr.wet = r.amount2;
    delay.command(solvDelay::kWetCommand, dr);
    if (delayOn != 0 && r.enable == 0)
        delay.clear();
    delayOn = r.enable;
}

void solvCore::onDelayLine(SolvCommandRecord& r, int line) noexcept
{
    solvDelay::Record dr;
    dr.tempoSync = r.tempoSync;
    dr.tempoBpm = r.tempoBpm;
    dr.division = r.division;
    dr.timeMs = r.timeMs;
    dr.feedback = r.amount;
    delay.command(line == 0 ? solvDelay::kLeftCommand : solvDelay::kRightCommand, dr);
}

void solvCore::onDecayPedalRouting(SolvCommandRecord& r, int) noexcept
{
    decayPedalRouting = r.enable;
    if (r.enable == 0)
        decaySwitch = r.kind;
}

void solvCore::onReferenceTone(SolvCommandRecord& r, int) noexcept
{
    referenceToneOn = r.kind;
}

void solvCore::onInstability(SolvCommandRecord& r, int) noexcept
{
    solvOscillator::Record o;
    o.value = 0.000002f;
    // Only the second value follows the setting, ten times as large: 0.5 is sent as 5. Oscillators
    // and filter get the same pair.
    o.value2 = 10.0f * r.value;
    toOscillators(solvOscillator::kJitterCommand, o);
    solvFilter::Record fr;
    fr.value = 0.000002f;
    fr.value2 = 10.0f * r.value;
    filter.command(solvFilter::kJitterCommand, fr);
}

// The foot controller shares the wheel word of the record; only the command code tells the two
// apart.
void solvCore::onFootController(SolvCommandRecord& r, int) noexcept
{
    foot.target = r.wheel;
}

void solvCore::toOscillators(int code, const solvOscillator::Record& r) noexcept
{
    for (solvOscillator& o : oscillators)
        o.command(code, r);
}

} // namespace solvane
