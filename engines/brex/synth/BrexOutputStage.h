#pragma once

// The gains between engine B's two buses and its stereo output: each bus's left and right
// gains glide towards their targets with k(10 ms) per sample (snapping once within 0.0001),
// the master gain does the same over the mixed output, and each bus has a level follower
// (100 ms) that drives its end gate: on once the level has fallen from above 0.001 to below
// 0.00031623, off again below 0.00017783 or above 0.001.
//
// Until the first sample-rate command the gain coefficient is k(0.005 ms), so gains reach
// their targets at once.
//
// Threads: the render runs the stage; commands set targets between renders.

namespace brex
{

class BrexOutputStage
{
public:
    static constexpr int kBuses = 2;
    static constexpr float kOnThreshold = 0.001f;
    static constexpr float kHoldThreshold = 0.00031623f;
    static constexpr float kOffThreshold = 0.00017783f;
    static constexpr float kSnap = 0.0001f;
    static constexpr float kFlush = 1e-37f;

    // Targets and current gains as after initialisation; coefficients for `rate`.
    void initialise(float rate) noexcept;
    // Recomputes k(10 ms) and the level coefficient.
    void setSampleRate(float rate) noexcept;

    void setLeftTargets(float bus1, float bus2) noexcept;
    void setRightTargets(float bus1, float bus2) noexcept;
    void setMasterTarget(float gain) noexcept { masterTarget_ = gain; }
    // The master gain at its target at once, and each bus's gains at theirs (with the scale
    // it is next applied with) the next time it is applied: for a block after the voices were
    // reset, where a jump is not heard.
    void settle() noexcept;

    float leftTarget(int bus) const noexcept { return target_[bus][0]; }
    float rightTarget(int bus) const noexcept { return target_[bus][1]; }
    float leftGain(int bus) const noexcept { return gain_[bus][0]; }
    float rightGain(int bus) const noexcept { return gain_[bus][1]; }
    float masterTarget() const noexcept { return masterTarget_; }
    float masterGain() const noexcept { return master_; }
    float gainCoefficient() const noexcept { return gainK_; }

    // The bus's gains (targets scaled by `scale`) applied to `bus` into left and right;
    // `add` adds to what they hold instead of writing.
    void applyBusGains(int bus, float scale, const float* in, float* left, float* right, int n,
                       bool add) noexcept;

    // Follows the bus level over the block. Returns +1 when the end gate turns on, -1 when it
    // turns off, 0 otherwise.
    int followEndGate(int bus, const float* in, int n) noexcept;
    bool endGateOn(int bus) const noexcept { return endGate_[bus]; }

    void applyMasterGain(float* left, float* right, int n) noexcept;

private:
    float target_[kBuses][2] = {};
    float gain_[kBuses][2] = {};
    float masterTarget_ = 1.0f;
    float master_ = 1.0f;
    float gainK_ = 1.0f;
    float levelK_ = 0.0f;
    float level_[kBuses] = {};
    bool above_[kBuses] = {};
    bool endGate_[kBuses] = {};
    bool settle_[kBuses] = {};
};

} // namespace brex
