/*
 * Turns the host's opcode arguments into typed virtual calls and packs their answers into one
 * pointer-sized integer; opcodes without a case go on to the base dispatcher. Text and pin answers
 * are built in local scratch storage and copied out afterwards, so a subclass does not touch those
 * host buffers. In the other direction, the wrappers after the dispatcher pass a request through
 * callHost and convert the reply. Both directions share the base's blockSize, sampleRate and
 * effect.flags, so the synth flag has to be set before the host resumes the effect or asks for its
 * category.
 */
#include "platform/vst2/AudioEffectX.h"

#include <climits>

namespace
{
constexpr std::size_t kNameChars = 64; // effect, vendor and product texts

// Clamps instead of cutting bits: a plain cast of 4294967297 would keep the low 32 bits and give
// 1, while this gives 2147483647.
VstInt32 toInt32(VstIntPtr value) noexcept
{
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<VstInt32>(value);
}
} // namespace

AudioEffectX::AudioEffectX(audioMasterCallback master, VstInt32 numPrograms, VstInt32 numParams)
    : AudioEffect(master, numPrograms, numParams)
{
}

// An override that does not call this one loses the MIDI request. The host's answer is ignored, so
// a refusal does not stop the resume.
void AudioEffectX::resume()
{
    if ((effect.flags & effFlagsIsSynth) != 0)
        wantEvents(1);
}

VstPlugCategory AudioEffectX::getPlugCategory()
{
    // An effect without the synth flag answers unknown, not kPlugCategEffect; a subclass overrides
    // this to say more.
    return (effect.flags & effFlagsIsSynth) != 0 ? kPlugCategSynth : kPlugCategUnknown;
}

VstIntPtr AudioEffectX::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                   float opt)
{
    auto* text = static_cast<char*>(ptr);

    switch (opcode)
    {
    case effProcessEvents:
        return ptr != nullptr ? processEvents(static_cast<VstEvents*>(ptr)) : 0;

    case effCanBeAutomated:
        // The index test comes first and short-circuits: with 8 parameters, index 8 answers 0
        // without reaching the subclass.
        return isParameterIndex(index) && canParameterBeAutomated(index) ? 1 : 0;

    case effString2Parameter:
    {
        if (!isParameterIndex(index))
            return 0;
        // Tested before the copy, because vstCopyString turns a null source into an empty text and
        // the query would then look like a conversion.
        if (text == nullptr)
            return string2parameter(index, nullptr) ? 1 : 0;
        // The subclass may parse in place; give it a bounded, terminated copy.
        char copy[256];
        // The limit excludes the terminating zero, so 255 characters plus the zero fill the 256
        // bytes exactly.
        vstCopyString(copy, text, sizeof(copy) - 1);
        return string2parameter(index, copy) ? 1 : 0;
    }

    case effGetNumProgramCategories:
        return getNumCategories();

    case effGetProgramNameIndexed:
    {
        if (text == nullptr)
            return 0;
        bool ok = false;
        // value carries the category and index the program. The lambda runs before copyTextOut
        // returns, so ok is settled when it is read below.
        copyTextOut(text, kVstMaxProgNameLen,
                    [&](char* s) { ok = getProgramNameIndexed(toInt32(value), index, s); });
        // The scratch text has been copied by now even if the subclass refused; this removes
        // whatever it wrote before answering false.
        if (!ok)
            *text = 0;
        return ok ? 1 : 0;
    }

    case effCopyProgram:
        return copyProgram(index) ? 1 : 0;

    case effGetInputProperties:
    case effGetOutputProperties:
    {
        if (ptr == nullptr)
            return 0;
        auto* pin = static_cast<VstPinProperties*>(ptr);
        // Zeroed, so that fields the subclass leaves alone reach the host as 0. The index is not
        // compared with numInputs or numOutputs here; an override must refuse pins it does not
        // have.
        VstPinProperties scratch{};
        const bool ok = opcode == effGetInputProperties ? getInputProperties(index, &scratch)
                                                        : getOutputProperties(index, &scratch);
        if (!ok)
            return 0;
        scratch.label[sizeof(scratch.label) - 1] = 0;
        scratch.shortLabel[sizeof(scratch.shortLabel) - 1] = 0;
        *pin = scratch;
        return 1;
    }

    case effGetPlugCategory:
        return getPlugCategory();

    case effSetBlockSizeAndSampleRate:
        if (!isUsableSampleRate(opt))
            refuseSampleRate(opt);
        // The two arguments fall back separately: a block size of 512 with a rate of 0 stores 512
        // and keeps the old rate.
        setBlockSizeAndSampleRate(value > 0 ? toInt32(value) : blockSize,
                                  isUsableSampleRate(opt) ? opt : sampleRate);
        return 0;

    case effSetBypass:
        return setBypass(value != 0) ? 1 : 0;

    case effGetEffectName:
    case effGetVendorString:
    case effGetProductString:
    {
        if (text == nullptr)
            return 0;
        bool ok = false;
        // The copy happens whatever the getter answers, so the default getters, which write
        // nothing, give the host an empty text along with the 0.
        copyTextOut(text, kNameChars,
                    [&](char* s)
                    {
                        if (opcode == effGetEffectName)
                            ok = getEffectName(s);
                        else if (opcode == effGetVendorString)
                            ok = getVendorString(s);
                        else
                            ok = getProductString(s);
                    });
        return ok ? 1 : 0;
    }

    case effGetVendorVersion:
        return getVendorVersion();

    case effVendorSpecific:
        return vendorSpecific(index, value, ptr, opt);

    case effCanDo:
    {
        if (text == nullptr)
            return 0;
        char query[256];
        vstCopyString(query, text, sizeof(query) - 1);
        return canDo(query);
    }

    case effGetTailSize:
        return getTailSize();

    case effSetViewPosition:
        return setViewPosition(index, toInt32(value)) ? 1 : 0;

    case effKeysRequired:
        // The format's answer is inverted: 1 means the plug-in does not need the keys.
        return keysRequired() ? 0 : 1;

    case effGetVstVersion:
        return getVstVersion();

    case effGetMidiProgramName:
    case effGetCurrentMidiProgram:
    {
        if (ptr == nullptr)
            return 0;
        auto* name = static_cast<MidiProgramName*>(ptr);
        // The subclass gets the host's own record, not a scratch copy, so an override must itself
        // keep the text within the 64 bytes of name.
        return opcode == effGetMidiProgramName ? getMidiProgramName(index, name)
                                               : getCurrentMidiProgram(index, name);
    }

    case effBeginSetProgram:
        return beginSetProgram() ? 1 : 0;

    case effEndSetProgram:
        return endSetProgram() ? 1 : 0;

    case effStartProcess:
        return startProcess();

    case effStopProcess:
        return stopProcess();

    case effSetProcessPrecision:
        return setProcessPrecision(toInt32(value)) ? 1 : 0;

    case effGetNumMidiInputChannels:
        return getNumMidiInputChannels();

    case effGetNumMidiOutputChannels:
        return getNumMidiOutputChannels();

    default:
        // Has to stay a plain tail call: effClose goes this way and deletes the object, so no
        // member may be touched after it.
        return AudioEffect::dispatcher(opcode, index, value, ptr, opt);
    }
}

VstTimeInfo* AudioEffectX::getTimeInfo(VstInt32 filter)
{
    // The host's integer answer is an address; the 0 that callHost gives without a host becomes
    // null, which callers must test for.
    return reinterpret_cast<VstTimeInfo*>(callHost(audioMasterGetTime, 0, filter));
}

bool AudioEffectX::sendVstEventsToHost(VstEvents* events)
{
    return events != nullptr && callHost(audioMasterProcessEvents, 0, 0, events) == 1;
}

bool AudioEffectX::wantEvents(VstInt32 filter)
{
    return callHost(audioMasterWantMidi, 0, filter) != 0;
}

float AudioEffectX::updateSampleRate()
{
    const VstIntPtr rate = callHost(audioMasterGetSampleRate);
    // Writes the member directly, so an override of setSampleRate does not hear of the change;
    // updateBlockSize does the same with setBlockSize.
    if (rate > 0)
        sampleRate = static_cast<float>(rate);
    return sampleRate;
}

VstInt32 AudioEffectX::updateBlockSize()
{
    const VstIntPtr size = callHost(audioMasterGetBlockSize);
    if (size > 0)
        blockSize = toInt32(size);
    return blockSize;
}

VstInt32 AudioEffectX::canHostDo(char* text)
{
    if (text == nullptr)
        return 0;
    return toInt32(callHost(audioMasterCanDo, 0, 0, text));
}

namespace
{
// The host writes into scratch space, so that a long answer cannot overrun the caller.
template <typename Call>
bool hostString(char* text, Call&& call)
{
    if (text == nullptr)
        return false;
    char scratch[512] = {};
    const bool ok = call(scratch) != 0;
    scratch[sizeof(scratch) - 1] = 0;
    // After a refusal the caller gets an empty text, not what the host may have left in scratch.
    // Up to 65 bytes are written, zero included.
    vstCopyString(text, ok ? scratch : "", kVstMaxVendorStrLen);
    return ok;
}
} // namespace

bool AudioEffectX::getHostVendorString(char* text)
{
    return hostString(text,
                      [this](char* s) { return callHost(audioMasterGetVendorString, 0, 0, s); });
}

bool AudioEffectX::getHostProductString(char* text)
{
    return hostString(text,
                      [this](char* s) { return callHost(audioMasterGetProductString, 0, 0, s); });
}

VstInt32 AudioEffectX::getHostVendorVersion()
{
    return toInt32(callHost(audioMasterGetVendorVersion));
}

bool AudioEffectX::sizeWindow(VstInt32 width, VstInt32 height)
{
    // The width travels in the index argument and the height in the value argument.
    return callHost(audioMasterSizeWindow, width, height) != 0;
}

bool AudioEffectX::updateDisplay()
{
    return callHost(audioMasterUpdateDisplay) != 0;
}

bool AudioEffectX::ioChanged()
{
    return callHost(audioMasterIOChanged) != 0;
}

VstInt32 AudioEffectX::getInputLatency()
{
    return toInt32(callHost(audioMasterGetInputLatency));
}

VstInt32 AudioEffectX::getOutputLatency()
{
    return toInt32(callHost(audioMasterGetOutputLatency));
}

VstInt32 AudioEffectX::getCurrentProcessLevel()
{
    return toInt32(callHost(audioMasterGetCurrentProcessLevel));
}
