#include "engines/meridan/synth/NoiseModule.h"

#include "engines/meridan/synth/RecordValues.h"

#include "engines/meridan/synth/KernelContext.h"
#include "engines/meridan/synth/NoiseRecordings.h"
#include "engines/shared/SynthHelpers.h"

#include <algorithm>
#include <cstddef>

namespace meridan
{
namespace
{
constexpr int kOutputs = 5;
constexpr int kLevelWord = 7;
constexpr int kSourceWord = 12;
constexpr int kSelectionWord = 3;
constexpr int16_t kSelectByRate = 8;

constexpr int kSourceOff = -1;
constexpr int kSourceA = 0;
constexpr int kSourceB = 1;
constexpr int kSourceWhite = 2;
constexpr int kSourceCWithTrace = 3;
constexpr int kRecordingC = 2;

// The white-noise generator: 32-bit linear congruential steps, read as an unsigned number.
constexpr uint32_t kMultiplier = 296314169u;
constexpr uint32_t kIncrement = 970633518u;
constexpr float kInverse2Pow31 = 1.0f / 2147483648.0f;
constexpr float kTraceLevel = 1e-5f;

constexpr NoiseRecordingSet kSets[2] = {
    {{kNoiseRecordingA0, kNoiseRecordingB0, kNoiseRecordingC0},
     {NoiseLength::a0, NoiseLength::b0, NoiseLength::c0},
     {NoiseLength::wrapAB0, NoiseLength::wrapAB0, NoiseLength::c0}},
    {{kNoiseRecordingA1, kNoiseRecordingB1, kNoiseRecordingC1},
     {NoiseLength::a1, NoiseLength::b1, NoiseLength::c1},
     {NoiseLength::wrapAB1, NoiseLength::wrapAB1, NoiseLength::c1}},
};
static_assert(NoiseLength::wrapAB0 <= NoiseLength::a0 && NoiseLength::wrapAB1 <= NoiseLength::a1,
              "wrap points lie inside the recordings");

// The generator's state n + 1 steps on from s is multiplier[n] s + increment[n] (modulo
// 2^32): a block's states need not wait on one another.
struct GeneratorSteps
{
    uint32_t multiplier[kBlockLength];
    uint32_t increment[kBlockLength];
};
constexpr GeneratorSteps kSteps = []
{
    GeneratorSteps t{};
    uint32_t m = kMultiplier, c = kIncrement;
    for (int n = 0; n < kBlockLength; ++n)
    {
        t.multiplier[n] = m;
        t.increment[n] = c;
        m *= kMultiplier;
        c = c * kMultiplier + kIncrement;
    }
    return t;
}();

// The next kBlockLength values of the generator, each 0.5 .. 1.5 from its state, scaled by
// level and added to out[i] (or stored there when add is false); state ends on the last.
void whiteBlock(uint32_t& state, float level, bool add, float* out) noexcept
{
    uint32_t states[kBlockLength];
    for (int i = 0; i < kBlockLength; ++i)
        states[i] = kSteps.multiplier[i] * state + kSteps.increment[i];
    float v[kBlockLength];
    for (int i = 0; i < kBlockLength; ++i)
        v[i] = level * (0.5f * (1.0f + static_cast<float>(states[i]) * kInverse2Pow31));
    if (add)
        for (int i = 0; i < kBlockLength; ++i)
            out[i] += v[i];
    else
        std::copy(v, v + kBlockLength, out);
    state = states[kBlockLength - 1];
}

void chooseSet(ModuleState& s, int set) noexcept
{
    NoiseDsp& n = s.dsp.noise;
    const NoiseRecordingSet& r = noiseRecordings(set);
    n.set = set == 1 ? 1 : 0;
    for (int k = 0; k < NoiseDsp::kRecordings; ++k)
    {
        n.recording[k] = r.samples[k];
        n.wrap[k] = r.wrap[k];
    }
}

void chooseByRate(ModuleState& s) noexcept
{
    if (storedWord(s, kSelectionWord) != kSelectByRate || s.context == nullptr)
        return;
    const int set = noiseSetForRate(s.context->sampleRate, s.dsp.noise.set);
    if (set != s.dsp.noise.set || s.dsp.noise.recording[0] == nullptr)
        chooseSet(s, set);
}

// One block of recording k from its shared position, times gain, into out.
void playRecording(NoiseDsp& n, int k, float gain, float* out) noexcept
{
    const int16_t* r = n.recording[k];
    const int32_t wrap = n.wrap[k];
    int32_t pos = n.position[k];
    if (pos < 0 || pos >= wrap)
        pos = 0; // a set change can leave the position beyond the new wrap point
    if (wrap - pos >= kBlockLength)
    {
        // Most blocks lie inside the recording: one span without the wrap test per sample.
        for (int i = 0; i < kBlockLength; ++i)
            out[i] = gain * static_cast<float>(r[pos + i]);
        pos += kBlockLength;
        if (pos >= wrap)
            pos = 0;
    }
    else
        for (int i = 0; i < kBlockLength; ++i)
        {
            out[i] = gain * static_cast<float>(r[pos]);
            if (++pos >= wrap)
                pos = 0;
        }
    n.position[k] = pos;
}
} // namespace

const NoiseRecordingSet& noiseRecordings(int set) noexcept
{
    return kSets[set == 1 ? 1 : 0];
}

int noiseSetForRate(double sampleRate, int previous) noexcept
{
    if (sampleRate == 44100.0 || sampleRate == 48000.0)
        return 0;
    if (sampleRate == 88200.0 || sampleRate == 96000.0)
        return 1;
    return previous;
}

void initNoise(ModuleState& s) noexcept
{
    SignalBufferPool* pool = s.context != nullptr ? s.context->buffers : nullptr;
    for (int i = 0; i < ModuleState::kMaxPorts; ++i)
    {
        ModulePort& p = s.ports[static_cast<size_t>(i)];
        if (i < kOutputs)
            initSignalPort(p, pool);
        else
        {
            p.word = PortBits::freedWord;
            p.value = 0.0f;
        }
    }
    NoiseDsp& n = s.dsp.noise;
    for (int k = 0; k < NoiseDsp::kRecordings; ++k)
        n.position[k] = 0;
    n.whiteState = 0;
    n.traceState = 0;
    n.set = 0;
    n.recording[0] = nullptr;
    chooseSet(s, 0);
    chooseByRate(s);
}

void processNoise(ModuleState& s) noexcept
{
    chooseByRate(s);
    NoiseDsp& n = s.dsp.noise;
    const float white =
        shared_synth::whiteNoiseGain(s.context != nullptr ? s.context->sampleRate : 44100.0);
    for (int j = 0; j < kOutputs; ++j)
    {
        ModulePort& port = s.ports[static_cast<size_t>(j)];
        const int source = storedWord(s, kSourceWord + j);
        float* out = isSignalPort(port) ? portSamples(port) : nullptr;
        if (out == nullptr || source == kSourceOff)
            continue;
        const float level = static_cast<float>(storedWord(s, kLevelWord + j)) / kQ14One;
        switch (source)
        {
        case kSourceA:
            // The white recording keeps its level per hertz at every rate (it is stored at a
            // fixed level per sample, in the same RMS in both sets).
            playRecording(n, source, level * kNoiseSampleScale * white, out);
            break;
        case kSourceB:
            // Pink noise played at another rate stretches to the same slope at the same level
            // per octave: it needs no gain.
            playRecording(n, source, level * kNoiseSampleScale, out);
            break;
        case kSourceWhite:
            whiteBlock(n.whiteState, level, false, out);
            break;
        case kSourceCWithTrace:
            playRecording(n, kRecordingC, level * kNoiseSampleScale, out);
            whiteBlock(n.traceState, kTraceLevel, true, out);
            break;
        default:
            break; // an unknown source leaves the output untouched, as "off" does
        }
    }
}

void resetNoise(ModuleState& s) noexcept
{
    for (int i = 0; i < kOutputs; ++i)
        freeBuffer(s.ports[static_cast<size_t>(i)]);
}
} // namespace meridan
