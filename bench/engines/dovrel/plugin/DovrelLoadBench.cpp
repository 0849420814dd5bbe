// What building engine E costs the player's load: each model's engine object made and started
// as the player's engine loading makes it (its store read, the synthesis core prepared, the
// first preset loaded), then destroyed outside the timing. Each build gets memory fresh from
// the system, as a load does. Anything kept for the whole process is made before the timing
// starts, so the times are those of every instance after the first; "first_ms" is the first
// build in the process (whichever model's case runs first: filter on one model to see its
// own), the store's first reading included.

#include "bench/engines/dovrel/plugin/DovrelBenchStores.h"
#include "engine_framework/IVelmoraPlugin.h"
#include "engines/dovrel/plugin/dovrelLib.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <chrono>
#include <memory>
#include <utility>

namespace dovrel
{

namespace
{
VstIntPtr quietHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

std::unique_ptr<IVelmoraPlugin> build(DovrelModel model)
{
    return std::unique_ptr<IVelmoraPlugin>(createDovrelLib(model, &quietHost));
}

// The first build in the process, timed once and reported by every run.
double firstBuildMs(DovrelModel model)
{
    static const double ms = [model]
    {
        const auto t0 = std::chrono::steady_clock::now();
        auto engine = build(model);
        return engine == nullptr ? -1.0
                                 : std::chrono::duration<double, std::milli>(
                                       std::chrono::steady_clock::now() - t0)
                                       .count();
    }();
    return ms;
}

void buildEngine(benchmark::State& state, DovrelModel model)
{
    dovrelBenchStores();
    // Large blocks from the system and freed memory handed back to it, every time: otherwise
    // the allocator keeps the pages of the last instance and each build reuses memory that is
    // already resident, which a player's load never finds.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    mallopt(M_TRIM_THRESHOLD, 128 * 1024);
    const double first = firstBuildMs(model);
    if (first < 0.0)
    {
        state.SkipWithError("engine E could not be built");
        return;
    }
    for (auto _ : state)
    {
        auto engine = build(model);
        benchmark::DoNotOptimize(engine.get());
        state.PauseTiming();
        if (engine == nullptr)
            state.SkipWithError("engine E could not be built");
        engine.reset();
        state.ResumeTiming();
    }
    state.counters["first_ms"] = first;
}

void BM_DovrelBuild3(benchmark::State& state)
{
    buildEngine(state, DovrelModel::model3);
}
void BM_DovrelBuildQX(benchmark::State& state)
{
    buildEngine(state, DovrelModel::modelQX);
}
} // namespace

BENCHMARK(BM_DovrelBuild3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DovrelBuildQX)->Unit(benchmark::kMillisecond);
} // namespace dovrel
