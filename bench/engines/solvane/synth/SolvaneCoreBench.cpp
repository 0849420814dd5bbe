// Engine A's core in the player's 44-sample calls at 44.1 kHz, one second of audio per
// iteration; "cpu_per_audio_second" is the real-time factor (CPU seconds spent per second of
// sound). The voice benchmark holds N notes of a plain poly patch (oscillator 1 ramp and
// oscillator 2 pulse into the mixer, the ladder at 2 kHz with some emphasis, full sustain);
// the effects case holds 16 of them with the chorus (three taps) and the delay (feedback on
// both lines) switched on, and the arpeggiator case plays 16 held keys through it. The unit
// fixtures run the ladder and one oscillator for 32 sounding voices, and the chorus and the
// delay alone over a tone. For scale, the
// same run holds 16 notes of amsynth's VST 2 plug-in (Debian's "amsynth", its default patch)
// through the project's own VST 2 host, in the same 44-frame calls.

#include "engines/solvane/synth/SolvCommandRecord.h"
#include "engines/solvane/synth/SolvTables.h"
#include "engines/solvane/synth/solvChorus.h"
#include "engines/solvane/synth/solvCore.h"
#include "engines/solvane/synth/solvDelay.h"
#include "engines/solvane/synth/solvFilter.h"
#include "engines/solvane/synth/solvOscillator.h"
#include "tools/vsthost/VstPluginHost.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace solvane
{
namespace
{
constexpr int kRate = 44100;
constexpr int kCall = 44;
constexpr int kBlocksPerSecond = kRate / kCall;

void setRealTimeCounter(benchmark::State& state)
{
    state.counters["cpu_per_audio_second"] = benchmark::Counter(
        1.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void plainPoly(solvCore& core, SolvCommandRecord& r)
{
    r.voiceCount = 32;
    core.command(21, r);
    r.voiceMode = 3;
    core.command(82, r);
    for (int v = 0; v < solvCore::kVoices; ++v)
    {
        r.voice = v;
        r.waveShape = 0.4f;
        r.waveSaw = 1;
        r.wavePulse = 0;
        r.waveTriangle = 0;
        core.command(16, r);
        r.waveSaw = 0;
        r.wavePulse = 1;
        core.command(17, r);
        for (int channel : {0, 1})
        {
            r.selector = channel;
            r.amount = 0.7f;
            core.command(87, r);
        }
        r.cutoff = 2000.0f;
        r.emphasis = 1.5f;
        core.command(3, r);
        r.amount = 2.0f;
        core.command(39, r);
        r.selector = 1;
        r.contourAttack = 5.0f;
        r.contourDecay = 400.0f;
        r.contourRelease = 1.0f;
        r.contourSustain = 1.0f;
        core.command(55, r);
        r.selector = 0;
        core.command(55, r);
    }
}

void BM_SolvaneVoices(benchmark::State& state)
{
    auto core = std::make_unique<solvCore>();
    SolvCommandRecord record;
    record.voiceCount = 2;
    if (core->prepare(record) != 0)
    {
        state.SkipWithError("the core could not take its memory");
        return;
    }
    record.rate = static_cast<float>(kRate);
    core->command(2, record);
    plainPoly(*core, record);
    const int notes = static_cast<int>(state.range(0));
    for (int i = 0; i < notes; ++i)
    {
        record.kind = solvCore::kNoteOn;
        record.note = 36 + (i * 7) % 60;
        record.velocity = 100;
        core->command(1, record);
    }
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
    setRealTimeCounter(state);
}
BENCHMARK(BM_SolvaneVoices)
    ->Arg(0)
    ->Arg(1)
    ->Arg(8)
    ->Arg(16)
    ->Arg(32)
    ->Unit(benchmark::kMillisecond);

// The chorus and delay as command 80 and commands 263-265 set them.
void effectsOn(solvCore& core, SolvCommandRecord& r)
{
    r.waveform = 2; // three taps
    r.rateHz = 0.6f;
    r.amount2 = 0.7f;
    r.mix = 0.5f;
    r.enable = 1;
    core.command(80, r);
    r.tempoSync = 1;
    r.tempoBpm = 120.0f;
    r.timeMs = 0.0f;
    r.amount = 0.4f;
    r.division = -4.0f;
    core.command(265, r);
    r.division = -3.0f;
    core.command(264, r);
    r.amount2 = 0.3f;
    r.enable = 1;
    core.command(263, r);
}

// Arg 0: 16 held notes with both effects; arg 1: the same 16 keys through the arpeggiator
// (up and down over 2 octaves, 16th notes at 120 BPM).
void BM_SolvaneEffects(benchmark::State& state)
{
    auto core = std::make_unique<solvCore>();
    SolvCommandRecord record;
    record.voiceCount = 2;
    if (core->prepare(record) != 0)
    {
        state.SkipWithError("the core could not take its memory");
        return;
    }
    record.rate = static_cast<float>(kRate);
    core->command(2, record);
    plainPoly(*core, record);
    effectsOn(*core, record);
    if (state.range(0) == 1)
    {
        record.arpOn = 1;
        record.arpHold = 0;
        record.arpMode = 2;
        record.arpOctaves = 2;
        record.arpRepeats = 1;
        record.tempoSync = 1;
        record.tempoBpm = 120.0f;
        record.division = 4.0f;
        core->command(96, record);
    }
    for (int i = 0; i < 16; ++i)
    {
        record.kind = solvCore::kNoteOn;
        record.note = 36 + (i * 7) % 60;
        record.velocity = 100;
        core->command(1, record);
    }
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
    setRealTimeCounter(state);
}
BENCHMARK(BM_SolvaneEffects)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The effects alone over a stereo tone, one second per iteration in 44-frame blocks. Arg 0
// the chorus with three taps, arg 1 the delay with feedback.
void BM_SolvaneEffectUnit(benchmark::State& state)
{
    SolvTables tables;
    solvChorus chorus;
    solvDelay delay;
    if (tables.build() != 0 ||
        chorus.prepare(44100.0f, tables.sine(), SolvTables::kTrigSize) != 0 || delay.prepare() != 0)
    {
        state.SkipWithError("no memory");
        return;
    }
    solvChorus::Settings cs;
    cs.taps = 2;
    cs.rate = 0.6f;
    cs.depth = 0.7f;
    cs.stereoRate = 0.02f;
    cs.stereoDepth = 0.25f;
    cs.delay = 20.0f;
    cs.mix = 0.5f;
    chorus.settings(cs);
    solvDelay::Record dr;
    dr.timeMs = 125.0f;
    dr.feedback = 0.4f;
    delay.command(solvDelay::kLeftCommand, dr);
    dr.timeMs = 166.0f;
    delay.command(solvDelay::kRightCommand, dr);
    dr.wet = 0.3f;
    delay.command(solvDelay::kWetCommand, dr);
    std::vector<float> tone(kCall), left(kCall), right(kCall);
    for (int j = 0; j < kCall; ++j)
        tone[static_cast<size_t>(j)] = static_cast<float>(0.3 * std::sin(0.05 * j));
    const bool useChorus = state.range(0) == 0;
    for (auto _ : state)
    {
        for (int b = 0; b < kBlocksPerSecond; ++b)
        {
            std::copy(tone.begin(), tone.end(), left.begin());
            std::copy(tone.begin(), tone.end(), right.begin());
            if (useChorus)
                chorus.process(left.data(), right.data(), kCall);
            else
                delay.process(left.data(), right.data(), kCall);
        }
        benchmark::DoNotOptimize(left.data());
        benchmark::ClobberMemory();
    }
    setRealTimeCounter(state);
}
BENCHMARK(BM_SolvaneEffectUnit)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_SolvaneLadder(benchmark::State& state)
{
    SolvTables tables;
    solvFilter filter;
    if (tables.build() != 0 ||
        filter.prepare(kCall, 9, tables.semitones(), SolvTables::kSemitoneSize) != 0)
    {
        state.SkipWithError("no memory");
        return;
    }
    std::vector<float> storage(kCall + 9);
    SignalBuffer input;
    input.controlRate = 0;
    input.data = storage.data() + 9;
    input.history = 9;
    input.length = kCall;
    for (int j = 0; j < kCall; ++j)
        input.data[j] = static_cast<float>(std::sin(0.05 * j));
    for (int v = 0; v < solvFilter::kVoices; ++v)
    {
        filter.connectInput(v, solvFilter::kAudioInput, &input, 9);
        filter.attachOutput(v);
        solvFilter::Record r;
        r.voice = v;
        r.cutoff = 1500.0f;
        r.emphasis = static_cast<float>(state.range(0));
        filter.command(solvFilter::kVoiceCommand, r);
        r.gate = solvFilter::kSounding;
        filter.command(solvFilter::kGateCommand, r);
    }
    for (auto _ : state)
    {
        for (int b = 0; b < kBlocksPerSecond; ++b)
            filter.process();
        benchmark::ClobberMemory();
    }
    setRealTimeCounter(state);
}
BENCHMARK(BM_SolvaneLadder)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_SolvaneOscillator(benchmark::State& state)
{
    SolvTables tables;
    solvOscillator osc;
    if (tables.build() != 0 ||
        osc.prepare(1, kCall, false, tables.semitones(), SolvTables::kSemitoneSize) != 0)
    {
        state.SkipWithError("no memory");
        return;
    }
    for (int v = 0; v < solvOscillator::kVoices; ++v)
    {
        osc.attachOutput(solvOscillator::kAudioOutput, v);
        solvOscillator::Record r;
        r.voice = v;
        r.ramp = state.range(0) == 0 ? 1 : 0;
        r.pulse = state.range(0) == 1 ? 1 : 0;
        r.triangle = state.range(0) == 2 ? 1 : 0;
        osc.command(solvOscillator::kWaveformCommand, r);
        r.frequency = 110.0f * static_cast<float>(1 + v % 12);
        r.gate = solvOscillator::kSounding;
        r.width = 0.4f;
        osc.command(solvOscillator::kVoiceCommand, r);
    }
    for (auto _ : state)
    {
        for (int b = 0; b < kBlocksPerSecond; ++b)
            osc.process();
        benchmark::ClobberMemory();
    }
    setRealTimeCounter(state);
}
// 0 ramp, 1 pulse, 2 triangle.
BENCHMARK(BM_SolvaneOscillator)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
void BM_AmsynthVoices(benchmark::State& state)
{
    const juce::File file("/usr/lib/vst/amsynth_vst.so");
    if (!file.existsAsFile())
    {
        state.SkipWithError("amsynth's VST 2 plug-in is not installed");
        return;
    }
    VstPluginHost::Settings settings;
    settings.sampleRate = kRate;
    settings.blockSize = kCall;
    juce::String error;
    auto host = VstPluginHost::load(file, error, settings);
    if (host == nullptr)
    {
        state.SkipWithError(error.toRawUTF8());
        return;
    }
    host->start();
    const int notes = static_cast<int>(state.range(0));
    for (int i = 0; i < notes; ++i)
        host->noteOn(36 + (i * 7) % 60, 100);
    host->render(kCall);
    for (auto _ : state)
    {
        for (int done = 0; done < kRate; done += kCall)
            benchmark::DoNotOptimize(host->render(kCall).data());
        benchmark::ClobberMemory();
    }
    setRealTimeCounter(state);
    host->stop();
}
BENCHMARK(BM_AmsynthVoices)->Arg(16)->Unit(benchmark::kMillisecond);
} // namespace
} // namespace solvane
