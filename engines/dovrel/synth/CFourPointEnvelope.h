#pragma once

// Four-point envelope of the QX model: three linear segments between the levels L0..L3, seven
// loop modes over them bounded by a repeat count, and an exponential release toward L4. The
// output (kind 1) is read sample by sample; a jump of the value (start, loop restart) is
// smoothed by a short one-pole so that loops do not click.
//
// Driving it (audio thread unless noted):
//   set-up:   init(pool, rate) at every voice start (idle at L4); setTime/setLevel/loop setters
//   from
//             the parameter thread.
//   routing:  acquireOutput()/releaseOutput(); setGateSource(voice gate); addRoute(key, ...).
//   render:   runOrClear() once per block in the voice's envelope step; states kIdle and
//             kIdleCleared mean the envelope is not sounding.

#include "engines/dovrel/synth/DovrelModule.h"

namespace dovrel
{

class CFourPointEnvelope
{
public:
    enum State
    {
        kSegment1 = 0,
        kSegment2 = 1,
        kSegment3 = 2,
        kHoldL3 = 3,
        kBack3 = 4,
        kBack2 = 5,
        kBack1 = 6,
        kHoldL0 = 7,
        kHoldL1 = 8,
        kHoldL2 = 9,
        kReleasing = 10,
        kIdle = 11,
        kIdleCleared = 12
    };

    static constexpr int kListSlots = 8;

    CFourPointEnvelope() noexcept;

    void init(BlockPool* pool, const DovrelRate* engineRate) noexcept;
    void updateRate() noexcept;

    // k = 1..5: T1..T3 segment times, T4 release, T5 alternate release (ms, at least 1).
    void setTime(int k, float ms) noexcept;
    // k = 0..4: L0..L3 and the release level L4 (L4 also makes an idle envelope rewrite).
    void setLevel(int k, float newLevel) noexcept;
    void setLoopMode(int mode) noexcept;     // 0..6
    void setRepeatCount(int count) noexcept; // 0 endless, 1..7
    void setAmount(float newAmount) noexcept { amount = newAmount; }
    void setFootSwitch(int on) noexcept { footSwitch = on; }
    // Keyboard hold; turning it off starts a release that arrived while held.
    void setHold(int on) noexcept;

    ModuleOutput* acquireOutput() noexcept;
    void releaseOutput() noexcept;
    void setGateSource(const ModuleOutput* source) noexcept { gateSource = source; }
    int addRoute(int key, ModuleOutput* source, float amount) noexcept;
    void removeRoute(int key) noexcept { routes.remove(key); }
    void setRouteAmount(int key, float newAmount) noexcept { routes.setAmountAll(key, newAmount); }

    int runOrClear() noexcept;
    void run() noexcept;

    // Voice silence (with hold on) and voice clear.
    void forceIdle() noexcept;
    void clear() noexcept;
    int getHold() const noexcept { return holdSwitch; }

    int getState() const noexcept { return state; }
    float getValue() const noexcept { return value; }
    int getLoopCounter() const noexcept { return loopCounter; }
    const ModuleOutput& getOutput() const noexcept { return output; }
    ModuleOutput& getOutput() noexcept { return output; }

private:
    void startRelease() noexcept;
    void endOfSegment3() noexcept;
    void jumpTo(int newState, float newValue) noexcept;

    BlockPool* pool = nullptr;
    const DovrelRate* rates = &kDefaultRate; // the engine's record, from the set-up
    int footSwitch = 0;
    int state = kIdle;
    int gate = 0;
    int refresh = 0;
    float value = 0.0f;
    float smoothed = 0.0f;
    float amount = 1.0f;
    float smoothCoef = 0.0f;
    float threshold = 0.001f;
    float levels[5] = {0.0f, 1.0f, 1.0f, 1.0f, 0.0f};
    float times[6] = {0.0f, 10.0f, 1.0f, 1.0f, 10.0f, 10.0f}; // index 1..5
    int counts[4] = {};                                       // n1..n3 at index 1..3
    float slopes[4] = {};                                     // s1..s3 at index 1..3
    float releaseRate = 0.0f;                                 // r4
    float altReleaseRate = 0.0f;                              // r5
    int loopMode = 0;
    int repeatCount = 0;
    int sampleCounter = 0;
    int loopCounter = 0;
    int smoothing = 0;
    int releaseUp = 0;
    int holdSwitch = 0;
    int holdReleasePending = 0;

    ModuleOutput output;
    const ModuleOutput* gateSource = nullptr;
    RouteList<kListSlots> routes;
};
} // namespace dovrel
