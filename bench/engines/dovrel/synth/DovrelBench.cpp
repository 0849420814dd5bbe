// Engine E rendering a sustained chord, in the player's 44-sample calls at 44.1 kHz.
// Each iteration renders one second of audio; "cpu_per_audio_second" is the real-time factor
// (CPU seconds spent per second of sound: 0.01 means 1 % of one core).

#include "engines/dovrel/synth/DovrelSignalIds.h"
#include "engines/dovrel/synth/DovrelSynth.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace dovrel
{

namespace
{
namespace S = DovrelSignal;

constexpr int kRate = 44100;
constexpr int kCall = 44;

enum class Path
{
    Basic,  // oscillator A's saw -> amplifier 0 under envelope 0
    Model3, // oscillators A and B (merged saw + pulse) and noise -> filter 0 -> amplifier 0
};

void wireModel3(DovrelSynth& synth, int v)
{
    DovrelVoice& voice = synth.voicePool().voice(v);
    for (int osc : {0, 1})
        voice.analogOscs[osc].setMergedWaveforms(true, true, false);
    for (int source : {S::kOscAMerged, S::kOscBMerged, S::kGlobalNoise2})
    {
        voice.connectSignal(source, S::kTagPlain, S::kFilter0Audio);
        voice.setRouteAmount(source, source == S::kGlobalNoise2 ? 0.05f : 0.5f, S::kFilter0Audio);
    }
    voice.connectSignal(S::kAmpEnvelope, S::kTagPlain, S::kAmp0Level);
    voice.setRouteAmount(S::kAmpEnvelope, 1.0f, S::kAmp0Level);
    voice.connectSignal(S::kFilterEnvelope, S::kTagPlain, S::kFilter0Cutoff);
    voice.setRouteAmount(S::kFilterEnvelope, 48.0f, S::kFilter0Cutoff);
    voice.connectSignal(S::kGate, S::kTagPlain, S::kEnv1Gate);
    voice.connectSignal(S::kGate, S::kTagPlain, S::kEnv0Gate);
    voice.connectSignal(S::kFilter0, S::kTagPlain, S::kAmp0InputA);
    voice.setRouteAmount(S::kFilter0, 1.0f, S::kAmp0InputA);
    voice.filters[0].setCutoff(2000.0f);
    voice.filters[0].setResonance(1.5f);
}

std::unique_ptr<DovrelSynth> makeChord(int voices, Path path)
{
    auto synth = std::make_unique<DovrelSynth>();
    synth->prepare();
    synth->setPlayModeValue(1);
    synth->setVoiceCount(voices);
    synth->setPlayMode(0);
    for (int v = 0; v < voices; ++v)
    {
        if (path == Path::Basic)
            synth->connectBasicVoicePath(v);
        else
            wireModel3(*synth, v);
        DovrelVoice& voice = synth->voicePool().voice(v);
        voice.envelopes[0].setSustain(1.0f);
        voice.envelopes[1].setSustain(0.5f);
        voice.setCoarse(0, 0, 0.5f);
        voice.setCoarse(1, 0, 0.5f);
        voice.setDetune(0.5f);
    }
    synth->setOutputGain(0.5f);
    for (int v = 0; v < voices; ++v)
        synth->noteEvent(36 + (v * 7) % 60, 100);
    return synth;
}

// One second in 44-sample calls, each filled as the engine's owner does (repeat until full).
void renderSecond(DovrelSynth& synth, float* left, float* right)
{
    for (int done = 0; done < kRate; done += kCall)
    {
        int filled = 0;
        while (filled < kCall)
        {
            int count = kCall - filled;
            int more = 0;
            synth.processReplacing(count, left + filled, right + filled, more);
            if (count <= 0)
                break;
            filled += count;
        }
    }
}

void chord(benchmark::State& state, Path path)
{
    const int voices = static_cast<int>(state.range(0));
    auto synth = makeChord(voices, path);
    std::vector<float> left(kCall), right(kCall);
    renderSecond(*synth, left.data(), right.data()); // attack over, chord sustained
    for (auto _ : state)
    {
        renderSecond(*synth, left.data(), right.data());
        benchmark::DoNotOptimize(left.data());
        benchmark::ClobberMemory();
    }
    state.counters["cpu_per_audio_second"] = benchmark::Counter(
        1.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_DovrelChordBasic(benchmark::State& state)
{
    chord(state, Path::Basic);
}
void BM_DovrelChordModel3(benchmark::State& state)
{
    chord(state, Path::Model3);
}
} // namespace

BENCHMARK(BM_DovrelChordBasic)->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DovrelChordModel3)->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond);
} // namespace dovrel
