// Hl70, engine C's plug-in instance, is written in five files. This one holds construction
// and teardown, the VST 2 face, the chunk and the program, controller assignment. Message
// thread unless said otherwise. The others:
//   Hl70Mapping.cpp  setParameter, getParameter and the command groups they send;
//   Hl70Texts.cpp    display texts and long names;
//   Hl70Audio.cpp    the render, MIDI events, controllers and the deferred preset load;
//   Hl70Presets.cpp  the default program, preset selection and loading, keys, the map.

#include "engines/hl70/plugin/Hl70.h"
#include "engine_framework/TextCopy.h"

#include "engine_framework/BankTree.h"
#include "engines/hl70/synth/hl70StepTables.h"

#include <cstdio>
#include <cstring>

namespace hl70
{
namespace
{
using Table = Hl70ParameterTable;

// Every valid index has a line in the map file.
constexpr ControllerMap::Layout kControllerLayout{
    Table::kIndexCount, -1, &Table::isParameterValid, nullptr, false, false};

} // namespace

Hl70::Hl70(audioMasterCallback hostCallback, std::unique_ptr<Hl70CoreLink> coreLink)
    : EnginePlugin(hostCallback, {T::kHostParameterCount, T::kIndexCount, kControllerLayout})
    , SharedStore(this)
    , core(coreLink != nullptr ? std::move(coreLink) : std::make_unique<Hl70OwnCore>())
{
    if (hostCallback != nullptr)
        announceToHost();
    start();

    // Without a controller map or a first preset the instance still starts on a known
    // program: the default one, sent to the core.
    bool loaded = false;
    if (loadControllerMap() == 0)
    {
        presetPosition.bank = presetPosition.subBank = presetPosition.preset = 0;
        refreshCounts();
        if (loadPreset() == 0)
        {
            loaded = true;
            // The start-up preset: the last bank slot (the "All" bank), sub-bank 8,
            // preset 19, each wrapped by the load when the store holds fewer.
            presetPosition.bank = presetPosition.bankCount - kStartBankFromEnd;
            presetPosition.subBank = kStartSubBank;
            presetPosition.preset = kStartPreset;
            const int32_t subBanks =
                tree != nullptr ? tree->getSubBankCount(presetPosition.bank) : 0;
            const int32_t presets =
                tree != nullptr ? tree->getPresetCount(presetPosition.bank, presetPosition.subBank)
                                : 0;
            program.values[T::kFloatBankMenu] =
                PresetPosition::fraction(presetPosition.bank, presetPosition.bankCount);
            program.values[T::kFloatSubBankMenu] =
                PresetPosition::fraction(presetPosition.subBank, subBanks);
            program.values[T::kFloatPresetMenu] =
                PresetPosition::fraction(presetPosition.preset, presets);
            loadPreset();
        }
    }
    endConstruction(loaded, [this] { setDefaultProgram(); });
}

Hl70::~Hl70()
{
    shutDown([this] { saveControllerMap(); }, [this] { core->release(); });
}

void Hl70::start()
{
    ownSampleRate = 44100.0f;
    record.count = 2;
    core->prepare(record);
    record.rate = ownSampleRate;
    send(Hl70Command::sampleRate);
    started = true;
    events.reset();
    programChange.disarm();
    ramps.reset();
    tempo = kDefaultTempo;
    hostTempo = kDefaultTempo;
    for (auto& r : routing)
    {
        r = Routing{};
        r.lineInput.fill(-1);
        r.lineSource.fill(-1);
    }
    patchVoiceCount.fill(0);
    for (auto& list : patchVoices)
        list.fill(-1);
    renderInterrupted = false;
}

void Hl70::setSampleRate(float rate)
{
    AudioEffectX::setSampleRate(rate);
    const float newRate = rate >= 1.0f ? rate : 1.0f;
    // A rate band first met here has its steps built now, before renders are held off, so that
    // the core's change only selects them.
    hl70StepTables::prepareForRate(newRate);
    const ExclusiveSection section(guard);
    ownSampleRate = newRate;
    record.rate = ownSampleRate;
    send(Hl70Command::sampleRate);
}

void Hl70::setProgram(VstInt32 number)
{
    // One program only: any other number is ignored.
    if (number != 0)
        return;
    const ExclusiveSection section(guard);
    AudioEffectX::setProgram(0);
    // Every voice ends up with every parameter of the block it plays, sent after the
    // patch-to-voice table is rebuilt: TRAPPE_MULTI (2089) re-sends all patch parameters
    // over the table, whatever its value. So the patch parameters are not sent before it
    // (over the table of the previous program) nor after each of the eight patch numbers,
    // which would send them ten times over with the same end state.
    for (int32_t i = T::kGlobalsBase; i <= T::kGlobalsEnd; ++i)
        resend(i);
    rebuildPatchTable();
    for (int32_t i = T::kNumPatchVoice1 + kVoices; i <= T::kLastIndex; ++i)
        resend(i);
}

void Hl70::setProgramName(char* name)
{
    if (name == nullptr)
        return;
    char* field = program.name();
    std::memset(field, 0, Hl70Program::kMaxNameLength + 1);
    std::strncpy(field, name, Hl70Program::kMaxNameLength);
}

void Hl70::getProgramName(char* name)
{
    copyText(name, Hl70Program::kMaxNameLength + 1, program.name());
}

bool Hl70::getProgramNameIndexed(VstInt32, VstInt32 index, char* text)
{
    if (index != 0 || text == nullptr)
        return false;
    copyText(text, Hl70Program::kMaxNameLength + 1, program.name());
    return true;
}

bool Hl70::copyProgram(VstInt32 destination)
{
    // The one program is its own copy.
    return destination == 0;
}

void Hl70::getParameterLabel(VstInt32, char* label)
{
    copyText(label, 2, " ");
}

void Hl70::getParameterDisplay(VstInt32, char* text)
{
    copyText(text, 1, "");
}

void Hl70::getParameterName(VstInt32 index, char* text)
{
    T::shortName(index, text, 8);
}

VstInt32 Hl70::setChunk(void* data, VstInt32 byteSize, bool)
{
    if (data == nullptr || byteSize <= 0)
        return 0;
    const ExclusiveSection section(guard);
    const auto size = static_cast<size_t>(byteSize < kChunkSize ? byteSize : kChunkSize);
    std::memcpy(&program, data, size);
    // The texts may come without their terminators: the path ends within its field and
    // the name within its 49 characters.
    program.path()[Hl70Program::kPathSize - 1] = 0;
    program.name()[Hl70Program::kMaxNameLength] = 0;
    splitProgramPath();
    presetPosition.rememberNames();
    setProgram(0);
    return 0;
}

bool Hl70::getOutputProperties(VstInt32 index, VstPinProperties* properties)
{
    if (index < 0 || index >= 2 || properties == nullptr)
        return false;
    copyText(properties->label, sizeof properties->label, "HL-70");
    properties->flags = kVstPinIsActive | kVstPinIsStereo;
    return true;
}

} // namespace hl70
