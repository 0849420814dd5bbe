// Engine F's global stereo effects, one 32-sample control block per iteration at 44.1 kHz:
// each effect on its own over full lines (the steady state), and the whole kernel with one
// held voice of the default patch through effect slot 1 holding the effect.
// "cpu_per_audio_second" is the CPU time of a block over the block's duration (726 us).

#include "engines/meridan/synth/KernelProgram.h"
#include "engines/meridan/synth/Meridan6Kernel.h"
#include "engines/meridan/synth/ModuleRuntime.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <memory>

namespace meridan
{
namespace
{
constexpr double kRate = 44100.0;
constexpr double kBlockSeconds = kBlockLength / kRate;

void setRate(benchmark::State& state)
{
    state.counters["cpu_per_audio_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kBlockSeconds,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

struct Effect
{
    explicit Effect(int k)
        : kind(k)
    {
        context.buffers = &buffers;
        context.effectMemory = &store;
        context.setSampleRate(kRate);
        record.header.kind = static_cast<uint8_t>(k);
        // Mid settings with feedback, wet and dry.
        for (int w = 7; w < 30; ++w)
            record.values[static_cast<size_t>(w)] = 8192;
        if (k == Kind::stereoPhaser)
        {
            record.values[11] = 2;
            record.values[16] = 2;
            record.values[20] = 0;
            record.values[21] = 1;
            record.values[29] = 0;
        }
        if (k == Kind::stereoDelay)
        {
            record.values[18] = 0;
            record.values[20] = 0;
        }
        if (k == Kind::reverb)
        {
            record.values[14] = 1;
            record.values[16] = 0;
        }
        for (ModulePort& p : in)
        {
            initSignalPort(p, &buffers);
            acquireBuffer(p);
        }
        connections[0] = packConnection(0, 0, 0, 0, Slot::outputMixer, 0, Slot::effect1, 16384, 0);
        connections[1] = packConnection(0, 1, 0, 0, Slot::outputMixer, 1, Slot::effect1, 16384, 0);
        sources = {&in[0], &in[1]};
        initModule(state, kind, &record, 1, &context);
        acquireBuffer(state.ports[0]);
        acquireBuffer(state.ports[1]);
        uint32_t seed = 1;
        for (ModulePort& p : in)
            for (int i = 0; i < kBlockLength; ++i)
            {
                seed = seed * 1664525u + 1013904223u;
                portSamples(p)[i] = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
            }
    }
    ~Effect() { resetModule(state, nullptr); }
    void block() noexcept
    {
        processModule(state, connections.data(), sources.data(), counts.data());
    }

    int kind;
    SignalBufferPool buffers;
    StereoEffectStore store;
    KernelContext context;
    ModuleRecord record;
    ModuleState state;
    std::array<ModulePort, 2> in;
    std::array<ConnectionEntry, 2> connections{};
    std::array<const ModulePort*, 2> sources{};
    std::array<int, 12> counts{1, 1};
};

void BM_MeridanStereoEffectBlock(benchmark::State& state)
{
    Effect e(static_cast<int>(state.range(0)));
    // Past the first wrap of every line (the delay's are 16 s long).
    for (int b = 0; b < 23000; ++b)
        e.block();
    for (auto _ : state)
    {
        e.block();
        benchmark::DoNotOptimize(portSamples(e.state.ports[0])[0]);
    }
    setRate(state);
}
BENCHMARK(BM_MeridanStereoEffectBlock)
    ->Arg(Kind::stereoDelay)
    ->Arg(Kind::reverb)
    ->Arg(Kind::stereoPhaser)
    ->ArgName("kind");

// Effect types of a global slot: 0 none, 2 delay, 3 reverb, 4 phaser.
void BM_MeridanKernelWithGlobalEffect(benchmark::State& state)
{
    auto kernel = std::make_unique<Meridan6Kernel>();
    kernel->prepare(kRate, 512);
    kernel->initialise();
    auto program = std::make_unique<MeridanKernelProgram>(*kernel);
    program->initialise();
    program->setFxType(0, static_cast<int>(state.range(0)));
    float l[kBlockLength], r[kBlockLength];
    float* ch[2] = {l, r};
    for (int i = 0; i < 8; ++i)
    {
        kernel->processBlock(2, ch, kBlockLength);
        kernel->drainMessages();
    }
    kernel->sendNoteToParts(0x90, 48, 100);
    for (auto _ : state)
    {
        kernel->processBlock(2, ch, kBlockLength);
        benchmark::DoNotOptimize(l[0]);
    }
    setRate(state);
}
BENCHMARK(BM_MeridanKernelWithGlobalEffect)->Arg(0)->Arg(2)->Arg(3)->Arg(4)->ArgName("type");
} // namespace
} // namespace meridan
