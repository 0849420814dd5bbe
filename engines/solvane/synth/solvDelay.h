#pragma once

// Engine A's stereo delay, the second global effect: one 5000 ms line per channel with its own
// time and feedback (no feedback between the channels), mixed with the dry signal. A time
// change crossfades from the old tap to the new one over a few milliseconds instead of jumping.
// Runs in place over the core's output block, after the chorus.
//
// Life: prepare() and setSampleRate() (message thread, before and between renders) are the only
// allocations; command() and clear() between renders; process() on the audio thread.

#include "engines/shared/bxmDelayLine.h"

namespace solvane
{

class solvDelay
{
public:
    static constexpr float kLineMs = 5000.0f;
    static constexpr float kMaxTimeMs = 5000.0f;
    static constexpr float kMaxFeedback = 0.99f;
    static constexpr float kSmoothingMs = 3.0f;
    static constexpr int kLeftCommand = 22;
    static constexpr int kRightCommand = 23;
    static constexpr int kWetCommand = 24;

    struct Record
    {
        float timeMs = 0.0f;   // used without tempo sync
        float division = 1.0f; // beats per repeat (>= 0) or fractions of a beat (< 0)
        float feedback = 0.0f; // 0 .. 0.99 (above taken as 0.99)
        int tempoSync = 0;
        float tempoBpm = 120.0f;
        float wet = 1.0f; // 0 dry .. 1 delayed signal only
    };

    // At 44100 Hz, as the core prepares. 0, or 1 when a line could not allocate (both freed).
    int prepare();
    void release() noexcept;
    // Rate change (message thread, no render running): both lines take the rate; the smoothing
    // keeps its coefficient. Above 96000 Hz the lines are sized anew so they still hold
    // 5000 ms (a failed allocation leaves them silent, never read outside).
    void setSampleRate(float rate) noexcept;
    // kLeftCommand, kRightCommand, kWetCommand; always 0.
    int command(int code, const Record& r) noexcept;
    void clear() noexcept;
    void process(float* left, float* right, int count) noexcept;

    float timeLeftMs() const noexcept { return timeLeft; }
    float timeRightMs() const noexcept { return timeRight; }
    float timeLeftTargetMs() const noexcept { return timeLeftTarget; }
    float timeRightTargetMs() const noexcept { return timeRightTarget; }
    float feedbackLeftTargetValue() const noexcept { return feedbackLeftTarget; }
    float feedbackRightTargetValue() const noexcept { return feedbackRightTarget; }
    float fadePosition() const noexcept { return fade; }
    const shared_synth::bxmDelayLine<>& line(int channel) const noexcept
    {
        return channel == 0 ? lineLeft : lineRight;
    }

private:
    int sizeLines(float rate) noexcept;
    static float timeOf(const Record& r) noexcept;

    float k = 0.0f;
    float wetTarget = 1.0f;
    float wet = 1.0f;
    float feedbackLeft = 0.0f;
    float feedbackLeftTarget = 0.0f;
    float feedbackRight = 0.0f;
    float feedbackRightTarget = 0.0f;
    float timeLeft = 1000.0f;
    float timeLeftTarget = 1000.0f;
    float timeRight = 1000.0f;
    float timeRightTarget = 1000.0f;
    float fade = 1.0f;
    float lineMsAllocated = 0.0f;
    shared_synth::bxmDelayLine<> lineLeft;
    shared_synth::bxmDelayLine<> lineRight;
};

} // namespace solvane
