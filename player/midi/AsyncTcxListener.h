#pragma once

// Carries keyboard events from whatever thread the keyboard manager raises them on (a MIDI
// input thread or the message thread) to the message thread: each event becomes one
// 4-integer record in a lock-free ring, and a 200 ms timer hands the records to the target
// in the order received. No event argument may be the ring's marker 1000000001.

#include "keyboard/TcxManagerListener.h"
#include "player/midi/CVLockFreeQueueExt.h"

#include <juce_events/juce_events.h>

class AsyncTcxListener : public TcxManagerListener, public juce::MessageListener, public juce::Timer
{
public:
    static constexpr int32_t recordLength = 4;
    static constexpr int32_t ringCapacity = 50;
    static constexpr int32_t emptyMarker = 1000000001;
    static constexpr int timerIntervalMs = 200;

    // target: receives the events on the message thread; not owned.
    explicit AsyncTcxListener(TcxManagerListener& target);
    ~AsyncTcxListener() override;

    // Any thread except the audio thread. A full ring drops the event.
    void tcxManagerEvent(int32_t event, int32_t a, int32_t b, int32_t extra) override;

    // Message thread: hands every waiting record to the target.
    void timerCallback() override;
    void handleMessage(const juce::Message&) override;

private:
    TcxManagerListener& target;
    CVLockFreeQueueExt ring{recordLength, ringCapacity, emptyMarker};
    // The ring has one producer; events raised on two threads take turns for the push.
    juce::SpinLock pushLock;
};
