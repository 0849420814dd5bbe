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

void BoundedEventQueue::push(int32_t note, int32_t velocity, int32_t channel,
                             int32_t offset) noexcept
{
    entries[static_cast<size_t>(count)] = {note, velocity, channel, offset};
    if (count < capacity() - 1)
        ++count;
}
