// Dovrel: the parameter store. setParameter keeps each value in its field of the program
// record (with the storage rules of the parameter set: clamped and quantised values,
// change-detecting switches, the MIDI channel, the route codes, the menu positions and the
// display options), then hands the parameter to applyToSynth, the one place where stored
// values reach the synthesis core.

#include "Dovrel.h"

#include <cmath>
#include <cstdio>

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

bool hasNoStorage(int32_t index) noexcept
{
    return index == 205 || (index >= 209 && index <= 215);
}

constexpr int32_t firstOption = 217;
constexpr int32_t lastOption = 220;
constexpr const char* optionKeys[] = {"ANIM_ON", "RESIZE_ON", "POPUP_WHEN_CLIC", "POPUP_WHEN_OVER"};

// The general volume's gain table (0 to 3 over four steps).
constexpr float volumeTable[] = {0.0f, 0.25f, 0.5f, 1.0f, 3.0f};
constexpr int32_t voiceCounts[] = {1, 2, 3, 4, 5, 6, 7, 8, 16, 32};

float interpolate(const float* table, int steps, float v) noexcept
{
    if (v < 0.0f)
        return table[0];
    if (v >= 1.0f)
        return table[steps];
    const float scaled = static_cast<float>(steps) * v;
    const auto k = static_cast<int>(scaled);
    const float f = scaled - static_cast<float>(k);
    return (1.0f - f) * table[k] + f * table[k + 1];
}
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

    float stored = value;
    if (isClampedParameter(index))
        stored = clamp01(value);
    else if (isWaveNumber(index))
        stored = (std::trunc(95.0f * clamp01(value)) + 0.5f) / 95.0f;
    record.setFloat(field.offset, stored);
    applyToSynth(index);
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
    applyToSynth(index);
}

int Dovrel::getParameterInt(int index)
{
    if (index < DovrelParameterKeys::firstMatrixParameter ||
        index > DovrelParameterKeys::lastMatrixParameter)
        return 0;
    return record.getMatrixLine(index - DovrelParameterKeys::firstMatrixParameter + 1);
}

// The hand-over of stored values to the synthesis core. The parameters whose core setters
// exist are applied here; the full fan-out of the parameter set (oscillators, filters,
// envelopes, LFOs, matrix, effects, routing) joins this switch, one case per parameter,
// reading the stored values it needs from the record.
void Dovrel::applyToSynth(int32_t index) noexcept
{
    const auto value = [this](int32_t p) { return getParameter(p); };
    switch (index)
    {
    case 103:
        synth.setPitchBend(2.0f * value(103) - 1.0f);
        break;
    case 104:
        synth.setWheel(value(104));
        break;
    case 105:
        synth.setPressure(value(105));
        break;
    case 106:
        synth.setOutputGain(interpolate(volumeTable, 4, value(106)));
        break;
    case 130:
        synth.setChorusSwitch(value(130) >= 0.5f);
        break;
    case 135:
        synth.setDelaySwitch(value(135) >= 0.5f);
        break;
    case 141:
        synth.setPlayMode(value(141) >= 0.5f ? 1 : 0);
        break;
    case 142:
        synth.setReferenceTone(value(142) >= 0.5f);
        break;
    case 191:
        synth.setPlayModeValue(
            DovrelSynth::playModeFromChoice(static_cast<int>(std::trunc(value(191)))));
        synth.setPlayMode(value(141) >= 0.5f ? 1 : 0);
        break;
    case 192:
    {
        // The index is bounded to the ten voice counts.
        const float v = value(192);
        const int choice = v <= 0.0f ? 0 : (v >= 9.0f ? 9 : static_cast<int>(v));
        synth.setVoiceCount(voiceCounts[choice]);
        break;
    }
    default:
        break;
    }
}

void Dovrel::getParameterName(VstInt32 index, char* text)
{
    if (text == nullptr)
        return;
    // The short names come with the parameter set; until then every parameter answers
    // the generic form.
    std::snprintf(text, 16, "Param %d", static_cast<int>(index));
}

const char* Dovrel::getParameterLongName(int index)
{
    textBuffer[0] = 0;
    (void)index;
    return textBuffer;
}

const char* Dovrel::getParameterDisplay(int index)
{
    textBuffer[0] = 0;
    if (index >= 0 && index <= DovrelParameterKeys::lastKeyedParameter)
        std::snprintf(textBuffer, sizeof(textBuffer), "%.2f",
                      static_cast<double>(getParameter(index)));
    return textBuffer;
}
