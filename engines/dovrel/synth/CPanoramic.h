#pragma once

// Per-voice panner: splits its audio input linearly between a first (right) and a second
// (left) output by a pan value smoothed per block (5 ms) toward base pan + pan routes.
// The pan target is not limited: beyond 1 the second output carries an inverted copy.

#include "engines/dovrel/synth/DovrelModule.h"

namespace dovrel
{

class CPanoramic
{
public:
    CPanoramic() noexcept = default;
    virtual ~CPanoramic() = default;
    CPanoramic(const CPanoramic&) = delete;
    CPanoramic& operator=(const CPanoramic&) = delete;

    void start(BlockPool* pool, const DovrelRate* engineRate) noexcept;
    void updateRate() noexcept;

    ModuleOutput* acquireFirst() noexcept { return first.acquire(pool, true); }
    ModuleOutput* acquireSecond() noexcept { return second.acquire(pool, true); }
    void releaseFirst() noexcept;
    void releaseSecond() noexcept;
    ModuleOutput& firstOutput() noexcept { return first; }
    ModuleOutput& secondOutput() noexcept { return second; }

    // Audio input with its amount; connecting it enables the panner.
    void setInput(ModuleOutput* source) noexcept
    {
        input = source;
        enabled = source != nullptr ? 1 : 0;
    }
    void setInputAmount(float amount) noexcept { inputAmount = amount; }
    ModuleOutput* getInput() const noexcept { return input; }

    int addRoute(int id, ModuleOutput* source) noexcept { return panRoutes.add(id, source); }
    void setRouteAmount(int id, float amount) noexcept { panRoutes.setAmountAll(id, amount); }
    void removeRoute(int id) noexcept { panRoutes.remove(id); }

    void computeTarget() noexcept;
    void render() noexcept;

    // Written directly by the per-voice pan parameters, without clamping.
    float basePan = 0.5f;
    float getPan() const noexcept { return pan; }
    float getPanTarget() const noexcept { return panTarget; }

private:
    BlockPool* pool = nullptr;
    const DovrelRate* rates = &kDefaultRate; // the engine's record, from the set-up
    float panTarget = 0.5f;
    float pan = 0.5f;
    float panSmooth = 0.0f;
    ModuleOutput first;
    ModuleOutput second;
    ModuleOutput* input = nullptr;
    float inputAmount = 1.0f;
    RouteList<16> panRoutes;
    int enabled = 0;
};
} // namespace dovrel
