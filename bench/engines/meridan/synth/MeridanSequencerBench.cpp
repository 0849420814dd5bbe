// Engine F's step sequencer and arpeggiator, one 32-sample control block per iteration at
// 44.1 kHz: the sequencer module with three tracks gliding and accenting on every step, the
// arpeggiator's step clock over 32 held keys, and the default patch played by the
// arpeggiator. "cpu_per_audio_second" is the CPU time of a block over the block's duration
// (726 us), printed as a time (0.1 s would be 10 %).

#include "engines/meridan/synth/Arpeggiator.h"
#include "engines/meridan/synth/KernelContext.h"
#include "engines/meridan/synth/KernelProgram.h"
#include "engines/meridan/synth/Meridan6Kernel.h"
#include "engines/meridan/synth/ModuleInputs.h"
#include "engines/meridan/synth/ModuleRuntime.h"
#include "engines/meridan/synth/StepSequencer.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace meridan
{
namespace
{
constexpr double kRate = 44100.0;
constexpr double kBlockSeconds = kBlockLength / kRate;

void realTimeCounter(benchmark::State& state)
{
    state.counters["cpu_per_audio_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kBlockSeconds,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// range(0): play mode (1 forward, 4 random); 32 steps per beat at 240 BPM, so a step
// every 7.8 ms: a new step every eleventh block.
void BM_MeridanSequencerBlock(benchmark::State& state)
{
    SignalBufferPool buffers;
    KernelContext context;
    context.buffers = &buffers;
    context.setSampleRate(kRate);
    SequencerSettings settings;
    ModuleRecord record;
    record.header.kind = static_cast<uint8_t>(Kind::sequencer);
    record.header.slot = static_cast<uint8_t>(kSequencerSlot);
    record.sequencer = &settings;
    const auto set = [&](int p, int16_t v)
    {
        float display = 0.0f;
        int unit = 0;
        setModuleParameter(record, p, v, display, unit);
    };
    set(8, 3);
    set(9, 16384);
    set(10, 128);
    set(12, 31);
    set(13, 4096);
    set(14, static_cast<int16_t>(state.range(0)));
    for (int t = 0; t < kSequencerTracks; ++t)
    {
        const int w = kSequencerFirstTrackWord + kSequencerTrackWords * t;
        set(w, 12);
        set(w + 1, 4096);
        set(w + 2, 2048);
        set(w + 3, 12000);
        set(w + 4, 4096);
        for (int k = 0; k < kSequencerSteps; ++k)
        {
            set(w + 5 + k, 1);
            set(w + 37 + k, 1);
            set(w + 69 + k, static_cast<int16_t>(k & 1));
            set(w + 101 + k, static_cast<int16_t>((k * 997) % 16384));
        }
    }
    ModuleState s;
    s.dsp = ModuleDsp{};
    initModule(s, Kind::sequencer, &record, 0, &context);
    ModulePort trigger;
    trigger.word = 0;
    trigger.gateState = Gate::held;
    const ModulePort* sources[1] = {&trigger};
    const int counts[2] = {1, 0};
    ConnectionEntry connection{};
    trigger.gateState = Gate::rising;
    processModule(s, &connection, sources, counts);
    trigger.gateState = Gate::held;
    for (auto _ : state)
    {
        processModule(s, &connection, sources, counts);
        benchmark::DoNotOptimize(s.ports[1].value);
    }
    realTimeCounter(state);
}
BENCHMARK(BM_MeridanSequencerBlock)->Arg(SequencerMode::forward)->Arg(SequencerMode::random);

// range(0): arpeggio mode; 32 held keys over three octaves, 1225 steps per minute (a step
// every 68 blocks).
void BM_MeridanArpeggiatorStep(benchmark::State& state)
{
    KernelContext context;
    context.setSampleRate(kRate);
    ModuleRecord record;
    record.values[ArpWord::upper] = 1;
    record.values[ArpWord::mode] = static_cast<int16_t>(state.range(0));
    record.values[ArpWord::octaves] = 3;
    record.values[ArpWord::rate] = 16384;
    ArpeggiatorState arp;
    resetArpeggiator(arp, &context, &record);
    for (int k = 0; k < 32; ++k)
        collectArpeggiatorNote(arp, 100, 9, 0, 40 + 2 * k);
    for (auto _ : state)
    {
        uint32_t off = 0, on = 0;
        stepArpeggiator(arp, off, on);
        benchmark::DoNotOptimize(on);
    }
    realTimeCounter(state);
}
BENCHMARK(BM_MeridanArpeggiatorStep)
    ->Arg(ArpMode::up)
    ->Arg(ArpMode::upAndDown)
    ->Arg(ArpMode::random);

// The whole kernel: the default patch with a held chord of range(0) keys, played by the
// arpeggiator in up mode at 1225 steps per minute (range(1) 1), or directly (0).
void BM_MeridanArpeggiatedDefaultPatch(benchmark::State& state)
{
    const int keys = static_cast<int>(state.range(0));
    const bool arpeggiated = state.range(1) != 0;
    auto kernel = std::make_unique<Meridan6Kernel>();
    kernel->prepare(kRate, 512);
    kernel->initialise();
    auto program = std::make_unique<MeridanKernelProgram>(*kernel);
    program->initialise();
    program->setPolyphony(32);
    if (arpeggiated)
    {
        program->setArpeggiator(1);
        program->setParameter(-1, Slot::arpeggiator, 0, ArpWord::rate, 16384);
        program->updatePlayModes();
    }
    float l[kBlockLength], r[kBlockLength];
    float* ch[2] = {l, r};
    for (int i = 0; i < 8; ++i)
    {
        kernel->processBlock(2, ch, kBlockLength);
        kernel->drainMessages();
    }
    for (int k = 0; k < keys; ++k)
        kernel->sendNoteToParts(0x90, 48 + k, 100);
    for (auto _ : state)
    {
        kernel->processBlock(2, ch, kBlockLength);
        benchmark::DoNotOptimize(l[0]);
    }
    realTimeCounter(state);
}
BENCHMARK(BM_MeridanArpeggiatedDefaultPatch)->Args({4, 0})->Args({4, 1})->Args({16, 1});
} // namespace
} // namespace meridan
