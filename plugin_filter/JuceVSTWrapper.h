#pragma once

// JuceVSTWrapper: a plug-in filter (AudioFilterBase) presented to a VST 2 host as an
// effect. It owns the filter, forwards parameters, programs, state chunks, audio and the
// host's MIDI to it, and answers the filter's host callbacks with the host's time
// information and automation calls.
//
// Threads:
//  - the message thread (PluginMessageThread) creates and deletes the filter, prepares
//    and releases it, and runs the timer; a host's resume, suspend and sample-rate calls
//    from its own thread wait there until that work is done;
//  - the host's audio thread runs processReplacing/process (filter's callback lock held
//    around processBlock), processEvents and, from inside processBlock,
//    getCurrentPositionInfo;
//  - other dispatcher calls come from the host's user-interface thread, which on Linux is
//    not the message thread: they are run on the message thread (the caller waits), so
//    that the filter sees them where it expects them. Parameter get and set calls through
//    the effect structure stay on the caller's thread.
//
// A processing call that arrives before any resume does not prepare the filter on the
// audio thread: it asks the message thread to resume and renders silence until that has
// happened (accumulating calls leave the host's buffers alone).
//
// The editor: opcodes 13 (rectangle), 14 (open in the host's window) and 15 (close) come
// from the host's user-interface thread and run on the message thread like the other
// dispatcher calls; the editor component, its X11 window (a child of the host's window),
// the idle requests to the host and the host-window resizing all live there. Opcode 19
// (editor idle) answers at once without touching the message thread: that thread already
// runs the timers and repaints, so the host's thread never waits on it. While a mouse
// button is down the wrapper asks the host for idle time (host opcode 3) from the message
// thread, at most every 20 ms.
//
// Engine F's file uses the same class in its older reduced form (Flavour::engineF).

#include "platform/vst2/AudioEffectX.h"
#include "platform/windows/NativeWindowTree.h"
#include "plugin_filter/AudioFilterBase.h"
#include "plugin_filter/PluginMessageThread.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>

class EditorCompWrapper;

class JuceVSTWrapper : public AudioEffectX,
                       private juce::Timer,
                       public AudioFilterBase::FilterNativeCallbacks
{
public:
    // The player's plug-in build, or the older reduced form engine F's file carries
    // inside itself: no timer, no editor, fixed identity 'md6x' with 0 inputs and 2
    // outputs, MIDI taken without asking the filter.
    enum class Flavour
    {
        player,
        engineF
    };

    // Takes ownership of the filter. Call on the message thread.
    JuceVSTWrapper(audioMasterCallback audioMaster, AudioFilterBase* filter,
                   Flavour flavour = Flavour::player);
    ~JuceVSTWrapper() override;

    VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                         float opt) override;

    void open() override;
    void close() override;
    void suspend() override;
    void resume() override;
    void setSampleRate(float newRate) override;
    void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) override;
    void process(float** inputs, float** outputs, VstInt32 sampleFrames) override;
    void setParameter(VstInt32 index, float value) override;
    float getParameter(VstInt32 index) override;
    VstInt32 getProgram() override;
    void setProgram(VstInt32 program) override;
    void setProgramName(char* name) override;
    void getProgramName(char* name) override;
    void getParameterDisplay(VstInt32 index, char* text) override;
    void getParameterName(VstInt32 index, char* text) override;
    VstInt32 getChunk(void** data, bool isPreset) override;
    VstInt32 setChunk(void* data, VstInt32 byteSize, bool isPreset) override;
    bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text) override;
    VstInt32 processEvents(VstEvents* events) override;
    bool getEffectName(char* name) override;
    bool getVendorString(char* text) override;
    bool getProductString(char* text) override;
    VstInt32 getVendorVersion() override;
    VstInt32 canDo(char* text) override;
    VstPlugCategory getPlugCategory() override;
    bool keysRequired() override;

    // AudioFilterBase::FilterNativeCallbacks (called by the filter).
    bool getCurrentPositionInfo(PlayPosition& info) override; // audio thread
    void informHostOfParameterChange(int32_t index, float newValue) override;
    void beginParameterGesture(int32_t index) override;
    void endParameterGesture(int32_t index) override;
    void updateHostDisplay() override;

    AudioFilterBase* getFilter() const noexcept { return filter.get(); }

    // Frames per second of a VST 2 SMPTE frame-rate code, 0 for a code with no rate.
    static double framesPerSecondOfSmpteCode(VstInt32 code) noexcept;

    Flavour getFlavour() const noexcept { return flavour; }

    // Editor operations; message thread.
    void createEditorComponent();
    void deleteEditorComponent();
    // Host opcode 3, only while a mouse button is down and at most every kHostIdleGapMs.
    void requestHostIdle();
    // Makes the host's window fit an editor of width x height pixels: the host's own
    // "sizeWindow" when it offers one, else the enclosing native windows themselves.
    void resizeHostWindow(int width, int height);
    // The window of a multiple-document host that holds the editor's window, or the
    // editor's top-most window of similar size; 0 for 0.
    NativeWindowId findMDIParentOf(NativeWindowId window);
    // The host's windows as the editor sees them (opened on first use).
    NativeWindowTree& windowTree();

    static constexpr VstInt32 kVendorVersion = 2510;
    static constexpr VstInt32 kEngineFVendorVersion = 1000;
    static constexpr int kTimerIntervalMs = 250;
    static constexpr juce::uint32 kHostIdleGapMs = 20;
    // A parent wider or taller than its child by more than this is a frame of the host's
    // own, which the hand-made resize leaves alone.
    static constexpr int kMaxFrameGrowth = 100;
    static constexpr int kClassNameChars = 31;
    static constexpr double kFallbackSampleRate = 44100.0;
    static constexpr VstInt32 kNoFrameRate = 99;
    // Room for the host's MIDI of one block, reserved once so that the audio thread never
    // grows it; events that do not fit are dropped.
    static constexpr int kMidiBufferBytes = 64 * 1024;
    static constexpr int kMaxSysexBytes = 4096;

private:
    class ResumeRequest : public juce::AsyncUpdater
    {
    public:
        explicit ResumeRequest(JuceVSTWrapper& w)
            : wrapper(w)
        {
        }
        void handleAsyncUpdate() override;

    private:
        JuceVSTWrapper& wrapper;
    };

    void timerCallback() override;
    void processAudio(float** inputs, float** outputs, VstInt32 frames, bool accumulate) noexcept;
    void addMidiEvent(const void* bytes, int numBytes, VstInt32 deltaFrames) noexcept;
    VstIntPtr editorOpcode(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);
    NativeWindowId editorNativeWindow() const;

    // Declared first: the message thread outlives everything else of the wrapper.
    juce::SharedResourcePointer<PluginMessageThread> messageThread;
    std::unique_ptr<AudioFilterBase> filter;
    std::unique_ptr<ResumeRequest> resumeRequest;
    Flavour flavour;
    int32_t numInChans = 0;
    int32_t numOutChans = 0;
    bool hasMidiIn = false;
    bool hasMidiOut = false;
    juce::MemoryBlock chunkMemory;
    // The audio thread's alone: processEvents fills it, processAudio hands it on. A
    // suspend or resume on the message thread only asks for it to be emptied (midiClear),
    // and the audio thread empties it before it next touches it.
    juce::MidiBuffer midiEvents;
    std::atomic<bool> midiClear{false};
    std::atomic<bool> isProcessing{false};
    std::atomic<bool> resumePending{false};
    juce::AudioBuffer<float> inputBuffer, outputBuffer;
    float* noChannels[1] = {nullptr};

    // Message thread only.
    std::unique_ptr<EditorCompWrapper> editorComp;
    ERect editorSize{};
    std::unique_ptr<NativeWindowTree> windows;
    // Keeps host idle calls, editor deletion and idle work from re-entering one another,
    // across every wrapper of the process (all on the one message thread).
    static bool recursionCheck;
    static juce::uint32 lastMasterIdleCall;

    JUCE_DECLARE_NON_COPYABLE(JuceVSTWrapper)
};

// The plug-in side of the entry: checks the host's version (0: no effect), runs
// installUserInterface (when given) and creates the player filter with createPluginFilter,
// both on the message thread, and wraps it. Null on any failure. Host thread.
JuceVSTWrapper* createWrapper(audioMasterCallback audioMaster,
                              void (*installUserInterface)() = nullptr);
