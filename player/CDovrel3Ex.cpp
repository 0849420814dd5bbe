/*
 * Passes engine parameters below 108 straight on and parks the rest in slots, a value and a flag
 * each, which idle or the async update later empties into the engine.
 */
#include "player/CDovrel3Ex.h"

#include "player/AudioThreadMark.h"

CDovrel3Ex::CDovrel3Ex()
    : record(DovrelModelRecord::model3())
{
    for (auto& pending : deferredPending)
        pending.store(false, std::memory_order_relaxed);
}

CDovrel3Ex::~CDovrel3Ex()
{
    // A wake-up still queued must not reach handleAsyncUpdate once this object is being destroyed.
    cancelPendingUpdate();
}

int32_t CDovrel3Ex::load()
{
    engine = createDovrelEngine(&EngineHost::hostCallback, record);
    ownsEngineObject = engine != nullptr;
    return engine != nullptr ? EngineHost::kLoadOk : EngineHost::kLoadNoEngineObject;
}

void CDovrel3Ex::setParameter(int32_t performanceIndex, float value)
{
    if (performanceIndex < 0 || performanceIndex >= kNumPerformanceParameters || engine == nullptr)
        return;
    const auto mapped = mappedParameter(performanceIndex);
    if (mapped < 0)
        return;
    if (mapped < kFirstDeferredParameter)
    {
        engine->setParameter(mapped, value);
        return;
    }
    if (mapped >= kDeferredSlots)
        return; // beyond every engine E parameter: the engine would ignore it anyway

    const auto slot = static_cast<size_t>(mapped);
    deferredValues[slot].store(value, std::memory_order_relaxed);
    // Release pairs with the acquire in applyDeferredParameters: whoever takes the flag also sees
    // this value or a newer one.
    deferredPending[slot].store(true, std::memory_order_release);
    if (!AudioThreadMark::isCurrent())
        triggerAsyncUpdate();
}

void CDovrel3Ex::idle()
{
    CPluginProxy<5>::idle();
    applyDeferredParameters();
}

void CDovrel3Ex::applyDeferredParameters()
{
    if (engine == nullptr)
        return;
    for (int32_t index = kFirstDeferredParameter; index < kDeferredSlots; ++index)
    {
        const auto slot = static_cast<size_t>(index);
        // Clearing the flag before reading the value means a change that lands in between raises
        // it again and is applied next time, not lost.
        if (deferredPending[slot].exchange(false, std::memory_order_acquire))
            engine->setParameter(index, deferredValues[slot].load(std::memory_order_relaxed));
    }
}

void CDovrel3Ex::handleAsyncUpdate()
{
    applyDeferredParameters();
}
