#pragma once

// Keeps work that must not overlap a render (a preset being applied, a chunk, a sample-rate
// change) out of the engine's render, without a lock and without the audio thread ever
// waiting.
//
// The audio thread brackets each render (and each event list) with enterRender and
// leaveRender. Whole-program work opens an ExclusiveSection: it raises the busy count, so
// that every render starting from then on keeps the core out (it outputs silence and holds
// its events for the next render), and waits until the audio thread has left the render it
// may be in (one block at most). Sections nest; a thread's outermost section also waits for
// the outermost section another thread holds, as both change the engine's state (a host
// thread's parameter change while no audio runs, the message thread's preset or rate).
//
// Single parameter changes never open a section while audio runs: they go through the
// engine's ParameterInbox and are taken at the top of the next render. mayChangeHere tells
// an entry point whether its thread already owns the engine's state (inside a render
// bracket that entered, or inside a section), so that it applies a change at once instead.

#include <atomic>
#include <cstdint>
#include <mutex>

class RenderGuard
{
public:
    RenderGuard() = default;
    RenderGuard(const RenderGuard&) = delete;
    RenderGuard& operator=(const RenderGuard&) = delete;

    // Audio thread. True when the render may run; false when a section is open (the
    // render must then keep the core out). Either way leaveRender closes the bracket.
    bool enterRender() noexcept;

    // Audio thread.
    void leaveRender() noexcept;

    // Any thread: true while a section is open.
    bool isBusy() const noexcept { return busyCount.load() > 0; }

    // Any thread: true when this thread may change the engine's state now: it is inside a
    // render bracket that entered, or it holds a section of this guard.
    bool mayChangeHere() const noexcept;

    // Any thread: true when a render entered within the last audioIdleMs milliseconds. When
    // no audio runs, a change may take a section at once without costing a block.
    bool isAudioRunning() const noexcept;
    static constexpr int64_t audioIdleMs = 200;

    // Message thread, before any section opens: what a thread's outermost section of this
    // guard runs first, once the render is out (the engine applies the changes posted
    // before it, so that whole-program work starts from them and they never land after it).
    void setSectionOpening(void (*run)(void* context), void* context) noexcept
    {
        openingRun = run;
        openingContext = context;
    }

    // Any thread but the audio thread, which must not wait.
    class ExclusiveSection
    {
    public:
        explicit ExclusiveSection(RenderGuard& guard) noexcept;
        ~ExclusiveSection();

        ExclusiveSection(const ExclusiveSection&) = delete;
        ExclusiveSection& operator=(const ExclusiveSection&) = delete;

    private:
        friend class RenderGuard;
        RenderGuard& owner;
        // The sections this thread holds, innermost first (a short chain on the stack).
        const ExclusiveSection* outer = nullptr;
        // Whether this section holds the guard's section lock (a thread's outermost does).
        bool locked = false;
    };

private:
    std::atomic<int> busyCount{0};
    // Held by the outermost section of whichever thread opened one; never by the audio thread.
    std::mutex sectionLock;
    std::atomic<bool> rendering{false};
    std::atomic<int64_t> lastRenderMs{-1000000};
    void (*openingRun)(void*) = nullptr;
    void* openingContext = nullptr;
};
