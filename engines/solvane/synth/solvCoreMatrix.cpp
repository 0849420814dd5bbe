// Engine A's modulation matrix: per-voice cords from 27 sources to 59 destinations, the
// panel's switch cords and the pitch-bend cords. Message thread between renders, or the audio
// thread inside a command.

#include "engines/solvane/synth/solvCore.h"

#include <initializer_list>

namespace solvane
{

namespace
{
// Destination ids.
constexpr int kFilterContourGate = 35;
constexpr int kLoudnessContourGate = 36;
constexpr int kAmpAudio = 30;
constexpr int kAmpGain = 31;
constexpr int kAmpLevel = 32;
// First of the three destinations the core handles itself. 51..53 are turned into indices 0..2 of
// coreInputs by subtracting this id, so the three have to stay consecutive.
constexpr int kGlideTime = 51;
constexpr int kModulationDepth = 53;

// Source ids.
constexpr int kAmpOutput = 6;
constexpr int kFilterContourOut = 7;
constexpr int kLoudnessContourOut = 8;
// Ids 11 to 17 have to stay an unbroken run, since isCoreSource tests them as a range.
constexpr int kKeyboard = 11;
constexpr int kGate = 12;
constexpr int kWheel = 13;
constexpr int kVelocity = 14;
constexpr int kAftertouch = 15;
constexpr int kBend = 16;
constexpr int kFoot = 17;
constexpr int kSmoothedOutput = 25;
constexpr int kExternal = 26;

// Tells which sources are counted in coreCordCount. Attaching and releasing both ask this
// function, which keeps the count balanced. The smoothed output is counted as well, although its
// buffer comes from the amplifier.
bool isCoreSource(int source) noexcept
{
    return (source >= kKeyboard && source <= kFoot) || source == kSmoothedOutput ||
           source == kExternal;
}

// The cords of each switch group, source -> destination.
struct Cord
{
    int source;
    int destination;
};
// The unused second cord of a group is written {0, 0}, which would itself be a valid cord from
// source 0 to destination 0. Only count keeps it from being connected, so the count has to match
// the cords listed.
struct Group
{
    Cord cords[2];
    int count;
};
// Indexed directly by RoutingFlag, so the rows have to stay in the order of that enumeration. The
// modulation cords end at destinations 0, 4, 9 and 13, which have one slot each, so groups that
// share a destination exclude one another.
constexpr Group kGroups[] = {
    {{{3, 23}, {0, 0}}, 1},  // mix-oscillator-3
    {{{4, 24}, {0, 0}}, 1},  // mix-noise
    {{{10, 0}, {10, 4}}, 2}, // mix-to-oscillators
    {{{10, 9}, {0, 0}}, 1},  // mix-to-oscillator-3
    {{{10, 13}, {0, 0}}, 1}, // mix-to-filter
    {{{3, 0}, {3, 4}}, 2},   // oscillator-3-to-oscillators
    {{{3, 13}, {0, 0}}, 1},  // oscillator-3-to-filter
    {{{4, 0}, {4, 4}}, 2},   // noise-to-oscillators
    {{{4, 9}, {0, 0}}, 1},   // noise-to-oscillator-3
    {{{4, 13}, {0, 0}}, 1},  // noise-to-filter
    {{{16, 1}, {16, 5}}, 2}, // bend-to-oscillators
    {{{16, 10}, {0, 0}}, 1}, // bend-to-oscillator-3
};
} // namespace

// Number of cords a destination can take for one voice: 0 for an id out of range, 1 for the inputs
// listed, kSlots for the others. The 0 does double duty, as connect rejects such an id by it and
// loops over the slots simply do not run.
int solvCore::slotsOf(int destination) noexcept
{
    if (destination < 0 || destination >= kDestinations)
        return 0;
    switch (destination)
    {
    case 0:
    case 1:
    case 4:
    case 5:
    case 8:
    case 9:
    case 10:
    case 13:
    case 14:
    case 30:
    case 31:
    case 35:
    case 36:
        return 1;
    default:
        break;
    }
    if ((destination >= 17 && destination <= 24) || (destination >= 45 && destination <= 50))
        return 1;
    return kSlots;
}

// Returns -1 both for an empty slot and for arguments out of range. A bad destination needs no
// test of its own, because its slot count of 0 makes any slot number fail.
int solvCore::slotSource(int voice, int destination, int slot) const noexcept
{
    if (voice < 0 || voice >= kVoices || slot < 0 || slot >= slotsOf(destination))
        return -1;
    return slots[destination][voice][slot];
}

// Registers one more use of a source and returns the buffer its signal is read from, or null when
// there is none. Each success has to be paired with one releaseSource for the same voice and
// source, as connect and the disconnect paths do.
SignalBuffer* solvCore::attachSource(int voice, int source) noexcept
{
    if (ready == 0)
        return nullptr;
    SignalBuffer* b = nullptr;
    switch (source)
    {
    case 0:
    case 2:
    case 3:
        // Sources 0, 2 and 3 are the audio outputs of oscillators 0, 1 and 2. Id 1 in between is
        // the first oscillator's sync output, hence the uneven index: source 3 gives oscillator 2.
        b = oscillators[source == 0 ? 0 : source - 1].attachOutput(solvOscillator::kAudioOutput,
                                                                   voice);
        break;
    case 1:
        b = oscillators[0].attachOutput(solvOscillator::kSyncOutput, voice);
        break;
    case 4:
        b = noise.attachOutput(voice);
        break;
    case 18:
        b = lfo.attachOutput();
        break;
    case 19:
    case 20:
    case 21:
    case 22:
    case 23:
    case 24:
        b = modBank.attachOutput(source - 19, voice);
        break;
    case 5:
        b = filter.attachOutput(voice);
        break;
    case 9:
        b = mixer.attachOutput(0, voice);
        break;
    case 10:
        // Mixer output 5 is the modulation mix that the mix groups in kGroups send on as source
        // 10.
        b = mixer.attachOutput(5, voice);
        break;
    case kAmpOutput:
        b = amp.attachOutput(1, voice);
        break;
    case kFilterContourOut:
        b = filterContour.attachOutput(voice);
        break;
    case kLoudnessContourOut:
        b = loudnessContour.attachOutput(voice);
        break;
    case kKeyboard:
        // Keyboard, gate, velocity and aftertouch have one buffer per voice, while wheel, bend,
        // foot and the external input share one buffer among all voices.
        b = &keyboardSignal[voice].buffer;
        break;
    case kGate:
        b = &gateSignal[voice].buffer;
        break;
    case kWheel:
        b = &wheelSignal.buffer;
        break;
    case kVelocity:
        b = &velocitySignal[voice].buffer;
        break;
    case kAftertouch:
        b = &aftertouchSignal[voice].buffer;
        break;
    case kBend:
        b = &bendSignal.buffer;
        break;
    case kFoot:
        b = &footSignal.buffer;
        break;
    case kSmoothedOutput:
        b = amp.attachOutput(2, voice);
        break;
    case kExternal:
        b = &inputSignal.buffer;
        break;
    default:
        // Oscillators, noise, filter, mixer, LFO and modulation lines offer their outputs
        // once they are part of the build.
        return nullptr;
    }
    // Counted only once a buffer has been obtained. A failed attach is not followed by a release,
    // so counting it would leave the count too high.
    if (b != nullptr && isCoreSource(source))
        ++coreCordCount;
    return b;
}

// Counterpart of attachSource and has to cover the same ids with the same indices. The core's own
// signals have no unit to notify and fall through to the default, so for them only the count below
// changes.
void solvCore::releaseSource(int voice, int source) noexcept
{
    switch (source)
    {
    case 0:
    case 2:
    case 3:
        oscillators[source == 0 ? 0 : source - 1].releaseOutput(solvOscillator::kAudioOutput,
                                                                voice);
        break;
    case 1:
        oscillators[0].releaseOutput(solvOscillator::kSyncOutput, voice);
        break;
    case 4:
        noise.releaseOutput(voice);
        break;
    case 18:
        lfo.releaseOutput();
        break;
    case 19:
    case 20:
    case 21:
    case 22:
    case 23:
    case 24:
        modBank.releaseOutput(source - 19, voice);
        break;
    case 5:
        filter.releaseOutput(voice);
        break;
    case 9:
        mixer.releaseOutput(0, voice);
        break;
    case 10:
        mixer.releaseOutput(5, voice);
        break;
    case kFilterContourOut:
        filterContour.releaseOutput(voice);
        break;
    case kLoudnessContourOut:
        loudnessContour.releaseOutput(voice);
        break;
    case kAmpOutput:
    case kSmoothedOutput:
        // The core's own attachment of every voice output keeps the amplifier in use.
        break;
    default:
        break;
    }
    // The test for a positive count keeps it from dropping below zero.
    if (isCoreSource(source) && coreCordCount > 0)
        --coreCordCount;
}

namespace
{
// Oscillator destinations: the unit (0..2) and its input kind; -1 when not an oscillator's.
struct OscillatorInput
{
    int unit;
    int kind;
};
// Written out case by case because the layout is irregular: pitch comes before width for the first
// oscillator (2, 3) but after it for the others (6, 7 and 11, 12), and only the second has a sync
// input (8). The ids cannot be computed from the unit.
OscillatorInput oscillatorInput(int destination) noexcept
{
    switch (destination)
    {
    case 0:
        return {0, solvOscillator::kModulationInput};
    case 1:
        return {0, solvOscillator::kBendInput};
    case 2:
        return {0, solvOscillator::kPitchInput};
    case 3:
        return {0, solvOscillator::kWidthInput};
    case 4:
        return {1, solvOscillator::kModulationInput};
    case 5:
        return {1, solvOscillator::kBendInput};
    case 6:
        return {1, solvOscillator::kWidthInput};
    case 7:
        return {1, solvOscillator::kPitchInput};
    case 8:
        return {1, solvOscillator::kSyncInput};
    case 9:
        return {2, solvOscillator::kModulationInput};
    case 10:
        return {2, solvOscillator::kBendInput};
    case 11:
        return {2, solvOscillator::kWidthInput};
    case 12:
        return {2, solvOscillator::kPitchInput};
    default:
        return {-1, 0};
    }
}
// Destinations 54..57 feed the same input of several oscillators: count and input kind.
bool groupedOscillatorInput(int destination, int& count, int& kind) noexcept
{
    // Ids 54 and 55 reach the first two oscillators, 56 and 57 all three. For any other id count
    // and kind are left untouched, so callers have to test the result first.
    switch (destination)
    {
    case 54:
        count = 2, kind = solvOscillator::kPitchInput;
        return true;
    case 55:
        count = 2, kind = solvOscillator::kWidthInput;
        return true;
    case 56:
        count = 3, kind = solvOscillator::kPitchInput;
        return true;
    case 57:
        count = 3, kind = solvOscillator::kWidthInput;
        return true;
    default:
        return false;
    }
}
} // namespace

// Returns 0 on success and non-zero on refusal, which connect relies on to undo the attach. A
// destination that feeds several inputs is joined completely or not at all.
int solvCore::connectUnitInput(int voice, int destination, const SignalBuffer* buffer,
                               int source) noexcept
{
    const OscillatorInput oi = oscillatorInput(destination);
    if (oi.unit >= 0)
        return oscillators[oi.unit].connectInput(voice, oi.kind, buffer, source);
    int count = 0;
    int kind = 0;
    if (groupedOscillatorInput(destination, count, kind))
    {
        for (int i = 0; i < count; ++i)
            if (oscillators[i].connectInput(voice, kind, buffer, source) != 0)
            {
                // Undoes the oscillators already joined when a later one refuses. With destination
                // 56 and a refusal by oscillator 2, oscillators 0 and 1 are disconnected again.
                // Otherwise they would keep reading a source that connect then releases and
                // records in no slot.
                for (int k = 0; k < i; ++k)
                    oscillators[k].disconnectInput(voice, kind, source);
                return 1;
            }
        return 0;
    }
    // Destinations 18..24 are mixer inputs 0..6. No source is passed, as each holds a single cord.
    if (destination >= 18 && destination <= 24)
        return mixer.connectInput(voice, destination - 18, buffer);
    if (destination >= 45 && destination <= 50)
        return modBank.connectInput(destination - 45, voice, buffer);
    if (destination >= 25 && destination <= 29)
        return mixer.connectLevel(voice, destination - 25, buffer, source);
    // One cord drives the levels of mixer channels 0 and 1 together. If the second is refused, the
    // first is taken back, so the cord never stays half made.
    if (destination == 58)
    {
        if (mixer.connectLevel(voice, 0, buffer, source) != 0)
            return 1;
        if (mixer.connectLevel(voice, 1, buffer, source) != 0)
        {
            mixer.disconnectLevel(voice, 0, source);
            return 1;
        }
        return 0;
    }
    switch (destination)
    {
    case 33:
        return lfo.connectInput(voice, solvLfo::kRateInput, buffer, source);
    case 34:
        return lfo.connectInput(voice, solvLfo::kAmountInput, buffer, source);
    case 13:
        return filter.connectInput(voice, solvFilter::kModulationInput, buffer, source);
    case 14:
        return filter.connectInput(voice, solvFilter::kContourInput, buffer, source);
    case 15:
        return filter.connectInput(voice, solvFilter::kCutoffInput, buffer, source);
    case 16:
        return filter.connectInput(voice, solvFilter::kEmphasisInput, buffer, source);
    case 17:
        return filter.connectInput(voice, solvFilter::kAudioInput, buffer, source);
    case kAmpAudio:
        return amp.connectInput(voice, solvAmp::kAudioInput, buffer, source);
    case kAmpGain:
        return amp.connectInput(voice, solvAmp::kGainInput, buffer, source);
    case kAmpLevel:
        return amp.connectInput(voice, solvAmp::kLevelInput, buffer, source);
    case kFilterContourGate:
        return filterContour.connectGate(voice, buffer);
    case kLoudnessContourGate:
        return loudnessContour.connectGate(voice, buffer);
    // From 37 to 44 the ids alternate: odd ones belong to the filter contour, even ones to the
    // loudness contour.
    case 37:
    case 38:
        return (destination == 37 ? filterContour : loudnessContour)
            .connectInput(voice, solvContour::kSustainInput, buffer, source);
    case 39:
    case 40:
        return (destination == 39 ? filterContour : loudnessContour)
            .connectInput(voice, solvContour::kAttackInput, buffer, source);
    case 41:
    case 42:
        return (destination == 41 ? filterContour : loudnessContour)
            .connectInput(voice, solvContour::kDecayInput, buffer, source);
    case 43:
    case 44:
        return (destination == 43 ? filterContour : loudnessContour)
            .connectInput(voice, solvContour::kLevelInput, buffer, source);
    case 51:
    case 52:
    case 53:
        return coreInputs[destination - kGlideTime][voice].add(buffer, source);
    default:
        return 1;
    }
}

// Has to map each destination to the same unit and input as connectUnitInput, or a cord would stay
// joined after its slot is cleared. The source is passed where an input can hold several cords, so
// that only the right one goes.
void solvCore::disconnectUnitInput(int voice, int destination, int source) noexcept
{
    const OscillatorInput oi = oscillatorInput(destination);
    if (oi.unit >= 0)
    {
        oscillators[oi.unit].disconnectInput(voice, oi.kind, source);
        return;
    }
    int count = 0;
    int kind = 0;
    if (groupedOscillatorInput(destination, count, kind))
    {
        for (int i = 0; i < count; ++i)
            oscillators[i].disconnectInput(voice, kind, source);
        return;
    }
    if (destination >= 18 && destination <= 24)
    {
        mixer.disconnectInput(voice, destination - 18);
        return;
    }
    if (destination >= 45 && destination <= 50)
    {
        modBank.disconnectInput(destination - 45, voice);
        return;
    }
    if (destination >= 25 && destination <= 29)
    {
        mixer.disconnectLevel(voice, destination - 25, source);
        return;
    }
    if (destination == 58)
    {
        mixer.disconnectLevel(voice, 0, source);
        mixer.disconnectLevel(voice, 1, source);
        return;
    }
    switch (destination)
    {
    case 33:
        lfo.disconnectInput(voice, solvLfo::kRateInput, source);
        break;
    case 34:
        lfo.disconnectInput(voice, solvLfo::kAmountInput, source);
        break;
    case 13:
        filter.disconnectInput(voice, solvFilter::kModulationInput, source);
        break;
    case 14:
        filter.disconnectInput(voice, solvFilter::kContourInput, source);
        break;
    case 15:
        filter.disconnectInput(voice, solvFilter::kCutoffInput, source);
        break;
    case 16:
        filter.disconnectInput(voice, solvFilter::kEmphasisInput, source);
        break;
    case 17:
        filter.disconnectInput(voice, solvFilter::kAudioInput, source);
        break;
    case kAmpAudio:
        amp.disconnectInput(voice, solvAmp::kAudioInput, source);
        break;
    case kAmpGain:
        amp.disconnectInput(voice, solvAmp::kGainInput, source);
        break;
    case kAmpLevel:
        amp.disconnectInput(voice, solvAmp::kLevelInput, source);
        break;
    case kFilterContourGate:
        filterContour.disconnectGate(voice);
        break;
    case kLoudnessContourGate:
        loudnessContour.disconnectGate(voice);
        break;
    case 37:
    case 38:
        (destination == 37 ? filterContour : loudnessContour)
            .disconnectInput(voice, solvContour::kSustainInput, source);
        break;
    case 39:
    case 40:
        (destination == 39 ? filterContour : loudnessContour)
            .disconnectInput(voice, solvContour::kAttackInput, source);
        break;
    case 41:
    case 42:
        (destination == 41 ? filterContour : loudnessContour)
            .disconnectInput(voice, solvContour::kDecayInput, source);
        break;
    case 43:
    case 44:
        (destination == 43 ? filterContour : loudnessContour)
            .disconnectInput(voice, solvContour::kLevelInput, source);
        break;
    case 51:
    case 52:
    case 53:
    {
        CordInputs& in = coreInputs[destination - kGlideTime][voice];
        in.remove(source);
        // When the last depth cord is gone, the voice's depth is set from the wheel again; without
        // this it would have no cord left to change it. While another cord remains, the depth is
        // left to that one.
        if (destination == kModulationDepth && in.count == 0)
            applyModulationDepth(voice, wheel.target);
        break;
    }
    default:
        break;
    }
}

// Works on one voice only. Each slot that holds the source stands for one attach, so a source with
// cords to three destinations is released three times.
void solvCore::removeSourceEverywhere(int voice, int source) noexcept
{
    for (int d = 0; d < kDestinations; ++d)
        for (int i = 0; i < slotsOf(d); ++i)
            if (slots[d][voice][i] == source)
            {
                slots[d][voice][i] = -1;
                disconnectUnitInput(voice, d, source);
                releaseSource(voice, source);
            }
}

// Makes one cord for one voice and returns 0, or 1 if it is refused. A negative destination turns
// the call round: it removes the source's cords from the voice and returns 0 even when there were
// none.
int solvCore::connect(int voice, int source, int destination) noexcept
{
    if (ready == 0 || voice < 0 || voice >= kVoices)
        return 1;
    if (destination < 0)
    {
        if (source >= 0)
            removeSourceEverywhere(voice, source);
        return 0;
    }
    if (source < 0 || source >= kSources || slotsOf(destination) == 0)
        return 1;
    int free = -1;
    for (int i = 0; i < slotsOf(destination); ++i)
        if (slots[destination][voice][i] == -1)
        {
            free = i;
            break;
        }
    // A full destination refuses the cord rather than replacing an older one. For single-slot
    // inputs the old cord therefore has to be disconnected first.
    if (free < 0)
        return 1;
    // The attach comes first because the input needs the buffer. If the input then refuses, the
    // attach is given back, so a failed call leaves the use counts as they were.
    SignalBuffer* buffer = attachSource(voice, source);
    if (buffer == nullptr)
        return 1;
    if (connectUnitInput(voice, destination, buffer, source) != 0)
    {
        releaseSource(voice, source);
        return 1;
    }
    // The slot is filled only after both ends are joined, so the slot table lists only working
    // cords.
    slots[destination][voice][free] = source;
    return 0;
}

// A negative source removes all cords of the destination, and a negative destination removes the
// source from the whole voice. With both negative nothing happens.
void solvCore::disconnect(int voice, int destination, int source) noexcept
{
    if (ready == 0 || voice < 0 || voice >= kVoices)
        return;
    if (destination < 0)
    {
        if (source >= 0)
            removeSourceEverywhere(voice, source);
        return;
    }
    for (int i = 0; i < slotsOf(destination); ++i)
    {
        // Copied out first, because the slot is cleared before the source is released.
        const int held = slots[destination][voice][i];
        if (held == -1 || (source >= 0 && held != source))
            continue;
        disconnectUnitInput(voice, destination, held);
        slots[destination][voice][i] = -1;
        releaseSource(voice, held);
    }
}

// The flag makes repeated calls harmless: the routing functions ask for a group on each change of
// a switch, and without the flag every call would attach the sources again.
void solvCore::makeGroup(int voice, RoutingFlag flag) noexcept
{
    if (routing[voice][flag] != 0)
        return;
    const Group& g = kGroups[flag];
    for (int i = 0; i < g.count; ++i)
        connect(voice, g.cords[i].source, g.cords[i].destination);
    routing[voice][flag] = 1;
}

// Removes cords by destination and source, so a cord from another source at the same destination
// stays in place.
void solvCore::removeGroup(int voice, RoutingFlag flag) noexcept
{
    if (routing[voice][flag] == 0)
        return;
    const Group& g = kGroups[flag];
    for (int i = 0; i < g.count; ++i)
        disconnect(voice, g.cords[i].destination, g.cords[i].source);
    routing[voice][flag] = 0;
    // These are the groups during which modulationSwitchRouting may switch the third oscillator's
    // self-modulation on, so removing one switches it off. The setting is given without a voice
    // and holds for the oscillator as a whole.
    if (flag == kOsc3ToOscillators || flag == kOsc3ToFilter || flag == kMixToOsc3)
        oscillators[2].setSelfModulation(0);
}

// Picks the modulation path of one voice from the wheel and the mix. With the wheel at zero there
// are no cords; at mix 0 the third oscillator is wired straight to its destinations, at mix 1 the
// noise is, and in between both run through the mixer.
void solvCore::modulationSwitchRouting(int v) noexcept
{
    const bool o = oscillatorModulation[v] != 0;
    const bool f = filterModulation[v] != 0;
    const bool k = osc3KeyboardControl[v] != 0;
    if (wheel.target == 0.0f)
    {
        // Steps through the flags by number, so everything from kMixOsc3 to kNoiseToFilter has to
        // stay consecutive. The bend groups lie outside this run and survive a wheel at zero.
        for (int g = kMixOsc3; g <= kNoiseToFilter; ++g)
            removeGroup(v, static_cast<RoutingFlag>(g));
        return;
    }
    if (modulationMix == 0.0f)
    {
        // The other paths are removed before the new one is made, since they share single-slot
        // destinations. While source 10 still occupies destination 0, for example, connecting
        // source 3 there would be refused.
        for (RoutingFlag g : {kMixOsc3, kMixNoise, kMixToOscillators, kMixToOsc3, kMixToFilter,
                              kNoiseToOscillators, kNoiseToOsc3, kNoiseToFilter})
            removeGroup(v, g);
        if (o)
        {
            makeGroup(v, kOsc3ToOscillators);
            // No group leads from the third oscillator to its own modulation input; this switch
            // stands in for such a cord. It follows the keyboard control of the voice being
            // routed.
            oscillators[2].setSelfModulation(k ? 1 : 0);
        }
        else
            removeGroup(v, kOsc3ToOscillators);
        if (f)
            makeGroup(v, kOsc3ToFilter);
        else
            removeGroup(v, kOsc3ToFilter);
        return;
    }
    if (modulationMix == 1.0f)
    {
        for (RoutingFlag g : {kMixOsc3, kMixNoise, kMixToOscillators, kMixToOsc3, kMixToFilter,
                              kOsc3ToOscillators, kOsc3ToFilter})
            removeGroup(v, g);
        if (o)
        {
            makeGroup(v, kNoiseToOscillators);
            // The third oscillator is modulated only while its keyboard control is on; the first
            // two depend on the oscillator switch alone.
            if (k)
                makeGroup(v, kNoiseToOsc3);
            else
                removeGroup(v, kNoiseToOsc3);
        }
        else
        {
            removeGroup(v, kNoiseToOscillators);
            removeGroup(v, kNoiseToOsc3);
        }
        if (f)
            makeGroup(v, kNoiseToFilter);
        else
            removeGroup(v, kNoiseToFilter);
        return;
    }
    for (RoutingFlag g :
         {kOsc3ToOscillators, kOsc3ToFilter, kNoiseToOscillators, kNoiseToOsc3, kNoiseToFilter})
        removeGroup(v, g);
    // Both mixer feeds are made whichever switches are on; the switches decide only where the
    // mixed signal goes.
    makeGroup(v, kMixOsc3);
    makeGroup(v, kMixNoise);
    if (o)
    {
        makeGroup(v, kMixToOscillators);
        if (k)
        {
            // The mix contains the third oscillator's own signal, so self-modulation is switched
            // on together with the cord that leads the mix back to it.
            oscillators[2].setSelfModulation(1);
            makeGroup(v, kMixToOsc3);
        }
        else
            removeGroup(v, kMixToOsc3);
    }
    else
    {
        removeGroup(v, kMixToOscillators);
        removeGroup(v, kMixToOsc3);
    }
    if (f)
        makeGroup(v, kMixToFilter);
    else
        removeGroup(v, kMixToFilter);
}

// Bend cords end at destinations 1, 5 and 10, apart from the modulation inputs 0, 4 and 9, so both
// kinds can be in place at once. The third oscillator gets its cord only if its keyboard control
// is on.
void solvCore::bendRouting(int v) noexcept
{
    if (bendActive != 0)
    {
        makeGroup(v, kBendToOscillators);
        if (osc3KeyboardControl[v] != 0)
            makeGroup(v, kBendToOsc3);
    }
    else
    {
        removeGroup(v, kBendToOscillators);
        removeGroup(v, kBendToOsc3);
    }
}

} // namespace solvane
