/*
 * Splits one input block between two outputs by a gliding pan value. render sums base pan and
 * routes into a target, moves the pan one step toward it and writes the scaled input. start has to
 * run first, with a non-null rate record, and drops the input, the routes and both blocks.
 */
#include "engines/dovrel/synth/CPanoramic.h"
#include "engines/shared/VectorClones.h"

#include <cmath>

namespace dovrel
{

void CPanoramic::start(BlockPool* blockPool, const DovrelRate* engineRate) noexcept
{
    pool = blockPool;
    rates = engineRate;
    basePan = panTarget = pan = 0.5f;
    updateRate();
    panRoutes.clear();
    input = nullptr;
    inputAmount = 1.0f;
    enabled = 0;
    // The pool was rebuilt with this start: blocks held before are no longer ours.
    first = ModuleOutput{};
    second = ModuleOutput{};
}

void CPanoramic::updateRate() noexcept
{
    // One step covers 32 samples: at 44.1 samples per ms this is 1 - exp(-0.145), so a block
    // closes about 13.5 % of the gap.
    panSmooth = 1.0f - std::exp(-32.0f / (5.0f * rates->samplesPerMs));
}

void CPanoramic::releaseFirst() noexcept
{
    if (first.useCount > 0)
        first.release(pool);
}

void CPanoramic::releaseSecond() noexcept
{
    if (second.useCount > 0)
        second.release(pool);
}

void CPanoramic::computeTarget() noexcept
{
    float t = basePan;
    for (int r = 0; r < panRoutes.count; ++r)
    {
        const Route& route = panRoutes.routes[r];
        t += route.amount * readPort(route.source)[0];
    }
    panTarget = t;
}

WAVORIUM_AVX2_CLONES void CPanoramic::render() noexcept
{
    first.clear();
    // Needed before the mix below, which adds to the second block instead of overwriting it.
    second.clear();
    if (enabled == 0)
        return;

    computeTarget();
    pan += (panTarget - pan) * panSmooth;
    if (std::fabs(panTarget - pan) < 1e-8f)
        pan = panTarget;

    const float* in = readPort(input);
    const float right = pan * inputAmount;
    const float left = (1.0f - pan) * inputAmount;
    if (first.used && first.data != nullptr)
        for (int i = 0; i < kBlockSize; ++i)
            first.data[i] = in[i] * right;
    if (second.used && second.data != nullptr)
        for (int i = 0; i < kBlockSize; ++i)
            second.data[i] += left * in[i];
}
} // namespace dovrel
