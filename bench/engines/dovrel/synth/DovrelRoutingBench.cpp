// Cost of route changes applied at a block boundary: they run inside the render, so their
// time adds to that block's (a 32-sample block lasts 725 us at 44.1 kHz).

#include "engines/dovrel/synth/DovrelSynth.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace dovrel
{

namespace
{
std::unique_ptr<DovrelSynth> preparedSynth()
{
    auto synth = std::make_unique<DovrelSynth>();
    synth->prepare();
    return synth;
}
} // namespace

// One model change of all 32 voices (teardown and build), alternating 3 and QX.
static void BM_ModelSwitchAllVoices(benchmark::State& state)
{
    auto synth = preparedSynth();
    int model = 0;
    for (auto _ : state)
    {
        synth->setSynthMode(model);
        synth->applyPendingRoutes();
        model ^= 1;
    }
}
BENCHMARK(BM_ModelSwitchAllVoices);

// The heaviest change: both models with a full matrix re-applied after the switch.
static void BM_ModelSwitchWithFullMatrix(benchmark::State& state)
{
    auto synth = preparedSynth();
    for (int line = 0; line < 11; ++line)
        synth->setMatrixAmount(line, 0x1fffff, 0.5f);
    synth->setPadMixerRouting(2, 3, 4, 5, true, true);
    int model = 1;
    for (auto _ : state)
    {
        synth->setSynthMode(model);
        synth->applyPendingRoutes();
        model = model == 1 ? 2 : 1;
    }
}
BENCHMARK(BM_ModelSwitchWithFullMatrix);

// An amount-only change (the mod wheel moving) on all voices.
static void BM_WheelAmount(benchmark::State& state)
{
    auto synth = preparedSynth();
    synth->setSynthMode(0);
    synth->setWheelModRoutes(true, true, true, true, true, 0.3f, 0.5f);
    synth->applyPendingRoutes();
    float wheel = 0.0f;
    for (auto _ : state)
    {
        synth->setWheelModAmount(0.3f, wheel);
        synth->applyPendingRoutes();
        wheel = wheel > 1.0f ? 0.0f : wheel + 0.01f;
    }
}
BENCHMARK(BM_WheelAmount);
} // namespace dovrel
