/*
 * Applies a smoothed gain, a peaking filter, or one after the other to a slot's block. When the
 * pedal value changes, designWah writes the target coefficients, and process moves the current
 * ones toward them on every sample. The gain, like the coefficients, is shared by all slots, so
 * slots processed in turn continue the same glide. init puts the rate back to 44100 Hz, so another
 * rate has to be set after it.
 */
#include "engines/hl70/synth/hl70Pedal.h"

#include <cmath>
#include <complex>

namespace hl70
{

namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr float kExpressionScale = 0.984151f;
constexpr float kExpressionFloor = 0.015845f;
constexpr double kWahScale = 0.063;
} // namespace

void hl70Pedal::init() noexcept
{
    gain = 1.0f;
    for (int i = 0; i < 5; ++i)
        current[i] = target[i] = i == 0 ? 1.0 : 0.0;
    settled = false;
    lastDesign = 0.0f;
    for (auto& s : state)
        for (double& x : s)
            x = 0.0;
    setSampleRate(44100.0f);
}

void hl70Pedal::setSampleRate(float newRate) noexcept
{
    rate = newRate;
    // The time constant is 3 microseconds: at 44100 Hz k is 1 - exp(-1 / 0.1323), about 0.9995, so
    // one sample nearly completes a glide.
    k = 1.0f - std::exp(-1.0f / (3e-6f * newRate));
}

void hl70Pedal::designWah(float p) noexcept
{
    const double fc = 250.0 * std::pow(8.0, p);
    const double q = p + 2.0;
    const double g = std::pow(10.0, (6.0 * p + 30.0) / 20.0);
    // The tangent prewarps the centre so that the bilinear transform puts the peak at fc. At p = 0
    // that is 250 Hz with gain 31.6, or 1.99 after kWahScale.
    const double w = 2.0 * rate * std::tan(kPi * fc / rate);
    const double c = 2.0 * rate; // 1 / (T / 2)
    const double c2 = c * c;
    const double w2 = w * w;
    const double a0 = c2 + (w / q) * c + w2;
    target[0] = (c2 + g * (w / q) * c + w2) / a0;
    target[1] = (2.0 * w2 - 2.0 * c2) / a0;
    target[2] = (c2 - g * (w / q) * c + w2) / a0;
    target[3] = target[1];
    target[4] = (c2 - (w / q) * c + w2) / a0;
}

double hl70Pedal::wahMagnitude(double hz) const noexcept
{
    const std::complex<double> z1 = std::polar(1.0, -2.0 * kPi * hz / rate);
    const std::complex<double> z2 = z1 * z1;
    const std::complex<double> h =
        (target[0] + target[1] * z1 + target[2] * z2) / (1.0 + target[3] * z1 + target[4] * z2);
    return std::abs(h) * kWahScale;
}

void hl70Pedal::process(int slot, int mode, const float* input, float* output, int count,
                        float p) noexcept
{
    const int s = slot < 0 ? 0 : (slot > 31 ? 31 : slot);
    const float* in = input;
    if (mode == 0 || mode == 2)
    {
        if (std::fabs(gain - p) > 0.0001f)
        {
            for (int i = 0; i < count; ++i)
            {
                gain += (p - gain) * k;
                output[i] = (gain * kExpressionScale + kExpressionFloor) * in[i];
            }
            if (gain < 1e-8f)
                gain = 0.0f;
        }
        else
        {
            // Within 0.0001 the gain snaps to p, and p of exactly 1 skips scale and floor, whose
            // sum is 0.999996.
            gain = p;
            if (p != 1.0f)
                for (int i = 0; i < count; ++i)
                    output[i] = (p * kExpressionScale + kExpressionFloor) * in[i];
            else if (output != in)
                for (int i = 0; i < count; ++i)
                    output[i] = in[i];
        }
        in = output;
    }
    if (mode == 1 || mode == 2)
    {
        if (!(settled && p == 0.0f))
        {
            if (p != lastDesign)
            {
                designWah(p);
                lastDesign = p;
            }
            bool near = true;
            for (int i = 0; i < 5; ++i)
                near = near && std::fabs(current[i] - target[i]) < 0.0001;
            settled = near;
        }
        double* st = state[s];
        for (int i = 0; i < count; ++i)
        {
            for (int c = 0; c < 5; ++c)
                current[c] += (target[c] - current[c]) * k;
            const double x = in[i];
            // st holds two past inputs, then two past outputs; these are kept without kWahScale
            // because the feedback needs the filter's own output.
            double y = current[0] * x + current[1] * st[0] + current[2] * st[1] -
                       current[3] * st[2] - current[4] * st[3];
            // Flushes a fading tail to zero so that the feedback does not sink into slow denormal
            // numbers.
            if (y > -1e-30 && y < 1e-30)
                y = 0.0;
            st[1] = st[0];
            st[0] = x;
            st[3] = st[2];
            st[2] = y;
            output[i] = static_cast<float>(y * kWahScale);
        }
    }
}
} // namespace hl70
