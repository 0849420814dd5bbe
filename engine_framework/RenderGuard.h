#pragma once

// Keeps work that must not overlap a render (a preset being applied, a sample-rate change)
// out of the engine's render, without a lock and without the audio thread ever waiting.
//
// The audio thread brackets each render (and each event list) with enterRender and
// leaveRender. The message thread opens an ExclusiveSection: it raises the busy count, so
// that every render starting from then on returns at once, and waits until the audio
// thread has left the render it may be in (one block at most). Sections nest and may be
// open on several threads at a time.

#include <atomic>

class RenderGuard
{
public:
    RenderGuard() = default;
    RenderGuard(const RenderGuard&) = delete;
    RenderGuard& operator=(const RenderGuard&) = delete;

    // Audio thread. True when the render may run; false when a section is open (the
    // render must then skip its work). Either way leaveRender closes the bracket.
    bool enterRender() noexcept
    {
        rendering.store(true);
        if (busyCount.load() > 0)
        {
            rendering.store(false);
            return false;
        }
        return true;
    }

    // Audio thread.
    void leaveRender() noexcept { rendering.store(false); }

    // Any thread: true while a section is open.
    bool isBusy() const noexcept { return busyCount.load() > 0; }

    // Message thread only; never on the audio thread, which must not wait.
    class ExclusiveSection
    {
    public:
        explicit ExclusiveSection(RenderGuard& guard) noexcept;
        ~ExclusiveSection();

        ExclusiveSection(const ExclusiveSection&) = delete;
        ExclusiveSection& operator=(const ExclusiveSection&) = delete;

    private:
        RenderGuard& owner;
    };

private:
    std::atomic<int> busyCount{0};
    std::atomic<bool> rendering{false};
};
