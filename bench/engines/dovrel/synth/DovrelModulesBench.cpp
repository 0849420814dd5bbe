// Speed of the Dovrel voice modules: the filter (its ladder is the dominant cost of a voice),
// the other modules, and whole voices rendered by the engine. Each benchmark reports the
// real-time factor: seconds of audio rendered per second of CPU (one voice or N voices).

#include "engines/dovrel/synth/CEnvelope.h"
#include "engines/dovrel/synth/CFourPointEnvelope.h"
#include "engines/dovrel/synth/CLfo.h"
#include "engines/dovrel/synth/CMixerQX.h"
#include "engines/dovrel/synth/CNoise.h"
#include "engines/dovrel/synth/CVoiceFilter.h"
#include "engines/dovrel/synth/CWaveOsc.h"
#include "engines/dovrel/synth/DovrelSignalIds.h"
#include "engines/dovrel/synth/DovrelSynth.h"
#include "tests/engines/dovrel/synth/LadderReference.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace dovrel
{

namespace
{
constexpr double kRate = 44100.0;

struct Source
{
    alignas(16) float block[kBlockSize] = {};
    ModuleOutput port;
    explicit Source(int kind)
    {
        port.data = block;
        port.kind = kind;
        port.used = true;
    }
};

// Seconds of audio rendered per second of time (for the engine: with all its voices).
void setRealTimeFactor(benchmark::State& state)
{
    // Reads state.iterations(), so it belongs after the timing loop. One iteration counts as one
    // block however many modules or voices it ran. With 32-sample blocks, 44100 iterations are 32
    // seconds of audio; done in half a second of CPU time, they give a factor of 64. Higher is
    // faster.
    const double audioSeconds = static_cast<double>(state.iterations()) * kBlockSize / kRate;
    state.counters["rt_factor"] = benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate);
    state.SetItemsProcessed(state.iterations() * kBlockSize);
}

// The caller keeps the phase, so the saw runs on across blocks without a jump. The phase steps
// before it is used and is wrapped into 0 to 1, which keeps samples from -1 up to just below 1. At
// 110 Hz the step is about 0.0025, so the first sample from phase 0 is about -0.995 and a cycle
// lasts about 401 samples.
void fillSaw(Source& s, double& phase, double hz)
{
    for (int i = 0; i < kBlockSize; ++i)
    {
        phase += hz / kRate;
        phase -= std::floor(phase);
        s.block[i] = static_cast<float>(2.0 * phase - 1.0);
    }
}

// The filter module with an audio route and, for the model 3 filter, a sample-by-sample
// cutoff route (the filter envelope), which selects the kernel's per-sample coefficients.
void filterBench(benchmark::State& state, int kind, int mode, bool envelopeCutoff)
{
    // Declared before the filter, so it is destroyed after it: the filter is handed a bare pointer
    // to the pool.
    auto pool = std::make_unique<BlockPool>();
    auto filter = std::make_unique<CVoiceFilter>();
    Source audio(kOutputAudio), env(kOutputControl);
    filter->init(pool.get(), &kDefaultRate);
    filter->setLadderKind(kind);
    filter->setMode(static_cast<float>(mode));
    // The list and source number given here are repeated in setRouteAmount to name the same route,
    // so the two calls must be changed together.
    filter->addRoute(CVoiceFilter::kAudioList, 4, &audio.port);
    filter->setRouteAmount(CVoiceFilter::kAudioList, 4, 0.8f);
    if (envelopeCutoff)
    {
        filter->addRoute(CVoiceFilter::kCutoffList, 63, &env.port);
        filter->setRouteAmount(CVoiceFilter::kCutoffList, 63, 48.0f);
    }
    filter->setCutoff(400.0f);
    filter->setResonance(3.0f);
    filter->acquireOutput();
    filter->activate();
    alignas(16) float scratch[CVoiceFilter::kScratchSize] = {};
    double phase = 0.0, envPhase = 0.0;
    for (auto _ : state)
    {
        fillSaw(audio, phase, 110.0);
        // Advances once per block, so a full swing takes about 3142 blocks, or 2.3 seconds with
        // 32-sample blocks. The value stays between 0 and 1 and is scaled by the route amount of
        // 48. It keeps moving so that the cutoff differs from block to block.
        envPhase += 0.002;
        env.port.data[0] = static_cast<float>(0.5 + 0.5 * std::sin(envPhase));
        // port.data[0] is block[0], so this spreads the new value over the whole block. The cutoff
        // input is constant within a block and steps at its edge.
        for (int i = 1; i < kBlockSize; ++i)
            env.block[i] = env.block[0];
        filter->render(scratch);
        benchmark::DoNotOptimize(filter->getOutput().data[0]);
    }
    setRealTimeFactor(state);
}

void BM_FilterModel3PerSampleCutoff(benchmark::State& state)
{
    filterBench(state, 4, 0, true);
}
BENCHMARK(BM_FilterModel3PerSampleCutoff);

void BM_FilterModel3FixedCutoff(benchmark::State& state)
{
    // Same filter, sound and settings as the case above but with no cutoff route, so the gap
    // between the two results is the cost of following the envelope.
    filterBench(state, 4, 0, false);
}
BENCHMARK(BM_FilterModel3FixedCutoff);

void BM_FilterQxLadder(benchmark::State& state)
{
    filterBench(state, 5, 0, true);
}
BENCHMARK(BM_FilterQxLadder);

void BM_FilterQxStateVariable(benchmark::State& state)
{
    // Differs from the ladder case above only in the mode, 2 instead of 0, so the two results
    // compare directly.
    filterBench(state, 5, 2, true);
}
BENCHMARK(BM_FilterQxStateVariable);

// The ladder kernel alone, fast form against the literal form it replaces.
template <bool Fast>
void ladderKernelBench(benchmark::State& state)
{
    dovrel_filter::LadderState fast;
    ReferenceLadder ref;
    alignas(16) float in[kBlockSize], out[kBlockSize], gains[kBlockSize];
    alignas(16) double comps[kBlockSize];
    double phase = 0.0;
    for (int i = 0; i < kBlockSize; ++i)
    {
        // Spreads the cutoff over the block, doubling every 8 samples: 300 Hz at i = 0, 600 Hz at
        // i = 8, about 4400 Hz at i = 31. Neighbouring samples thus need different coefficients.
        // They are worked out once, before the timing, and reused for every block.
        const double hz = 300.0 * std::pow(2.0, i / 8.0);
        gains[i] = dovrel_filter::stageGain(hz, 1.0 / kRate, 0.5 / kRate, 40000.0);
        comps[i] = dovrel_filter::compensation(4, hz);
    }
    for (auto _ : state)
    {
        // The saw is made inside the timed loop in both forms, so it adds the same cost to each
        // and slightly narrows the ratio between them.
        for (int i = 0; i < kBlockSize; ++i)
        {
            phase += 110.0 / kRate;
            phase -= std::floor(phase);
            in[i] = static_cast<float>(2.0 * phase - 1.0);
        }
        // Fast is a template constant, but this is a plain if, so both calls must compile in both
        // instantiations. Keep their arguments identical, or the two results no longer measure the
        // same work.
        if (Fast)
            dovrel_filter::runLadder(fast, 4, in, out, gains, comps, true, 3.2, 0.0);
        else
            ref.run(4, in, out, gains, comps, true, 3.2, 0.0);
        benchmark::DoNotOptimize(out[0]);
    }
    setRealTimeFactor(state);
}

void BM_LadderKernelFast(benchmark::State& state)
{
    ladderKernelBench<true>(state);
}
BENCHMARK(BM_LadderKernelFast);

void BM_LadderKernelLiteral(benchmark::State& state)
{
    ladderKernelBench<false>(state);
}
BENCHMARK(BM_LadderKernelLiteral);

void BM_WaveOscillators(benchmark::State& state)
{
    auto pool = std::make_unique<BlockPool>();
    CWaveOsc osc[4];
    const float hz[4] = {110.0f, 220.0f, 440.0f, 880.0f};
    for (int w = 0; w < 4; ++w)
    {
        osc[w].init(pool.get(), w + 1, &kDefaultRate);
        osc[w].acquireOutput();
        osc[w].setBaseFrequency(hz[w]);
        // Gives each oscillator its own position: 10.5, 30.5, 50.5 and 70.5 over 95, or about
        // 0.11, 0.32, 0.53 and 0.74. The half keeps each one between two multiples of 1/95.
        osc[w].setWavePosition((10.5f + 20.0f * static_cast<float>(w)) / 95.0f);
        osc[w].activate();
    }
    for (auto _ : state)
    {
        for (auto& o : osc)
            o.render();
        benchmark::DoNotOptimize(osc[0].getOutput().data[0]);
    }
    // The four oscillators together count as one block, so a single one runs at roughly four times
    // the reported factor.
    setRealTimeFactor(state);
}
BENCHMARK(BM_WaveOscillators);

void BM_PadMixer(benchmark::State& state)
{
    auto pool = std::make_unique<BlockPool>();
    CMixerQX mixer;
    mixer.init(pool.get(), &kDefaultRate);
    // Each element is built in place, which keeps its port on its own block. The blocks are never
    // filled, so the mixer works on zeros.
    Source waves[4] = {Source(kOutputAudio), Source(kOutputAudio), Source(kOutputAudio),
                       Source(kOutputAudio)};
    for (int w = 0; w < 4; ++w)
        mixer.connectWave(w, &waves[w].port);
    mixer.acquireOutput();
    // Set once before the loop, so the timing covers a pad at rest.
    mixer.setPad(0.3f, 0.6f);
    for (auto _ : state)
    {
        mixer.render();
        benchmark::DoNotOptimize(mixer.getOutput().data[0]);
    }
    setRealTimeFactor(state);
}
BENCHMARK(BM_PadMixer);

void BM_EnvelopesLfoNoise(benchmark::State& state)
{
    auto pool = std::make_unique<BlockPool>();
    Source gate(kOutputControl);
    // The gate stays at 1 for the whole run, so the envelopes never see it fall.
    for (float& g : gate.block)
        g = 1.0f;
    CEnvelope adsr[2];
    CFourPointEnvelope fpe[2];
    for (auto& e : adsr)
    {
        e.init(pool.get(), &kDefaultRate);
        e.setAttack(500.0f);
        e.setSustain(0.5f);
        e.acquireOutput();
        e.setGateSource(&gate.port);
    }
    for (auto& e : fpe)
    {
        e.init(pool.get(), &kDefaultRate);
        e.setLoopMode(4);
        e.setTime(1, 30.0f);
        e.acquireOutput();
        e.setGateSource(&gate.port);
    }
    auto lfo = std::make_unique<CLfo>();
    lfo->init(pool.get(), &kDefaultRate);
    lfo->acquireOutput(CLfo::kSum);
    lfo->setWaveformSwitches(1, 1, 1, 1, -1.0f);
    CNoise noise;
    noise.init(pool.get());
    noise.acquireOutput(CNoise::kWhite);
    noise.acquireOutput(CNoise::kPink);
    for (auto _ : state)
    {
        for (auto& e : adsr)
            e.runOrClear();
        for (auto& e : fpe)
            e.runOrClear();
        lfo->render(-1);
        noise.render(-1);
        benchmark::DoNotOptimize(noise.getOutput(CNoise::kPink).data[0]);
    }
    // One factor for the whole group: two envelopes of each kind, the LFO and the noise with both
    // its outputs.
    setRealTimeFactor(state);
}
BENCHMARK(BM_EnvelopesLfoNoise);

// ---------------------------------------------------------------------------------------------
// Whole voices through the engine: each voice gets a model 3 path (two saws into filter 0,
// filter envelope on the cutoff, amplifier envelope on amplifier 0) or a QX path (four wave
// oscillators into the pad mixer, filter 1, the four-point envelopes, amplifier 1, panner).

namespace S = DovrelSignal;

// Connects first, then sets the amount, which finds the connection by its source and destination.
// Gate and wave connections call connectSignal directly and keep whatever amount it gives them.
void route(DovrelVoice& v, int source, int destination, float amount)
{
    v.connectSignal(source, S::kTagPlain, destination);
    v.setRouteAmount(source, amount, destination);
}

void wireModel3(DovrelVoice& v)
{
    route(v, S::kOscA + S::kOscPortSaw, S::kFilter0Audio, 0.5f);
    route(v, S::kOscB + S::kOscPortSaw, S::kFilter0Audio, 0.5f);
    route(v, S::kAmpEnvelope, S::kAmp0Level, 1.0f);
    route(v, S::kFilterEnvelope, S::kFilter0Cutoff, 48.0f);
    v.connectSignal(S::kGate, S::kTagPlain, S::kEnv1Gate);
    v.connectSignal(S::kGate, S::kTagPlain, S::kEnv0Gate);
    route(v, S::kFilter0, S::kAmp0InputA, 1.0f);
    v.filters[0].setCutoff(500.0f);
    v.filters[0].setResonance(2.5f);
    // Both envelopes get the same times. The sustain must stay above zero, since voicesBench never
    // releases its notes and a chord that decayed to nothing would no longer be a steady load.
    for (int e = 0; e < 2; ++e)
    {
        v.envelopes[e].setAttack(5.0f);
        v.envelopes[e].setDecay(300.0f);
        v.envelopes[e].setSustain(0.6f);
        v.envelopes[e].setRelease(200.0f);
    }
}

void wireQx(DovrelVoice& v)
{
    for (int w = 0; w < 4; ++w)
    {
        // Pairs oscillator w with pad input w by adding w to the first id, which relies on both
        // groups of four ids being consecutive.
        v.connectSignal(S::kWaveOsc0 + w, S::kTagPlain, S::kPadWave0 + w);
        v.waveOscs[w].setWavePosition((5.5f + 20.0f * static_cast<float>(w)) / 95.0f);
    }
    route(v, S::kPadMixer, S::kFilter1Audio, 1.0f);
    route(v, S::kFourPoint0, S::kFilter1Cutoff, 108.0f);
    route(v, S::kFourPoint1, S::kAmp1Level, 1.0f);
    v.connectSignal(S::kGate, S::kTagPlain, S::kFourPoint0Gate);
    v.connectSignal(S::kGate, S::kTagPlain, S::kFourPoint1Gate);
    route(v, S::kFilter1, S::kAmp1InputA, 1.0f);
    route(v, S::kAmp1, S::kPanInput, 1.0f);
    v.padMixer.setPad(0.4f, 0.7f);
    v.filters[1].setCutoff(300.0f);
    v.filters[1].setResonance(2.5f);
    v.fourPoints[0].setLevel(3, 0.5f);
}

void voicesBench(benchmark::State& state, bool qx)
{
    const int voices = static_cast<int>(state.range(0));
    auto synth = std::make_unique<DovrelSynth>();
    // Checked before anything is wired; returning here leaves the timing loop unentered, and the
    // case is reported as an error.
    if (synth->prepare() != 0)
    {
        state.SkipWithError("prepare failed");
        return;
    }
    synth->setOutputGain(0.5f);
    synth->setVoiceCount(voices);
    for (int v = 0; v < voices; ++v)
    {
        if (qx)
            wireQx(synth->voicePool().voice(v));
        else
            wireModel3(synth->voicePool().voice(v));
    }
    // Notes start only once every voice is wired. Each has its own pitch, a semitone apart: 32
    // voices take 48 to 79. No block is rendered before the timing, so the attacks fall inside it.
    for (int v = 0; v < voices; ++v)
        synth->noteEvent(48 + v, 100);
    std::vector<float> left(kBlockSize), right(kBlockSize);
    int active = 0;
    for (auto _ : state)
    {
        // Set afresh for each call because processReplacing writes back into both. The factor
        // counts kBlockSize samples per call.
        int count = kBlockSize, more = 0;
        synth->processReplacing(count, left.data(), right.data(), more);
        benchmark::DoNotOptimize(left[0]);
    }
    // Looks at the whole pool rather than the first voices only, so the counter shows extra voices
    // as well as lost ones. It should equal the benchmark's argument; a lower number means the
    // time was measured on a lighter load.
    for (int v = 0; v < DovrelSynth::kMaxVoices; ++v)
        active += synth->voicePool().voice(v).isActive() ? 1 : 0;
    state.counters["active_voices"] = active;
    // The factor is for the whole chord: 10 with 8 voices means 80 voice-seconds per CPU second.
    setRealTimeFactor(state);
}

void BM_VoicesModel3(benchmark::State& state)
{
    voicesBench(state, false);
}
BENCHMARK(BM_VoicesModel3)->Arg(1)->Arg(8)->Arg(32);

void BM_VoicesQx(benchmark::State& state)
{
    voicesBench(state, true);
}
BENCHMARK(BM_VoicesQx)->Arg(1)->Arg(8)->Arg(32);
} // namespace
} // namespace dovrel
