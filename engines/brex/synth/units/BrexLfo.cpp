/*
 * Computes low-frequency waveforms once per block and spreads each value over the voices' port
 * buffers, scaled by the voice's fade level. Code 1 turns rate and width into slopes; step then
 * reads the modulation, moves the phases, fills the outputs in use and only afterwards advances
 * the fades. Saw, pulse, triangle and gate come from one falling ramp, so they stay in step, while
 * sine and sample and hold keep clocks of their own. construct has to succeed first.
 */
#include "engines/brex/synth/units/BrexLfo.h"

#include "engines/shared/SynthHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace brex
{

namespace
{
constexpr int kSineLength = 8192;
}

int BrexLfo::construct(int voiceCount, int blockLength, int historyLength, const float* sine)
{
    release();
    if (sine == nullptr)
        return 1;
    sine_ = sine;
    voiceCount_ = std::min(std::max(voiceCount, 1), kVoices);
    blockLength_ = blockLength;
    historyLength_ = historyLength;
    const int length = blockLength + historyLength;
    // Five outputs own samples; the sixth, the gate, has none and its ports all point at gate_.
    const size_t total = static_cast<size_t>(5 * kVoices * length);
    pool_.allocate(total);
    if (!pool_)
        return 1;
    float* p = pool_.get();
    gate_ = bxmGateRecord{};
    for (int o = 0; o < kOutputs; ++o)
        for (int v = 0; v < kVoices; ++v)
        {
            bxmPort& port = ports_[o][v];
            port = bxmPort{};
            port.constant = 1;
            port.historyLength = historyLength;
            port.blockLength = blockLength;
            if (o < 5)
            {
                base_[o][v] = p;
                port.data = p + historyLength;
                p += length;
            }
            else
            {
                port.kind = bxmPort::kGate;
                port.shared = 1;
                port.gate = &gate_;
            }
        }
    for (int v = 0; v < kVoices; ++v)
    {
        fade_[v] = 0.0f;
        state_[v] = 18;
        blocks_[v] = 0;
        inputs_[0][v] = inputs_[1][v] = nullptr;
    }
    for (bool& u : used_)
        u = false;
    inUse_ = clearOnce_ = false;
    phase_ = s_ = tri_ = 0.0;
    rising_ = 0;
    g_ = 0.1;
    c_ = 0.74;
    randomClock_ = 0.0;
    randomPeriod_ = 0.1;
    // The rate goes first, since code 1 derives slopes and fade times from period_ and rate_.
    setSampleRate(44100.0f);
    command(1, Record{});
    return 0;
}

void BrexLfo::release() noexcept
{
    pool_.release();
    for (int o = 0; o < 5; ++o)
        for (bxmPort& port : ports_[o])
            port.data = nullptr;
}

void BrexLfo::setSampleRate(float rate) noexcept
{
    rate_ = rate;
    period_ = 1.0 / rate;
    // The fade-in's delay and time hold in milliseconds after a host's rate change too.
    fadeTimes();
}

void BrexLfo::fadeTimes() noexcept
{
    // The delay is counted in whole blocks: 100 ms at 44100 with blocks of 44 gives 100.2, cut to
    // 100.
    delay_ = static_cast<int>(rate_ / (blockLength_ * 1000.0) * delayMs_);
    fadeK_ = fadeMs_ <= 0.0f ? 1.0f
                             : static_cast<float>(1.0 - std::exp(-1.0 / (fadeMs_ * rate_ * 0.001)));
}

double BrexLfo::randomFactorFor(double w) const noexcept
{
    // The width steers the random map: near 0 the factor is about 0.75, and from a width of 0.5
    // upwards it sits at the cap.
    return std::min(w * 0.5 + 0.749999, kMaxRandomFactor);
}

void BrexLfo::slopes() noexcept
{
    // Above one cycle in two blocks the ramp's turns fall behind its fall and it would drift
    // away without end: it runs at that rate at most.
    const double ceiling = 0.5 / (blockLength_ * period_);
    const double f = f_ > ceiling ? ceiling : f_;
    const double t = f < f_ ? 1.0 / f : t_;
    // The width is the share of the cycle in which the triangle rises. At 1 Hz and width 0.25 the
    // ramp falls at 2.67 per second, taking 0.75 s from 1 to -1; the triangle then climbs at 8 for
    // 0.25 s while the ramp falls from 1 to riseEnd_ = 0.33.
    fallRate_ = 2.0 * f / (1.0 - w_);
    riseRate_ = 2.0 * f / w_;
    riseEnd_ = 1.0 - w_ * t * fallRate_;
}

int BrexLfo::command(int code, const Record& r) noexcept
{
    switch (code)
    {
    case 1:
    {
        double base = r.rateHz;
        if (r.tempoSync)
        {
            // At 120 beats per minute the base is 2 Hz; a ratio of 4 makes 8 Hz, -4 makes 0.5 Hz,
            // and 0 leaves 2 Hz.
            base = r.tempo * (1.0 / 60.0);
            if (r.tempoRatio > 0)
                base *= r.tempoRatio;
            else if (r.tempoRatio < 0)
                base /= -r.tempoRatio;
        }
        baseRate_ = std::max(base, kMinRate);
        f_ = baseRate_;
        t_ = 1.0 / f_;
        width_ = std::min(std::max(static_cast<double>(r.width), kMinWidth), kMaxWidth);
        w_ = width_;
        c_ = randomFactorFor(w_);
        randomPeriod_ = t_;
        slopes();
        delayMs_ = r.delayMs;
        fadeMs_ = r.fadeMs;
        fadeTimes();
        fmAmount_ = r.fmAmount;
        pwmAmount_ = r.pwmAmount;
        break;
    }
    case 3:
    {
        const int v = std::min(std::max(r.voice, 0), voiceCount_ - 1);
        state_[v] = r.state;
        if (r.state == 18)
        {
            fade_[v] = 0.0f;
            blocks_[v] = 0;
        }
        break;
    }
    case 5:
        voiceCount_ = std::min(std::max(r.voiceCount, 1), kVoices);
        break;
    case 6:
    {
        const int v = std::min(std::max(r.voice, 0), voiceCount_ - 1);
        fade_[v] = 0.0f;
        blocks_[v] = 0;
        break;
    }
    default:
        break;
    }
    return 0;
}

void BrexLfo::setOutputUsed(int output, bool used) noexcept
{
    if (output < 0 || output >= kOutputs)
        return;
    used_[output] = used;
    const bool any = std::any_of(used_, used_ + kOutputs, [](bool u) { return u; });
    if (inUse_ && !any)
        clearOnce_ = true;
    inUse_ = any;
}

bxmPort* BrexLfo::outputPort(int output, int voice) noexcept
{
    return &ports_[std::min(std::max(output, 0), kOutputs - 1)][clampVoice(voice)];
}

void BrexLfo::connectInput(int input, int voice, const bxmPort* port) noexcept
{
    if (input == kFmInput || input == kPwmInput)
        inputs_[input][clampVoice(voice)] = port;
}

// Serves the five sampled outputs only, as the gate has no base_. The history moves down before
// the new block is written.
void BrexLfo::fill(int output, float value) noexcept
{
    const int n = blockLength_;
    for (int v = 0; v < voiceCount_; ++v)
    {
        float* b = base_[output][v];
        std::memmove(b, b + n, sizeof(float) * static_cast<size_t>(historyLength_));
        std::fill(b + historyLength_, b + historyLength_ + n, value * fade_[v]);
    }
}

void BrexLfo::step() noexcept
{
    if (!pool_)
        return;
    if (!inUse_)
    {
        if (clearOnce_)
        {
            clearOnce_ = false;
            std::fill(pool_.get(), pool_.get() + 5 * kVoices * (blockLength_ + historyLength_),
                      0.0f);
            gate_ = bxmGateRecord{};
        }
        return;
    }
    const auto modulation = [this](int input, float amount)
    {
        double m = 0.0;
        if (const bxmPort* p = inputs_[input][0]; p != nullptr && p->data != nullptr)
            m += p->data[0];
        // Voice 1 is added only if its port is not marked shared, or one signal would count twice.
        if (const bxmPort* p = inputs_[input][1]; p != nullptr && p->data != nullptr && !p->shared)
            m += p->data[0];
        return amount * m;
    };
    const double fm = modulation(kFmInput, fmAmount_);
    const double pwm = modulation(kPwmInput, pwmAmount_);
    if (fm != 0.0)
    {
        // Works from baseRate_, so modulation does not pile up from block to block: 0.5 gives
        // 64^0.5 = 8 times the rate.
        f_ = shared_synth::limitRate(baseRate_ * std::pow(64.0, fm), kMinRate,
                                     shared_synth::kLfoRateCeilingPerSampleRate / period_);
        t_ = 1.0 / f_;
        slopes();
        c_ = randomFactorFor(w_);
        randomPeriod_ = t_;
    }
    if (pwm != 0.0)
    {
        // The new width waits until the ramp next turns, so the slopes do not change in mid-fall.
        // A pwm of 0.4 on a width of 0.5 asks for 0.7.
        pendingWidth_ = std::min(std::max(pwm * 0.5 + width_, kMinWidth), kMaxWidth);
        widthPending_ = true;
        c_ = randomFactorFor(width_);
        randomPeriod_ = t_;
    }
    const double dt = blockLength_ * period_;
    if (used_[kSine])
    {
        phase_ += f_ * kSineLength * dt;
        phase_ = shared_synth::foldRunawayPhase(phase_, static_cast<double>(kSineLength));
        // The wrap sits one point early: 8191.5 becomes -0.5, read as index 0 with frac -0.5,
        // which extends the first segment backwards. No read goes beyond point 8192.
        while (phase_ > kSineLength - 1)
            phase_ -= kSineLength;
        const int i = static_cast<int>(phase_);
        const double frac = phase_ - i;
        fill(kSine, static_cast<float>(sine_[i] * (1.0 - frac) + sine_[i + 1] * frac));
    }
    if (used_[kSampleHold])
    {
        randomClock_ += dt;
        if (randomClock_ > randomPeriod_)
        {
            // Restarting from 0 makes a hold last whole blocks: 10 ms takes 11 blocks of 0.998 ms.
            randomClock_ = 0.0;
            // Logistic map: with c_ near 1, 0.1 goes to 0.36 and then 0.92.
            g_ = 4.0 * c_ * g_ * (1.0 - g_);
            // 0 would repeat for ever and 1 leads to 0, so both are nudged inside.
            if (g_ == 0.0)
                g_ = 0.000001;
            else if (g_ == 1.0)
                g_ = 0.999999;
        }
        fill(kSampleHold, static_cast<float>(g_));
    }
    if (used_[kSaw] || used_[kSquare] || used_[kTriangle] || used_[kGate])
    {
        s_ -= dt * fallRate_;
        if (!rising_)
        {
            tri_ = s_;
            if (s_ < -1.0)
            {
                // Adding 2 instead of setting 1 keeps the overshoot, so the cycle length stays
                // true on average.
                s_ += 2.0;
                rising_ = 1;
                if (widthPending_)
                {
                    widthPending_ = false;
                    w_ = pendingWidth_;
                    slopes();
                }
            }
        }
        else
        {
            tri_ += dt * riseRate_;
            if (s_ < riseEnd_)
            {
                rising_ = 0;
                // Lifts the ramp by the distance of the rise, again keeping the overshoot; the
                // triangle rejoins it here.
                s_ = (1.0 - riseEnd_) + s_;
                tri_ = s_;
            }
        }
        // A part of the cycle shorter than a block overshoots its end by up to a block's
        // slope; the triangle keeps to -1..1 all the same.
        tri_ = std::min(std::max(tri_, -1.0), 1.0);
        if (used_[kSaw])
            fill(kSaw, static_cast<float>(s_));
        if (used_[kSquare])
            fill(kSquare, static_cast<float>(rising_));
        if (used_[kTriangle])
            fill(kTriangle, static_cast<float>(tri_));
        if (used_[kGate])
        {
            gate_.state = rising_ ? 0 : 1;
            gate_.anyVoiceState = rising_ ? 1 : 0;
            gate_.anyVoiceRetrigger = 0;
        }
    }
    // Blocks count only in state 16, and the fade starts once they exceed delay_. With fadeK_ 0.25
    // the level runs 0.25, 0.4375, each reaching the outputs a block later.
    for (int v = 0; v < voiceCount_; ++v)
        if (state_[v] == 16 && ++blocks_[v] > delay_)
            fade_[v] = fadeK_ + (1.0f - fadeK_) * fade_[v];
}

} // namespace brex
