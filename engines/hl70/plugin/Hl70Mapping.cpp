// Engine C's parameter set and get: each index owns one program float (or none); setting it
// stores the value and sends the commands of its group, once for each voice that plays the
// index's patch block. Switches that change a layer's signal path add and remove core links,
// and the routing state remembers what is linked. Fixed work per call, no allocation; runs
// on the caller's thread (the message thread inside the exclusive section, or the audio
// thread inside the render).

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

int32_t waveCode(float v) noexcept
{
    if (v < kSixth)
        return 70;
    if (v < kThird)
        return 69;
    if (v < 0.5f)
        return 65;
    if (v < kTwoThirds)
        return 66;
    if (v < kFiveSixths)
        return 67;
    return 64;
}

int32_t rangeSemitones(float v) noexcept
{
    if (v < kSixth)
        return 24;
    if (v < kThird)
        return 19;
    if (v < 0.5f)
        return 12;
    if (v < kTwoThirds)
        return 7;
    if (v < kFiveSixths)
        return 0;
    return -12;
}

int32_t wholePart(float v) noexcept
{
    if (!std::isfinite(v))
        return 0;
    return static_cast<int32_t>(std::fmax(-1.0e6f, std::fmin(1.0e6f, v)));
}

int32_t quarterSteps(float v) noexcept
{
    return v < 0.25f ? 1 : (v < 0.5f ? 2 : (v < 0.75f ? 3 : 4));
}

bool on(float v) noexcept
{
    return v >= 0.5f;
}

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
    void add(int source, int input) noexcept { links[count++] = {source, input}; }
    bool has(const Link& l) const noexcept
    {
        for (int i = 0; i < count; ++i)
            if (links[i].source == l.source && links[i].input == l.input)
                return true;
        return false;
    }
};

struct Stages
{
    bool hpf, lpf, sine, mixing;
};

Chain chainOf(int layer, const Stages& s) noexcept
{
    Chain c;
    if (layer == 0)
    {
        int source = 0;
        if (s.mixing)
        {
            c.add(0, 51);
            c.add(3, 52);
            source = 18;
        }
        if (s.hpf)
        {
            c.add(source, 22);
            source = 6;
        }
        if (s.lpf)
        {
            c.add(source, 38);
            source = 8;
        }
        if (s.sine)
        {
            c.add(source, 47);
            c.add(1, 48);
            source = 16;
        }
        c.add(source, 57);
        return c;
    }
    if (s.mixing)
        return c; // layer 2 feeds the mixer; its own chain is out
    int source = 3;
    if (s.hpf)
    {
        c.add(source, 30);
        source = 7;
    }
    if (s.lpf)
    {
        c.add(source, 46);
        source = 9;
    }
    if (s.sine)
    {
        c.add(source, 49);
        c.add(4, 50);
        source = 17;
    }
    c.add(source, 64);
    return c;
}
} // namespace

float Hl70::getValue(int32_t index) const noexcept
{
    const int32_t at = T::programFloatOf(index);
    return at >= 0 ? program.values[at] : 0.0f;
}

void Hl70::applyParameter(int32_t index, float value) noexcept
{
    const int32_t at = T::programFloatOf(index);
    if (at < 0)
        return;
    const float previous = program.values[at];
    program.values[at] = value;
    const auto c = T::classify(index);
    switch (c.group)
    {
    case Hl70Group::patchA:
    case Hl70Group::patchB:
    {
        const auto b = static_cast<size_t>(c.block);
        for (int32_t i = 0; i < patchVoiceCount[b]; ++i)
        {
            const int32_t v = patchVoices[b][static_cast<size_t>(i)];
            if (v < 0)
                continue;
            record.block = v;
            if (c.group == Hl70Group::patchA)
                sendGroupA(c.block, v, c.local);
            else
                sendGroupB(c.block, v, c.local);
        }
        break;
    }
    case Hl70Group::globals496:
        sendGlobal(index);
        break;
    case Hl70Group::globals2000:
        // A tuning is kept in the controller map: it is rewritten when a tuning changed.
        if (T::isTuningIndex(index) && index <= T::kGeneralTune && previous != value)
            controllerMap.changed = true;
        sendGlobal2000(index);
        break;
    case Hl70Group::none:
        break;
    }
}

void Hl70::resendAllVoiceParameters() noexcept
{
    for (int32_t i = 0; i < T::kGlobalsBase; ++i)
        resend(i);
    for (int32_t i = T::kGroupBBase; i < T::kGroupBBase + T::kBlocks * T::kGroupBSize; ++i)
        resend(i);
}

// ---------------------------------------------------------------------------------------
// Group A

void Hl70::sendLfo(int32_t b, int32_t v, int32_t lfo) noexcept
{
    const float speed = patch(b, lfo == 0 ? 15 : 54);
    record.block = v;
    record.selector = lfo;
    record.wave = waveCode(patch(b, lfo == 0 ? 17 : 56));
    record.rate2 = lfoRateHz(speed);
    if (on(patch(b, lfo == 0 ? T::kPatchLfo1Sync : T::kPatchLfo2Sync)))
    {
        record.syncOn = 1;
        record.tempo = static_cast<float>(tempo);
        record.division = lfoSyncFactor(speed);
    }
    else
    {
        record.syncOn = 0;
        record.tempo = 120.0f;
        record.division = 1;
    }
    send(53);
}

void Hl70::sendLayerLevel(int32_t b, int32_t v, int32_t layer) noexcept
{
    auto& r = routing[static_cast<size_t>(v)];
    const float vcf = vcfLevelCurve(patch(b, layer == 0 ? 9 : 48));
    const float vca = vcaLevelCurve(patch(b, layer == 0 ? 10 : 49));
    record.block = v;
    if (layer == 0 ? r.sine1 : r.sine2)
    {
        record.selector = layer == 0 ? 0 : 2;
        record.value = vcf;
        send(87);
        record.value = vca;
        if (layer == 1)
            record.amount1 = 0.0f;
    }
    else
    {
        record.value = vca * vcf;
    }
    send(layer == 0 ? 39 : 40);
}

void Hl70::sendGroupA(int32_t b, int32_t v, int32_t k) noexcept
{
    auto& r = routing[static_cast<size_t>(v)];
    switch (k)
    {
    case 0:
    case 24:
        return sendLfo(b, v, k == 0 ? 0 : 1);
    case 1:
    case 25:
    {
        const int lfo = k == 1 ? 0 : 1;
        const float depth = patch(b, lfo == 0 ? 16 : 55);
        record.selector = lfo;
        record.amount1 = lfoPwmDepth(depth);
        send(lfo == 0 ? 21 : 22);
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
        return;
    }
    case 2:
    case 3:
    case 50:
    case 26:
    case 27:
    case 51:
    {
        const bool first = k == 2 || k == 3 || k == 50;
        record.width = 1.0f - oscWidthCurve(patch(b, first ? 1 : 40));
        record.value = oscNoiseLevel(patch(b, first ? 3 : 42));
        record.interval = wholePart(patch(b, first ? 4 : 43) * 24.0f - 12.0f);
        send(first ? 7 : 8);
        return;
    }
    case 4:
    case 5:
    case 6:
    case 7:
    case 28:
    case 29:
    case 30:
    case 31:
    {
        const int32_t base = k < 28 ? 5 : 44;
        record.cutoff = cutoffHz(patch(b, base));
        record.resonance = resonanceCurve(patch(b, base + 1));
        send(k < 28 ? 3 : 4);
        record.cutoff = cutoffHz(patch(b, base + 2));
        record.resonance = resonanceCurve(patch(b, base + 3));
        send(k < 28 ? 5 : 6);
        return;
    }
    case 8:
    case 19:
        return sendLayerLevel(b, v, 0);
    case 32:
    case 43:
        return sendLayerLevel(b, v, 1);
    case 9:
    case 33:
        record.selector = k == 9 ? 1 : 3;
        record.value = oscSineLevel(patch(b, k == 9 ? 2 : 41));
        send(87);
        return;
    case 20:
    case 22:
    case 44:
    case 46:
        record.amount1 = patch(b, 11);
        record.amount2 = patch(b, 13);
        send(25);
        send(33);
        record.amount1 = patch(b, 50);
        record.amount2 = patch(b, 52);
        send(32);
        send(34);
        return;
    case 21:
    case 23:
    case 45:
    case 47:
        record.amount1 = patch(b, 12);
        record.amount2 = patch(b, 14);
        send(49);
        record.amount1 = patch(b, 51);
        record.amount2 = patch(b, 53);
        send(50);
        return;
    case T::kDetune:
        record.tune = detuneFactor(1.0f - patch(b, 80));
        send(16);
        return;
    case T::kMix:
    {
        const float mix = patch(b, 81);
        if (on(patch(b, T::kPatchOsc2Derive)))
        {
            record.selector = 4;
            record.value = mix;
            send(87);
            record.selector = 5;
            record.value = 1.0f - mix;
            send(87);
        }
        else
        {
            record.value = mix;
            send(69);
        }
        return;
    }
    default:
        break;
    }
    if (k >= 10 && k <= 42)
    {
        // Envelopes: VCF1 10-14, VCA1 15-18, VCF2 34-38, VCA2 39-42.
        int unit = 0, attack = 0, decay = 0, release = 0, initial = 0, peak = 0, sustain = -1;
        if (k <= 14)
            unit = 0, attack = 20, decay = 21, release = 23, initial = 24, peak = 25;
        else if (k <= 18)
            unit = 1, attack = 26, decay = 27, release = 29, sustain = 28;
        else if (k >= 34 && k <= 38)
            unit = 2, attack = 59, decay = 60, release = 62, initial = 63, peak = 64;
        else if (k >= 39)
            unit = 3, attack = 65, decay = 66, release = 68, sustain = 67;
        else
            return;
        record.selector = unit;
        record.attackTime = attackTimeMs(patch(b, attack));
        record.decayTime = decayTimeMs(patch(b, decay));
        record.releaseTime = releaseTimeMs(patch(b, release));
        if (sustain < 0)
        {
            record.initialLevel = -envInitialLevel(patch(b, initial));
            record.attackLevel = envAttackLevel(patch(b, peak));
            record.sustainLevel = 0.0f;
        }
        else
        {
            record.initialLevel = 0.0f;
            record.attackLevel = 1.0f;
            record.sustainLevel = patch(b, sustain);
        }
        send(55);
        return;
    }
    if (k >= T::kFirstAmount && k < T::kGroupASize)
    {
        record.selector = k - T::kFirstAmount;
        record.value = modAmountCurve(patch(b, 84 + 3 * (k - T::kFirstAmount)));
        send(51);
    }
}

// ---------------------------------------------------------------------------------------
// Group B

void Hl70::sendOscillatorSwitches(int32_t b, int32_t v, int32_t osc) noexcept
{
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
    send(osc == 0 ? 17 : 18);
}

void Hl70::setStage(int32_t b, int32_t v, int32_t layer, int32_t stage, bool wanted) noexcept
{
    auto& r = routing[static_cast<size_t>(v)];
    bool* flags[2][3] = {{&r.sine1, &r.hpf1, &r.lpf1}, {&r.sine2, &r.hpf2, &r.lpf2}};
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
    for (int i = 0; i < old.count; ++i)
        if (!now.has(old.links[i]))
            disconnect(old.links[i].input, old.links[i].source, v);
    for (int i = 0; i < now.count; ++i)
        if (!old.has(now.links[i]))
            connect(now.links[i].source, now.links[i].input, v);
    (void)b;
}

void Hl70::setMixing(int32_t b, int32_t v, bool wanted) noexcept
{
    auto& r = routing[static_cast<size_t>(v)];
    const float mix = patch(b, 81);
    record.block = v;
    if (wanted)
    {
        record.value = 1.0f;
        send(69);
        record.selector = 4;
        record.value = mix;
        send(87);
        record.selector = 5;
        record.value = 1.0f - mix;
        send(87);
        if (r.mixing)
            return;
        // Layer 2's stages go out, and layer 1 takes the mixer of both oscillators.
        const Chain layer2 = chainOf(1, {r.hpf2, r.lpf2, r.sine2, false});
        for (int i = 0; i < layer2.count; ++i)
            disconnect(layer2.links[i].input, layer2.links[i].source, v);
        r.hpf2 = r.lpf2 = r.sine2 = false;
        const Chain before = chainOf(0, {r.hpf1, r.lpf1, r.sine1, false});
        disconnect(before.links[0].input, before.links[0].source, v);
        connect(0, 51, v);
        connect(3, 52, v);
        connect(18, before.links[0].input, v);
        r.mixing = true;
        return;
    }
    record.value = mix;
    send(69);
    if (!r.mixing)
        return;
    const Chain withMixer = chainOf(0, {r.hpf1, r.lpf1, r.sine1, true});
    // links[2] is the mixer output into the first stage of layer 1.
    disconnect(51, 0, v);
    disconnect(52, 3, v);
    disconnect(withMixer.links[2].input, withMixer.links[2].source, v);
    connect(0, withMixer.links[2].input, v);
    connect(3, 64, v);
    r.mixing = false;
    // Layer 2's stages come back as the block's switches say.
    setStage(b, v, 1, 2, on(patch(b, 76)));
    setStage(b, v, 1, 1, on(patch(b, 75)));
    setStage(b, v, 1, 0, on(patch(b, 74)));
    sendLayerLevel(b, v, 1);
}

void Hl70::sendLfoMode(int32_t b, int32_t v, int32_t lfo) noexcept
{
    auto& r = routing[static_cast<size_t>(v)];
    bool& linked = lfo == 0 ? r.trigger1 : r.trigger2;
    const int input = lfo == 0 ? 76 : 77;
    const float mode = patch(b, lfo == 0 ? 18 : 57);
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
    send(102);
}

void Hl70::sendLine(int32_t b, int32_t v, int32_t local) noexcept
{
    auto& r = routing[static_cast<size_t>(v)];
    const int32_t n = (local - T::kFirstLineOutput) / 2;
    const auto line = static_cast<size_t>(n);
    const int32_t code = wholePart(patch(b, 82 + 3 * n + ((local - T::kFirstLineOutput) & 1)));
    if (((local - T::kFirstLineOutput) & 1) == 0)
    {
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

void Hl70::sendGroupB(int32_t b, int32_t v, int32_t k) noexcept
{
    switch (k)
    {
    case 0:
    case 1:
    case 2:
    case 20:
    case 23:
        return sendOscillatorSwitches(b, v, 0);
    case 10:
    case 11:
    case 12:
    case 21:
        return sendOscillatorSwitches(b, v, 1);
    case T::kOsc1OnSine:
        setStage(b, v, 0, 0, on(patch(b, 35)));
        return sendLayerLevel(b, v, 0);
    case T::kOnHigh1:
        return setStage(b, v, 0, 1, on(patch(b, 36)));
    case T::kOnLow1:
        return setStage(b, v, 0, 2, on(patch(b, 37)));
    case T::kOsc2OnSine:
        setStage(b, v, 1, 0, on(patch(b, 74)));
        return sendLayerLevel(b, v, 1);
    case T::kOnHigh2:
        return setStage(b, v, 1, 1, on(patch(b, 75)));
    case T::kOnLow2:
        return setStage(b, v, 1, 2, on(patch(b, 76)));
    case T::kFilter1Type:
    case T::kFilter2Type:
        record.block = v;
        record.onSwitch = on(patch(b, k == T::kFilter1Type ? 38 : 77)) ? 1 : 0;
        send(k == T::kFilter1Type ? 88 : 89);
        return;
    case T::kLfo1Wave:
    case T::kLfo1Mode:
    case T::kLfo1Sync:
        sendLfo(b, v, 0);
        return sendLfoMode(b, v, 0);
    case T::kLfo2Wave:
    case T::kLfo2Mode:
    case T::kLfo2Sync:
        sendLfo(b, v, 1);
        return sendLfoMode(b, v, 1);
    case T::kOsc2Derive:
        return setMixing(b, v, on(patch(b, T::kPatchOsc2Derive)));
    default:
        break;
    }
    if (k >= T::kFirstLineOutput && k < T::kGroupBSize && on(global(T::kFloatTrappeModul)))
        sendLine(b, v, k);
}

// ---------------------------------------------------------------------------------------
// Globals

void Hl70::sendDelay() noexcept
{
    const float speed = global(1257);
    record.onSwitch = on(global(1260)) ? 1 : 0;
    record.periodMs = delayTimeMs(speed);
    if (on(global(T::kFloatDelaySync)))
    {
        record.syncOn = 1;
        record.tempo = static_cast<float>(tempo);
        record.division = delaySyncFactor(speed);
    }
    else
    {
        record.syncOn = 0;
        record.tempo = 120.0f;
        record.division = 1;
    }
    record.value = global(1258);
    record.amount1 = global(1259);
    send(97);
}

void Hl70::sendArpeggiator() noexcept
{
    const float mode = global(1270);
    const float speed = 1.0f - global(1271);
    record.arpOn = on(global(1275)) ? 1 : 0;
    record.arpHold = on(global(1273)) ? 2 : 0;
    record.arpMode =
        mode < 0.2f ? 4 : (mode < 0.4f ? 3 : (mode < 0.6f ? 2 : (mode < 0.8f ? 1 : 0)));
    record.arpRepeats = quarterSteps(global(1276));
    record.arpOctaves = quarterSteps(global(1274));
    record.periodMs = delayTimeMs(speed);
    if (on(global(T::kFloatArpSync)))
    {
        record.syncOn = 1;
        record.tempo = static_cast<float>(tempo);
        record.division = delaySyncFactor(speed);
    }
    else
    {
        record.syncOn = 0;
        record.tempo = 120.0f;
        record.division = 1;
    }
    send(96);
}

void Hl70::sendGlobal(int32_t index) noexcept
{
    if (index == 496)
    {
        record.wave = waveCode(global(1235));
        record.rate2 = vibratoRateHz(1.0f - global(1231));
        record.syncOn = 0;
        record.tempo = 120.0f;
        send(57);
    }
    else if ((index >= 497 && index <= 499) || index == 509 || index == 510)
    {
        record.amount1 = vibratoAmount(1.0f - global(1232));
        record.amount2 = vibratoAmount(1.0f - global(1245));
        send(23);
        send(24);
        record.amount1 = 1.0f - global(1233);
        record.amount2 = 1.0f - global(1246);
        send(37);
        send(38);
        send(35);
        send(36);
        record.amount1 = 1.0f - global(1234);
        send(41);
        send(48);
    }
    else if (index >= 500 && index <= 504)
    {
        record.onSwitch = on(global(1345)) ? 1 : 0;
        record.rate2 = ringSpeedHz(1.0f - global(1239));
        record.amount1 = 1.0f - global(1240);
        record.attackTime = ringAttackMs(1.0f - global(1236));
        record.decayTime = ringDecayMs(1.0f - global(1237));
        record.attackLevel = 1.0f - global(1238);
        send(65);
    }
    else if (index == 505 || index == 506)
    {
        record.amount1 = 0.5f * sweepCurve(global(1241));
        record.amount2 = sweepCurve(global(1242));
        send(66);
    }
    else if (index == 507 || index == 516)
    {
        record.onSwitch = on(global(1267)) ? 1 : 0;
        record.glideTime = portamentoTimeMs(global(1252));
        record.amount1 = 1.5f * (1.0f - global(1243));
        send(52);
    }
    else if (index == 508)
    {
        record.amount1 = 1.0f - global(1244);
        send(64);
    }
    else if (index >= 511 && index <= 514)
    {
        record.amount1 = global(1247);
        record.amount2 = global(1248);
        record.amount3 = global(1249);
        record.amount4 = global(1250);
        send(56);
    }
    else if (index == 515)
    {
        record.value = generalLevelCurve(global(1251));
        send(70);
    }
    else if (index == 517 || index == 518)
    {
        record.onSwitch = on(global(1255)) ? 1 : 0;
        record.wave = global(T::kFloatTypeChorus) < 0.5f ? 1 : 0;
        record.rate2 = chorusRateHz(global(1253));
        record.amount1 = global(1254);
        send(80);
    }
    else if (index >= 519 && index <= 521)
    {
        sendDelay();
    }
    else if (index >= 522 && index <= 529)
    {
        record.block = index - 522;
        record.pan = global(1176 + record.block);
        send(67);
    }
    else if (index >= 530 && index <= 537)
    {
        record.block = index - 530;
        record.value = voiceLevelGain(global(1184 + record.block));
        send(68);
    }
    else if (index >= 538 && index <= 545)
    {
        const int32_t n = index - 538;
        record.block = n;
        record.tune = detuneFactor(global(1192 + n));
        record.interval = transposeSemitones(global(1200 + n));
        send(19);
        send(20);
    }
    else if (index == T::kPitchBend)
    {
        record.bendValue = 2.0f * global(1208) - 1.0f;
        send(86);
    }
    else if (index == T::kModulationWheel)
    {
        record.controlValue = global(1209);
        send(85);
    }
    else if (index == T::kExpression)
    {
        record.controlValue = global(1210);
        send(100);
    }
}

void Hl70::rebuildPatchTable() noexcept
{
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
    const int32_t n = wholePart(global(1278));
    if (n <= 0)
    {
        record.count = wholePart(global(T::kFloatPolyphony)) + 1;
        send(104);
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
    send(104);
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
        record.block = v;
        record.pan = 0.5f;
        send(67);
        record.value = voiceLevelGain(1.0f);
        send(68);
        record.tune = detuneFactor(0.5f);
        record.interval = 0;
        send(19);
        send(20);
        record.zone = 0;
        send(83);
    }
    record.zone = 0;
    record.zoneChannel = 16;
    record.zoneLow = 0;
    record.zoneHigh = 127;
    record.zoneMode = 0;
    record.kind = 1;
    send(82);
    for (int32_t v = 0; v < kVoices; ++v)
    {
        record.block = v;
        record.kind = 1;
        send(71);
        send(73);
        send(72);
    }
    resendAllVoiceParameters();
}

void Hl70::applyMenu(int32_t index) noexcept
{
    auto position = [](int32_t count, float fraction) noexcept
    {
        if (count <= 0 || !std::isfinite(fraction))
            return 0;
        const int32_t n = wholePart(static_cast<float>(count) * fraction + 0.5f);
        return n < 0 ? 0 : (n >= count ? count - 1 : n);
    };
    if (index == T::kBankMenu)
        presetPosition.bank = position(presetPosition.bankCount, global(T::kFloatBankMenu));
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

void Hl70::sendGlobal2000(int32_t index) noexcept
{
    if (index >= 2000 && index <= 2007)
    {
        rebuildPatchTable();
        resendAllVoiceParameters();
    }
    else if (index >= 2008 && index <= 2015)
    {
        record.block = index - 2008;
        record.zone = wholePart(global(1144 + record.block));
        send(83);
    }
    else if (index >= 2016 && index <= 2039)
    {
        const int32_t group = (index - 2016) / 8;
        record.block = (index - 2016) % 8;
        record.kind = on(global(1152 + 8 * group + record.block)) ? 1 : 0;
        send(71 + group);
    }
    else if (index == T::kVibWave)
    {
        sendGlobal(496);
    }
    else if (index == 2041 || index == 2042)
    {
        sendGlobal(517);
    }
    else if (index == 2043 || index == T::kDelaySync)
    {
        sendDelay();
    }
    else if ((index >= 2045 && index <= 2048) || index == 2050 || index == 2051)
    {
        record.kind = on(global(1263)) ? 1 : 0;
        record.onSwitch = on(global(1262)) ? 1 : 0;
        record.arpMode = on(global(1266)) ? 1 : 0;
        record.releaseTime = sustainTimeMs(global(1264));
        send(99);
        record.kind = on(global(1268)) ? 1 : 0;
        record.arpMode = on(global(1269)) ? 1 : 0;
        send(101);
    }
    else if (index == 2049)
    {
        sendGlobal(507);
    }
    else if (index >= 2052 && index <= 2059)
    {
        sendGlobal(538 + index - 2052);
    }
    else if (index >= T::kZone1Input && index <= 2080)
    {
        const int32_t zone = (index - T::kZone1Input) / 5;
        const int32_t at = 1211 + 5 * zone;
        const int32_t mode = wholePart(global(at + 3));
        record.zone = zone;
        record.zoneChannel = wholePart(global(at));
        record.zoneLow = wholePart(global(at + 1));
        record.zoneHigh = wholePart(global(at + 2));
        record.kind = on(global(at + 4)) ? 1 : 0;
        record.zoneMode = mode == 0 ? 7 : (mode >= 1 && mode <= 5 ? mode : 6);
        send(82);
    }
    else if (index >= 2081 && index <= 2087)
    {
        sendArpeggiator();
    }
    else if (index == T::kTrappeModul)
    {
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
    else if (index == T::kTrappeMulti)
    {
        sendMulti();
    }
    else if (index >= 2090 && index <= 2092)
    {
        record.kind = on(global(1280)) ? 1 : 0;
        record.onSwitch = on(global(1265)) ? 1 : 0;
        record.bendValue = global(1279);
        send(103);
    }
    else if (index >= T::kBankMenu && index <= T::kPresetMenu)
    {
        applyMenu(index);
    }
    else if (index == T::kPolyphony)
    {
        record.count = wholePart(global(T::kFloatPolyphony)) + 1;
        send(104);
    }
    else if (index >= T::kVoiceTune1 && index < T::kGeneralTune)
    {
        record.block = index - T::kVoiceTune1;
        record.tune = global(1337 + record.block);
        send(114);
    }
    else if (index == T::kGeneralTune)
    {
        record.tune = detuneFactor(global(1336));
        send(113);
    }
}

} // namespace hl70
