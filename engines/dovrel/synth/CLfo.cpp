/*
 * Computes one control value per waveform for each 32-sample block and writes it across the ports
 * in use. render() keeps a fixed order: smoothed amplitude, then the rate with its routes, then
 * the slopes, and last the hold value, sine, ramp shapes and their sum. The rate setters only
 * store a value and mark it, so a change takes effect at the next render(). Use counts, raised by
 * acquireOutput() or set outright by setWaveformSwitches(), decide which shapes run.
 */
#include "engines/dovrel/synth/CLfo.h"

#include "engines/dovrel/synth/DovrelSineTableData.h"

#include <cmath>

namespace dovrel
{

namespace
{
constexpr float kMinFreeRate = 0.00001f;
constexpr float kAmpSmoothMs = 8.0f;
constexpr float kTinyAmp = 1e-20f;
constexpr float kRateModBase = 256.0f;
constexpr float kSineTableLength = 8192.0f;
constexpr int kCycleBlocksWrap = 50;
constexpr float kSeedToUnit = 4.656613e-10f; // 2^-31
// One entry beyond the 8192 steps lets the interpolation in render() read S[i + 1] at i = 8191.
static_assert(CLfo::kSineTableSize == kDovrelSinePoints + 1, "the compiled-in sine is the unit's");

// The pool is rebuilt at every start without asking who holds blocks: forget ours.
void forgetPort(ModuleOutput& port) noexcept
{
    port.clear();
    port.data = nullptr;
    port.useCount = 0;
    port.used = false;
    port.dirty = false;
}
} // namespace

const float* CLfo::sineTable() noexcept
{
    return kDovrelLfoSine;
}

CLfo::CLfo(VoiceRoutes routes)
    : voiceLists(routes == VoiceRoutes::perVoice ? std::make_unique<VoiceLists>() : nullptr)
{
    for (auto& port : outputs)
        port.kind = kOutputControl;
}

// Resets rate, sync, level and switches as well, so settings have to be applied after it and
// outputs and routes taken anew. The two calls at the end need the rate, period, duty and rate
// record stored above them.
void CLfo::init(BlockPool* newPool, const DovrelRate* engineRate) noexcept
{
    pool = newPool;
    rates = engineRate;
    freeRate = 0.1f;
    rate = freeRate;
    period = 1.0f / rate;
    duty = 0.5f;
    rateDirty = 1;
    rateModulated = 0;
    syncOn = 0;
    tempo = 120.0f;
    syncFactor = 1.0f;
    ampBase = 1.0f;
    ampTarget = 1.0f;
    amp = 0.0f;
    level = 1.0f;
    ramp = 0.0;
    rampLow = -1.0;
    triangle = 0.0;
    rising = 0;
    squareValue = 1.0f;
    recalcOnWrap = 0;
    sinePhase = 0.0f;
    holdCounter = 0;
    seed = 0;
    holdValue = 0.0f;
    cycleStart = 0;
    cycleBlocks = 0;
    sineCount = rampCount = squareCount = sawCount = triangleCount = holdCount = 0;
    sawSign = 1.0f;
    sawUnipolar = squareUnipolar = 0;
    for (auto& port : outputs)
    {
        forgetPort(port);
        port.kind = kOutputControl;
    }
    active = 0;
    totalUsers = 0;
    amplitudeRoutes.clear();
    rateRoutes.clear();
    unusedRoutes.clear();
    if (voiceLists != nullptr)
        for (int v = 0; v < kVoiceCount; ++v)
        {
            voiceLists->amplitude[v].clear();
            voiceLists->rate[v].clear();
        }
    sineValue = sawValue = squareOut = triangleOut = 0.0f;
    recomputeSlopes();
    updateRate();
}

void CLfo::updateRate() noexcept
{
    // Weight of one 32-sample step with an 8 ms time constant: at 48 samples per ms it is 1 -
    // exp(-32 / 384), about 0.08.
    ampSmooth = 1.0f - std::exp(-32.0f / (kAmpSmoothMs * rates->samplesPerMs));
}

// Saw, square and triangle share one ramp, so each also raises rampCount. kSum raises no waveform
// count and adds up only shapes switched on elsewhere.
ModuleOutput* CLfo::acquireOutput(int port) noexcept
{
    ++totalUsers;
    active = 1;
    switch (port)
    {
    case kSine:
        ++sineCount;
        break;
    case kSquare:
        ++rampCount;
        ++squareCount;
        break;
    case kSaw:
        ++rampCount;
        ++sawCount;
        break;
    case kTriangle:
        ++rampCount;
        ++triangleCount;
        break;
    case kSum:
        break;
    default:
        return nullptr; // counts a user only
    }
    return outputs[port].acquire(pool, true);
}

void CLfo::releaseOutput(int port) noexcept
{
    // Stops at zero because setWaveformSwitches() can clear a count while its port is still
    // acquired.
    auto dec = [](int& c) { c = c > 0 ? c - 1 : 0; };
    switch (port)
    {
    case kSine:
        dec(sineCount);
        break;
    case kSquare:
        dec(rampCount);
        dec(squareCount);
        break;
    case kSaw:
        dec(rampCount);
        dec(sawCount);
        break;
    case kTriangle:
        dec(rampCount);
        dec(triangleCount);
        break;
    default:
        break;
    }
    if (port == kSine || port == kSquare || port == kSaw || port == kTriangle || port == kSum)
        outputs[port].release(pool);
    dec(totalUsers);
    if (totalUsers == 0)
        active = 0;
}

RouteList<CLfo::kListSlots>* CLfo::listFor(int list, int voice) noexcept
{
    // A negative voice selects the module's own lists. Where no list exists, addRoute() returns 1
    // and the other route calls do nothing.
    if (voice >= kVoiceCount || (voice >= 0 && voiceLists == nullptr))
        return nullptr;
    switch (list)
    {
    case kAmplitudeList:
        return voice >= 0 ? &voiceLists->amplitude[voice] : &amplitudeRoutes;
    case kRateList:
        return voice >= 0 ? &voiceLists->rate[voice] : &rateRoutes;
    case kUnusedList:
        return &unusedRoutes;
    default:
        return nullptr;
    }
}

int CLfo::addRoute(int list, int id, ModuleOutput* source, int voice) noexcept
{
    auto* l = listFor(list, voice);
    return l != nullptr ? l->add(id, source) : 1;
}

void CLfo::removeRoute(int list, int id, int voice) noexcept
{
    if (auto* l = listFor(list, voice))
        l->remove(id);
}

void CLfo::setRouteAmount(int list, int id, float amount, int voice) noexcept
{
    if (auto* l = listFor(list, voice))
        l->setAmountAll(id, amount);
}

void CLfo::setRate(float hz) noexcept
{
    // The ramp runs twice per period of rate, so halving gives the ramp shapes the hz asked for: 5
    // is stored as 2.5 and yields a 5 Hz saw.
    const float half = hz * 0.5f;
    freeRate = half < kMinFreeRate ? kMinFreeRate : half;
    rateDirty = 1;
}

void CLfo::setSync(int on, float bpm) noexcept
{
    syncOn = on;
    tempo = bpm;
    rateDirty = 1;
}

void CLfo::setSyncFactor(float factor) noexcept
{
    syncFactor = factor;
    rateDirty = 1;
}

void CLfo::setWaveformSwitches(int saw, int square, int tri, int sampleHold,
                               float sawPolarity) noexcept
{
    sawCount = saw;
    squareCount = square;
    triangleCount = tri;
    holdCount = sampleHold;
    rampCount = (saw != 0 || square != 0 || tri != 0) ? 1 : 0;
    sawSign = sawPolarity < 0.0f ? -1.0f : 1.0f;
    // The sample and hold starts over: a value held under the earlier waveforms (and their
    // amplitude) must not enter the sum of the new ones until the next hold period.
    holdCounter = 0;
    holdValue = 0.0f;
}

float CLfo::sum(const RouteList<kListSlots>& list) noexcept
{
    float s = 0.0f;
    for (int i = 0; i < list.count; ++i)
    {
        const Route& r = list.routes[i];
        if (r.source != nullptr)
            s += r.amount * r.source->first();
    }
    return s;
}

void CLfo::fill(ModuleOutput& port, float v) noexcept
{
    if (port.used && port.data != nullptr)
        for (int i = 0; i < kBlockSize; ++i)
            port.data[i] = v;
}

void CLfo::recomputeSlopes() noexcept
{
    // The triangle climbs until the falling ramp passes rampThreshold. At rate 0.1, period 10 and
    // duty 0.5 both slopes are 0.4 per second and the threshold is 2 - 10 * 0.4 * 0.5 = 0. This
    // needs period to be 1 / rate and duty to lie strictly between 0 and 1.
    slopeDown = 2.0 * rate / (1.0 - duty);
    slopeUp = 2.0 * rate / duty;
    rampLow = -1.0;
    rampThreshold = 2.0 - static_cast<double>(period) * slopeDown * duty;
}

void CLfo::render(int voice) noexcept
{
    if (active == 0)
    {
        for (auto& port : outputs)
            port.dirty = false;
        return;
    }

    const bool perVoice = voice >= 0 && voice < kVoiceCount && voiceLists != nullptr;
    ampTarget = ampBase + sum(amplitudeRoutes);
    float rateMod = sum(rateRoutes);
    if (perVoice)
    {
        ampTarget += sum(voiceLists->amplitude[voice]);
        rateMod += sum(voiceLists->rate[voice]);
    }

    // Closes a fixed share of the gap per block. Negative results are cut to zero as well, so
    // modulation can silence the shapes but not invert them.
    amp -= (amp - ampTarget) * ampSmooth;
    if (amp < kTinyAmp)
        amp = 0.0f;

    float base = freeRate;
    // A positive factor multiplies the beat rate, a negative one divides it: at 120 bpm, 2 gives 4
    // and -2 gives 1.
    if (syncOn != 0)
        base = syncFactor >= 0.0f ? tempo * syncFactor / 60.0f : -tempo / (60.0f * syncFactor);
    if (rateMod != 0.0f || (perVoice && voiceLists->rate[voice].count > 0))
    {
        // Modulation is exponential: a sum of 0.125 doubles the rate and -0.125 halves it.
        rate = base * std::pow(kRateModBase, rateMod);
        rateDirty = 1;
        period = 1.0f / rate;
        rateModulated = 1;
    }
    else if (rateDirty != 0 || rateModulated != 0)
    {
        // The first block without modulation returns to the base rate; the modulated rate
        // would otherwise stick until a setter marked the rate again.
        rate = base;
        period = 1.0f / rate;
        rateDirty = 1;
        rateModulated = 0;
    }
    if (rate > kMaxRate)
    {
        rate = kMaxRate;
        period = 1.0f / kMaxRate;
    }

    if (rateDirty != 0)
    {
        rateDirty = 0;
        recomputeSlopes();
    }

    if (++cycleBlocks > kCycleBlocksWrap)
        cycleBlocks = 0;

    const float bt = 32.0f * rates->invSampleRate;

    if (holdCount != 0)
    {
        // The limit is half a period of rate in blocks, the pace of the ramp: at 48000 Hz and rate
        // 1 it is 48000 / 64 = 750 blocks, or 0.5 s.
        if (static_cast<float>(holdCounter) >= rates->sampleRate / (64.0f * rate))
        {
            // Unsigned arithmetic lets the product wrap without signed overflow. From seed 0 the
            // first draw is 907633515, about 0.42 after scaling; amp is fixed into the held value
            // until the next draw.
            seed = static_cast<int32_t>(static_cast<uint32_t>(seed) * 196314165u + 907633515u);
            holdCounter = 0;
            holdValue = static_cast<float>(seed) * amp * kSeedToUnit;
        }
        else
        {
            ++holdCounter;
        }
    }

    if (sineCount != 0)
    {
        const float inc = rate * bt * kSineTableLength;
        sinePhase += inc;
        if (sinePhase >= kSineTableLength)
            sinePhase -= kSineTableLength * std::floor(sinePhase / kSineTableLength);
        // After a wrap the phase is smaller than the step just added, which marks a new cycle.
        if (sinePhase < inc)
        {
            cycleStart = 1;
            cycleBlocks = 0;
        }
        int i = static_cast<int>(sinePhase);
        if (i > kSineTableSize - 2)
            i = kSineTableSize - 2;
        const float f = sinePhase - static_cast<float>(i);
        const float* S = sineTable();
        sineValue = ((1.0f - f) * S[i] + f * S[i + 1]) * level * amp;
        fill(outputs[kSine], sineValue);
    }

    if (rampCount != 0)
    {
        ramp -= slopeDown * bt;
        // The ramp falls in both states. Here the triangle follows it down; below -1 the ramp
        // jumps up by 2 and keeps its overshoot (-1.03 becomes 0.97), so no time is lost, while
        // the triangle stays at the bottom and starts to climb.
        if (rising == 0)
        {
            triangle = ramp;
            if (ramp < rampLow)
            {
                squareValue = 0.0f;
                cycleStart = 1;
                cycleBlocks = 0;
                rising = 1;
                ramp += 2.0;
                if (recalcOnWrap != 0)
                {
                    recalcOnWrap = 0;
                    recomputeSlopes();
                }
            }
        }
        else
        {
            triangle += slopeUp * bt;
            if (ramp < rampThreshold)
            {
                rising = 0;
                squareValue = 1.0f;
                // Puts the triangle back on the ramp, so errors from the climb do not add up over
                // the cycles.
                triangle = ramp;
            }
        }

        const float r = static_cast<float>(ramp);
        if (sawCount != 0)
        {
            // Unipolar output spans 0 to amp at level 1; a lower level narrows it around the
            // middle, so 0.5 gives 0.25 to 0.75 of amp.
            sawValue = sawUnipolar != 0 ? (level * r * sawSign + 1.0f) * amp * 0.5f
                                        : level * amp * r * sawSign;
            fill(outputs[kSaw], sawValue);
        }
        if (squareCount != 0)
        {
            squareOut = squareUnipolar != 0 ? level * squareValue * amp
                                            : (squareValue - 0.5f) * level * amp * 2.0f;
            fill(outputs[kSquare], squareOut);
        }
        if (triangleCount != 0)
        {
            // At duty 0.5 the triangle moves between about -1 and 0, so adding 0.5 centres it:
            // level 1 and amp 1 give about -0.4 to 0.4.
            triangleOut = (level * static_cast<float>(triangle) + 0.5f) * amp * 0.8f;
            fill(outputs[kTriangle], triangleOut);
        }
    }

    if (outputs[kSum].used)
    {
        float s = 0.0f;
        // The counts decide here, not the ports, so a shape enabled by setWaveformSwitches()
        // enters the sum even if its own port has no user.
        if (sineCount != 0)
            s += sineValue;
        if (sawCount != 0)
            s += sawValue;
        if (squareCount != 0)
            s += squareOut;
        if (triangleCount != 0)
            s += triangleOut;
        if (holdCount != 0)
            s += holdValue;
        fill(outputs[kSum], s);
    }
}
} // namespace dovrel
