// Engine F's kernel, one 32-sample control block per iteration at 44.1 kHz;
// "cpu_per_audio_second" is the CPU time of a block over the block's duration (726 us),
// printed as a time (0.1 s would be 10 %). Until
// part graphs exist this measures the block's own work: messages, buses, the global graph
// and the report area. The target is below 0.1 for both.

#include "engines/meridan/synth/KernelMessages.h"
#include "engines/meridan/synth/Meridan6Kernel.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace meridan
{
namespace
{
constexpr double kRate = 44100.0;
constexpr double kBlockSeconds = kBlockLength / kRate;

std::unique_ptr<Meridan6Kernel> makeKernel()
{
    auto k = std::make_unique<Meridan6Kernel>();
    k->prepare(kRate, 512);
    k->initialise();
    return k;
}

void reportFraction(benchmark::State& state)
{
    state.counters["cpu_per_audio_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kBlockSeconds,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_MeridanEmptyBlock(benchmark::State& state)
{
    auto k = makeKernel();
    float l[kBlockLength], r[kBlockLength];
    float* ch[2] = {l, r};
    for (auto _ : state)
    {
        k->processBlock(2, ch, kBlockLength);
        benchmark::DoNotOptimize(l[0]);
    }
    reportFraction(state);
}
BENCHMARK(BM_MeridanEmptyBlock);

// A full ring (255 messages, the most that can wait) of part parameter edits applied in one
// block; posting happens outside the timing.
void BM_MeridanBlockApplyingFullRing(benchmark::State& state)
{
    auto k = makeKernel();
    float l[kBlockLength], r[kBlockLength];
    float* ch[2] = {l, r};
    for (auto _ : state)
    {
        state.PauseTiming();
        for (int i = 0; i < MessageRing::kSize - 1; ++i)
            k->postMessage(
                std::make_unique<KernelMessageSetParam>(23, 1, i % 17, static_cast<int16_t>(i)));
        k->reportArea().drain([](const uint8_t*, int) {});
        state.ResumeTiming();
        k->processBlock(2, ch, kBlockLength);
        benchmark::DoNotOptimize(l[0]);
    }
    k->drainMessages();
    reportFraction(state);
}
BENCHMARK(BM_MeridanBlockApplyingFullRing);
} // namespace
} // namespace meridan
