#pragma once

// Attack-decay-sustain-release envelope of a Dovrel voice.
//
// The envelope follows the voice's gate block with exponential segments that aim beyond their
// end values (attack toward attackMultiplier, decay and release below their ends by
// overshootAmount), so that every segment ends in finite time at its threshold. Its output is
// a control block (kind 1) read sample by sample. Four modulation lists scale the attack and
// decay times, the sustain level and the output level; each sums first-sample x amount.
//
// Driving it (audio thread unless noted):
//   set-up:   init(pool, rate) at every voice start; the wiring sets attackMultiplier,
//             overshootAmount and analogMode; setters from the parameter thread.
//   routing:  acquireOutput() per consumer; setGateSource(voice gate); addRoute(list, ...).
//   render:   runOrClear() once per block, first thing in the voice's render; the returned
//             state (kOff or kOffCleared = idle) tells the voice whether it is still sounding.

#include "engines/dovrel/synth/DovrelModule.h"

namespace dovrel
{

class CEnvelope
{
public:
    enum State
    {
        kAttackStart = 0,
        kAttack = 1,
        kDecay = 2,
        kSustain = 3,
        kRelease = 4,
        kOff = 5,
        kOffCleared = 6
    };

    enum ModulationList
    {
        kAttackList = 0,
        kDecayList = 1,
        kSustainList = 2,
        kScaleList = 3
    };

    static constexpr int kListSlots = 10;
    static constexpr int kListCount = 4;

    CEnvelope() noexcept;

    // Start state: state kOff, output forgotten (the pool is rebuilt with every start), lists
    // empty, times 1 ms with immediate segments.
    void init(BlockPool* pool, const DovrelRate* engineRate) noexcept;
    // Recomputes the rate-dependent coefficients from the stored times and the engine's samples per
    // millisecond.
    void updateRate() noexcept;

    // Parameter setters (parameter thread). Times in ms.
    void setAttack(float ms) noexcept;  // at least 0.1 ms
    void setDecay(float ms) noexcept;   // at least 0.1 ms; also the short release
    void setRelease(float ms) noexcept; // at least 0.45 ms
    void setSustain(float value) noexcept { sustainSetting = value; }
    void setReleaseSwitch(int on) noexcept { releaseSwitch = on; }
    void setFootSwitch(int on) noexcept { footSwitch = on; }
    // Keyboard hold. Turning it off clears the latched hold so that held notes release.
    void setHold(int on) noexcept;

    // Wiring constants (the default wiring sets 1.5, 0.02 and 4).
    float attackMultiplier = 1.05f;
    float overshootAmount = 0.2f;
    int analogMode = 0; // non-zero: analog release behaviour, no retrigger overshoot

    // Ports and routes.
    ModuleOutput* acquireOutput() noexcept;
    void releaseOutput() noexcept;
    void setGateSource(const ModuleOutput* source) noexcept { gateSource = source; }
    // Returns 1 when the list is full or unknown; the amount is stored with the route.
    int addRoute(int list, int key, ModuleOutput* source, float amount) noexcept;
    void removeRoute(int list, int key) noexcept;
    void setRouteAmount(int list, int key, float amount) noexcept;

    // One block: run when the output has users; else clear a once-running output (state 6).
    int runOrClear() noexcept;
    void run() noexcept;

    // All-notes-off with hold: stop at once. Reset: the level goes to the floor at the next run.
    void forceOff() noexcept { state = kOff; }
    void requestReset() noexcept { resetRequest = 1; }
    bool isRunFlagSet() const noexcept { return runFlag != 0; }
    int getHold() const noexcept { return hold; }

    int getState() const noexcept { return state; }
    double getLevel() const noexcept { return level; }
    const ModuleOutput& getOutput() const noexcept { return output; }
    ModuleOutput& getOutput() noexcept { return output; }

private:
    void startAttack() noexcept;
    float routeSum(int list) const noexcept;
    float coefficientFor(float ms) const noexcept;

    BlockPool* pool = nullptr;
    const DovrelRate* rates = &kDefaultRate; // the engine's record, from the set-up
    int state = kOff;
    int gate = 0;
    int gateOffFlag = 1;
    int resetRequest = 0;
    int rendered = 0;
    double level = 0.0;

    float attackCoef = 1.0f;
    float decayCoef = 1.0f;
    float releaseCoefNow = 1.0f;
    float sustainSmooth = 0.0f;

    float sustainLevel = 0.0f;
    float outputScale = 1.0f;
    float floorLevel = 0.0f;
    float overshootFactor = 1.0f;
    float sustainSetting = 0.0f;

    float attackMs = 1.0f;
    float decayMs = 1.0f;
    float releaseMs = 1.0f;
    float attackBase = 1.0f;
    float decayBase = 1.0f;
    float releaseCoef = 1.0f;
    float shortReleaseCoef = 1.0f;
    float fixedReleaseCoef = 1.0f;
    float threshold = 0.001f;

    int releaseSwitch = 1;
    int footSwitch = 0;
    int runFlag = 0;
    int wasRunning = 0;
    int hold = 0;
    int latchedHold = 0;

    ModuleOutput output;
    const ModuleOutput* gateSource = nullptr;
    RouteList<kListSlots> lists[kListCount];
};
} // namespace dovrel
