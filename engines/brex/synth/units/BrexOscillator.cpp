#include "engines/brex/synth/units/BrexOscillator.h"
#include "engines/shared/VectorClones.h"

#include "engines/shared/SynthHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace brex
{

namespace
{
constexpr int kSineLength = 8192;

// floor(x + 0.5) (runs per sample; the compiler writes the floor out, one instruction where
// the processor has it).
int64_t roundTicks(double x) noexcept
{
    return static_cast<int64_t>(std::floor(x + 0.5));
}

// The tick count of a sample from its unrounded position t (x + 0.5 of roundTicks), and back:
// an exact count is held as itself less M, which rounds to it again.
int64_t tickPhase(double t, int64_t m) noexcept
{
    return static_cast<int64_t>(std::floor(t)) + m;
}

double tickValue(int64_t phase, int64_t m) noexcept
{
    return static_cast<double>(phase - m);
}

double logistic(double x, double r) noexcept
{
    return 4.0 * r * (1.0 - x) * x;
}

void storeFloat(int32_t& word, float value) noexcept
{
    std::memcpy(&word, &value, sizeof(float));
}

// Four doubles (or four int32 or 64-bit masks) that the compiler handles as one value: one
// 256-bit register where the processor has them, two 128-bit ones otherwise.
typedef double TickQuad __attribute__((vector_size(32)));
typedef long long TickMask __attribute__((vector_size(32)));
typedef int32_t TickInts __attribute__((vector_size(16)));

// Sync positions from unrounded ticks t: what rounding to a 64-bit count, adding M and
// clamping to 32 bits gives. floor and a clamp to the integers lo..hi commute, so the tick is
// clamped first (its conversion is then exact) and rounded down after; a count beyond 64
// bits (or NaN) saturates to the lowest value. Inlined, so that it is built for the caller's
// processor.
inline __attribute__((always_inline)) void convertTicks(const double* t, int32_t* out, int count,
                                                        double m) noexcept
{
    constexpr double kBeyond = 9223372036854775808.0; // 2^63
    const double lo = static_cast<double>(INT32_MIN + 1) - m;
    const double hi = static_cast<double>(INT32_MAX) - m;
    const TickQuad beyond = {kBeyond, kBeyond, kBeyond, kBeyond};
    const TickQuad low = {lo, lo, lo, lo};
    const TickQuad high = {hi, hi, hi, hi};
    const TickQuad ticks = {m, m, m, m};
    const TickQuad one = {1.0, 1.0, 1.0, 1.0};
    int j = 0;
    for (; j + 4 <= count; j += 4)
    {
        TickQuad u;
        std::memcpy(&u, t + j, sizeof u);
        TickMask keep = u < beyond;
        u = reinterpret_cast<TickQuad>((keep & reinterpret_cast<TickMask>(u)) |
                                       (~keep & reinterpret_cast<TickMask>(low)));
        keep = u < low;
        u = reinterpret_cast<TickQuad>((keep & reinterpret_cast<TickMask>(low)) |
                                       (~keep & reinterpret_cast<TickMask>(u)));
        keep = u > high;
        u = reinterpret_cast<TickQuad>((keep & reinterpret_cast<TickMask>(high)) |
                                       (~keep & reinterpret_cast<TickMask>(u)));
        TickQuad f = __builtin_convertvector(__builtin_convertvector(u, TickInts), TickQuad);
        keep = f > u;
        f = reinterpret_cast<TickQuad>((keep & reinterpret_cast<TickMask>(f - one)) |
                                       (~keep & reinterpret_cast<TickMask>(f)));
        const TickInts r = __builtin_convertvector(f + ticks, TickInts);
        std::memcpy(out + j, &r, sizeof r);
    }
    for (; j < count; ++j)
    {
        double u = t[j] < kBeyond ? t[j] : lo;
        u = u < lo ? lo : (u > hi ? hi : u);
        double f = static_cast<double>(static_cast<int32_t>(u));
        f = f > u ? f - 1.0 : f;
        out[j] = static_cast<int32_t>(f + m);
    }
}
} // namespace

int BrexOscillator::construct(int unit, int voiceCount, const BrexBlepTable* steps,
                              const float* sine, const float* exp16)
{
    release();
    if (steps == nullptr || sine == nullptr || exp16 == nullptr)
        return 1;
    unit_ = unit;
    voiceCount_ = std::min(std::max(voiceCount, 1), kVoices);
    steps_ = steps;
    sine_ = sine;
    exp16_ = exp16;
    history_ = 9;
    ringSize_ = kRing;
    mask_ = kRing - 1;
    const int signal = history_ + kBlock;
    const size_t floats = static_cast<size_t>(kVoices * (4 * kRing + 4 * signal) + 2 * signal);
    const size_t ints = static_cast<size_t>(kVoices * signal);
    const size_t ticks = static_cast<size_t>(kVoices * kRing);
    intPool_.reset(new (std::nothrow) int32_t[ints]);
    tickPool_.reset(new (std::nothrow) double[ticks]);
    if (!floatPool_.allocate(floats) || !intPool_ || !tickPool_)
    {
        release();
        return 1;
    }
    std::fill(intPool_.get(), intPool_.get() + ints, kNoCycle);
    std::fill(tickPool_.get(), tickPool_.get() + ticks, tickValue(kNoCycle, m_));
    float* f = floatPool_.get();
    int32_t* n = intPool_.get();
    double* t = tickPool_.get();
    for (int v = 0; v < kVoices; ++v)
    {
        for (int r = 0; r < 4; ++r)
        {
            ring_[r][v] = f;
            f += kRing;
        }
        for (int o = 0; o < 4; ++o)
        {
            out_[o][v] = f;
            f += signal;
        }
        ticks_[v] = t;
        t += kRing;
        syncOut_[v] = n;
        n += signal;
        voices_[v] = Voice{};
        gates_[v] = bxmGateRecord{};
        for (auto& in : inputs_)
            in[v] = nullptr;
    }
    expSum_ = f;
    linSum_ = f + signal;
    for (int o = 0; o < kOutputs; ++o)
        for (int v = 0; v < kVoices; ++v)
        {
            bxmPort& p = ports_[o][v];
            p = bxmPort{};
            p.historyLength = history_;
            p.blockLength = kBlock;
            if (o < 4)
                p.data = out_[o][v] + history_;
            else if (o == kSync)
            {
                p.kind = bxmPort::kSyncPosition;
                p.syncPositions = syncOut_[v] + history_;
                storeFloat(p.reserved[0], 1.0f);
                storeFloat(p.reserved[1], 1.0f);
            }
            else
            {
                p.kind = bxmPort::kGate;
                p.constant = 1;
                p.gate = &gates_[v];
            }
        }
    x1_ = 0.01 * unit;
    x2_ = 0.2 * unit;
    x3_ = 0.1 * unit;
    drift_ = 0.0;
    chaosClock_ = 0.0;
    read_ = 0;
    for (float& a : amounts_)
        a = 1.0f;
    pwmAmounts_[0] = pwmAmounts_[1] = 1.0f;
    triangleMode_ = 0;
    driftDepth_ = 1.0f;
    driftSmoothing_ = 0.000002f;
    forceRun_ = 0;
    randomStart_ = 1;
    shared_ = 0;
    for (bool& u : used_)
        u = false;
    inUse_ = clearOnce_ = false;
    setSampleRate(44100.0f);
    return 0;
}

void BrexOscillator::release() noexcept
{
    floatPool_.release();
    intPool_.reset();
    tickPool_.reset();
    for (int v = 0; v < kVoices; ++v)
    {
        for (auto& r : ring_)
            r[v] = nullptr;
        for (auto& o : out_)
            o[v] = nullptr;
        ticks_[v] = nullptr;
        syncOut_[v] = nullptr;
        for (auto& p : ports_)
            p[v].data = nullptr;
    }
    expSum_ = linSum_ = nullptr;
    columns_ = nullptr;
}

void BrexOscillator::selectRateClass() noexcept
{
    const int c = BrexBlepTable::classOf(rate_);
    const BrexBlepTable& t = steps_[c];
    columns_ = t.columns();
    columnStride_ = t.columnStride();
    length_ = t.length() & ~1;
    m_ = t.oversampling();
    shift_ = -1;
    for (int b = 0; b < 31; ++b)
        if (m_ == 1 << b)
            shift_ = b;
    taps_ = length_ / m_;
    delay_ = (taps_ / 2) / 2;
    lookahead_ = kBlock < taps_ ? taps_ + 2 * kBlock : 2 * kBlock;
}

void BrexOscillator::setSampleRate(float rate) noexcept
{
    rate_ = rate;
    chaosStepsPerBlock_ = rate > 0.0f ? 44100.0 / static_cast<double>(rate) : 1.0;
    const int64_t m = m_;
    if (steps_ != nullptr)
        selectRateClass();
    // The ticks held for delivery were made for the old M: they are held again as the sync
    // positions they stand for, which the new M turns back into the same.
    if (m_ != m && tickPool_)
        for (int v = 0; v < kVoices; ++v)
        {
            int32_t positions[kRing];
            convertTicks(ticks_[v], positions, kRing, static_cast<double>(m));
            for (int j = 0; j < kRing; ++j)
                ticks_[v][j] = tickValue(positions[j], m_);
        }
    const double perMs = rate / 1000.0;
    c03_ = static_cast<float>(1.0 - std::exp(-1.0 / (0.3 * perMs)));
    c2_ = static_cast<float>(1.0 - std::exp(-1.0 / (2.0 * perMs)));
    c1_ = static_cast<float>(1.0 - std::exp(-1.0 / perMs));
    // The filtered-pulse triangle's DC pole is made only when the width moves, which a held
    // width never does again: without this a rate change moved its corner by the rates'
    // ratio (at 96 kHz after 44.1 kHz the fundamental of a low triangle lost 4 dB).
    for (Voice& s : voices_)
        if (s.dcFrequency > 0.0f)
            makeDcPole(s);
}

int BrexOscillator::command(int code, const Record& r) noexcept
{
    switch (code)
    {
    case 3:
    {
        const int v = std::min(std::max(r.voice, 0), voiceCount_ - 1);
        Voice& s = voices_[v];
        s.state = r.state;
        s.base = r.frequency;
        s.widthTarget = r.width;
        s.requestedSync = r.syncMode;
        for (int o = 0; o < 4; ++o)
            ports_[o][v].constant = r.constant == 1 ? 1 : 0;
        break;
    }
    case 5:
        if (r.triangleMode != triangleMode_)
            for (Voice& s : voices_)
                s.triangleLevel = 0.0f;
        triangleMode_ = r.triangleMode;
        break;
    case 6:
        driftSmoothing_ = r.driftSmoothing;
        driftDepth_ = r.driftDepth;
        break;
    case 7:
        for (int k = 0; k < 5; ++k)
            amounts_[k] = r.amounts[k];
        break;
    case 8:
        pwmAmounts_[0] = r.amounts[0];
        pwmAmounts_[1] = r.amounts[1];
        break;
    case 9:
        shared_ = r.shared;
        for (int v = 0; v < kVoices; ++v)
        {
            voices_[v].state = shared_ ? kFree : voices_[v].state;
            const int from = shared_ ? 0 : v;
            for (int o = 0; o < kOutputs; ++o)
            {
                bxmPort& p = ports_[o][v];
                p.shared = shared_ ? 1 : 0;
                if (o < 4 && out_[o][from] != nullptr)
                    p.data = out_[o][from] + history_;
                else if (o == kSync && syncOut_[from] != nullptr)
                    p.syncPositions = syncOut_[from] + history_;
                else if (o == kGate)
                    p.gate = &gates_[from];
            }
        }
        voices_[0].state = shared_ ? kSounding : kFree;
        break;
    case 11:
        voiceCount_ = std::min(std::max(r.voiceCount, 1), kVoices);
        break;
    case 12:
        forceRun_ = 1;
        break;
    case 13:
        forceRun_ = 0;
        break;
    default:
        break;
    }
    return 0;
}

void BrexOscillator::setOutputUsed(int output, bool used) noexcept
{
    if (output < 0 || output >= kOutputs)
        return;
    used_[output] = used;
    bool any = false;
    for (bool u : used_)
        any = any || u;
    if (inUse_ && !any)
        clearOnce_ = true;
    inUse_ = any;
}

void BrexOscillator::connectInput(int input, int voice, bxmPort* port) noexcept
{
    if (input < 0 || input >= kInputs)
        return;
    // A SYNC input takes only a sync-position source.
    if (input == kSyncInput && port != nullptr && port->kind != bxmPort::kSyncPosition)
        port = nullptr;
    inputs_[input][clampVoice(voice)] = port;
}

float BrexOscillator::expLookup(float x) const noexcept
{
    if (x <= -3.0f)
        return exp16_[0];
    if (x >= 3.0f)
        return exp16_[kSineLength];
    const float u = x * 1365.3334f + 4096.0f;
    int i = static_cast<int>(u);
    if (i >= kSineLength)
        i = kSineLength - 1; // the guard entry follows the last point
    const float f = u - static_cast<float>(i);
    return (1.0f - f) * exp16_[i] + f * exp16_[i + 1];
}

// ---------------------------------------------------------------------------------------------
// Modulation and control

void BrexOscillator::gather(int v) noexcept
{
    Voice& s = voices_[v];
    constexpr int kExp[4] = {0, 1, 3, 4};
    bool constant = true;
    for (int k = 0; k < 5; ++k)
        if (const bxmPort* p = inputs_[k][v]; p != nullptr && p->data != nullptr && !p->constant)
            constant = false;
    s.allFmConstant = constant ? 1 : 0;
    const int from = constant ? 0 : -history_;
    for (int j = from; j < kBlock; ++j)
    {
        float e = 0.0f;
        for (int k : kExp)
            if (const bxmPort* p = inputs_[k][v]; p != nullptr && p->data != nullptr)
                e += amounts_[k] * (p->constant ? p->data[0] : p->data[j]);
        float l = 0.0f;
        if (const bxmPort* p = inputs_[2][v]; p != nullptr && p->data != nullptr)
            l = amounts_[2] * (p->constant ? p->data[0] : p->data[j]);
        expSum_[history_ + j] = e;
        linSum_[history_ + j] = l;
        if (constant)
            break;
    }
    float w = 0.0f;
    for (int k = 0; k < 2; ++k)
        if (const bxmPort* p = inputs_[5 + k][v]; p != nullptr && p->data != nullptr)
            w += pwmAmounts_[k] * p->data[0];
    pwmSum_ = w;
}

bool BrexOscillator::controlUpdate(Voice& s, int i) noexcept
{
    bool again = false;
    const float w = std::min(std::max(pwmSum_ * 0.5f + s.widthTarget, 0.0f), kMaxWidth);
    s.smoothed += (w - s.smoothed) * c1_;
    if (std::fabs(s.smoothed) < 1e-37f)
        s.smoothed = 0.0f;
    if (!s.startPending && !s.reshape && std::fabs(s.smoothed - w) > 0.001f)
        again = true;
    else
        s.smoothed = w;

    const int j = s.allFmConstant ? 0 : i;
    if (!s.allFmConstant)
        again = true;
    const float x = expSum_[history_ + j];
    float f = (x != 0.0f ? s.base * expLookup(x) : s.base) + linSum_[history_ + j] * 10000.0f;
    f = std::min(std::max(f, kMinFrequency), kMaxFrequency);
    if (f != s.frequency || s.startPending)
    {
        s.frequency = f;
        s.frequencyPending = 1;
    }
    if (s.eventKind != 0)
        return again;
    s.syncInForce = s.requestedSync;
    s.widthPending = s.smoothed != s.applied || s.reshape ? 1 : 0;
    s.reshape = 0;
    if (s.widthPending)
    {
        s.levelTarget = 4.0f * static_cast<float>(std::pow(6.0, 0.5 - s.smoothed));
        s.dcFrequency = s.frequency;
        makeDcPole(s);
    }
    if (s.frequencyPending)
    {
        s.frequencyPending = 0;
        s.periodSeconds = 1.0f / s.frequency;
        if (s.startPending)
        {
            s.applied = s.smoothed;
            s.widthPending = 0;
        }
        geometry(s);
    }
    return again;
}

void BrexOscillator::makeDcPole(Voice& s) const noexcept
{
    s.dcPole =
        static_cast<float>(std::pow(10.0, s.levelTarget * (-16.0 / rate_) * s.dcFrequency / 64.0));
}

void BrexOscillator::geometry(Voice& s) noexcept
{
    const double w = s.applied;
    const double m = m_;
    if (edgesNeeded_)
    {
        int64_t p =
            std::max<int64_t>(roundTicks(static_cast<double>(s.periodSeconds) * m * rate_), 2);
        if (w != 0.5)
        {
            const int64_t h = std::min<int64_t>(roundTicks(w * static_cast<double>(p)), p - 1);
            s.period = p;
            s.high = h;
            s.lowReciprocal = 1.0 / static_cast<double>(p - h);
            s.slope = m * s.lowReciprocal;
            s.lowThreshold = s.slope / 2.0 - 0.5;
            s.jump = static_cast<double>(h) * s.lowReciprocal;
            s.highThreshold = s.slope / 2.0 + (0.5 - s.jump);
        }
        else
        {
            const int64_t h = p / 2;
            s.period = 2 * h;
            s.high = h;
            s.lowReciprocal = 1.0 / static_cast<double>(h);
            s.slope = m / static_cast<double>(h);
            s.lowThreshold = s.highThreshold = s.slope / 2.0 - 0.5;
            s.jump = 1.0;
        }
        if (triangleUsed_)
        {
            const double a = s.frequency / rate_ * 0.5 - 1.0;
            s.lowpassPole = static_cast<float>(a * a);
        }
    }
    if (sineUsed_)
        s.sineIncrement =
            static_cast<float>(kSineLength * static_cast<double>(s.frequency) / rate_);
    if (triangleMode_ == 1)
        s.triangleSlope =
            (w == 0.0 || s.high == 0) ? 0.0f : static_cast<float>(m / static_cast<double>(s.high));
    if (s.startPending)
        cycleStart(s);
}

void BrexOscillator::cycleStart(Voice& s) noexcept
{
    s.running = 1;
    s.startPending = 0;
    double x3 = 0.0;
    if (randomStart_)
    {
        x3_ = logistic(x3_, 0.999);
        if (x3_ == 0.0)
            x3_ = 1e-6;
        else if (x3_ == 1.0)
            x3_ = 0.999999;
        x3 = x3_;
    }
    s.saw = 0.5 - x3;
    const double ph = static_cast<double>(s.period - s.high);
    if (s.saw < s.highThreshold)
    {
        s.highPart = 0;
        s.pulse = -0.5f;
        s.phase = roundTicks(static_cast<double>(s.high) + ph * (0.5 - s.saw));
        s.triangle = static_cast<float>(s.saw);
    }
    else
    {
        s.highPart = 1;
        s.pulse = 0.5f;
        s.phase = roundTicks(ph * (0.5 - s.saw));
        s.triangle = s.triangleSlope * static_cast<float>(s.phase) / static_cast<float>(m_) - 0.5f;
    }
    s.eventMark = -1;
    s.sinePhase = 0.0f;
}

// ---------------------------------------------------------------------------------------------
// Generation

float BrexOscillator::jitter(const Voice& s) const noexcept
{
    const float f = s.frequency;
    if (f >= 1500.0f)
        return 1.0f;
    const double k = f < 32.0f     ? 0.006
                     : f < 65.0f   ? 0.003
                     : f < 130.0f  ? 0.002
                     : f < 1000.0f ? 0.001
                                   : 0.0005;
    return static_cast<float>(1.0 - x1_ * k);
}

void BrexOscillator::stepChaos() noexcept
{
    x1_ = logistic(x1_, 0.98);
    x2_ = logistic(x2_, 1.0);
    if (x1_ < 1e-11)
        x1_ = 1e-6;
    if (x2_ < 1e-12)
        x2_ = 1e-6;
    if (x1_ > 1.0 - 1e-13)
        x1_ = 0.999999;
    if (x2_ > 1.0 - 1e-13)
        x2_ = 0.999999;
    drift_ += ((1.0 - 2.0 * x2_) - drift_) * driftSmoothing_;
}

void BrexOscillator::renderVoice(int v) noexcept
{
    Voice& s = voices_[v];
    while (((s.write - read_) & mask_) < lookahead_)
        pass(v);
}

WAVORIUM_AVX2_CLONES void BrexOscillator::pass(int v) noexcept
{
    Voice& s = voices_[v];
    // At 44.1 kHz exactly one step a block.
    chaosClock_ += chaosStepsPerBlock_;
    while (chaosClock_ >= 1.0)
    {
        chaosClock_ -= 1.0;
        stepChaos();
    }
    s.base *= static_cast<float>(1.0 + drift_ * driftDepth_);

    gather(v);
    bool due = true;
    float* sawRing = ring_[0][v];
    float* pulseRing = ring_[1][v];
    float* triRing = ring_[2][v];
    float* sineRing = ring_[3][v];
    double* ticks = ticks_[v];
    const int64_t m = m_;
    const int q = delay_;
    int pos = s.write;
    int prev = (pos - 1) & mask_;
    int i = 0;
    const bool edges = edgesNeeded_;
    const bool rampTriangle = triangleUsed_ && triangleMode_ == 1;
    const bool sine = sineUsed_;
    const float* sineTable = sine_;
    const bxmPort* src = inputs_[kSyncInput][v];
    const bool syncSource = src != nullptr && src->syncPositions != nullptr;
    // The running state is held in locals between the calls that change the voice (control
    // updates, steps, hard sync): the ring stores could alias the voice's float and int fields
    // and would otherwise force every field through memory each sample.
    double saw = 0.0, slope = 0.0, lowThreshold = 0.0, highThreshold = 0.0, ph = 0.0;
    int64_t phase = 0, high = 0;
    int highPart = 0, eventKind = 0, eventCount = 0, eventMark = -1, syncInForce = 0;
    float pulse = 0.0f, triangle = 0.0f, triangleSlope = 0.0f, sinePhase = 0.0f;
    float sineIncrement = 0.0f;
    const auto load = [&]
    {
        saw = s.saw;
        slope = s.slope;
        lowThreshold = s.lowThreshold;
        highThreshold = s.highThreshold;
        phase = s.phase;
        high = s.high;
        ph = static_cast<double>(s.period - s.high);
        highPart = s.highPart;
        eventKind = s.eventKind;
        eventCount = s.eventCount;
        eventMark = s.eventMark;
        syncInForce = s.syncInForce;
        pulse = s.pulse;
        triangle = s.triangle;
        triangleSlope = s.triangleSlope;
        sinePhase = s.sinePhase;
        sineIncrement = s.sineIncrement;
    };
    const auto store = [&]
    {
        s.saw = saw;
        s.phase = phase;
        s.highPart = highPart;
        s.eventKind = eventKind;
        s.eventCount = eventCount;
        s.eventMark = eventMark;
        s.pulse = pulse;
        s.triangle = triangle;
        s.sinePhase = sinePhase;
    };
    // One sample of the saw, pulse and sync position, with its sync and its step when due,
    // inlined so that the state stays in registers. Its sync position is kept unrounded
    // (ticks_) until it is delivered.
    const auto edgeSample = [&]() __attribute__((always_inline))
    {
        // The low part adds its start. The high part adds an exact zero, which changes no sum
        // but a negative zero's sign, and that rounds to the same tick: one rounding for both.
        const double t = ph * (0.5 - saw) + (highPart ? 0.0 : static_cast<double>(high)) + 0.5;
        saw -= slope;
        const double threshold = highPart ? highThreshold : lowThreshold;
        bool fire = false;
        // Filled by whichever branch fires; read only then.
        Step step;

        if (syncSource && (syncInForce == 1 || syncInForce == 2) && i - 1 >= -history_)
        {
            phase = tickPhase(t, m);
            store();
            int32_t* master = src->syncPositions;
            int64_t mm = master[i];
            const int64_t m0 = master[i - 1];
            float srcPeriod = 1.0f;
            std::memcpy(&srcPeriod, &src->reserved[1], sizeof(float));
            const int64_t quarter = roundTicks(static_cast<double>(srcPeriod) * m_ * rate_ * 0.25);
            // A wrap while a reset is still on its way is left out: restarting the count then
            // would let a master faster than the look-ahead (one wrap every q + 1 samples or
            // sooner) hold the reset back for ever, and with it every edge of the slave, whose
            // saw then fell without end (a DC of many times full scale).
            const bool resetPending = s.eventKind == 2 && s.eventCount > 0;
            if (m0 - mm > quarter && mm < quarter && mm > -30 * m && s.eventKind != 1 &&
                !resetPending)
            {
                master[i - 1] = kNoCycle;
                if (!(s.syncInForce == 2 &&
                      static_cast<double>(s.phase) <= 0.75 * static_cast<double>(s.period)))
                {
                    s.eventKind = 2;
                    s.eventCount = 1;
                    s.syncSaw = s.saw + static_cast<double>(mm) * s.lowReciprocal;
                }
            }
            if (s.eventKind == 2 && s.eventCount > 0)
            {
                if (mm > (q + 1) * m)
                    mm = 0;
                ++s.eventCount;
                if (s.eventCount > q + 1)
                {
                    fire = true;
                    step = {0.5 - s.syncSaw, s.highPart ? 0.0 : 1.0, s.phase - mm,
                            length_ / 2,     s.eventCount - 1,       true};
                }
            }
            load();
        }
        if (!fire && saw <= threshold && eventKind != 2)
        {
            eventKind = 1;
            ++eventCount;
            if (eventCount > q)
            {
                fire = true;
                if (!highPart)
                    step = {1.0, 1.0, s.period, length_ / 2, eventCount, true};
                else
                    step = {s.jump, -1.0, 0, length_ / 2 - high, eventCount, false};
            }
        }
        double written = t;
        if (fire)
        {
            eventCount = 0;
            phase = tickPhase(t, m);
            store();
            // Copies, so that the loop's positions need not live in memory.
            int callPos = pos, callPrev = prev, callI = i;
            handleEvent(v, step, callPos, callPrev, callI);
            pos = callPos;
            prev = callPrev;
            i = callI;
            load();
            written = tickValue(phase, m);
        }
        sawRing[pos] += static_cast<float>(saw);
        pulseRing[pos] += pulse;
        ticks[pos] = written;
    };
    load();
    while (i < kBlock)
    {
        if (due)
        {
            store();
            due = controlUpdate(s, i);
            load();
        }
        // Once the control has settled (no update due for the rest of the pass) and only the
        // edges are rendered, without sync, the rest of the pass (from this sample on) is the
        // same steps without the tests that can no longer pass.
        if (!due && edges && !rampTriangle && !sine &&
            !(syncSource && (syncInForce == 1 || syncInForce == 2)))
        {
            // The same steps as edgeSample's, with what only a step changes (the threshold
            // of the part in force, the low part's start) held in registers, in runs that
            // end where the ring wraps or a step is due.
            const int mask = mask_;
            const int halfLength = length_ / 2;
            double threshold = highPart ? highThreshold : lowThreshold;
            double start = highPart ? 0.0 : static_cast<double>(high);
            while (i < kBlock)
            {
                const int run = std::min(std::min(kBlock - i, ringSize_ - pos), kBlock);
                float* const saws = sawRing + pos;
                float* const pulses = pulseRing + pos;
                double* const runTicks = ticks + pos;
                bool fires = false;
                // The recursion alone, sample by sample: sawAt[k] is the saw before sample k
                // and after sample k - 1. The rings are written from it after the run, each
                // value by the same operations, before anything else adds to them.
                double sawAt[kBlock + 1];
                sawAt[0] = saw;
                int k = 0;
                for (; k < run; ++k)
                {
                    saw -= slope;
                    if (__builtin_expect(saw <= threshold, 0) && eventKind != 2)
                    {
                        eventKind = 1;
                        if (++eventCount > q)
                        {
                            fires = true;
                            break;
                        }
                    }
                    sawAt[k + 1] = saw;
                }
                {
                    const double* __restrict at = sawAt;
                    double* __restrict tk = runTicks;
                    float* __restrict sw = saws;
                    float* __restrict pl = pulses;
                    for (int j = 0; j < k; ++j)
                    {
                        tk[j] = ph * (0.5 - at[j]) + start + 0.5;
                        sw[j] += static_cast<float>(at[j + 1]);
                        pl[j] += pulse;
                    }
                }
                const double t = ph * (0.5 - sawAt[k]) + start + 0.5;
                // A mark the run went over is passed.
                if (eventMark != -1 && ((eventMark - pos) & mask) < k)
                    eventMark = -1;
                i += k;
                pos = (pos + k) & mask;
                if (!fires)
                    continue;
                const Step step = highPart
                                      ? Step{s.jump, -1.0, 0, halfLength - high, eventCount, false}
                                      : Step{1.0, 1.0, s.period, halfLength, eventCount, true};
                eventCount = 0;
                phase = tickPhase(t, m);
                store();
                int callPos = pos, callPrev = (pos - 1) & mask, callI = i;
                handleEvent(v, step, callPos, callPrev, callI);
                pos = callPos;
                i = callI;
                load();
                threshold = highPart ? highThreshold : lowThreshold;
                start = highPart ? 0.0 : static_cast<double>(high);
                sawRing[pos] += static_cast<float>(saw);
                pulseRing[pos] += pulse;
                ticks[pos] = tickValue(phase, m);
                if (eventMark == pos)
                    eventMark = -1;
                ++i;
                pos = (pos + 1) & mask;
            }
            prev = (pos - 1) & mask;
            continue;
        }
        if (edges)
            edgeSample();
        if (rampTriangle)
        {
            triangle = highPart ? triangle + triangleSlope : static_cast<float>(saw);
            triRing[pos] = triangle;
        }
        if (sine && (eventMark == -1 || eventMark == pos))
        {
            sinePhase = shared_synth::foldRunawayPhase(sinePhase + sineIncrement,
                                                       static_cast<float>(kSineLength));
            while (sinePhase > kSineLength - 1)
                sinePhase -= kSineLength;
            const int k = static_cast<int>(sinePhase);
            const float fr = sinePhase - static_cast<float>(k);
            sineRing[pos] = (1.0f - fr) * sineTable[k] + fr * sineTable[k + 1];
        }
        if (eventMark == pos)
            eventMark = -1;
        ++i;
        prev = pos;
        pos = (pos + 1) & mask_;
    }
    store();
    s.write = pos;
    // The phase of the last sample, as the next pass or step finds it.
    if (edges)
        s.phase = tickPhase(ticks[prev], m);
}

WAVORIUM_AVX2_CLONES void BrexOscillator::handleEvent(int v, Step step, int& pos, int& prev,
                                                      int& i) noexcept
{
    Voice& s = voices_[v];
    if (triangleMode_ == 0)
    {
        const double j = jitter(s);
        step.saw *= j;
        step.pulse *= j;
    }
    s.phase -= step.tickOffset;
    s.eventMark = pos;
    float* sawRing = ring_[0][v];
    float* pulseRing = ring_[1][v];
    const int64_t m = m_;
    const int64_t last = length_ - 1;
    const float sawStep = static_cast<float>(step.saw);
    const float pulseStep = static_cast<float>(step.pulse);
    // The taps k, k -+ M, ... of the table, read from its column of k's phase, where they lie
    // side by side: entry k is column k % M, row k / M.
    // Rows and phases of non-negative indices: shifts and masks, M being a power of two.
    const int shift = shift_;
    const auto rowOf = [&](int64_t k) { return shift >= 0 ? k >> shift : k / m; };
    const auto phaseOf = [&](int64_t k) { return shift >= 0 ? k & (m - 1) : k % m; };
    const auto column = [&](int64_t k) { return columns_ + phaseOf(k) * columnStride_; };
    int64_t k = std::min(s.phase - m + step.tableOffset, last);
    if (k > 0)
    {
        const float* c = column(k);
        // k > 0 down to k = 0 exclusive: rows k / M down to 0, or to 1 in column 0.
        const int64_t lowest = phaseOf(k) == 0 ? 1 : 0;
        // In runs that do not wrap around the ring (at most two), plain loops over adjacent
        // samples that the compiler vectorises; every sample gets the same sum as before.
        int p = prev;
        for (int64_t row = rowOf(k); row >= lowest;)
        {
            const int run = static_cast<int>(std::min<int64_t>(row - lowest + 1, p + 1));
            float* saw = sawRing + p;
            float* pul = pulseRing + p;
            const float* taps = c + row;
            for (int r = 0; r < run; ++r)
            {
                saw[-r] += sawStep * taps[-r];
                pul[-r] += pulseStep * taps[-r];
            }
            row -= run;
            p = (p - run) & mask_;
        }
    }
    k = std::max<int64_t>(0, s.phase + step.tableOffset);
    if (k < length_)
    {
        const float* c = column(k);
        // Rows from k / M while row x M + k % M stays below L.
        const int64_t end = rowOf(length_ - phaseOf(k) + m - 1);
        int p = pos;
        for (int64_t row = rowOf(k); row < end;)
        {
            const int run = static_cast<int>(std::min<int64_t>(end - row, ringSize_ - p));
            float* saw = sawRing + p;
            float* pul = pulseRing + p;
            const float* taps = c + row;
            for (int r = 0; r < run; ++r)
            {
                saw[r] += sawStep * (taps[r] - 1.0f);
                pul[r] += pulseStep * (taps[r] - 1.0f);
            }
            row += run;
            p = (p + run) & mask_;
        }
    }
    s.saw += step.saw;
    // The jitter shapes the band-limited steps; the naive pulse returns to its two levels, so
    // that the jittered heights do not add up to a wandering offset.
    s.pulse = step.toHigh ? 0.5f : -0.5f;
    s.eventKind = 0;
    s.highPart = step.toHigh ? 1 : 0;
    double* ticks = ticks_[v];
    // The rewind in locals: the ring stores could alias the voice and the positions.
    {
        double saw = s.saw;
        int64_t phase = s.phase;
        const double slope = s.slope;
        const float pulse = s.pulse;
        const int mask = mask_;
        const int rewind = std::max(step.rewind, 0);
        // Back from the sample before the edge, in runs that do not wrap around the ring.
        int p = prev;
        for (int left = rewind; left > 0;)
        {
            const int run = std::min(left, p + 1);
            float* const saws = sawRing + p;
            float* const pulses = pulseRing + p;
            double* const back = ticks + p;
            for (int r = 0; r < run; ++r)
            {
                saw += slope;
                phase -= m;
                saws[-r] -= static_cast<float>(saw);
                pulses[-r] -= pulse;
                back[-r] = tickValue(phase, m);
            }
            left -= run;
            p = (p - run) & mask;
        }
        s.saw = saw;
        s.phase = phase;
        if (rewind > 0)
        {
            pos = (p + 1) & mask;
            prev = p;
        }
        i -= rewind;
    }
    if (step.toHigh && s.widthPending)
    {
        s.applied = s.smoothed;
        s.widthPending = 0;
        s.frequencyPending = 0;
        s.periodSeconds = 1.0f / s.frequency;
        geometry(s);
    }
    if (s.frequencyPending)
    {
        s.frequencyPending = 0;
        s.periodSeconds = 1.0f / s.frequency;
        geometry(s);
    }
}

// ---------------------------------------------------------------------------------------------
// Block

void BrexOscillator::silence(int v) noexcept
{
    Voice& s = voices_[v];
    const int signal = history_ + kBlock;
    for (int o = 0; o < 4; ++o)
    {
        std::fill(out_[o][v], out_[o][v] + signal, 0.0f);
        std::fill(ring_[o][v], ring_[o][v] + ringSize_, 0.0f);
    }
    std::fill(syncOut_[v], syncOut_[v] + signal, kNoCycle);
    std::fill(ticks_[v], ticks_[v] + ringSize_, tickValue(kNoCycle, m_));
    gates_[v].state = 0;
    s.frequency = 1.0f;
    s.periodSeconds = 1.0f;
    s.applied = 0.0f;
    s.widthPending = s.frequencyPending = 0;
    s.eventKind = s.eventCount = 0;
    s.eventMark = -1;
    s.sinePhase = 0.0f;
    s.startPending = 1;
    s.running = 0;
    s.dropPending = 0;
}

void BrexOscillator::forgetShapes() noexcept
{
    for (Voice& s : voices_)
    {
        // The next control step takes the width at once and makes the triangle's level and
        // DC pole for the pitch then playing, as at a note's start; the phase runs on.
        s.reshape = 1;
        s.triangleLevel = 0.0f;
        s.lowpass = s.dc = 0.0f;
    }
}

void BrexOscillator::dropRenderedAhead() noexcept
{
    // Marked only: a reset may come on the audio thread (all sound off), and the four rings of
    // every voice are over a megabyte, most of it never written. A voice's rings are read only
    // when it runs, so its next block drops them before it renders, unless it is silenced
    // then, which zeroes them anyway.
    for (Voice& s : voices_)
        s.dropPending = 1;
}

void BrexOscillator::dropRings(int v) noexcept
{
    for (int o = 0; o < 4; ++o)
        std::fill(ring_[o][v], ring_[o][v] + ringSize_, 0.0f);
}

WAVORIUM_AVX2_CLONES void BrexOscillator::deliver(int v) noexcept
{
    Voice& s = voices_[v];
    const int n = kBlock;
    const auto moveHistory = [&](float* base)
    { std::memmove(base, base + n, sizeof(float) * static_cast<size_t>(history_)); };
    // The block starts at the read position and wraps at most once: two plain copies.
    const int first = std::min(n, ringSize_ - read_);
    // A block that does not wrap (the usual case) is one copy of a constant size, which the
    // compiler writes out as a few vector moves instead of a library call.
    const auto copyRing = [&](const float* ring, float* dst)
    {
        if (first == n)
        {
            std::memcpy(dst, ring + read_, sizeof(float) * kBlock);
            return;
        }
        std::memcpy(dst, ring + read_, sizeof(float) * static_cast<size_t>(first));
        std::memcpy(dst + first, ring, sizeof(float) * static_cast<size_t>(n - first));
    };
    if (used_[kSaw])
    {
        moveHistory(out_[kSaw][v]);
        copyRing(ring_[0][v], out_[kSaw][v] + history_);
    }
    if (used_[kPulse])
    {
        moveHistory(out_[kPulse][v]);
        copyRing(ring_[1][v], out_[kPulse][v] + history_);
    }
    if (used_[kSine])
    {
        moveHistory(out_[kSine][v]);
        copyRing(ring_[3][v], out_[kSine][v] + history_);
    }
    if (used_[kTriangle])
    {
        float* base = out_[kTriangle][v];
        moveHistory(base);
        float* dst = base + history_;
        if (triangleMode_ == 1)
        {
            const bool hold = std::fabs(s.triangleLevel - 1.0f) < 0.0001f;
            if (hold)
                s.triangleLevel = 1.0f;
            for (int j = 0; j < n; ++j)
            {
                dst[j] = ring_[2][v][(read_ + j) & mask_] * s.triangleLevel;
                if (!hold)
                    s.triangleLevel -= (s.triangleLevel - 1.0f) * c2_;
            }
        }
        else
        {
            const bool hold = std::fabs(s.triangleLevel - s.levelTarget) < 0.0001f;
            if (hold)
                s.triangleLevel = s.levelTarget;
            for (int j = 0; j < n; ++j)
            {
                const float y = s.triangleLevel * ring_[1][v][(read_ + j) & mask_];
                s.lowpass = y - s.lowpassPole * (y - s.lowpass);
                s.dc = (1.0f - s.dcPole) * s.lowpass + s.dcPole * s.dc;
                dst[j] = s.lowpass - s.dc;
                if (!hold)
                    s.triangleLevel -= (s.triangleLevel - s.levelTarget) * c03_;
            }
            if (std::fabs(s.lowpass) < 1e-37f)
                s.lowpass = 0.0f;
            if (std::fabs(s.dc) < 1e-37f)
                s.dc = 0.0f;
        }
    }
    if (used_[kSync])
    {
        int32_t* base = syncOut_[v];
        std::memmove(base, base + n, sizeof(int32_t) * static_cast<size_t>(history_));
        const double m = static_cast<double>(m_);
        convertTicks(ticks_[v] + read_, base + history_, first, m);
        convertTicks(ticks_[v], base + history_ + first, n - first, m);
        storeFloat(ports_[kSync][v].reserved[0], s.frequency);
        storeFloat(ports_[kSync][v].reserved[1], s.periodSeconds);
    }
    if (used_[kGate])
    {
        int state = 0;
        if (s.allFmConstant)
            for (int j = 0; j < n && state == 0; ++j)
                if (ring_[1][v][(read_ + j) & mask_] > 0.0f)
                    state = 1;
        gates_[v].state = state;
    }
    // The consumed block is cleared for the steps that will be added when the ring comes round.
    for (int r = 0; r < 4; ++r)
    {
        if (first == n)
        {
            std::memset(ring_[r][v] + read_, 0, sizeof(float) * kBlock);
            continue;
        }
        std::memset(ring_[r][v] + read_, 0, sizeof(float) * static_cast<size_t>(first));
        std::memset(ring_[r][v], 0, sizeof(float) * static_cast<size_t>(n - first));
    }
}

void BrexOscillator::process() noexcept
{
    if (!floatPool_)
        return;
    if (!inUse_)
    {
        if (clearOnce_)
        {
            clearOnce_ = false;
            for (int v = 0; v < kVoices; ++v)
                silence(v);
        }
        return;
    }
    sineUsed_ = used_[kSine];
    triangleUsed_ = used_[kTriangle];
    edgesNeeded_ = used_[kPulse] || used_[kSaw] || used_[kTriangle] || used_[kSync] || used_[kGate];
    const int count = shared_ ? 1 : voiceCount_;
    for (int v = 0; v < count; ++v)
    {
        Voice& s = voices_[v];
        const bool run = forceRun_ || s.state == kSounding;
        if (run)
        {
            if (s.dropPending)
            {
                s.dropPending = 0;
                dropRings(v);
            }
            if (s.startPending)
                s.write = read_;
            renderVoice(v);
            deliver(v);
        }
        else if (s.running)
            silence(v);
    }
    read_ = (read_ + kBlock) & mask_;
}

} // namespace brex
