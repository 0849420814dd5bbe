/*
 * Blends four wave inputs into one audio block according to a point (x, y) in the unit square. In
 * render(), gate edges start or release an envelope that walks the point through stored positions,
 * routes then push it aside, the raw result goes to the X and Y outputs, and a smoothed copy sets
 * the four weights. startEnvelope(), release() and stepEnvelope() share the progress kept in state
 * and segmentSamples. Nothing moves, X and Y included, while the audio output has no user.
 */
#include "engines/dovrel/synth/CMixerQX.h"
#include "engines/shared/VectorClones.h"

#include <algorithm>
#include <cmath>

namespace dovrel
{

namespace
{
constexpr float kSmoothMs = 5.0f;
constexpr float kSnap = 1e-8f;
// The diagonal push: a rotation by -0.785375 rad scaled by sqrt 2.
constexpr float kDiagC = 1.000023f;
constexpr float kDiagS = -0.999977f;

// Both tables are indexed by the loop mode. Modes 0 to 3 hold at point 3 or run forward again from
// point 0, 1 or 2; modes 4 to 6 run backwards and turn at point 0, 1 or 2.
constexpr int kNextAfterThird[7] = {CMixerQX::kHold3,    CMixerQX::kForward1, CMixerQX::kForward2,
                                    CMixerQX::kForward3, CMixerQX::kBack3,    CMixerQX::kBack3,
                                    CMixerQX::kBack3};
constexpr int kTurningState[7] = {CMixerQX::kHold3, CMixerQX::kHold3, CMixerQX::kHold3,
                                  CMixerQX::kHold3, CMixerQX::kBack1, CMixerQX::kBack2,
                                  CMixerQX::kBack3};
// Index 0 gives -1, which the upward-counting passes never matches, so the loop runs without end.
constexpr int kRepeatCounts[8] = {-1, 1, 2, 3, 4, 5, 6, 7};

// The pool is rebuilt at every start without asking who holds blocks: forget ours.
void forgetPort(ModuleOutput& port) noexcept
{
    port.clear();
    port.data = nullptr;
    port.useCount = 0;
    port.used = false;
    port.dirty = false;
}

float clamp01(float v) noexcept
{
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}
} // namespace

// Points, times, pad and loop settings survive this call, while routes, wave inputs, their gains
// and the gate source are reset and have to be set again. X and Y take their blocks here, so
// acquireOutput() hands them out without counting a use.
void CMixerQX::init(BlockPool* newPool, const DovrelRate* engineRate) noexcept
{
    pool = newPool;
    rates = engineRate;
    altRelease = 0;
    holdRelease = 0;
    releasePending = 0;
    for (int i = 0; i < kWaveInputs; ++i)
    {
        waveSource[i] = nullptr;
        wavePresent[i] = 0;
        waveGain[i] = 1.0f;
    }
    presentCount = 0;

    forgetPort(xOut);
    forgetPort(yOut);
    forgetPort(audioOut);
    xOut.kind = kOutputScalar;
    yOut.kind = kOutputScalar;
    audioOut.kind = kOutputAudio;
    xOut.acquire(pool, true);
    yOut.acquire(pool, true);

    updateRate();
    xRoutes.clear();
    yRoutes.clear();
    smoothX = smoothY = 0.0f;
    gateSource = nullptr;

    // A defined envelope state before the first gate: holding at the start point as set (the
    // origin follows the pad until a gate starts the envelope), so that the first blocks after
    // a start do not depend on what the module did before.
    gateState = 0;
    envelopeStarted = 0;
    state = kHold0;
    passes = 0;
    segmentSamples = 0;
    originX = padX;
    originY = padY;
    for (int k = 0; k < kPoints; ++k)
    {
        effX[k] = pointX[k];
        effY[k] = pointY[k];
    }
    releaseFromX = releaseFromY = 0.0f;
    posX = posY = 0.0f;
}

void CMixerQX::updateRate() noexcept
{
    // At 48 samples per ms this is 1 - exp(-32 / 240), so about 0.125 of the remaining distance is
    // covered per block.
    smoothCoef = 1.0f - std::exp(-32.0f / (kSmoothMs * rates->samplesPerMs));
}

ModuleOutput* CMixerQX::acquireOutput(int port) noexcept
{
    switch (port)
    {
    case kX:
        return &xOut;
    case kY:
        return &yOut;
    default:
        return audioOut.acquire(pool, true);
    }
}

void CMixerQX::releaseOutput(int port) noexcept
{
    if (port == kAudio)
        audioOut.release(pool);
}

const ModuleOutput& CMixerQX::getOutput(int port) const noexcept
{
    return port == kX ? xOut : (port == kY ? yOut : audioOut);
}

void CMixerQX::connectWave(int index, const ModuleOutput* source) noexcept
{
    // An index out of range falls back to input 0. Connecting an input again swaps its source
    // without counting it twice.
    if (index < 0 || index >= kWaveInputs)
        index = 0;
    waveSource[index] = source;
    if (wavePresent[index] == 0)
        ++presentCount;
    wavePresent[index] = 1;
}

void CMixerQX::disconnectWave(int index) noexcept
{
    if (index < 0 || index >= kWaveInputs)
        index = 0;
    if (wavePresent[index] != 0)
        --presentCount;
    // The source pointer stays behind; render() checks wavePresent before it reads a source.
    wavePresent[index] = 0;
}

void CMixerQX::setWaveGain(int index, float gain) noexcept
{
    if (index < 0 || index >= kWaveInputs)
        index = 0;
    waveGain[index] = gain;
}

int CMixerQX::addRoute(int list, int id, ModuleOutput* source) noexcept
{
    if (list == kXList)
        return xRoutes.add(id, source);
    if (list == kYList)
        return yRoutes.add(id, source);
    return 1;
}

void CMixerQX::removeRoute(int list, int id) noexcept
{
    if (list == kXList)
        xRoutes.remove(id);
    else if (list == kYList)
        yRoutes.remove(id);
}

void CMixerQX::setRouteAmount(int list, int id, float amount) noexcept
{
    if (list == kXList)
        xRoutes.setAmountAll(id, amount);
    else if (list == kYList)
        yRoutes.setAmountAll(id, amount);
}

void CMixerQX::setPoint(int k, float x, float y) noexcept
{
    setPointX(k, x);
    setPointY(k, y);
}

void CMixerQX::setPointX(int k, float x) noexcept
{
    if (k >= 0 && k < kPoints)
        pointX[k] = x;
}

void CMixerQX::setPointY(int k, float y) noexcept
{
    if (k >= 0 && k < kPoints)
        pointY[k] = y;
}

void CMixerQX::setTime(int k, float ms) noexcept
{
    switch (k)
    {
    case 1:
        time1 = ms;
        break;
    case 2:
        time2 = ms;
        break;
    case 3:
        time3 = ms;
        break;
    case 4:
        time4 = ms;
        break;
    case 5:
        time4Alt = ms;
        break;
    default:
        break;
    }
}

void CMixerQX::setLoopMode(int mode) noexcept
{
    loopMode = std::clamp(mode, 0, 6);
}

void CMixerQX::setRepeatIndex(int index) noexcept
{
    repeatIndex = std::clamp(index, 0, 7);
}

void CMixerQX::setHold(int on) noexcept
{
    // Has to be stored before release() runs, or that call would only mark itself as pending
    // again.
    holdRelease = on;
    if (on == 0 && releasePending != 0)
    {
        releasePending = 0;
        release();
    }
}

int CMixerQX::repeatCount() const noexcept
{
    return kRepeatCounts[std::clamp(repeatIndex, 0, 7)];
}

void CMixerQX::startEnvelope() noexcept
{
    originX = padX;
    originY = padY;
    for (int k = 0; k < kPoints; ++k)
    {
        effX[k] = pointX[k];
        effY[k] = pointY[k];
    }
    state = kForward1;
    passes = 0;
    segmentSamples = 0;
    envelopeStarted = 1;
}

void CMixerQX::release() noexcept
{
    if (holdRelease != 0)
    {
        releasePending = 1;
        return;
    }
    segmentSamples = 0;
    // The way to point 4 starts where the position stands now, so a release in mid-segment does
    // not first return to a point.
    releaseFromX = posX;
    releaseFromY = posY;
    state = altRelease != 0 ? kReleaseAlt : kRelease;
}

void CMixerQX::interpolate(int from, int to, float t, float segmentMs) noexcept
{
    // stepEnvelope() calls this only with t below segmentMs, and t is not negative, so the divisor
    // is above zero.
    const float u = t / segmentMs;
    posX = effX[from] + u * (effX[to] - effX[from]);
    posY = effY[from] + u * (effY[to] - effY[from]);
}

// Sets the position for t ms into the current segment and returns false. Once the segment is over
// it moves to the next state instead, takes the segment's length off t and returns true with the
// position untouched: 10.4 ms in a 10 ms segment leaves 0.4 for the next. A segment of 0 ms ends
// at once, before any division.
bool CMixerQX::stepEnvelope(float& t) noexcept
{
    const int loop = std::clamp(loopMode, 0, 6);
    const int count = repeatCount();
    int next = state;
    float segment = 0.0f;

    switch (state)
    {
    case kForward1:
    case kForward2:
    case kForward3:
    {
        segment = state == kForward1 ? time1 : (state == kForward2 ? time2 : time3);
        if (t < segment)
        {
            // The state value itself serves as the index of the start point, so the numbering of
            // the forward states must match the points.
            interpolate(state, state + 1, t, segment);
            return false;
        }
        if (state != kForward3)
        {
            next = state + 1;
        }
        else if (loop < 4 && passes == count)
        {
            // passes does not yet include the pass just finished: in mode 1 with a count of 1 the
            // path runs twice, then holds at point 3.
            next = kHold3;
        }
        else
        {
            ++passes;
            next = kNextAfterThird[loop];
        }
        break;
    }
    case kBack3:
    case kBack2:
    case kBack1:
    {
        // kBack3: point 3 -> 2 over time3; kBack2: 2 -> 1 over time2; kBack1: 1 -> 0 over time1.
        const int from = kBack3 - state + 3;
        segment = from == 3 ? time3 : (from == 2 ? time2 : time1);
        if (t < segment)
        {
            interpolate(from, from - 1, t, segment);
            return false;
        }
        // The forward leg has already raised passes, hence the + 1: with a count of 1 the second
        // way back is the last, and it ends in a hold at the turning point.
        const bool last = passes == count + 1;
        if (state == kBack1)
            next = last ? kHold0 : kForward1;
        else if (kTurningState[loop] == state)
            next = last ? (state == kBack3 ? kHold2 : kHold1)
                        : (state == kBack3 ? kForward3 : kForward2);
        else
            next = state + 1;
        break;
    }
    case kRelease:
    case kReleaseAlt:
    {
        segment = state == kRelease ? time4 : time4Alt;
        if (t < segment)
        {
            const float u = t / segment;
            // render() refreshes effX[4] and effY[4] before each step, so the target still follows
            // the pad during the release.
            posX = releaseFromX + u * (effX[4] - releaseFromX);
            posY = releaseFromY + u * (effY[4] - releaseFromY);
        }
        else
        {
            posX = effX[4];
            posY = effY[4];
        }
        return false;
    }
    default: // holding at point 0..3
    {
        const int point = state - kHold0;
        posX = effX[point];
        posY = effY[point];
        return false;
    }
    }

    state = next;
    segmentSamples = 0;
    t -= segment;
    return true;
}

WAVORIUM_AVX2_CLONES void CMixerQX::render() noexcept
{
    if (audioOut.useCount == 0)
        return;

    alignas(16) float spare[kBlockSize];
    float* out = audioOut.writable(spare);
    std::fill(out, out + kBlockSize, 0.0f);

    if (gateSource != nullptr)
    {
        const float* g = gateSource->read();
        // Four gate values are read per block and their edges act in order. Between 0.1 and 0.4
        // the old state stays: after an off gate, 0.5, 0.2, 0.05 starts at the first value and
        // releases at the third.
        for (int i = 0; i < 4; ++i)
        {
            int on = gateState;
            if (g[i] > 0.4f)
                on = 1;
            else if (g[i] < 0.1f)
                on = 0;
            if (on == gateState)
                continue;
            gateState = on;
            if (on != 0)
                startEnvelope();
            else
                release();
        }
    }

    if (envelopeOn == 0)
    {
        posX = padX;
        posY = padY;
    }
    else
    {
        if (envelopeStarted == 0)
        {
            originX = padX;
            originY = padY;
        }
        for (int k = 0; k < kPoints; ++k)
        {
            // Pad movement since the envelope started shifts every point: origin 0.5 and pad 0.6
            // turn 0.2 into 0.3 and 0.95 into 1. Clamping the points keeps the path between them
            // inside the square.
            effX[k] = clamp01(padX - originX + pointX[k]);
            effY[k] = clamp01(padY - originY + pointY[k]);
        }
        // This block's samples are added only after the step, so a freshly started envelope begins
        // at t = 0, on point 0 itself.
        float t = static_cast<float>(segmentSamples) * rates->invSampleRate * 1000.0f;
        // A change of segment runs the new one with the time left; a second change in the
        // same block leaves the position where the previous block put it.
        if (stepEnvelope(t))
            stepEnvelope(t);
        segmentSamples += kBlockSize;
    }

    float a = 0.0f;
    for (int r = 0; r < xRoutes.count; ++r)
        if (xRoutes.routes[r].source != nullptr)
            a += xRoutes.routes[r].amount * xRoutes.routes[r].source->first();
    float b = 0.0f;
    for (int r = 0; r < yRoutes.count; ++r)
        if (yRoutes.routes[r].source != nullptr)
            b += yRoutes.routes[r].amount * yRoutes.routes[r].source->first();
    // The two route sums push along the two diagonals: from (0.5, 0.5), a = 0.1 leads to about
    // (0.6, 0.6) and b = 0.1 to about (0.6, 0.4).
    posX = clamp01(posX + kDiagC * a - kDiagS * b);
    posY = clamp01(posY + kDiagS * b + kDiagC * a);
    // X and Y carry the position before smoothing, as one value per block.
    if (xOut.data != nullptr)
        xOut.data[0] = posX;
    if (yOut.data != nullptr)
        yOut.data[0] = posY;

    smoothX += (posX - smoothX) * smoothCoef;
    // Ends the approach, which would otherwise go on in ever smaller steps.
    if (std::fabs(posX - smoothX) < kSnap)
        smoothX = posX;
    smoothY += (posY - smoothY) * smoothCoef;
    if (std::fabs(posY - smoothY) < kSnap)
        smoothY = posY;

    const float x = smoothX;
    const float y = smoothY;
    // Inputs 0 to 3 sit at the corners (0, 0), (1, 0), (1, 1) and (0, 1). Before the gains the
    // shares add up to 1: x = 0.25 and y = 0.5 give 0.375, 0.125, 0.125 and 0.375.
    const float weights[kWaveInputs] = {(1.0f - x) * (1.0f - y) * waveGain[0],
                                        x * (1.0f - y) * waveGain[1], x * y * waveGain[2],
                                        (1.0f - x) * y * waveGain[3]};
    for (int w = 0; w < kWaveInputs; ++w)
    {
        if (wavePresent[w] == 0)
            continue;
        const float* in = readPort(waveSource[w]);
        const float gw = weights[w];
        for (int i = 0; i < kBlockSize; ++i)
            out[i] += gw * in[i];
    }
}
} // namespace dovrel
