/*
 * Turns a mono bus signal into a stereo wet signal added to the outputs. process() pushes each
 * input sample into one delay line and reads it at up to three modulated distances per channel.
 * tick() advances a sine modulator, and factor() maps its value through the shared power curve to
 * a delay multiplier. Multipliers and channel offsets found at one sample are used at the next,
 * and members carry them between blocks. settings() changes level, depth and delay through targets
 * that process() approaches sample by sample.
 */
#include "engines/brex/synth/units/BrexChorus.h"
#include "engines/shared/VectorClones.h"

#include "engines/brex/synth/units/BrexPowerCurve.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace brex
{

// factor() scales its index to kTable entries and reads up to kTable - 1, so the curve must have
// exactly that size.
static_assert(BrexChorus::kTable == BrexPowerCurve::kPoints, "the shared curve is the table");

namespace
{
constexpr float kHighestRate = 192000.0f;
constexpr float kLineMs = 1000.0f;
// The curve's index for a modulator at 0; at full depth a swing from -1 to 1 spans indices 0 to
// 8190.
constexpr int kHalf = 4095;
} // namespace

int BrexChorus::construct(float rate, const float* sine)
{
    release();
    if (sine == nullptr)
        return 1;
    sine_ = sine;
    const float room = kLineMs * kHighestRate / 96000.0f;
    power_ = BrexPowerCurve::get();
    if (power_ == nullptr || line_.allocate(rate, room) != 0)
    {
        release();
        return 1;
    }
    line_.setInterpolation(shared_synth::bxmDelayLine<>::kFourth);
    for (Modulator& m : mod_)
        m = Modulator{};
    level_ = levelTarget_ = 1.0f;
    depth_ = depthTarget_ = 0.5f;
    delay_ = delayTarget_ = 5.0f;
    taps_ = 0;
    stereoDepth_ = 0.1f;
    m1_ = m2_ = m3_ = 0.0f;
    offsetL_ = offsetR_ = 0.0f;
    setSampleRate(rate);
    return 0;
}

void BrexChorus::release() noexcept
{
    line_.release();
    power_ = nullptr;
}

void BrexChorus::clear() noexcept
{
    line_.clear();
    // The sweep starts afresh with the emptied line. Left running, it stood wherever the sound
    // before had taken it, and a sound on fewer taps had left the others' sweeps standing:
    // the next sound's first notes met its chorus elsewhere than when loaded after itself.
    for (Modulator& m : mod_)
    {
        m.phase = 0.0;
        m.value = 0.0f;
    }
    // Level, depth and delay jump to their targets, so the next sound does not glide in from the
    // settings before it.
    level_ = levelTarget_;
    depth_ = depthTarget_;
    delay_ = delayTarget_;
    m1_ = m2_ = m3_ = 0.0f;
    offsetL_ = offsetR_ = 0.0f;
}

void BrexChorus::setSampleRate(float rate) noexcept
{
    step_ = 1.0 / rate;
    // A time constant of 3 microseconds: k_ is about 0.9995 at 44100 Hz and 0.82 at 192000 Hz, so
    // a new target is all but reached within a few samples.
    k_ = static_cast<float>(1.0 - std::exp(-1.0 / (rate * 0.000003)));
    line_.setRate(rate);
}

int BrexChorus::settings(const Record& r) noexcept
{
    // The floor keeps frequencies positive: tick() wraps the phase only at the top, so a negative
    // frequency would drive the index below the table.
    const auto atLeast = [](double f) { return std::max(f, 0.000001); };
    levelTarget_ = static_cast<float>(std::pow(10.0, r.levelDb / 20.0));
    taps_ = r.taps;
    delayTarget_ = r.delayMs;
    depthTarget_ = std::min(r.depth, 1.0f);
    mod_[0].frequency = atLeast(r.rateHz);
    mod_[1].frequency = atLeast(r.rateHz * 0.707106);
    mod_[2].frequency = atLeast(r.rateHz * 0.353553);
    // Together with the factor of 50 in process(), a stereo depth of 0.4 becomes 0.1 and then 5,
    // so for a sine of -1 to 1 each offset sweeps between 0 and 10.
    stereoDepth_ = r.stereoDepth * 0.25f;
    mod_[3].frequency = atLeast(r.stereoRateHz);
    return 0;
}

float BrexChorus::tick(Modulator& m) noexcept
{
    m.phase += kTable * m.frequency * step_;
    // A phase of 8191.5 wraps to -0.5, which truncates to index 0 with f = -0.5: the line through
    // the first two entries is extended back over the wrap.
    while (m.phase > kTable - 1)
        m.phase -= kTable;
    const int i = static_cast<int>(m.phase);
    const float f = static_cast<float>(m.phase - i);
    m.value = (1.0f - f) * sine_[i] + f * sine_[i + 1];
    return m.value;
}

float BrexChorus::factor(const Modulator& m, float depth) const noexcept
{
    // At depth 0.5 a value of 1 gives 6142.5, halfway between entries 6142 and 6143. The clamp on
    // the index keeps i + 1 inside the table.
    const float b = m.value * depth * kHalf + kHalf;
    const int i = std::min(std::max(static_cast<int>(b), 0), kTable - 2);
    const float f = b - static_cast<float>(i);
    const float* p = power_;
    return (1.0f - f) * p[i] + f * p[i + 1];
}

WAVORIUM_AVX2_CLONES void BrexChorus::process(float* left, int n, const float* in,
                                              float* right) noexcept
{
    if (!power_)
        return;
    // The state in locals for the block: the output stores could alias the float members and
    // would otherwise force them through memory every sample.
    const float k = k_;
    const float levelTarget = levelTarget_, depthTarget = depthTarget_, delayTarget = delayTarget_;
    const int taps = taps_;
    const float sd = stereoDepth_ * 50.0f;
    float level = level_, depth = depth_, delay = delay_;
    float m1 = m1_, m2 = m2_, m3 = m3_;
    float offsetL = offsetL_, offsetR = offsetR_;
    Modulator mod[4] = {mod_[0], mod_[1], mod_[2], mod_[3]};
    for (int s = 0; s < n; ++s)
    {
        level += (levelTarget - level) * k;
        depth += (depthTarget - depth) * k;
        delay += (delayTarget - delay) * k;
        const float x = shared_synth::flushTiny(in[s]);
        // Both channels delay the same mono signal: one line serves both, each channel reading
        // at its own distances.
        line_.push(x);
        float dL = line_.read(m1 * delay + offsetL);
        float dR = line_.read(m1 * delay + offsetR);
        if (taps != 0)
        {
            dL += line_.read(m2 * delay + offsetL);
            dR += line_.read(m2 * delay + offsetR);
            if (taps != 1)
            {
                dL += line_.read(m3 * delay + offsetL);
                dR += line_.read(m3 * delay + offsetR);
                tick(mod[2]);
                m3 = factor(mod[2], depth);
            }
            tick(mod[1]);
            m2 = factor(mod[1], depth);
        }
        tick(mod[0]);
        m1 = factor(mod[0], depth);
        left[s] += level * dL;
        right[s] += level * dR;
        const float e = tick(mod[3]);
        // The two offsets move in opposition and add up to 2 * sd, so their mean stays put while
        // the channels part.
        offsetL = sd * (e + 1.0f);
        offsetR = sd - e * sd;
    }
    level_ = level;
    depth_ = depth;
    delay_ = delay;
    m1_ = m1;
    m2_ = m2;
    m3_ = m3;
    offsetL_ = offsetL;
    offsetR_ = offsetR;
    for (int m = 0; m < 4; ++m)
        mod_[m] = mod[m];
}

} // namespace brex
