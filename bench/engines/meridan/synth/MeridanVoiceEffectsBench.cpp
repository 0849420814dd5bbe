// Engine F's per-voice effects, one 32-sample control block of one effect per iteration at
// 44.1 kHz on a noise input; "cpu_per_audio_second" is the CPU time of a block over the
// block's duration (726 us), printed as a time (0.001 s would be 0.1 %). The chorus/flanger's
// reset (the end of a voice) is timed on its own: it must not grow with the line length.

#include "engines/meridan/synth/KernelContext.h"
#include "engines/meridan/synth/ModuleRuntime.h"
#include "engines/meridan/synth/VoiceEffects.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>

namespace meridan
{
namespace
{
constexpr double kRate = 44100.0;
constexpr double kBlockSeconds = kBlockLength / kRate;

// Holds one effect and everything it reads. The context points at the buffers member, and sources
// points at inputs, so an Effect has to stay where it was built. buffers is declared first and so
// is destroyed last, after the storage and inputs that use it.
struct Effect
{
    Effect(int kind, int slot, std::initializer_list<std::pair<int, int16_t>> words, bool stereo)
        : storage(std::make_unique<VoiceModuleWrapperE>())
    {
        context.buffers = &buffers;
        context.setSampleRate(kRate);
        record.header.kind = static_cast<uint8_t>(kind);
        record.header.slot = static_cast<uint8_t>(slot);
        // Each pair is a word index and its value: {8, 8192} stores 8192 in values[8]. Words not
        // listed keep the record's default. The record has to be complete here, because initModule
        // takes it below.
        for (const auto& w : words)
            record.values[static_cast<size_t>(w.first)] = w.second;
        initModule(*storage, kind, &record, 0, &context);
        acquireBuffer(storage->ports[0]);
        acquireBuffer(storage->ports[1]);
        // The ring modulator is fed on input port 1, the other effects from port 0; a stereo
        // effect also gets port 1.
        const int audioPort = kind == Kind::ringModulator ? 1 : 0;
        for (int i = 0; i < (stereo ? 2 : 1); ++i)
        {
            initSignalPort(inputs[static_cast<size_t>(i)], &buffers);
            acquireBuffer(inputs[static_cast<size_t>(i)]);
            entries[i] = packConnection(0, audioPort + i, 0, 0, 0, 0, 0, 16384, 0);
            sources[i] = &inputs[static_cast<size_t>(i)];
            // counts is indexed by input port, while entries and sources are indexed by
            // connection. The ring modulator therefore has counts[1] = 1 with its connection in
            // entries[0], and counts[0] stays 0.
            counts[audioPort + i] = 1;
            // Seeding inside the loop gives both channels the same noise and makes runs
            // repeatable. The block is filled once, so each process() call gets the same input
            // samples.
            std::mt19937 random(3);
            std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
            float* x = portSamples(inputs[static_cast<size_t>(i)]);
            for (int n = 0; n < kBlockLength; ++n)
                x[n] = noise(random);
        }
    }
    void process() { processModule(*storage, entries, sources, counts); }

    SignalBufferPool buffers;
    KernelContext context;
    ModuleRecord record;
    std::unique_ptr<VoiceModuleWrapperE> storage;
    std::array<ModulePort, 2> inputs{};
    ConnectionEntry entries[2] = {};
    const ModulePort* sources[2] = {};
    int counts[16] = {};
};

void reportFraction(benchmark::State& state)
{
    // kIsRate divides the audio seconds by the CPU time and kInvert turns that over. For example,
    // 1000 iterations are about 0.726 s of audio; 7.26 ms of CPU time for them gives 0.01.
    state.counters["cpu_per_audio_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kBlockSeconds,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void run(benchmark::State& state, Effect& e)
{
    for (auto _ : state)
    {
        e.process();
        // Reading an output sample keeps the compiler from dropping the work as unused.
        benchmark::DoNotOptimize(portSamples(e.storage->ports[0])[0]);
    }
    reportFraction(state);
}

void BM_MeridanDistortionOversampled(benchmark::State& state)
{
    Effect e(Kind::distortion, 14, {{8, 8192}, {9, 0}, {12, 1}, {14, 16384}, {17, 12288}}, false);
    run(state, e);
}
BENCHMARK(BM_MeridanDistortionOversampled);

void BM_MeridanChorusStereo(benchmark::State& state)
{
    Effect e(Kind::chorusFlanger, 12,
             {{8, 8192}, {9, 8192}, {10, 8192}, {12, 8192}, {17, 8192}, {18, 12288}}, true);
    run(state, e);
}
BENCHMARK(BM_MeridanChorusStereo);

void BM_MeridanParamEq(benchmark::State& state)
{
    Effect e(Kind::paramEq, 16,
             {{8, 12000}, {10, 4000}, {17, 1}, {18, 1}, {19, 1}, {20, 1}, {21, 16384}, {23, 12288}},
             false);
    run(state, e);
}
BENCHMARK(BM_MeridanParamEq);

void BM_MeridanRingModulator(benchmark::State& state)
{
    Effect e(Kind::ringModulator, 10, {{7, 8192}, {8, 13107}, {15, 16384}, {16, 12288}}, false);
    run(state, e);
}
BENCHMARK(BM_MeridanRingModulator);

// A chorus/flanger that has filled all eight lines, reset and started again: a voice's end.
void BM_MeridanChorusResetAfterFullLines(benchmark::State& state)
{
    Effect e(Kind::chorusFlanger, 12, {{8, 8192}, {10, 8192}, {17, 8192}, {18, 12288}}, true);
    // The product is taken before the division, so this runs 2 * kLength samples through the
    // effect, outside the timed loop.
    for (int b = 0; b < 2 * ChorusLines::kLength / kBlockLength; ++b)
        e.process();
    // An iteration renders no audio, so reportFraction is not called and the result is the plain
    // time of one reset and init pair.
    for (auto _ : state)
    {
        resetModule(*e.storage, nullptr);
        initModule(*e.storage, Kind::chorusFlanger, &e.record, 0, &e.context);
        benchmark::DoNotOptimize(chorusFilled(*e.storage, 0));
    }
}
BENCHMARK(BM_MeridanChorusResetAfterFullLines);
} // namespace
} // namespace meridan
