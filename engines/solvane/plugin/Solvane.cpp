// Solvane, engine A's plug-in instance, is written in five files. This one holds
// construction and teardown, the VST 2 face (dispatcher, sample rate and block size,
// setParameter and getParameter, programs, names, the chunk, host checks), controller
// assignment and the preset positions. The others:
//   SolvaneParameters.cpp  the parameter path: applyParameter and the command groups;
//   SolvaneAudio.cpp       the render, MIDI events, clock, tempo and program changes;
//   SolvanePresets.cpp     preset selection and loading, keys and the controller map;
//   SolvaneTexts.cpp       display texts.

#include "engines/solvane/plugin/Solvane.h"
#include "engine_framework/TextCopy.h"

#include "engine_framework/BankTree.h"
#include "engine_framework/ParameterValue.h"
#include "engine_framework/PresetPath.h"
#include "engines/solvane/plugin/SolvCurves.h"
#include "engines/solvane/synth/solvStepTables.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace solvane
{
namespace
{
// The learnable parameters have a line in the map file.
constexpr ControllerMap::Layout kControllerLayout{
    Solvane::kControllerMapParameters, -1, &SolvParameterTable::isLearnable, nullptr, false, false};

// A name field of 24 bytes from any text: at most 23 characters, always terminated.
void copyName(char (&to)[24], const std::string& from) noexcept
{
    copyText(to, sizeof to, from.c_str());
}

} // namespace

Solvane::Solvane(audioMasterCallback hostCallback)
    : EnginePlugin(hostCallback, {T::kHostParameterCount, T::kIndexCount, kControllerLayout})
    , SharedStore(this)
{
    std::memset(&program, 0, sizeof program);
    rate = 44100.0f;
    outputCount = 2;
    programCount = 1;

    if (hostCallback != nullptr)
        announceToHost();

    startSequence();
    // The first preset load sets the channel again from slot 24 (0: every channel).
    midiChannel = 15;

    // Until a preset loads (and for good when the store has no controller map) the
    // instance plays the default program, sent to the core whole.
    refreshCounts();
    {
        const ExclusiveSection section(guard);
        program.setDefault();
        program.slots[SolvProgram::kMidiChannelSlot] = 0.0f;
    }
    setProgramAndResend(0);
    programChange.startPolling(kLoadPollIntervalMs);

    if (readControllerMap() != 0)
        return;
    bankIndex = subBankIndex = presetIndex = 0;
    programChangePending = 0;
    learn.clearParameters();
    refreshCounts();
    if (loadPreset() != 0)
        return;
    // The last bank entry (the aggregated "All" bank), sub-bank 1, preset 69: each wrapped
    // to its count as a load wraps it, so that the stored fractions stay within 0..1.
    const auto wrap = [](int32_t n, int32_t count) { return n < count ? n : 0; };
    refreshCounts();
    bankIndex = std::max(0, bankCount - 1);
    subBankCount = tree != nullptr ? tree->getSubBankCount(bankIndex) : 0;
    subBankIndex = wrap(1, subBankCount);
    presetCount = tree != nullptr ? std::max(0, tree->getPresetCount(bankIndex, subBankIndex)) : 0;
    presetIndex = wrap(69, presetCount);
    program.slots[SolvProgram::kBankSlot] = PresetPosition::fraction(bankIndex, bankCount);
    program.slots[SolvProgram::kSubBankSlot] = PresetPosition::fraction(subBankIndex, subBankCount);
    program.slots[SolvProgram::kPresetSlot] = PresetPosition::fraction(presetIndex, presetCount);
    loadPreset();
}

Solvane::~Solvane()
{
    shutDown([this] { writeControllerMap(); }, [this] { core.releaseBuffers(); });
}

void Solvane::startSequence()
{
    rate = 44100.0f;
    command.voiceCount = outputCount;
    core.prepare(command);
    // Rendering starts even when the core could not be prepared: it then delivers nothing.
    started = true;
    command.rate = rate;
    send(SolvCommand::sampleRate);
    events.reset();
    programChangePending = 0;
    ramps.reset();
    tempo = kDefaultTempo;
    matrixOutputCord.fill(-1);
    matrixInputCord.fill(-1);
    renderActive = 0;
    resending = 0;
    lastWave.fill(0.0f);
    midiChannel = -1;
    // The core's default routing has these cords made.
    osc1Cord = osc2Cord = osc3Cord = noiseCord = externalCord = 1;
    lastClockFrame = -1;
    clockIntervalCount = clockIntervalNext = 0;
}

void Solvane::setSampleRate(float x)
{
    AudioEffectX::setSampleRate(x);
    const float newRate = x < 1.0f || !std::isfinite(x) ? 1.0f : x;
    // A rate class first met here has its step table built now, before renders are held off,
    // so that the core's change only looks it up.
    selectStepTable(newRate);
    const ExclusiveSection section(guard);
    rateChanging.store(1);
    rate = newRate;
    command.rate = rate;
    send(SolvCommand::sampleRate);
    rateChanging.store(0);
    // The render the change overtook is followed by one that silences and resets the core.
    renderActive = 1;
}

void Solvane::setHostBlockSize(VstInt32 size)
{
    setBlockSize(size);
}

void Solvane::holdVolumeCeiling() noexcept
{
    // The general level's curve ends at unity, and the library sits some 10 dB under it (room
    // for velocity): the Level knob at its end, with the chorus or delay mix and the resonance
    // at theirs, made a sound 21 dB louder than voiced. It now rises at most 6 dB above the
    // loaded program's own (twice its gain), half the loudness bound, the other half left to
    // the other knobs' ends. The program plays at its own level, which the ceiling never cuts;
    // a program stored silent still lets the level reach a quarter (-12 dB).
    constexpr float kHeadroom = 2.0f; // 6 dB
    constexpr float kLowestCeiling = 0.25f;
    volumeCeiling.store(
        std::max(kLowestCeiling, kHeadroom * SolvCurves::volume(storedValue(T::kVolume))),
        std::memory_order_relaxed);
}

float Solvane::volumeOf(float x) const noexcept
{
    return std::min(SolvCurves::volume(x), volumeCeiling.load(std::memory_order_relaxed));
}

void Solvane::setProgramAndResend(VstInt32 number)
{
    const ExclusiveSection section(guard);
    AudioEffectX::setProgram(number);
    holdVolumeCeiling();
    for (int32_t i = 0; i < T::kHostParameterCount; ++i)
        applyParameter(i, getParameter(i));
    resending = 1;
    for (int32_t i = 100; i < T::kIndexCount; ++i)
        applyParameter(i, getParameter(i));
    resending = 0;
}

bool Solvane::getProgramNameIndexed(VstInt32, VstInt32 index, char* text)
{
    if (index < 0 || index >= programCount || text == nullptr)
        return false;
    copyText(text, sizeof program.name, program.name);
    return true;
}

bool Solvane::copyProgram(VstInt32 destination)
{
    // One program: copying it onto itself leaves it as it is.
    return destination >= 0 && destination < programCount;
}

void Solvane::getParameterLabel(VstInt32, char* label)
{
    copyText(label, 2, " ");
}

void Solvane::getParameterName(VstInt32 index, char* text)
{
    // The caller's buffer holds 14 bytes at least.
    T::shortName(index, text, 14);
}

const char* Solvane::getParameterLongName(int index)
{
    T::longName(index, textBuffer, sizeof textBuffer);
    return textBuffer;
}

VstInt32 Solvane::setChunk(void* data, VstInt32 byteSize, bool)
{
    if (data == nullptr || byteSize < 0)
        return 1;
    {
        const ExclusiveSection section(guard);
        program.setDefault();
        const SolvProgram before = program;
        const auto size = static_cast<size_t>(std::min(byteSize, kChunkSize));
        std::memcpy(&program, data, size);
        admitValues(program, before);
        // The texts may come without their terminators.
        program.path[sizeof program.path - 1] = 0;
        program.name[sizeof program.name - 1] = 0;
        splitProgramPath();
        std::memcpy(rememberedBankName, bankName, sizeof bankName);
        std::memcpy(rememberedSubBankName, subBankName_, sizeof subBankName_);
        std::memcpy(rememberedPresetName, presetName_, sizeof presetName_);
    }
    setProgramAndResend(0);
    return 0;
}

// A chunk's or a preset text's values pass the check a host's parameter change passes: a
// normalised parameter within 0..1, any other a finite code. A value the check refuses (NaN,
// or an infinite code) leaves the slot as the program before had it. Slots no parameter
// reads keep their bytes; so does every value a valid chunk or text holds.
void Solvane::admitValues(SolvProgram& record, const SolvProgram& before) noexcept
{
    for (int32_t i = 0; i < T::kIndexCount; ++i)
    {
        const int32_t s = T::slotOf(i);
        if (s < 0)
            continue;
        float value = record.slots[s];
        record.slots[s] = ParameterValue::admit(value, isNormalised(i)) ? value : before.slots[s];
    }
}

void Solvane::splitProgramPath() noexcept
{
    const auto parts = PresetPath::split(std::string(program.path), sizeof bankName);
    copyName(bankName, parts.bank);
    copyName(subBankName_, parts.subBank);
    copyName(presetName_, parts.preset);
}

bool Solvane::getOutputProperties(VstInt32 index, VstPinProperties* properties)
{
    if (index < 0 || index >= outputCount || properties == nullptr)
        return false;
    std::snprintf(properties->label, sizeof properties->label, "solvane %1d",
                  static_cast<int>(index + 1));
    properties->flags = index < 2 ? 3 : 1;
    return true;
}

namespace
{
bool hostTextIs(AudioEffectX& effect, bool vendor, const char* expected, bool prefix = false)
{
    char text[kVstMaxVendorStrLen + 1] = {};
    const bool answered =
        vendor ? effect.getHostVendorString(text) : effect.getHostProductString(text);
    if (!answered)
        return false;
    return prefix ? std::strncmp(text, expected, std::strlen(expected)) == 0
                  : std::strcmp(text, expected) == 0;
}
} // namespace

bool Solvane::isHostFxpansion()
{
    return hostTextIs(*this, true, "FXpansion Audio");
}

bool Solvane::isHostProTools()
{
    return hostTextIs(*this, false, "ProTools");
}

bool Solvane::isHostDigitalPerformer()
{
    return hostTextIs(*this, false, "DigitalPerformer");
}

bool Solvane::isHostLogic()
{
    char text[kVstMaxProductStrLen + 1] = {};
    if (!getHostProductString(text))
        return false;
    return text[0] == 0 || std::strncmp(text, "Logic", 5) == 0;
}

bool Solvane::isHostVelmoraAudioUnit()
{
    return hostTextIs(*this, true, "VelmoraAudioUnit");
}

// ---------------------------------------------------------------------------------------
// Bank position

void Solvane::refreshCounts() noexcept
{
    bankCount = tree != nullptr ? tree->getNumBanks() + 1 : 0;
    subBankCount = tree != nullptr ? tree->getSubBankCount(bankIndex) : 0;
    presetCount = tree != nullptr ? std::max(0, tree->getPresetCount(bankIndex, subBankIndex)) : 0;
}

void Solvane::setPositionCounts(int32_t banks, int32_t subBanks, int32_t presets) noexcept
{
    bankCount = banks;
    subBankCount = subBanks;
    presetCount = presets;
}

std::string Solvane::subBankName(int32_t bank, int32_t subBank) const
{
    if (tree == nullptr)
        return "Error";
    return tree->getSubBankName(bank < 0 ? bankIndex : bank, subBank);
}

std::string Solvane::presetName(int32_t bank, int32_t subBank, int32_t preset) const
{
    if (tree == nullptr)
        return "Error";
    return tree->getPresetName(bank < 0 ? bankIndex : bank, subBank < 0 ? subBankIndex : subBank,
                               preset);
}

void Solvane::relocateByNames()
{
    if (tree == nullptr)
        return;
    const int32_t banks = tree->getNumBanks() + 1;
    for (int32_t b = 0; b < banks; ++b)
    {
        if (tree->getBankName(b) != rememberedBankName)
            continue;
        for (int32_t s = 0; s < tree->getSubBankCount(b); ++s)
        {
            if (tree->getSubBankName(b, s) != rememberedSubBankName)
                continue;
            for (int32_t p = 0; p < tree->getPresetCount(b, s); ++p)
                if (tree->getPresetName(b, s, p) == rememberedPresetName)
                {
                    bankIndex = b;
                    subBankIndex = s;
                    presetIndex = p;
                    refreshCounts();
                    return;
                }
        }
    }
}

const char* Solvane::writeText(const char* format, ...) noexcept
{
    va_list args;
    va_start(args, format);
    std::vsnprintf(textBuffer, sizeof textBuffer, format, args);
    va_end(args);
    return textBuffer;
}

} // namespace solvane
