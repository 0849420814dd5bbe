/*
 * Each change of filter replaces the whole streamer, even for the same filter; null only
 * disconnects.
 */
#include "player/standalone/AudioFilterStreamingDeviceManager.h"

AudioFilterStreamingDeviceManager::~AudioFilterStreamingDeviceManager()
{
    // Member destruction alone would free the streamer while the base class still held raw
    // pointers to it.
    setFilter(nullptr);
}

void AudioFilterStreamingDeviceManager::setFilter(AudioFilterBase* filter)
{
    if (streamer != nullptr)
    {
        // An empty identifier stands for all enabled inputs, those enabled later
        // included.
        removeMidiInputDeviceCallback({}, streamer.get());
        removeAudioCallback(streamer.get());
        // Freed only after both removals, as audio or MIDI threads may call it until then.
        streamer.reset();
    }

    if (filter != nullptr)
    {
        streamer = std::make_unique<AudioFilterStreamer>(*filter, *this);
        addAudioCallback(streamer.get());
        addMidiInputDeviceCallback({}, streamer.get());
    }
}
