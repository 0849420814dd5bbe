/*
 * Sizes the queue's storage once, then empties it or moves undelivered events to the front in
 * place for the next render.
 */
#include "engine_framework/BoundedEventQueue.h"

BoundedEventQueue::BoundedEventQueue(int32_t capacity)
    : entries(static_cast<size_t>(capacity < 2 ? 2 : capacity))
{
}

void BoundedEventQueue::reset() noexcept
{
    for (auto& e : entries)
        e = Event{};
    clear();
}

void BoundedEventQueue::holdForNextBlock() noexcept
{
    int32_t kept = 0;
    for (int32_t i = readPosition; i < count; ++i)
    {
        auto e = entries[static_cast<size_t>(i)];
        e.offset = 0;
        // kept never passes i, so no event still to be moved is overwritten.
        entries[static_cast<size_t>(kept++)] = e;
    }
    count = kept;
    readPosition = 0;
}
