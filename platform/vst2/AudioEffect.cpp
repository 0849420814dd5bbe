/*
 * Puts a C++ effect object behind the table of plain functions that a host calls. The constructor
 * fills the table, and each static entry finds its object again through fromAeffect, dropping the
 * call when that fails. Opcodes go on to dispatcher, which checks arguments before calling the
 * object's methods; audio and parameter calls have their own entries and checks. Requests to the
 * host go the other way, through callHost. effClose deletes the object, so it must be the last
 * call.
 */
#include "platform/vst2/AudioEffect.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

// Copies at most maxChars characters and then adds the terminator, so dest needs room for maxChars
// + 1. With a limit of 4, "Reverb" becomes "Reve" plus the zero, five bytes in all. The source may
// lack a terminator if it has maxChars readable characters, and a null source gives an empty text.
void vstCopyString(char* dest, const char* source, std::size_t maxChars) noexcept
{
    if (dest == nullptr)
        return;
    std::size_t n = 0;
    if (source != nullptr)
        while (n < maxChars && source[n] != 0)
            ++n;
    if (n > 0)
        std::memcpy(dest, source, n);
    dest[n] = 0;
}

namespace
{
constexpr std::size_t kProgramNameChars = kVstMaxProgNameLen;
// Parameter texts: the format says 8, but hosts give larger buffers and the plug-in
// classes write display texts of up to 64 characters.
constexpr std::size_t kParameterTextChars = 64;

// VstIntPtr can be 64 bits wide, where a plain cast would keep only the low half: 4294967301 would
// turn into 5. Here it becomes INT32_MAX.
VstInt32 clampToInt32(VstIntPtr value) noexcept
{
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<VstInt32>(value);
}
} // namespace

// Negative counts become 0, which keeps the index checks simple. One input and two outputs are the
// starting values, and channelsUsable checks host buffers against whatever the table holds at the
// time of the call.
AudioEffect::AudioEffect(audioMasterCallback master, VstInt32 numPrograms, VstInt32 numParams)
    : audioMaster(master)
{
    effect.magic = kEffectMagic;
    effect.dispatcher = &AudioEffect::dispatchEffect;
    effect.process = &AudioEffect::processAccumulatingEffect;
    effect.setParameter = &AudioEffect::setParameterEffect;
    effect.getParameter = &AudioEffect::getParameterEffect;
    effect.numPrograms = numPrograms > 0 ? numPrograms : 0;
    effect.numParams = numParams > 0 ? numParams : 0;
    effect.numInputs = 1;
    effect.numOutputs = 2;
    effect.flags = 0;
    effect.ioRatio = 1.0f;
    // Stored as an AudioEffect pointer, which is the type fromAeffect must cast it back to.
    effect.object = this;
    effect.uniqueID = vstFourCC('N', 'o', 'E', 'f');
    effect.version = 1;
    effect.processReplacing = &AudioEffect::processReplacingEffect;
    effect.processDoubleReplacing = &AudioEffect::processDoubleReplacingEffect;
}

AudioEffect::~AudioEffect()
{
    // The derived plug-in class is already destroyed at this point, so an editor deleted here must
    // not reach into it from its destructor.
    delete editor;
    editor = nullptr;
    // A host holding a stale pointer then finds no object behind it.
    effect.object = nullptr;
    effect.magic = 0;
}

AudioEffect* AudioEffect::fromAeffect(AEffect* e) noexcept
{
    if (e == nullptr || e->magic != kEffectMagic || e->object == nullptr)
        return nullptr;
    auto* self = static_cast<AudioEffect*>(e->object);
    // The object must also name this very table as its own, so a copy of the struct at another
    // address is refused although its magic and object fields match.
    return self->getAeffect() == e ? self : nullptr;
}

// Takes ownership of the editor and deletes the previous one. Setting the same pointer again keeps
// it, and null removes the editor and clears the flag.
void AudioEffect::setEditor(AEffEditor* newEditor)
{
    if (newEditor != editor)
        delete editor;
    editor = newEditor;
    hasEditor(editor != nullptr);
}

VstIntPtr AudioEffect::callHost(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                float opt)
{
    // Without a callback the answer is 0, which beginEdit and endEdit pass on as false.
    if (audioMaster == nullptr)
        return 0;
    return audioMaster(&effect, opcode, index, value, ptr, opt);
}

void AudioEffect::setParameterAutomated(VstInt32 index, float value)
{
    // The value is set before the host is told, so a host that reads the parameter back during the
    // callback gets the new one.
    setParameter(index, value);
    callHost(audioMasterAutomate, index, 0, nullptr, value);
}

VstInt32 AudioEffect::getMasterVersion()
{
    const VstIntPtr version = callHost(audioMasterVersion);
    // 0 means no callback or no answer, and is reported as version 1.
    return version != 0 ? clampToInt32(version) : 1;
}

VstInt32 AudioEffect::getCurrentUniqueId()
{
    return clampToInt32(callHost(audioMasterCurrentId));
}

void AudioEffect::masterIdle()
{
    callHost(audioMasterIdle);
}

bool AudioEffect::beginEdit(VstInt32 index)
{
    return callHost(audioMasterBeginEdit, index) != 0;
}

bool AudioEffect::endEdit(VstInt32 index)
{
    return callHost(audioMasterEndEdit, index) != 0;
}

// Handles one host request by opcode. Arguments are checked here, so the methods behind it get
// program and parameter indexes within range and a positive block size. Unknown opcodes return 0.
VstIntPtr AudioEffect::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                  float opt)
{
    auto* text = static_cast<char*>(ptr);

    switch (opcode)
    {
    case effOpen:
        open();
        return 0;

    case effClose:
        close();
        // The object must have been created with new. Nothing after this line may touch a member,
        // so the result is a constant.
        delete this;
        return 1;

    case effSetProgram:
        if (value >= 0 && value < effect.numPrograms)
            setProgram(static_cast<VstInt32>(value));
        return 0;

    case effGetProgram:
        return getProgram();

    case effSetProgramName:
    {
        if (text == nullptr)
            return 0;
        // The host's text may lack its terminator: hand on a bounded copy.
        char name[kProgramNameChars + 1];
        vstCopyString(name, text, kProgramNameChars);
        setProgramName(name);
        return 0;
    }

    case effGetProgramName:
        if (text == nullptr)
            return 0;
        copyTextOut(text, kProgramNameChars, [this](char* s) { getProgramName(s); });
        return 0;

    case effGetParamLabel:
    case effGetParamDisplay:
    case effGetParamName:
        if (text == nullptr)
            return 0;
        // An index out of range still yields a valid empty text, so the host never shows what was
        // left in its buffer.
        if (!isParameterIndex(index))
        {
            *text = 0;
            return 0;
        }
        copyTextOut(text, kParameterTextChars,
                    [this, opcode, index](char* s)
                    {
                        if (opcode == effGetParamLabel)
                            getParameterLabel(index, s);
                        else if (opcode == effGetParamDisplay)
                            getParameterDisplay(index, s);
                        else
                            getParameterName(index, s);
                    });
        return 0;

    case effGetVu:
        // Scales to a 16-bit range and cuts the fraction: 0.5 gives 16383.
        return static_cast<VstIntPtr>(getVu() * 32767.0f);

    case effSetSampleRate:
        // A refused rate leaves the current one in force and is reported on standard output only;
        // the host gets 0 either way.
        if (isUsableSampleRate(opt))
            setSampleRate(opt);
        else
            refuseSampleRate(opt);
        return 0;

    case effSetBlockSize:
        if (value > 0)
            setBlockSize(clampToInt32(value));
        return 0;

    case effMainsChanged:
        if (value != 0)
            resume();
        else
            suspend();
        return 0;

    case effEditGetRect:
        if (ptr == nullptr)
            return 0;
        *static_cast<ERect**>(ptr) = nullptr;
        // The host's pointer has been cleared by now, so without an editor it reads null and not
        // an old rectangle.
        if (editor == nullptr)
            return 0;
        return editor->getRect(static_cast<ERect**>(ptr)) ? 1 : 0;

    case effEditOpen:
        return editor != nullptr && editor->open(ptr) ? 1 : 0;

    case effEditClose:
        if (editor != nullptr)
            editor->close();
        return 0;

    case effEditIdle:
        if (editor != nullptr)
            editor->idle();
        return 0;

    case effIdentify:
        return vstFourCC('N', 'v', 'E', 'f');

    case effGetChunk:
    {
        if (ptr == nullptr)
            return 0;
        auto** data = static_cast<void**>(ptr);
        *data = nullptr;
        // The host receives only a pointer, so the plug-in's data must stay valid after this call
        // returns.
        const VstInt32 size = getChunk(data, index != 0);
        // Size and pointer count only together; if either is missing, the host gets null and 0.
        if (size <= 0 || *data == nullptr)
        {
            *data = nullptr;
            return 0;
        }
        return size;
    }

    case effSetChunk:
    {
        // A null pointer or a size of 0 or less reaches setChunk as null with size 0, so it never
        // sees one without the other. It is still called and decides the answer.
        VstInt32 size = ptr != nullptr && value > 0 ? clampToInt32(value) : 0;
        return setChunk(size > 0 ? ptr : nullptr, size, index != 0);
    }

    default:
        return 0;
    }
}

// --- Static entry points ------------------------------------------------------------

VstIntPtr AudioEffect::dispatchEffect(AEffect* e, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                      void* ptr, float opt)
{
    AudioEffect* self = fromAeffect(e);
    if (self == nullptr)
        return 0;
    return self->dispatcher(opcode, index, value, ptr, opt);
}

// Tells whether a block can be processed without meeting a null channel. With one input and two
// outputs, inputs[0], outputs[0] and outputs[1] must all be set; a side with no channels may pass
// a null array.
template <typename Sample>
bool AudioEffect::channelsUsable(Sample** inputs, Sample** outputs, VstInt32 frames) const noexcept
{
    if (frames <= 0)
        return false;
    if (effect.numOutputs > 0)
    {
        if (outputs == nullptr)
            return false;
        for (VstInt32 c = 0; c < effect.numOutputs; ++c)
            if (outputs[c] == nullptr)
                return false;
    }
    if (effect.numInputs > 0)
    {
        if (inputs == nullptr)
            return false;
        for (VstInt32 c = 0; c < effect.numInputs; ++c)
            if (inputs[c] == nullptr)
                return false;
    }
    return true;
}

namespace
{
// Writes silence to the channels that do exist. Zero bytes are 0.0 in both sample types, so memset
// will do, and a frame count of 0 or less writes nothing.
template <typename Sample>
void clearExistingOutputs(Sample** outputs, VstInt32 numOutputs, VstInt32 frames) noexcept
{
    if (outputs == nullptr || frames <= 0)
        return;
    for (VstInt32 c = 0; c < numOutputs; ++c)
        if (outputs[c] != nullptr)
            std::memset(outputs[c], 0, sizeof(Sample) * static_cast<std::size_t>(frames));
}
} // namespace

// This entry adds to what the outputs already hold, so a block that cannot be processed leaves
// them untouched; clearing would erase the sound of other effects.
void AudioEffect::processAccumulatingEffect(AEffect* e, float** inputs, float** outputs,
                                            VstInt32 frames)
{
    AudioEffect* self = fromAeffect(e);
    if (self != nullptr && self->channelsUsable(inputs, outputs, frames))
        self->process(inputs, outputs, frames);
}

// The host expects its outputs to be overwritten here. When the block cannot be processed they are
// cleared, since old buffer contents would otherwise be heard.
void AudioEffect::processReplacingEffect(AEffect* e, float** inputs, float** outputs,
                                         VstInt32 frames)
{
    AudioEffect* self = fromAeffect(e);
    if (self == nullptr)
        return;
    if (self->channelsUsable(inputs, outputs, frames))
        self->processReplacing(inputs, outputs, frames);
    else
        clearExistingOutputs(outputs, self->effect.numOutputs, frames);
}

void AudioEffect::processDoubleReplacingEffect(AEffect* e, double** inputs, double** outputs,
                                               VstInt32 frames)
{
    AudioEffect* self = fromAeffect(e);
    if (self == nullptr)
        return;
    if (self->channelsUsable(inputs, outputs, frames))
        self->processDoubleReplacing(inputs, outputs, frames);
    else
        clearExistingOutputs(outputs, self->effect.numOutputs, frames);
}

void AudioEffect::setParameterEffect(AEffect* e, VstInt32 index, float value)
{
    AudioEffect* self = fromAeffect(e);
    // NaN and infinity are dropped before they can reach the plug-in's state. Finite values pass
    // unchanged, even outside 0 to 1.
    if (self != nullptr && self->isParameterIndex(index) && std::isfinite(value))
        self->setParameter(index, value);
}

float AudioEffect::getParameterEffect(AEffect* e, VstInt32 index)
{
    AudioEffect* self = fromAeffect(e);
    if (self == nullptr || !self->isParameterIndex(index))
        return 0.0f;
    return self->getParameter(index);
}

void AudioEffect::refuseSampleRate(double rate) const
{
    std::printf("Sample rate %g refused: the rate stays %g (rates from %g to %g are played)\n",
                rate, static_cast<double>(sampleRate), static_cast<double>(kLowestSampleRate),
                static_cast<double>(kHighestSampleRate));
    // Standard output may be buffered when it goes to a file or pipe; flushing makes the message
    // appear at once.
    std::fflush(stdout);
}
