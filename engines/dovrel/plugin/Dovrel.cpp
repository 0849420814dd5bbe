// Dovrel, engine E's plug-in instance, is written in five files. This one holds construction
// and teardown, the VST 2 face (programs, names, labels, output properties, vendor calls),
// the restore from a program record and controller assignment. The others:
//   DovrelParameters.cpp      setParameter, getParameter and the store's way to the core;
//   DovrelParameterTexts.cpp  parameter names and display texts;
//   DovrelAudio.cpp           start, the render, MIDI events and program changes;
//   DovrelPresets.cpp         preset selection and loading, record keys, controller map and ramps.
// The parameter table itself is DovrelParameterTable.cpp.

#include "engines/dovrel/plugin/Dovrel.h"
#include "engine_framework/TextCopy.h"
#include "engines/dovrel/plugin/DovrelConversions.h"
#include "engines/dovrel/plugin/dovrelLib.h"

#include "engine_framework/BankTree.h"
#include "engine_framework/PresetPath.h"
#include "engine_framework/SessionPaths.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace dovrel
{

namespace
{
// Text buffers handed in through the VST 2 base are at least this large.
constexpr size_t baseTextCapacity = 256;
} // namespace

Dovrel::Dovrel(audioMasterCallback hostCallback, const SessionPaths* givenPaths)
    : EnginePlugin(hostCallback,
                   {vstParameterCount, parameterCount, DovrelParameterTable::controllerLayout()})
{
    // The base's answers (one input, two outputs, 'NoEf', version 1, replacing); a host
    // callback below turns them into an instrument's.
    setNumInputs(1);
    setNumOutputs(outputCount);
    setUniqueID(vstFourCC('N', 'o', 'E', 'f'));
    setEffectVersion(1);
    canProcessReplacing();

    // Without store settings of its own the instance uses the QX model's.
    sustainReference = -1.0f;
    semitoneRatio = std::pow(2.0, 1.0 / 12.0);
    if (givenPaths == nullptr)
    {
        ownPaths = makeDovrelSessionPaths(DovrelModel::modelQX);
        paths = ownPaths.get();
    }
    else
    {
        paths = givenPaths;
    }
    tree = std::make_unique<BankTree>(paths);
    tree->addListener(this);
    ownSampleRate = 44100.0f;

    // Only a real host sees the instance as a synthesizer with chunks.
    if (hostCallback != nullptr)
        announceToHost();

    // The synthesis core takes its memory before anything can play.
    start();

    // A missing controller map leaves the tables empty.
    readControllerMap();
    // This runs in every case, so that an instance without a controller map still has a
    // defined position and its first preset.
    finishConstruction();

    programChange.startPolling(kLoadPollIntervalMs);
}

void Dovrel::finishConstruction()
{
    programChange.disarm();
    clearLearnParameters();
    presetPosition.bankCount = tree->getNumBanks() + 1;
    presetPosition.bank = 0;
    presetPosition.subBank = 0;
    presetPosition.preset = 0;
    presetPosition.subBankCount = tree->getSubBankCount(0);
    presetPosition.presetCount = tree->getPresetCount(0, 0);
    setMenuField(DovrelParameterKeys::bankMenuParameter, 0, presetPosition.bankCount);
    setMenuField(DovrelParameterKeys::subBankMenuParameter, 0, presetPosition.subBankCount);
    setMenuField(DovrelParameterKeys::presetMenuParameter, 0, presetPosition.presetCount);
    record.setFloat(DovrelProgramRecord::midiChannelOffset, 0.0f);
    loadCurrentPreset();
}

Dovrel::~Dovrel()
{
    programChange.stopPolling();
    if (controllerMap.changed)
        writeControllerMap();
    tree->removeListener(this);
    synth.release();
    tree.reset();
}

// --- AudioEffectX operations -------------------------------------------------------------

void Dovrel::setParameterAutomated(VstInt32 index, float value)
{
    setParameter(index, value);
    if (index >= 0 && index <= lastAutomatedParameter && getAudioMaster() != nullptr)
        callHost(audioMasterAutomate, index, 0, nullptr, value);
}

void Dovrel::setProgram(VstInt32 program)
{
    if (program != 0)
        return;
    curProgram = 0;
    forcedReapply = true;
    for (int32_t p = 0; p <= DovrelParameterKeys::midiChannelParameter; ++p)
        setParameter(p, getParameter(p));
    for (int32_t p = DovrelParameterKeys::firstMatrixParameter;
         p <= DovrelParameterKeys::lastMatrixParameter; ++p)
        setParameterInt(p, getParameterInt(p));
    forcedReapply = false;
}

void Dovrel::setProgramName(char* name)
{
    record.setProgramName(name != nullptr ? name : "");
}

void Dovrel::getProgramName(char* name)
{
    copyText(name, DovrelProgramRecord::programNameSize, record.getProgramName().c_str());
}

void Dovrel::getParameterLabel(VstInt32, char* label)
{
    copyText(label, baseTextCapacity, " ");
}

void Dovrel::getParameterDisplay(VstInt32 index, char* text)
{
    copyText(text, baseTextCapacity, getParameterDisplay(static_cast<int>(index)));
}

VstInt32 Dovrel::setChunk(void*, VstInt32, bool)
{
    return 0;
}

bool Dovrel::getProgramNameIndexed(VstInt32, VstInt32 index, char* text)
{
    if (index >= 1 || index < 0)
        return false;
    copyText(text, DovrelProgramRecord::programNameSize, record.getProgramName().c_str());
    return true;
}

bool Dovrel::copyProgram(VstInt32 destination)
{
    // The single program is its own copy.
    return destination == 0;
}

bool Dovrel::getOutputProperties(VstInt32 index, VstPinProperties* properties)
{
    if (index < 0 || index >= outputCount || properties == nullptr)
        return false;
    std::snprintf(properties->label, sizeof(properties->label), "Dovrel %1d",
                  static_cast<int>(index + 1));
    properties->flags = kVstPinIsActive | kVstPinIsStereo;
    return true;
}

VstIntPtr Dovrel::vendorSpecific(VstInt32 selector, VstIntPtr, void* ptr, float command)
{
    if (selector != vendorSelector)
        return 0;
    const auto code = static_cast<int>(command);
    switch (code)
    {
    case 0:
        return 1;
    case 1:
        if (ptr == nullptr)
            return 0;
        *static_cast<void**>(ptr) = record.data();
        return static_cast<VstIntPtr>(DovrelProgramRecord::size);
    case 2:
        if (ptr == nullptr)
            return 0;
        {
            ExclusiveSection exclusive(guard);
            std::memcpy(record.data(), ptr, DovrelProgramRecord::size);
            restoreFromRecord();
            synth.settleWhileNoRender();
        }
        return 0;
    case -1:
        return identificationValue;
    default:
        return 0;
    }
}

void Dovrel::holdOutputGainCeiling() noexcept
{
    // The volume curve rises 9.5 dB above unity over its last quarter, and the libraries
    // balance their sounds with it from a gain of 0.21 up: at its top a quiet-set sound came
    // out 23 dB louder than voiced. A program stored silent still lets the volume reach 0.25.
    // The bound is 12 dB of loudness; the gain stops 4 dB short of it, as much as a sound's
    // loudest moment moves from one playing to the next (a self-oscillating filter's carried
    // state, a mono voice's retrigger) and as the other knobs at their ends add to it: at 11.0
    // dB of gain a self-oscillating sound measured 13.8 dB louder, and a brass chord with every
    // knob at 1 14.3 dB.
    constexpr float kHeadroom = 2.512f; // 8.0 dB
    constexpr float kLowestCeiling = 0.25f;
    const float stored = DovrelConversions::outputGain(storedValue(DovrelParameter::volumeGeneral));
    outputGainCeiling.store(std::max(kLowestCeiling, kHeadroom * stored),
                            std::memory_order_relaxed);
}

void Dovrel::restoreFromRecord()
{
    const auto parts = PresetPath::split(record.getPresetPath(), nameCapacity);
    presetPosition.bankName = presetPosition.rememberedBankName = parts.bank;
    presetPosition.subBankName = presetPosition.rememberedSubBankName = parts.subBank;
    presetPosition.presetName = presetPosition.rememberedPresetName = parts.preset;

    // The channel is made valid before the re-apply, so that parameter 193 takes it.
    const float channel = record.getFloat(DovrelProgramRecord::midiChannelOffset);
    auto c = std::isfinite(channel) && channel > -1.0f && channel < 17.0f
                 ? static_cast<int32_t>(channel)
                 : 0;
    if (c < 0 || c > 16)
        c = 0;
    record.setFloat(DovrelProgramRecord::midiChannelOffset, static_cast<float>(c));

    holdOutputGainCeiling();
    setProgram(0);

    if (c != midiChannel)
        synth.allNotesOff();
    midiChannel = c;
    record.setFloat(DovrelProgramRecord::midiChannelOffset, static_cast<float>(c));
}

VstInt32 Dovrel::getMidiProgramName(VstInt32, MidiProgramName*)
{
    return -1;
}

VstInt32 Dovrel::getCurrentMidiProgram(VstInt32, MidiProgramName*)
{
    return -1;
}

bool Dovrel::setViewPosition(VstInt32, VstInt32)
{
    return true;
}

// --- VstInstInterface: controller assignment and learn ---------------------------------------

void Dovrel::assignController(int index, int controller)
{
    learn.assign(index, controller);
}

int Dovrel::getAssignedController(int index)
{
    return learn.assignedController(index);
}

void Dovrel::addLearnParameter(int index)
{
    learn.addParameter(index);
}

void Dovrel::clearLearnParameters()
{
    learn.clearParameters();
}

void Dovrel::clearAllControllers()
{
    learn.clearAll();
}

void Dovrel::clearController(int controller)
{
    learn.clearController(controller);
}

bool Dovrel::isParameterValid(int index)
{
    return controllerMap.isSavedParameter(index);
}
} // namespace dovrel
