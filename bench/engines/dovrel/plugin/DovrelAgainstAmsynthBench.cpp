// Engine E against amsynth in one run: 16 held notes of each model's first factory pad
// (model 3 "Warm-String-Pad", QX "Morph-Pad", both 16 voices with the chorus on) through the
// player's VST 2 plug-in build "Wavorium.dll", and 16 held notes of amsynth's VST 2 plug-in;
// both plug-ins through the project's host code (tools/vsthost, 512-sample blocks). The same
// pads on engine E's engine object in this process, in the player's 44-sample calls, are what
// a profiler reads. Each iteration renders one second of audio; "cpu_per_audio_second" is CPU
// seconds per second of sound, "rms" shows whether the notes sound.

#include "bench/support/PluginBenchSupport.h"
#include "engines/dovrel/plugin/dovrelLib.h"

#include <cstdio>

namespace
{
using namespace plugin_bench;

struct Pad
{
    dovrel::DovrelModel model;
    const char* presetId; // the player's identity of the pad
};
// Bank 0, sub-bank "Pads", first preset: the seventh of each model's factory bank.
constexpr Pad kModel3Pad{dovrel::DovrelModel::model3, "D3F0_6"};
constexpr Pad kQxPad{dovrel::DovrelModel::modelQX, "DQXF0_6"};
constexpr int kPadsSubBank = 2;

// A private registry and installation with both models' staged stores and player databases,
// once per process.
ScopedTestEnvironment& environment()
{
    static ScopedTestEnvironment env;
    static const bool staged = []
    {
        setenv("WAVORIUM_STAGE_DIR", WAVORIUM_STAGE_DIR, 0); // where the staged library lies
        return copyStagedFactoryLibrary(env.makeInstallFolder());
    }();
    if (!staged)
        std::fprintf(stderr, "engine E's staged factory library is missing\n");
    return env;
}

// The player's preferences start it on the pad; read when the plug-in loads.
void startPlayerOn(const Pad& pad)
{
    environment();
    plugin_bench::startPlayerOn(pad.presetId);
}

void wavoriumPad(benchmark::State& state, const Pad& pad)
{
    startPlayerOn(pad);
    wavoriumSixteenNotes(state, stagedWavoriumDll());
}

void BM_WavoriumEngineE3SixteenNotes(benchmark::State& state)
{
    wavoriumPad(state, kModel3Pad);
}
BENCHMARK(BM_WavoriumEngineE3SixteenNotes)->Unit(benchmark::kMillisecond);

void BM_WavoriumEngineEQxSixteenNotes(benchmark::State& state)
{
    wavoriumPad(state, kQxPad);
}
BENCHMARK(BM_WavoriumEngineEQxSixteenNotes)->Unit(benchmark::kMillisecond);

void BM_AmsynthSixteenNotes(benchmark::State& state)
{
    amsynthSixteenNotes(state, environment());
}
BENCHMARK(BM_AmsynthSixteenNotes)->Unit(benchmark::kMillisecond);

// The pad on the engine object, as the player's engine host drives it.
void engineObjectPad(benchmark::State& state, const Pad& pad)
{
    environment();
    std::unique_ptr<IVelmoraPlugin> engine(dovrel::createDovrelLib(pad.model, &quietHost));
    if (engine == nullptr)
    {
        state.SkipWithError("engine E could not be built");
        return;
    }
    engine->setSampleRate(static_cast<float>(kSampleRate));
    engine->dispatcher(effSetBlockSize, 0, kCall, nullptr, 0.0f);
    engine->dispatcher(effMainsChanged, 0, 1, nullptr, 0.0f);
    engine->selectPreset(0, kPadsSubBank, 0);
    playHeldChordOnEngine(state, *engine, kNotes);
}

void BM_DovrelEngine3PadSixteenNotes(benchmark::State& state)
{
    engineObjectPad(state, kModel3Pad);
}
BENCHMARK(BM_DovrelEngine3PadSixteenNotes)->Unit(benchmark::kMillisecond);

void BM_DovrelEngineQxPadSixteenNotes(benchmark::State& state)
{
    engineObjectPad(state, kQxPad);
}
BENCHMARK(BM_DovrelEngineQxPadSixteenNotes)->Unit(benchmark::kMillisecond);
} // namespace
