#pragma once

// One channel of Dovrel's stereo delay: a feedback delay line over a 2^18-sample ring, run in
// place on 32-sample blocks after the chorus. The engine holds one for each channel; they
// share nothing.
//
// A time is free (milliseconds) or synchronised to the host tempo (a factor: positive values
// multiply the beat, negative ones divide it). A time change cross-fades from the old read
// position to the new one with a 3 ms one-pole, and the new time takes over once the fade is
// nearly complete at a block end; wet and feedback glide with the same constant. An echo
// comes as late at every rate as it does at 44.1 kHz, the rate the sounds were voiced at (to
// the nearest sample of the running rate).
//
// Threads: process runs on the audio thread. setTime, setFeedback and setWet come from the
// parameter thread and write single-word targets. A clear of the ring is only requested from
// there (requestClear); the line performs it itself at the start of the next block it
// processes, so the whole-ring write never overlaps a render. init, release, setSampleRate and
// clearIfRequested run while no render is in progress (preparation, teardown, the owner's busy
// window of a rate change or a preset load).

#include "engines/shared/ZeroedArray.h"

#include <atomic>

namespace dovrel
{

class DelayLine
{
public:
    static constexpr int kLength = 262144;
    static constexpr int kMask = kLength - 1;
    // Feedback is kept inside the unit circle in both directions: a negative loop gain beyond
    // 1 grows as surely as a positive one.
    static constexpr float kMaxFeedback = 0.99f;

    DelayLine() = default;
    ~DelayLine() { release(); }
    DelayLine(const DelayLine&) = delete;
    DelayLine& operator=(const DelayLine&) = delete;

    // At the engine's rate (Hz): allocates and zeroes the ring; 1000 ms, fully wet, no feedback.
    // 0 on success, 1 when the ring could not be allocated.
    int init(float rate);
    void release() noexcept;
    // Re-rates the smoothing and the delays in samples from the new rate (Hz), keeping every time
    // in milliseconds (a time limited at one rate is restored when a later rate allows it).
    void setSampleRate(float rate) noexcept;

    // Free (synchronised false): value in ms. Synchronised: value is the tempo factor and
    // tempo the beats per minute; with no tempo (0) the time stays as it was. Limited to the
    // longest time the ring holds.
    void setTime(bool synchronised, float value, float tempo) noexcept;
    // Limited to +-0.99.
    void setFeedback(float value) noexcept;
    // 0 dry .. 1 wet.
    void setWet(float value) noexcept;
    // The ring is zeroed at the start of the next processed block.
    void requestClear() noexcept { clearPending.store(1, std::memory_order_release); }
    // A requested clear done now. The line's own block does it first; the owner calls it
    // where no block can be under way (its busy window), so that the write of up to a
    // megabyte lands there and not in the render.
    void clearIfRequested() noexcept;

    // 32 samples in place.
    void process(float* block) noexcept;

    // State, for the owner and the tests.
    bool isReady() const noexcept { return buffer != nullptr; }
    bool isClearPending() const noexcept
    {
        return clearPending.load(std::memory_order_acquire) != 0;
    }
    float getSamplesPerMs() const noexcept { return samplesPerMs; }
    float getSmoothingCoefficient() const noexcept { return smoothing; }
    float getLongestTimeMs() const noexcept { return longestTimeMs; }
    float getTimeMs() const noexcept { return time; }
    float getTimeTargetMs() const noexcept { return timeTarget; }
    int getDelaySamples() const noexcept { return delay; }
    int getDelayTargetSamples() const noexcept { return delayTarget; }
    float getFeedback() const noexcept { return feedback; }
    float getFeedbackTarget() const noexcept { return feedbackTarget; }
    float getWet() const noexcept { return wet; }
    float getWetTarget() const noexcept { return wetTarget; }
    float getCrossfadePosition() const noexcept { return position; }

private:
    void updateRate() noexcept;
    int samplesFor(float ms) const noexcept;

    float sampleRate = 44100.0f;
    float samplesPerMs = 44.1f;
    float smoothing = 0.0f;

    shared_synth::ZeroedArray<float> storage;
    float* buffer = nullptr;   // storage's samples while allocated
    int zeroedAt = 0;          // the write index when the ring was last zeroed
    int storedSinceZeroed = 0; // samples the blocks wrote since then, at most kLength
    int lastWritten = 0;
    int nextWrite = 0;
    float longestTimeMs = 0.0f;

    float wetTarget = 1.0f;
    float wet = 1.0f;
    float feedbackTarget = 0.0f;
    float feedback = 0.0f;
    float requestedTime = 1000.0f; // before limiting, in ms
    float timeTarget = 1000.0f;
    float time = 1000.0f;
    int delayTarget = 0;
    int delay = 0;
    float position = 1.0f;

    std::atomic<int> clearPending{0};
};
} // namespace dovrel
