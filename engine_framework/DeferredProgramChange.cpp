/*
 * Runs a due load through runPending, whether the call comes from the owner or from the timer,
 * which exists only between startPolling and stopPolling or destruction.
 */
#include "engine_framework/DeferredProgramChange.h"

#include <juce_events/juce_events.h>

#include <utility>

class DeferredProgramChange::PollTimer final : public juce::Timer
{
public:
    explicit PollTimer(DeferredProgramChange& change)
        : owner(change)
    {
    }
    ~PollTimer() override { stopTimer(); }
    void timerCallback() override { owner.runPending(); }

private:
    DeferredProgramChange& owner;
};

DeferredProgramChange::DeferredProgramChange(std::function<void()> load)
    : loadNow(std::move(load))
{
}

DeferredProgramChange::~DeferredProgramChange()
{
    timer.reset();
}

void DeferredProgramChange::startPolling(int intervalMs)
{
    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
        return;
    timer = std::make_unique<PollTimer>(*this);
    timer->startTimer(intervalMs);
}

void DeferredProgramChange::stopPolling()
{
    timer.reset();
}

bool DeferredProgramChange::runPending()
{
    // The flag is lowered before the load, so a position applied while loading marks another load
    // due instead of being lost.
    if (!pending.exchange(false))
        return false;
    if (loadNow)
        loadNow();
    return true;
}
