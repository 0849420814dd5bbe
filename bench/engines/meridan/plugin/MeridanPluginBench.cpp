// Engine F against amsynth in one run: held notes of engine F's default program with both
// effect lines of the upper part (distortion, then chorus/flanger) and both global effect
// slots (delay, reverb) in use, chosen through its parameter table, through its engine file
// "meridan6.dll" as the player loads and drives it (the player's engine host, 44-sample
// calls), at 1, 8, 16 and 32 voices (its polyphony set to 32); and 16 held notes of amsynth's VST 2
// plug-in through the project's host code (tools/vsthost), beside 16 held notes of engine F's
// factory pad through the player's VST 2 build. Each iteration renders one second of
// audio; "cpu_per_audio_second" is CPU seconds per second of sound, "cpu_per_voice" that over the
// notes held, "rms" shows whether the notes sound.

#include "bench/support/EngineLoadBench.h"
#include "bench/support/PluginBenchSupport.h"
#include "engines/meridan/plugin/ParameterMapping.h"
#include "engines/meridan/synth/KernelProgram.h"
#include "engines/meridan/synth/Meridan6Kernel.h"
#include "player/CMd6xEx.h"
#include "player/EngineHost.h"

namespace
{
using namespace plugin_bench;

// An effect line's choice (0 none .. 5) and a global slot's type (0 bypass .. 4) as values.
float lineChoice(int k)
{
    return (static_cast<float>(k) + 0.5f) / 6.0f;
}
float fxType(int k)
{
    return (static_cast<float>(k) + 0.5f) / 5.0f;
}

constexpr int kDistortion = 2, kChorusLine = 1; // line choices
constexpr int kDelay = 2, kReverb = 3;          // global types

// A private installation with the staged engine file, engine F's factory library and the
// player's preferences on the pad "Warm-Pad" (a 16-voice factory multi), once per process.
ScopedTestEnvironment& environment()
{
    StagedEngine engine{"meridan6.dll", 6, "MD6F0_6", "Meridan-6", "Meridan-6"};
    engine.storeContent = "";
    return stagedEnvironment(engine);
}

void perVoice(benchmark::State& state, int notes)
{
    state.counters["cpu_per_voice"] =
        benchmark::Counter(kAudioSeconds * notes, benchmark::Counter::kIsIterationInvariantRate |
                                                      benchmark::Counter::kInvert);
}

// Plays the held notes with the effects on through an engine object, null when it could
// not be loaded.
void heldNotesWithEffects(benchmark::State& state, IVelmoraPlugin* engine)
{
    const int notes = static_cast<int>(state.range(0));
    if (engine == nullptr)
    {
        state.SkipWithError("the engine file could not be loaded");
        return;
    }
    engine->setSampleRate(static_cast<float>(kSampleRate));
    engine->setParameter(1009, 1.0f); // polyphony 32 (the default program plays 8)
    engine->setParameter(249, lineChoice(kDistortion)); // upper line 1
    engine->setParameter(344, lineChoice(kChorusLine)); // upper line 2
    engine->setParameter(48, 0.6f);                     // line 1 dry/wet
    engine->setParameter(70, 0.6f);                     // line 2 dry/wet
    engine->setParameter(979, fxType(kDelay));          // global slot 1
    engine->setParameter(994, fxType(kReverb));         // global slot 2
    engine->setParameter(189, 0.5f);                    // global slot 1 dry/wet
    engine->setParameter(200, 0.5f);                    // global slot 2 dry/wet
    std::vector<float> left(kCall), right(kCall);
    float* outputs[2] = {left.data(), right.data()};
    for (int c = 0; c < 8; ++c)
        engine->processReplacing(nullptr, outputs, kCall); // the edits reach the kernel
    playHeldChordOnEngine(state, *engine, notes);
    perVoice(state, notes);
}

void BM_MeridanHeldNotesWithEffects(benchmark::State& state)
{
    environment();
    CMd6xEx proxy;
    heldNotesWithEffects(state, proxy.load() == EngineHost::kLoadOk ? proxy.getEngine() : nullptr);
}
BENCHMARK(BM_MeridanHeldNotesWithEffects)
    ->Arg(1)
    ->Arg(8)
    ->Arg(16)
    ->Arg(32)
    ->Unit(benchmark::kMillisecond);

// Another build of the engine file, named by WAVORIUM_MERIDAN_BASELINE, beside this one in
// the same run (a speed change measured against the code before it). Loaded by its entry
// like the player does, from where it lies.
void baselineHeldNotesWithEffects(benchmark::State& state, const std::string& file)
{
    environment();
    void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    auto* entry = library != nullptr
                      ? reinterpret_cast<MainPluginEntry>(dlsym(library, kMainPluginEntryName))
                      : nullptr;
    IVelmoraPlugin* engine = entry != nullptr ? entry(&quietHost) : nullptr;
    heldNotesWithEffects(state, engine);
    if (engine != nullptr)
        engine->dispatcher(effClose, 0, 0, nullptr, 0.0f);
}

const bool baselineRegistered = []
{
    if (const char* file = std::getenv("WAVORIUM_MERIDAN_BASELINE"))
        benchmark::RegisterBenchmark("BM_MeridanBaselineHeldNotesWithEffects",
                                     baselineHeldNotesWithEffects, std::string(file))
            ->Arg(1)
            ->Arg(8)
            ->Arg(16)
            ->Arg(32)
            ->Unit(benchmark::kMillisecond);
    return true;
}();

// The same settings and notes on the kernel itself, in this process (32-sample blocks): what
// a profiler reads.
struct QuietTable : meridan::MapperManagerListener
{
    void parameterRefreshed(int, float) override {}
};

void BM_MeridanKernelHeldNotesWithEffects(benchmark::State& state)
{
    using namespace meridan;
    const int notes = static_cast<int>(state.range(0));
    auto kernel = std::make_unique<Meridan6Kernel>();
    kernel->prepare(kSampleRate, kBlockLength);
    kernel->initialise();
    MeridanKernelProgram program(*kernel);
    program.initialise();
    QuietTable quiet;
    MeridanParameters table(program, &quiet);
    float left[kBlockLength], right[kBlockLength];
    float* outputs[2] = {left, right};
    const auto blocks = [&](int n)
    {
        for (int b = 0; b < n; ++b)
            kernel->processBlock(2, outputs, kBlockLength);
        kernel->drainMessages();
    };
    blocks(4);
    for (const auto& [index, value] : {std::pair{1009, 1.0f},
                                       {249, lineChoice(kDistortion)},
                                       {344, lineChoice(kChorusLine)},
                                       {48, 0.6f},
                                       {70, 0.6f},
                                       {979, fxType(kDelay)},
                                       {994, fxType(kReverb)},
                                       {189, 0.5f},
                                       {200, 0.5f}})
        table.setValue(index, value);
    blocks(8);
    for (int v = 0; v < notes; ++v)
        kernel->sendNoteToParts(0x90, chordNote(v), 100);
    constexpr int kBlocksPerSecond = kCall * kCallsPerSecond / kBlockLength;
    double sum = 0.0, count = 0.0;
    for (auto _ : state)
    {
        for (int b = 0; b < kBlocksPerSecond; ++b)
        {
            kernel->processBlock(2, outputs, kBlockLength);
            for (const float s : left)
                sum += static_cast<double>(s) * s;
            count += kBlockLength;
        }
        kernel->drainMessages();
        benchmark::ClobberMemory();
    }
    report(state, sum, count);
    perVoice(state, notes);
}
BENCHMARK(BM_MeridanKernelHeldNotesWithEffects)
    ->Arg(1)
    ->Arg(8)
    ->Arg(16)
    ->Arg(32)
    ->Unit(benchmark::kMillisecond);

// 16 held notes of the factory pad through the player's VST 2 plug-in build, hosted as
// amsynth is below.
void BM_WavoriumEngineFSixteenNotes(benchmark::State& state)
{
    environment();
    wavoriumSixteenNotes(state, stagedWavoriumDll());
    perVoice(state, kNotes);
}
BENCHMARK(BM_WavoriumEngineFSixteenNotes)->Unit(benchmark::kMillisecond);

void BM_AmsynthSixteenNotes(benchmark::State& state)
{
    amsynthSixteenNotes(state, environment());
    perVoice(state, kNotes);
}
BENCHMARK(BM_AmsynthSixteenNotes)->Unit(benchmark::kMillisecond);

// The engine file's load as the player pays it, first in a process and for a next instance.
const bool loadRegistered = engine_load_bench::registerEngineFileLoad(
    "MeridanEngineFile", WAVORIUM_MERIDAN_ENGINE_FILE, [] { environment(); });
} // namespace
