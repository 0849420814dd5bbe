/*
 * Advances a multi-track pattern one step at a time and writes four ports per track: raw value,
 * quantised value, accent envelope and gate. Parameter words become a SequencerSettings, either in
 * a full load or one at a time, and both routes share one decoder. Initialisation sets up the
 * ports and the running state. After that, each block ages the gate edges, reads the trigger,
 * moves an accumulator clock, enters at most one new step and renders the outputs. The running
 * state lives in the module's SequencerDsp, while settings are read through the module's record,
 * with defaults standing in when there is no record.
 */
#include "engines/meridan/synth/StepSequencer.h"

#include "engines/meridan/synth/KernelContext.h"
#include "engines/meridan/synth/ModuleCurves.h"
#include "engines/meridan/synth/ModuleInputs.h"
#include "engines/meridan/synth/ModuleState.h"
#include "engines/meridan/synth/SoftwareKernel.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace meridan
{
namespace
{
constexpr int kUnitTempo = 2;
constexpr int kUnitFraction = 4;
constexpr int kUnitTime = 5;
constexpr int kUnitSemitones = 6;
constexpr int kUnitWhole = 7;
constexpr int kUnitSwitch = 8;

constexpr float kRateBpm = 240.0f;
constexpr float kMinimumRate = 0.001f;
constexpr float kMinimumTime = 0.001f; // ms
constexpr float kMaximumSwing = 0.98f;
constexpr float kQuantiseSteps = 48.0f;
// Divided by a time in ms, this gives the table positions travelled per ms. The fall curve reaches
// 0 at position 31, so a segment is finished slightly early: a 320 ms decay moves 0.1 positions
// per ms and is at 0 after 310 ms.
constexpr float kCurveIntervals = 32.0f;
// ms per accumulator unit at one step per beat and 1 BPM: 60000 / 512.
constexpr float kMsPerUnit = 117.1875f;
// Size of the local array handed to the trigger vote; trigger connections beyond this count do not
// take part.
constexpr int kMaxGateSources = 16;
constexpr int kStepReportCode = 0;

constexpr float kTimeCurve[13] = {0.0f,   7.5f,   15.0f,   30.0f,   60.0f,   120.0f,  240.0f,
                                  480.0f, 860.0f, 1720.0f, 3440.0f, 6880.0f, 13600.0f};
constexpr float kFallCurve[32] = {1.0f,    0.9003f, 0.8102f, 0.7286f, 0.6548f, 0.588f,  0.5275f,
                                  0.4728f, 0.4234f, 0.3786f, 0.3381f, 0.3014f, 0.2682f, 0.2382f,
                                  0.2111f, 0.1865f, 0.1642f, 0.1441f, 0.1259f, 0.1094f, 0.0945f,
                                  0.0811f, 0.0689f, 0.0578f, 0.0478f, 0.0388f, 0.0306f, 0.0232f,
                                  0.0165f, 0.0104f, 0.005f,  0.0f};

// Flag fields (see SequencerSettings).
struct Field
{
    int shift;
    uint32_t mask;
};
constexpr Field kReport{0, 1u};
constexpr Field kLoopStart{1, 31u};
constexpr Field kLastStep{6, 31u};
constexpr Field kMode{11, 15u};
constexpr Field kSync{15, 1u};
constexpr Field kRestart{16, 1u};
constexpr Field kHeld{17, 1u};
constexpr Field kTracks{18, 3u};

// Replaces one packed field and leaves the other bits as they were. The value is masked, not
// clamped, so callers clamp numeric values first: 32 in a field with mask 31 would otherwise be
// stored as 0.
void setField(uint32_t& flags, Field f, int value) noexcept
{
    flags = (flags & ~(f.mask << f.shift)) | ((static_cast<uint32_t>(value) & f.mask) << f.shift);
}

// The lower limit matters because glide, attack and decay times are later used as divisors for the
// curve rates.
float timeOf(int16_t value) noexcept
{
    return std::max(curveLookup(kTimeCurve, 12, static_cast<float>(value) / kQ14One), kMinimumTime);
}

// The step must lie in 0 to 31, since shifting a 32-bit word further is undefined; apply gets this
// from its range tests on the track word.
void setBit(uint32_t& bits, int step, bool on) noexcept
{
    const uint32_t b = 1u << step;
    bits = on ? (bits | b) : (bits & ~b);
}

// One parameter into the settings. single: a change on its own (not part of a load).
bool apply(SequencerSettings& st, int parameter, int16_t value, bool single, float& display,
           int& unit) noexcept
{
    display = 0.0f;
    unit = kUnitWhole;
    const float x = static_cast<float>(value) / kQ14One;
    const bool on = value != 0;
    switch (parameter)
    {
    case 7:
        setField(st.flags, kReport, on);
        display = on ? 1.0f : 0.0f;
        unit = kUnitSwitch;
        return true;
    case 8:
        setField(st.flags, kTracks, std::clamp<int>(value, 0, kSequencerTracks));
        display = static_cast<float>(st.trackCount());
        return true;
    case 9:
        st.rateBpm = x * kRateBpm;
        // A single change cannot bring the rate down to zero, but a full load stores the value as
        // it comes. A loaded rate of 0 makes the step clock hold its step.
        if (single)
            st.rateBpm = std::max(st.rateBpm, kMinimumRate);
        display = st.rateBpm;
        unit = kUnitTempo;
        return true;
    case 10:
        // The word counts quarter steps per beat, so 16 means 4 steps per beat and 1 means one
        // step every four beats.
        st.stepsPerBeat = static_cast<float>(value) * 0.25f;
        display = st.stepsPerBeat;
        return true;
    case 11:
        setField(st.flags, kLoopStart, std::clamp<int>(value, 0, kSequencerSteps - 1));
        display = static_cast<float>(st.loopStart());
        return true;
    case 12:
        setField(st.flags, kLastStep, std::clamp<int>(value, 0, kSequencerSteps - 1));
        display = static_cast<float>(st.lastStep());
        return true;
    case 13:
        st.swing = std::min(x, kMaximumSwing);
        display = st.swing;
        unit = kUnitFraction;
        return true;
    case 14:
        setField(st.flags, kMode, std::clamp<int>(value, 0, 15));
        display = static_cast<float>(st.mode());
        return true;
    case 15:
    case 16:
    case 17:
        setField(st.flags, parameter == 15 ? kSync : parameter == 16 ? kRestart : kHeld, on);
        display = on ? 1.0f : 0.0f;
        unit = kUnitSwitch;
        return true;
    default:
        break;
    }
    const int t = (parameter - kSequencerFirstTrackWord) / kSequencerTrackWords;
    // The lower bound needs its own test: integer division rounds towards zero, so a parameter
    // just below the first track word would also give track 0.
    if (parameter < kSequencerFirstTrackWord || t >= kSequencerTracks)
        return false;
    SequencerTrackSettings& track = st.tracks[t];
    const int l = parameter - kSequencerFirstTrackWord - kSequencerTrackWords * t;
    // Within a track, words 0 to 4 are range, glide, attack, level and decay. Then come 32 accent
    // switches from 5, 32 glide switches from 37, 32 gate switches from 69, and the step values
    // from 101 on.
    switch (l)
    {
    case 0:
        track.range = static_cast<float>(value);
        display = track.range;
        unit = kUnitSemitones;
        return true;
    case 1:
    case 2:
    case 4:
    {
        float& time = l == 1 ? track.glideMs : l == 2 ? track.attackMs : track.decayMs;
        time = timeOf(value);
        display = time;
        unit = kUnitTime;
        return true;
    }
    case 3:
        track.level = x;
        display = x;
        unit = kUnitFraction;
        return true;
    default:
        break;
    }
    display = on ? 1.0f : 0.0f;
    unit = kUnitSwitch;
    if (l < 37)
        setBit(track.accentBits, l - 5, on);
    else if (l < 69)
        setBit(track.glideBits, l - 37, on);
    else if (l < 101)
        setBit(track.gateBits, l - 69, on);
    else
    {
        // Spreads 0 to 1 over -1 to 1, so a stored 0 is the lowest step value and the midpoint is
        // silence-neutral 0.
        track.values[l - 101] = 2.0f * x - 1.0f;
        display = track.values[l - 101];
        unit = kUnitFraction;
    }
    return true;
}

// Gives callers settings to read even without a record. The fallback is a static object, so the
// returned reference stays valid after the call.
const SequencerSettings& settingsOf(const ModuleState& s) noexcept
{
    static constexpr SequencerSettings kNone{};
    return s.record != nullptr && s.record->sequencer != nullptr ? *s.record->sequencer : kNone;
}

float blockMsOf(const ModuleState& s) noexcept
{
    const double rate = s.context != nullptr ? s.context->sampleRate : 44100.0;
    return static_cast<float>(kBlockLength * 1000.0 / rate);
}

// A small linear congruential generator; the high bits pick uniformly among n choices.
int drawBelow(uint32_t& state, int n) noexcept
{
    state = state * 1664525u + 1013904223u;
    return static_cast<int>((static_cast<uint64_t>(state) * static_cast<uint64_t>(n)) >> 32);
}

// With gates false the gate ports keep their state and just the three value ports of each track go
// to 0.
void clearOutputs(ModuleState& s, bool gates) noexcept
{
    for (int t = 0; t < kSequencerTracks; ++t)
        for (int k = 0; k < 4; ++k)
        {
            ModulePort& p = s.ports[static_cast<size_t>(4 * t + k)];
            if (k == 3)
            {
                if (gates)
                    p.gateState = Gate::off;
            }
            else
                p.value = 0.0f;
        }
}

// Picks the step after d.step. The caller must already have copied d.step to d.previousStep,
// because random mode excludes that step. The current step may lie beyond the last one when the
// pattern has been shortened during play, and each mode brings it back into range.
int nextStep(SequencerDsp& d, const SequencerSettings& st) noexcept
{
    const int last = st.lastStep();
    const int step = std::clamp(d.step, 0, kSequencerSteps - 1);
    switch (st.mode())
    {
    case SequencerMode::backward:
        return step == 0 || step > last ? last : step - 1;
    case SequencerMode::backAndForth:
    {
        const int at = std::min(step, last);
        if (d.up != 0)
        {
            if (at < last)
                return at + 1;
            // Turning round does not repeat the end step: with last = 3 the order is 0 1 2 3 2 1 0
            // 1. With last = 0 both turns give 0.
            d.up = 0;
            return at > 0 ? at - 1 : 0;
        }
        if (at > 0)
            return at - 1;
        d.up = 1;
        return at < last ? at + 1 : 0;
    }
    case SequencerMode::random:
    {
        if (last == 0)
            return 0;
        // Uniform among 0 .. last without the step just played: one draw, never a spin.
        const int previous = d.previousStep;
        if (previous < 0 || previous > last)
            return drawBelow(d.random, last + 1);
        const int k = drawBelow(d.random, last);
        // The draw covers one value fewer than there are steps, and results from the previous step
        // upwards move up by one to skip it. With last = 3 and previous = 1, draws 0, 1, 2 become
        // steps 0, 2, 3.
        return k >= previous ? k + 1 : k;
    }
    default: // forward (and an unset mode)
        // Steps before the loop start are played just on the way in. With a loop start of 4 and
        // last = 7, a run from 0 goes up to 7 and then repeats 4 to 7. The min covers a loop start
        // set beyond the last step.
        return step < last ? step + 1 : std::min(st.loopStart(), last);
    }
}

void reportStep(const ModuleState& s, int step) noexcept
{
    if (s.context == nullptr || s.context->kernel == nullptr || s.record == nullptr)
        return;
    const ModuleRecordHeader& h = s.record->header;
    // The message is one byte long, and nothing is written if the kernel returns no buffer for it.
    if (uint8_t* data = s.context->kernel->postHostMessage37(h.part, h.group, h.kind, h.instance,
                                                             kStepReportCode, 1))
        data[0] = static_cast<uint8_t>(step);
}

// Loads the targets, glide, accent and gate of d.step into the active tracks. It must run before
// renderOutputs in the same block, with d.stepTime already back at 0 so that a glide starts from
// its old value.
void enterStep(ModuleState& s, const SequencerSettings& st, float blockMs, bool restart) noexcept
{
    SequencerDsp& d = s.dsp.sequencer;
    const int step = std::clamp(d.step, 0, kSequencerSteps - 1);
    const int previous = std::clamp(d.previousStep, 0, kSequencerSteps - 1);
    const uint32_t bit = 1u << step;
    const int active = std::min(st.trackCount(), kSequencerTracks);
    for (int t = 0; t < active; ++t)
    {
        const SequencerTrackSettings& track = st.tracks[t];
        SequencerTrackDsp& x = d.tracks[t];
        const float v = track.values[step];
        x.previousRaw = track.values[previous];
        x.currentRaw = v;
        // The old target has to be saved before the next line overwrites it. It is carried over
        // instead of recomputed, so a range changed in between does not shift the starting point
        // of the glide.
        x.previousQuantised = x.currentQuantised;
        x.currentQuantised = sequencerQuantised(track.range, v);
        // A restart jumps straight to its first value, even on a step marked for glide.
        x.glide = !restart && (track.glideBits & bit) != 0 ? 1 : 0;
        // A step without an accent leaves these fields alone, so an envelope started earlier runs
        // on across it.
        if ((track.accentBits & bit) != 0)
        {
            // An attack no longer than one block could not be drawn as a ramp, so the envelope
            // begins at the top of its decay.
            if (track.attackMs <= blockMs)
            {
                x.accentStage = 2;
                x.accentRate = kCurveIntervals / track.decayMs;
            }
            else
            {
                x.accentStage = 1;
                x.accentRate = kCurveIntervals / track.attackMs;
            }
            x.accentTimer = 0.0f;
        }
        ModulePort& gate = s.ports[static_cast<size_t>(4 * t + 3)];
        // Consecutive gated steps each give a new rising edge, without a falling edge between
        // them.
        if ((track.gateBits & bit) != 0)
            gate.gateState = Gate::rising;
        else if (gate.gateState == Gate::rising || gate.gateState == Gate::held)
            gate.gateState = Gate::falling; // a gated step ends with its release edge
    }
}

void renderOutputs(ModuleState& s, const SequencerSettings& st, float blockMs) noexcept
{
    SequencerDsp& d = s.dsp.sequencer;
    const int active = std::min(st.trackCount(), kSequencerTracks);
    for (int t = 0; t < active; ++t)
    {
        const SequencerTrackSettings& track = st.tracks[t];
        SequencerTrackDsp& x = d.tracks[t];
        ModulePort* out = &s.ports[static_cast<size_t>(4 * t)];
        if (x.glide != 0)
        {
            // The curve goes from 1 to 0 as the step gets older, so the output moves from the
            // previous value to the current one. Halfway down, at c = 0.5, a glide from 0.2 to 0.6
            // stands at 0.4.
            const float c = sequencerFallCurve(d.stepTime * x.glideRate);
            out[0].value = x.currentRaw + c * (x.previousRaw - x.currentRaw);
            out[1].value = x.currentQuantised + c * (x.previousQuantised - x.currentQuantised);
        }
        else
        {
            out[0].value = x.currentRaw;
            out[1].value = x.currentQuantised;
        }
        if (x.accentStage == 1)
        {
            // The attack is the fall curve turned upside down, rising quickly at first and then
            // levelling off. The level is computed before the timer moves, so the first block of
            // an attack puts out 0.
            const float a = 1.0f - sequencerFallCurve(x.accentTimer * x.accentRate);
            if (x.accentTimer < track.attackMs)
                x.accentTimer += blockMs;
            else
            {
                x.accentStage = 2;
                x.accentRate = kCurveIntervals / track.decayMs;
                x.accentTimer = 0.0f;
            }
            out[2].value = a * track.level;
        }
        else if (x.accentStage == 2)
        {
            const float a = sequencerFallCurve(x.accentTimer * x.accentRate);
            if (x.accentTimer < track.decayMs)
                x.accentTimer += blockMs;
            else
            {
                // By this point the timer has covered the decay time, which puts the curve past
                // its end for an unchanged decay setting. The value written below is then 0, and
                // the port keeps it because stage 0 writes nothing.
                x.accentStage = 0;
                x.accentTimer = 0.0f;
            }
            out[2].value = a * track.level;
        }
    }
}
} // namespace

// Rounds to the nearest whole step of the range, halves going away from zero, and scales by 1/48.
// With range 24, a value of 0.3 gives 7.2, then 7, then 7/48; -0.3125 gives -7.5, then -8/48.
float sequencerQuantised(float range, float value) noexcept
{
    const float half = value >= 0.0f ? 0.5f : -0.5f;
    return std::trunc(range * value + half) / kQuantiseSteps;
}

float sequencerFallCurve(float x) noexcept
{
    // Written as a negated comparison so that a NaN also lands here and never reaches the
    // conversion to an index.
    if (!(x > 0.0f))
        return kFallCurve[0];
    if (x >= 31.0f)
        return kFallCurve[31];
    // The index is at most 30 here, so reading i + 1 stays inside the table. For x = 1.5 the
    // result is 0.9003 + 0.5 * (0.8102 - 0.9003) = 0.85525.
    const int i = static_cast<int>(x);
    const float f = x - static_cast<float>(i);
    return kFallCurve[i] + f * (kFallCurve[i + 1] - kFallCurve[i]);
}

void loadSequencerParameters(SequencerSettings& settings, const int16_t* values, int count) noexcept
{
    settings = SequencerSettings{};
    float display = 0.0f;
    int unit = 0;
    for (int word = 7; word < kSequencerRecordWords; ++word)
    {
        const int i = word - kFirstValueWord;
        // Words beyond the supplied count are applied as 0 and not skipped, so a short record
        // still runs through the same decoding.
        const int16_t v = values != nullptr && i < count ? values[i] : int16_t{0};
        apply(settings, word, v, false, display, unit);
    }
    // After a load the first track's range applies to the other tracks too, replacing what their
    // own words held. A later single change affects just the track it addresses.
    for (int t = 1; t < kSequencerTracks; ++t)
        settings.tracks[t].range = settings.tracks[0].range;
}

void setSequencerParameter(SequencerSettings& settings, int parameter, int16_t value,
                           float& display, int& unit) noexcept
{
    if (!apply(settings, parameter, value, true, display, unit))
    {
        display = 0.0f;
        unit = kUnitWhole;
    }
}

void initSequencer(ModuleState& s) noexcept
{
    const SequencerSettings& st = settingsOf(s);
    for (int i = 0; i < ModuleState::kMaxPorts; ++i)
    {
        ModulePort& p = s.ports[static_cast<size_t>(i)];
        p.word = i < 4 * kSequencerTracks ? 0u : PortBits::freedWord;
        p.value = 0.0f;
    }
    clearOutputs(s, true);
    SequencerDsp& d = s.dsp.sequencer;
    d.accumulator = kSequencerStepUnits; // the first running block advances at once
    d.stepTime = 0.0f;
    // Together with the full accumulator, this makes the first advance in forward mode wrap round
    // to the loop start.
    d.step = st.lastStep();
    d.previousStep = 0;
    d.up = 1;
    d.running = 0;
    d.swingToggle = 1;
    d.restartPending = 0;
    // Any seed will do; the block clock makes two sequencers differ.
    d.random = 0x9E3779B9u ^ (s.context != nullptr ? s.context->elapsedTicks() : 0u) ^
               static_cast<uint32_t>(s.record != nullptr ? s.record->header.part : 0);
    for (int t = 0; t < kSequencerTracks; ++t)
    {
        SequencerTrackDsp& x = d.tracks[t];
        x = SequencerTrackDsp{};
        x.glideRate = kCurveIntervals / st.tracks[t].glideMs;
    }
}

void processSequencer(ModuleState& s, const ConnectionEntry* connections,
                      const ModulePort* const* sources, const int* counts) noexcept
{
    const int triggers = counts != nullptr ? counts[0] : 0;
    // Without a trigger connection the block ends here: the clock stands still and the ports keep
    // what they had.
    if (triggers <= 0 || sources == nullptr || sources[0] == nullptr)
        return;
    const SequencerSettings& st = settingsOf(s);
    SequencerDsp& d = s.dsp.sequencer;

    // 1. Edges last one block.
    for (int t = 0; t < kSequencerTracks; ++t)
    {
        ModulePort& gate = s.ports[static_cast<size_t>(4 * t + 3)];
        if (gate.gateState == Gate::falling)
            gate.gateState = Gate::off;
        else if (gate.gateState == Gate::rising)
            gate.gateState = Gate::held;
    }

    // 2. The trigger.
    const ModulePort* gateSources[kMaxGateSources];
    const int n = std::min(triggers, kMaxGateSources);
    for (int i = 0; i < n; ++i)
        gateSources[i] = sources[i] != nullptr && !isSignalPort(*sources[i]) ? sources[i] : nullptr;
    const int32_t trigger = voteGate(n, gateSources);
    // A rising trigger always starts the clock. Without restart-on-note the pattern carries on
    // from its current step; with it, the pending flag is consumed further down in this same
    // block.
    if (trigger == Gate::rising)
    {
        d.running = 1;
        if (st.restartsOnNote())
        {
            d.up = 1;
            d.step = 0;
            d.restartPending = 1;
            for (SequencerTrackDsp& x : d.tracks)
            {
                x.accentStage = 0;
                x.accentTimer = 0.0f;
            }
        }
    }
    else if (trigger == Gate::falling && st.playsWhileHeld())
    {
        d.running = 0;
        clearOutputs(s, false);
        return;
    }
    else if (trigger != Gate::falling && st.playsWhileHeld() && d.running == 0)
    {
        clearOutputs(s, true);
        return;
    }

    // 3.
    if (d.running == 0)
        return;

    // 4. Tempo and block length.
    const float tempo = st.followsHost() && s.context != nullptr ? s.context->tempo : st.rateBpm;
    const float blockMs = blockMsOf(s);
    // Recomputed per block so that a new glide time acts on a glide already under way. Accent
    // rates, by contrast, are fixed when their stage begins.
    for (int t = 0; t < kSequencerTracks; ++t)
        d.tracks[t].glideRate = kCurveIntervals / st.tracks[t].glideMs;

    // 5. The step clock. A zero tempo, steps per beat or step length holds the step.
    float m = 0.0f;
    // The second input's connections follow the trigger's in the same arrays, so the offset is the
    // full trigger count and not the capped n. Unconnected, m stays 0 and the factor m + 1 leaves
    // the speed unchanged.
    if (counts[1] > 0 && connections != nullptr)
        gatherInputs(connections + triggers, sources + triggers, counts + 1, 1, &m);
    const float swing = d.swingToggle != 0 ? 1.0f + st.swing : 1.0f - st.swing;
    // At 120 BPM and 4 steps per beat without swing a unit lasts 117.1875 / 480 = 0.244 ms, so 512
    // units take 125 ms. Swing 0.5 turns two such steps into 187.5 and 62.5 ms, still 250 ms
    // together.
    const float unitMs = kMsPerUnit / (st.stepsPerBeat * tempo) * (m + 1.0f) * swing;
    if (unitMs > 0.0f && std::isfinite(unitMs))
        d.accumulator = std::min(d.accumulator + blockMs / unitMs, 2.0f * kSequencerStepUnits);

    // 6. and 7. A restart, or the next step.
    bool newStep = false;
    const bool restart = d.restartPending != 0;
    const int last = st.lastStep();
    if (restart)
    {
        d.restartPending = 0;
        d.accumulator = 0.0f;
        d.stepTime = 0.0f;
        d.swingToggle = 1;
        d.previousStep = d.step;
        switch (st.mode())
        {
        case SequencerMode::backward:
            d.step = last;
            break;
        case SequencerMode::random:
        {
            // The starting end is chosen by one bit of the block clock, so the random generator is
            // not advanced by a restart.
            const bool high = s.context != nullptr && (s.context->elapsedTicks() & 32u) != 0;
            d.step = high ? last : 0;
            break;
        }
        default:
            d.step = 0;
            // Makes the step before the first one the pattern's last, as if it had just wrapped
            // round.
            d.previousStep = last;
            d.up = 1;
            break;
        }
        newStep = true;
    }
    else if (d.accumulator >= kSequencerStepUnits)
    {
        d.accumulator -= kSequencerStepUnits;
        d.stepTime = 0.0f;
        d.swingToggle = d.swingToggle != 0 ? 0 : 1;
        // The carry was counted at the old step's speed: in the new step's units it keeps
        // the swung pair at its full length (a carry from a short step would otherwise
        // shorten the long one by up to three blocks at swing 0.5).
        const float next = d.swingToggle != 0 ? 1.0f + st.swing : 1.0f - st.swing;
        // The carried time stays the same while the unit changes: 30 units at factor 0.5 become 10
        // units at factor 1.5.
        if (next > 0.0f)
            d.accumulator *= swing / next;
        d.previousStep = d.step;
        d.step = nextStep(d, st);
        newStep = true;
    }

    if (newStep)
    {
        // 8. and 9.
        if (st.reportsStep())
            reportStep(s, d.step);
        enterStep(s, st, blockMs, restart);
    }

    // 10. and 11.
    renderOutputs(s, st, blockMs);
    // Advanced after rendering, so the first block of a step is drawn at time 0.
    d.stepTime += blockMs;
}
} // namespace meridan
