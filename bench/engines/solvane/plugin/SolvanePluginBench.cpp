// Engine A against amsynth in one run: 16 held notes of engine A's first factory preset (a
// plain 16-voice sound with chorus and delay) through its engine file "solvane.dll" (as the
// player loads and drives it, 44-sample calls) and through the player's VST 2 plug-in build
// "Wavorium.dll", and 16 held notes of amsynth's VST 2 plug-in; both plug-ins through the
// project's host code (tools/vsthost, 512-sample blocks).

#include "bench/support/EngineLoadBench.h"
#include "bench/support/PluginBenchSupport.h"

namespace
{
using namespace plugin_bench;

ScopedTestEnvironment& environment()
{
    return stagedEnvironment({"solvane.dll", 0, "SVF0_0", "Solvane", "solvane"});
}

void BM_SolvaneSixteenNotes(benchmark::State& state)
{
    environment();
    engineFileSixteenNotes(state, WAVORIUM_SOLVANE_ENGINE);
}
BENCHMARK(BM_SolvaneSixteenNotes)->Unit(benchmark::kMillisecond);

// The same notes through the VST 2 plug-in build of the player, hosted like amsynth below.
void BM_WavoriumEngineASixteenNotes(benchmark::State& state)
{
    environment();
    wavoriumSixteenNotes(state, stagedWavoriumDll());
}
BENCHMARK(BM_WavoriumEngineASixteenNotes)->Unit(benchmark::kMillisecond);

void BM_AmsynthSixteenNotes(benchmark::State& state)
{
    amsynthSixteenNotes(state, environment());
}
BENCHMARK(BM_AmsynthSixteenNotes)->Unit(benchmark::kMillisecond);

// The engine file's load as the player pays it, first in a process and for a next instance.
const bool loadRegistered = engine_load_bench::registerEngineFileLoad(
    "SolvaneEngineFile", WAVORIUM_SOLVANE_ENGINE, [] { environment(); });
} // namespace
