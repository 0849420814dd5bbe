#pragma once

// Engine C's stereo delay: one line fed with the mono sum plus feedback, read at the full time
// for the left output and at half the time for the right, mixed with the dry signal by an
// equal-power law (wet sqrt(mix), dry sqrt(1 - mix)). The time (ms) may follow the host tempo;
// a new time cross-fades between the old and the new taps. Nearest-sample reads of the shared
// double-written line, allocated for 5001 ms at 96 samples per ms.
//
// Life: init() allocates (before any render); setParameters() and setSampleRate() between
// blocks; process() on the audio thread.

#include "engines/shared/bxmDelayLine.h"

namespace hl70
{

class hl70Delay
{
public:
    static constexpr float kMaximumMs = 5001.0f;
    static constexpr float kMaximumFeedback = 0.99f;

    struct Settings
    {
        float timeMs = 1000.0f;
        int division = 1;
        float feedback = 0.0f;
        int tempoSync = 0;
        float tempo = 120.0f;
        float mix = 0.5f;
    };

    // 0, or 1 when the line could not be allocated.
    int init();
    void release() noexcept { line.release(); }
    void clear() noexcept { line.clear(); }
    void setSampleRate(float rate) noexcept;
    void setParameters(const Settings& settings) noexcept;
    void process(float* left, int count, float* right) noexcept;

    float commandedTime() const noexcept { return commandedMs; }
    float wetTarget() const noexcept { return wetGoal; }
    float dryTarget() const noexcept { return dryGoal; }
    float feedbackTarget() const noexcept { return feedbackGoal; }

private:
    shared_synth::bxmDelayLine<> line;
    float rate = 44100.0f;
    float k = 0.0f;
    float currentMs = 1000.0f;
    float newMs = 1000.0f;
    float commandedMs = 1000.0f;
    float fade = 1.0f;
    float feedback = 1.0f;
    float feedbackGoal = 1.0f;
    float wet = 1.0f;
    float wetGoal = 1.0f;
    float dry = 0.0f;
    float dryGoal = 0.0f;
};
} // namespace hl70
