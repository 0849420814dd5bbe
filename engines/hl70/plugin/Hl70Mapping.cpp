// Hl70's parameter set and get: each index owns one program float (or none); setting it
// stores the value and sends the commands its parameter table row names as its target, once
// for each voice that plays the index's patch block. Switches that change a layer's signal path add
// and remove core links, and the routing state remembers what is linked. Fixed work per call, no
// allocation; runs on the caller's thread (the message thread inside the exclusive section, or the
// audio thread inside the render).

#include "engine_framework/BankTree.h"
#include "engine_framework/ParameterValue.h"
#include "engines/hl70/plugin/Hl70.h"
#include "engines/hl70/plugin/Hl70Curves.h"

#include <cmath>
#include <utility>

namespace hl70
{
namespace
{
using namespace Hl70Curves;
using T = Hl70ParameterTable;
using C = Hl70Command;
using P = Hl70PatchSend;
using G = Hl70GlobalSend;

// Bounds between the positions of switches stored as one float: thirds for three positions, sixths
// for six.
constexpr float kSixth = 0.16666667f;
constexpr float kThird = 0.33333334f;
constexpr float kTwoThirds = 0.6666667f;
constexpr float kFiveSixths = 0.8333333f;

// Destination input of modulation output codes 0-37.
constexpr int kLineDestinations[38] = {2,  5,  6,  14, 10, 13,  17, 18, 33, 34, 25, 26, 41,
                                       42, 63, 70, 54, 56, 72,  74, 73, 75, 82, 86, 90, 94,
                                       98, 84, 88, 92, 96, 100, 91, 95, 99, 93, 97, 101};
// Source of modulation input codes 0-12.
constexpr int kLineSources[13] = {29, 30, 31, 12, 13, 14, 15, 24, 25, 26, 23, 27, 19};

constexpr int kLineOutputSource = 32; // + line
constexpr int kLineInput = 102;       // + line

// The patch floats of the four envelopes (VCF1, VCA1, VCF2, VCA2): attack, decay and release
// time, then the initial and attack level of a filter envelope or the sustain level of an
// amplifier envelope (-1: none).
struct EnvelopeFloats
{
    // The sustain field doubles as the kind of envelope: sendEnvelope takes a negative one as a
    // filter envelope. The zeros that the amplifier rows hold for initial and peak are therefore
    // not read.
    int32_t attack, decay, release, initial, peak, sustain;
};
constexpr EnvelopeFloats kEnvelopes[4] = {{20, 21, 23, 24, 25, -1},
                                          {26, 27, 29, 0, 0, 28},
                                          {59, 60, 62, 63, 64, -1},
                                          {65, 66, 68, 0, 0, 67}};

// The sixth of 0..1 that v falls in (0 to 5), read through a table of six answers.
int32_t bySixths(float v, const int32_t (&answers)[6]) noexcept
{
    // The test is strict, so a value on a bound belongs to the sixth above it: 0.5 gives
    // answers[3]. NaN fails every test and gets the last answer.
    const float bounds[5] = {kSixth, kThird, 0.5f, kTwoThirds, kFiveSixths};
    for (int i = 0; i < 5; ++i)
        if (v < bounds[i])
            return answers[i];
    return answers[5];
}

int32_t waveCode(float v) noexcept
{
    return bySixths(v, {70, 69, 65, 66, 67, 64});
}

// The order runs downwards: 0 gives 24 semitones, 0.5 gives 7 and 1 gives -12.
int32_t rangeSemitones(float v) noexcept
{
    return bySixths(v, {24, 19, 12, 7, 0, -12});
}

// Cuts towards zero (1.9 gives 1, -0.5 gives 0). Non-finite input becomes 0 and the rest is
// clamped, since the cast is undefined outside the integer's range.
int32_t wholePart(float v) noexcept
{
    if (!std::isfinite(v))
        return 0;
    return static_cast<int32_t>(std::fmax(-1.0e6f, std::fmin(1.0e6f, v)));
}

// Gives 1 to 4, a value on a bound taking the higher step: 0.25 gives 2.
int32_t quarterSteps(float v) noexcept
{
    return v < 0.25f ? 1 : (v < 0.5f ? 2 : (v < 0.75f ? 3 : 4));
}

bool on(float v) noexcept
{
    return v >= 0.5f;
}

// A connection in the core's numbering. The field order is that of connect(); disconnect() takes
// the input first, so the two calls read in opposite orders.
struct Link
{
    int source;
    int input;
};

// One layer's chain as links: at most 7, the first layer mixing through both filters and the
// sine stage.
struct Chain
{
    Link links[7];
    int count = 0;
    // There is no bounds check. The longest chain fills the array exactly: two mixer inputs, one
    // link for each filter, two for the sine stage and one into the amplifier. A further stage in
    // chainOf needs a larger array.
    void add(int source, int input) noexcept { links[count++] = {source, input}; }
    bool has(const Link& l) const noexcept
    {
        for (int i = 0; i < count; ++i)
            if (links[i].source == l.source && links[i].input == l.input)
                return true;
        return false;
    }
};

// Filled by position in setStage and setMixing, so the order matters. It differs from the stage
// numbers of setStage, where 0 is the sine stage, 1 the high-pass and 2 the low-pass.
struct Stages
{
    bool hpf, lpf, sine, mixing;
};

// Each layer's wiring: the oscillator section's output, then for each stage its input and
// output (the sine stage also takes the section's sine output), then the amplifier's input.
struct LayerWiring
{
    int oscillator;
    int hpfInput, hpfOutput;
    int lpfInput, lpfOutput;
    int sineInput, sineSource, sineSourceInput, sineOutput;
    int amplifier;
};
constexpr LayerWiring kLayerWiring[2] = {{0, 22, 6, 38, 8, 47, 1, 48, 16, 57},
                                         {3, 30, 7, 46, 9, 49, 4, 50, 17, 64}};

// Follows the signal from the oscillator to the amplifier, with source holding the output reached
// so far, and each stage that is in takes it and replaces it. Layer 1 with only the low-pass gives
// 0 to 38 and 8 to 57; with no stage it is the single link 0 to 57. It only describes links;
// setStage and setMixing make them.
Chain chainOf(int layer, const Stages& s) noexcept
{
    Chain c;
    const LayerWiring& w = kLayerWiring[layer == 0 ? 0 : 1];
    int source = w.oscillator;
    if (s.mixing)
    {
        if (layer != 0)
            return c; // layer 2 feeds the mixer; its own chain is out
        // The mixer inputs take places 0 and 1 of the chain, which puts the mixer's output link at
        // place 2, where setMixing looks for it.
        c.add(0, 51);
        c.add(3, 52);
        source = 18;
    }
    if (s.hpf)
    {
        c.add(source, w.hpfInput);
        source = w.hpfOutput;
    }
    if (s.lpf)
    {
        c.add(source, w.lpfInput);
        source = w.lpfOutput;
    }
    if (s.sine)
    {
        c.add(source, w.sineInput);
        c.add(w.sineSource, w.sineSourceInput);
        source = w.sineOutput;
    }
    c.add(source, w.amplifier);
    return c;
}
} // namespace

// An index that owns no program float reads as 0.
float Hl70::getValue(int32_t index) const noexcept
{
    const int32_t at = T::programFloatOf(index);
    return at >= 0 ? program.values[at] : 0.0f;
}

// Stores the value first and sends afterwards: the senders are not handed the value but look it up
// through patch() and global(), so the other order would send the old setting. An index without a
// program float is ignored.
void Hl70::applyParameter(int32_t index, float value) noexcept
{
    const int32_t at = T::programFloatOf(index);
    if (at < 0)
        return;
    // Kept for the tuning test below, so that storing an unchanged tuning doesn't mark the
    // controller map.
    const float previous = program.values[at];
    program.values[at] = value;
    const auto c = T::classify(index);
    switch (c.group)
    {
    case Hl70Group::patchA:
    case Hl70Group::patchB:
    {
        const auto b = static_cast<size_t>(c.block);
        const Hl70PatchTarget target = T::patchTarget(index);
        // One block can be played by several voices or by none. If voices 0 and 5 play it, the
        // target is sent twice; if no voice does, the value is only stored and reaches a voice
        // when the table gives it this block and the parameters are sent again.
        for (int32_t i = 0; i < patchVoiceCount[b]; ++i)
        {
            const int32_t v = patchVoices[b][static_cast<size_t>(i)];
            // Unfilled places in the list hold -1.
            if (v < 0)
                continue;
            // Several senders, such as sendOscillator and sendFilters, leave record.block alone
            // and rely on the voice being set here.
            record.block = v;
            sendPatchTarget(target, c.block, v, c.local);
        }
        break;
    }
    case Hl70Group::globals496:
        sendGlobalTarget(T::globalTarget(index), index);
        break;
    case Hl70Group::globals2000:
        // A tuning is kept in the controller map: it is rewritten when a tuning changed.
        if (T::isTuningIndex(index) && index <= T::kGeneralTune && previous != value)
            controllerMap.changed = true;
        sendGlobalTarget(T::globalTarget(index), index);
        break;
    case Hl70Group::none:
        break;
    }
}

// Covers the indices below kGlobalsBase and those of the group B blocks, leaving the other globals
// out. It has to follow a change of patchVoices, because a voice moved to another block still
// holds the settings of its former one.
void Hl70::resendAllVoiceParameters() noexcept
{
    for (int32_t i = 0; i < T::kGlobalsBase; ++i)
        resend(i);
    for (int32_t i = T::kGroupBBase; i < T::kGroupBBase + T::kBlocks * T::kGroupBSize; ++i)
        resend(i);
}

// ---------------------------------------------------------------------------------------
// Dispatch: each index's row names what its change sends.

void Hl70::sendPatchTarget(const Hl70PatchTarget& t, int32_t b, int32_t v, int32_t local) noexcept
{
    // b is the patch block the values are read from and v the voice they go to; the two differ
    // whenever a voice plays a block of another number. The unit picks the layer, LFO, oscillator,
    // envelope or line within them.
    const int32_t u = t.unit;
    switch (t.send)
    {
    case P::lfo:
        return sendLfo(b, v, u);
    case P::pulseWidth:
        return sendPulseWidth(b, v, u);
    case P::oscillator:
        return sendOscillator(b, u);
    case P::filters:
        return sendFilters(b, u);
    case P::layerLevel:
        return sendLayerLevel(b, v, u);
    case P::sineLevel:
        return sendSineLevel(b, u);
    case P::brilliance:
        return sendBrilliance(b);
    case P::layerDepths:
        return sendLayerDepths(b);
    case P::detune:
        record.tune = detuneFactor(1.0f - patch(b, 80));
        return send(C::oscillatorDetune);
    case P::mix:
        return sendMix(b);
    case P::envelope:
        return sendEnvelope(b, u);
    case P::modulationAmount:
        record.selector = u;
        record.value = modAmountCurve(patch(b, 84 + 3 * u));
        return send(C::modulationAmount);
    case P::oscillatorSwitches:
        return sendOscillatorSwitches(b, v, u);
    case P::sineStage:
        // The stage goes first: sendLayerLevel chooses between a split and a combined level by the
        // routing flag that setStage updates.
        setStage(b, v, u, 0, on(patch(b, T::patchFloatOfB(local))));
        return sendLayerLevel(b, v, u);
    case P::highPassStage:
        return setStage(b, v, u, 1, on(patch(b, T::patchFloatOfB(local))));
    case P::lowPassStage:
        return setStage(b, v, u, 2, on(patch(b, T::patchFloatOfB(local))));
    case P::filterType:
        record.block = v;
        record.onSwitch = on(patch(b, T::patchFloatOfB(local))) ? 1 : 0;
        return send(u == 0 ? C::filterType1 : C::filterType2);
    case P::lfoShape:
        sendLfo(b, v, u);
        return sendLfoMode(b, v, u);
    case P::mixing:
        return setMixing(b, v, on(patch(b, T::kPatchOsc2Derive)));
    case P::modulationLine:
        // While the lines are switched off a new code is only stored; sendModulationLines links it
        // when they are switched on.
        if (on(global(T::kFloatTrappeModul)))
            sendLine(b, v, local);
        return;
    }
}

void Hl70::sendGlobalTarget(const Hl70GlobalTarget& t, int32_t index) noexcept
{
    const int32_t u = t.unit;
    switch (t.send)
    {
    case G::vibratoLfo:
        return sendVibratoLfo();
    case G::vibratoDepths:
        return sendVibratoDepths();
    case G::ringModulator:
        return sendRingModulator();
    case G::sweep:
        // Halved, so this amount spans 0.5 to -0.5 while the second spans 1 to -1.
        record.amount1 = 0.5f * sweepCurve(global(1241));
        record.amount2 = sweepCurve(global(1242));
        return send(C::brillianceResonanceSweep);
    case G::portamento:
        return sendPortamento();
    case G::aftertouchSpeed:
        record.amount1 = 1.0f - global(1244);
        return send(C::aftertouchVibratoSpeed);
    case G::keyboardScaling:
        return sendKeyboardScaling();
    case G::generalLevel:
        record.value = generalLevelCurve(global(1251));
        return send(C::generalLevel);
    case G::chorus:
        return sendChorus();
    case G::delay:
        return sendDelay();
    case G::voicePan:
    case G::voiceLevel:
    case G::voiceTuning:
    case G::voiceAssignment:
    case G::voiceSwitch:
    case G::voiceTune:
        return sendVoiceTarget(t.send, u);
    case G::pitchBend:
        // Stored 0 to 1 becomes -1 to 1, with 0.5 as the centre.
        record.bendValue = 2.0f * global(1208) - 1.0f;
        return send(C::pitchBend);
    case G::modulationWheel:
        record.controlValue = global(1209);
        return send(C::modulationWheel);
    case G::expression:
        record.controlValue = global(1210);
        return send(C::expression);
    case G::patchTable:
        // The table comes first, since the resend goes to the voices it lists.
        rebuildPatchTable();
        return resendAllVoiceParameters();
    case G::pedals:
        return sendPedals();
    case G::zone:
        return sendZone(u);
    case G::arpeggiator:
        return sendArpeggiator();
    case G::modulationLines:
        return sendModulationLines();
    case G::multi:
        return sendMulti();
    case G::bendSetup:
        record.kind = on(global(1280)) ? 1 : 0;
        record.onSwitch = on(global(1265)) ? 1 : 0;
        record.bendValue = global(1279);
        return send(C::pitchBendSetup);
    case G::menu:
        return applyMenu(index);
    case G::polyphony:
        // The float counts from 0, so a stored 7 asks for 8 voices.
        record.count = wholePart(global(T::kFloatPolyphony)) + 1;
        return send(C::polyphony);
    case G::generalTune:
        record.tune = detuneFactor(global(1336));
        return send(C::generalTune);
    case G::none:
        return;
    }
}

// ---------------------------------------------------------------------------------------
// Patch targets, per voice: record.block is the voice.

void Hl70::sendLfo(int32_t b, int32_t v, int32_t lfo) noexcept
{
    // The same float sets the free rate and the tempo factor: 0.5 is 2.5 Hz, or twice the tempo
    // when synced. This is why a tempo change only needs the sync parameter applied again.
    const float speed = patch(b, lfo == 0 ? 15 : 54);
    record.block = v;
    record.selector = lfo;
    record.wave = waveCode(patch(b, lfo == 0 ? 17 : 56));
    record.rate2 = lfoRateHz(speed);
    setTempoSync(on(patch(b, lfo == 0 ? T::kPatchLfo1Sync : T::kPatchLfo2Sync)),
                 lfoSyncFactor(speed));
    send(C::lfo);
}

void Hl70::sendPulseWidth(int32_t b, int32_t v, int32_t lfo) noexcept
{
    // The modulation link exists only while the depth is not 0, and the flag in the routing state
    // records it. A change between two depths above 0 therefore sends the amount alone and doesn't
    // link a second time.
    auto& r = routing[static_cast<size_t>(v)];
    const float depth = patch(b, lfo == 0 ? 16 : 55);
    record.selector = lfo;
    record.amount1 = lfoPwmDepth(depth);
    send(lfo == 0 ? C::lfo1PulseWidthDepth : C::lfo2PulseWidthDepth);
    bool& linked = lfo == 0 ? r.pwm1 : r.pwm2;
    const int source = lfo == 0 ? 29 : 30;
    const int input = lfo == 0 ? 4 : 12;
    if (depth != 0.0f && !linked)
    {
        connect(source, input, v);
        linked = true;
    }
    else if (depth == 0.0f && linked)
    {
        disconnect(input, source, v);
        linked = false;
    }
}

void Hl70::sendOscillator(int32_t b, int32_t layer) noexcept
{
    const bool first = layer == 0;
    // The curve falls from 0.5 to 0.02, so the width sent rises from 0.5 to 0.98.
    record.width = 1.0f - oscWidthCurve(patch(b, first ? 1 : 40));
    record.value = oscNoiseLevel(patch(b, first ? 3 : 42));
    // Spans -12 to 12 with 0 at the middle; the cut towards zero makes 0.49 (-0.24) also 0.
    record.interval = wholePart(patch(b, first ? 4 : 43) * 24.0f - 12.0f);
    send(first ? C::oscillator1 : C::oscillator2);
}

void Hl70::sendFilters(int32_t b, int32_t layer) noexcept
{
    // Four floats in a row: high-pass cutoff and resonance, then the same pair for the low-pass.
    // Both filters share the record's two fields, so the first command must go out before they are
    // filled again.
    const int32_t base = layer == 0 ? 5 : 44;
    record.cutoff = cutoffHz(patch(b, base));
    record.resonance = resonanceCurve(patch(b, base + 1));
    send(layer == 0 ? C::highPass1 : C::highPass2);
    record.cutoff = cutoffHz(patch(b, base + 2));
    record.resonance = resonanceCurve(patch(b, base + 3));
    send(layer == 0 ? C::lowPass1 : C::lowPass2);
}

void Hl70::sendLayerLevel(int32_t b, int32_t v, int32_t layer) noexcept
{
    auto& r = routing[static_cast<size_t>(v)];
    const float vcf = vcfLevelCurve(patch(b, layer == 0 ? 9 : 48));
    const float vca = vcaLevelCurve(patch(b, layer == 0 ? 10 : 49));
    record.block = v;
    // With the sine stage in, the filter level is applied as a gain ahead of it and the amplifier
    // level after it, so the two go out separately. Without it one product serves: both floats at
    // 0.5 give 0.46 * 0.275 = 0.1265.
    if (layer == 0 ? r.sine1 : r.sine2)
    {
        record.selector = layer == 0 ? 0 : 2;
        record.value = vcf;
        send(C::sineAndMixerGain);
        record.value = vca;
        if (layer == 1)
            record.amount1 = 0.0f;
    }
    else
    {
        record.value = vca * vcf;
    }
    send(layer == 0 ? C::layer1Level : C::layer2Level);
}

void Hl70::sendSineLevel(int32_t b, int32_t layer) noexcept
{
    // The selectors of this command in use here: 0 and 2 for the filter level of layers 1 and 2, 1
    // and 3 for their sine level, 4 and 5 for the two sides of the oscillator mixer.
    record.selector = layer == 0 ? 1 : 3;
    record.value = oscSineLevel(patch(b, layer == 0 ? 2 : 41));
    send(C::sineAndMixerGain);
}

void Hl70::sendBrilliance(int32_t b) noexcept
{
    // One filling serves two commands, here and in the other paired sends, which relies on send()
    // leaving the record as it was.
    record.amount1 = patch(b, 11);
    record.amount2 = patch(b, 13);
    send(C::highPass1Brilliance);
    send(C::lowPass1Brilliance);
    record.amount1 = patch(b, 50);
    record.amount2 = patch(b, 52);
    send(C::highPass2Brilliance);
    send(C::lowPass2Brilliance);
}

void Hl70::sendLayerDepths(int32_t b) noexcept
{
    record.amount1 = patch(b, 12);
    record.amount2 = patch(b, 14);
    send(C::layer1Depths);
    record.amount1 = patch(b, 51);
    record.amount2 = patch(b, 53);
    send(C::layer2Depths);
}

void Hl70::sendMix(int32_t b) noexcept
{
    const float mix = patch(b, 81);
    // While the oscillators are mixed ahead of layer 1, the balance lives in the mixer's two
    // gains, which add up to 1: a mix of 0.25 sends 0.25 and 0.75. The layer mix is left at the 1
    // that setMixing gave it.
    if (on(patch(b, T::kPatchOsc2Derive)))
    {
        record.selector = 4;
        record.value = mix;
        send(C::sineAndMixerGain);
        record.selector = 5;
        record.value = 1.0f - mix;
        send(C::sineAndMixerGain);
    }
    else
    {
        record.value = mix;
        send(C::layerMix);
    }
}

void Hl70::sendEnvelope(int32_t b, int32_t unit) noexcept
{
    const EnvelopeFloats& e = kEnvelopes[unit];
    record.selector = unit;
    record.attackTime = attackTimeMs(patch(b, e.attack));
    record.decayTime = decayTimeMs(patch(b, e.decay));
    record.releaseTime = releaseTimeMs(patch(b, e.release));
    // Both branches fill all three levels, because the shared record still holds those of the last
    // envelope sent. A filter envelope starts below zero, an initial float of 0.5 giving -0.25,
    // and sustains at 0; an amplifier envelope runs from 0 to a fixed peak of 1.
    if (e.sustain < 0)
    {
        record.initialLevel = -envInitialLevel(patch(b, e.initial));
        record.attackLevel = envAttackLevel(patch(b, e.peak));
        record.sustainLevel = 0.0f;
    }
    else
    {
        record.initialLevel = 0.0f;
        record.attackLevel = 1.0f;
        record.sustainLevel = patch(b, e.sustain);
    }
    send(C::envelope);
}

void Hl70::sendOscillatorSwitches(int32_t b, int32_t v, int32_t osc) noexcept
{
    // Three positions spread over two switches: 0 sets neither, 0.5 sets only oscMode3 and 1 sets
    // only oscMode1.
    const float sawTri = patch(b, osc == 0 ? 32 : 71);
    record.block = v;
    record.oscMode1 = sawTri < kTwoThirds ? 0 : 1;                     // upper third
    record.oscMode3 = sawTri >= kThird && sawTri < kTwoThirds ? 1 : 0; // middle third
    record.oscMode2 = on(patch(b, osc == 0 ? 33 : 72)) ? 1 : 0;
    // The keyboard switch on means the layer follows the keys.
    record.keyFollowOff = on(patch(b, osc == 0 ? 34 : 73)) ? 0 : 1;
    record.interval = rangeSemitones(patch(b, osc == 0 ? 0 : 39));
    if (osc == 0)
        record.syncValue = on(patch(b, 78)) ? 1 : 0;
    send(osc == 0 ? C::oscillator1Switches : C::oscillator2Switches);
}

// Changes one stage by comparing the layer's chain before and after, so links common to both stay
// in place. Adding the high-pass to layer 1 with the low-pass in turns 0-38, 8-57 into 0-22, 6-38,
// 8-57: it cuts 0-38 and adds 0-22 and 6-38.
void Hl70::setStage(int32_t b, int32_t v, int32_t layer, int32_t stage, bool wanted) noexcept
{
    auto& r = routing[static_cast<size_t>(v)];
    bool* flags[2][3] = {{&r.sine1, &r.hpf1, &r.lpf1}, {&r.sine2, &r.hpf2, &r.lpf2}};
    // A reference into the routing state, so the assignment below changes r itself; before has to
    // be built ahead of it and after behind it.
    bool& flag = *flags[layer][stage];
    if (flag == wanted)
        return;
    // Layer 2 feeds the mixer: its stages stay out until the mixing ends, which sends
    // its switches again.
    if (layer == 1 && r.mixing)
        return;
    const Stages before{layer == 0 ? r.hpf1 : r.hpf2, layer == 0 ? r.lpf1 : r.lpf2,
                        layer == 0 ? r.sine1 : r.sine2, r.mixing};
    flag = wanted;
    const Stages after{layer == 0 ? r.hpf1 : r.hpf2, layer == 0 ? r.lpf1 : r.lpf2,
                       layer == 0 ? r.sine1 : r.sine2, r.mixing};
    const Chain old = chainOf(layer, before);
    const Chain now = chainOf(layer, after);
    // Cuts come before new links, so an input that changes its source, such as 38 in the case
    // above, isn't fed by both at once.
    for (int i = 0; i < old.count; ++i)
        if (!now.has(old.links[i]))
            disconnect(old.links[i].input, old.links[i].source, v);
    for (int i = 0; i < now.count; ++i)
        if (!old.has(now.links[i]))
            connect(now.links[i].source, now.links[i].input, v);
    (void)b;
}

// Switches between two separate layers and one in which both oscillators feed layer 1 through the
// mixer. Levels are sent on each call, but links change only when r.mixing differs from what is
// wanted, so repeating a call is harmless to the routing.
void Hl70::setMixing(int32_t b, int32_t v, bool wanted) noexcept
{
    auto& r = routing[static_cast<size_t>(v)];
    const float mix = patch(b, 81);
    record.block = v;
    if (wanted)
    {
        // The balance moves into the mixer's gains, so the layer mix is fixed at 1.
        record.value = 1.0f;
        send(C::layerMix);
        record.selector = 4;
        record.value = mix;
        send(C::sineAndMixerGain);
        record.selector = 5;
        record.value = 1.0f - mix;
        send(C::sineAndMixerGain);
        if (r.mixing)
            return;
        // Layer 2's stages go out, and layer 1 takes the mixer of both oscillators.
        const Chain layer2 = chainOf(1, {r.hpf2, r.lpf2, r.sine2, false});
        for (int i = 0; i < layer2.count; ++i)
            disconnect(layer2.links[i].input, layer2.links[i].source, v);
        // Cleared to match the links just cut. When the mixing ends, layer 2 restarts from the
        // bare link 3 to 64, and setStage would skip a stage whose flag still said it was in.
        r.hpf2 = r.lpf2 = r.sine2 = false;
        // Only the first link of layer 1 changes; the rest of its chain stays. With just the
        // low-pass in, 0 to 38 is cut and the mixer output 18 takes over input 38.
        const Chain before = chainOf(0, {r.hpf1, r.lpf1, r.sine1, false});
        disconnect(before.links[0].input, before.links[0].source, v);
        connect(0, 51, v);
        connect(3, 52, v);
        connect(18, before.links[0].input, v);
        r.mixing = true;
        return;
    }
    record.value = mix;
    send(C::layerMix);
    if (!r.mixing)
        return;
    // Built with mixing set, because the links to remove are those in place now.
    const Chain withMixer = chainOf(0, {r.hpf1, r.lpf1, r.sine1, true});
    // links[2] is the mixer output into the first stage of layer 1.
    disconnect(51, 0, v);
    disconnect(52, 3, v);
    disconnect(withMixer.links[2].input, withMixer.links[2].source, v);
    connect(0, withMixer.links[2].input, v);
    // Layer 2 restarts as its plain chain, oscillator straight to amplifier, which is what its
    // cleared stage flags describe.
    connect(3, 64, v);
    // Has to precede the setStage calls, which refuse to touch layer 2 while this is set.
    r.mixing = false;
    // Layer 2's stages come back as the block's switches say.
    setStage(b, v, 1, 2, on(patch(b, 76)));
    setStage(b, v, 1, 1, on(patch(b, 75)));
    setStage(b, v, 1, 0, on(patch(b, 74)));
    // Sent after the stages are back, as the sine stage decides which form the level takes.
    sendLayerLevel(b, v, 1);
}

void Hl70::sendLfoMode(int32_t b, int32_t v, int32_t lfo) noexcept
{
    auto& r = routing[static_cast<size_t>(v)];
    bool& linked = lfo == 0 ? r.trigger1 : r.trigger2;
    const int input = lfo == 0 ? 76 : 77;
    const float mode = patch(b, lfo == 0 ? 18 : 57);
    // The middle third is the trigger position: it links source 22 to the LFO's input, and the
    // flag prevents a second link. The kind sent further down tells only the lowest third (0) from
    // the other two (-1).
    const bool trigg = mode >= kThird && mode < kTwoThirds;
    if (trigg && !linked)
    {
        connect(22, input, v);
        linked = true;
    }
    else if (!trigg && linked)
    {
        disconnect(input, 22, v);
        linked = false;
    }
    record.block = v;
    record.selector = lfo;
    record.kind = mode < kThird ? 0 : -1;
    send(C::lfoMode);
}

void Hl70::sendLine(int32_t b, int32_t v, int32_t local) noexcept
{
    auto& r = routing[static_cast<size_t>(v)];
    const int32_t n = (local - T::kFirstLineOutput) / 2;
    const auto line = static_cast<size_t>(n);
    const int32_t code = wholePart(patch(b, 82 + 3 * n + ((local - T::kFirstLineOutput) & 1)));
    if (((local - T::kFirstLineOutput) & 1) == 0)
    {
        // The link to cut comes from the routing state, since the program float already holds the
        // new code. A code outside the table leaves this end of the line unlinked, remembered as
        // -1.
        if (r.lineInput[line] >= 0)
            disconnect(r.lineInput[line], kLineOutputSource + n, v);
        r.lineInput[line] = -1;
        if (code >= 0 && code < 38)
        {
            connect(kLineOutputSource + n, kLineDestinations[code], v);
            r.lineInput[line] = kLineDestinations[code];
        }
        return;
    }
    if (r.lineSource[line] >= 0)
        disconnect(kLineInput + n, r.lineSource[line], v);
    r.lineSource[line] = -1;
    if (code >= 0 && code < 13)
    {
        connect(kLineSources[code], kLineInput + n, v);
        r.lineSource[line] = kLineSources[code];
    }
}

void Hl70::dropLines(int32_t v) noexcept
{
    // Works from the remembered links, not from the program, so the stored codes survive for the
    // next time the lines are switched on. Resetting both ends to -1 makes a second call do
    // nothing.
    auto& r = routing[static_cast<size_t>(v)];
    for (int32_t n = 0; n < kLines; ++n)
    {
        const auto line = static_cast<size_t>(n);
        if (r.lineInput[line] >= 0)
            disconnect(r.lineInput[line], kLineOutputSource + n, v);
        if (r.lineSource[line] >= 0)
            disconnect(kLineInput + n, r.lineSource[line], v);
        r.lineInput[line] = -1;
        r.lineSource[line] = -1;
    }
}

// ---------------------------------------------------------------------------------------
// Global targets

void Hl70::sendVibratoLfo() noexcept
{
    record.wave = waveCode(global(1235));
    // Stored upside down, like the other floats here that are taken from 1: a stored 0 gives the
    // top of the curve and a stored 1 the bottom.
    record.rate2 = vibratoRateHz(1.0f - global(1231));
    // The vibrato doesn't follow the host; sync and tempo are set because the record may still
    // hold those of a synced LFO.
    record.syncOn = 0;
    record.tempo = 120.0f;
    send(C::vibratoLfo);
}

void Hl70::sendVibratoDepths() noexcept
{
    record.amount1 = vibratoAmount(1.0f - global(1232));
    record.amount2 = vibratoAmount(1.0f - global(1245));
    send(C::oscillator1Vibrato);
    send(C::oscillator2Vibrato);
    record.amount1 = 1.0f - global(1233);
    record.amount2 = 1.0f - global(1246);
    send(C::lowPass1Vibrato);
    send(C::lowPass2Vibrato);
    send(C::highPass1Vibrato);
    send(C::highPass2Vibrato);
    record.amount1 = 1.0f - global(1234);
    send(C::amplifier1Vibrato);
    send(C::amplifier2Vibrato);
}

void Hl70::sendRingModulator() noexcept
{
    record.onSwitch = on(global(1345)) ? 1 : 0;
    record.rate2 = ringSpeedHz(1.0f - global(1239));
    record.amount1 = 1.0f - global(1240);
    record.attackTime = ringAttackMs(1.0f - global(1236));
    record.decayTime = ringDecayMs(1.0f - global(1237));
    record.attackLevel = 1.0f - global(1238);
    send(C::ringModulator);
}

void Hl70::sendPortamento() noexcept
{
    record.onSwitch = on(global(1267)) ? 1 : 0;
    record.glideTime = portamentoTimeMs(global(1252));
    // Spans 1.5 down to 0 as the stored value rises.
    record.amount1 = 1.5f * (1.0f - global(1243));
    send(C::portamento);
}

void Hl70::sendKeyboardScaling() noexcept
{
    record.amount1 = global(1247);
    record.amount2 = global(1248);
    record.amount3 = global(1249);
    record.amount4 = global(1250);
    send(C::keyboardScaling);
}

void Hl70::sendChorus() noexcept
{
    record.onSwitch = on(global(1255)) ? 1 : 0;
    record.wave = global(T::kFloatTypeChorus) < 0.5f ? 1 : 0;
    record.rate2 = chorusRateHz(global(1253));
    record.amount1 = global(1254);
    send(C::chorus);
}

void Hl70::setTempoSync(bool synced, int32_t division) noexcept
{
    // Without sync the tempo and division are set to fixed values, so neither the host's tempo nor
    // an earlier factor remains in the shared record.
    record.syncOn = synced ? 1 : 0;
    record.tempo = synced ? static_cast<float>(tempo) : 120.0f;
    record.division = synced ? division : 1;
}

void Hl70::sendDelay() noexcept
{
    // One float gives both the free time and the tempo factor: 0.5 is 500 ms, or the tempo divided
    // by 2 when synced.
    const float speed = global(1257);
    record.onSwitch = on(global(1260)) ? 1 : 0;
    record.periodMs = delayTimeMs(speed);
    setTempoSync(on(global(T::kFloatDelaySync)), delaySyncFactor(speed));
    record.value = global(1258);
    record.amount1 = global(1259);
    send(C::delay);
}

// n: the voice, or for the switches the row (eight voices each of portamento, ring
// modulator and effects).
void Hl70::sendVoiceTarget(Hl70GlobalSend target, int32_t n) noexcept
{
    if (target == G::voiceSwitch)
    {
        constexpr Hl70Command kSwitches[3] = {C::portamentoSwitch, C::ringModulatorSwitch,
                                              C::effectsSwitch};
        // The row number splits into command and voice: 10 is the ring modulator switch (10 / 8 =
        // 1) of voice 2, read from float 1162.
        record.block = n % 8;
        record.kind = on(global(1152 + n)) ? 1 : 0;
        return send(kSwitches[n / 8]);
    }
    record.block = n;
    if (target == G::voicePan)
    {
        record.pan = global(1176 + n);
        send(C::voicePan);
    }
    else if (target == G::voiceLevel)
    {
        record.value = voiceLevelGain(global(1184 + n));
        send(C::voiceLevel);
    }
    else if (target == G::voiceTuning)
    {
        record.tune = detuneFactor(global(1192 + n));
        record.interval = transposeSemitones(global(1200 + n));
        send(C::voiceTuning1);
        send(C::voiceTuning2);
    }
    else if (target == G::voiceAssignment)
    {
        record.zone = wholePart(global(1144 + n));
        send(C::voiceAssignment);
    }
    else if (target == G::voiceTune)
    {
        record.tune = global(1337 + n);
        send(C::voiceTune);
    }
}

void Hl70::sendPedals() noexcept
{
    record.kind = on(global(1263)) ? 1 : 0;
    record.onSwitch = on(global(1262)) ? 1 : 0;
    record.arpMode = on(global(1266)) ? 1 : 0;
    record.releaseTime = sustainTimeMs(global(1264));
    send(C::pedalSetup);
    // kind and arpMode are used again with other floats, so the pedal setup has to be sent before
    // this point.
    record.kind = on(global(1268)) ? 1 : 0;
    record.arpMode = on(global(1269)) ? 1 : 0;
    send(C::expressionPedalSetup);
}

void Hl70::sendZone(int32_t zone) noexcept
{
    // Five floats for each zone: channel, low key, high key, mode and switch. Zone 2 starts at
    // 1221.
    const int32_t at = 1211 + 5 * zone;
    const int32_t mode = wholePart(global(at + 3));
    record.zone = zone;
    record.zoneChannel = wholePart(global(at));
    record.zoneLow = wholePart(global(at + 1));
    record.zoneHigh = wholePart(global(at + 2));
    record.kind = on(global(at + 4)) ? 1 : 0;
    // A stored 0 is sent as 7, 1 to 5 go unchanged, and anything else, negative values included,
    // becomes 6.
    record.zoneMode = mode == 0 ? 7 : (mode >= 1 && mode <= 5 ? mode : 6);
    send(C::keyboardZone);
}

void Hl70::sendArpeggiator() noexcept
{
    const float mode = global(1270);
    // Turned round because the curves below give a period: a higher stored speed must shorten it.
    // Stored 0.5 gives 500 ms and stored 0 gives 5000 ms.
    const float speed = 1.0f - global(1271);
    record.arpOn = on(global(1275)) ? 1 : 0;
    record.arpHold = on(global(1273)) ? 2 : 0;
    // Five equal positions, numbered downwards: 0 sends 4 and 1 sends 0.
    record.arpMode =
        mode < 0.2f ? 4 : (mode < 0.4f ? 3 : (mode < 0.6f ? 2 : (mode < 0.8f ? 1 : 0)));
    record.arpRepeats = quarterSteps(global(1276));
    record.arpOctaves = quarterSteps(global(1274));
    record.periodMs = delayTimeMs(speed);
    setTempoSync(on(global(T::kFloatArpSync)), delaySyncFactor(speed));
    send(C::arpeggiator);
}

void Hl70::sendModulationLines() noexcept
{
    // Off removes the links of every voice but leaves the stored codes. On sends each block's
    // output and input codes again, which reach sendLine for the voices that play the block.
    if (!on(global(T::kFloatTrappeModul)))
    {
        for (int32_t v = 0; v < kVoices; ++v)
            dropLines(v);
        return;
    }
    for (int32_t b = 0; b < T::kBlocks; ++b)
        for (int32_t j = 0; j < 2 * kLines; ++j)
            resend(T::kGroupBBase + T::kGroupBSize * b + T::kFirstLineOutput + j);
}

void Hl70::rebuildPatchTable() noexcept
{
    // Turns the stored block of each voice into a voice list for each block. If voices 0 and 5
    // store 2, list 2 begins 0, 5 and its count is 2. Numbers outside 0 to 7 are held at the ends,
    // so each voice lands in exactly one list.
    patchVoiceCount.fill(0);
    for (auto& list : patchVoices)
        list.fill(-1);
    for (int32_t v = 0; v < kVoices; ++v)
    {
        const int32_t p = wholePart(global(1136 + v));
        const auto block = static_cast<size_t>(p < 0 ? 0 : (p > 7 ? 7 : p));
        patchVoices[block][static_cast<size_t>(patchVoiceCount[block]++)] = v;
    }
}

void Hl70::sendMulti() noexcept
{
    // 0 or less plays the voices with their own blocks and zones; 1 to 8 puts that one block on
    // all of them. The single mode writes only to the core and the voice table, not to the
    // program, which is how the first branch can restore everything from the stored values.
    const int32_t n = wholePart(global(1278));
    if (n <= 0)
    {
        record.count = wholePart(global(T::kFloatPolyphony)) + 1;
        send(C::polyphony);
        for (const auto& range : {std::pair<int32_t, int32_t>{2000, 2007},
                                  {522, 529},
                                  {530, 537},
                                  {538, 545},
                                  {2052, 2059},
                                  {2008, 2015},
                                  {2061, 2065},
                                  {2016, 2023},
                                  {2032, 2039},
                                  {2024, 2031}})
            for (int32_t i = range.first; i <= range.second; ++i)
            {
                // Applying any of these would rebuild the table and send all voice parameters,
                // eight times over in this loop.
                if (i >= T::kNumPatchVoice1 && i < T::kNumPatchVoice1 + kVoices)
                    continue; // rebuilt once below
                resend(i);
            }
        rebuildPatchTable();
        resendAllVoiceParameters();
        return;
    }
    // One patch block for all eight voices, on one zone over the whole keyboard.
    record.count = 1;
    send(C::polyphony);
    // Counts from 1, so 3 is block 2; anything above 8 is held at block 7.
    const auto block = static_cast<size_t>(n > 8 ? 7 : n - 1);
    patchVoiceCount.fill(0);
    for (auto& list : patchVoices)
        list.fill(-1);
    for (int32_t v = 0; v < kVoices; ++v)
        patchVoices[block][static_cast<size_t>(v)] = v;
    patchVoiceCount[block] = kVoices;
    resendAllVoiceParameters();
    for (int32_t v = 0; v < kVoices; ++v)
    {
        // The voices' own settings are replaced by neutral ones: centre pan, gain near 1, a tuning
        // factor of about 0.9993, no transposition and zone 0, the one set up below.
        record.block = v;
        record.pan = 0.5f;
        send(C::voicePan);
        record.value = voiceLevelGain(1.0f);
        send(C::voiceLevel);
        record.tune = detuneFactor(0.5f);
        record.interval = 0;
        send(C::voiceTuning1);
        send(C::voiceTuning2);
        record.zone = 0;
        send(C::voiceAssignment);
    }
    record.zone = 0;
    record.zoneChannel = 16;
    record.zoneLow = 0;
    record.zoneHigh = 127;
    record.zoneMode = 0;
    record.kind = 1;
    send(C::keyboardZone);
    for (int32_t v = 0; v < kVoices; ++v)
    {
        record.block = v;
        record.kind = 1;
        send(C::portamentoSwitch);
        send(C::effectsSwitch);
        send(C::ringModulatorSwitch);
    }
    resendAllVoiceParameters();
}

void Hl70::applyMenu(int32_t index) noexcept
{
    // Turns a stored fraction into a place in a list by rounding and holding it inside: of 4
    // entries, 0.5 gives 2, and 1 gives 4, held at 3. An empty list or a non-finite fraction gives
    // 0.
    auto position = [](int32_t count, float fraction) noexcept
    {
        if (count <= 0 || !std::isfinite(fraction))
            return 0;
        const int32_t n = wholePart(static_cast<float>(count) * fraction + 0.5f);
        return n < 0 ? 0 : (n >= count ? count - 1 : n);
    };
    if (index == T::kBankMenu)
        presetPosition.bank = position(presetPosition.bankCount, global(T::kFloatBankMenu));
    // A move resets the levels beneath it from their stored fractions. The order is fixed: the
    // sub-bank count depends on the bank, and the preset count on both. Without a tree the counts
    // are 0 and so are the positions.
    if (index == T::kBankMenu || index == T::kSubBankMenu)
    {
        presetPosition.subBankCount =
            tree != nullptr ? tree->getSubBankCount(presetPosition.bank) : 0;
        presetPosition.subBank =
            position(presetPosition.subBankCount, global(T::kFloatSubBankMenu));
        presetPosition.presetCount =
            tree != nullptr ? tree->getPresetCount(presetPosition.bank, presetPosition.subBank) : 0;
        if (presetPosition.presetCount < 0)
            presetPosition.presetCount = 0;
    }
    presetPosition.preset = position(presetPosition.presetCount, global(T::kFloatPresetMenu));
    // A MIDI program change asked for this move: the load runs on the message thread.
    programChange.positionMoved();
}

} // namespace hl70
