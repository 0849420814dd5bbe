#pragma once

// Small helpers shared by the keyboard tests: byte comparison of MIDI messages, a
// listener that records every event with its thread, and a settable millisecond clock.

#include "keyboard/TcxManagerListener.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <thread>
#include <vector>

namespace keyboard_test
{
inline std::vector<int> bytesOf(const juce::MidiMessage& message)
{
    return std::vector<int>(message.getRawData(), message.getRawData() + message.getRawDataSize());
}

inline juce::MidiMessage messageOf(std::initializer_list<int> bytes)
{
    std::vector<uint8_t> raw;
    for (int b : bytes)
        raw.push_back(static_cast<uint8_t>(b));
    return juce::MidiMessage(raw.data(), static_cast<int>(raw.size()));
}

struct RecordedEvent
{
    int32_t event, a, b;
    std::thread::id thread;
};

class RecordingListener : public TcxManagerListener
{
public:
    void tcxManagerEvent(int32_t event, int32_t a, int32_t b, int32_t) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back({event, a, b, std::this_thread::get_id()});
    }

    std::vector<RecordedEvent> take()
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<RecordedEvent> taken;
        taken.swap(events);
        return taken;
    }

private:
    std::mutex mutex;
    std::vector<RecordedEvent> events;
};

// The search's clock: tests move it by hand.
inline uint32_t& fakeNow()
{
    static uint32_t now = 10000;
    return now;
}

inline uint32_t fakeCounter()
{
    return fakeNow();
}

// Makes this thread the message thread (timers are started but never fire by themselves,
// since nothing runs the message loop).
inline void ensureMessageThread()
{
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
}
} // namespace keyboard_test
