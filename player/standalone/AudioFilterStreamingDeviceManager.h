#pragma once

// The standalone program's audio device manager: JUCE's device handling plus
// the one streamer that connects the current filter to the device and the
// enabled MIDI inputs. Message thread only.

#include "player/standalone/AudioFilterStreamer.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

class AudioFilterBase;

class AudioFilterStreamingDeviceManager : public juce::AudioDeviceManager
{
public:
    AudioFilterStreamingDeviceManager() = default;
    ~AudioFilterStreamingDeviceManager() override;

    // Removes the current streamer (which stops it), then, for a filter, creates
    // a new one and registers it as the audio callback and as the callback of
    // every enabled MIDI input.
    void setFilter(AudioFilterBase* filter);

    AudioFilterStreamer* getStreamer() const noexcept { return streamer.get(); }

private:
    std::unique_ptr<AudioFilterStreamer> streamer;

    JUCE_DECLARE_NON_COPYABLE(AudioFilterStreamingDeviceManager)
};
