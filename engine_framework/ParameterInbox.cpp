/*
 * Allocates the inbox's slots and flag words, rounding up: 65 indices take two words.
 */
#include "engine_framework/ParameterInbox.h"

ParameterInbox::ParameterInbox(int32_t indexCount)
    : count(indexCount < 0 ? 0 : indexCount)
    , wordCount((count + 63) / 64)
    , slots(new std::atomic<float>[static_cast<size_t>(count > 0 ? count : 1)])
    , words(new std::atomic<uint64_t>[static_cast<size_t>(wordCount > 0 ? wordCount : 1)])
{
    // Before C++20 new leaves atomics uninitialised, so a stray raised bit would post garbage.
    for (int32_t i = 0; i < count; ++i)
        slots[static_cast<size_t>(i)].store(0.0f, std::memory_order_relaxed);
    for (int32_t w = 0; w < wordCount; ++w)
        words[static_cast<size_t>(w)].store(0, std::memory_order_relaxed);
}
