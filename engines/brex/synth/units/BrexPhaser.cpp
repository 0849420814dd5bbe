/*
 * Sweeps two allpass chains over one input and mixes the results into two outputs. settings stores
 * targets; process glides towards them per sample, advances one phase, reads the sine there and at
 * a stereo offset, and turns both readings into the break frequencies that runChannel uses. The
 * sides share phase and controls but keep separate filter histories. construct has to succeed
 * first: with a null curve_, process returns and leaves the outputs untouched.
 */
#include "engines/brex/synth/units/BrexPhaser.h"

#include "engines/brex/synth/units/BrexPowerCurve.h"
#include "engines/shared/SynthHelpers.h"

#include <cmath>
#include <new>

namespace brex
{

// curve() limits its index with kTable while the array holds kPoints entries, so the two sizes
// have to agree for that limit to fit.
static_assert(BrexPhaser::kTable == BrexPowerCurve::kPoints, "the shared curve is the table");

namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr int kHalf = 4095;
} // namespace

int BrexPhaser::construct(float rate, const float* sine)
{
    release();
    if (sine == nullptr)
        return 1;
    sine_ = sine;
    curve_ = BrexPowerCurve::get();
    if (curve_ == nullptr)
        return 1;
    wet_ = wetTarget_ = 1.0f;
    centre_ = centreTarget_ = 100.0f;
    depth_ = depthTarget_ = 0.5f;
    feedback_ = feedbackTarget_ = 0.0f;
    type_ = 12;
    modRate_ = 0.015;
    stereoOffset_ = 0.0;
    phaseL_ = 0.0;
    clear();
    setSampleRate(rate);
    return 0;
}

void BrexPhaser::release() noexcept
{
    curve_ = nullptr;
}

void BrexPhaser::clear() noexcept
{
    left_ = Channel{};
    right_ = Channel{};
    zeros_ = 0;
}

void BrexPhaser::setSampleRate(float rate) noexcept
{
    rate_ = rate;
    // At 44100 Hz the time constant is about 0.13 samples and k_ about 0.9995, so a control all
    // but reaches its target in one sample.
    k_ = static_cast<float>(1.0 - std::exp(-1.0 / (rate * 3e-6)));
    twoPiOverRate_ = 2.0 * kPi / rate;
    rateOverPi_ = rate / kPi;
}

int BrexPhaser::settings(const Record& r) noexcept
{
    type_ = r.type;
    centreTarget_ = r.centreHz;
    modRate_ = std::max(static_cast<double>(r.rateHz), 1e-6);
    depthTarget_ = r.depth;
    feedbackTarget_ = r.feedback;
    // A stereo depth of 1 gives 4096 entries, half a cycle between the sides.
    stereoOffset_ = kTable * r.stereoDepth * 0.5;
    wetTarget_ = static_cast<float>(std::pow(10.0, r.wetDb * 0.05));
    return 0;
}

float BrexPhaser::curve(float x) const noexcept
{
    // -1..1 maps to 0..8190, and x = 0 lands on entry 4095, where the curve is 1. With a sine of
    // +/-1, depth 0.5 swings a 100 Hz centre between 50 and 200 Hz.
    const float b = x * kHalf + kHalf;
    const int i = std::min(std::max(static_cast<int>(b), 0), kTable - 2);
    const float f = b - static_cast<float>(i);
    return (1.0f - f) * curve_[static_cast<size_t>(i)] + f * curve_[static_cast<size_t>(i + 1)];
}

double BrexPhaser::runChannel(Channel& c, double x, double f) noexcept
{
    const int form = type_ == 6 ? 1 : 0;
    const int count = form == 1 ? 6 : kMaxSections;
    const double fc = form == 1 ? f : 2.0 * f;
    const double e = rateOverPi_ / fc;
    // The feedback starts from the last section's output of the previous sample, since this
    // sample's is not known yet.
    double u = c.last[form];
    for (int s = 0; s < kLowpasses; ++s)
    {
        const double out = (u + c.lpIn[s] - (1.0 - e) * c.lpOut[s]) / (e + 1.0);
        c.lpIn[s] = u;
        c.lpOut[s] = shared_synth::flushTiny(out);
        u = c.lpOut[s];
    }
    const double w = f * twoPiOverRate_;
    // f is at least 20, so w is positive and a stays between -1 and 1, which keeps a section
    // stable; 100 Hz at 44100 Hz gives about 0.986.
    const double a = (2.0 - w) / (2.0 + w);
    double t = feedbackInUse() * u + x;
    for (int s = 0; s < count; ++s)
    {
        const double out = a * (t + c.apOut[form][s]) - c.apIn[form][s];
        c.apIn[form][s] = t;
        c.apOut[form][s] = shared_synth::flushTiny(out);
        t = c.apOut[form][s];
    }
    c.last[form] = shared_synth::flushTiny(t);
    // Frequencies that the chain turns by half a cycle cancel against x, which makes the notches.
    return (x + t) * 0.5;
}

void BrexPhaser::process(float* outA, int n, const float* in, float* outB) noexcept
{
    if (!curve_)
        return;
    const double step = modRate_ / rate_ * kTable;
    for (int i = 0; i < n; ++i)
    {
        if (std::fabs(wet_ - wetTarget_) <= 0.0001f &&
            std::fabs(centre_ - centreTarget_) <= 0.0001f &&
            std::fabs(feedback_ - feedbackTarget_) <= 0.0001f &&
            std::fabs(depth_ - depthTarget_) <= 0.0001f)
        {
            wet_ = wetTarget_;
            centre_ = centreTarget_;
            feedback_ = feedbackTarget_;
            depth_ = depthTarget_;
        }
        else
        {
            wet_ -= (wet_ - wetTarget_) * k_;
            centre_ -= (centre_ - centreTarget_) * k_;
            feedback_ -= (feedback_ - feedbackTarget_) * k_;
            depth_ -= (depth_ - depthTarget_) * k_;
        }
        phaseL_ = shared_synth::foldRunawayPhase(phaseL_ + step, static_cast<double>(kTable));
        while (phaseL_ >= kTable)
            phaseL_ -= kTable;
        double phaseR = phaseL_ - stereoOffset_;
        while (phaseR < 0.0)
            phaseR += kTable;
        // Adding kTable to a tiny negative phase can round to exactly kTable, so the upper wrap
        // comes second.
        while (phaseR >= kTable)
            phaseR -= kTable;
        const auto sine = [this](double p)
        {
            // k can reach 8191, so the sine table must hold kTable + 1 entries.
            const int k = static_cast<int>(p);
            const float f = static_cast<float>(p - k);
            return (1.0f - f) * sine_[k] + f * sine_[k + 1];
        };
        fL_ = std::min(std::max(curve(sine(phaseL_) * depth_) * centre_, 20.0f), 22000.0f);
        fR_ = std::min(std::max(curve(sine(phaseR) * depth_) * centre_, 20.0f), 22000.0f);
        const float x = in[i];
        // clear() also resets zeros_, and it runs ahead of the chains, so the thirteenth zero in a
        // row already gives silence.
        if (x == 0.0f)
        {
            // Only a run of zeros is silence: one exact zero inside sound must not click.
            if (++zeros_ > 12)
                clear();
        }
        else
            zeros_ = 0;
        const double l = runChannel(left_, x, fL_);
        const double r = runChannel(right_, x, fR_);
        outB[i] += static_cast<float>(l * wet_);
        outA[i] += static_cast<float>(r * wet_);
    }
}

} // namespace brex
