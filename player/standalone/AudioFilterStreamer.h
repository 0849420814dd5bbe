#pragma once

// The standalone program's host side of a filter: it is the audio callback of
// the device, the MIDI input callback of the enabled MIDI inputs and the
// filter's native callbacks.
//
// Threads: audioDeviceIOCallbackWithContext on the device's thread;
// handleIncomingMidiMessage on the MIDI input thread (handed over through the
// thread-safe collector); everything else on the message thread. The device
// calls audioDeviceAboutToStart before its first block and audioDeviceStopped
// after its last, so the prepared state is only changed while no block runs.
//
// The filter gets exactly the channel counts its description asks for: the
// device's channels first, then scratch channels for the ones the device lacks
// (silent scratch channel 0 for inputs, scratch channels 1, 2, ... for
// outputs). Device outputs the filter does not write are cleared, so they never
// play stale memory.

#include "plugin_filter/AudioFilterBase.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>

class AudioFilterStreamer : public juce::AudioIODeviceCallback,
                            public juce::MidiInputCallback,
                            public AudioFilterBase::FilterNativeCallbacks
{
public:
    static constexpr int maxChannels = 128;
    static constexpr int minScratchSamples = 2048;
    static constexpr int stoppedScratchSamples = 32;
    // Used when a device reports no sample rate, as the VST 2 shell does for its
    // hosts.
    static constexpr double fallbackSampleRate = 44100.0;

    // Installs itself as the filter's callbacks (which makes the description
    // valid).
    AudioFilterStreamer(AudioFilterBase& filter, juce::AudioDeviceManager& deviceManager);
    // Removes itself from the filter again.
    ~AudioFilterStreamer() override;

    void
    audioDeviceIOCallbackWithContext(const float* const* inputChannelData, int numInputChannels,
                                     float* const* outputChannelData, int numOutputChannels,
                                     int numSamples,
                                     const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart(juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;

    void handleIncomingMidiMessage(juce::MidiInput* source,
                                   const juce::MidiMessage& message) override;

    // No transport in the standalone program: the filter keeps its own tempo.
    bool getCurrentPositionInfo(PlayPosition& info) override;
    // No automation to record: the parameter is set at once.
    void informHostOfParameterChange(int32_t index, float newValue) override;
    void beginParameterGesture(int32_t index) override;
    void endParameterGesture(int32_t index) override;
    void updateHostDisplay() override;

    AudioFilterBase& getFilter() const noexcept { return filter; }
    juce::AudioDeviceManager& getDeviceManager() const noexcept { return deviceManager; }
    bool isPrepared() const noexcept { return prepared.load(); }
    double getSampleRate() const noexcept { return sampleRate; }
    int getScratchNumChannels() const noexcept { return scratch.getNumChannels(); }
    int getScratchNumSamples() const noexcept { return scratch.getNumSamples(); }

private:
    void renderChunk(const float* const* inputChannelData, int numInputChannels,
                     float* const* outputChannelData, int numOutputChannels, int offset,
                     int numSamples) noexcept;

    AudioFilterBase& filter;
    juce::AudioDeviceManager& deviceManager;
    std::atomic<bool> prepared{false};
    double sampleRate = 0.0;
    juce::MidiMessageCollector midiCollector;
    const float* inputChannels[maxChannels] = {};
    float* outputChannels[maxChannels] = {};
    juce::AudioSampleBuffer scratch;
    // Reused for every block so that the audio thread does not allocate.
    juce::MidiBuffer blockMidi;

    JUCE_DECLARE_NON_COPYABLE(AudioFilterStreamer)
};
