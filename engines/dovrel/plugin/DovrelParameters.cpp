// Dovrel: the parameter store. setParameter keeps each value in its field of the program
// record (with the storage rules of the parameter set: clamped and quantised values,
// change-detecting switches, the MIDI channel, the route codes, the menu positions and the
// display options), then hands the parameter to applyToSynth, the one place where stored
// values reach the synthesis core.

#include "engines/dovrel/plugin/Dovrel.h"

#include "engines/dovrel/plugin/DovrelConversions.h"

#include <algorithm>
#include <cmath>

namespace dovrel
{

namespace
{
float clamp01(float v) noexcept
{
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

bool isChangeDetectingSwitch(int32_t index) noexcept
{
    return (index >= 108 && index <= 115) || (index >= 122 && index <= 129);
}

bool isClampedParameter(int32_t index) noexcept
{
    return (index >= 32 && index <= 50) || (index >= 145 && index <= 155);
}

bool isWaveNumber(int32_t index) noexcept
{
    return index == 5 || index == 8 || index == 11 || index == 14;
}

// Normalised values that reach the core as plain factors or through formulas without a
// table (levels, mixes, positions, amounts, tunes, bend). Their stored value stays as sent;
// the core gets it limited to 0..1, so that a preset text or a host sending 1e9 can neither
// multiply the output by as much nor drive an oscillator to a pitch its phase cannot hold.
bool isLimitedOnHandOver(int32_t index) noexcept
{
    switch (index)
    {
    case 1:
    case 3:
    case 4:
    case 6:
    case 7:
    case 9:
    case 10:
    case 12:
    case 13:
    case 15:
    case 16:
    case 17:
    case 18:
    case 22:
    case 26:
    case 30:
    case 98:
    case 101:
    case 103:
    case 104:
    case 105:
    case 107:
    case 136:
    case 144:
        return true;
    default:
        return index >= 54 && index <= 95;
    }
}

bool hasNoStorage(int32_t index) noexcept
{
    return index == 205 || (index >= 209 && index <= 215);
}

constexpr int32_t firstOption = 217;
constexpr int32_t lastOption = 220;
constexpr const char* optionKeys[] = {"ANIM_ON", "RESIZE_ON", "POPUP_WHEN_CLIC", "POPUP_WHEN_OVER"};

} // namespace

const char* Dovrel::optionKey(int32_t index) const noexcept
{
    if (index < firstOption || index > lastOption)
        return nullptr;
    return optionKeys[index - firstOption];
}

void Dovrel::setParameter(VstInt32 index, float value)
{
    if (index < 0 || index >= parameterCount || !std::isfinite(value))
        return;
    storeParameter(index, value);
}

void Dovrel::storeParameter(int32_t index, float value) noexcept
{
    const auto field = DovrelParameterKeys::instance().fieldOf(index);

    if (hasNoStorage(index))
        return;
    if (index >= firstOption && index <= lastOption)
    {
        controllerMap.extraEntries[optionKey(index)] = value > 0.5f ? 1 : 0;
        controllerMap.changed = true;
        return;
    }
    if (index >= DovrelParameterKeys::firstMatrixParameter &&
        index <= DovrelParameterKeys::lastMatrixParameter)
    {
        const double v = std::trunc(static_cast<double>(value));
        const auto code = v > 2147483647.0    ? 2147483647
                          : v < -2147483647.0 ? -2147483647
                                              : static_cast<int32_t>(v);
        setParameterInt(index, code);
        return;
    }
    if (index == DovrelParameterKeys::midiChannelParameter)
    {
        // Kept within 0 (all channels) and 16; stored only when it changes.
        auto channel = static_cast<int32_t>(std::trunc(value < 0.0f    ? 0.0f
                                                       : value > 16.0f ? 16.0f
                                                                       : value));
        if (channel == midiChannel)
            return;
        synth.allNotesOff();
        midiChannel = channel;
        record.setFloat(field.offset, static_cast<float>(channel));
        return;
    }
    if (index >= DovrelParameterKeys::bankMenuParameter &&
        index <= DovrelParameterKeys::presetMenuParameter)
    {
        record.setFloat(field.offset, value);
        applySelection(index - DovrelParameterKeys::bankMenuParameter);
        return;
    }
    if (isChangeDetectingSwitch(index))
    {
        const bool newState = value >= 0.5f;
        const bool oldState = record.getFloat(field.offset) >= 0.5f;
        if (newState == oldState && !forcedReapply)
            return;
    }

    // The wave numbers keep a quantised value but hand the clamped one on.
    float stored = value;
    float applied = value;
    if (isClampedParameter(index))
    {
        stored = clamp01(value);
        applied = stored;
    }
    else if (isWaveNumber(index))
    {
        applied = clamp01(value);
        stored = (std::trunc(95.0f * applied) + 0.5f) / 95.0f;
    }
    record.setFloat(field.offset, stored);
    applyToSynth(index, applied);
}

float Dovrel::getParameter(VstInt32 index)
{
    if (index < 0 || index >= parameterCount || hasNoStorage(index))
        return 0.0f;
    if (index >= firstOption && index <= lastOption)
    {
        const auto found = controllerMap.extraEntries.find(optionKey(index));
        return found == controllerMap.extraEntries.end() ? 1.0f : static_cast<float>(found->second);
    }
    if (index >= DovrelParameterKeys::firstMatrixParameter &&
        index <= DovrelParameterKeys::lastMatrixParameter)
        return static_cast<float>(getParameterInt(index));
    const auto field = DovrelParameterKeys::instance().fieldOf(index);
    if (field.offset == DovrelParameterKeys::noField)
        return 0.0f;
    return record.getFloat(field.offset);
}

void Dovrel::setParameterInt(int index, int value)
{
    if (index < DovrelParameterKeys::firstMatrixParameter ||
        index > DovrelParameterKeys::lastMatrixParameter)
        return;
    record.setMatrixLine(index - DovrelParameterKeys::firstMatrixParameter + 1, value);
    applyToSynth(index, static_cast<float>(value));
}

int Dovrel::getParameterInt(int index)
{
    if (index < DovrelParameterKeys::firstMatrixParameter ||
        index > DovrelParameterKeys::lastMatrixParameter)
        return 0;
    return record.getMatrixLine(index - DovrelParameterKeys::firstMatrixParameter + 1);
}

// The hand-over of a parameter to the synthesis core: v is the value just stored (clamped
// where the parameter clamps; for the wave numbers the clamped value before quantising);
// whatever else a setter takes is read back from the record, so a setter always receives
// the current state of every value it combines. Route-changing setters only post their
// values; the render applies them at its next block boundary.
void Dovrel::applyToSynth(int32_t index, float v) noexcept
{
    namespace C = DovrelConversions;
    const auto value = [this](int32_t p)
    {
        const float stored = getParameter(p);
        return isLimitedOnHandOver(p) ? clamp01(stored) : stored;
    };
    const auto on = [this](int32_t p) { return getParameter(p) >= 0.5f; };
    if (isLimitedOnHandOver(index))
        v = clamp01(v);
    const auto currentTempo = static_cast<float>(tempo);

    const auto sendFilterCutoff = [&]
    { synth.setQxFilterCutoff(0, C::filterCutoffHz(value(17)) * C::fineFactor(value(18))); };
    const auto sendChorus = [&] {
        synth.setChorus(value(131), value(98), C::chorusDepth(value(97)), C::chorusRate(value(96)));
    };
    const auto sendDelayTime = [&](int side)
    {
        const bool synchronised = on(134);
        synth.setDelayTime(synchronised, side, C::delayTime(synchronised, value(132 + side)),
                           currentTempo);
    };
    const auto sendPolyMod = [&]
    { synth.setPolyModAmount(value(55), value(56), on(127), on(128), on(129)); };
    const auto oscBPitchMode = [&] { return on(114) ? 0 : (on(115) ? 3 : 1); };
    const auto sendPadRouting = [&]
    {
        synth.setPadMixerRouting(DovrelSynth::padCornerCode(0, value(157)),
                                 DovrelSynth::padCornerCode(1, value(158)),
                                 DovrelSynth::padCornerCode(2, value(159)),
                                 DovrelSynth::padCornerCode(3, value(160)), on(162), on(161));
    };
    const auto matrixLineAmount = [&](int line)
    { return DovrelSynth::matrixAmountFromParameter(line, value(145 + line)); };

    switch (index)
    {
    // Model 3 oscillators.
    case 0:
    case 2:
        synth.setOscShape(0, index == 0 ? 0 : 1, C::pulseWidth(v));
        break;
    case 1:
    case 4:
        synth.setOscCoarseTune(0, index == 1 ? 0 : 1, v);
        break;
    case 3:
        synth.setOscFineTune(0, 1, C::fineFactor(v));
        break;

    // QX wave oscillators A..D, three parameters each.
    case 5:
    case 8:
    case 11:
    case 14:
        synth.setOscShape(1, (index - 5) / 3, v);
        break;
    case 6:
    case 9:
    case 12:
    case 15:
        synth.setOscFineTune(1, (index - 6) / 3, C::fineFactor(v));
        break;
    case 7:
    case 10:
    case 13:
    case 16:
        synth.setOscCoarseTune(1, (index - 7) / 3, v);
        break;

    // Filters.
    case 17:
    case 18:
        sendFilterCutoff();
        break;
    case 19:
        synth.setFilterResonance(0, C::resonance(v));
        break;
    case 20:
        synth.setFilterEnvelopeAmount(C::filterEnvelopeAmount(v));
        break;
    case 21:
        synth.setFilterKeyboardTracking(C::keyTracking(v));
        break;
    case 22:
        synth.setQxFilterCutoff(1, C::qxFilterCutoffHz(v));
        break;
    case 23:
        synth.setFilterResonance(1, C::qxResonance(v));
        break;

    // ADSR pair: 24..27 the filter envelope (1), 28..31 the amplifier envelope (0).
    case 24:
    case 25:
    case 26:
    case 27:
    case 28:
    case 29:
    case 30:
    case 31:
    {
        const int envelope = index < 28 ? 1 : 0;
        switch ((index - 24) % 4)
        {
        case 0:
            synth.setEnvelopeAttack(envelope, C::attackMs(v));
            break;
        case 1:
            synth.setEnvelopeDecay(envelope, C::decayTableMs(v) / 4.0f);
            break;
        case 2:
            synth.setEnvelopeSustain(envelope, v);
            break;
        default:
            synth.setEnvelopeRelease(envelope, C::releaseTableMs(v) / 4.0f);
            break;
        }
        break;
    }

    // Four-point envelopes: levels and times alternate; envelope 1 has no level 4, and its
    // last parameter is the alternate time.
    case 32:
    case 33:
    case 34:
    case 35:
    case 36:
    case 37:
    case 38:
    case 39:
    case 40:
    case 41:
    case 42:
    case 43:
    case 44:
    case 45:
    case 46:
    case 47:
    case 48:
    case 49:
    case 50:
    {
        const int envelope = index < 42 ? 0 : 1;
        const int offset = index - (envelope == 0 ? 32 : 42);
        if (index == 50)
            synth.setEnvelopePointTime(1, 5, C::pointTimeMs(v));
        else if (offset % 2 == 0)
            synth.setEnvelopePointLevel(envelope, offset / 2, v);
        else
            synth.setEnvelopePointTime(envelope, (offset + 1) / 2, C::pointTimeMs(v));
        break;
    }

    // Global LFOs.
    case 51:
    case 52:
    case 53:
        synth.setLfoFrequency(index - 51, C::lfoRateHz(v), static_cast<float>(C::syncStep(v)));
        break;
    case 116:
        synth.setLfoSync(0, v >= 0.5f, currentTempo);
        break;
    case 120:
    case 121:
        synth.setLfoSync(index - 119, v >= 0.5f, currentTempo);
        break;
    case 117:
    case 118:
    case 119:
        synth.setLfoWaveform(on(117), on(118), on(119));
        break;

    // Wheel and poly modulation.
    case 54:
        synth.setWheelModAmount(v, value(104));
        break;
    case 104:
        synth.setWheelModAmount(value(54), v);
        synth.setWheel(v);
        break;
    case 122:
    case 123:
    case 124:
    case 125:
    case 126:
        synth.setWheelModRoutes(on(122), on(123), on(124), on(125), on(126), value(54), value(104));
        break;
    case 55:
    case 56:
    case 127:
    case 128:
    case 129:
        sendPolyMod();
        break;

    // Pad mixer, model 3 mixer, QX amplifier and pans.
    case 57:
    case 58:
        synth.setMixerPad(value(57), value(58));
        break;
    case 59:
        synth.setEnvelopeAmount(v);
        break;
    case 60:
        synth.setDov3MixerOscA(v);
        break;
    case 61:
        synth.setDov3MixerOscB(v);
        break;
    case 62:
        synth.setDov3MixerNoise(v);
        break;
    case 63:
        synth.setQxVcaLevel(v);
        break;

    // Chorus and delay.
    case 96:
    case 97:
    case 98:
    case 131:
        sendChorus();
        break;
    case 99:
        synth.setDelayFeedback(0, v);
        break;
    case 100:
        synth.setDelayFeedback(1, std::min(v, 0.99f));
        break;
    case 101:
        synth.setDelayDryWet(v);
        break;
    case 130:
        synth.setChorusSwitch(v >= 0.5f);
        break;
    case 132:
    case 133:
        sendDelayTime(index - 132);
        break;
    case 134:
        sendDelayTime(0);
        sendDelayTime(1);
        break;
    case 135:
        synth.setDelayEnabled(v >= 0.5f);
        break;

    // Performance controls.
    case 102:
        synth.setGlide(C::glideMs(v));
        break;
    case 103:
        // The voice manager itself turns the wheel position into -1..+1.
        synth.setPitchBend(v);
        break;
    case 105:
        synth.setAftertouch(v);
        break;
    case 106:
        synth.setOutputGain(C::outputGain(v));
        break;
    case 107:
        synth.setGeneralTune(C::generalTune(v));
        break;

    // Oscillator switches (the change-detecting ones only get here when their state moved,
    // or during a program re-apply).
    case 108:
    case 109:
        synth.setOscWaveSwitches(0, on(108), on(109), false);
        break;
    case 110:
        synth.setOscASync(v >= 0.5f);
        break;
    case 111:
    case 112:
    case 113:
        synth.setOscWaveSwitches(1, on(111), on(112), on(113));
        break;
    case 114:
        synth.refreshOscBPitch(oscBPitchMode());
        break;
    case 115:
        synth.setOscBKeyboardTracking(v >= 0.5f);
        synth.refreshOscBPitch(oscBPitchMode());
        break;

    // Voice manager and core switches.
    case 136:
        synth.setVoicesDetune(v);
        break;
    case 137:
        synth.setKeyboardHold(v >= 0.5f);
        break;
    case 138:
        synth.setReleaseSwitch(v >= 0.5f);
        break;
    case 139:
        synth.setGlideMode(v);
        break;
    case 140:
        synth.setLegato(v >= 0.5f);
        break;
    case 141:
        synth.setPlayMode(v >= 0.5f ? 1 : 0);
        break;
    case 142:
        synth.setReferenceTone(v >= 0.5f);
        break;
    case 143: // stored only
        break;
    case 144:
        synth.setPitchBendRange(static_cast<float>(C::pitchBendRange(v)));
        break;
    case 191:
        synth.setPlayModeValue(DovrelSynth::playModeFromChoice(C::truncToInt(v)));
        synth.setPlayMode(on(141) ? 1 : 0);
        break;
    case 192:
        synth.setVoiceCount(C::voiceCount(v));
        break;

    // Modulation matrix: amounts 145..155 and route codes 194..204 of lines 0..10. Lines 0
    // and 1 are scaled by the base amplitude of LFO units 1 and 2 instead of an amount.
    case 145:
    case 146:
        synth.setMatrixLfoLevel(index - 145, v);
        break;
    case 147:
    case 148:
    case 149:
    case 150:
    case 151:
    case 152:
    case 153:
    case 154:
    case 155:
    {
        const int line = index - 145;
        synth.setMatrixAmount(line, getParameterInt(194 + line),
                              DovrelSynth::matrixAmountFromParameter(line, v));
        break;
    }
    case 194:
    case 195:
    case 196:
    case 197:
    case 198:
    case 199:
    case 200:
    case 201:
    case 202:
    case 203:
    case 204:
    {
        const int line = index - 194;
        synth.setMatrixAmount(line, C::truncToInt(v), line < 2 ? 1.0f : matrixLineAmount(line));
        break;
    }

    // Model and routing switches.
    case 156:
        synth.setSynthMode(v < 0.5f ? 0 : C::truncToInt(v));
        break;
    case 157:
    case 158:
    case 159:
    case 160:
    case 161:
    case 162:
        sendPadRouting();
        break;
    case 163:
    case 164:
        synth.setFilterRouting(value(163) > 0.5f, value(164) > 0.5f);
        break;
    case 165:
        synth.setQxFilterToDov3Filter(v >= 0.5f);
        break;

    // Four-point envelope loops (mode, repeat for envelopes 0 and 1).
    case 166:
    case 168:
        synth.setEnvelopeLoopMode((index - 166) / 2, v);
        break;
    case 167:
    case 169:
        synth.setEnvelopeLoopRepeat((index - 167) / 2, v);
        break;

    // Pad-mixer envelope: five points as x/y pairs, five times, switch and loop.
    case 170:
    case 171:
    case 172:
    case 173:
    case 174:
    case 175:
    case 176:
    case 177:
    case 178:
    case 179:
    {
        const int point = (index - 170) / 2;
        synth.setMixerEnvelopePoint(point, value(170 + 2 * point), value(171 + 2 * point));
        break;
    }
    case 180:
    case 181:
    case 182:
    case 183:
    case 184:
        synth.setMixerEnvelopeTime(index - 180, C::mixerTimeMs(v));
        break;
    case 185:
        synth.setMixerEnvelopeOn(v > 0.5f);
        break;
    case 186:
        synth.setMixerEnvelopeLoopStart(v);
        break;
    case 187:
        synth.setMixerEnvelopeLoopEnd(v);
        break;
    case 188:
    case 189:
        synth.setModSourceMode(index - 187, v);
        break;
    case 190:
        synth.setFilterMode(static_cast<float>(C::truncToInt(v)));
        break;
    case 216:
        synth.setFootExpression(v > 0.5f);
        break;

    default:
        // 64..95 are the voice pans; 193 and 205..215 never arrive here (the store handles
        // or ignores them).
        if (index >= 64 && index <= 95)
            synth.setVoicePan(index - 64, v);
        break;
    }
}
} // namespace dovrel
