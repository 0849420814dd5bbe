#pragma once

// The exclusive section of a Dovrel instance: while one is open, no render runs. Opening
// one raises the busy count (renders that start from then on return at once) and waits for
// the audio thread to leave the render it may be in; that render lasts one block at most.
// Message thread only: the audio thread never opens one and never waits.

#include "engines/dovrel/plugin/Dovrel.h"

#include <thread>

namespace dovrel
{

class Dovrel::ExclusiveSection
{
public:
    explicit ExclusiveSection(Dovrel& instance) noexcept
        : owner(instance)
    {
        owner.busyCount.fetch_add(1);
        while (owner.rendering.load())
            std::this_thread::yield();
    }
    ~ExclusiveSection() { owner.busyCount.fetch_sub(1); }

    ExclusiveSection(const ExclusiveSection&) = delete;
    ExclusiveSection& operator=(const ExclusiveSection&) = delete;

private:
    Dovrel& owner;
};
} // namespace dovrel
