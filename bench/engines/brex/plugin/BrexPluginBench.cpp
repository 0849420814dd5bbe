// Engine B against amsynth in one run: 16 held notes of engine B's first factory preset
// through its engine file "bxm.dll" (as the player loads and drives it, 44-sample calls) and
// through the player's VST 2 plug-in build "Wavorium.dll", and 16 held notes of amsynth's VST 2
// plug-in; both plug-ins through the project's host code (tools/vsthost, 512-sample blocks). Each
// iteration renders one second of audio; "cpu_per_audio_second" is CPU seconds per second of sound,
// "rms" shows whether the notes sound.

#include "bench/support/EngineLoadBench.h"
#include "bench/support/PluginBenchSupport.h"

namespace
{
using namespace plugin_bench;

ScopedTestEnvironment& environment()
{
    return stagedEnvironment({"bxm.dll", 2, "BXF0_0", "Brex2", "Brex2"});
}

void BM_BrexSixteenNotes(benchmark::State& state)
{
    environment();
    engineFileSixteenNotes(state, WAVORIUM_BXM_ENGINE);
}
BENCHMARK(BM_BrexSixteenNotes)->Unit(benchmark::kMillisecond);

// The same notes through the VST 2 plug-in build of the player, hosted like amsynth below.
void BM_WavoriumEngineBSixteenNotes(benchmark::State& state)
{
    environment();
    wavoriumSixteenNotes(state, stagedWavoriumDll());
}
BENCHMARK(BM_WavoriumEngineBSixteenNotes)->Unit(benchmark::kMillisecond);

void BM_AmsynthSixteenNotes(benchmark::State& state)
{
    amsynthSixteenNotes(state, environment());
}
BENCHMARK(BM_AmsynthSixteenNotes)->Unit(benchmark::kMillisecond);

// The engine file's load as the player pays it, first in a process and for a next instance.
const bool loadRegistered = engine_load_bench::registerEngineFileLoad(
    "BrexEngineFile", WAVORIUM_BXM_ENGINE, [] { environment(); });
} // namespace
