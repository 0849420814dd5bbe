// Cost of the player's block path per host block, with a test engine that writes a
// constant (so the engine itself costs next to nothing): plain blocks, blocks with many
// MIDI events, and the two blocks of an engine switch.

#include "player/Tonedeck.h"
#include "tests/player/engines/TestEngines.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace
{
// One player serves all the benchmarks: rig() builds it on first use and keeps it until the
// process exits, so whatever state one benchmark leaves in it is there for the next. Their timed
// work goes through Rig::process, and reportRealTime turns the iteration count into rates.
constexpr double kSampleRate = 44100.0;

struct Rig
{
    Rig()
    {
        TestEngines::stage(env, {{"solvane.dll", TestEngines::sineEngine()},
                                 {"hl70.dll", TestEngines::sineEngine()}});
        // Creates the message manager if there is none yet, making this thread JUCE's message
        // thread before the player is constructed.
        juce::MessageManager::getInstance();
        std::fflush(stdout);
        player = std::make_unique<Tonedeck>();
        player->prepareToPlay(kSampleRate, 512);
        for (int32_t id : {0, 1})
            TestEngines::setConstantOutput(player->getProxy(id)->getEngine(), 0.5f);
    }

    // Holds the callback lock for the whole block, so taking it is part of the measured cost.
    void process(juce::AudioSampleBuffer& out, juce::MidiBuffer& midi)
    {
        const juce::ScopedLock lock(player->getCallbackLock());
        player->processBlock(noInput, out, false, midi);
    }

    // Declared before player, so it is destroyed after it.
    ScopedTestEnvironment env;
    std::unique_ptr<Tonedeck> player;
    const juce::AudioSampleBuffer noInput;
};

Rig& rig()
{
    static Rig r;
    return r;
}

// blockSize is the samples rendered per iteration: 1000 iterations of 512 are about 11.6 s of
// audio, which kIsRate divides by the elapsed time.
void reportRealTime(benchmark::State& state, int blockSize)
{
    state.SetItemsProcessed(state.iterations() * blockSize);
    state.counters["blocks_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    // How many times faster than real time the block path runs.
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * blockSize / kSampleRate,
                           benchmark::Counter::kIsRate);
}

void BM_PlainBlock(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    juce::AudioSampleBuffer out(2, n);
    juce::MidiBuffer none;
    for (auto _ : state)
    {
        rig().process(out, none);
        benchmark::DoNotOptimize(out.getReadPointer(0));
    }
    reportRealTime(state, n);
}
BENCHMARK(BM_PlainBlock)->Arg(64)->Arg(512)->Arg(4096);

void BM_BlockWithEvents(benchmark::State& state)
{
    const int n = 512;
    const int events = static_cast<int>(state.range(0));
    juce::AudioSampleBuffer out(2, n);
    juce::MidiBuffer midi;
    // Spreads the events evenly: 64 of them fall 8 samples apart, the last at 504, inside the
    // block.
    for (int i = 0; i < events; ++i)
        midi.addEvent(juce::MidiMessage::noteOn(1, 40 + i % 40, static_cast<juce::uint8>(80)),
                      i * n / events);
    for (auto _ : state)
    {
        rig().process(out, midi);
        benchmark::DoNotOptimize(out.getReadPointer(0));
    }
    reportRealTime(state, n);
}
BENCHMARK(BM_BlockWithEvents)->Arg(8)->Arg(64);

void BM_SwitchBlocks(benchmark::State& state)
{
    const int n = 512;
    juce::AudioSampleBuffer out(2, n);
    juce::MidiBuffer none;
    int32_t next = 1;
    for (auto _ : state)
    {
        // The switch request is untimed; only the two blocks after it count.
        state.PauseTiming();
        rig().player->switchToEngine(next);
        next = 1 - next;
        state.ResumeTiming();
        rig().process(out, none); // fade-out block
        rig().process(out, none); // fade-in block
    }
    // Two blocks per iteration, hence 2 * n; blocks_per_s counts pairs here.
    reportRealTime(state, 2 * n);
}
BENCHMARK(BM_SwitchBlocks);
} // namespace
