#pragma once

// Engine A's chorus, the first of its two global effects: the stereo output summed to mono,
// written into a 1000 ms line and read at one, two or three taps per channel whose delay times
// three slow sweeps modulate, while a fourth sweep pulls the left and right times apart. The
// taps replace part of the dry signal by the mix. Runs in place over the core's output block.
//
// Life: prepare() and setSampleRate() (message thread, before and between renders) are the only
// allocations; settings() and clear() between renders; process() on the audio thread.

#include "engines/shared/bxmDelayLine.h"
#include "engines/shared/solvSweepOsc.h"

namespace solvane
{

class solvChorus
{
public:
    static constexpr float kLineMs = 1000.0f;
    static constexpr float kSmoothingMs = 4.0f;
    static constexpr float kStartFrequency = 0.015f; // Hz, every sweep

    struct Settings
    {
        int taps = 0;             // 0 one tap per line, 1 two, other values three
        float rate = 0.0f;        // Hz, the first sweep (the others at 1/sqrt 2 and 1/sqrt 8 of it)
        float depth = 0.0f;       // sweep depth, above 1 taken as 1
        float stereoRate = 0.0f;  // Hz, the left/right sweep
        float stereoDepth = 0.0f; // spread: stereoDepth x 12.5 ms either side
        float delay = 0.0f;       // base delay, ms
        float mix = 0.0f;         // 0 dry .. 1 taps only
    };

    // rate Hz (the core prepares at 44100); sine: the core's
    // periodic table of sineLength entries plus its guard, outliving the chorus. 0, or 1 when a
    // line or a sweep could not allocate (everything is then freed).
    int prepare(float rate, const float* sine, int sineLength);
    void release() noexcept;
    // Rate change (message thread, no render running): the line and sweeps take the rate; the
    // smoothing keeps its coefficient. Above 96000 Hz the line is sized anew for the rate so
    // it still holds 1000 ms (a failed allocation leaves it silent, never read outside).
    void setSampleRate(float rate) noexcept;
    void settings(const Settings& s) noexcept;
    void clear() noexcept;
    // In place, count frames of each channel.
    void process(float* left, float* right, int count) noexcept;

    int tapCount() const noexcept { return taps == 0 ? 1 : (taps == 1 ? 2 : 3); }
    float depthTargetValue() const noexcept { return depthTarget; }
    float stereoDepthValue() const noexcept { return stereoDepth; }
    float offsetLeft() const noexcept { return oL; }
    float offsetRight() const noexcept { return oR; }
    const shared_synth::solvSweepOsc& sweep(int i) const noexcept
    {
        return sweeps[i < 0 ? 0 : (i > 3 ? 3 : i)];
    }
    // The line each channel's taps read (one line holds the mono input for both).
    const shared_synth::bxmDelayLine<>& line(int /*channel*/) const noexcept { return lineBoth; }

private:
    int sizeLines(float rate) noexcept;

    float k = 0.0f;
    float wetTarget = 0.5f;
    float wet = 0.5f;
    float dryTarget = 0.5f;
    float dry = 0.5f;
    float depthTarget = 0.5f;
    float depth = 0.5f;
    float delayTarget = 5.0f;
    float delay = 5.0f;
    int taps = 0;
    float stereoDepth = 0.1f;
    float m1 = 0.0f;
    float m2 = 0.0f;
    float m3 = 0.0f;
    float oL = 0.0f;
    float oR = 0.0f;
    float lineMsAllocated = 0.0f;
    shared_synth::bxmDelayLine<> lineBoth; // the mono input, read by both channels
    shared_synth::solvSweepOsc sweeps[4];
};

} // namespace solvane
