// Engine F's default patch with 1, 8, 16 and 32 held voices, one 32-sample control block
// per iteration at 44.1 kHz; "cpu_per_audio_second" is the CPU time of a block over the
// block's duration (726 us), printed as a time (0.1 s would be 10 %).

#include "engines/meridan/synth/KernelProgram.h"
#include "engines/meridan/synth/Meridan6Kernel.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace meridan
{
namespace
{
constexpr double kRate = 44100.0;
constexpr double kBlockSeconds = kBlockLength / kRate;

void BM_MeridanDefaultPatchVoices(benchmark::State& state)
{
    const int voices = static_cast<int>(state.range(0));
    auto kernel = std::make_unique<Meridan6Kernel>();
    kernel->prepare(kRate, 512);
    kernel->initialise();
    auto program = std::make_unique<MeridanKernelProgram>(*kernel);
    program->initialise();
    program->setPolyphony(32);
    program->setPlayMode(0, 3);
    float l[kBlockLength], r[kBlockLength];
    float* ch[2] = {l, r};
    for (int i = 0; i < 8; ++i)
    {
        kernel->processBlock(2, ch, kBlockLength);
        kernel->drainMessages();
    }
    for (int v = 0; v < voices; ++v)
        kernel->sendNoteToParts(0x90, 36 + v, 100);
    for (auto _ : state)
    {
        kernel->processBlock(2, ch, kBlockLength);
        benchmark::DoNotOptimize(l[0]);
    }
    state.counters["cpu_per_audio_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kBlockSeconds,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["voices"] = voices;
}
BENCHMARK(BM_MeridanDefaultPatchVoices)->Arg(1)->Arg(8)->Arg(16)->Arg(32);
} // namespace
} // namespace meridan
