#include "engines/meridan/synth/Phaser.h"

#include "engines/meridan/synth/RecordValues.h"

#include "engines/meridan/synth/KernelContext.h"
#include "engines/meridan/synth/ModuleCurves.h"
#include "engines/meridan/synth/ModuleInputs.h"
#include "engines/meridan/synth/PhaserWaveTables.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace meridan
{
namespace
{
// Unit codes of the display report.
namespace Unit
{
constexpr int decibels = 0;
constexpr int plain = 1; // plain value or frequency
constexpr int ratio = 3; // tempo-sync ratio
constexpr int fraction = 4;
constexpr int integer = 7; // whole number or selector
constexpr int onOff = 8;
} // namespace Unit

constexpr float kRateCurve[11] = {0.001f, 0.02f, 0.05f, 0.1f,  0.5f, 1.0f,
                                  3.5f,   9.0f,  15.0f, 30.0f, 50.0f};
constexpr double kReferenceRate = 44100.0;
// Phase step per block and hertz at the reference rate: 256 table entries x 32 samples /
// 44100, as the 24-bit fraction counts it.
constexpr double kStepPerHz = 0.18577649 * 16777216.0;
constexpr double kSemitone = 1.059463094359295;
constexpr double kSweepSemitones = 110.0;
// -1000 x 0.00066666666: the stage's drive into its saturation.
constexpr double kStageDrive = -0.6666666;
constexpr float kSmoothing = 0.1f;
constexpr float kFirstStageScale = 1.5f;
constexpr float kOtherStageScale = 1.35f;
constexpr float kHighestBase = 2000.0f; // Hz
constexpr float kHighestDepth = 10.0f;
constexpr float kLowestValue = 0.01f; // depth and base frequency at 0 or less
constexpr float kFrequencyScale = 1000.0f;
constexpr float kFrequencyOffset = 20.0f;
constexpr int kNumControls = 4;

// A stage value carried to the next block: tiny values become 0 (no subnormals while the
// stages decay in silence), and a value that is not finite (a broken input) restarts the
// stage instead of holding it for good.
double carried(double v) noexcept
{
    return std::isfinite(v) ? flushTinyDouble(v) : 0.0;
}

// The LFO's rate in hertz before smoothing: the tempo ratio when synced, else the curve.
float requestedRate(const ModuleState& s, float tempo) noexcept
{
    const float x = storedFraction(s, CPhaser::kRateWord);
    if (storedWord(s, CPhaser::kSyncWord) == 0)
        return CPhaser::rateHz(x);
    const int n = syncRatio(x);
    return n > 0 ? tempo * static_cast<float>(n) / 60.0f : -tempo / (60.0f * static_cast<float>(n));
}
} // namespace

void CPhaser::describeParameter(const ModuleRecord& record, int parameter, float& display,
                                int& unit) noexcept
{
    if (parameter < 0 || parameter >= ModuleRecord::kMaxValues)
        return;
    const int16_t raw = record.values[static_cast<size_t>(parameter)];
    const float x = static_cast<float>(raw) / kQ14One;
    switch (parameter)
    {
    case kStagesWord:
    case kWaveformWord:
    case 15:
        display = raw;
        unit = Unit::integer;
        break;
    case kFeedbackWord:
    case kDepthWord:
    case kMixWord:
        display = x;
        unit = Unit::fraction;
        break;
    case kFrequencyWord:
        display = kFrequencyScale * x + kFrequencyOffset;
        unit = Unit::plain;
        break;
    case kRateWord:
        if (record.values[kSyncWord] != 0)
        {
            display = static_cast<float>(syncRatio(x));
            unit = Unit::ratio;
        }
        else
        {
            display = rateHz(x);
            unit = Unit::plain;
        }
        break;
    case 12:
    case kSyncWord:
    case kBypassWord:
        display = raw;
        unit = Unit::onOff;
        break;
    case 16:
        display = raw; // reported without a unit of its own
        break;
    case kLevelWord:
        display = faderToDecibels(x);
        unit = Unit::decibels;
        break;
    default:
        break;
    }
}

float CPhaser::rateHz(float x) noexcept
{
    return curveLookup(kRateCurve, 10, x);
}

uint32_t CPhaser::phaseStep(float rate, double sampleRate) noexcept
{
    // The reference step scaled by 44100 / sample rate: at 44.1 kHz exactly the
    // reference step, elsewhere the same number of cycles per second.
    const double perBlock = static_cast<double>(rate) * kStepPerHz;
    const double scale = sampleRate > 0.0 ? kReferenceRate / sampleRate : 1.0;
    return wrapPhaseStep(perBlock * scale);
}

void CPhaser::init(ModuleState& s, ModuleRecord* record, KernelContext* context) noexcept
{
    s.context = context;
    s.record = record;
    s.header = headerWordOfKind(Kind::phaser);
    for (int i = 0; i < ModuleState::kMaxPorts; ++i)
    {
        ModulePort& p = s.ports[static_cast<size_t>(i)];
        if (i < kNumOutputs)
            initSignalPort(p, context != nullptr ? context->buffers : nullptr);
        else
        {
            p.word = PortBits::freedWord;
            p.value = 0.0f;
        }
    }
    PhaserDsp& d = s.dsp.phaser;
    d.phase = 0;
    d.rate = 0.0f;
    d.depth = 0.0f;
    d.base = 0.0f;
    d.corner = 0.0f;
    for (int j = 0; j < PhaserDsp::kStages; ++j)
    {
        d.state[j] = 0.0;
        d.previous[j] = 0.0;
    }
    d.last = 0.0;
}

void CPhaser::reset(ModuleState& s) noexcept
{
    freeBuffer(s.ports[0]);
    freeBuffer(s.ports[1]);
}

void CPhaser::process(ModuleState& s, const ConnectionEntry* connections,
                      const ModulePort* const* sources, const int* counts) noexcept
{
    if ((!portHasBuffer(s.ports[0]) && !portHasBuffer(s.ports[1])) || counts == nullptr)
        return;
    PhaserDsp& d = s.dsp.phaser;
    const double sampleRate = s.context != nullptr ? s.context->sampleRate : kReferenceRate;
    const float tempo = s.context != nullptr ? s.context->tempo : 120.0f;

    // The audio input and its gain (the raw Q14 amount of its first connection).
    const int audioCount = std::max(counts[kAudioInput], 0);
    const float* input = nullptr;
    double inputGain = 0.0;
    if (audioCount > 0 && connections != nullptr && sources != nullptr)
    {
        input = sources[0] != nullptr ? portSamples(*sources[0]) : nullptr;
        inputGain = static_cast<double>(connections[0].amount) / kQ14One;
    }

    float m[kNumControls] = {0.0f, 0.0f, 0.0f, 0.0f};
    if (connections != nullptr && sources != nullptr)
    {
        const int skip = audioCount + std::max(counts[1], 0);
        gatherInputs(connections + skip, sources + skip, counts + kControlInputs, kNumControls, m);
    }

    // Rate. A target of 0 or less (the rate modulated down to nothing) settles at the lowest
    // rate instead of letting the smoothed rate decay toward 0 and stall the LFO.
    float target = (1.0f + m[0]) * requestedRate(s, tempo);
    if (!(target > 0.0f))
        target = kLowestRate;
    d.rate -= kSmoothing * (d.rate - target);
    d.rate = std::min(d.rate, kHighestRate);
    if (!(d.rate > 0.0f))
        d.rate = kLowestRate;

    // LFO value at the phase before this block's step.
    const float v = readWaveTable(phaserWaveTable(storedWord(s, kWaveformWord)), d.phase);
    d.phase += phaseStep(d.rate, sampleRate);

    d.depth = std::min(storedFraction(s, kDepthWord) + m[3], kHighestDepth);
    if (!(d.depth > 0.0f))
        d.depth = kLowestValue;

    const float frequency = kFrequencyScale * storedFraction(s, kFrequencyWord) + kFrequencyOffset;
    d.base -= kSmoothing * (d.base - (1.0f + m[1]) * frequency);
    d.base = std::min(d.base, kHighestBase);
    if (!(d.base > 0.0f))
        d.base = kLowestValue;

    const double sweep =
        std::pow(kSemitone, static_cast<double>(d.depth) * v * kSweepSemitones) * d.base;
    d.corner = static_cast<float>(d.corner - kSmoothing * (d.corner - sweep));
    if (!(d.corner >= kLowestCorner))
        d.corner = kLowestCorner;
    if (sweep > kHighestCorner)
        d.corner = kHighestCorner;

    const float g = onePoleCoefficient(d.corner, static_cast<float>(sampleRate));
    const double g1 = kFirstStageScale * g;
    const double g2 = kOtherStageScale * g;
    double feedback = (1.0f + m[2]) * storedFraction(s, kFeedbackWord);
    if (!std::isfinite(feedback))
        feedback = 0.0;
    const double mix = storedWord(s, kBypassWord) != 0 ? 0.0 : storedFraction(s, kMixWord);
    const double gain = std::pow(10.0, faderToDecibels(storedFraction(s, kLevelWord)) * 0.05);
    const int stages =
        std::clamp(static_cast<int>(storedWord(s, kStagesWord)), 1, PhaserDsp::kStages);

    float* out = portSamples(s.ports[0]);
    double* st = d.state;
    double* prev = d.previous;
    double last = d.last;
    for (int n = 0; n < kBlockLength; ++n)
    {
        const double u1 = input != nullptr ? input[n] * inputGain : 0.0;
        st[0] += g1 * tanhSeries6((u1 + prev[0] + st[0]) * kStageDrive);
        prev[0] = u1;
        double u = st[0] + u1 - tanhSeries6(feedback * last);
        double tap = u;
        for (int j = 1; j < PhaserDsp::kStages; ++j)
        {
            st[j] += g2 * tanhSeries6((u + prev[j] + st[j]) * kStageDrive);
            prev[j] = u;
            u = st[j] + u;
            if (j + 1 == stages)
                tap = u;
        }
        last = tap;
        if (out != nullptr)
            out[n] = static_cast<float>((u1 * (1.0 - mix) + flushTinyDouble(tap) * mix) * gain);
    }
    for (int j = 0; j < PhaserDsp::kStages; ++j)
    {
        st[j] = carried(st[j]);
        prev[j] = carried(prev[j]);
    }
    d.last = carried(last);
}
} // namespace meridan
