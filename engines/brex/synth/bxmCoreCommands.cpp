// The command dispatcher of engine B's core: each code copies the record words it names into
// the core's settings or into the addressed unit, at once, on the caller's thread. Codes that
// name no target, and codes whose unit is not built yet, change nothing.

#include "engines/brex/synth/bxmCore.h"

#include <algorithm>
#include <cmath>

namespace brex
{

namespace
{
template <typename T>
T clampTo(T x, T lo, T hi) noexcept
{
    return x < lo ? lo : (x > hi ? hi : x);
}

// A 0..1 record position as one of `steps` table entries (24 x value, truncated).
int tablePosition(float value, int steps) noexcept
{
    return static_cast<int>(static_cast<float>(steps) * value);
}

// Footage 0..5 of an oscillator as a frequency factor: 1/1024 (constant over the block),
// then 1/4, 1/2, 1, 2 and 4.
constexpr float kFootage[6] = {1.0f / 1024.0f, 0.25f, 0.5f, 1.0f, 2.0f, 4.0f};

float decibelsToGain(float dB) noexcept
{
    return static_cast<float>(std::pow(10.0, static_cast<double>(dB) * 0.05));
}
} // namespace

int bxmCore::command(int code, bxmCommand& record) noexcept
{
    switch (code)
    {
    case 1:
        // The voice handlers act on the note at once; the flag tells the block in progress.
        noteEvent_ = 1;
        break;
    case 16:
        oscillatorCommand(record);
        break;
    case 17:
    case 18:
    case 19:
    case 20:
        filterCommand(code - 17, record);
        break;
    case 24:
        playMode_ = record.playMode;
        break;
    case 26:
        if (record.rate > 0.0f)
            setSampleRate(record.rate);
        break;
    case 27:
    case 28:
    case 29:
    case 30:
        keyFollowerCommand(code - 27, record);
        break;
    case 31:
        glideAlways_ = record.glideAlways;
        legato_ = record.legato;
        glideOn_ = record.switchOn;
        glideStep_ = record.time == 0.0f ? 1.0f : 127.0f / (10.0f * record.time);
        break;
    case 34:
        oscillatorBase_ = tables_.followerBase(
            tablePosition(record.followerBasePosition, BrexTables::kFollowerBaseSteps - 1));
        filterBase_ = record.filterScalingBase;
        break;
    case 36:
        followerScaleCommand(record);
        break;
    case 37:
        wheel_.target = record.wheel;
        break;
    case 38:
        for (int p = 0; p < kPads; ++p)
            pads_[p].target = record.values[p];
        break;
    case 39:
        releaseReserve_ =
            record.releaseReserve > 0 ? std::min(record.releaseReserve, voiceCount_ - 1) : 1;
        break;
    case 41:
        for (Voice& v : voices_)
            if (v.state == kStateSounding && (record.note < 0 || v.note == record.note))
                v.aftertouchTarget = record.aftertouch;
        break;
    case 60:
        output_.setLeftTargets(record.gain1, record.gain2);
        break;
    case 61:
        output_.setRightTargets(record.gain1, record.gain2);
        break;
    case 64:
    case 65:
        switches_.resonator[code - 64] = record.switchOn != 0;
        break;
    case 73:
    case 80:
        switches_.delay[code == 73 ? 0 : 1] = record.switchOn != 0;
        switches_.delayDry = decibelsToGain(record.delayValues[11]);
        break;
    case 96:
    case 97:
    case 98:
    case 99:
        setSequencerSelector(filter_[code - 96].sequencerSelector, record.sequencerSelector);
        break;
    case 100:
        setSequencerSelector(osc_[clampTo(record.index, 0, kOscillators - 1)].sequencerSelector,
                             record.sequencerSelector);
        break;
    case 101:
        requestedVoiceCount_ = clampTo(record.voiceCount, 1, kVoices);
        if (poly_ || unison_)
            voiceCount_ = requestedVoiceCount_;
        break;
    case 103:
    case 104:
    {
        // The transport gates live in voice 0.
        bxmGateRecord& gate = gates_[6 + (code - 103)][0];
        gate.state = record.value == 1 ? 1 : 0;
        gate.anyVoiceState = gate.state;
        if (gate.state)
            gate.retrigger = gate.anyVoiceRetrigger = 1;
        break;
    }
    case 105:
        switches_.testTone = record.value == 1;
        break;
    case 112:
        sustain_ = record.value;
        break;
    case 121:
        spread_.setDepth(record.amount);
        break;
    case 133:
        switches_.chorusSelected = record.value == 1;
        break;
    case 134:
    case 135:
        switches_.chorusPhaser[code - 134] = record.switchOn != 0;
        switches_.chorusPhaserDry = decibelsToGain(record.delayValues[11]);
        break;
    case 136:
        tune_ = record.amount;
        output_.setMasterTarget(decibelsToGain(record.level));
        break;
    default:
        break;
    }
    return 0;
}

void bxmCore::oscillatorCommand(bxmCommand& record) noexcept
{
    OscillatorSettings& o = osc_[clampTo(record.index, 0, kOscillators - 1)];
    o.followerSelector = clampTo(record.followerSelector, 0, kKeyFollowers);
    record.width = clampTo(record.width, 0.0f, 0.5f);
    o.width = record.width;
    const int k1 = tablePosition(record.coarse1, BrexTables::kCoarseSteps - 1);
    const float c = record.octaveSteps != 0 ? tables_.octave(k1) : tables_.coarse(k1);
    if (record.footage >= 0 && record.footage <= 5)
    {
        const int k2 = tablePosition(record.coarse2, BrexTables::kCoarseSteps - 1);
        o.rangeFactor = c * tables_.coarse(k2) * kFootage[record.footage];
        o.constant = record.footage == 0 ? 1 : 0;
        o.fineFactor = record.amount;
    }
    else
        o.rangeFactor = c;
    o.syncMode = record.syncMode;
    if (record.keyboardTracking == 1)
        o.perVoice = 1;
    else if (record.keyboardTracking == 0)
        o.perVoice = 0;
}

void bxmCore::filterCommand(int f, const bxmCommand& record) noexcept
{
    FilterSettings& s = filter_[f];
    s.mode = record.filterMode;
    s.valueA = record.filterValueA;
    s.baseCutoff = record.baseCutoff;
    s.valueB = record.filterValueB;
    s.valueC = record.filterValueC;
    s.followerSelector = clampTo(record.followerSelector, 0, kKeyFollowers);
}

void bxmCore::keyFollowerCommand(int k, const bxmCommand& record) noexcept
{
    KeyFollowerSettings& s = keyFollower_[k];
    s.breakpoint = record.breakpoint;
    s.centre = record.centre;
    s.slope = record.slope;
    s.triggerLow = record.triggerLow;
    s.triggerHigh = record.triggerHigh;
    s.useGlidedPitch = record.followMode != 0;
    s.interpolated = record.followMode == 0 || record.followMode == 1;
    s.scalingOn = record.scaling != 0;
    s.sign = (record.scaling == 0 || record.scaling == 1) ? 1.0f : -1.0f;
}

void bxmCore::followerScaleCommand(const bxmCommand& record) noexcept
{
    const auto scaleFor = [&](int selector, float base)
    {
        if (selector < 1 || selector > kKeyFollowers || !keyFollower_[selector - 1].scalingOn)
            return 1.0f;
        const float exponent = record.followerDepth * keyFollower_[selector - 1].sign;
        return static_cast<float>(std::pow(static_cast<double>(base), exponent));
    };
    for (OscillatorSettings& o : osc_)
        o.followerScale = scaleFor(o.followerSelector, oscillatorBase_);
    for (FilterSettings& f : filter_)
        f.followerScale = scaleFor(f.followerSelector, filterBase_);
}

void bxmCore::setSequencerSelector(int& selector, int value) noexcept
{
    if (selector == 0 && value != 0)
        graph_.takeUnitReader(BrexUnit::sequencer);
    else if (selector != 0 && value == 0)
        graph_.releaseUnitReader(BrexUnit::sequencer);
    selector = value;
}

} // namespace brex
