// Engine F's part modulators, one 32-sample control block per iteration at 44.1 kHz: the
// part LFO (trigger, rate modulation, three outputs with sample-and-hold), the LFO delay, and
// the noise source with all five outputs playing (both recordings, white noise, recording C
// with its trace). "cpu_per_audio_second" is the CPU time of a block over the block's
// duration (726 us), printed as a time (0.1 s would be 10 %).

#include "engines/meridan/synth/KernelContext.h"
#include "engines/meridan/synth/ModuleInputs.h"
#include "engines/meridan/synth/ModuleRuntime.h"

#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <vector>

namespace meridan
{
namespace
{
// Runs a single modulator module outside the kernel, with just the context, record and input ports
// it needs. Each benchmark creates a Bench, writes the module's settings into its record, connects
// inputs where it has them, calls init once and then times process. The inputs stay constant, so
// successive blocks differ only through the module's own running state.
constexpr double kRate = 44100.0;
constexpr double kBlockSeconds = kBlockLength / kRate;

// Holds a module together with all it points to. The context points to buffers, and sources may
// point to gate and value in the same object, so a Bench must not be copied or moved once set up;
// the benchmarks keep it on the heap.
struct Bench
{
    Bench(int kind, int slot)
        : moduleKind(kind)
    {
        context.buffers = &buffers;
        context.setSampleRate(kRate);
        record.header.kind = static_cast<uint8_t>(kind);
        record.header.slot = static_cast<uint8_t>(slot);
        record.values[3] = 8;
        state.dsp = ModuleDsp{};
        gate.word = 0;
        gate.gateState = Gate::held;
        value.word = 0;
        value.value = 0.25f;
    }
    void init() { initModule(state, moduleKind, &record, 0, &context); }
    // Entries are appended in call order while counts is indexed by port, so connect in rising
    // port order to keep the two in step. The port must be 0 to 7, and the source is not owned and
    // must outlive the process calls.
    void connect(int port, int destination, const ModulePort* source)
    {
        connections.push_back(packConnection(0, port, 0, 0, 20, 0, destination, 16384, 0));
        sources.push_back(source);
        ++counts[static_cast<size_t>(port)];
    }
    void process()
    {
        // A module without inputs, like the noise source, passes null lists with all counts at
        // zero.
        processModule(state, connections.empty() ? nullptr : connections.data(),
                      connections.empty() ? nullptr : sources.data(), counts.data());
    }

    int moduleKind;
    SignalBufferPool buffers;
    KernelContext context;
    ModuleRecord record;
    ModuleState state;
    ModulePort gate, value;
    std::vector<ConnectionEntry> connections;
    std::vector<const ModulePort*> sources;
    std::array<int, 8> counts{};
};

void report(benchmark::State& state)
{
    // Call this after the timed loop, when the iteration count is final. 1000 blocks are 0.726 s
    // of sound; if they took 7.26 ms of CPU time, the result is 0.01.
    state.counters["cpu_per_audio_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kBlockSeconds,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_MeridanPartLfo(benchmark::State& state)
{
    auto b = std::make_unique<Bench>(Kind::lfo, 23);
    b->record.values[8] = 8192;
    b->record.values[16] = 2;
    b->record.values[17] = 3;
    b->record.values[18] = 5;
    b->connect(0, 23, &b->gate);
    // The three connections leave counts at 1, 0, 1, 0, 0, 1, 0, 0, with value feeding both port 2
    // and port 5.
    b->connect(2, 23, &b->value);
    b->connect(5, 23, &b->value);
    b->init();
    for (auto _ : state)
    {
        b->process();
        benchmark::DoNotOptimize(b->state.ports[0].value);
    }
    report(state);
}
BENCHMARK(BM_MeridanPartLfo);

void BM_MeridanLfoDelay(benchmark::State& state)
{
    auto b = std::make_unique<Bench>(Kind::lfoDelay, 29);
    b->record.values[7] = 8192;
    b->connect(0, 29, &b->value);
    b->connect(1, 29, &b->gate);
    b->init();
    for (auto _ : state)
    {
        b->process();
        benchmark::DoNotOptimize(b->state.ports[0].value);
    }
    report(state);
}
BENCHMARK(BM_MeridanLfoDelay);

void BM_MeridanNoise(benchmark::State& state)
{
    auto b = std::make_unique<Bench>(Kind::noise, 26);
    const int16_t sources[5] = {0, 1, 2, 3, 0};
    for (int j = 0; j < 5; ++j)
    {
        // Output j uses words 7 + j and 12 + j: for j = 3, word 10 is 16384 and word 15 is 3.
        b->record.values[static_cast<size_t>(7 + j)] = 16384;
        b->record.values[static_cast<size_t>(12 + j)] = sources[j];
    }
    b->init();
    // The output ports get their buffers after init has set them up and before the first process
    // call, so all five have somewhere to write.
    for (int j = 0; j < 5; ++j)
        acquireBuffer(b->state.ports[static_cast<size_t>(j)]);
    for (auto _ : state)
    {
        b->process();
        benchmark::DoNotOptimize(portSamples(b->state.ports[0]));
    }
    report(state);
}
BENCHMARK(BM_MeridanNoise);
} // namespace
} // namespace meridan
