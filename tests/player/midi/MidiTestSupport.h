#pragma once

// Shared pieces of the MIDI manager tests: a listener that records what it is told, MIDI
// blocks from message lists, the engine proxy's hand-back of controllers, and a settable
// millisecond tick counter.

#include "keyboard/sim/SimulatedMidiPorts.h"
#include "player/midi/CMidiManager.h"
#include "tests/player/midi/FakeInstrument.h"

#include <juce_events/juce_events.h>

#include <string>
#include <thread>
#include <vector>

namespace midi_test
{
class RecordingMidiListener : public IMidiManagerListener
{
public:
    std::vector<std::string> heard;

    void midiActivity() override { heard.push_back("activity"); }
    void controllerAssigned(int32_t parameter, int32_t controller) override
    {
        heard.push_back("assigned " + std::to_string(parameter) + " " + std::to_string(controller));
    }
    void noteDisplayed(int32_t note, bool on) override
    {
        heard.push_back("note " + std::to_string(note) + (on ? " on" : " off"));
    }
    void assignmentsChanged() override { heard.push_back("changed"); }

    std::vector<std::string> take()
    {
        std::vector<std::string> taken;
        taken.swap(heard);
        return taken;
    }
};

inline juce::MidiBuffer blockOf(std::initializer_list<juce::MidiMessage> messages)
{
    juce::MidiBuffer buffer;
    int sample = 0;
    for (const auto& m : messages)
        buffer.addEvent(m, sample++);
    return buffer;
}

inline std::vector<juce::MidiMessage> messagesOf(const juce::MidiBuffer& buffer)
{
    std::vector<juce::MidiMessage> result;
    for (const auto metadata : buffer)
        result.push_back(metadata.getMessage());
    return result;
}

// What the engine proxy does while rendering: controllers other than 64 and 120-127 go
// back to the manager; the rest reaches the engine (returned).
inline std::vector<juce::MidiMessage> renderLikeProxy(CMidiManager& manager)
{
    std::vector<juce::MidiMessage> engine;
    for (const auto& m : messagesOf(manager.processedMidi))
    {
        if (m.isController() && m.getControllerNumber() != 64 && m.getControllerNumber() < 120)
            manager.applyControllerValue(m);
        else
            engine.push_back(m);
    }
    return engine;
}

inline uint32_t& fakeTicks()
{
    static uint32_t ticks = 0;
    return ticks;
}

inline uint32_t fakeTickCounter()
{
    return fakeTicks();
}

inline void ensureMessageThread()
{
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
}

template <typename Function>
void onAudioThread(Function&& function)
{
    std::thread(std::forward<Function>(function)).join();
}
} // namespace midi_test
