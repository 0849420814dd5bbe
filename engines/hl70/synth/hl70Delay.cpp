/*
 * Works in two halves joined by goal values: setParameters() only stores goals, and process()
 * moves the running values toward them. Gains approach their goals sample by sample, while a new
 * time waits in commandedMs until no fade is running, then becomes newMs and finally currentMs.
 * When nothing is moving, process() takes a shorter loop with constant gains.
 */
#include "engines/hl70/synth/hl70Delay.h"
#include "engines/shared/VectorClones.h"

#include "engines/shared/SynthHelpers.h"

#include <cmath>

namespace hl70
{

int hl70Delay::init()
{
    rate = 44100.0f;
    currentMs = newMs = commandedMs = 1000.0f;
    fade = 1.0f;
    feedback = feedbackGoal = 1.0f;
    wet = wetGoal = 1.0f;
    dry = dryGoal = 0.0f;
    if (line.allocate(rate, kMaximumMs) != 0)
        return 1;
    line.setInterpolation(shared_synth::bxmDelayLine<>::kNearest);
    setSampleRate(rate);
    return 0;
}

void hl70Delay::setSampleRate(float newRate) noexcept
{
    rate = newRate;
    // The share of the remaining distance covered per sample by the gains and the tap fade. At
    // 44100 Hz, 3e-6 * 44100 is 0.1323 samples, so k is about 0.9995.
    k = 1.0f - std::exp(-1.0f / (3e-6f * newRate));
    line.setRate(newRate);
}

void hl70Delay::setParameters(const Settings& s) noexcept
{
    const float mix = s.mix < 0.0f ? 0.0f : (s.mix > 1.0f ? 1.0f : s.mix);
    wetGoal = std::sqrt(mix);
    dryGoal = std::sqrt(1.0f - mix);
    feedbackGoal = s.feedback > kMaximumFeedback ? kMaximumFeedback : s.feedback;
    float t = s.timeMs;
    // A positive division splits the beat and a negative one multiplies it: at 120 beats per
    // minute, 4 gives 125 ms and -2 gives 1000 ms. A zero tempo or division keeps timeMs, which
    // avoids dividing by zero.
    if (s.tempoSync != 0 && s.tempo != 0.0f && s.division != 0)
        t = s.division > 0 ? 60000.0f / (s.tempo * static_cast<float>(s.division))
                           : static_cast<float>(-s.division) * 60000.0f / s.tempo;
    // The line holds 480096 samples: 5001 ms up to 96 kHz, less above.
    const float longest = rate < 48000.0f ? kMaximumMs : 4.80096e8f / rate;
    // Written as a negated test so that NaN also enters the branch and becomes 0.
    if (!(t <= longest))
        t = t != t ? 0.0f : longest;
    if (t < 0.0f)
        t = 0.0f;
    commandedMs = t;
}

WAVORIUM_AVX2_CLONES void hl70Delay::process(float* left, int count, float* right) noexcept
{
    using shared_synth::flushTiny;
    if (fade >= 1.0f)
    {
        newMs = commandedMs;
        if (newMs != currentMs)
            fade = 0.0f;
    }
    if (fade >= 1.0f && std::fabs(feedback - feedbackGoal) <= 0.0001f &&
        std::fabs(wet - wetGoal) <= 0.0001f)
    {
        feedback = feedbackGoal;
        wet = wetGoal;
        dry = dryGoal;
        const float half = currentMs * 0.5f;
        for (int i = 0; i < count; ++i)
        {
            const float tap1 = line.read(currentMs);
            const float tap2 = line.read(half);
            // Both inputs must be summed before the next two lines overwrite them with output.
            line.push(flushTiny((left[i] + right[i]) * 0.5f + tap1 * feedback));
            left[i] = left[i] * dry + tap1 * wet;
            right[i] = right[i] * dry + tap2 * wet;
        }
        return;
    }
    const bool crossFading = newMs != currentMs;
    for (int i = 0; i < count; ++i)
    {
        feedback += (feedbackGoal - feedback) * k;
        wet += (wetGoal - wet) * k;
        dry += (dryGoal - dry) * k;
        float tap1;
        float tap2;
        if (crossFading)
        {
            fade += (1.0f - fade) * k;
            tap1 = (1.0f - fade) * line.read(currentMs) + fade * line.read(newMs);
            tap2 = (1.0f - fade) * line.read(currentMs * 0.5f) + fade * line.read(newMs * 0.5f);
        }
        else
        {
            tap1 = line.read(currentMs);
            tap2 = line.read(currentMs * 0.5f);
        }
        line.push(flushTiny((left[i] + right[i]) * 0.5f + tap1 * feedback));
        left[i] = left[i] * dry + tap1 * wet;
        right[i] = right[i] * dry + tap2 * wet;
    }
    // Tested once per block, so a fade ends on a block boundary and both times stay fixed within a
    // block.
    if (crossFading && fade > 0.99f)
    {
        fade = 1.0f;
        currentMs = newMs;
    }
}
} // namespace hl70
