#include "engines/dovrel/plugin/Dovrel.h"

#include "engine_framework/BankTree.h"
#include "engine_framework/SessionPaths.h"
#include "engines/dovrel/plugin/DovrelRenderGuard.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace dovrel
{

// Polls the deferred-load flag on the message thread.
class Dovrel::LoadTimer final : public juce::Timer
{
public:
    explicit LoadTimer(Dovrel& instance)
        : owner(instance)
    {
    }
    ~LoadTimer() override { stopTimer(); }
    void timerCallback() override { owner.handlePendingLoad(); }

private:
    Dovrel& owner;
};

namespace
{
std::unique_ptr<SessionPaths> makeQxPaths()
{
    auto paths = std::make_unique<SessionPaths>("Velmora:Wavorium:DovrelQX", "DOVREL");
    paths->setRegistryKey("Software\\Velmora\\Wavorium\\DovrelQX",
                          "Your Dovrel is not correcty installed");
    paths->setBankFileType(".dovbank", "Dovrel Preset File (*.dovbank)|*.dovbank||");
    paths->setFileCodes(static_cast<uint32_t>(vstFourCC('V', 'd', 'o', 'v')),
                        static_cast<uint32_t>(vstFourCC('B', 'd', 'o', 'v')),
                        static_cast<uint32_t>(vstFourCC('a', 's', 'u', 'p')));
    return paths;
}

void copyText(char* dest, const char* source, size_t capacity) noexcept
{
    if (dest == nullptr || capacity == 0)
        return;
    std::snprintf(dest, capacity, "%s", source != nullptr ? source : "");
}

// Text buffers handed in through the VST 2 base are at least this large.
constexpr size_t baseTextCapacity = 256;
} // namespace

Dovrel::Dovrel(audioMasterCallback hostCallback, const SessionPaths* givenPaths)
    : AudioEffectX(hostCallback, 1, vstParameterCount)
{
    // Step 1: the base's answers (one input, two outputs, 'NoEf', version 1, replacing).
    setNumInputs(1);
    setNumOutputs(outputCount);
    setUniqueID(vstFourCC('N', 'o', 'E', 'f'));
    setEffectVersion(1);
    canProcessReplacing();

    // Steps 2 to 5.
    sustainReference = -1.0f;
    semitoneRatio = std::pow(2.0, 1.0 / 12.0);
    if (givenPaths == nullptr)
    {
        ownPaths = makeQxPaths();
        paths = ownPaths.get();
    }
    else
    {
        paths = givenPaths;
    }
    tree = std::make_unique<BankTree>(paths);
    tree->addListener(this);
    ownSampleRate = 44100.0f;

    // Step 6.
    if (hostCallback != nullptr)
    {
        setNumInputs(2);
        setNumOutputs(outputCount);
        canProcessReplacing();
        programsAreChunks();
        isSynth();
        hasClip(false);
        hasVu(false);
        setUniqueID(('D' << 16) | ('3' << 8) | 'E');
    }

    // Step 7.
    start();

    // Step 8: a missing map leaves the tables empty.
    readControllerMap();
    // Step 9 runs in every case, so that an instance without a controller map still has a
    // defined position and its first preset.
    finishConstruction();

    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
    {
        loadTimer = std::make_unique<LoadTimer>(*this);
        loadTimer->startTimer(loadTimerIntervalMs);
    }
}

void Dovrel::finishConstruction()
{
    midiSelect = false;
    clearLearnParameters();
    bankCount = tree->getNumBanks() + 1;
    currentBank = 0;
    currentSubBank = 0;
    currentPreset = 0;
    subBankCount = tree->getSubBankCount(0);
    presetCount = tree->getPresetCount(0, 0);
    setMenuField(DovrelParameterKeys::bankMenuParameter, 0, bankCount);
    setMenuField(DovrelParameterKeys::subBankMenuParameter, 0, subBankCount);
    setMenuField(DovrelParameterKeys::presetMenuParameter, 0, presetCount);
    record.setFloat(DovrelProgramRecord::midiChannelOffset, 0.0f);
    loadCurrentPreset();
}

Dovrel::~Dovrel()
{
    loadTimer.reset();
    if (controllerMap.changed)
        writeControllerMap();
    tree->removeListener(this);
    synth.release();
    tree.reset();
}

bool Dovrel::handlePendingLoad()
{
    if (!pendingLoad.exchange(false))
        return false;
    loadCurrentPreset();
    return true;
}

void Dovrel::requestDeferredLoad() noexcept
{
    pendingLoad.store(true);
}

// --- AudioEffectX operations -------------------------------------------------------------

void Dovrel::resume()
{
    wantEvents(1);
}

void Dovrel::setBlockSize(VstInt32 size)
{
    AudioEffectX::setBlockSize(size);
    ownBlockSize = size;
}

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
    copyText(name, record.getProgramName().c_str(), DovrelProgramRecord::programNameSize);
}

void Dovrel::getParameterLabel(VstInt32, char* label)
{
    copyText(label, " ", baseTextCapacity);
}

void Dovrel::getParameterDisplay(VstInt32 index, char* text)
{
    copyText(text, getParameterDisplay(static_cast<int>(index)), baseTextCapacity);
}

VstInt32 Dovrel::getChunk(void** data, bool)
{
    if (data == nullptr)
        return 0;
    *data = record.data();
    return static_cast<VstInt32>(DovrelProgramRecord::size);
}

VstInt32 Dovrel::setChunk(void*, VstInt32, bool)
{
    return 0;
}

bool Dovrel::getProgramNameIndexed(VstInt32, VstInt32 index, char* text)
{
    if (index >= 1 || index < 0)
        return false;
    copyText(text, record.getProgramName().c_str(), DovrelProgramRecord::programNameSize);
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

bool Dovrel::getEffectName(char* name)
{
    copyText(name, "Dovrel", kVstMaxEffectNameLen + 1);
    return true;
}

bool Dovrel::getProductString(char* text)
{
    copyText(text, "Dovrel", kVstMaxProductStrLen + 1);
    return true;
}

bool Dovrel::getVendorString(char* text)
{
    copyText(text, "Velmora", kVstMaxVendorStrLen + 1);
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
            ExclusiveSection exclusive(*this);
            std::memcpy(record.data(), ptr, DovrelProgramRecord::size);
            restoreFromRecord();
        }
        return 0;
    case -1:
        return identificationValue;
    default:
        return 0;
    }
}

void Dovrel::restoreFromRecord()
{
    // The path is "bank/sub-bank/preset": split it within the field; a part that is
    // missing is empty, and each part is cut to the name buffers.
    const std::string path = record.getPresetPath();
    std::string parts[3];
    size_t begin = 0;
    for (int i = 0; i < 3; ++i)
    {
        const size_t slash = i < 2 ? path.find('/', begin) : std::string::npos;
        if (begin <= path.size())
            parts[i] =
                path.substr(begin, slash == std::string::npos ? std::string::npos : slash - begin);
        if (slash == std::string::npos)
        {
            begin = path.size() + 1;
            continue;
        }
        begin = slash + 1;
    }
    for (auto& part : parts)
        if (part.size() > nameCapacity - 1)
            part.resize(nameCapacity - 1);
    currentBankName = savedBankName = parts[0];
    currentSubBankName = savedSubBankName = parts[1];
    currentPresetName = savedPresetName = parts[2];

    // The channel is made valid before the re-apply, so that parameter 193 takes it.
    const float channel = record.getFloat(DovrelProgramRecord::midiChannelOffset);
    auto c = std::isfinite(channel) && channel > -1.0f && channel < 17.0f
                 ? static_cast<int32_t>(channel)
                 : 0;
    if (c < 0 || c > 16)
        c = 0;
    record.setFloat(DovrelProgramRecord::midiChannelOffset, static_cast<float>(c));

    setProgram(0);

    if (c != midiChannel)
        synth.allNotesOff();
    midiChannel = c;
    record.setFloat(DovrelProgramRecord::midiChannelOffset, static_cast<float>(c));
}

VstInt32 Dovrel::canDo(char* text)
{
    if (text == nullptr)
        return kVstCanDoNo;
    for (const char* yes : {"receiveVstEvents", "receiveVstMidiEvent", "midiProgramNames"})
        if (std::strcmp(text, yes) == 0)
            return kVstCanDoYes;
    return kVstCanDoNo;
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
    if (index < 0 || index >= ControllerMap::parameterCount)
        return;
    auto& table = controllerMap;
    const int32_t old = table.controllerOfParameter[static_cast<size_t>(index)];
    if (old >= 0 && old < controllerCount)
    {
        for (auto& slot : table.parametersOfController[static_cast<size_t>(old)])
        {
            if (slot == index)
            {
                slot = ControllerMap::none;
                break;
            }
        }
    }
    if (controller >= 0 && controller < controllerCount)
    {
        for (auto& slot : table.parametersOfController[static_cast<size_t>(controller)])
        {
            if (slot == ControllerMap::none)
            {
                slot = index;
                break;
            }
        }
        table.controllerOfParameter[static_cast<size_t>(index)] = controller;
    }
    else
    {
        table.controllerOfParameter[static_cast<size_t>(index)] = ControllerMap::none;
    }
    table.changed = true;
}

int Dovrel::getAssignedController(int index)
{
    if (index < 0 || index >= ControllerMap::parameterCount)
        return -1;
    return controllerMap.controllerOfParameter[static_cast<size_t>(index)];
}

void Dovrel::addLearnParameter(int index)
{
    // From the 16th call on each index lands in the 16th entry, beyond the count.
    learnList[static_cast<size_t>(learnCount)] = index;
    if (learnCount < learnCountLimit)
        ++learnCount;
    learnFlag.store(true);
}

void Dovrel::clearLearnParameters()
{
    learnFlag.store(false);
    learnCount = 0;
    learnList.fill(0);
}

void Dovrel::clearAllControllers()
{
    controllerMap.clearAssignments();
    controllerMap.changed = true;
}

void Dovrel::clearController(int controller)
{
    if (controller < 0 || controller >= controllerCount)
        return;
    for (auto& slot : controllerMap.parametersOfController[static_cast<size_t>(controller)])
    {
        if (slot >= 0 && slot < ControllerMap::parameterCount)
            controllerMap.controllerOfParameter[static_cast<size_t>(slot)] = ControllerMap::none;
        slot = ControllerMap::none;
    }
    controllerMap.changed = true;
}

bool Dovrel::isParameterValid(int index)
{
    return ControllerMap::isSavedParameter(index);
}
} // namespace dovrel
