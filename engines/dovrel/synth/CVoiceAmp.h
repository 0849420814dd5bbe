#pragma once

// Voice amplifier: multiplies its audio input by a gain curve built from its modulation
// routes (envelopes, levels, velocity), removes DC (about 22 Hz), and offers a low-passed copy
// (about 127 Hz) as a second output. Two per voice; amplifier 0 is the voice's centre output.
//
// Gain routes: block sources give a per-sample curve (combined by multiplication in mode 4,
// addition otherwise); scalar sources give one value smoothed per sample (5 ms); a sub-kind 1
// source adds (hi - lo) * (v - lo) * amount to a base of 1. An amplifier with no gain route has
// unity gain.

#include "engines/dovrel/synth/DovrelModule.h"

namespace dovrel
{

class CVoiceAmp
{
public:
    static constexpr int kModeMultiply = 4;

    CVoiceAmp() noexcept;

    int init(BlockPool* pool, const DovrelRate* engineRate) noexcept;
    void updateRate() noexcept;

    // Outputs.
    ModuleOutput* acquireMain() noexcept;
    void releaseMain() noexcept;
    ModuleOutput* acquireLowPassed() noexcept;
    void releaseLowPassed() noexcept;
    ModuleOutput& mainOutput() noexcept { return mainPort; }
    ModuleOutput& lowPassedOutput() noexcept { return lowPort; }

    // Inputs: two single pointers with gains.
    void setInputA(ModuleOutput* source) noexcept;
    void setInputB(ModuleOutput* source) noexcept;
    void setGainA(float gain) noexcept { gainA = gain; }
    void setGainB(float gain) noexcept { gainB = gain; }
    float getGainA() const noexcept { return gainA; }
    ModuleOutput* getInputA() const noexcept { return inputA; }
    ModuleOutput* getInputB() const noexcept { return inputB; }
    bool hasInput() const noexcept { return inputA != nullptr || inputB != nullptr; }

    // Gain routes (12 slots, at most 11 routes).
    int addRoute(int id, ModuleOutput* source, bool exponential = false) noexcept
    {
        return routes.add(id, source, exponential ? 1 : 0);
    }
    void setRouteAmount(int id, float amount) noexcept;
    void setRouteExponential(int id, bool exponential) noexcept;
    void removeRoute(int id) noexcept { routes.remove(id); }
    int routeCount() const noexcept { return routes.count; }

    void setMode(int newMode) noexcept { mode = newMode; }
    void setLevelTarget(float target) noexcept { levelTarget = target; }
    int getBlockState() const noexcept { return blockState; }
    // A voice falling silent: its next note's level starts where that note's routes put it,
    // not at the last note's (which after a change of program could play that program's
    // level for the first milliseconds); a voice's first note rises from silence as before.
    void setBlockState(int state) noexcept
    {
        blockState = state;
        if (state == kBlockResetPending)
            levelFromTarget = 1;
    }
    bool isActive() const noexcept { return active != 0; }

    // One block; work is a 32-float buffer for the gain curve.
    void render(float* work) noexcept;

private:
    void buildGainCurve(float* g) noexcept;
    void updateActivity() noexcept;

    BlockPool* pool = nullptr;
    const DovrelRate* rates = &kDefaultRate; // the engine's record, from the set-up
    ModuleOutput* inputA = nullptr;
    ModuleOutput* inputB = nullptr;
    float gainA = 1.0f;
    float gainB = 1.0f;
    ModuleOutput mainPort;
    ModuleOutput lowPort;
    RouteList<12> routes;
    int mode = 0;
    float gainState = 0.0f;
    int levelFromTarget = 0; // the next block's smoothing starts at its target
    float level = 1.0f;
    float levelTarget = 1.0f;
    float blockCoefficient = 0.0f;
    float sampleCoefficient = 0.0f;
    float dcPole = 0.0f;
    float dcOneMinusPole = 0.0f;
    float dcState = 0.0f;
    float lowA = 0.0f;
    float lowB = 0.0f;
    float lowState = 0.0f;
    float previousMain = 0.0f;
    int active = 0;
    int resetPending = 0;
    int blockState = kBlockResetPending;
    int inputCount = 0;
    int consumerCount = 0;
};
} // namespace dovrel
