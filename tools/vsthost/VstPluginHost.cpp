/*
 * Loads a VST 2 plug-in from a shared library and keeps the memory the two sides share. Calls to
 * the plug-in go through the function pointers of its effect structure, mostly by way of dispatch;
 * calls from it land in a static callback, which finds the host object and lets answer count the
 * call and reply from the settings. The order is load, start, then renders, with events queued
 * before the render that delivers them. A render fills the buffers, sends the queue, runs the
 * plug-in and then advances the sample position, from which the time records are worked out.
 */
#include "tools/vsthost/VstPluginHost.h"

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
using PluginEntry = AEffect* (*)(audioMasterCallback);

// The host being created on this thread: a plug-in calls back from inside its entry,
// before the host knows its effect.
thread_local VstPluginHost* hostBeingLoaded = nullptr;

constexpr size_t kTextBufferBytes = 512; // larger than any text the format allows

void writeHostText(void* ptr, const char* text)
{
    if (ptr == nullptr)
        return;
    auto* dest = static_cast<char*>(ptr);
    // The format passes no buffer size along with the pointer, so the cut at kVstMaxVendorStrLen
    // characters is the one limit on what gets written.
    const size_t n = std::min(std::strlen(text), static_cast<size_t>(kVstMaxVendorStrLen));
    std::memcpy(dest, text, n);
    dest[n] = 0;
}

// The names come out in table order, whatever the bit order, and bits without an entry are
// dropped: effFlagsIsSynth | effFlagsHasEditor gives "editor synth", and no known bit gives an
// empty string.
juce::String flagNames(VstInt32 flags)
{
    struct Flag
    {
        VstInt32 bit;
        const char* name;
    };
    static constexpr Flag table[] = {
        {effFlagsHasEditor, "editor"},
        {effFlagsHasClip, "clip"},
        {effFlagsHasVu, "vu"},
        {effFlagsCanMono, "mono"},
        {effFlagsCanReplacing, "replacing"},
        {effFlagsProgramChunks, "chunks"},
        {effFlagsIsSynth, "synth"},
        {effFlagsNoSoundInStop, "no-sound-in-stop"},
        {effFlagsCanDoubleReplacing, "double-replacing"},
    };
    juce::StringArray names;
    for (const auto& f : table)
        if ((flags & f.bit) != 0)
            names.add(f.name);
    return names.joinIntoString(" ");
}

// Reads the id from its highest byte down: 0x56737450 splits into 0x56, 0x73, 0x74 and 0x50 and
// gives "VstP".
juce::String fourCC(VstInt32 id)
{
    juce::String s;
    for (int shift = 24; shift >= 0; shift -= 8)
    {
        const auto c = static_cast<char>((static_cast<uint32_t>(id) >> shift) & 0xFF);
        // A byte outside printable ASCII becomes a dot, so the text keeps its four characters and
        // cannot break the report's lines: an id of 0 prints as "....".
        s << (c >= 32 && c < 127 ? juce::String::charToString(c) : juce::String("."));
    }
    return s;
}
} // namespace

// load is the one place that builds a host. The effect is still null here, and load sets it after
// its checks have passed.
VstPluginHost::VstPluginHost(std::unique_ptr<juce::DynamicLibrary> lib, const Settings& s)
    : library(std::move(lib))
    , settings(s)
{
}

// Without an effect, as after a failed load, this just unloads the library. With one, the plug-in
// is stopped if it is still resumed and then closed, while its code is still mapped.
VstPluginHost::~VstPluginHost()
{
    if (effect != nullptr)
    {
        if (resumed)
            stop();
        // The plug-in deletes its effect on close; the structure is gone afterwards.
        effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
        effect = nullptr;
    }
    // The library is unloaded here, not with the other members, so that the time record, the chunk
    // copy and the event buffers, which the plug-in may hold pointers to, still exist while its
    // unload code runs.
    library.reset();
}

std::unique_ptr<VstPluginHost> VstPluginHost::load(const juce::File& pluginFile,
                                                   juce::String& error, const Settings& settings)
{
    if (!pluginFile.existsAsFile())
    {
        error = "no such plug-in file: " + pluginFile.getFullPathName();
        return nullptr;
    }
    auto lib = std::make_unique<juce::DynamicLibrary>();
    if (!lib->open(pluginFile.getFullPathName()))
    {
        // dlerror gives the text of the latest loader failure and clears it, so it is read once,
        // right after the failed open, and can be null.
        const char* why = dlerror();
        error = "cannot load " + pluginFile.getFullPathName() + ": " +
                juce::String(why != nullptr ? why : "unknown reason");
        return nullptr;
    }
    // Plug-ins built against older versions of the format export their entry as "main", hence the
    // second lookup.
    auto entry = reinterpret_cast<PluginEntry>(lib->getFunction("VSTPluginMain"));
    if (entry == nullptr)
        entry = reinterpret_cast<PluginEntry>(lib->getFunction("main"));
    if (entry == nullptr)
    {
        error = "no VSTPluginMain or main entry in " + pluginFile.getFileName();
        return nullptr;
    }

    // The host has to exist before the entry runs, because the plug-in may ask for the version or
    // the sample rate from inside it. The host owns the library from here on, so each early return
    // below unloads it through the destructor.
    std::unique_ptr<VstPluginHost> host(new VstPluginHost(std::move(lib), settings));
    hostBeingLoaded = host.get();
    AEffect* created = entry(&VstPluginHost::hostCallback);
    hostBeingLoaded = nullptr;

    if (created == nullptr)
    {
        error = "the plug-in's entry returned no effect";
        return nullptr;
    }
    // The magic is checked before any other field is used: with a wrong one, the function pointers
    // in the structure mean nothing. As host->effect is still null, the destructor will not send
    // effClose either.
    if (created->magic != kEffectMagic)
    {
        error = "bad effect magic " + juce::String::toHexString(created->magic);
        return nullptr; // not an effect we may call: leave it alone
    }
    if (created->dispatcher == nullptr)
    {
        error = "the effect has no dispatcher";
        return nullptr;
    }
    // Reserved for the host by the format: the way back from a host call to us.
    created->resvd1 = reinterpret_cast<VstIntPtr>(host.get());
    host->effect = created;
    return host;
}

// Opcodes outside the table, which holds 0 to 63, give 0, the same as an opcode that has not been
// seen.
int32_t VstPluginHost::hostCallCount(VstInt32 opcode) const noexcept
{
    if (opcode < 0 || opcode >= static_cast<VstInt32>(observations.hostCalls.size()))
        return 0;
    return observations.hostCalls[static_cast<size_t>(opcode)].load();
}

// Static because the format takes a plain function pointer. The object is found through the
// effect's resvd1 or, while the entry is still running and resvd1 is not yet set, through the
// thread's hostBeingLoaded.
VstIntPtr VstPluginHost::hostCallback(AEffect* e, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                      void* ptr, float opt)
{
    VstPluginHost* host = nullptr;
    if (e != nullptr && e->resvd1 != 0)
        host = reinterpret_cast<VstPluginHost*>(e->resvd1);
    else
        host = hostBeingLoaded;

    // Reached when a call carries no usable effect and this thread is not loading one, for example
    // from a thread the plug-in starts inside its entry. The version is still answered, since a
    // plug-in may refuse to load on 0.
    if (host == nullptr)
        return opcode == audioMasterVersion ? kVstVersion : 0;
    return host->answer(opcode, index, value, ptr, opt);
}

VstIntPtr VstPluginHost::answer(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                float opt)
{
    // The bounds check guards the counter alone: an opcode of 64 or more still reaches the
    // listener and the switch, but leaves no count.
    if (opcode >= 0 && opcode < static_cast<VstInt32>(observations.hostCalls.size()))
        ++observations.hostCalls[static_cast<size_t>(opcode)];
    if (callListener)
        callListener(opcode, index, value);

    switch (opcode)
    {
    case audioMasterAutomate:
        observations.automateIndex = index;
        observations.automateValue = opt;
        return 1;
    case audioMasterVersion:
        return settings.versionAnswer;
    case audioMasterCurrentId:
    case audioMasterIdle:
        return 0;
    case audioMasterWantMidi:
        return 1;
    case audioMasterGetTime:
        // A 0 here is a null pointer to the plug-in, which lets a test see how it copes without
        // any transport.
        if (!settings.answerTimeInfo)
            return 0;
        fillTimeInfo(static_cast<VstInt32>(value));
        // The plug-in gets the address of a member, not a copy. It stays valid as long as the
        // host, but the next request overwrites what it points to.
        return reinterpret_cast<VstIntPtr>(&timeInfo);
    case audioMasterProcessEvents:
        if (ptr != nullptr)
            observations.eventsFromPlugin += static_cast<VstEvents*>(ptr)->numEvents;
        return 1;
    case audioMasterSizeWindow:
        if (!settings.canSizeWindow)
            return 0;
        // The wish is recorded and accepted, and nothing is resized here: whoever owns the window
        // reads the two numbers from the observations. The width travels in index and the height
        // in value.
        observations.sizeWindowWidth = index;
        observations.sizeWindowHeight = static_cast<int32_t>(value);
        return 1;
    case audioMasterGetSampleRate:
        return static_cast<VstIntPtr>(settings.sampleRate);
    case audioMasterGetBlockSize:
        return settings.blockSize;
    case audioMasterGetInputLatency:
    case audioMasterGetOutputLatency:
        return 0;
    case audioMasterGetCurrentProcessLevel:
        // inProcess is set just around the processing call, so a host call made while events are
        // delivered or a parameter is set gets the user level.
        return inProcess ? kVstProcessLevelRealtime : kVstProcessLevelUser;
    case audioMasterGetAutomationState:
        return 1; // off
    case audioMasterGetVendorString:
        writeHostText(ptr, "Wavorium");
        return 1;
    case audioMasterGetProductString:
        writeHostText(ptr, "vsthost");
        return 1;
    case audioMasterGetVendorVersion:
        return 1;
    case audioMasterCanDo:
    {
        if (ptr == nullptr)
            return 0;
        const juce::String text(static_cast<const char*>(ptr));
        // This matches the answer to audioMasterSizeWindow, so that the plug-in is not promised a
        // resize that is then refused. -1 is the format's plain no, while 0 means "don't know".
        if (text == "sizeWindow")
            return settings.canSizeWindow ? 1 : -1;
        static const juce::StringArray yes{"sendVstEvents", "sendVstMidiEvent", "sendVstTimeInfo",
                                           "receiveVstEvents", "receiveVstMidiEvent"};
        return yes.contains(text) ? 1 : 0;
    }
    case audioMasterGetLanguage:
        return 1; // English
    case audioMasterNeedIdle:
    case audioMasterUpdateDisplay:
    case audioMasterBeginEdit:
    case audioMasterEndEdit:
        return 1;
    default:
        return 0;
    }
}

// Rebuilds the whole record from the sample position and the settings. At 44100 Hz, 120 BPM and
// 4/4, position 110250 is 2.5 s, so ppqPos is 5.0 and barStartPos is floor(5 / 4) * 4 = 4.0. The
// filter is recorded but does not limit what is filled in.
void VstPluginHost::fillTimeInfo(VstInt32 filter)
{
    observations.lastTimeInfoFilter = filter;
    timeInfo = VstTimeInfo{};
    timeInfo.samplePos = static_cast<double>(samplePosition);
    timeInfo.sampleRate =
        settings.timeInfoSampleRate >= 0.0 ? settings.timeInfoSampleRate : settings.sampleRate;
    timeInfo.tempo = settings.tempo;
    // The musical position uses the real rate even when timeInfoSampleRate puts another one into
    // the record, so a test can change the reported rate without moving the transport.
    const double seconds =
        settings.sampleRate > 0.0 ? timeInfo.samplePos / settings.sampleRate : 0.0;
    timeInfo.ppqPos = seconds * settings.tempo / 60.0;
    // Bar length in quarter notes: 6/8 gives 4.0 * 6 / 8 = 3.0. A denominator of 0 falls back to
    // 4.0 instead of dividing by it.
    const double quartersPerBar =
        settings.timeSigDenominator > 0
            ? 4.0 * settings.timeSigNumerator / settings.timeSigDenominator
            : 4.0;
    timeInfo.barStartPos =
        quartersPerBar > 0.0 ? std::floor(timeInfo.ppqPos / quartersPerBar) * quartersPerBar : 0.0;
    timeInfo.timeSigNumerator = settings.timeSigNumerator;
    timeInfo.timeSigDenominator = settings.timeSigDenominator;
    timeInfo.flags = kVstTempoValid | kVstPpqPosValid | kVstBarsValid | kVstTimeSigValid;
    if (settings.playing)
        timeInfo.flags |= kVstTransportPlaying;
    if (settings.recording)
        timeInfo.flags |= kVstTransportRecording;
    if (settings.smpteFrameRate >= 0)
    {
        timeInfo.flags |= kVstSmpteValid;
        timeInfo.smpteFrameRate = settings.smpteFrameRate;
        timeInfo.smpteOffset = settings.smpteOffset;
    }
}

VstIntPtr VstPluginHost::dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                  float opt)
{
    if (effect == nullptr)
        return 0;
    if (opcode == effClose)
        return 0; // only the destructor closes: the effect is gone afterwards
    return effect->dispatcher(effect, opcode, index, value, ptr, opt);
}

// The setting is stored first, so that a plug-in which asks for the sample rate while it handles
// the opcode already gets the new one.
void VstPluginHost::setSampleRate(double newRate)
{
    settings.sampleRate = newRate;
    dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(newRate));
}

void VstPluginHost::setBlockSize(int32_t newSize)
{
    settings.blockSize = newSize;
    dispatch(effSetBlockSize, 0, newSize);
}

// May be called again after stop: effOpen goes out once in the life of the effect, while the rate,
// the block size and the resume are sent each time. Rate and block size come before the resume,
// since plug-ins commonly allocate for them there.
void VstPluginHost::start()
{
    if (!opened)
    {
        dispatch(effOpen);
        opened = true;
    }
    setSampleRate(settings.sampleRate);
    setBlockSize(settings.blockSize);
    dispatch(effMainsChanged, 0, 1);
    dispatch(effStartProcess);
    resumed = true;
}

// The reverse of start: processing ends before the effect is suspended. The effect stays open, so
// start can resume it.
void VstPluginHost::stop()
{
    dispatch(effStopProcess);
    dispatch(effMainsChanged, 0, 0);
    resumed = false;
}

void VstPluginHost::queueMidi(int32_t deltaFrames, uint8_t status, uint8_t data1, uint8_t data2)
{
    VstMidiEvent e{};
    e.type = kVstMidiType;
    e.byteSize = static_cast<VstInt32>(sizeof(VstMidiEvent));
    e.deltaFrames = deltaFrames;
    e.flags = kVstMidiEventIsRealtime;
    e.midiData[0] = static_cast<char>(status);
    e.midiData[1] = static_cast<char>(data1);
    e.midiData[2] = static_cast<char>(data2);
    // The order list stores an index, not a pointer, because the next push_back may move the
    // events. It is pushed first, while size() is still the index the new event will get.
    eventOrder.push_back({false, midiEvents.size()});
    midiEvents.push_back(e);
}

void VstPluginHost::queueSysex(int32_t deltaFrames, const std::vector<uint8_t>& bytes)
{
    // The bytes are copied, so the caller's vector may go away before the render. sysexDump stays
    // null until sendQueuedEvents sets it, when the queue no longer grows.
    sysexData.emplace_back(bytes.begin(), bytes.end());
    VstMidiSysexEvent e{};
    e.type = kVstSysExType;
    e.byteSize = static_cast<VstInt32>(sizeof(VstMidiSysexEvent));
    e.deltaFrames = deltaFrames;
    e.dumpBytes = static_cast<VstInt32>(bytes.size());
    eventOrder.push_back({true, sysexEvents.size()});
    sysexEvents.push_back(e);
}

// Out-of-range values are masked, not clamped: channel 17 becomes 1 and note 128 becomes 0. A
// velocity of 0 makes a message that MIDI reads as a note off.
void VstPluginHost::noteOn(int32_t note, int32_t velocity, int32_t channel, int32_t deltaFrames)
{
    queueMidi(deltaFrames, static_cast<uint8_t>(0x90 | (channel & 0x0F)),
              static_cast<uint8_t>(note & 0x7F), static_cast<uint8_t>(velocity & 0x7F));
}

void VstPluginHost::noteOff(int32_t note, int32_t channel, int32_t deltaFrames)
{
    queueMidi(deltaFrames, static_cast<uint8_t>(0x80 | (channel & 0x0F)),
              static_cast<uint8_t>(note & 0x7F), 0);
}

void VstPluginHost::sendQueuedEvents()
{
    // With nothing queued the plug-in is not called and eventsAnswer keeps the answer for the last
    // list that was sent.
    if (eventOrder.empty())
        return;
    // The list's declared two entries are a minimum: room for every pointer.
    const size_t count = eventOrder.size();
    // VstEvents already holds two pointers, so five events need room for three more. The storage
    // is a member because the plug-in may read the list until processing is over.
    const size_t bytes = sizeof(VstEvents) + (count > 2 ? (count - 2) * sizeof(VstEvent*) : 0);
    eventListStorage.assign(bytes, 0);
    auto* list = reinterpret_cast<VstEvents*>(eventListStorage.data());
    list->numEvents = static_cast<VstInt32>(count);
    VstEvent** slots = list->events;
    for (size_t i = 0; i < count; ++i)
    {
        const auto& q = eventOrder[i];
        if (q.sysex)
        {
            auto& e = sysexEvents[q.index];
            e.sysexDump = sysexData[q.index].data();
            slots[i] = reinterpret_cast<VstEvent*>(&e);
        }
        else
        {
            slots[i] = reinterpret_cast<VstEvent*>(&midiEvents[q.index]);
        }
    }
    eventsAnswer = dispatch(effProcessEvents, 0, 0, list);
}

// Inputs are silent, and outputs start at startValue, which an accumulating process call adds to.
// The pointer lists are rebuilt on each call, because a larger frame count may move a channel's
// memory.
void VstPluginHost::prepareBuffers(int32_t frames, float startValue)
{
    const auto numIns = static_cast<size_t>(std::max<VstInt32>(effect->numInputs, 0));
    const auto numOuts = static_cast<size_t>(std::max<VstInt32>(effect->numOutputs, 0));
    // In place: once the channels have their size, a render allocates nothing, so that the
    // allocations a test counts around a render are the plug-in's own.
    auto fill = [frames](std::vector<std::vector<float>>& channels, size_t count, float value)
    {
        channels.resize(count);
        for (auto& c : channels)
            c.assign(static_cast<size_t>(frames), value);
    };
    fill(inputs, numIns, 0.0f);
    fill(outputs, numOuts, startValue);
    inputPointers.clear();
    outputPointers.clear();
    for (auto& c : inputs)
        inputPointers.push_back(c.data());
    for (auto& c : outputs)
        outputPointers.push_back(c.data());
}

void VstPluginHost::clearQueuedEvents()
{
    midiEvents.clear();
    sysexEvents.clear();
    sysexData.clear();
    eventOrder.clear();
}

// Event offsets count from the start of this block. The position moves after the processing call,
// so a time request made during it gets the block's first sample. A plug-in with neither
// processing function leaves the outputs at zero.
const std::vector<std::vector<float>>& VstPluginHost::render(int32_t frames)
{
    frames = std::max<int32_t>(frames, 0);
    prepareBuffers(frames, 0.0f);
    // The event list must stay valid until the processing call has returned.
    sendQueuedEvents();

    inProcess = true;
    if ((effect->flags & effFlagsCanReplacing) != 0 && effect->processReplacing != nullptr)
        effect->processReplacing(effect, inputPointers.data(), outputPointers.data(), frames);
    else if (effect->process != nullptr)
        effect->process(effect, inputPointers.data(), outputPointers.data(), frames);
    inProcess = false;

    samplePosition += frames;
    clearQueuedEvents();
    return outputs;
}

// Uses process alone, even when the plug-in can replace. Without that function the outputs keep
// startValue, so what the plug-in added is the difference from it.
const std::vector<std::vector<float>>& VstPluginHost::renderAccumulating(int32_t frames,
                                                                         float startValue)
{
    frames = std::max<int32_t>(frames, 0);
    prepareBuffers(frames, startValue);
    sendQueuedEvents();
    inProcess = true;
    if (effect->process != nullptr)
        effect->process(effect, inputPointers.data(), outputPointers.data(), frames);
    inProcess = false;
    samplePosition += frames;
    clearQueuedEvents();
    return outputs;
}

// Splits the length into blocks: 1300 frames at a block size of 512 are rendered as 512, 512 and
// 276. Everything queued goes out with the first block, whatever its deltaFrames.
std::vector<std::vector<float>> VstPluginHost::renderSamples(int64_t totalFrames)
{
    const auto numOuts = static_cast<size_t>(std::max<VstInt32>(effect->numOutputs, 0));
    std::vector<std::vector<float>> result(numOuts);
    // At least one frame per block, or the loop would make no progress with a block size of 0.
    const int32_t block = std::max<int32_t>(settings.blockSize, 1);
    for (int64_t done = 0; done < totalFrames;)
    {
        const auto n = static_cast<int32_t>(std::min<int64_t>(block, totalFrames - done));
        const auto& out = render(n);
        for (size_t c = 0; c < numOuts; ++c)
            result[c].insert(result[c].end(), out[c].begin(), out[c].end());
        done += n;
    }
    return result;
}

// The memory belongs to the plug-in, so it is copied before any further call could change it. A
// size of 0 or less, or a null pointer, gives an empty block.
juce::MemoryBlock VstPluginHost::getChunk(bool isPreset)
{
    void* data = nullptr;
    const VstIntPtr size = dispatch(effGetChunk, isPreset ? 1 : 0, 0, &data);
    if (size <= 0 || data == nullptr)
        return {};
    return juce::MemoryBlock(data, static_cast<size_t>(size));
}

VstIntPtr VstPluginHost::setChunk(const void* data, size_t size, bool isPreset)
{
    // The plug-in may keep reading the data while it applies it: keep our own copy.
    lastChunk.replaceAll(data, size);
    return dispatch(effSetChunk, isPreset ? 1 : 0, static_cast<VstIntPtr>(size),
                    size > 0 ? lastChunk.getData() : nullptr);
}

int32_t VstPluginHost::getNumParameters() const noexcept
{
    return effect != nullptr ? effect->numParams : 0;
}

float VstPluginHost::getParameter(int32_t index)
{
    return effect->getParameter != nullptr ? effect->getParameter(effect, index) : 0.0f;
}

void VstPluginHost::setParameter(int32_t index, float value)
{
    if (effect->setParameter != nullptr)
        effect->setParameter(effect, index, value);
}

// The buffer starts zeroed, so an opcode the plug-in ignores reads as an empty string, and the
// last byte is reset in case the plug-in filled the whole buffer.
juce::String VstPluginHost::readText(VstInt32 opcode, VstInt32 index)
{
    char text[kTextBufferBytes] = {};
    dispatch(opcode, index, 0, text);
    text[sizeof(text) - 1] = 0;
    return juce::String::fromUTF8(text);
}

juce::String VstPluginHost::getParameterName(int32_t index)
{
    return readText(effGetParamName, index);
}

juce::String VstPluginHost::getParameterDisplay(int32_t index)
{
    return readText(effGetParamDisplay, index);
}

juce::String VstPluginHost::getParameterLabel(int32_t index)
{
    return readText(effGetParamLabel, index);
}

juce::String VstPluginHost::getEffectName()
{
    return readText(effGetEffectName, 0);
}

juce::String VstPluginHost::getVendorString()
{
    return readText(effGetVendorString, 0);
}

juce::String VstPluginHost::getProductString()
{
    return readText(effGetProductString, 0);
}

juce::String VstPluginHost::getProgramName()
{
    return readText(effGetProgramName, 0);
}

VstInt32 VstPluginHost::getVendorVersion()
{
    return static_cast<VstInt32>(dispatch(effGetVendorVersion));
}

VstInt32 VstPluginHost::getVstVersion()
{
    return static_cast<VstInt32>(dispatch(effGetVstVersion));
}

VstInt32 VstPluginHost::getPlugCategory()
{
    return static_cast<VstInt32>(dispatch(effGetPlugCategory));
}

// The plug-in gets a writable copy, since the dispatcher's pointer is not const. Queries longer
// than 511 characters are cut.
VstInt32 VstPluginHost::canDo(const char* text)
{
    char copy[kTextBufferBytes] = {};
    std::strncpy(copy, text, sizeof(copy) - 1);
    return static_cast<VstInt32>(dispatch(effCanDo, 0, 0, copy));
}

// Asks the plug-in through live dispatcher calls, so it needs a loaded effect, and the host calls
// these questions provoke show up in the counts at the end.
juce::String VstPluginHost::describe(bool withParameters)
{
    juce::String s;
    s << "magic: " << fourCC(effect->magic) << "\n";
    s << "unique id: " << fourCC(effect->uniqueID) << " (0x"
      << juce::String::toHexString(effect->uniqueID) << ")\n";
    s << "version: " << effect->version << "\n";
    s << "flags: " << flagNames(effect->flags) << "\n";
    s << "inputs: " << effect->numInputs << ", outputs: " << effect->numOutputs << "\n";
    s << "programs: " << effect->numPrograms << ", parameters: " << effect->numParams << "\n";
    s << "initial delay: " << effect->initialDelay << "\n";
    s << "effect name: " << getEffectName() << "\n";
    s << "vendor: " << getVendorString() << ", product: " << getProductString()
      << ", vendor version: " << getVendorVersion() << "\n";
    s << "VST version: " << getVstVersion() << ", category: " << getPlugCategory() << "\n";
    s << "program name: " << getProgramName() << "\n";
    for (const char* query : {"receiveVstEvents", "receiveVstMidiEvent", "receiveVstMidiEvents",
                              "sendVstEvents", "receiveVstTimeInfo"})
        s << "canDo " << query << ": " << canDo(query) << "\n";
    if (withParameters)
        for (int32_t i = 0; i < getNumParameters(); ++i)
            s << "parameter " << i << ": " << getParameterName(i) << " = " << getParameterDisplay(i)
              << " " << getParameterLabel(i) << " (" << juce::String(getParameter(i), 4) << ")\n";
    // Comes last so that the queries above are counted too. An entry "1x3" means that opcode 1
    // arrived three times; opcodes with no calls are left out.
    juce::StringArray calls;
    for (size_t op = 0; op < observations.hostCalls.size(); ++op)
        if (observations.hostCalls[op] > 0)
            calls.add(juce::String(static_cast<int>(op)) + "x" +
                      juce::String(observations.hostCalls[op].load()));
    s << "host calls (opcode x count): " << calls.joinIntoString(" ") << "\n";
    return s;
}
