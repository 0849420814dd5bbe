#pragma once

// The engine proxy of engine E, model 3 (engine id 5): compiled in, with its own store
// settings. Model 3 rebuilds voice routes when its parameters from 108 up change, which
// must not overlap a render, so those changes are handed to the message thread.
//
// The hand-over: setParameter (any thread, the audio thread among them: a knob a controller
// moves, the values a switch sets as it ends) writes the value and then raises the slot's
// flag; the message thread takes each raised flag and sets its latest value. Off the audio
// thread the setter wakes the message thread at once; on it, it posts nothing (a message
// takes the message queue's lock and may grow it), and the player's idle of its engines
// (every 20 ms) takes the flag.

#include "player/CPluginProxy.h"
#include "player/DovrelEngineFactory.h"

#include <juce_events/juce_events.h>

#include <array>
#include <atomic>

class CDovrel3Ex : public CPluginProxy<5>, private juce::AsyncUpdater
{
public:
    static constexpr int32_t kFirstDeferredParameter = 108;

    CDovrel3Ex();
    ~CDovrel3Ex() override;

    int32_t load() override;
    // Mapped engine parameters from 108 up are set later on the message thread; the
    // latest value of each wins. Any thread; allocates and locks nothing.
    void setParameter(int32_t performanceIndex, float value) override;

    // Message thread: the engine's idle, then the deferred changes.
    void idle() override;

    const DovrelModelRecord& getModelRecord() const noexcept { return record; }

    // Applies the deferred changes now (what the message thread does when it gets to it).
    void applyDeferredParameters();

private:
    static constexpr int32_t kDeferredSlots = 256;

    void handleAsyncUpdate() override;

    DovrelModelRecord record;
    std::array<std::atomic<float>, kDeferredSlots> deferredValues{};
    std::array<std::atomic<bool>, kDeferredSlots> deferredPending{};
};
