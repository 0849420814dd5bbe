/*
 * Runs two delay lines that feed themselves and each other, and adds the delayed signal to the
 * caller's buffers. The settings call turns decibels, milliseconds or tempo ratios into gain
 * targets and times; process glides the gains and uses the times directly. Mono and stereo input
 * share that one loop.
 */
#include "engines/brex/synth/units/BrexStereoDelay.h"

#include <algorithm>
#include <cmath>

namespace brex
{

namespace
{
float fromDb(float dB) noexcept
{
    return static_cast<float>(std::pow(10.0, dB / 20.0));
}

float flush(float x) noexcept
{
    return shared_synth::flushTiny(x);
}
} // namespace

int BrexStereoDelay::construct(float rate)
{
    release();
    // Milliseconds at the line's 96 samples per ms: 3000 ms at the highest rate.
    const float room = kMaxTimeMs * kHighestRate / 96000.0f;
    if (line1_.allocate(rate, room) != 0 || line2_.allocate(rate, room) != 0)
    {
        // If the second line fails, the first is freed too, so a failed construct keeps no memory.
        release();
        return 1;
    }
    line1_.setInterpolation(shared_synth::bxmDelayLine<>::kNearest);
    line2_.setInterpolation(shared_synth::bxmDelayLine<>::kNearest);
    wet_ = fbL_ = fbR_ = cross1_ = cross2_ = Glide{};
    timeL_ = timeR_ = 1000.0f;
    setSampleRate(rate);
    return 0;
}

void BrexStereoDelay::release() noexcept
{
    line1_.release();
    line2_.release();
}

void BrexStereoDelay::clear() noexcept
{
    line1_.clear();
    line2_.clear();
}

void BrexStereoDelay::setSampleRate(float rate) noexcept
{
    // A time constant of 3 microseconds: at 44100 Hz the factor is about 0.9995, so a gain
    // practically arrives within one sample.
    k_ = static_cast<float>(1.0 - std::exp(-1.0 / (rate * 0.000003)));
    line1_.setRate(rate);
    line2_.setRate(rate);
}

int BrexStereoDelay::settings(const Record& r) noexcept
{
    wet_.target = fromDb(r.wetDb);
    fbL_.target = std::min(fromDb(r.feedbackLeftDb), kMaxFeedback);
    fbR_.target = std::min(fromDb(r.feedbackRightDb), kMaxFeedback);
    cross1_.target = fromDb(r.cross1Db);
    cross2_.target = fromDb(r.cross2Db);
    // Feedback has priority and the cross gain gets what remains: -6 dB feedback is 0.501, so a 0
    // dB cross gain drops to 0.489. Both gains feed the same line, so their sum bounds what
    // returns to it.
    if (fbL_.target + cross1_.target > kMaxFeedback)
        cross1_.target = kMaxFeedback - fbL_.target;
    if (fbR_.target + cross2_.target > kMaxFeedback)
        cross2_.target = kMaxFeedback - fbR_.target;
    float left = r.timeLeftMs;
    float right = r.timeRightMs;
    if (r.tempoSync && r.tempo != 0.0f)
    {
        // At tempo 120 a beat is 500 ms; ratio 2 gives 1000 ms, -4 gives 125 ms and 0 one beat. A
        // tempo of 0 falls back to the millisecond times.
        const float beat = 60000.0f / r.tempo;
        const auto timed = [beat](int ratio)
        { return ratio > 0 ? beat * ratio : (ratio < 0 ? beat / -ratio : beat); };
        left = timed(r.ratioLeft);
        right = timed(r.ratioRight);
    }
    timeL_ = std::min(std::max(left, 0.0f), kMaxTimeMs);
    timeR_ = std::min(std::max(right, 0.0f), kMaxTimeMs);
    return 0;
}

void BrexStereoDelay::processMono(const float* in, float* left, float* right, int n) noexcept
{
    process(in, in, left, right, n);
}

void BrexStereoDelay::processStereo(const float* inLeft, const float* inRight, float* left,
                                    float* right, int n) noexcept
{
    process(inLeft, inRight, left, right, n);
}

void BrexStereoDelay::process(const float* inLeft, const float* inRight, float* left, float* right,
                              int n) noexcept
{
    Glide* all[] = {&wet_, &fbL_, &fbR_, &cross1_, &cross2_};
    bool settled = true;
    for (Glide* g : all)
        settled = settled && std::fabs(g->current - g->target) <= 0.0001f;
    // Snapping removes the last 0.0001 of difference, so the sample loop can skip the glides for
    // the whole block.
    if (settled)
        for (Glide* g : all)
            g->current = g->target;
    for (int i = 0; i < n; ++i)
    {
        if (!settled)
            for (Glide* g : all)
                g->current = flush(g->current + (g->target - g->current) * k_);
        // Both lines are read before either is pushed, so the cross-feedback uses outputs of the
        // same moment on both sides.
        const float a = line1_.read(timeL_);
        const float b = line2_.read(timeR_);
        // In place (stereo form): the inputs are read before the outputs are added to.
        const float u1 = flush(inLeft[i] + a * fbL_.current);
        const float u2 = flush(inRight[i] + b * fbR_.current);
        line1_.push(u1 + b * cross1_.current);
        line2_.push(u2 + a * cross2_.current);
        // Added, not assigned, so the buffers must hold valid samples on entry.
        left[i] += a * wet_.current;
        right[i] += b * wet_.current;
    }
}

} // namespace brex
