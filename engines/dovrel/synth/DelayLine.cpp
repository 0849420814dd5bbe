#include "engines/dovrel/synth/DelayLine.h"

#include "engines/dovrel/synth/DovrelModule.h"
#include "engines/shared/RingSpan.h"

#include <algorithm>
#include <cmath>

namespace dovrel
{

namespace
{
constexpr float kSmoothingMs = 3.0f;
constexpr float kInitialTimeMs = 1000.0f;
constexpr float kSettle = 0.0001f;
constexpr float kFadeDone = 0.99f;
constexpr float kMsPerMinute = 60000.0f;
// The rate the sounds' echo times were set by ear at, and its samples per ms as the line
// computes them there (one float step above the literal 44.1).
constexpr float kDesignRate = 44100.0f;
constexpr float kDesignSamplesPerMs = kDesignRate * 0.001f;
} // namespace

void DelayLine::updateRate() noexcept
{
    samplesPerMs = sampleRate * 0.001f;
    smoothing = 1.0f - std::exp(-1.0f / (kSmoothingMs * samplesPerMs));
    longestTimeMs = static_cast<float>(kLength) / samplesPerMs;
}

int DelayLine::samplesFor(float ms) const noexcept
{
    // The sounds were voiced at 44.1 kHz, where an echo comes trunc(ms x 44.1) + 1 samples
    // late: the read sits one sample behind the last write. At any other rate the echo comes
    // as many seconds late, to the nearest sample, so that a short delay combs a held note at
    // the same frequencies and its repeats sum to the same level at every rate; the read is one
    // sample less than that lateness. At 44.1 kHz this is trunc(ms x 44.1) exactly. The
    // longest read, kLength - 1, lands on the oldest sample the ring holds (an echo kLength
    // samples late); kLength would land on the newest.
    const double designed = std::floor(std::max(0.0f, ms) * kDesignSamplesPerMs);
    const double late = std::round((designed + 1.0) * static_cast<double>(sampleRate) /
                                   static_cast<double>(kDesignRate));
    return static_cast<int>(std::clamp(late - 1.0, 0.0, static_cast<double>(kLength - 1)));
}

int DelayLine::init(float rate)
{
    release();
    sampleRate = rate;
    updateRate();

    // Untouched zero pages: a ring that never sounds costs no start-up time and stays out of
    // resident memory.
    if (!storage.allocate(kLength))
        return 1;
    buffer = storage.get();
    zeroedAt = 0;
    storedSinceZeroed = 0;
    clearPending.store(0, std::memory_order_relaxed);
    lastWritten = 0;
    nextWrite = 0;

    wetTarget = 1.0f;
    wet = 1.0f;
    feedbackTarget = 0.0f;
    feedback = 0.0f;
    requestedTime = kInitialTimeMs;
    timeTarget = kInitialTimeMs;
    time = kInitialTimeMs;
    delayTarget = samplesFor(kInitialTimeMs);
    delay = delayTarget;
    position = 1.0f;
    return 0;
}

void DelayLine::release() noexcept
{
    buffer = nullptr;
    storage.release();
}

void DelayLine::setSampleRate(float rate) noexcept
{
    if (!(rate > 0.0f) || !std::isfinite(rate))
        return;
    sampleRate = rate;
    updateRate();
    timeTarget = std::min(requestedTime, longestTimeMs);
    time = std::min(time, longestTimeMs);
    delayTarget = samplesFor(timeTarget);
    delay = samplesFor(time);
}

void DelayLine::setTime(bool synchronised, float value, float tempo) noexcept
{
    if (!std::isfinite(value))
        return;
    float ms = requestedTime;
    if (!synchronised)
    {
        ms = value;
    }
    else if (tempo > 0.0f && std::isfinite(tempo))
    {
        const float beat = kMsPerMinute / tempo;
        ms = value >= 0.0f ? beat * value : beat / -value;
    }
    requestedTime = std::max(0.0f, ms);
    const float limited = std::min(requestedTime, longestTimeMs);
    delayTarget = samplesFor(limited);
    timeTarget = limited;
}

void DelayLine::setFeedback(float value) noexcept
{
    feedbackTarget = std::isfinite(value) ? std::clamp(value, -kMaxFeedback, kMaxFeedback) : 0.0f;
}

void DelayLine::setWet(float value) noexcept
{
    if (std::isfinite(value))
        wetTarget = value;
}

void DelayLine::clearIfRequested() noexcept
{
    if (buffer == nullptr || clearPending.exchange(0, std::memory_order_acquire) == 0)
        return;
    // Only what the blocks stored since the last zeroing is zeroed: the rest of the ring is
    // zero still, and writing it would fault its pages in (a megabyte, at a preset change).
    shared_synth::zeroRingSpan(buffer, kLength, zeroedAt, storedSinceZeroed);
    zeroedAt = nextWrite;
    storedSinceZeroed = 0;
}

void DelayLine::process(float* x) noexcept
{
    if (buffer == nullptr)
        return;
    clearIfRequested();
    storedSinceZeroed = std::min(storedSinceZeroed + kBlockSize, kLength);

    const float wetT = wetTarget;
    const float feedbackT = feedbackTarget;
    const float timeT = timeTarget;
    const int delayT = delayTarget;
    int last = lastWritten;
    int next = nextWrite;

    if (std::abs(wet - wetT) <= kSettle && time == timeT &&
        std::abs(feedback - feedbackT) <= kSettle)
    {
        wet = wetT;
        feedback = feedbackT;
        const float w = wet;
        const float fb = feedback;
        const int d = delay;
        for (int i = 0; i < kBlockSize; ++i)
        {
            const float tap = buffer[(last - d) & kMask];
            buffer[next] = flushTiny(tap * fb + x[i]);
            last = next;
            next = (next + 1) & kMask;
            x[i] = tap * w + (1.0f - w) * x[i];
        }
    }
    else
    {
        if (position == 1.0f)
            position = 0.0f;
        const float k = smoothing;
        const int d = delay;
        for (int i = 0; i < kBlockSize; ++i)
        {
            wet -= (wet - wetT) * k;
            feedback -= (feedback - feedbackT) * k;
            position -= (position - 1.0f) * k;
            const float tap = (1.0f - position) * buffer[(last - d) & kMask] +
                              position * buffer[(last - delayT) & kMask];
            buffer[next] = flushTiny(feedback * tap + x[i]);
            last = next;
            next = (next + 1) & kMask;
            x[i] = tap * wet + (1.0f - wet) * x[i];
        }
        if (position > kFadeDone)
        {
            // The fade ends on the position it went to. The time is taken over only when it
            // matches that position: a setter caught between its two writes leaves the time
            // as it was, and the next block fades on to the target it sees then.
            position = 1.0f;
            delay = delayT;
            if (samplesFor(timeT) == delayT)
                time = timeT;
        }
    }
    lastWritten = last;
    nextWrite = next;
}
} // namespace dovrel
