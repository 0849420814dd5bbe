// Dovrel: the parameter store. setParameter keeps each value in its field of the program
// record by the storage rule of its row in the parameter table (clamped and quantised
// values, change-detecting switches, the MIDI channel, the route codes, the menu positions
// and the display options), then hands the parameter to applyToSynth, the one place where
// stored values reach the synthesis core: through the setter its row names.

#include "engines/dovrel/plugin/Dovrel.h"

#include "engine_framework/LiveParameter.h"

#include "engine_framework/ParameterValue.h"

#include "engines/dovrel/plugin/DovrelParameterTable.h"

#include <cmath>

namespace dovrel
{

namespace
{
using Storage = DovrelParameterInfo::Storage;

float clamp01(float v) noexcept
{
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}
} // namespace

const char* Dovrel::optionKey(int32_t index) const noexcept
{
    if (index < DovrelParameter::firstOption || index > DovrelParameter::lastOption)
        return nullptr;
    return DovrelParameterTable::at(index).key;
}

void Dovrel::setParameter(VstInt32 index, float value)
{
    // From the model switch on, the parameters carry models, route codes, counts and menus.
    if (!ParameterValue::admit(value, index >= 0 && index < DovrelParameter::synthMode))
        return;
    if (index < 0 || index >= parameterCount || !std::isfinite(value))
        return;
    // The display options live in the controller map, apart from the sound: they are kept
    // on the caller's thread. Everything else reaches the synthesis core, which belongs to
    // the render: a thread that does not own it posts the change. With no audio running it
    // is taken at once.
    const auto storage = DovrelParameterTable::at(index).storage;
    if (storage == Storage::option || storage == Storage::none)
        return storeParameter(index, value);
    LiveParameter::change(guard, inbox, index, value,
                          [this](int32_t i, float v) noexcept { storeParameter(i, v); });
}

void Dovrel::storeParameter(int32_t index, float value) noexcept
{
    const auto& row = DovrelParameterTable::at(index);
    const auto field = DovrelParameterKeys::instance().fieldOf(index);

    switch (row.storage)
    {
    case Storage::none:
        return;
    case Storage::option:
        controllerMap.extraEntries[optionKey(index)] = value > 0.5f ? 1 : 0;
        controllerMap.changed = true;
        return;
    case Storage::matrixLine:
    {
        const double v = std::trunc(static_cast<double>(value));
        const auto code = v > 2147483647.0    ? 2147483647
                          : v < -2147483647.0 ? -2147483647
                                              : static_cast<int32_t>(v);
        setParameterInt(index, code);
        return;
    }
    case Storage::midiChannel:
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
    case Storage::menu:
        record.setFloat(field.offset, value);
        applySelection(index - DovrelParameter::fichierMenu);
        return;
    case Storage::changeDetectingSwitch:
    {
        const bool newState = value >= 0.5f;
        const bool oldState = record.getFloat(field.offset) >= 0.5f;
        if (newState == oldState && !forcedReapply)
            return;
        break;
    }
    case Storage::plain:
    case Storage::limited:
    case Storage::clamped:
    case Storage::waveNumber:
        break;
    }

    // The wave numbers keep a quantised value but hand the clamped one on.
    float stored = value;
    float applied = value;
    if (row.storage == Storage::clamped)
    {
        stored = clamp01(value);
        applied = stored;
    }
    else if (row.storage == Storage::waveNumber)
    {
        applied = clamp01(value);
        stored = (std::trunc(95.0f * applied) + 0.5f) / 95.0f;
    }
    record.setFloat(field.offset, stored);
    applyToSynth(index, applied);
}

float Dovrel::storedValue(int32_t index) noexcept
{
    if (index < 0 || index >= parameterCount)
        return 0.0f;
    const auto storage = DovrelParameterTable::at(index).storage;
    if (storage == Storage::none)
        return 0.0f;
    if (storage == Storage::option)
    {
        const auto found = controllerMap.extraEntries.find(optionKey(index));
        return found == controllerMap.extraEntries.end() ? 1.0f : static_cast<float>(found->second);
    }
    if (storage == Storage::matrixLine)
        return static_cast<float>(getParameterInt(index));
    const auto field = DovrelParameterKeys::instance().fieldOf(index);
    if (field.offset == DovrelParameterKeys::noField)
        return 0.0f;
    return record.getFloat(field.offset);
}

void Dovrel::setParameterInt(int index, int value)
{
    if (index < DovrelParameter::firstMatrixLine || index > DovrelParameter::lastMatrixLine)
        return;
    record.setMatrixLine(index - DovrelParameter::firstMatrixLine + 1, value);
    applyToSynth(index, static_cast<float>(value));
}

int Dovrel::getParameterInt(int index)
{
    if (index < DovrelParameter::firstMatrixLine || index > DovrelParameter::lastMatrixLine)
        return 0;
    return record.getMatrixLine(index - DovrelParameter::firstMatrixLine + 1);
}

// v is the value just stored (clamped where the parameter clamps; for the wave numbers the
// clamped value before quantising). Parameters without a setter are stored only.
void Dovrel::applyToSynth(int32_t index, float v) noexcept
{
    const auto& row = DovrelParameterTable::at(index);
    if (row.setter == nullptr)
        return;
    if (row.storage == Storage::limited)
        v = clamp01(v);
    row.setter(DovrelHandOver(*this, synth, static_cast<float>(tempo)), row, v);
}
} // namespace dovrel
