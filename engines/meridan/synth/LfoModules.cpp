/*
 * Computes two control-rate modules, one value per output and block: a wave generator with delay
 * and fade-in, and a delay, rise, hold and fall envelope that scales an input. Each init function
 * must run before its process function, since phase, levels and timers carry over in s.dsp from
 * block to block. The generator handles the trigger first, then rate, phase, sample-and-hold,
 * outputs and report, and moves the fade last, so a block's outputs use the fade left by the block
 * before. Settings are read from the record on each call, so a changed word acts at the next
 * block.
 */
#include "engines/meridan/synth/LfoModules.h"

#include "engines/meridan/synth/RecordValues.h"

#include "engines/meridan/synth/KernelContext.h"
#include "engines/meridan/synth/ModuleCurves.h"
#include "engines/meridan/synth/ModuleInputs.h"
#include "engines/meridan/synth/ModuleSlots.h"
#include "engines/meridan/synth/SoftwareKernel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace meridan
{
namespace
{
constexpr int kCurveSetWord = 3;
constexpr int kRateWord = 8;
constexpr int kSyncWord = 11;
constexpr int kDelayWord = 13;
constexpr int kFadeWord = 14;
constexpr int kFreeRunWord = 15;
constexpr int kShapeWord = 16;
constexpr int16_t kNewCurves = 8;

constexpr int kLfoInputs = 6;
constexpr int kTriggerInput = 0;
constexpr int kRateInput = 2;
constexpr int kHoldInput = 5;
constexpr int kLfoOutputs = 3;

constexpr int kReportEvery = 51;
constexpr int kReportCode = 0;
constexpr double kLowestRate = 0.0001;
constexpr double kFloorRate = 0.001;
constexpr double kHighestRate = 20.0;
constexpr double kPhaseSteps = 4294967296.0; // one cycle of the 32-bit phase
// Turns the low 24 bits of the phase into a fraction from 0 up to just below 1.
constexpr float kFractionScale = 1.0f / 16777216.0f;
// A block's counter value below which a sample-and-hold step falls in this block.
constexpr uint64_t kHoldWindow = 34;

constexpr float kRate13[13] = {0.04192f,  0.04592f,  0.0856f,  0.15798f, 0.32552f,
                               0.63508f,  1.12108f,  2.13493f, 4.83559f, 8.30565f,
                               16.50165f, 31.84713f, 32.89474f};
constexpr float kRate11[11] = {0.01f, 0.03f, 0.1f, 0.4f,  0.7f, 1.0f,
                               1.8f,  2.9f,  5.0f, 10.0f, 20.0f};
constexpr float kDelay13[13] = {1.0f,   5.0f,     13.3f,   45.0f,   109.5f,   240.0f,  4195.0f,
                                904.0f, 15646.0f, 2293.0f, 4901.0f, 10194.0f, 11173.0f};
constexpr float kDelay11[11] = {3.5f,    3.5f,    7.0f,     35.0f,    175.0f,  770.0f,
                                2110.0f, 5950.0f, 15365.0f, 34825.0f, 38500.0f};
constexpr float kFade13[13] = {3.5f,    3.5f,     7.0f,     35.0f,    175.0f, 770.0f, 2110.0f,
                               5950.0f, 15365.0f, 34825.0f, 38500.0f, 0.5f,   0.5f};
constexpr float kFade11[11] = {1.0f,    5.0f,   13.3f,    45.0f,   109.5f, 240.0f,
                               4195.0f, 904.0f, 15646.0f, 2293.0f, 4901.0f};

constexpr int kDelayTimeWord = 7;
constexpr int kFallWord = 8;
constexpr int kReleaseWord = 10;
constexpr int kDelayInputs = 2;
constexpr int kValueInput = 0;
constexpr int kDelayTriggerInput = 1;
constexpr float kDelayTime7[7] = {0.1f, 10.0f, 106.0f, 747.0f, 1440.0f, 6455.0f, 11842.0f};
constexpr float kFall2[2] = {0.01f, 1000.0f};

// ------------------------------------------------------------------ wave tables

constexpr int kTablePoints = 256;
constexpr double kPi = 3.14159265358979323846;

// sin(x) for |x| <= pi by its series (error below 1e-10), usable in constant expressions.
constexpr double seriesSine(double x) noexcept
{
    double term = x;
    double sum = x;
    for (int k = 1; k < 14; ++k)
    {
        // Each term comes from the one before: k = 1 multiplies x by -x * x / 6, giving the cubic
        // term.
        term *= -x * x / static_cast<double>((2 * k) * (2 * k + 1));
        sum += term;
    }
    return sum;
}

enum Wave
{
    kRamp = 0, // rising -1 .. +1, read negated
    kSquare = 1,
    kSine = 2,
    kTriangle = 3,
    kWaves = 4
};

using WaveTables = std::array<std::array<float, kTablePoints + 1>, kWaves>;

// 256 points of each wave plus the wrap point (a copy of point 0).
constexpr WaveTables makeWaveTables() noexcept
{
    WaveTables t{};
    for (int k = 0; k < kTablePoints; ++k)
    {
        const auto i = static_cast<size_t>(k);
        double angle = 2.0 * kPi * k / kTablePoints;
        // Folds the second half of the cycle into -pi..0, where the series holds: point 192 is 3
        // pi / 2, becomes -pi / 2 and gives -1.
        if (angle > kPi)
            angle -= 2.0 * kPi;
        t[kSine][i] = static_cast<float>(seriesSine(angle));
        t[kSquare][i] = k < kTablePoints / 2 ? 1.0f : -1.0f;
        t[kRamp][i] = -1.0f + static_cast<float>(k) / 128.0f;
        // Starts at 0 like the sine: point 64 is 1, point 128 is 0, point 192 is -1 and point 224
        // is -0.5.
        t[kTriangle][i] = k <= 64    ? static_cast<float>(k) / 64.0f
                          : k <= 192 ? static_cast<float>(128 - k) / 64.0f
                                     : static_cast<float>(k - 256) / 64.0f;
    }
    // Lets waveValue read index + 1 at index 255 without wrapping the index.
    for (auto& wave : t)
        wave[kTablePoints] = wave[0];
    return t;
}

constexpr WaveTables kWaveTables = makeWaveTables();

// ------------------------------------------------------------------ inputs

ModuleInputView inputsOf(const ModuleState& s, const ConnectionEntry* c,
                         const ModulePort* const* src, const int* counts, int kindInputs) noexcept
{
    const int slot = s.record != nullptr ? s.record->header.slot : -1;
    const int fromSlot = slotInputCount(slot);
    // The slot's own input count can only narrow the view; a count of zero or less falls back to
    // the module's full number of inputs.
    return ModuleInputView{c, src, counts,
                           fromSlot > 0 ? std::min(fromSlot, kindInputs) : kindInputs};
}

double sampleRateOf(const ModuleState& s) noexcept
{
    // The fallback also keeps the divisions by the sample rate finite.
    return s.context != nullptr && s.context->sampleRate > 0.0 ? s.context->sampleRate : 44100.0;
}

void initControlPorts(ModuleState& s, int n) noexcept
{
    for (int i = 0; i < ModuleState::kMaxPorts; ++i)
    {
        ModulePort& p = s.ports[static_cast<size_t>(i)];
        // Ports from n upward are marked freed, so just the module's real outputs start as live
        // ports with value 0.
        p.word = i < n ? 0u : PortBits::freedWord;
        p.value = 0.0f;
    }
}

float waveValue(int wave, uint32_t phase) noexcept
{
    const auto& t = kWaveTables[static_cast<size_t>(wave)];
    // The top 8 bits pick the point and the rest blend towards the next one: phase 0x40800000 is
    // index 64 with fraction 0.5, so the triangle gives the mean of 1 and 0.984375.
    const auto index = static_cast<size_t>(phase >> 24);
    const float f = static_cast<float>(phase & 0xFFFFFFu) * kFractionScale;
    return (1.0f - f) * t[index] + f * t[index + 1];
}

void postReport(const ModuleState& s, float v) noexcept
{
    if (s.context == nullptr || s.context->kernel == nullptr || s.record == nullptr)
        return;
    const ModuleRecordHeader& h = s.record->header;
    uint8_t* data = s.context->kernel->postHostMessage37(
        h.part, kGroupPart, Kind::lfo, h.instance, kReportCode, static_cast<int>(sizeof(int16_t)));
    if (data == nullptr)
        return; // no room: the report is dropped (reports are advisory)
    // Maps -1..1 to 0..16384, dropping the fraction: 0 becomes 8192 and 0.5 becomes 12288.
    const auto value = static_cast<int16_t>(static_cast<int32_t>((v + 1.0f) * 0.5f * kQ14One));
    std::memcpy(data, &value, sizeof value);
}
} // namespace

double lfoRate(double baseHz, float modulation) noexcept
{
    // A modulation of 0.25 multiplies the rate by 4; 0.5 multiplies it by 16, so 2 Hz would be 32
    // Hz and is held to 20.
    double rate = baseHz * std::pow(256.0, static_cast<double>(modulation));
    if (!(rate >= kLowestRate)) // also catches a NaN modulation
        rate = kFloorRate;
    return std::min(rate, kHighestRate);
}

double lfoBaseRate(int curveSet, bool sync, float rateFraction, float tempo) noexcept
{
    if (sync)
    {
        const double n = syncRatio(rateFraction);
        const double beatsPerSecond = static_cast<double>(tempo) / 60.0;
        // At tempo 120 there are 2 beats per second: ratio -4 gives 0.5 Hz and ratio 3 gives 6 Hz.
        // A ratio of 0 gives 0 Hz, which lfoRate then raises to its floor.
        return n < 0.0 ? beatsPerSecond / -n : beatsPerSecond * n;
    }
    return curveSet == kNewCurves ? curveLookup(kRate13, 12, rateFraction)
                                  : curveLookup(kRate11, 10, rateFraction);
}

float lfoDelayTimeMs(float x) noexcept
{
    return curveLookup(kDelayTime7, 6, x);
}

void initLfo(ModuleState& s) noexcept
{
    initControlPorts(s, kLfoOutputs);
    LfoDsp& l = s.dsp.lfo;
    l.phase = 0;
    l.held = 0.0f;
    l.sampleCounter = 0;
    l.holdPeriod = 1;
    // No real rate equals -1, so the first block always works out the hold period.
    l.holdRate = -1.0f;
    l.elapsedMs = 0.0;
    l.started = 0;
    l.fade = 0.0f;
    l.fadeStep = 0.0f;
    l.reportCounter = 0;
}

void processLfo(ModuleState& s, const ConnectionEntry* connections,
                const ModulePort* const* sources, const int* counts) noexcept
{
    LfoDsp& l = s.dsp.lfo;
    const ModuleInputView in = inputsOf(s, connections, sources, counts, kLfoInputs);
    const double sr = sampleRateOf(s);
    const bool newCurves = storedWord(s, kCurveSetWord) == kNewCurves;

    // A rising trigger restarts the delay and fade (and the wave unless free running).
    if (in.gate(kTriggerInput) == Gate::rising)
    {
        // The step is cleared with the fade, or the level would climb during the new delay.
        // `started` keeps its value, which changes how the fade time is counted below.
        l.fade = 0.0f;
        l.elapsedMs = 0.0;
        l.fadeStep = 0.0f;
        if (storedWord(s, kFreeRunWord) == 0)
            l.phase = 0;
    }

    // Rate.
    float gathered[kLfoInputs];
    in.gather(0, kLfoInputs, gathered);
    const float tempo = s.context != nullptr ? s.context->tempo : 120.0f;
    const double rate =
        lfoRate(lfoBaseRate(storedWord(s, kCurveSetWord), storedWord(s, kSyncWord) != 0,
                            storedFraction(s, kRateWord), tempo),
                gathered[kRateInput]);

    // Phase, once per block (whole cycles dropped first: a block holds at most one at the
    // rates the kernel runs, but the conversion must stay in range at any rate).
    const double cycles = rate * kBlockLength / sr;
    // The unsigned sum wraps at 2^32, which is exactly the start of the next cycle.
    l.phase += static_cast<uint32_t>((cycles - std::floor(cycles)) * kPhaseSteps);

    // Sample-and-hold.
    if (static_cast<float>(rate) != l.holdRate)
    {
        l.holdRate = static_cast<float>(rate);
        // The period is a divisor below, so it must be at least 1. The lower limit on the rate
        // keeps the quotient within int32: 44100 / 0.0001 is 441 million.
        l.holdPeriod = std::max(static_cast<int32_t>(sr / rate), 1);
    }
    l.sampleCounter += kBlockLength;
    // The remainder is the number of samples since the last step was due. At 20 Hz and 44100 Hz
    // the period is 2205; when the counter reaches 2208 the remainder is 3 and a new value is
    // taken.
    if (l.sampleCounter % static_cast<uint64_t>(l.holdPeriod) < kHoldWindow)
        l.held = in.firstSourceValue(kHoldInput) * 0.5f;

    // Outputs.
    float previous = 0.0f;
    float last = 0.0f;
    for (int k = 0; k < kLfoOutputs; ++k)
    {
        const int shape = storedWord(s, kShapeWord + k);
        float v = 0.0f;
        switch (shape)
        {
        case 0:
            v = -waveValue(kRamp, l.phase);
            break;
        case 1:
            v = waveValue(kSquare, l.phase);
            break;
        case 2:
            v = waveValue(kSine, l.phase);
            break;
        case 3:
            v = waveValue(kTriangle, l.phase);
            break;
        case 4:
            // Copies the value before the fade, so the fade is applied once. On output 0 there is
            // no earlier value and the result is 0.
            v = previous;
            break;
        case 5:
            v = l.held;
            break;
        default: // -1 (or an unknown shape): the output is not written
            // The port keeps what it held. A following output of shape 4 then reads 0, not the
            // value from two outputs back.
            previous = 0.0f;
            continue;
        }
        s.ports[static_cast<size_t>(k)].value = flushTiny(l.fade * v);
        previous = v;
        // The report carries the last written output's value without the fade.
        last = v;
    }

    // Display report.
    if (++l.reportCounter >= kReportEvery)
    {
        l.reportCounter = 0;
        postReport(s, last);
    }

    // Delay and fade-in. The step's divisor is the fade time left, at least one block:
    // after a retrigger the time left can be zero or negative (delay longer than the fade).
    const double blockMs = kBlockLength * 1000.0 / sr;
    const double delayMs = newCurves ? curveLookup(kDelay13, 12, storedFraction(s, kDelayWord))
                                     : curveLookup(kDelay11, 10, storedFraction(s, kDelayWord));
    const double fadeMs = newCurves ? curveLookup(kFade13, 12, storedFraction(s, kFadeWord))
                                    : curveLookup(kFade11, 10, storedFraction(s, kFadeWord));
    const double samplesPerMs = sr / 1000.0;
    l.elapsedMs += blockMs;
    if (l.elapsedMs >= delayMs)
    {
        double remainingMs = fadeMs;
        // The first time the delay ends, the clock restarts and the fade gets its full time. After
        // a retrigger the clock still counts from the trigger, so the delay already spent is taken
        // off the fade time.
        if (l.started == 0)
        {
            l.elapsedMs = 0.0;
            l.started = 1;
        }
        else
            remainingMs = fadeMs - l.elapsedMs;
        const double divisor =
            std::max(remainingMs * samplesPerMs, static_cast<double>(kBlockLength));
        // Spreads the distance left evenly over the blocks left: at 32000 Hz a block is 1 ms, so a
        // 100 ms fade from 0 moves 0.01 per block. With the divisor at its minimum the fade
        // completes in one step.
        l.fadeStep = static_cast<float>((1.0 - l.fade) * kBlockLength / divisor);
    }
    if (l.fade >= 0.0f && l.fade < 1.0f)
        l.fade += l.fadeStep;
    else
        l.fade = 1.0f;
    l.fade = std::clamp(l.fade, 0.0f, 1.0f);
}

void initLfoDelay(ModuleState& s) noexcept
{
    initControlPorts(s, 1);
    LfoDelayDsp& d = s.dsp.lfoDelay;
    d.stage = 0;
    d.level = 0.0f;
    d.timerMs = 0.0f;
}

// Runs a stage machine: 0 idle, 1 delay, 2 rise, 3 hold, 4 fall. A rising trigger restarts it from
// any stage at level 0. Stage changes come before the level is moved, and the input is scaled by
// the result.
void processLfoDelay(ModuleState& s, const ConnectionEntry* connections,
                     const ModulePort* const* sources, const int* counts) noexcept
{
    LfoDelayDsp& d = s.dsp.lfoDelay;
    ModulePort& out = s.ports[0];
    const ModuleInputView in = inputsOf(s, connections, sources, counts, kDelayInputs);
    // Without a trigger connection the output is 0 and the stage, level and timer stay as they
    // were.
    if (in.count(kDelayTriggerInput) == 0)
    {
        out.value = 0.0f;
        return;
    }
    const int32_t trigger = in.gate(kDelayTriggerInput);
    if (trigger == Gate::rising)
    {
        d.stage = 1;
        d.level = 0.0f;
        d.timerMs = 0.0f;
    }
    else if (trigger == Gate::falling && storedWord(s, kReleaseWord) != 0)
        d.stage = 4;
    if (d.stage == 2 && d.level >= 1.0f)
        d.stage = 3;
    else if (d.stage == 4 && d.level <= 0.0f)
        d.stage = 0;

    const float sr = static_cast<float>(sampleRateOf(s));
    const float time = lfoDelayTimeMs(storedFraction(s, kDelayTimeWord));
    // A time of 747 ms splits into a 249 ms delay and a 498 ms rise.
    const float delayMs = time / 3.0f;
    const float riseMs = 2.0f * time / 3.0f;
    const float fallMs = curveLookup(kFall2, 1, storedFraction(s, kFallWord));
    switch (d.stage)
    {
    case 1:
        // Adds one block in milliseconds, 1 ms at 32000 Hz. The block that reaches the delay still
        // outputs level 0; the rise starts with the next one.
        d.timerMs += 32000.0f / sr;
        if (d.timerMs >= delayMs)
            d.stage = 2;
        break;
    case 2:
        // The second term is the block time over the rise time, 1 / 498 per block for 498 ms at
        // 32000 Hz. The first adds about a thousandth of that, so the rise ends slightly early.
        d.level += 1.0f / (0.032f * sr * riseMs) + 32.0f / (sr * 0.001f * riseMs);
        break;
    case 3:
        d.level = 1.0f;
        break;
    case 4:
        // The fall time is for a full drop from 1; a release from a lower level reaches 0 sooner.
        d.level -= 32.0f / (sr * 0.001f * fallMs);
        break;
    default:
        d.level = 0.0f;
        break;
    }
    // Steps can overshoot: a 0.01 ms fall at 32000 Hz subtracts 100 in one block. The clamp stops
    // at exactly 0 or 1, the values the stage changes test for.
    d.level = std::clamp(d.level, 0.0f, 1.0f);
    float gathered[kDelayInputs];
    in.gather(0, kDelayInputs, gathered);
    out.value = flushTiny(gathered[kValueInput] * d.level);
}
} // namespace meridan
