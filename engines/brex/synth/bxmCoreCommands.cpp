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
        if (record.value == 3)
            poly_ ? polyNoteOn(record) : monoNoteOn(record);
        else
            poly_ ? polyNoteOff(record) : monoNoteOff(record);
        break;
    case 2:
    case 3:
        envelopeCommand(code - 2, record, true);
        break;
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
        envelopeCommand(code - 2, record, false);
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
    case 21:
        mixerRecord_.channel = record.mixerValue1;
        mixerRecord_.value = record.level;
        mixerRecord_.invert = record.value;
        mixerRecord_.clip = record.mixerValue3;
        mixer_.command(119, mixerRecord_);
        break;
    case 22:
        mixerRecord_.channel = record.mixerValue1;
        mixerRecord_.value = record.level;
        mixer_.command(120, mixerRecord_);
        break;
    case 23:
        mixerRecord_.channel = record.mixerValue1;
        mixerRecord_.link = record.mixerValue3;
        mixer_.command(121, mixerRecord_);
        break;
    case 24:
        playModeCommand(record.playMode);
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
    case 42:
    case 43:
    case 44:
    case 45:
        for (int k = 0; k < 5; ++k)
            filterRecord_.amounts[k] = record.values[k];
        // Fields 10-14 take values 1, 2, 3, 5, 4: the fourth amount (resonance/width) is the
        // record's fifth value.
        std::swap(filterRecord_.amounts[3], filterRecord_.amounts[4]);
        filters_[code - 42].command(5, filterRecord_);
        break;
    case 46:
        for (int k = 0; k < 5; ++k)
            oscRecord_.amounts[k] = record.values[k];
        oscillators_[clampTo(record.index, 0, kOscillators - 1)].command(7, oscRecord_);
        break;
    case 47:
        oscRecord_.amounts[0] = record.values[0];
        oscRecord_.amounts[1] = record.values[1];
        oscillators_[clampTo(record.index, 0, kOscillators - 1)].command(8, oscRecord_);
        break;
    case 48:
    case 49:
        vcaRecord_.amAmount = record.values[0];
        vcas_[code - 48].command(102, vcaRecord_);
        break;
    case 60:
        output_.setLeftTargets(record.gain1, record.gain2);
        break;
    case 61:
        output_.setRightTargets(record.gain1, record.gain2);
        break;
    case 64:
    case 65:
    {
        BrexResonator::Record r;
        r.band = record.index;
        r.quality = record.resonatorValues[1];
        r.gainDb = record.resonatorValues[0];
        resonators_[code - 64].setBand(r);
        switches_.resonator[code - 64] = record.switchOn != 0;
        break;
    }
    case 66:
    case 67:
        vcaRecord_.volumeDb = record.amplifierValue;
        vcas_[code - 66].command(112, vcaRecord_);
        vcaRecord_.clip = record.mixerValue3;
        vcas_[code - 66].command(103, vcaRecord_);
        break;
    case 68:
        triggerDelayRecord_.time1Ms = record.triggerDelayValue1;
        triggerDelayRecord_.time2Ms = record.triggerDelayValue2;
        triggerDelayRecord_.mode = record.triggerDelayValue3;
        triggerDelay_.command(130, triggerDelayRecord_);
        break;
    case 70:
        noiseRecord_.lowPassHz = record.lowPassSetting;
        noiseRecord_.highPassHz = record.highPassSetting;
        noise_.command(39, noiseRecord_);
        break;
    case 73:
    case 80:
    {
        const float* d = record.delayValues;
        BrexStereoDelay::Record r;
        r.timeLeftMs = d[0];
        r.ratioLeft = static_cast<int>(d[1]);
        r.feedbackLeftDb = d[2];
        r.ratioRight = static_cast<int>(d[3]);
        r.timeRightMs = d[4];
        r.feedbackRightDb = d[5];
        r.cross1Db = d[6];
        r.cross2Db = d[7];
        r.tempoSync = static_cast<int>(d[8]);
        r.tempo = d[9];
        r.wetDb = d[10];
        delays_[code == 73 ? 0 : 1].settings(r);
        switches_.delay[code == 73 ? 0 : 1] = record.switchOn != 0;
        switches_.delayDry = decibelsToGain(record.delayValues[11]);
        break;
    }
    case 81:
    case 82:
    {
        const float* m = record.modulationValues;
        BrexChorus::Record r;
        r.taps = static_cast<int>(m[0]);
        r.rateHz = m[1];
        r.depth = m[2];
        r.stereoRateHz = m[3];
        r.stereoDepth = m[4];
        r.delayMs = m[5];
        r.levelDb = record.delayValues[10];
        choruses_[code - 81].settings(r);
        break;
    }
    case 83:
    case 84:
        lfoRecord_.rateHz = record.lfoValues[0];
        lfoRecord_.width = record.lfoValues[1];
        lfoRecord_.delayMs = record.lfoValues[2];
        lfoRecord_.fadeMs = record.lfoValues[3];
        lfoRecord_.fmAmount = record.values[0];
        lfoRecord_.pwmAmount = record.values[1];
        lfoRecord_.tempoSync = static_cast<int>(record.delayValues[6]);
        lfoRecord_.tempo = record.delayValues[7];
        lfoRecord_.tempoRatio = static_cast<int>(record.delayValues[8]);
        lfos_[code - 83].command(1, lfoRecord_);
        break;
    case 85:
        sequencerRecord_.index = record.stepValue;
        for (int k = 0; k < 3; ++k)
            sequencerRecord_.values[k] = record.stepValues[k];
        sequencerRecord_.repeat = static_cast<int>(record.stepValues[3]);
        sequencerRecord_.successor = static_cast<int>(record.stepValues[4]);
        sequencerRecord_.tie = static_cast<int>(record.stepValues[5]);
        sequencerRecord_.retrigger = static_cast<int>(record.stepValues[6]);
        sequencer_.command(21, sequencerRecord_);
        break;
    case 86:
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
        break;
    case 87:
    case 88:
        sequencer_.command(code == 87 ? 16 : 17, sequencerRecord_);
        break;
    case 89:
        sequencerRecord_.index = record.stepValue;
        sequencer_.command(22, sequencerRecord_);
        sequencerRecord_.index = record.mixerValue1;
        sequencer_.command(23, sequencerRecord_);
        break;
    case 90:
        sequencerRecord_.index = record.stepValue;
        sequencer_.command(23, sequencerRecord_);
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
            setVoiceCount(requestedVoiceCount_);
        break;
    case 102:
        oscRecord_.value = record.oscillatorValue;
        for (BrexOscillator& o : oscillators_)
            o.command(10, oscRecord_);
        break;
    case 103:
    case 104:
        // The transport gates live in voice 0.
        setGate(0, 6 + (code - 103), record.value == 1);
        break;
    case 105:
        switches_.testTone = record.value == 1;
        break;
    case 112:
        sustainCommand(record.value);
        break;
    case 128:
        oscRecord_.driftSmoothing = 0.000002f;
        oscRecord_.driftDepth = 10.0f * record.amount;
        for (BrexOscillator& o : oscillators_)
            o.command(6, oscRecord_);
        filterRecord_.driftSmoothing = 0.000002f;
        filterRecord_.driftAmount = 10.0f * record.amount;
        for (int f = 0; f < 3; ++f)
            filters_[f].command(11, filterRecord_);
        break;
    case 114:
    case 115:
    case 116:
    case 117:
        followerRecord_.time = record.envelopeValues[0];
        followerRecord_.mode = record.value;
        followerRecord_.thresholdDb = record.envelopeValues[4];
        followers_[code - 114].command(39, followerRecord_);
        break;
    case 118:
    case 119:
        sampleHoldRecord_.clockHz = record.lfoValues[0];
        sampleHoldRecord_.triggerMode = record.mixerValue3;
        sampleHoldRecord_.glideMs = record.time;
        sampleHoldRecord_.fmAmount = record.values[0];
        sampleHolds_[code - 118].command(55, sampleHoldRecord_);
        break;
    case 120:
        ringRecord_.frequencyHz = record.lfoValues[0];
        ringRecord_.value = record.level;
        ringRecord_.flagOrState = record.value;
        ringModulator_.command(34, ringRecord_);
        ringRecord_.value = record.values[0];
        ringModulator_.command(37, ringRecord_);
        ringRecord_.value = record.values[1];
        ringModulator_.command(38, ringRecord_);
        break;
    case 121:
        spread_.setDepth(record.amount);
        break;
    case 129:
        vowelRecord_.index = record.mixerValue1;
        vowelRecord_.frequencyHz = record.baseCutoff;
        vowelRecord_.gainDb = record.filterValueC;
        vowelRecord_.q = record.filterValueA;
        vowel_.command(135, vowelRecord_);
        for (int k = 0; k < 3; ++k)
            vowelRecord_.amounts[k] = record.values[k];
        vowel_.command(136, vowelRecord_);
        break;
    case 130:
        shifterRecord_.frequencyHz = record.lfoValues[0];
        shifterRecord_.mix = record.level;
        shifterRecord_.range = record.footage;
        shifter_.command(34, shifterRecord_);
        for (int k = 0; k < 3; ++k)
            shifterRecord_.amounts[k] = record.values[k];
        shifter_.command(37, shifterRecord_);
        break;
    case 131:
    case 132:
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
        phasers_[code - 131].settings(r);
        break;
    }
    case 137:
        vowelRecord_.vowelAmount = record.values[3];
        vowelRecord_.vowel = record.filterValueB;
        vowel_.command(137, vowelRecord_);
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

void bxmCore::envelopeCommand(int e, const bxmCommand& record, bool vcaEnvelope) noexcept
{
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
        r.holdMode = record.value;
        for (BrexEnvelope& env : envelopes_)
            env.command(55, r);
    }
}

void bxmCore::oscillatorCommand(bxmCommand& record) noexcept
{
    const int index = clampTo(record.index, 0, kOscillators - 1);
    OscillatorSettings& o = osc_[index];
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
    oscRecord_.triangleMode = o.constant;
    oscillators_[index].command(5, oscRecord_);
    if (record.keyboardTracking == 1 || record.keyboardTracking == 0)
    {
        o.perVoice = record.keyboardTracking;
        oscRecord_.shared = record.keyboardTracking == 1 ? 0 : 1;
        oscillators_[index].command(9, oscRecord_);
    }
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
    refreshUnitUse();
}

} // namespace brex
