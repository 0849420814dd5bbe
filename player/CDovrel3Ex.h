#pragma once

// The engine proxy of engine E, model 3 (engine id 5): compiled in, with its own store
// settings. Model 3 rebuilds voice routes when its parameters from 108 up change, which
// must not overlap a render, so those changes are handed to the message thread.

#include "player/CPluginProxy.h"
#include "player/DovrelEngineFactory.h"

#include <juce_events/juce_events.h>

#include <array>
#include <atomic>

class CDovrel3Ex : public CPluginProxy<5>, private juce::AsyncUpdater
{
public:
    static constexpr int32_t kFirstDeferredParameter = 108;

    CDovrel3Ex();
    ~CDovrel3Ex() override;

    int32_t load() override;
    // Mapped engine parameters from 108 up are set later on the message thread; the
    // latest value of each wins. Any thread; allocates nothing.
    void setParameter(int32_t performanceIndex, float value) override;

    const DovrelModelRecord& getModelRecord() const noexcept { return record; }

    // Applies the deferred changes now (what the message thread does when it gets to it).
    void applyDeferredParameters();

private:
    static constexpr int32_t kDeferredSlots = 256;

    void handleAsyncUpdate() override;

    DovrelModelRecord record;
    std::array<std::atomic<float>, kDeferredSlots> deferredValues{};
    std::array<std::atomic<bool>, kDeferredSlots> deferredPending{};
};
