/*
 * Runs a buffer through the enabled bands in series, so each one filters what the one before it
 * wrote. setBand turns a gain and a quality into five target coefficients, and process moves the
 * working coefficients towards them while the signal history carries on. Targets are designed for
 * the rate in force, so setSampleRate comes before setBand, and a later rate change needs the
 * bands set again.
 */
#include "engines/brex/synth/units/BrexResonator.h"

#include "engines/shared/SynthHelpers.h"

#include <algorithm>
#include <cmath>

namespace brex
{

namespace
{
constexpr double kPi = 3.14159265358979323846;
// Centres of bands 1-14 and the "previous centre" each peak's Q is measured against.
constexpr double kCentre[BrexResonator::kBands] = {80,   125,  175,  250,  350,  500,  700,
                                                   1000, 1400, 2000, 2800, 4000, 5600, 6400};
// The zero entries belong to the two shelves, which take a fixed Q of 0.707 and so do not divide
// by them.
constexpr double kBelow[BrexResonator::kBands] = {0,   95,   125,  175,  250,  350,  500,
                                                  700, 1000, 1400, 2000, 2800, 2400, 0};
} // namespace

void BrexResonator::construct() noexcept
{
    for (int b = 0; b < kBands; ++b)
    {
        bands_[b] = Band{};
        enabled_[b] = false;
        q_[b] = 0.707;
    }
    setSampleRate(44100.0f);
}

void BrexResonator::setSampleRate(float rate) noexcept
{
    rate_ = rate;
    // At 44100 Hz k_ is about 0.013, so one sample closes 1.3% of the remaining gap.
    k_ = 1.0 - std::exp(-1.0 / (rate * 0.0017389));
}

void BrexResonator::clear() noexcept
{
    for (Band& b : bands_)
        b.x1 = b.x2 = b.y1 = b.y2 = 0.0;
}

void BrexResonator::setBand(const Record& r) noexcept
{
    const int b = clampBand(r.band);
    const double q = r.quality;
    const double up = q > 0.5 ? (q - 0.5) * 20.0 + 1.0 : 1.0;
    const double down = q > 0.5 ? 1.0 : (0.5 - q) * 20.0 + 1.0;
    enabled_[b] = r.gainDb != 0.0f;
    const bool low = b == 0;
    const bool high = b == kBands - 1;
    const double f0 = kCentre[b];
    // A quality of 0.75 makes up 6, so the 250 Hz band gets 6 x 250 / 175, about 8.6.
    const double bandQ = (low || high) ? 0.707 : up * f0 / (down * kBelow[b]);
    q_[b] = bandQ;
    double* t = bands_[b].target;
    if (!enabled_[b])
    {
        t[0] = 1.0;
        t[1] = t[2] = t[3] = t[4] = 0.0;
        return;
    }
    const double g = std::pow(10.0, r.gainDb * 0.05);
    // Boost and cut share one boost design: +6 dB and -6 dB both give a gm of about 2, and for a
    // cut the swap further down exchanges numerator and denominator before normalising.
    const double gm = std::max(g, 1.0 / g);
    // Pre-warping puts the centre exactly at f0 after the bilinear transform. The rate must exceed
    // 12800 Hz for the tangent at 6400 Hz to stay positive and finite.
    const double w = 2.0 * rate_ * std::tan(kPi * f0 / rate_);
    double n2 = 1, n1 = gm * w / bandQ, n0 = w * w;
    const double d2 = 1, d1 = w / bandQ, d0 = w * w;
    if (high)
    {
        n2 = gm;
        n1 = std::sqrt(gm) * w / bandQ;
        n0 = w * w;
    }
    else if (low)
    {
        n2 = 1;
        n1 = std::sqrt(gm) * w / bandQ;
        n0 = gm * w * w;
    }
    const double d = 1.0 / (2.0 * rate_);
    double b0 = n2 + n1 * d + n0 * d * d;
    double b1 = 2.0 * n0 * d * d - 2.0 * n2;
    double b2 = n2 - n1 * d + n0 * d * d;
    double a0 = d2 + d1 * d + d0 * d * d;
    double a1 = 2.0 * d0 * d * d - 2.0 * d2;
    double a2 = d2 - d1 * d + d0 * d * d;
    if (g < 1.0)
    {
        std::swap(b0, a0);
        std::swap(b1, a1);
        std::swap(b2, a2);
    }
    t[0] = b0 / a0;
    t[1] = b1 / a0;
    t[2] = b2 / a0;
    t[3] = a1 / a0;
    t[4] = a2 / a0;
}

void BrexResonator::process(float* buffer, int n) noexcept
{
    for (int b = 0; b < kBands; ++b)
    {
        if (!enabled_[b])
            continue;
        Band& band = bands_[b];
        double* c = band.coef;
        bool gliding = false;
        for (int j = 0; j < 5; ++j)
            gliding = gliding || std::fabs(c[j] - band.target[j]) > 0.00001;
        // Once all five are within 0.00001 they are set to the targets exactly, and the per-sample
        // glide is skipped.
        if (!gliding)
            for (int j = 0; j < 5; ++j)
                c[j] = band.target[j];
        for (int i = 0; i < n; ++i)
        {
            if (gliding)
                for (int j = 0; j < 5; ++j)
                    c[j] -= (c[j] - band.target[j]) * k_;
            const double x = buffer[i];
            const double y = shared_synth::flushTiny(c[0] * x + c[1] * band.x1 + c[2] * band.x2 -
                                                     c[3] * band.y1 - c[4] * band.y2);
            band.x2 = band.x1;
            band.x1 = x;
            band.y2 = band.y1;
            band.y1 = y;
            buffer[i] = static_cast<float>(y);
        }
    }
}

} // namespace brex
