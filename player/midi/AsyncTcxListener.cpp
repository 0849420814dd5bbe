/*
 * Moves keyboard events to the message thread through a ring that a timer empties, with a lock
 * held only while a record is pushed.
 */
#include "player/midi/AsyncTcxListener.h"

AsyncTcxListener::AsyncTcxListener(TcxManagerListener& receiver)
    : target(receiver)
{
    startTimer(timerIntervalMs);
}

AsyncTcxListener::~AsyncTcxListener()
{
    stopTimer();
}

void AsyncTcxListener::tcxManagerEvent(int32_t event, int32_t a, int32_t b, int32_t extra)
{
    const int32_t record[recordLength] = {event, a, b, extra};
    const juce::SpinLock::ScopedLockType sl(pushLock);
    ring.push(record);
}

void AsyncTcxListener::timerCallback()
{
    int32_t record[recordLength];
    while (ring.pop(record))
        target.tcxManagerEvent(record[0], record[1], record[2], record[3]);
}

void AsyncTcxListener::handleMessage(const juce::Message&)
{
    // A message only drains the ring early; its content is ignored.
    timerCallback();
}
