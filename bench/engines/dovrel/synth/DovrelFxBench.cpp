// Engine E's master effects on their own and in the engine, at 44.1 kHz in 32-sample blocks.
// Each iteration processes one second of audio; "cpu_per_audio_second" is the real-time factor
// (CPU seconds per second of sound: 0.01 means 1 % of one core).

#include "engines/dovrel/synth/DelayLine.h"
#include "engines/dovrel/synth/DovrelChorus.h"
#include "engines/dovrel/synth/DovrelModule.h"
#include "engines/dovrel/synth/DovrelSynth.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace dovrel
{

namespace
{
constexpr int kRate = 44100;
constexpr int kBlocksPerSecond = kRate / kBlockSize;

std::vector<float> testSignal(float hz)
{
    std::vector<float> x(static_cast<size_t>(kBlocksPerSecond) * kBlockSize);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = 0.3f * std::sin(6.2831853f * hz * static_cast<float>(i) / kRate);
    return x;
}

void reportRealTime(benchmark::State& state)
{
    state.counters["cpu_per_audio_second"] = benchmark::Counter(
        1.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Chorus, one to three taps per side (range argument: 0, 1, 2 extra taps).
void BM_Chorus(benchmark::State& state)
{
    auto chorus = std::make_unique<DovrelChorus>();
    chorus->init(44100.0f);
    chorus->setParameters(static_cast<int>(state.range(0)), 0.5f, 0.5f, 1.0f);
    const std::vector<float> inL = testSignal(220.0f);
    const std::vector<float> inR = testSignal(331.0f);
    std::vector<float> l = inL;
    std::vector<float> r = inR;
    for (auto _ : state)
    {
        for (size_t i = 0; i < l.size(); i += kBlockSize)
            chorus->process(l.data() + i, r.data() + i);
        benchmark::DoNotOptimize(l.data());
        benchmark::ClobberMemory();
    }
    reportRealTime(state);
}
BENCHMARK(BM_Chorus)->Arg(0)->Arg(1)->Arg(2);

// Both delay lines. Argument 0: steady; 1: a time change every 100 ms (cross-fading most of
// the time).
void BM_StereoDelay(benchmark::State& state)
{
    DelayLine left;
    DelayLine right;
    left.init(44100.0f);
    right.init(44100.0f);
    left.setTime(true, 2.0f, 120.0f);
    right.setTime(true, -4.0f, 120.0f);
    left.setFeedback(0.6f);
    right.setFeedback(-0.6f);
    left.setWet(0.4f);
    right.setWet(0.4f);
    const bool moving = state.range(0) != 0;
    std::vector<float> l = testSignal(220.0f);
    std::vector<float> r = testSignal(331.0f);
    int flip = 0;
    for (auto _ : state)
    {
        for (size_t i = 0, b = 0; i < l.size(); i += kBlockSize, ++b)
        {
            if (moving && b % 138 == 0)
            {
                flip ^= 1;
                left.setTime(false, flip != 0 ? 300.0f : 310.0f, 0.0f);
                right.setTime(false, flip != 0 ? 200.0f : 190.0f, 0.0f);
            }
            left.process(l.data() + i);
            right.process(r.data() + i);
        }
        benchmark::DoNotOptimize(l.data());
        benchmark::ClobberMemory();
    }
    reportRealTime(state);
}
BENCHMARK(BM_StereoDelay)->Arg(0)->Arg(1);

// The clear that switching the delay performs at the start of the next block (both rings):
// time of one such block.
void BM_DelayClearBlock(benchmark::State& state)
{
    DelayLine left;
    DelayLine right;
    left.init(44100.0f);
    right.init(44100.0f);
    float l[kBlockSize] = {};
    float r[kBlockSize] = {};
    for (auto _ : state)
    {
        left.requestClear();
        right.requestClear();
        left.process(l);
        right.process(r);
        benchmark::DoNotOptimize(l);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DelayClearBlock)->Unit(benchmark::kMicrosecond);

// The engine with 8 voices of the basic path, effects off (0) and chorus + delay on (1).
void BM_EngineWithEffects(benchmark::State& state)
{
    auto synth = std::make_unique<DovrelSynth>();
    synth->prepare();
    synth->setPlayModeValue(1);
    synth->setVoiceCount(8);
    synth->setPlayMode(0);
    for (int v = 0; v < 8; ++v)
        synth->connectBasicVoicePath(v);
    synth->setOutputGain(1.0f);
    if (state.range(0) != 0)
    {
        synth->setChorusSwitch(true);
        synth->setChorus(1.0f, 0.5f, 0.5f, 1.0f);
        synth->setDelayEnabled(true);
        synth->setDelayTime(true, 0, 2.0f, 120.0f);
        synth->setDelayTime(true, 1, -4.0f, 120.0f);
        synth->setDelayFeedback(0, 0.5f);
        synth->setDelayFeedback(1, 0.5f);
        synth->setDelayDryWet(0.4f);
    }
    for (int k : {48, 55, 60, 64, 67, 71, 74, 79})
        synth->noteEvent(k, 100);
    std::vector<float> l(44);
    std::vector<float> r(44);
    for (auto _ : state)
    {
        for (int done = 0; done < kRate;)
        {
            int count = 44;
            int more = 0;
            synth->processReplacing(count, l.data(), r.data(), more);
            done += count;
        }
        benchmark::DoNotOptimize(l.data());
    }
    reportRealTime(state);
}
BENCHMARK(BM_EngineWithEffects)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
} // namespace
} // namespace dovrel
