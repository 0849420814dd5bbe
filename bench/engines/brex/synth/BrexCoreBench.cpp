// Engine B's core in the player's 44-sample calls at 44.1 kHz, one second of audio per
// iteration; "cpu_per_audio_second" is the real-time factor (CPU seconds spent per second of
// sound). BM_BrexCoreRender measures the core's own block work (sources, schedule, output
// stage) with nothing patched; BM_BrexVoices holds 1, 8, 16 or 32 notes of a two-oscillator
// patch: OSC1's saw through filter 1 (resonant four-pole) into VCA1 and OSC2's pulse through
// filter 2 (two-pole low-pass) into VCA2, both amplifier envelopes keyed.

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
        // 1002 calls give 44088 frames, still short of 44100, so a 1003rd runs and an iteration
        // renders 44132 frames, 32 more than a second.
        for (int done = 0; done < kRate; done += kCall)
        {
            int more = 1;
            // The core reports through more whether the block needs another call, so more starts
            // at 1 to enter the loop and frames is set afresh each time. A call that leaves no
            // frames ends the loop, which keeps it from spinning on a core that still asks for
            // more. The output of repeated calls lands in the same buffers, as only the cost
            // matters.
            while (more != 0)
            {
                int frames = kCall;
                core->processReplacing(frames, left.data(), right.data(), more);
                if (frames <= 0)
                    break;
            }
        }
        // These two keep the compiler from dropping the rendering, whose samples nobody reads.
        benchmark::DoNotOptimize(left.data());
        benchmark::ClobberMemory();
    }
    // The flags turn the 1.0 into CPU time divided by iterations: 100 iterations in 0.5 CPU
    // seconds show 0.005, meaning half a percent of real time.
    state.counters["cpu_per_audio_second"] = benchmark::Counter(
        1.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BrexCoreRender)->Unit(benchmark::kMillisecond);

// Patches the voice, then starts the notes. One record serves all the commands and is not cleared
// in between, so a field set for one command is still there for the next unless it is overwritten.
void patchTwoOscillators(bxmCore& core, bxmCommand& r, int voices)
{
    r.playMode = 2;
    core.command(brex::BrexCommand::playMode, r);
    r.voiceCount = voices;
    core.command(brex::BrexCommand::voiceCount, r);
    // Ports are counted in blocks of five per unit: + 4 is the signal input of filter 1 and + 5 +
    // 4 that of filter 2, while on the oscillator side + 5 + 1 is the second output of OSC2.
    core.connect(destination::kFilterFirst + 4, source::kOscFirst);             // saw 1
    core.connect(destination::kFilterFirst + 5 + 4, source::kOscFirst + 5 + 1); // pulse 2
    core.connect(destination::kInputVca1, source::kFilterFirst);
    core.connect(destination::kInputVca2, source::kFilterFirst + 1);
    core.connect(destination::kEnvelopeTriggFirst, source::kTriggClavier);
    core.connect(destination::kEnvelopeTriggFirst + 1, source::kTriggClavier);
    for (int o = 0; o < 2; ++o)
    {
        // The index tells the command which oscillator it sets; both get the same values.
        r.index = o;
        r.coarse1 = r.coarse2 = 0.5f;
        r.footage = 3;
        r.amount = 1.0f;
        r.followerSelector = 1;
        r.keyboardTracking = 1;
        r.width = 0.3f;
        core.command(brex::BrexCommand::oscillator, r);
    }
    r.breakpoint = 0;
    r.centre = 60;
    r.slope = 1.0f;
    core.command(brex::BrexCommand::keyFollower1, r);
    for (int f = 0; f < 2; ++f)
    {
        r.filterMode = f == 0 ? 12 : 6;
        r.baseCutoff = 1500.0f;
        r.filterValueA = 5.0f;
        // Has to be written here because the oscillator loop left it at 1.
        r.followerSelector = 0;
        core.command(brex::unitOf(brex::BrexCommand::filter1, f), r);
    }
    // The same envelope values go to both amplifiers, so one set-up serves the two commands.
    r.envelopeValues[0] = 5.0f;
    r.envelopeValues[2] = 200.0f;
    r.envelopeValues[3] = 300.0f;
    r.envelopeValues[6] = 1.0f;
    r.envelopeValues[7] = 0.7f;
    core.command(brex::BrexCommand::vca1Envelope, r);
    core.command(brex::BrexCommand::vca2Envelope, r);
    r.amplifierValue = 0.0f;
    core.command(brex::BrexCommand::vca1Level, r);
    core.command(brex::BrexCommand::vca2Level, r);
    r.gain1 = r.gain2 = 0.5f;
    core.command(brex::BrexCommand::busGainsLeft, r);
    core.command(brex::BrexCommand::busGainsRight, r);
    for (int v = 0; v < voices; ++v)
    {
        r.value = 3;
        // Steps of seven semitones wrapped into 36 notes from 48: 48, 55, 62, 69, 76, 83, then 54.
        // Since 7 and 36 share no factor, the first 36 notes all differ, so even 32 voices never
        // strike one key twice. No further note event follows, so the notes stay held during the
        // measurement.
        r.note = 48 + (v * 7) % 36;
        r.velocity = 100;
        core.command(brex::BrexCommand::noteEvent, r);
    }
}

void BM_BrexVoices(benchmark::State& state)
{
    auto core = std::make_unique<bxmCore>();
    bxmCommand record;
    if (core->initialise(record) != 0)
    {
        state.SkipWithError("the core could not take its memory");
        return;
    }
    record.rate = static_cast<float>(kRate);
    core->command(brex::BrexCommand::sampleRate, record);
    // The benchmark's argument sets both the voice count and the number of notes started, so each
    // note has a voice of its own.
    patchTwoOscillators(*core, record, static_cast<int>(state.range(0)));
    std::vector<float> left(kCall), right(kCall);
    for (auto _ : state)
    {
        for (int done = 0; done < kRate; done += kCall)
        {
            // One call per block here, without the repeat loop of BM_BrexCoreRender; more is
            // passed but not looked at.
            int frames = kCall;
            int more = 0;
            core->processReplacing(frames, left.data(), right.data(), more);
        }
        benchmark::DoNotOptimize(left.data());
        benchmark::ClobberMemory();
    }
    state.counters["cpu_per_audio_second"] = benchmark::Counter(
        1.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BrexVoices)->Arg(1)->Arg(8)->Arg(16)->Arg(32)->Unit(benchmark::kMillisecond);

// The two-oscillator patch with a modulated voice (LFO1 into OSC1's FM, noise through the
// mixer into filter 2 beside OSC2, sample and hold on the mixer's AM, a follower on the saw)
// and both buses' resonators, stereo delays and choruses on.
void addModulationAndEffects(bxmCore& core, bxmCommand& r)
{
    // Relies on patchTwoOscillators having run: it frees filter 2's signal input from OSC2's
    // pulse, which now goes into the mixer, whose output takes over that input below.
    core.disconnect(destination::kFilterFirst + 5 + 4);
    core.connect(destination::kMixerInputFirst, source::kOscFirst + 5 + 1);
    core.connect(destination::kMixerInputFirst + 1, source::kNoiseFirst + 2);
    core.connect(destination::kMixerAmFirst, source::kSampleHoldFirst);
    core.connect(destination::kSampleHoldFirst, source::kNoiseFirst);
    core.connect(destination::kFilterFirst + 5 + 4, source::kMixerFirst);
    core.connect(destination::kOscFirst, source::kLfo1First);
    core.connect(destination::kFollowerFirst, source::kOscFirst);
    // Offset 0 of filter 2's block is a different input from the + 4 that carries the signal, so
    // the follower acts beside the mixer's sound and does not replace it.
    core.connect(destination::kFilterFirst + 5, source::kFollowerFirst);
    r.lfoValues[0] = 5.0f;
    r.lfoValues[1] = 0.5f;
    r.values[0] = 0.05f;
    core.command(brex::BrexCommand::lfo1, r);
    // Only the first value changes; the 0.5 and 0.05 set for LFO1 are still in the record when
    // this command is sent.
    r.lfoValues[0] = 6.0f;
    core.command(brex::BrexCommand::sampleHold1, r);
    r.mixerValue1 = 0;
    r.level = 0.1f;
    core.command(brex::BrexCommand::mixerModulation, r);
    // The note events left 3 in this field, so it must be set again before the effect selector
    // reads it.
    r.value = 1;
    core.command(brex::BrexCommand::effectSelector, r);
    for (int bus = 0; bus < 2; ++bus)
    {
        r.index = 6;
        r.resonatorValues[0] = 6.0f;
        r.resonatorValues[1] = 0.6f;
        r.switchOn = 1;
        core.command(brex::unitOf(brex::BrexCommand::resonatorBank1, bus), r);
        r.delayValues[0] = 250.0f;
        r.delayValues[2] = -6.0f;
        r.delayValues[4] = 375.0f;
        r.delayValues[5] = -6.0f;
        r.delayValues[6] = -20.0f;
        r.delayValues[7] = -20.0f;
        r.delayValues[10] = -6.0f;
        core.command(bus == 0 ? brex::BrexCommand::stereoDelay1 : brex::BrexCommand::stereoDelay2,
                     r);
        // One set of values serves both the chorus and the chorus-phaser command of the bus.
        r.modulationValues[0] = 2.0f;
        r.modulationValues[1] = 0.4f;
        r.modulationValues[2] = 0.5f;
        r.modulationValues[3] = 0.2f;
        r.modulationValues[4] = 0.5f;
        r.modulationValues[5] = 8.0f;
        core.command(brex::unitOf(brex::BrexCommand::chorus1, bus), r);
        core.command(brex::unitOf(brex::BrexCommand::chorusPhaser1, bus), r);
    }
}

void BM_BrexVoicesWithEffects(benchmark::State& state)
{
    auto core = std::make_unique<bxmCore>();
    bxmCommand record;
    if (core->initialise(record) != 0)
    {
        state.SkipWithError("the core could not take its memory");
        return;
    }
    record.rate = static_cast<float>(kRate);
    core->command(brex::BrexCommand::sampleRate, record);
    patchTwoOscillators(*core, record, static_cast<int>(state.range(0)));
    // The notes are already started at this point, but no block has been rendered yet, so the
    // timed loop hears the complete patch from its first sample.
    addModulationAndEffects(*core, record);
    std::vector<float> left(kCall), right(kCall);
    for (auto _ : state)
    {
        for (int done = 0; done < kRate; done += kCall)
        {
            int frames = kCall;
            int more = 0;
            core->processReplacing(frames, left.data(), right.data(), more);
        }
        benchmark::DoNotOptimize(left.data());
        benchmark::ClobberMemory();
    }
    state.counters["cpu_per_audio_second"] = benchmark::Counter(
        1.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
// Sixteen voices match one of the BM_BrexVoices runs, so the difference between the two is the
// cost of the modulation and effects.
BENCHMARK(BM_BrexVoicesWithEffects)->Arg(16)->Unit(benchmark::kMillisecond);
} // namespace
} // namespace brex
