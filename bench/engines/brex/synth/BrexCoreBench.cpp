// Engine B's core in the player's 44-sample calls at 44.1 kHz, one second of audio per
// iteration; "cpu_per_audio_second" is the real-time factor (CPU seconds spent per second of
// sound). Until the voice units exist this measures the core's own block work: the sources,
// the schedule and the output stage.

#include "engines/brex/synth/bxmCommand.h"
#include "engines/brex/synth/bxmCore.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace brex
{
namespace
{
constexpr int kRate = 44100;
constexpr int kCall = 44;

void BM_BrexCoreRender(benchmark::State& state)
{
    auto core = std::make_unique<bxmCore>();
    bxmCommand record;
    if (core->initialise(record) != 0)
    {
        state.SkipWithError("the core could not take its memory");
        return;
    }
    std::vector<float> left(kCall), right(kCall);
    for (auto _ : state)
    {
        for (int done = 0; done < kRate; done += kCall)
        {
            int more = 1;
            while (more != 0)
            {
                int frames = kCall;
                core->processReplacing(frames, left.data(), right.data(), more);
                if (frames <= 0)
                    break;
            }
        }
        benchmark::DoNotOptimize(left.data());
        benchmark::ClobberMemory();
    }
    state.counters["cpu_per_audio_second"] = benchmark::Counter(
        1.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BrexCoreRender)->Unit(benchmark::kMillisecond);
} // namespace
} // namespace brex
