/*
 * Forwards the player's calls to one engine object and gives 0, false, an empty string or no
 * action while none is loaded. Parameter calls first turn a performance index into an engine
 * parameter through a table of atomic entries, while name calls receive the engine's text in a
 * fixed buffer. For audio, render cuts the host block into sub-blocks and sends the events due in
 * each one before the engine renders it. On the way, sendMidiEvent decides whether an event goes
 * to the engine or to the controller sink.
 */
#include "player/CVelmoraInstrument.h"

#include "platform/CheckedXml.h"
#include "player/EngineHost.h"
#include "player/presets/PresetVocabulary.h"

#include <algorithm>
#include <cstring>

namespace
{
// An engine's text as it left it in a terminated buffer; bytes that are no UTF-8 become
// U+FFFD rather than leading the string past the buffer.
juce::String textFrom(const char* buffer)
{
    // strlen needs a zero inside the buffer, so each caller sets the last byte to 0 first.
    return CheckedXml::stringFromUtf8(buffer, std::strlen(buffer));
}
} // namespace

// Keeps a reference to defaultMap, not a copy, so the map must outlive this object: a later reset
// reads it again.
CVelmoraInstrument::CVelmoraInstrument(const PerformanceMap& defaultMap)
    : defaultPerformanceMap(defaultMap)
{
    // The entries start at 0, which would point every performance parameter at engine parameter 0.
    // Called from a constructor, this runs this class's version even if a derived class overrides
    // it.
    resetParameterMapping();
}

CVelmoraInstrument::~CVelmoraInstrument()
{
    if (engine != nullptr)
    {
        // Closing comes first because it is a call on the object that the next step may delete.
        engine->dispatcher(effClose, 0, 0, engine, 0.0f);
        if (ownsEngineObject)
            delete engine;
    }
}

int CVelmoraInstrument::getPerfParamInfo(int)
{
    return 0;
}

int CVelmoraInstrument::getPerfParam(int type)
{
    return engine != nullptr ? engine->getPerfParam(type) : 0;
}

void CVelmoraInstrument::setPerfParam(int type, int value)
{
    if (engine != nullptr)
        engine->setPerfParam(type, value);
}

juce::String CVelmoraInstrument::getEngineName() const
{
    const auto id = getEngineId();
    if (id < 0 || id >= numInstrumentNames)
        return {};
    return instrumentNames[id];
}

void CVelmoraInstrument::setSampleRate(float rate)
{
    // Stored before the engine is told, and also without one, so that an engine asking the host
    // callback for the time gets the new rate.
    EngineHost::setSampleRate(rate);
    if (engine != nullptr)
        engine->setSampleRate(rate);
}

void CVelmoraInstrument::resetParameterMapping()
{
    for (size_t p = 0; p < performanceMap.size(); ++p)
        performanceMap[p].store(defaultPerformanceMap[p], std::memory_order_relaxed);
}

PerformanceMap CVelmoraInstrument::getPerformanceMap() const noexcept
{
    PerformanceMap map{};
    for (size_t p = 0; p < map.size(); ++p)
        map[p] = performanceMap[p].load(std::memory_order_relaxed);
    return map;
}

int32_t CVelmoraInstrument::mappedParameter(int32_t performanceIndex) const noexcept
{
    // A negative entry in the map is returned as it is, so callers test for below zero, not for
    // -1.
    if (performanceIndex < 0 || performanceIndex >= kNumPerformanceParameters)
        return -1;
    return performanceMap[static_cast<size_t>(performanceIndex)].load(std::memory_order_relaxed);
}

void CVelmoraInstrument::setParameter(int32_t performanceIndex, float value)
{
    // One read into a local: the entry tested is the entry used, even if the message thread
    // installs another mapping meanwhile.
    const auto mapped = mappedParameter(performanceIndex);
    if (mapped < 0 || engine == nullptr)
        return;
    engine->setParameter(mapped, value);
}

float CVelmoraInstrument::getParameter(int32_t performanceIndex)
{
    const auto mapped = mappedParameter(performanceIndex);
    if (mapped < 0 || engine == nullptr)
        return 0.0f;
    return engine->getParameter(mapped);
}

float CVelmoraInstrument::getTune()
{
    // The tune parameter is already an engine index, so it skips the performance map.
    return engine != nullptr ? engine->getParameter(getTuneParameter()) : 0.0f;
}

int32_t CVelmoraInstrument::getNumEngineParameters()
{
    return engine != nullptr ? engine->getNumParameters() : 0;
}

int32_t CVelmoraInstrument::getEngineFlag()
{
    return engine != nullptr ? engine->isParameterOffered(0) : 0;
}

juce::String CVelmoraInstrument::getParameterShortName(int32_t index, bool direct)
{
    if (engine == nullptr)
        return {};
    // With direct set, index is an engine parameter already; otherwise it is a performance index
    // and goes through the map. A negative result gives "none", distinct from the empty string for
    // a missing engine.
    const auto parameter = direct ? index : mappedParameter(index);
    if (parameter < 0)
        return "none";
    // Zeroed at the start, so an engine that writes nothing gives an empty name.
    char buffer[kNameBufferSize] = {};
    engine->getParameterName(parameter, buffer);
    buffer[kNameBufferSize - 1] = 0;
    return textFrom(buffer);
}

juce::String CVelmoraInstrument::getParameterLongName(int32_t index, bool direct)
{
    if (engine == nullptr)
        return {};
    const auto parameter = direct ? index : mappedParameter(index);
    if (parameter < 0)
        return "none";
    char buffer[kNameBufferSize] = {};
    engine->getParameterLongName(parameter, buffer);
    buffer[kNameBufferSize - 1] = 0;
    return textFrom(buffer);
}

void CVelmoraInstrument::setParameterMapping(int32_t performanceIndex, int32_t engineParameter)
{
    // The performance index is the caller's to keep in range; an index outside the map
    // would write past it, so it is dropped here.
    if (performanceIndex < 0 || performanceIndex >= kNumPerformanceParameters)
        return;
    // A negative engineParameter unmaps the entry: setParameter then does nothing and getParameter
    // gives 0.
    performanceMap[static_cast<size_t>(performanceIndex)].store(engineParameter,
                                                                std::memory_order_relaxed);
}

bool CVelmoraInstrument::isFactoryBank(int32_t bank)
{
    return engine != nullptr && engine->isFactoryBank(bank);
}

int32_t CVelmoraInstrument::getNumBanks()
{
    return engine != nullptr ? engine->getNumBanks() : 0;
}

int32_t CVelmoraInstrument::getNumSubBanks(int32_t bank)
{
    return engine != nullptr ? engine->getNumSubBanks(bank) : 0;
}

int32_t CVelmoraInstrument::getNumPresets(int32_t bank, int32_t subBank)
{
    return engine != nullptr ? engine->getNumPresets(bank, subBank) : 0;
}

juce::String CVelmoraInstrument::getBankName(int32_t bank)
{
    if (engine == nullptr)
        return {};
    char buffer[kNameBufferSize] = {};
    engine->getBankName(buffer, bank);
    buffer[kNameBufferSize - 1] = 0;
    return textFrom(buffer);
}

juce::String CVelmoraInstrument::getSubBankName(int32_t bank, int32_t subBank)
{
    if (engine == nullptr)
        return {};
    char buffer[kNameBufferSize] = {};
    engine->getSubBankName(buffer, bank, subBank);
    buffer[kNameBufferSize - 1] = 0;
    return textFrom(buffer);
}

juce::String CVelmoraInstrument::getPresetName(int32_t bank, int32_t subBank, int32_t preset)
{
    if (engine == nullptr)
        return {};
    char buffer[kNameBufferSize] = {};
    engine->getPresetName(buffer, bank, subBank, preset);
    buffer[kNameBufferSize - 1] = 0;
    return textFrom(buffer);
}

bool CVelmoraInstrument::isMelodicPresetType(const juce::String& presetType)
{
    static const char* const melodicTypes[] = {"Bass",  "Pad",     "Lead",  "FM",
                                               "Brass", "Strings", "Guitar"};
    // The match is exact and case-sensitive: "Bass" is found, "bass" and an empty type are not.
    for (const auto* type : melodicTypes)
        if (presetType == type)
            return true;
    return false;
}

void CVelmoraInstrument::selectPresetInEngine(const PresetLocation& location)
{
    // There is no null test here; loadPreset has made it, and any other caller must too.
    engine->selectPreset(location.bank, location.subBank, location.preset);
}

void CVelmoraInstrument::loadPreset(const PresetLocation& location)
{
    if (engine == nullptr)
        return;
    selectPresetInEngine(location);
    // Read after the selection, to get the new preset's tune, and before checkState runs its
    // fix-ups on the parameters.
    tuneBase = getTune();
    engine->checkState(true, isMelodicPresetType(location.presetType));
}

void CVelmoraInstrument::getVoiceMode(int32_t* voiceCount, bool* unison)
{
    if (engine == nullptr || voiceCount == nullptr || unison == nullptr)
        return;
    // The caller's values seed the locals, so whatever the engine leaves unset comes back
    // unchanged.
    int voices = *voiceCount;
    bool isUnison = *unison;
    engine->getVoiceMode(&voices, &isUnison);
    *voiceCount = voices;
    *unison = isUnison;
}

VstIntPtr CVelmoraInstrument::dispatcher(int32_t opcode, int32_t index, VstIntPtr value, void* ptr,
                                         float opt)
{
    return engine != nullptr ? engine->dispatcher(opcode, index, value, ptr, opt) : 0;
}

void CVelmoraInstrument::idle()
{
    dispatcher(effIdle, 0, 0, nullptr, 0.0f);
}

void CVelmoraInstrument::processReplacing(float** inputs, float** outputs, int32_t frames)
{
    // Without an engine the outputs keep what they held; render clears its scratch buffers
    // beforehand for this reason.
    if (engine != nullptr)
        engine->processReplacing(inputs, outputs, frames);
}

void CVelmoraInstrument::sendMidiEvent(const juce::uint8* data, int numBytes, int offset,
                                       ControllerEventSink* controllers) noexcept
{
    if (data == nullptr || numBytes <= 0)
        return;

    // The mask drops the channel, so 0xB0 to 0xBF all count. The length test guards the reads of
    // data[1] and data[2] below.
    const bool isController = (data[0] & 0xF0) == 0xB0 && numBytes >= 3;
    // For example, B0 07 64 (volume) goes to the sink, while B0 40 7F (sustain pedal) and B0 7B 00
    // (all notes off) go on to the engine.
    if (isController && data[1] != 64 && data[1] < 120)
    {
        // Without a sink the controller is dropped; it does not fall through to the engine.
        if (controllers != nullptr)
            controllers->applyControllerValue(juce::MidiMessage(data[0], data[1], data[2], 0.0));
        return;
    }

    VstMidiEvent event{};
    event.type = kVstMidiType;
    // The size an event announces leaves out its own type and size fields.
    event.byteSize = static_cast<VstInt32>(sizeof(VstMidiEvent) - 2 * sizeof(VstInt32));
    event.deltaFrames = offset;
    // A two-byte event, such as a program change, leaves the third byte at the 0 it was
    // initialised with.
    for (int i = 0; i < 3 && i < numBytes; ++i)
        event.midiData[i] = static_cast<char>(data[i]);

    // The list and the event live on this stack frame, so their pointers are good only until the
    // dispatcher returns.
    VstEvents list{};
    list.numEvents = 1;
    list.events[0] = reinterpret_cast<VstEvent*>(&event);
    dispatcher(effProcessEvents, 0, 0, &list, 0.0f);
}

void CVelmoraInstrument::render(juce::AudioSampleBuffer& output, bool accumulate,
                                const juce::MidiBuffer& events,
                                ControllerEventSink* controllers) noexcept
{
    const int n = output.getNumSamples();
    const int channels = std::min(2, output.getNumChannels());
    // A block of 100 samples gives 2 full sub-blocks, at 0 and 44, and a rest of 12 at 88.
    const int fullBlocks = n / kSubBlockSize;
    const int rest = n % kSubBlockSize;

    float left[kSubBlockSize];
    float right[kSubBlockSize];
    float* scratch[2] = {left, right};

    auto event = events.cbegin();
    const auto end = events.cend();

    auto send = [&](int offset)
    {
        // The iterator moves on inside this lambda, and the loops below rely on that to end. An
        // event placed before the current sub-block is raised to offset 0.
        const auto metadata = *event;
        sendMidiEvent(metadata.data, metadata.numBytes, std::max(0, offset), controllers);
        ++event;
    };

    auto renderInto = [&](int start, int length)
    {
        // Cleared for each pass, so that a missing engine gives silence rather than the previous
        // sub-block's samples.
        std::fill(left, left + length, 0.0f);
        std::fill(right, right + length, 0.0f);
        processReplacing(nullptr, scratch, length);
        for (int c = 0; c < channels; ++c)
        {
            if (accumulate)
                output.addFrom(c, start, scratch[c], length);
            else
                output.copyFrom(c, start, scratch[c], length);
        }
    };

    for (int j = 0; j < fullBlocks; ++j)
    {
        const int start = j * kSubBlockSize;
        // Stops at the first event of a later sub-block, which is why the events must be in time
        // order. An event at 50 waits for j = 1 and goes out at offset 50 - 44 = 6.
        while (event != end && (*event).samplePosition < start + kSubBlockSize)
            send((*event).samplePosition - start);

        // Events beyond a block that ends on a sub-block boundary still reach the engine,
        // at the last sample of the last sub-block.
        if (j == fullBlocks - 1 && rest == 0)
            while (event != end)
                send(kSubBlockSize - 1);

        renderInto(start, kSubBlockSize);
    }

    if (rest > 0)
    {
        const int start = fullBlocks * kSubBlockSize;
        while (event != end)
        {
            const int position = (*event).samplePosition;
            // This is the last pass, so it takes every event left. With n = 100, position 95
            // becomes offset 7, and position 130 is held to the last sample, 11.
            send(position < n ? position - start : rest - 1);
        }
        renderInto(start, rest);
    }
}
