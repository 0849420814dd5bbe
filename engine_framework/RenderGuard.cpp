#include "engine_framework/RenderGuard.h"

#include <chrono>
#include <thread>

namespace
{
// Per thread: the guard whose render bracket this thread is inside, and the innermost
// section it holds. Both are plain thread-locals: only their own thread reads them. In the
// initial-exec model: an engine file is loaded at run time, and the default model would have
// the dynamic linker allocate the file's block on a thread's first touch, the audio thread's
// first render included.
[[gnu::tls_model("initial-exec")]] thread_local const RenderGuard* renderingGuard = nullptr;
[[gnu::tls_model(
    "initial-exec")]] thread_local const RenderGuard::ExclusiveSection* innermostSection = nullptr;

int64_t nowMs() noexcept
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

bool RenderGuard::enterRender() noexcept
{
    rendering.store(true);
    lastRenderMs.store(nowMs(), std::memory_order_relaxed);
    if (busyCount.load() > 0)
    {
        rendering.store(false);
        return false;
    }
    renderingGuard = this;
    return true;
}

void RenderGuard::leaveRender() noexcept
{
    if (renderingGuard == this)
        renderingGuard = nullptr;
    rendering.store(false);
}

bool RenderGuard::mayChangeHere() const noexcept
{
    if (renderingGuard == this)
        return true;
    for (const auto* s = innermostSection; s != nullptr; s = s->outer)
        if (&s->owner == this)
            return true;
    return false;
}

bool RenderGuard::isAudioRunning() const noexcept
{
    return nowMs() - lastRenderMs.load(std::memory_order_relaxed) < audioIdleMs;
}

RenderGuard::ExclusiveSection::ExclusiveSection(RenderGuard& guard) noexcept
    : owner(guard)
    , outer(innermostSection)
{
    const bool outermost = !owner.mayChangeHere();
    if (outermost)
    {
        owner.sectionLock.lock();
        locked = true;
    }
    innermostSection = this;
    owner.busyCount.fetch_add(1);
    // A section this thread opens from inside its own render bracket must not wait for
    // itself.
    if (renderingGuard != &owner)
        while (owner.rendering.load())
            std::this_thread::yield();
    if (outermost && owner.openingRun != nullptr)
        owner.openingRun(owner.openingContext);
}

RenderGuard::ExclusiveSection::~ExclusiveSection()
{
    owner.busyCount.fetch_sub(1);
    innermostSection = outer;
    if (locked)
        owner.sectionLock.unlock();
}
