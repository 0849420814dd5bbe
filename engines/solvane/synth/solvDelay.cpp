/*
 * Delays two channels through separate feedback lines and mixes the result into the caller's
 * buffers. Commands only set targets; process() moves the running values towards them sample by
 * sample and takes a cheaper loop once they have arrived. prepare() must come first, since it
 * computes the smoothing coefficient and allocates the lines. A later rate change resizes the
 * lines only if that allocation succeeded.
 */
#include "engines/solvane/synth/solvDelay.h"
#include "engines/shared/VectorClones.h"

#include "engines/shared/SynthHelpers.h"

#include <cmath>

namespace solvane
{

namespace
{
constexpr float kPreparedRate = 44100.0f;
constexpr float kAllocatedRate = 96000.0f; // the lines' own sizing (samples per ms x 1000)
constexpr float kLineMarginMs = 1.0f;
constexpr float kSettled = 0.0001f;
constexpr float kFadeDone = 0.99f;
} // namespace

int solvDelay::sizeLines(float r) noexcept
{
    // The line reads at most its length less 3 samples; the margin lets the longest time fit.
    const float ms =
        (r > kAllocatedRate ? kLineMs * (r / kAllocatedRate) : kLineMs) + kLineMarginMs;
    if (ms == lineMsAllocated && lineLeft.isAllocated() && lineRight.isAllocated())
        return 0;
    // Zero marks the lines as missing until both succeed. After a failure setSampleRate() does not
    // try again; prepare() does.
    lineMsAllocated = 0.0f;
    if (lineLeft.allocate(r, ms) != 0 || lineRight.allocate(r, ms) != 0)
    {
        lineLeft.release();
        lineRight.release();
        return 1;
    }
    lineLeft.setInterpolation(shared_synth::bxmDelayLine<>::kNearest);
    lineRight.setInterpolation(shared_synth::bxmDelayLine<>::kNearest);
    lineMsAllocated = ms;
    return 0;
}

int solvDelay::prepare()
{
    release();
    // About 0.00753 per sample, so a fade from 0 passes kFadeDone after some 610 samples.
    k = 1.0f - std::exp(-1.0f / (kSmoothingMs * (kPreparedRate * 0.001f)));
    wetTarget = wet = 1.0f;
    feedbackLeft = feedbackLeftTarget = 0.0f;
    feedbackRight = feedbackRightTarget = 0.0f;
    timeLeft = timeLeftTarget = 1000.0f;
    timeRight = timeRightTarget = 1000.0f;
    fade = 1.0f;
    return sizeLines(kPreparedRate);
}

void solvDelay::release() noexcept
{
    lineLeft.release();
    lineRight.release();
    lineMsAllocated = 0.0f;
}

void solvDelay::setSampleRate(float sampleRate) noexcept
{
    if (!(sampleRate > 0.0f))
        return;
    if (lineMsAllocated > 0.0f)
        sizeLines(sampleRate);
    // Needed even after sizeLines(), which returns early when the size is unchanged and then
    // passes no rate on.
    lineLeft.setRate(sampleRate);
    lineRight.setRate(sampleRate);
}

// At 120 bpm a beat is 500 ms: division 0.5 gives 250 ms and -4 gives 125 ms. A tempo of zero
// falls back to timeMs.
float solvDelay::timeOf(const Record& r) noexcept
{
    float t = r.timeMs;
    if (r.tempoSync != 0 && r.tempoBpm != 0.0f)
    {
        const float beat = 60000.0f / r.tempoBpm;
        t = r.division >= 0.0f ? r.division * beat : beat / -r.division;
    }
    // The lines hold 5000 ms; a negative or undefined time reads the newest sample.
    if (!(t > 0.0f))
        return 0.0f;
    return t < kMaxTimeMs ? t : kMaxTimeMs;
}

int solvDelay::command(int code, const Record& r) noexcept
{
    const float feedback = r.feedback < kMaxFeedback ? r.feedback : kMaxFeedback;
    switch (code)
    {
    case kWetCommand:
        wetTarget = r.wet;
        break;
    case kLeftCommand:
        feedbackLeftTarget = feedback;
        timeLeftTarget = timeOf(r);
        break;
    case kRightCommand:
        feedbackRightTarget = feedback;
        timeRightTarget = timeOf(r);
        break;
    default:
        break;
    }
    return 0;
}

void solvDelay::clear() noexcept
{
    lineLeft.clear();
    lineRight.clear();
}

WAVORIUM_AVX2_CLONES void solvDelay::process(float* left, float* right, int count) noexcept
{
    using shared_synth::flushTiny;
    // Times must match exactly, because any difference needs the crossfade; wet and feedback may
    // be within kSettled and are then snapped.
    if (std::fabs(wet - wetTarget) <= kSettled && timeLeftTarget == timeLeft &&
        timeRightTarget == timeRight && std::fabs(feedbackLeft - feedbackLeftTarget) <= kSettled &&
        std::fabs(feedbackRight - feedbackRightTarget) <= kSettled)
    {
        wet = wetTarget;
        feedbackLeft = feedbackLeftTarget;
        feedbackRight = feedbackRightTarget;
        for (int j = 0; j < count; ++j)
        {
            const float dL = lineLeft.read(timeLeft);
            const float dR = lineRight.read(timeRight);
            // The push comes before the mix because left[j] is still the dry input here and is
            // overwritten below.
            lineLeft.push(flushTiny(dL * feedbackLeft + left[j]));
            lineRight.push(flushTiny(dR * feedbackRight + right[j]));
            left[j] = wet * dL + (1.0f - wet) * left[j];
            right[j] = wet * dR + (1.0f - wet) * right[j];
        }
        return;
    }
    // A fade already under way continues from its position. If only wet or feedback changed, both
    // taps read the same time and the blend has no effect.
    if (fade == 1.0f)
        fade = 0.0f;
    for (int j = 0; j < count; ++j)
    {
        wet = wet - (wet - wetTarget) * k;
        feedbackLeft = feedbackLeft - (feedbackLeft - feedbackLeftTarget) * k;
        feedbackRight = feedbackRight - (feedbackRight - feedbackRightTarget) * k;
        fade = fade - (fade - 1.0f) * k;
        const float dL =
            fade * lineLeft.read(timeLeftTarget) + (1.0f - fade) * lineLeft.read(timeLeft);
        const float dR =
            fade * lineRight.read(timeRightTarget) + (1.0f - fade) * lineRight.read(timeRight);
        lineLeft.push(flushTiny(dL * feedbackLeft + left[j]));
        lineRight.push(flushTiny(dR * feedbackRight + right[j]));
        left[j] = wet * dL + (1.0f - wet) * left[j];
        right[j] = wet * dR + (1.0f - wet) * right[j];
    }
    // Tested once per block: until the fade is done the old times must stay, as the next block
    // still reads both taps.
    if (fade > kFadeDone)
    {
        fade = 1.0f;
        timeLeft = timeLeftTarget;
        timeRight = timeRightTarget;
    }
}

} // namespace solvane
