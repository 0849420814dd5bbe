#pragma once

// A small VST 2 host for tests and the command line: loads one plug-in file, drives its
// effect through the binary interface only (so it proves the layout against any plug-in,
// ours or not), answers the plug-in's host calls, and records what it saw.
//
// Single-threaded: every call, including rendering, runs on the caller's thread. The
// plug-in's host calls arrive on that thread too (or on the plug-in's own threads, which
// only touch the counters).

#include "platform/vst2/VstAbi.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// What the host tells the plug-in about itself and its transport.
struct VstHostSettings
{
    double sampleRate = 44100.0;
    int32_t blockSize = 512;
    double tempo = 120.0;
    int32_t timeSigNumerator = 4;
    int32_t timeSigDenominator = 4;
    bool playing = true;
    bool recording = false;
    bool answerTimeInfo = true;          // false: audioMasterGetTime answers 0
    int32_t smpteFrameRate = -1;         // >= 0: SMPTE fields are valid
    int32_t smpteOffset = 0;             // in 80ths of a frame
    int32_t versionAnswer = kVstVersion; // audioMasterVersion; 0 makes plug-ins refuse
    bool canSizeWindow = false;
    double timeInfoSampleRate = -1.0; // >= 0: the rate written into the time record
};

class VstPluginHost
{
public:
    using Settings = VstHostSettings;

    // Host calls seen, by opcode, and the last automation a plug-in reported.
    struct Observations
    {
        std::array<std::atomic<int32_t>, 64> hostCalls{};
        std::atomic<int32_t> automateIndex{-1};
        std::atomic<float> automateValue{0.0f};
        std::atomic<int32_t> eventsFromPlugin{0};
        std::atomic<int32_t> lastTimeInfoFilter{0};
        std::atomic<int32_t> sizeWindowWidth{0}; // the last audioMasterSizeWindow asked
        std::atomic<int32_t> sizeWindowHeight{0};
    };

    // Told of every host call (opcode, index, value) before it is answered, on the thread
    // that makes it: the plug-in's threads too. Set before the plug-in runs.
    using CallListener = std::function<void(VstInt32, VstInt32, VstIntPtr)>;
    void setCallListener(CallListener listener) { callListener = std::move(listener); }

    ~VstPluginHost();

    // Loads the file and creates its effect (entry "VSTPluginMain", else "main"); checks
    // the magic. Null with a reason in error when any step fails.
    static std::unique_ptr<VstPluginHost> load(const juce::File& pluginFile, juce::String& error,
                                               const Settings& settings = Settings());

    AEffect* getEffect() const noexcept { return effect; }
    Settings& getSettings() noexcept { return settings; }
    const Observations& getObservations() const noexcept { return observations; }
    int32_t hostCallCount(VstInt32 opcode) const noexcept;

    // The usual start: open, sample rate, block size, resume (start process for 2.4).
    void start();
    void stop();
    bool isResumed() const noexcept { return resumed; }

    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0,
                       void* ptr = nullptr, float opt = 0.0f);
    void setSampleRate(double newRate);
    void setBlockSize(int32_t newSize);

    // Events queued here go to the plug-in (effProcessEvents) just before the next render.
    void queueMidi(int32_t deltaFrames, uint8_t status, uint8_t data1 = 0, uint8_t data2 = 0);
    void queueSysex(int32_t deltaFrames, const std::vector<uint8_t>& bytes);
    void noteOn(int32_t note, int32_t velocity, int32_t channel = 0, int32_t deltaFrames = 0);
    void noteOff(int32_t note, int32_t channel = 0, int32_t deltaFrames = 0);
    // The answer of effProcessEvents for the last list sent; -1 when none was sent.
    VstIntPtr lastEventsAnswer() const noexcept { return eventsAnswer; }

    // Renders frames samples (replacing when the plug-in can, else accumulating onto
    // silence); inputs are silent. The result stays until the next render.
    const std::vector<std::vector<float>>& render(int32_t frames);
    // As render, accumulating onto the given start value in every output sample.
    const std::vector<std::vector<float>>& renderAccumulating(int32_t frames, float startValue);
    // Renders in blocks of the current block size and appends each channel's output.
    std::vector<std::vector<float>> renderSamples(int64_t totalFrames);
    // Frames rendered since the effect was loaded, at whatever rates were set.
    int64_t framesRendered() const noexcept { return samplePosition; }

    juce::MemoryBlock getChunk(bool isPreset = false);
    VstIntPtr setChunk(const void* data, size_t size, bool isPreset = false);

    int32_t getNumParameters() const noexcept;
    float getParameter(int32_t index);
    void setParameter(int32_t index, float value);
    juce::String getParameterName(int32_t index);
    juce::String getParameterDisplay(int32_t index);
    juce::String getParameterLabel(int32_t index);

    juce::String getEffectName();
    juce::String getVendorString();
    juce::String getProductString();
    juce::String getProgramName();
    VstInt32 getVendorVersion();
    VstInt32 getVstVersion();
    VstInt32 getPlugCategory();
    VstInt32 canDo(const char* text);

    // A readable account of the effect: identity, flags, counts, names, host calls.
    juce::String describe(bool withParameters = true);

private:
    VstPluginHost(std::unique_ptr<juce::DynamicLibrary> library, const Settings& settings);

    static VstIntPtr hostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                  void* ptr, float opt);
    VstIntPtr answer(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);
    void fillTimeInfo(VstInt32 filter);
    void sendQueuedEvents();
    void prepareBuffers(int32_t frames, float startValue);
    void clearQueuedEvents();
    juce::String readText(VstInt32 opcode, VstInt32 index);

    std::unique_ptr<juce::DynamicLibrary> library;
    AEffect* effect = nullptr;
    Settings settings;
    Observations observations;
    VstTimeInfo timeInfo{};
    bool opened = false;
    bool resumed = false;
    std::atomic<bool> inProcess{false};
    int64_t samplePosition = 0;

    struct QueuedEvent
    {
        bool sysex;
        size_t index;
    };
    std::vector<VstMidiEvent> midiEvents;
    std::vector<VstMidiSysexEvent> sysexEvents;
    std::vector<std::vector<char>> sysexData;
    std::vector<QueuedEvent> eventOrder;
    std::vector<unsigned char> eventListStorage;
    VstIntPtr eventsAnswer = -1;

    std::vector<std::vector<float>> inputs, outputs;
    std::vector<float*> inputPointers, outputPointers;
    juce::MemoryBlock lastChunk;
    CallListener callListener;
};
