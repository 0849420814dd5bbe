#include "engine_framework/RenderGuard.h"

#include <thread>

RenderGuard::ExclusiveSection::ExclusiveSection(RenderGuard& guard) noexcept
    : owner(guard)
{
    owner.busyCount.fetch_add(1);
    while (owner.rendering.load())
        std::this_thread::yield();
}

RenderGuard::ExclusiveSection::~ExclusiveSection()
{
    owner.busyCount.fetch_sub(1);
}
