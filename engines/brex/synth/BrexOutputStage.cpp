/*
 * Shapes the level between the two buses and the stereo output, one block at a time. The setters
 * only store targets; the current gains move towards them inside applyBusGains and
 * applyMasterGain, which share one coefficient. followEndGate leaves the audio alone and reports
 * gate changes. Gains, levels and flags carry over between blocks, so initialise has to run before
 * the first render.
 */
#include "engines/brex/synth/BrexOutputStage.h"

#include "engines/shared/SynthHelpers.h"

#include <cmath>

namespace brex
{

namespace
{
// The limit lies just above the smallest normal float (about 1.18e-38), so a decaying value
// becomes exact zero before it turns denormal.
float flush(float x) noexcept
{
    return (x > -BrexOutputStage::kFlush && x < BrexOutputStage::kFlush) ? 0.0f : x;
}
} // namespace

void BrexOutputStage::initialise(float rate) noexcept
{
    target_[0][0] = target_[0][1] = 1.0f;
    target_[1][0] = target_[1][1] = 0.0f;
    for (int b = 0; b < kBuses; ++b)
    {
        gain_[b][0] = target_[b][0];
        gain_[b][1] = target_[b][1];
        level_[b] = 0.0f;
        above_[b] = false;
        settle_[b] = false;
        endGate_[b] = false;
    }
    masterTarget_ = master_ = 1.0f;
    gainK_ = shared_synth::smoothingCoefficient(0.005f, rate, 1);
    levelK_ = shared_synth::smoothingCoefficient(100.0f, rate, 1);
}

void BrexOutputStage::setSampleRate(float rate) noexcept
{
    gainK_ = shared_synth::smoothingCoefficient(10.0f, rate, 1);
    levelK_ = shared_synth::smoothingCoefficient(100.0f, rate, 1);
}

void BrexOutputStage::setLeftTargets(float bus1, float bus2) noexcept
{
    target_[0][0] = bus1;
    target_[1][0] = bus2;
}

void BrexOutputStage::setRightTargets(float bus1, float bus2) noexcept
{
    target_[0][1] = bus1;
    target_[1][1] = bus2;
}

// A bus's scale is known only in applyBusGains, so its jump waits there behind a flag that is used
// once.
void BrexOutputStage::settle() noexcept
{
    master_ = masterTarget_;
    for (bool& s : settle_)
        s = true;
}

void BrexOutputStage::applyBusGains(int bus, float scale, const float* in, float* left,
                                    float* right, int n, bool add) noexcept
{
    const float tl = target_[bus][0] * scale;
    const float tr = target_[bus][1] * scale;
    float& gl = gain_[bus][0];
    float& gr = gain_[bus][1];
    if (settle_[bus])
    {
        settle_[bus] = false;
        gl = tl;
        gr = tr;
    }
    // Decided once per block against the scaled targets: a glide that comes within kSnap midway
    // runs on to the block's end and snaps at the next call.
    const bool settled = std::fabs(gl - tl) < kSnap && std::fabs(gr - tr) < kSnap;
    if (settled)
    {
        gl = tl;
        gr = tr;
    }
    for (int i = 0; i < n; ++i)
    {
        if (!settled)
        {
            gl += (tl - gl) * gainK_;
            gr += (tr - gr) * gainK_;
        }
        // Both products are taken before either write, so in may be the same buffer as left or
        // right.
        const float l = in[i] * gl;
        const float r = in[i] * gr;
        left[i] = add ? left[i] + l : l;
        right[i] = add ? right[i] + r : r;
    }
}

// The last event in the block decides: 2 asks for the gate on, 1 for off, 0 leaves it. A fall from
// 0.002 to 0.0003 ends with 2 and returns +1; falling on to 0.0001 ends with 1 and returns -1.
int BrexOutputStage::followEndGate(int bus, const float* in, int n) noexcept
{
    int event = 0;
    float level = level_[bus];
    for (int i = 0; i < n; ++i)
    {
        level = flush(level - (level - std::fabs(in[i])) * levelK_);
        if (level < kOffThreshold)
        {
            above_[bus] = false;
            event = 1;
        }
        else if (level < kHoldThreshold)
        {
            // A level rising out of silence passes this band too, and must not open the gate.
            if (above_[bus])
                event = 2;
        }
        else if (level > kOnThreshold)
        {
            above_[bus] = true;
            event = 1;
        }
    }
    level_[bus] = level;
    if (event == 2 && !endGate_[bus])
    {
        endGate_[bus] = true;
        return 1;
    }
    if (event == 1 && endGate_[bus])
    {
        endGate_[bus] = false;
        return -1;
    }
    return 0;
}

void BrexOutputStage::applyMasterGain(float* left, float* right, int n) noexcept
{
    if (std::fabs(master_ - masterTarget_) > kSnap)
    {
        for (int i = 0; i < n; ++i)
        {
            master_ += (masterTarget_ - master_) * gainK_;
            left[i] = flush(left[i] * master_);
            right[i] = flush(right[i] * master_);
        }
        return;
    }
    master_ = masterTarget_;
    for (int i = 0; i < n; ++i)
    {
        // Infinity or NaN times zero would be NaN, so a muted output is written as zero.
        left[i] = masterTarget_ == 0.0f ? 0.0f : left[i] * masterTarget_;
        right[i] = masterTarget_ == 0.0f ? 0.0f : right[i] * masterTarget_;
    }
}

} // namespace brex
