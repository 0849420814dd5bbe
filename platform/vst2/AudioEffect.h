#pragma once

// The core of a VST 2 plug-in class: owns the AEffect a host sees, installs the static
// entry points a host calls through it, and turns the host's dispatcher opcodes into
// virtual calls on the class. Subclasses override what they need; every operation has a
// defined default answer.
//
// The base guards the host boundary so that subclasses need not:
//  - a call through an AEffect that is null or not ours answers 0 and does nothing;
//  - parameter indices outside 0..numParams-1 are refused (reads answer 0, texts are
//    empty), and non-finite parameter values are dropped;
//  - opcodes whose pointer argument is null answer 0 without calling the subclass
//    (set-chunk instead gets a size of 0);
//  - texts the subclass writes go into a zeroed scratch buffer first and reach the host
//    cut, with a terminating zero: program names to 24 characters, parameter labels,
//    display texts and names and the effect, vendor and product names to 64 (the
//    format's own 8 for parameter texts is cut further by classes that keep to it);
//  - texts from the host (program names, can-do queries) reach the subclass as bounded,
//    terminated copies;
//  - sample rates that are not positive finite numbers, block sizes below 1 and program
//    numbers outside 0..numPrograms-1 are ignored;
//  - processing calls with a null channel array or a null announced channel pointer
//    write nothing but silence into the outputs that exist.
//
// Threads: the dispatcher and the parameter calls come from the host's user-interface
// thread (hosts may also set parameters from others); process, processReplacing and
// processEvents from its audio thread. The base itself keeps no lock.
//
// effClose deletes the object (after close()), as hosts expect: the AEffect is invalid
// once that opcode returns.

#include "platform/vst2/VstAbi.h"

#include <cstddef>

class AEffEditor;

// Copies at most maxChars characters of source and a terminating zero into dest (so
// writes up to maxChars + 1 bytes). A null source writes an empty text; a null dest
// writes nothing.
void vstCopyString(char* dest, const char* source, std::size_t maxChars) noexcept;

class AudioEffect
{
public:
    AudioEffect(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams);
    virtual ~AudioEffect();

    AudioEffect(const AudioEffect&) = delete;
    AudioEffect& operator=(const AudioEffect&) = delete;

    // The structure handed to the host; its object field points back to this class.
    AEffect* getAeffect() noexcept { return &effect; }

    // The object behind an AEffect, or null when the effect is null or not one of ours.
    static AudioEffect* fromAeffect(AEffect* e) noexcept;

    // Opcode routing; subclasses that override it pass what they do not handle on.
    virtual VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                 float opt);

    // --- Operations the host reaches through the dispatcher -------------------------
    virtual void open() {}
    virtual void close() {}
    virtual void setProgram(VstInt32 program) { curProgram = program; }
    virtual VstInt32 getProgram() { return curProgram; }
    virtual void setProgramName(char* /*name*/) {}
    virtual void getProgramName(char* name) { *name = 0; }
    virtual void getParameterLabel(VstInt32 /*index*/, char* label) { *label = 0; }
    virtual void getParameterDisplay(VstInt32 /*index*/, char* text) { *text = 0; }
    virtual void getParameterName(VstInt32 /*index*/, char* text) { *text = 0; }
    virtual float getVu() { return 0.0f; }
    virtual void setSampleRate(float newRate) { sampleRate = newRate; }

    // The rates every engine is tested at. A host's rate outside them is refused and the
    // previous rate kept: far above, the engines' oscillators step past what their
    // conversions hold; far below, their filters do not hold.
    static constexpr float kLowestSampleRate = 8000.0f;
    static constexpr float kHighestSampleRate = 384000.0f;
    static bool isUsableSampleRate(double rate) noexcept
    {
        return rate >= kLowestSampleRate && rate <= kHighestSampleRate; // false for NaN
    }
    // Says that the rate was refused.
    void refuseSampleRate(double rate) const;
    virtual void setBlockSize(VstInt32 newSize) { blockSize = newSize; }
    virtual void suspend() {}
    virtual void resume() {}
    // Chunks: getChunk stores the address of its data in *data (valid until the next
    // chunk call) and answers the size; setChunk answers 0 when it took the data.
    virtual VstInt32 getChunk(void** data, bool /*isPreset*/)
    {
        *data = nullptr;
        return 0;
    }
    virtual VstInt32 setChunk(void* /*data*/, VstInt32 /*byteSize*/, bool /*isPreset*/)
    {
        return 0;
    }

    // --- Parameters and rendering -----------------------------------------------------
    virtual void setParameter(VstInt32 /*index*/, float /*value*/) {}
    virtual float getParameter(VstInt32 /*index*/) { return 0.0f; }
    // Sets the parameter, then tells the host so that it records the change.
    virtual void setParameterAutomated(VstInt32 index, float value);

    // The accumulating form (older hosts); adds to outputs. Default: adds nothing.
    virtual void process(float** /*inputs*/, float** /*outputs*/, VstInt32 /*sampleFrames*/) {}
    virtual void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) = 0;
    virtual void processDoubleReplacing(double** /*inputs*/, double** /*outputs*/,
                                        VstInt32 /*sampleFrames*/)
    {
    }

    // --- Host calls -------------------------------------------------------------------
    // The host's version answer; 1 when there is no host or it answers 0.
    virtual VstInt32 getMasterVersion();
    virtual VstInt32 getCurrentUniqueId();
    virtual void masterIdle();
    virtual bool beginEdit(VstInt32 index);
    virtual bool endEdit(VstInt32 index);

    // --- Configuration of the effect structure ------------------------------------------
    void setUniqueID(VstInt32 id) noexcept { effect.uniqueID = id; }
    void setNumInputs(VstInt32 inputs) noexcept { effect.numInputs = inputs; }
    void setNumOutputs(VstInt32 outputs) noexcept { effect.numOutputs = outputs; }
    void setInitialDelay(VstInt32 delay) noexcept { effect.initialDelay = delay; }
    void setEffectVersion(VstInt32 version) noexcept { effect.version = version; }
    void canProcessReplacing(bool state = true) noexcept { setFlag(effFlagsCanReplacing, state); }
    void canDoubleReplacing(bool state = true) noexcept
    {
        setFlag(effFlagsCanDoubleReplacing, state);
    }
    void programsAreChunks(bool state = true) noexcept { setFlag(effFlagsProgramChunks, state); }
    void hasVu(bool state = true) noexcept { setFlag(effFlagsHasVu, state); }
    void hasClip(bool state = true) noexcept { setFlag(effFlagsHasClip, state); }
    void canMono(bool state = true) noexcept { setFlag(effFlagsCanMono, state); }
    void isSynth(bool state = true) noexcept { setFlag(effFlagsIsSynth, state); }
    void noTail(bool state = true) noexcept { setFlag(effFlagsNoSoundInStop, state); }
    void hasEditor(bool state = true) noexcept { setFlag(effFlagsHasEditor, state); }

    // Takes ownership of the editor (deleted with the effect or on replacement) and sets
    // the has-editor flag accordingly.
    void setEditor(AEffEditor* newEditor);
    AEffEditor* getEditor() const noexcept { return editor; }

    float getSampleRate() const noexcept { return sampleRate; }
    VstInt32 getBlockSize() const noexcept { return blockSize; }
    VstInt32 getNumPrograms() const noexcept { return effect.numPrograms; }
    VstInt32 getNumParams() const noexcept { return effect.numParams; }
    audioMasterCallback getAudioMaster() const noexcept { return audioMaster; }

protected:
    // One call to the host; 0 when there is none.
    VstIntPtr callHost(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0,
                       void* ptr = nullptr, float opt = 0.0f);

    bool isParameterIndex(VstInt32 index) const noexcept
    {
        return index >= 0 && index < effect.numParams;
    }

    void setFlag(VstInt32 flag, bool state) noexcept
    {
        effect.flags = state ? (effect.flags | flag) : (effect.flags & ~flag);
    }

    // Runs a text getter of the subclass into scratch space and copies the result to the
    // host's buffer, at most maxChars characters and a zero.
    template <typename Getter>
    static void copyTextOut(char* hostBuffer, std::size_t maxChars, Getter&& getter);

    audioMasterCallback audioMaster = nullptr;
    AEffect effect{};
    AEffEditor* editor = nullptr;
    float sampleRate = 44100.0f;
    VstInt32 blockSize = 1024;
    VstInt32 curProgram = 0;

private:
    static VstIntPtr dispatchEffect(AEffect* e, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                    void* ptr, float opt);
    static void processAccumulatingEffect(AEffect* e, float** inputs, float** outputs,
                                          VstInt32 frames);
    static void processReplacingEffect(AEffect* e, float** inputs, float** outputs,
                                       VstInt32 frames);
    static void processDoubleReplacingEffect(AEffect* e, double** inputs, double** outputs,
                                             VstInt32 frames);
    static void setParameterEffect(AEffect* e, VstInt32 index, float value);
    static float getParameterEffect(AEffect* e, VstInt32 index);

    template <typename Sample>
    bool channelsUsable(Sample** inputs, Sample** outputs, VstInt32 frames) const noexcept;
};

// A plug-in editor: the window side of an effect, driven by the editor opcodes.
class AEffEditor
{
public:
    explicit AEffEditor(AudioEffect* owner) noexcept
        : effect(owner)
    {
    }
    virtual ~AEffEditor() = default;

    // Stores the address of the editor's rectangle in *rect; false when there is none.
    virtual bool getRect(ERect** rect)
    {
        *rect = nullptr;
        return false;
    }
    // The host's native parent window.
    virtual bool open(void* /*parentWindow*/) { return false; }
    virtual void close() {}
    virtual void idle() {}

    AudioEffect* getEffect() const noexcept { return effect; }

protected:
    AudioEffect* effect;
};

template <typename Getter>
void AudioEffect::copyTextOut(char* hostBuffer, std::size_t maxChars, Getter&& getter)
{
    // Subclass code writes here, never straight into a host buffer of unknown size.
    char scratch[512] = {};
    getter(scratch);
    scratch[sizeof(scratch) - 1] = 0;
    vstCopyString(hostBuffer, scratch, maxChars);
}
