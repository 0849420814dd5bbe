#pragma once

// The plug-in filter base: what every filter (the player, engine F's filter) offers to
// the host side that drives it, the standalone streamer or the VST 2 shell.
//
// Calling order a filter can rely on: construction; setCallbacks; reads of the
// description; createEditor and prepareToPlay in either order; processBlock repeatedly
// (audio thread, callback lock held by the caller); releaseResources; possibly
// prepareToPlay again; destruction after the host has deleted the editor and removed its
// callbacks. Everything but processBlock runs on the message thread, except setParameter,
// which a VST 2 host may also call from its own threads.

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

// The transport record a host side fills in (all fields zero unless set).
struct PlayPosition
{
    double bpm = 0.0;
    int32_t timeSigNumerator = 0;
    int32_t timeSigDenominator = 0;
    double timeInSeconds = 0.0;
    double editOriginTime = 0.0;
    double ppqPosition = 0.0;
    double ppqPositionOfLastBarStart = 0.0;
    int32_t frameRate = 0;
    bool isPlaying = false;
    bool isRecording = false;

    // The starting point of a filter's own copy: 120 bpm in 4/4.
    static PlayPosition defaultTransport() noexcept
    {
        PlayPosition p;
        p.bpm = 120.0;
        p.timeSigNumerator = 4;
        p.timeSigDenominator = 4;
        return p;
    }
};

// The filter's self-description, valid once the host side has installed its callbacks.
struct FilterDescription
{
    int32_t uniqueId = 0; // four characters; 0 lets the VST 2 shell derive one
    int32_t numInputChannels = 2;
    int32_t numOutputChannels = 2;
    int32_t latency = 0; // samples
    bool isSynth = false;
    bool wantsMidiInput = false;
    bool producesMidiOutput = false;
    bool noTail = false;
    bool editorWantsKeys = true;
};

// Base of a filter's editor. The filter creates it; the host side owns and deletes it.
class AudioFilterEditor : public juce::Component, public juce::MessageListener
{
public:
    AudioFilterEditor() = default;
    ~AudioFilterEditor() override = default;

    void handleMessage(const juce::Message&) override {}
};

class AudioFilterBase
{
public:
    // The host side's object; the filter calls it, never owns it.
    class FilterNativeCallbacks
    {
    public:
        virtual ~FilterNativeCallbacks() = default;
        virtual bool getCurrentPositionInfo(PlayPosition& info) = 0;
        virtual void informHostOfParameterChange(int32_t index, float newValue) = 0;
        virtual void beginParameterGesture(int32_t index) = 0;
        virtual void endParameterGesture(int32_t index) = 0;
        virtual void updateHostDisplay() = 0;
    };

    AudioFilterBase() = default;
    virtual ~AudioFilterBase() = default;

    virtual void fillInPluginDescription(FilterDescription& description) = 0;
    virtual void prepareToPlay(double sampleRate, int32_t estimatedSamplesPerBlock) = 0;
    virtual void releaseResources() = 0;
    virtual void processBlock(const juce::AudioSampleBuffer& input, juce::AudioSampleBuffer& output,
                              bool accumulateOutput, juce::MidiBuffer& midiMessages) = 0;
    virtual AudioFilterEditor* createEditor() = 0;
    virtual int32_t getNumParameters() = 0;
    virtual juce::String getParameterName(int32_t index) = 0;
    virtual float getParameter(int32_t index) = 0;
    virtual juce::String getParameterText(int32_t index) = 0;
    virtual void setParameter(int32_t index, float newValue) = 0;
    virtual int32_t getNumberOfPrograms() = 0;
    virtual int32_t getCurrentProgram() = 0;
    virtual void setCurrentProgram(int32_t index) = 0;
    virtual juce::String getProgramName(int32_t index) = 0;
    virtual void changeProgramName(int32_t index, const juce::String& newName) = 0;
    virtual void getStateInformation(juce::MemoryBlock& destData) = 0;
    virtual void setStateInformation(const void* data, int32_t sizeInBytes) = 0;

    // Installs the host side and makes the description valid.
    void setCallbacks(FilterNativeCallbacks* newCallbacks);

    // With a host side, only informs it (the host sets the parameter in turn);
    // without one, sets the parameter at once.
    void sendParameterToHost(int32_t index, float newValue);

    const FilterDescription& getDescription() const noexcept { return description; }
    int32_t getUniqueId() const noexcept { return description.uniqueId; }
    int32_t getNumInputChannels() const noexcept { return description.numInputChannels; }
    int32_t getNumOutputChannels() const noexcept { return description.numOutputChannels; }
    int32_t getLatencySamples() const noexcept { return description.latency; }
    bool isSynth() const noexcept { return description.isSynth; }
    bool acceptsMidi() const noexcept { return description.wantsMidiInput; }
    bool producesMidi() const noexcept { return description.producesMidiOutput; }
    bool hasNoTail() const noexcept { return description.noTail; }
    bool editorWantsKeys() const noexcept { return description.editorWantsKeys; }

    const juce::CriticalSection& getCallbackLock() const noexcept { return callbackLock; }

    double getSampleRate() const noexcept { return sampleRate; }
    int32_t getBlockSize() const noexcept { return blockSize; }
    void setPlayConfigDetails(double newSampleRate, int32_t newBlockSize) noexcept
    {
        sampleRate = newSampleRate;
        blockSize = newBlockSize;
    }

    FilterNativeCallbacks* getCallbacks() const noexcept { return callbacks; }

    // Set and cleared by the host side under the callback lock.
    AudioFilterEditor* getActiveEditor() const noexcept { return activeEditor; }
    void setActiveEditor(AudioFilterEditor* editor) noexcept { activeEditor = editor; }

    // A new editor (owned by the caller, null when the filter has none), recorded as the
    // active editor under the callback lock. Message thread.
    AudioFilterEditor* createActiveEditor();
    // Clears the active editor if it is this one (under the callback lock); the caller
    // deletes the editor afterwards. Message thread.
    void forgetActiveEditor(AudioFilterEditor* editor);

private:
    FilterDescription description;
    juce::CriticalSection callbackLock;
    double sampleRate = 0.0;
    int32_t blockSize = 0;
    FilterNativeCallbacks* callbacks = nullptr;
    AudioFilterEditor* activeEditor = nullptr;

    JUCE_DECLARE_NON_COPYABLE(AudioFilterBase)
};
