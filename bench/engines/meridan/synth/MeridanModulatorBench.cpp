// Engine F's voice phaser and Trelix on their own, one 32-sample control block per iteration
// at 44.1 kHz; "cpu_per_audio_second" is the CPU time of a block over the block's duration
// (726 us), printed as a time (0.1 s would be 10 %). The phaser runs all six stages whatever
// stage it taps; the argument is the tapped stage.

#include "engines/meridan/synth/KernelContext.h"
#include "engines/meridan/synth/Meridan6Kernel.h"
#include "engines/meridan/synth/ModuleRuntime.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace meridan
{
namespace
{
constexpr double kRate = 44100.0;
constexpr double kBlockSeconds = kBlockLength / kRate;

void reportFraction(benchmark::State& state)
{
    state.counters["cpu_per_audio_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kBlockSeconds,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_MeridanVoicePhaser(benchmark::State& state)
{
    auto buffers = std::make_unique<SignalBufferPool>();
    KernelContext context;
    context.buffers = buffers.get();
    context.setSampleRate(kRate);
    auto record = std::make_unique<ModuleRecord>();
    record->header.kind = Kind::phaser;
    record->header.slot = 18;
    record->values[7] = static_cast<int16_t>(state.range(0));
    for (int w = 8; w <= 11; ++w)
        record->values[static_cast<size_t>(w)] = 8192;
    record->values[13] = 8192;
    record->values[14] = 2;
    record->values[18] = 12288;
    auto module = std::make_unique<ModuleState>();
    initModule(*module, Kind::phaser, record.get(), 1, &context);
    acquireBuffer(module->ports[0]);

    ModulePort audio;
    initSignalPort(audio, buffers.get());
    acquireBuffer(audio);
    float* in = portSamples(audio);
    for (int n = 0; n < kBlockLength; ++n)
        in[n] = static_cast<float>(0.5 * std::sin(2.0 * M_PI * 220.0 * n / kRate));
    const ModulePort* sources[1] = {&audio};
    const ConnectionEntry connections[1] = {packConnection(0, 0, 0, 0, 16, 0, 18, 16384, 0)};
    const int counts[6] = {1, 0, 0, 0, 0, 0};
    for (auto _ : state)
    {
        processModule(*module, connections, sources, counts);
        benchmark::DoNotOptimize(portSamples(module->ports[0])[0]);
    }
    reportFraction(state);
}
BENCHMARK(BM_MeridanVoicePhaser)->Arg(1)->Arg(6);

// The Trelix with all three LFOs running and its display report drained outside the timing
// every 55 blocks (one report each).
void BM_MeridanTrelix(benchmark::State& state)
{
    auto kernel = std::make_unique<Meridan6Kernel>();
    KernelContext context;
    context.setSampleRate(kRate);
    context.kernel = kernel.get();
    auto record = std::make_unique<ModuleRecord>();
    record->header.kind = Kind::trelix;
    record->header.slot = 25;
    record->header.group = kGroupPart;
    record->header.part = 1;
    record->values[8] = 2;
    record->values[9] = 3;
    record->values[10] = 0;
    record->values[11] = 8192;
    record->values[12] = 9830;
    record->values[13] = 4096;
    record->values[20] = 3000;
    auto module = std::make_unique<ModuleState>();
    initModule(*module, Kind::trelix, record.get(), 0, &context);
    ModulePort gate;
    gate.word = 0;
    gate.gateState = 2;
    const ModulePort* sources[1] = {&gate};
    const ConnectionEntry connections[1] = {packConnection(0, 0, 0, 0, 20, 0, 25, 16384, 0)};
    const int counts[5] = {1, 0, 0, 0, 0};
    int blocks = 0;
    for (auto _ : state)
    {
        processModule(*module, connections, sources, counts);
        benchmark::DoNotOptimize(module->ports[4].value);
        if (++blocks == 55)
        {
            state.PauseTiming();
            blocks = 0;
            kernel->reportArea().publish();
            kernel->reportArea().drain([](const uint8_t*, int) {});
            state.ResumeTiming();
        }
    }
    reportFraction(state);
}
BENCHMARK(BM_MeridanTrelix);
} // namespace
} // namespace meridan
