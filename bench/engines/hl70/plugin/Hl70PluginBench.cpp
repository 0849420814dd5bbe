// Engine C's plug-in layer over the real core: the full re-send of a program (setProgram),
// and one 44-frame render while a controller ramp drives 16 patch parameters. The goal for
// both is under 5 % of a 44-frame block at 44.1 kHz (about 50 microseconds).

#include "engines/hl70/plugin/Hl70.h"
#include "tests/support/TestEnvironment.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
struct Instance
{
    // A private registry and application-data folder: no real store is touched.
    ScopedTestEnvironment environment;
    std::unique_ptr<hl70::Hl70> engine = std::make_unique<hl70::Hl70>(nullptr);
};

void BM_SetProgramResendsEverything(benchmark::State& state)
{
    Instance i;
    for (auto _ : state)
        i.engine->setProgram(0);
}
BENCHMARK(BM_SetProgramResendsEverything)->Unit(benchmark::kMicrosecond);

void BM_RampBlockOver16PatchParameters(benchmark::State& state)
{
    Instance i;
    // Sixteen patch parameters of blocks 0 and 1 follow controller 20.
    const int parameters[16] = {0, 2, 4, 6, 8, 19, 20, 24, 62, 64, 66, 68, 70, 81, 82, 86};
    for (const int p : parameters)
        i.engine->assignController(p, 20);
    std::vector<float> left(44), right(44);
    float* outputs[2] = {left.data(), right.data()};
    int value = 0;
    for (auto _ : state)
    {
        // A new far target every block keeps the ramp moving (and sending) throughout.
        value = value == 0 ? 127 : 0;
        i.engine->handleController(20, value);
        i.engine->processReplacing(nullptr, outputs, 44);
        benchmark::DoNotOptimize(left.data());
    }
}
BENCHMARK(BM_RampBlockOver16PatchParameters)->Unit(benchmark::kMicrosecond);

void BM_RenderBlockWithoutRamps(benchmark::State& state)
{
    Instance i;
    std::vector<float> left(44), right(44);
    float* outputs[2] = {left.data(), right.data()};
    for (auto _ : state)
    {
        i.engine->processReplacing(nullptr, outputs, 44);
        benchmark::DoNotOptimize(left.data());
    }
}
BENCHMARK(BM_RenderBlockWithoutRamps)->Unit(benchmark::kMicrosecond);
} // namespace
