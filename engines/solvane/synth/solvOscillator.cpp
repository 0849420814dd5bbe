#include "engines/solvane/synth/solvOscillator.h"
#include "engines/shared/VectorClones.h"

#include "engines/shared/SynthHelpers.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <type_traits>

namespace solvane
{

namespace
{
constexpr float kMinFrequency = 1e-6f;
constexpr float kMaxFrequency = 20000.0f;
constexpr float kGainMs = 50.0f;
constexpr float kWidthMs = 0.4f;
constexpr float kGainSnap = 0.01f;
constexpr float kWidthSnap = 0.001f;
constexpr float kWidthModScale = 0.499f;
constexpr float kPitchPerUnit = 24.0f; // semitones per unit of a pitch input
constexpr float kFmPerDepth = -18.0f;  // semitones per unit of the audio-rate input, per depth
constexpr float kJitterScale = 1.2f;
constexpr uint32_t kLcgMultiplier = 296314169u;
constexpr uint32_t kLcgIncrement = 970633518u;
constexpr double kRestartFactor = 0.999;
constexpr double kDriftFactor = 0.98;
constexpr float kDriftSmoothing = 0.25f;
constexpr float kSharkAmount = -0.28f;
constexpr int kIdleFillerBlocks = 3;
constexpr float kIdleFillerLevel = 1e-20f;
constexpr int kTriangleLag = 16; // samples behind the output at 44.1 kHz
constexpr int kRings = 6;        // ramp, pulse, square, triangle, period and width history

double logisticStep(double x, double r) noexcept
{
    x = r * 4.0 * x * (1.0 - x);
    if (x == 0.0)
        x = 1e-6;
    else if (x == 1.0)
        x = 0.999999;
    return x;
}

// Step-size drift by voice frequency: ramp and pulse factors (none from 1500 Hz on).
void driftAmounts(float hz, float& a, float& b) noexcept
{
    if (hz < 32.0f)
        a = 0.014f, b = 0.006f;
    else if (hz < 65.0f)
        a = 0.008f, b = 0.003f;
    else if (hz < 130.0f)
        a = 0.005f, b = 0.002f;
    else if (hz < 1000.0f)
        a = 0.004f, b = 0.001f;
    else if (hz < 1500.0f)
        a = 0.002f, b = 0.0005f;
    else
        a = 0.0f, b = 0.0f;
}
} // namespace

int solvOscillator::prepare(int oscillatorNumber, int blockLength, bool unipolarPulse,
                            const float* semitoneTable, int semitoneSize)
{
    release();
    number = oscillatorNumber;
    block = blockLength;
    unipolar = unipolarPulse ? 1 : 0;
    semitones = semitoneTable;
    semitoneCount = semitoneSize;
    rate = 44100.0f;
    steps = selectStepTable(rate);
    if (steps.values == nullptr || semitones == nullptr)
        return 1;
    history = steps.quarterSpan + 1;
    lookahead = block < steps.span ? steps.span + 2 * block : 2 * block;
    ringSize = block + lookahead > 256 ? 512 : 256;
    ringMask = ringSize - 1;
    const size_t ring = static_cast<size_t>(ringSize);
    const size_t outLength = static_cast<size_t>(history + block);
    // The voices' rings, then their outputs side by side: the rings are filled only when a
    // voice first renders, and clearing every output (or filling every sync output here)
    // touches a few pages, not one per voice.
    const size_t ringFloats = ring * kRings * kVoices;
    const size_t ringInts = ring * kVoices;
    const size_t outFloats = outLength * kVoices;
    const size_t syncInts = outLength * kVoices;
    if (!floatStorage.allocate(ringFloats + outFloats) || !intStorage.allocate(ringInts + syncInts))
    {
        release();
        return 1;
    }
    std::fill(intStorage.get() + ringInts, intStorage.get() + ringInts + syncInts, kNoPosition);
    for (int i = 0; i < kVoices; ++i)
    {
        Voice& v = voices[i];
        v = Voice();
        float* f = floatStorage.get() + ring * kRings * static_cast<size_t>(i);
        float* out = floatStorage.get() + ringFloats + outLength * static_cast<size_t>(i);
        int32_t* n = intStorage.get() + ring * static_cast<size_t>(i);
        int32_t* sync = intStorage.get() + ringInts + outLength * static_cast<size_t>(i);
        v.ramp = f;
        v.pulse = f + ring;
        v.square = f + 2 * ring;
        v.tri = f + 3 * ring;
        v.periodHistory = f + 4 * ring;
        v.widthHistory = f + 5 * ring;
        v.out = SignalBuffer();
        v.out.controlRate = 0;
        v.out.data = out + history;
        v.out.history = history;
        v.out.length = block;
        v.positions = n;
        v.syncTrack.positions = sync + history;
        v.syncTrack.frequency = 10.0f;
        v.syncTrack.period = 0.1f;
        v.syncOut = SignalBuffer();
        v.syncOut.kind = SignalBuffer::kSync;
        v.syncOut.sync = &v.syncTrack;
        v.syncOut.history = history;
        v.syncOut.length = block;
        resetVoice(v);
    }
    voiceCount = kVoices;
    readPosition = 0;
    shared = 0;
    alwaysProcess = 0;
    selfModulation = 0;
    lowFrequency = 0;
    active = 0;
    wasActive = 0;
    users = 0;
    jitterState = 0x1234567u * static_cast<uint32_t>(number);
    jitter = 0.0f;
    jitterCoefficient = 2e-6f;
    jitterAmount = 1.0f;
    bendSemitones = 12;
    restartValue = 0.1 * number;
    driftValue = 0.01 * number;
    driftSmoothed = 0.0f;
    setCoefficients();
    return 0;
}

void solvOscillator::release() noexcept
{
    floatStorage.release();
    intStorage.release();
    for (Voice& v : voices)
    {
        v.out.data = nullptr;
        v.syncTrack.positions = nullptr;
    }
}

void solvOscillator::setCoefficients() noexcept
{
    gainCoefficient = shared_synth::smoothingCoefficient(kGainMs, rate, 1);
    widthCoefficient = shared_synth::smoothingCoefficient(kWidthMs, rate, 1);
    // The triangle's DC-blocking low-pass keeps its corners in hertz (some 18 Hz, and 0.06 Hz
    // in the low range): with its 44.1 kHz poles at 192 kHz the corner rose to 76 Hz and a bass
    // triangle's fundamental lost 1.5 dB.
    triangleLowpassNormal = std::pow(10.0f, -48.0f / rate);
    triangleLowpassLow = std::pow(10.0f, -0.16f / rate);
}

void solvOscillator::setSampleRate(float newRate) noexcept
{
    rate = newRate;
    const solvStepTable t = selectStepTable(rate);
    if (t.values != nullptr && t.quarterSpan + 1 <= history)
        steps = t;
    readPosition = 0;
    for (Voice& v : voices)
        if (v.out.data != nullptr)
            resetVoice(v);
    setCoefficients();
    // The triangle integrates the square two quarter spans of the step table behind the
    // output: 16 samples at 44.1 kHz, 8 above 48 kHz, so that its phase against a saw or a
    // pulse moved with the rate. Above 44.1 kHz it is written later by the difference; at
    // 44.1 kHz the difference is 0, and below it cannot be made up.
    const long lag = std::lround(kTriangleLag * static_cast<double>(rate) / 44100.0);
    triangleDelay = std::clamp(static_cast<int>(lag) - 2 * steps.quarterSpan, 0,
                               std::max(0, ringSize - lookahead - block));
}

void solvOscillator::resetVoice(Voice& v) noexcept
{
    if (v.ramp == nullptr)
        return;
    // The rings are cleared when the voice next renders: a voice that never sounds leaves its
    // pages untouched, and a rate change writes no rings.
    v.ringsStale = 1;
    v.frequency = 1.0f;
    v.period = 1.0f;
    v.latchedWidth = 0.0f;
    v.widthChangePending = 0;
    v.restartPending = 1;
    v.hasRun = 0;
}

void solvOscillator::clearRings(Voice& v) noexcept
{
    v.ringsStale = 0;
    std::fill(v.ramp, v.ramp + static_cast<size_t>(ringSize) * kRings, 0.0f);
    std::fill(v.periodHistory, v.periodHistory + ringSize, 1.0f);
    std::fill(v.widthHistory, v.widthHistory + ringSize, 0.5f);
    std::fill(v.positions, v.positions + ringSize, kNoPosition);
}

double solvOscillator::nextRestart() noexcept
{
    restartValue = logisticStep(restartValue, kRestartFactor);
    return restartValue;
}

void solvOscillator::setPeriod(Voice& v) noexcept
{
    v.period = 1.0f / v.frequency;
    // 64-bit ticks: at 1e-6 Hz a period holds about 2e13 oversampled ticks.
    const double ticks = static_cast<double>(v.period) * steps.oversampling * rate + 0.5;
    v.periodOS = std::max<int64_t>(1, static_cast<int64_t>(ticks));
    v.increment = static_cast<double>(steps.oversampling) / static_cast<double>(v.periodOS);
}

void solvOscillator::restart(Voice& v) noexcept
{
    v.restartPending = 0;
    // The triangle of the note before may lie ahead in the ring, where this one's is delayed to.
    for (int k = 0; k < triangleDelay; ++k)
        v.tri[(v.write + k) & ringMask] = 0.0f;
    v.hasRun = 1;
    v.triangleCountdown = 4 * steps.quarterSpan;
    v.latchedWidth = v.smoothedWidth;
    v.phase = 0.5 - nextRestart();
    const double edge = 0.5 - v.latchedWidth;
    if (v.phase >= edge)
    {
        v.highHalf = 1;
        v.pulseLevel = unipolar != 0 ? 0.0f : 0.5f;
        v.squareLevel = (1.0f - v.latchedWidth) * 0.5f;
    }
    else
    {
        v.highHalf = 0;
        v.pulseLevel = unipolar != 0 ? -1.0f : -0.5f;
        v.squareLevel = -0.5f * v.latchedWidth;
    }
    v.positionOS = static_cast<double>(v.periodOS) * (0.5 - v.phase);
}

int solvOscillator::command(int code, const Record& r) noexcept
{
    Voice& v = voices[clampVoice(r.voice)];
    switch (code)
    {
    case kVoiceCommand:
        v.gate = r.gate;
        v.commandedFrequency = std::clamp(r.frequency, kMinFrequency, kMaxFrequency);
        v.baseWidth = r.width;
        v.syncMode = r.syncMode;
        if (r.lowFrequency == 1)
            lowFrequency = 1;
        else if (r.lowFrequency == 0 && number == 3)
            lowFrequency = 0;
        v.out.controlRate = r.lowFrequency == 1 ? 1 : 0;
        if (shared != 0 && clampVoice(r.voice) != 0)
        {
            voices[0].gate = v.gate;
            voices[0].commandedFrequency = v.commandedFrequency;
            voices[0].baseWidth = v.baseWidth;
            voices[0].syncMode = 0;
        }
        break;
    case kJitterCommand:
        jitterCoefficient = r.value;
        jitterAmount = r.value2;
        break;
    case kWaveformCommand:
    {
        const float triangleBefore = v.triangleTarget;
        v.rampTarget = static_cast<float>(r.ramp);
        v.pulseTarget = static_cast<float>(r.pulse);
        v.triangleTarget = static_cast<float>(r.triangle);
        v.shark = r.shark;
        v.reverse = r.reverse;
        if (v.triangleTarget != triangleBefore && v.triangleTarget != 0.0f)
            v.restartPending = 1;
        if (v.gate != kSounding)
        {
            v.rampGain = v.rampTarget;
            v.pulseGain = v.pulseTarget;
            v.triangleGain = v.triangleTarget;
        }
        break;
    }
    case kVoiceCountCommand:
        voiceCount = std::clamp(r.count, 0, kVoices);
        break;
    case kBendRangeCommand:
        bendSemitones = static_cast<int>(r.value * 12.0f + 0.5f);
        break;
    case kDepthCommand:
        v.fmAmount = r.value * kFmPerDepth;
        break;
    case kSharedCommand:
        shared = r.flag;
        break;
    case kAlwaysOnCommand:
        alwaysProcess = 1;
        break;
    case kAlwaysOffCommand:
        alwaysProcess = 0;
        break;
    default:
        break;
    }
    return 0;
}

int solvOscillator::connectInput(int voice, int kind, const SignalBuffer* buffer,
                                 int sourceId) noexcept
{
    if (buffer == nullptr)
        return 1;
    Voice& v = voices[clampVoice(voice)];
    switch (kind)
    {
    case kSyncInput:
        if (buffer->kind != SignalBuffer::kSync)
        {
            v.syncSource = nullptr;
            return 1;
        }
        if (v.syncSource != nullptr)
            return 1;
        v.syncSource = buffer;
        return 0;
    case kModulationInput:
        if (v.fm != nullptr)
            return 1;
        v.fm = buffer;
        return 0;
    case kBendInput:
        if (v.bend != nullptr)
            return 1;
        v.bend = buffer;
        return 0;
    case kPitchInput:
    case kWidthInput:
    {
        return (kind == kPitchInput ? v.pitch : v.width).add(buffer, sourceId);
    }
    default:
        return 1;
    }
}

void solvOscillator::disconnectInput(int voice, int kind, int sourceId) noexcept
{
    Voice& v = voices[clampVoice(voice)];
    switch (kind)
    {
    case kSyncInput:
        v.syncSource = nullptr;
        break;
    case kModulationInput:
        v.fm = nullptr;
        break;
    case kBendInput:
        v.bend = nullptr;
        break;
    case kPitchInput:
    case kWidthInput:
        (kind == kPitchInput ? v.pitch : v.width).remove(sourceId);
        break;
    default:
        break;
    }
}

SignalBuffer* solvOscillator::attachOutput(int kind, int voice) noexcept
{
    if (!floatStorage || (kind != kAudioOutput && kind != kSyncOutput))
        return nullptr;
    Voice& v = voices[clampVoice(voice)];
    if (kind == kAudioOutput)
        ++v.audioUsers;
    else
        ++v.syncUsers;
    ++users;
    active = 1;
    wasActive = 1;
    return kind == kAudioOutput ? &v.out : &v.syncOut;
}

void solvOscillator::releaseOutput(int kind, int voice) noexcept
{
    if (!floatStorage)
        return;
    Voice& v = voices[clampVoice(voice)];
    if (kind == kAudioOutput && v.audioUsers > 0)
    {
        if (--v.audioUsers == 0)
            std::fill(v.out.data - history, v.out.data + block, 0.0f);
    }
    else if (kind == kSyncOutput && v.syncUsers > 0)
    {
        if (--v.syncUsers == 0)
            std::fill(v.syncTrack.positions - history, v.syncTrack.positions + block, kNoPosition);
    }
    else
    {
        return;
    }
    if (users > 0 && --users == 0)
    {
        active = 0;
        for (Voice& each : voices)
            resetVoice(each);
    }
}

WAVORIUM_AVX2_CLONES void solvOscillator::addSteps(float* const* rings, const float* sizes,
                                                   int count, int at, double pastOS) noexcept
{
    const int os = steps.oversampling;
    const int length = steps.length;
    // An instant outside the table (a NaN or runaway period upstream) would read and write far
    // past it: it is taken as now.
    const double pastInTable = pastOS > -static_cast<double>(steps.half) &&
                                       pastOS < static_cast<double>(length - steps.half)
                                   ? pastOS
                                   : 0.0;
    const int start = steps.half + static_cast<int>(pastInTable + 0.5);
    // The rings share the instant: one walk over the table serves them all, in runs that do
    // not wrap around the ring (the loops run without index masks or ring tests).
    float* r0 = rings[0];
    float* r1 = count > 1 ? rings[1] : nullptr;
    float* r2 = count > 2 ? rings[2] : nullptr;
    const float s0 = sizes[0];
    const float s1 = count > 1 ? sizes[1] : 0.0f;
    const float s2 = count > 2 ? sizes[2] : 0.0f;
    // n taps at table indices k, k + os, ... into ring positions i, i + 1, ..., each weight
    // taken as t[k] - shift; the taps lie side by side in the table's column of k's residue.
    const float* const columns = steps.columns;
    const int stride = steps.columnStride;
    const auto run = [&](int i, int k, int n, float shift) __attribute__((always_inline))
    {
        const float* w = columns + (k % os) * stride + k / os;
        float* a = r0 + i;
        if (r1 == nullptr)
            for (int e = 0; e < n; ++e)
                a[e] += s0 * (w[e] - shift);
        else if (r2 == nullptr)
        {
            float* b = r1 + i;
            for (int e = 0; e < n; ++e)
            {
                const float x = w[e] - shift;
                a[e] += s0 * x;
                b[e] += s1 * x;
            }
        }
        else
        {
            float* b = r1 + i;
            float* c = r2 + i;
            for (int e = 0; e < n; ++e)
            {
                const float x = w[e] - shift;
                a[e] += s0 * x;
                b[e] += s1 * x;
                c[e] += s2 * x;
            }
        }
    };
    // Forward: the samples from the instant on carry step * (T - 1).
    int k = std::min(start, length - 1);
    for (int m = 0; k < length;)
    {
        const int i = (at + m) & ringMask;
        const int n = std::min(ringSize - i, (length - k + os - 1) / os);
        run(i, k, n, 1.0f);
        m += n;
        k += n * os;
    }
    // Backward: the samples already written before the instant carry step * T, as far back
    // as this pass may still change (never behind the read position). Each run walks from its
    // far end: every sample takes one tap, so the order does not matter.
    const int room = (at - readPosition) & ringMask;
    k = start - os;
    for (int m = 1; k > 0 && m <= room;)
    {
        const int i = (at - m) & ringMask;
        const int n = std::min({i + 1, room - m + 1, (k + os - 1) / os});
        run(i - (n - 1), k - (n - 1) * os, n, 0.0f);
        m += n;
        k -= n * os;
    }
}

void solvOscillator::addStep(float* ring, int at, double pastOS, float step) noexcept
{
    addSteps(&ring, &step, 1, at, pastOS);
}

void solvOscillator::applyDrift(Voice& v, float& rampStep, float& pulseStep) noexcept
{
    if (lowFrequency != 0)
        return;
    float a = 0.0f;
    float b = 0.0f;
    driftAmounts(v.frequency, a, b);
    if (a == 0.0f)
        return;
    v.driftPhase ^= 1;
    if (v.driftPhase == 0)
    {
        driftValue = logisticStep(driftValue, kDriftFactor);
        driftSmoothed +=
            (static_cast<float>(1.0 - 2.0 * driftValue) - driftSmoothed) * kDriftSmoothing;
        rampStep *= 1.0f - driftSmoothed * a;
        pulseStep *= 1.0f - driftSmoothed * b;
    }
    else
    {
        rampStep *= 1.0f + driftSmoothed * a;
        pulseStep *= 1.0f + driftSmoothed * b;
    }
}

void solvOscillator::fireWrap(Voice& v, int at, double pastOS) noexcept
{
    float rampStep = 1.0f;
    const float pulseHigh = unipolar != 0 ? 0.0f : 0.5f;
    float pulseStep = pulseHigh - v.pulseLevel;
    applyDrift(v, rampStep, pulseStep);
    if (v.widthChangePending != 0)
    {
        v.latchedWidth = v.smoothedWidth;
        v.widthChangePending = 0;
    }
    const float squareStep = (1.0f - v.latchedWidth) * 0.5f - v.squareLevel;
    float* const rings[3] = {v.ramp, v.pulse, v.square};
    const float sizes[3] = {rampStep, pulseStep, squareStep};
    addSteps(rings, sizes, 3, at, pastOS);
    v.phase += rampStep;
    v.pulseLevel += pulseStep;
    v.squareLevel += squareStep;
    v.highHalf = 1;
    v.positionOS = static_cast<double>(v.periodOS) * (0.5 - v.phase);
}

void solvOscillator::fireEdge(Voice& v, int at, double pastOS) noexcept
{
    const float pulseStep = -1.0f;
    const float squareStep = -0.5f * v.latchedWidth - v.squareLevel;
    float* const rings[2] = {v.pulse, v.square};
    const float sizes[2] = {pulseStep, squareStep};
    addSteps(rings, sizes, 2, at, pastOS);
    v.pulseLevel += pulseStep;
    v.squareLevel += squareStep;
    v.highHalf = 0;
}

void solvOscillator::fireSync(Voice& v, int at, double pastOS, bool /*triangleInUse*/) noexcept
{
    const double syncPhase = pastOS / static_cast<double>(v.periodOS) + v.phase;
    float rampStep = static_cast<float>(0.5 - syncPhase);
    float pulseStep = v.highHalf == 0 ? 1.0f : 0.0f;
    applyDrift(v, rampStep, pulseStep);
    addStep(v.ramp, at, pastOS, rampStep);
    if (pulseStep != 0.0f)
        addStep(v.pulse, at, pastOS, pulseStep);
    v.phase += rampStep;
    v.pulseLevel += pulseStep;
    v.highHalf = 1;
    v.positionOS = pastOS;
}

void solvOscillator::renderTriangle(Voice& v, int from, int at) noexcept
{
    const int t = from & ringMask;
    if (v.triangleCountdown > 1)
    {
        v.tri[at & ringMask] = 0.0f;
        v.triangleLowpass = 0.0f;
        --v.triangleCountdown;
        return;
    }
    const float p = v.periodHistory[t];
    const float w = std::clamp(v.widthHistory[t], 0.2f, 0.8f);
    if (v.triangleCountdown == 1)
    {
        v.triangleSlope = 1.0 / (0.5 * w * (1.0 - w) * rate * p);
        const double position = static_cast<double>(v.positions[t]);
        const double widthOS = static_cast<double>(w) * p * rate * steps.oversampling;
        v.triangleAccumulator =
            position <= widthOS
                ? position / steps.oversampling * (1.0 - w) * 0.5 - 0.5 / v.triangleSlope
                : 0.5 / v.triangleSlope - (position - widthOS) / steps.oversampling * w * 0.5;
        v.triangleWidth = w;
        v.trianglePeriod = p;
        v.triangleCountdown = 0;
        v.tri[at & ringMask] = 0.0f;
        return;
    }
    if (w != v.triangleWidth || p != v.trianglePeriod)
    {
        const double slope = 1.0 / (0.5 * w * (1.0 - w) * rate * p);
        v.triangleAccumulator *= v.triangleSlope / slope;
        v.triangleSlope = slope;
        v.triangleWidth = w;
        v.trianglePeriod = p;
    }
    v.triangleAccumulator += v.square[t];
    const double shark = v.shark != 0 ? kSharkAmount : 0.0;
    const double y = v.triangleSlope * v.triangleAccumulator + (v.ramp[t] + 0.5) * shark;
    const float c0 = lowFrequency != 0 ? triangleLowpassLow : triangleLowpassNormal;
    v.triangleLowpass =
        shared_synth::flushTiny(c0 * v.triangleLowpass + (1.0f - c0) * static_cast<float>(y));
    v.tri[at & ringMask] = -(static_cast<float>(y) - v.triangleLowpass);
}

WAVORIUM_AVX2_CLONES void solvOscillator::renderPass(Voice& v, int passIndex) noexcept
{
    jitterState = jitterState * kLcgMultiplier + kLcgIncrement;
    const double u =
        (static_cast<double>(static_cast<int32_t>(jitterState)) * (1.0 / 2147483648.0) + 1.0) * 0.5;
    jitter -= (jitter - static_cast<float>(1.0 - 2.0 * u)) * jitterCoefficient;
    const float base = v.commandedFrequency * (1.0f + jitter * jitterAmount * kJitterScale);

    float pitch = 0.0f;
    if (v.bend != nullptr)
        pitch += v.bend->controlValue() * static_cast<float>(bendSemitones);
    pitch = v.pitch.sum(pitch, kPitchPerUnit);
    const float* fm = nullptr;
    if (v.fm != nullptr)
    {
        if (v.fm->controlRate != 0)
            pitch += v.fm->controlValue() * v.fmAmount;
        else
            fm = v.fm->data;
    }
    const float widthMod = v.width.sum();

    const bool triangleInUse = v.triangleGain != 0.0f || v.triangleTarget != 0.0f;
    const bool pulseInUse = v.pulseGain != 0.0f || v.pulseTarget != 0.0f || triangleInUse;
    const bool rampInUse = v.rampGain != 0.0f || v.rampTarget != 0.0f;
    const bool anyInUse = triangleInUse || pulseInUse || rampInUse;
    const bool selfMod = selfModulation != 0 && !triangleInUse && v.fmAmount != 0.0f;
    const float lowWidth = triangleInUse ? 0.2f : 0.02f;
    const float highWidth = triangleInUse ? 0.8f : 0.98f;
    const float widthTarget =
        std::clamp(widthMod * kWidthModScale + v.baseWidth, lowWidth, highWidth);
    // Sync reads the master's track of the block being read, on the block's first pass.
    const bool syncs = v.syncMode > 0 && !triangleInUse && v.syncSource != nullptr &&
                       v.syncSource->sync != nullptr && passIndex == 0;
    const int32_t* master = syncs ? v.syncSource->sync->positions : nullptr;
    const float masterPeriod = syncs ? v.syncSource->sync->period : 1.0f;
    const double os = static_cast<double>(steps.oversampling);
    const int quarterPeriodMaster =
        static_cast<int>((static_cast<double>(masterPeriod) * os * rate + 0.5) * 0.25);

    float constantPitch = pitch;
    bool frequencyDirty = true;
    // The running state is held in locals between the calls that change the voice (period,
    // restart, steps): the ring stores could alias the voice's fields and would otherwise force
    // every field through memory each sample.
    float* const ramp = v.ramp;
    float* const pulse = v.pulse;
    float* const square = v.square;
    int32_t* const positions = v.positions;
    float* const periodHistory = v.periodHistory;
    float* const widthHistory = v.widthHistory;
    const int span = 2 * steps.quarterSpan;
    const int oversampling = steps.oversampling;
    // In locals: the position ring's stores could alias the int members.
    const int mask = ringMask;
    const int length = block;
    double phase = 0.0, increment = 0.0, positionOS = 0.0;
    int highHalf = 0, write = 0;
    float pulseLevel = 0.0f, squareLevel = 0.0f, latchedWidth = 0.0f, smoothedWidth = 0.0f;
    float period = 0.0f;
    const auto load = [&]
    {
        phase = v.phase;
        increment = v.increment;
        positionOS = v.positionOS;
        highHalf = v.highHalf;
        pulseLevel = v.pulseLevel;
        squareLevel = v.squareLevel;
        latchedWidth = v.latchedWidth;
        smoothedWidth = v.smoothedWidth;
        period = v.period;
        write = v.write;
    };
    const auto store = [&]
    {
        v.phase = phase;
        v.increment = increment;
        v.positionOS = positionOS;
        v.highHalf = highHalf;
        v.pulseLevel = pulseLevel;
        v.squareLevel = squareLevel;
        v.latchedWidth = latchedWidth;
        v.smoothedWidth = smoothedWidth;
        v.period = period;
        v.write = write;
    };
    // Regular events, in order, as many as fall into this sample.
    const auto events = [&](int at)
    {
        for (int guard = 0; guard < 3; ++guard)
        {
            if (highHalf != 0)
            {
                const double edge = 0.5 - static_cast<double>(latchedWidth);
                if (phase > edge)
                    break;
                store();
                fireEdge(v, at, (edge - phase) / increment * os);
                load();
            }
            else
            {
                if (phase > -0.5)
                    break;
                const double past = (-0.5 - phase) / increment * os;
                store();
                fireWrap(v, at, past);
                load();
            }
        }
    };
    const auto writeSample = [&](int at)
    {
        ramp[at] += static_cast<float>(phase);
        if (pulseInUse)
        {
            pulse[at] += pulseLevel;
            square[at] += squareLevel;
        }
        positions[at] = static_cast<int32_t>(std::min(positionOS, 2.0e9));
        periodHistory[at] = period;
        widthHistory[at] = latchedWidth;
    };
    const bool plain = anyInUse && fm == nullptr && !selfMod && master == nullptr && !triangleInUse;
    load();
    for (int j = 0; j < length; ++j)
    {
        const int at = write & mask;
        // Width: smoothed toward its target, latched at the next wrap.
        if (smoothedWidth != widthTarget)
        {
            smoothedWidth += (widthTarget - smoothedWidth) * widthCoefficient;
            smoothedWidth = std::clamp(shared_synth::flushTiny(smoothedWidth), lowWidth, highWidth);
            if (v.restartPending != 0 || std::fabs(smoothedWidth - widthTarget) < kWidthSnap)
                smoothedWidth = widthTarget;
        }
        if (latchedWidth != smoothedWidth)
            v.widthChangePending = 1;
        // Frequency.
        if (frequencyDirty || fm != nullptr || selfMod)
        {
            float p = constantPitch;
            if (fm != nullptr)
                p += fm[j] * v.fmAmount;
            if (selfMod)
                p += (pulseInUse ? pulse : ramp)[(at - 1) & mask] * v.fmAmount;
            float f = base;
            if (p != 0.0f)
                f *= shared_synth::lookupClamped(semitones, semitoneCount,
                                                 p + static_cast<float>(semitoneCount / 2));
            f = std::clamp(f, kMinFrequency, kMaxFrequency);
            if (f != v.frequency || v.restartPending != 0)
            {
                v.frequency = f;
                store();
                setPeriod(v);
                load();
            }
            frequencyDirty = false;
        }
        if (v.restartPending != 0)
        {
            store();
            restart(v);
            load();
        }

        if (anyInUse)
        {
            positionOS += os;
            phase -= increment;
            // Hard sync from the master's position track.
            if (master != nullptr)
            {
                const int m = master[j];
                const int m0 = master[j - 1];
                if (m0 - m > quarterPeriodMaster && m < quarterPeriodMaster &&
                    m > -30 * oversampling &&
                    (v.syncMode != 2 || positionOS > 0.75 * static_cast<double>(v.periodOS)))
                {
                    store();
                    fireSync(v, at, static_cast<double>(m), triangleInUse);
                    load();
                }
            }
            events(at);
            writeSample(at);
            if (triangleInUse)
                renderTriangle(v, write - span, write + triangleDelay);
        }
        ++write;
        // Once the width has settled and the voice runs, with no per-sample modulation, no sync
        // and no triangle, the rest of the block needs only the phase, the events and the ring
        // writes: the same steps as above without the tests that can no longer pass.
        // The width's pending flag needs no test here: the sample above set it if the latched
        // width differed, and only a wrap changes the latched width, to the settled one. The
        // period and width rings are read by the triangle alone, which a restart brings in
        // (its first reads lie behind that restart), so they are not written here.
        if (plain && smoothedWidth == widthTarget && v.restartPending == 0 && !frequencyDirty)
        {
            const auto rest = [&](auto withPulse) __attribute__((always_inline))
            {
                // The phase the next event waits for, as events() tests it: a sample above it
                // fires nothing, and only an event changes it.
                const auto nextEvent = [&]
                { return highHalf != 0 ? 0.5 - static_cast<double>(latchedWidth) : -0.5; };
                double threshold = nextEvent();
                // In runs that do not wrap around the rings: no index masks. The write position
                // moves on per run (the events read only the index they are given).
                for (++j; j < length;)
                {
                    const int first = write & mask;
                    const int run = std::min(length - j, mask + 1 - first);
                    float* const rampRun = ramp + first;
                    float* const pulseRun = pulse + first;
                    float* const squareRun = square + first;
                    int32_t* const positionRun = positions + first;
                    for (int e = 0; e < run; ++e)
                    {
                        positionOS += os;
                        phase -= increment;
                        if (!(phase > threshold))
                        {
                            events(first + e);
                            threshold = nextEvent();
                        }
                        rampRun[e] += static_cast<float>(phase);
                        if (decltype(withPulse)::value)
                        {
                            pulseRun[e] += pulseLevel;
                            squareRun[e] += squareLevel;
                        }
                        positionRun[e] = static_cast<int32_t>(std::min(positionOS, 2.0e9));
                    }
                    j += run;
                    write += run;
                }
            };
            if (pulseInUse)
                rest(std::true_type{});
            else
                rest(std::false_type{});
        }
    }
    store();
}

WAVORIUM_AVX2_CLONES void solvOscillator::assemble(Voice& v) noexcept
{
    float* out = v.out.data;
    std::copy(out + block - history, out + block, out - history);
    const bool triangleInUse = v.triangleGain != 0.0f || v.triangleTarget != 0.0f;
    const bool pulseInUse = v.pulseGain != 0.0f || v.pulseTarget != 0.0f;
    const bool rampInUse = v.rampGain != 0.0f || v.rampTarget != 0.0f;
    const auto glide = [this](float& gain, float target)
    {
        if (gain != target)
        {
            gain += (target - gain) * gainCoefficient;
            if (std::fabs(gain - target) < kGainSnap)
                gain = target;
        }
        return gain;
    };
    const float sign = v.reverse != 0 ? -1.0f : 1.0f;
    if (triangleInUse || pulseInUse || rampInUse)
    {
        v.idleBlocks = 0;
        const bool settled = v.triangleGain == v.triangleTarget && v.pulseGain == v.pulseTarget &&
                             v.rampGain == v.rampTarget;
        if (settled)
        {
            // Settled gains: the same sums, element for element, over contiguous runs the
            // compiler can vectorise (a read window that wraps is taken as its two spans).
            const float tg = v.triangleGain;
            const float pg = v.pulseGain;
            const float rg = v.rampGain;
            const auto span = [&](int first, int count, float* o) __attribute__((always_inline))
            {
                const float* tri = v.tri + first;
                const float* pulse = v.pulse + first;
                const float* ramp = v.ramp + first;
                if (triangleInUse || pulseInUse)
                {
                    for (int j = 0; j < count; ++j)
                    {
                        float s = 0.0f;
                        if (triangleInUse)
                            s += tri[j] * tg;
                        if (pulseInUse)
                            s += pulse[j] * pg;
                        o[j] = s;
                    }
                    if (rampInUse)
                        for (int j = 0; j < count; ++j)
                            o[j] += sign * ramp[j] * rg;
                }
                else
                {
                    for (int j = 0; j < count; ++j)
                        o[j] = 0.0f + sign * ramp[j] * rg;
                }
            };
            const int first = readPosition & ringMask;
            const int head = std::min(block, ringSize - first);
            span(first, head, out);
            if (head < block)
                span(0, block - head, out + head);
        }
        else
        {
            for (int j = 0; j < block; ++j)
            {
                const int i = (readPosition + j) & ringMask;
                float s = 0.0f;
                if (triangleInUse)
                    s += v.tri[i] * glide(v.triangleGain, v.triangleTarget);
                if (pulseInUse)
                    s += v.pulse[i] * glide(v.pulseGain, v.pulseTarget);
                if (rampInUse)
                    s += sign * v.ramp[i] * glide(v.rampGain, v.rampTarget);
                out[j] = s;
            }
        }
        if (v.syncUsers > 0)
        {
            int32_t* track = v.syncTrack.positions;
            std::copy(track + block - history, track + block, track - history);
            // The window as its spans (one unless it wraps): copies, whose stores cannot alias
            // the int members an indexed loop reads.
            const int from = readPosition & ringMask;
            const int32_t* positions = v.positions;
            const int head = std::min(block, ringSize - from);
            std::copy(positions + from, positions + from + head, track);
            std::copy(positions, positions + (block - head), track + head);
            v.syncTrack.frequency = v.frequency;
            v.syncTrack.period = v.period;
        }
    }
    else if (v.idleBlocks < kIdleFillerBlocks)
    {
        ++v.idleBlocks;
        for (int j = 0; j < block; ++j)
        {
            restartValue = logisticStep(restartValue, kRestartFactor);
            out[j] = static_cast<float>(restartValue) * kIdleFillerLevel;
        }
    }
    // The read window is spent: clear it in the accumulating rings for the steps to come.
    // A window that wraps is cleared as its two spans.
    const int start = readPosition & ringMask;
    const int span = std::min(block, ringSize - start);
    for (float* ring : {v.ramp, v.pulse, v.square})
    {
        std::fill(ring + start, ring + start + span, 0.0f);
        std::fill(ring, ring + (block - span), 0.0f);
    }
}

void solvOscillator::copyVoice(const Voice& from, Voice& to) noexcept
{
    std::copy(from.out.data - history, from.out.data + block, to.out.data - history);
}

void solvOscillator::process() noexcept
{
    if (!floatStorage)
        return;
    if (active == 0)
    {
        if (wasActive != 0)
        {
            wasActive = 0;
            for (Voice& v : voices)
            {
                v.restartPending = 1;
                std::fill(v.out.data - history, v.out.data + block, 0.0f);
                std::fill(v.syncTrack.positions - history, v.syncTrack.positions + block,
                          kNoPosition);
            }
        }
        return;
    }
    const int count = shared != 0 ? std::min(voiceCount, 1) : voiceCount;
    for (int i = 0; i < count; ++i)
    {
        Voice& v = voices[i];
        const bool used = shared != 0 || v.audioUsers > 0 || v.syncUsers > 0;
        const bool runs = (v.gate == kSounding && used) || alwaysProcess != 0 ||
                          (shared != 0 && alwaysProcess == 0 && v.gate == kSounding);
        if (runs)
        {
            if (v.ringsStale != 0)
                clearRings(v);
            if (v.restartPending != 0)
                v.write = readPosition;
            int pass = 0;
            while (((v.write - readPosition) & ringMask) < lookahead && pass < 4)
                renderPass(v, pass++);
            assemble(v);
        }
        else if (v.hasRun != 0 && shared == 0)
        {
            resetVoice(v);
            std::fill(v.out.data - history, v.out.data + block, 0.0f);
        }
    }
    if (shared != 0)
        for (int i = 1; i < voiceCount; ++i)
            copyVoice(voices[0], voices[i]);
    readPosition = (readPosition + block) & ringMask;
}

} // namespace solvane
