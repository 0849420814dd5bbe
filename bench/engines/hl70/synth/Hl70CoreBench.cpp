// Engine C's core in 64-frame host calls at 44.1 kHz, one second of audio per iteration, with
// 1, 8, 16 and 32 notes held: both layers sounding (sawtooth and pulse into the layer 1
// low-pass, triangle into the layer 2 low-pass), chorus, stereo delay and ring modulators on.
// "cpu_per_audio_second" is the real-time factor (CPU seconds spent per second of sound).

#include "engines/hl70/synth/hl70Core.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace hl70
{
namespace
{
// Sets the core up through numbered commands, then times a repeated render of the held notes.
// setUp fills one shared record field by field, passes it to core.command, and starts the notes
// only once the patch is in place. BM_Hl70CoreRender prepares the core before the first command,
// renders an untimed second, counts the sounding slots and then measures the same render loop. No
// release is sent, so the notes stay held across iterations.
constexpr int kRate = 44100;
constexpr int kCall = 64;

// A field of the record keeps its value until it is overwritten, so moving an assignment can
// change what later commands receive: kind is 0 for command 82, 1 from the end of the first block
// pass, and 105 for the notes.
void setUp(hl70Core& core, hl70CoreRecord& r, int notes)
{
    r.rate = 44100.0f;
    core.command(2, r);
    r.zone = 0;
    r.zoneChannel = 16;
    r.zoneLow = 0;
    r.zoneHigh = 127;
    r.zoneMode = 1;
    r.kind = 0;
    core.command(82, r);
    r.count = notes > 8 ? 4 : 1;
    core.command(104, r);
    for (int b = 0; b < 8; ++b)
    {
        r.block = b;
        r.zone = 0;
        core.command(83, r);
        // Layer 1: sawtooth and pulse through low-pass 1; layer 2: triangle through low-pass 2.
        core.disconnectModulation(57, -1, b);
        core.disconnectModulation(64, -1, b);
        // Connecting after the disconnects, which also name 57 and 64, keeps them from undoing
        // these links.
        core.connectModulation(0, 38, b);
        core.connectModulation(8, 57, b);
        core.connectModulation(3, 46, b);
        core.connectModulation(9, 64, b);
        r.keyFollowOff = 0;
        r.interval = 0;
        r.oscMode1 = 1;
        r.oscMode2 = 1;
        r.oscMode3 = 0;
        core.command(17, r);
        r.oscMode1 = 0;
        r.oscMode2 = 0;
        r.oscMode3 = 1;
        core.command(18, r);
        r.cutoff = 2500.0f;
        r.resonance = 1.0f;
        core.command(5, r);
        core.command(6, r);
        for (int e = 0; e < 4; ++e)
        {
            r.selector = e;
            r.attackTime = 5.0f;
            r.decayTime = 300.0f;
            r.releaseTime = 200.0f;
            r.initialLevel = 0.0f;
            // Selectors 0 and 2 peak at 0.3 and fall to 0; selectors 1 and 3 peak at 1.0 and hold
            // 0.8.
            r.attackLevel = e % 2 == 0 ? 0.3f : 1.0f;
            r.sustainLevel = e % 2 == 0 ? 0.0f : 0.8f;
            core.command(55, r);
        }
        r.value = 0.5f;
        core.command(39, r);
        core.command(40, r);
        r.value = 1.0f;
        core.command(68, r);
        r.value = 0.5f;
        core.command(69, r);
        r.kind = 1;
        core.command(73, r); // effects
        core.command(72, r); // ring
    }
    r.onSwitch = 1;
    r.rate2 = 400.0f;
    r.amount1 = 0.3f;
    r.attackTime = 10.0f;
    r.decayTime = 500.0f;
    r.attackLevel = 0.5f;
    core.command(65, r);
    r.wave = 1;
    r.rate2 = 3.0f;
    r.amount1 = 0.7f;
    core.command(80, r);
    r.syncOn = 0;
    r.periodMs = 300.0f;
    r.value = 0.4f;
    r.amount1 = 0.3f;
    core.command(97, r);
    for (int i = 0; i < notes; ++i)
    {
        r.kind = 105;
        // 7 and 48 share no factor, so up to 48 notes all differ, within 36 to 83: i = 6 gives 78,
        // i = 7 wraps to 37.
        r.note = 36 + (i * 7) % 48;
        r.velocity = 100;
        r.channel = 0;
        core.command(1, r);
    }
}

void BM_Hl70CoreRender(benchmark::State& state)
{
    const int notes = static_cast<int>(state.range(0));
    auto core = std::make_unique<hl70Core>();
    hl70CoreRecord record;
    if (core->prepare(record) != 0)
    {
        state.SkipWithError("the core could not take its memory");
        return;
    }
    setUp(*core, record, notes);
    std::vector<float> left(kCall), right(kCall);
    float* buffers[2] = {left.data(), right.data()};
    const auto second = [&]()
    {
        // 44100 is not a multiple of 64, so this makes 690 calls, 44160 frames, just over a
        // second.
        for (int done = 0; done < kRate; done += kCall)
        {
            int position = 0;
            while (position < kCall)
            {
                // The core may render fewer frames than asked and reports the number back here, so
                // the loop asks again for the rest from the new position.
                int frames = kCall - position;
                int more = 0;
                core->processReplacing(frames, buffers, position, more);
                // Without progress the inner loop would never end.
                if (frames <= 0)
                    break;
                position += frames;
            }
        }
    };
    second(); // every note sounding before the measurement
    int sounding = 0;
    for (int s = 0; s < hl70Core::kSlots; ++s)
        sounding += core->slotState(s) == hl70Core::kStateSounding ? 1 : 0;
    for (auto _ : state)
    {
        second();
        benchmark::DoNotOptimize(left.data());
        benchmark::ClobberMemory();
    }
    state.counters["voices"] = sounding;
    // The rate is iterations per CPU second, then inverted: 100 iterations in 2 s give 50, shown
    // as 0.02.
    state.counters["cpu_per_audio_second"] = benchmark::Counter(
        1.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Hl70CoreRender)->Arg(1)->Arg(8)->Arg(16)->Arg(32)->Unit(benchmark::kMillisecond);
} // namespace
} // namespace hl70
