// Engine C against amsynth in one run: 16 held notes of engine C's first factory preset
// ("Warm-Pad", 16 notes, chorus on) through the player's VST 2 plug-in build "Wavorium.dll"
// over the engine file "hl70.dll", and 16 held notes of amsynth's VST 2 plug-in; both
// plug-ins through the project's host code (tools/vsthost, 512-sample blocks).

#include "bench/support/EngineLoadBench.h"
#include "bench/support/PluginBenchSupport.h"

namespace
{
using namespace plugin_bench;

ScopedTestEnvironment& environment()
{
    return stagedEnvironment({"hl70.dll", 1, "HLF0_0", "Hl70", "Hl70"});
}

void BM_WavoriumEngineCSixteenNotes(benchmark::State& state)
{
    environment();
    wavoriumSixteenNotes(state, stagedWavoriumDll());
}
BENCHMARK(BM_WavoriumEngineCSixteenNotes)->Unit(benchmark::kMillisecond);

void BM_AmsynthSixteenNotes(benchmark::State& state)
{
    amsynthSixteenNotes(state, environment());
}
BENCHMARK(BM_AmsynthSixteenNotes)->Unit(benchmark::kMillisecond);

// The engine file's load as the player pays it, first in a process and for a next instance.
const bool loadRegistered = engine_load_bench::registerEngineFileLoad(
    "Hl70EngineFile", WAVORIUM_HL70_ENGINE, [] { environment(); });
} // namespace
