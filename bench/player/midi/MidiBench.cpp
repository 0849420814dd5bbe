// The audio-thread cost of the MIDI front end: one block through CMidiManager::processMidi
// with a busy mix of notes, controllers and wheels, and the proxy's hand-back of the
// controllers; and the rings' push/pop pairs.

#include "player/midi/CMidiManager.h"
#include "player/midi/CVLockFreeQueue.h"
#include "player/midi/CVLockFreeQueueExt.h"

#include <benchmark/benchmark.h>

namespace
{
juce::MidiBuffer busyBlock(int numEvents)
{
    juce::MidiBuffer block;
    for (int i = 0; i < numEvents; ++i)
    {
        switch (i % 4)
        {
        case 0:
            block.addEvent(juce::MidiMessage::noteOn(1, 36 + i % 48, static_cast<juce::uint8>(100)),
                           i);
            break;
        case 1:
            block.addEvent(juce::MidiMessage::controllerEvent(1, 74, i % 128), i); // cutoff
            break;
        case 2:
            block.addEvent(juce::MidiMessage::pitchWheel(1, (i * 97) % 16384), i);
            break;
        default:
            block.addEvent(juce::MidiMessage::noteOff(1, 36 + i % 48), i);
            break;
        }
    }
    return block;
}

void processBlock(benchmark::State& state)
{
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    CMidiManager manager;
    manager.loadSettings(juce::File());
    const auto block = busyBlock(static_cast<int>(state.range(0)));
    for (auto _ : state)
    {
        manager.processMidi(block);
        for (const auto metadata : manager.processedMidi)
        {
            const auto message = metadata.getMessage();
            if (message.isController())
                manager.applyControllerValue(message);
        }
        // The message thread's side, so the event ring never fills.
        manager.timerCallback();
        benchmark::DoNotOptimize(manager.processedMidi.getNumEvents());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(processBlock)->Arg(16)->Arg(64)->Arg(256);

void intRingPushPop(benchmark::State& state)
{
    CVLockFreeQueue ring(500, -1);
    int32_t value = 0;
    for (auto _ : state)
    {
        ring.push(42);
        ring.pop(value);
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(intRingPushPop);

void recordRingPushPop(benchmark::State& state)
{
    CVLockFreeQueueExt ring(4, 50, 1000000001);
    const int32_t record[4] = {2, 0x31, -1, 0};
    int32_t out[4];
    for (auto _ : state)
    {
        ring.push(record);
        ring.pop(out);
        benchmark::DoNotOptimize(out[0]);
    }
}
BENCHMARK(recordRingPushPop);
} // namespace
