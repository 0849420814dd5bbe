/*
 * Draws one chaotic value per voice and turns it into a pitch factor and two bus gains that add up
 * to 1, apart from rounding.
 */
#include "engines/brex/synth/BrexVoiceSpread.h"

namespace brex
{

double BrexVoiceSpread::next() noexcept
{
    x_ = 4.0 * 0.9999999 * x_ * (1.0 - x_);
    // The map must never settle on its fixed points.
    if (x_ == 0.0)
        x_ = 1e-6;
    else if (x_ == 1.0)
        x_ = 0.999999;
    return x_;
}

void BrexVoiceSpread::initialise() noexcept
{
    x_ = 0.1;
    for (int v = 0; v < kVoices; ++v)
    {
        const double x = next();
        // For voice 0, x is about 0.36, so spread is 0.046 * 0.36 = 0.0166 and the gains are
        // 0.5166 and 0.4834.
        const double spread = (0.1 * x + 0.01) * x;
        pitch_[v] = static_cast<float>(1.0 + 0.0001 * x);
        bus1_[v] = static_cast<float>(0.5 + spread);
        bus2_[v] = static_cast<float>(0.5 - spread);
    }
}

// The map runs on from its last state, so repeating a depth gives different values.
void BrexVoiceSpread::setDepth(float depth) noexcept
{
    const double d = depth;
    const double width = 0.1 * d + 0.01;
    for (int v = 0; v < kVoices; ++v)
    {
        const double x = next();
        pitch_[v] = static_cast<float>(1.0 + d * (v / 32.0) * 0.22 + 0.0001 * x);
        bus1_[v] = static_cast<float>(0.5 + width * x);
        bus2_[v] = static_cast<float>(0.5 - width * x);
    }
}

} // namespace brex
