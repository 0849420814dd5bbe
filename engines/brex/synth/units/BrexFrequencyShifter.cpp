/*
 * Shifts the spectrum of an audio signal by a number of hertz, voice by voice, and leaves the
 * results in pooled buffers that are read through ports. Commands store settings; process picks
 * the voices to render, and processVoice glides the shift towards target before it filters, splits
 * and modulates the samples. The glide state is shared by the voices, while filter memories and
 * oscillator phases belong to one voice. construct must succeed before process does anything.
 */
#include "engines/brex/synth/units/BrexFrequencyShifter.h"

#include "engines/shared/SynthHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace brex
{

namespace
{
// Phases are counted in table points, so one turn is 8192. Interpolation reads one point further,
// so the sine table needs 8193 entries.
constexpr int kTable = 8192;
constexpr double kLowB[9] = {0.12585454542618, 0.96438553867531, 3.27376253816944,
                             6.42909361229117, 7.98772505773017, 6.42909361229206,
                             3.27376253817034, 0.96438553867572, 0.12585454542625};
constexpr double kLowA[8] = {3.73624766712143, 6.95177686799015, 7.87430358996077,
                             5.90571152388477, 2.94899084252242, 0.96072046450491,
                             0.18299484906156, 0.01657674088905};
// Each value is the pole of a first-order all-pass section, so its magnitude must stay below 1 or
// that section grows without end.
constexpr double kChain1[5] = {0.99817381160891, 0.98333711008047, 0.91392681893966,
                               0.61566869469273, -0.15356607944091};
constexpr double kChain2[5] = {-0.67135003610339, 0.28765342430573, 0.81266412430605,
                               0.96167174674846, 0.99320251668884};
} // namespace

int BrexFrequencyShifter::construct(int voiceCount, int blockLength, int historyLength,
                                    const float* sine)
{
    release();
    // mod_ holds 64 values, one per sample, so a longer block would write past it.
    if (sine == nullptr || blockLength > 64)
        return 1;
    sine_ = sine;
    voiceCount_ = std::min(std::max(voiceCount, 1), kVoices);
    blockLength_ = blockLength;
    historyLength_ = historyLength;
    const int length = blockLength + historyLength;
    // Memory covers all 32 voices whatever the count, so code 35 can raise the count later without
    // allocating: blocks of 44 with 9 of history take 3 * 32 * 53 = 5088 floats.
    const size_t total = static_cast<size_t>(3 * kVoices * length);
    pool_.allocate(total);
    if (!pool_)
        return 1;
    float* p = pool_.get();
    for (int o = 0; o < 3; ++o)
        for (int v = 0; v < kVoices; ++v)
        {
            base_[o][v] = p;
            p += length;
            ports_[o][v] = bxmPort{};
            // data points past the history, so a reader may look back up to historyLength samples
            // with negative indexes.
            ports_[o][v].data = base_[o][v] + historyLength;
            ports_[o][v].historyLength = historyLength;
            ports_[o][v].blockLength = blockLength;
        }
    for (int v = 0; v < kVoices; ++v)
    {
        voices_[v] = Voice{};
        for (auto& in : inputs_)
            in[v] = nullptr;
    }
    used_[0] = used_[1] = used_[2] = false;
    clearOnce_ = false;
    k_ = static_cast<float>(1.0 - std::exp(-0.3779289438872624));
    range_ = 1;
    mix_ = 0.5f;
    frequency_ = smoothed_ = 100.0f;
    shift_ = 0.0f;
    amounts_[0] = amounts_[1] = amounts_[2] = 1.0f;
    setSampleRate(44100.0f);
    return 0;
}

void BrexFrequencyShifter::release() noexcept
{
    pool_.release();
    for (auto& o : ports_)
        for (bxmPort& p : o)
            p.data = nullptr;
}

void BrexFrequencyShifter::setSampleRate(float rate) noexcept
{
    period_ = 1.0 / rate;
}

int BrexFrequencyShifter::command(int code, const Record& r) noexcept
{
    switch (code)
    {
    case 34:
        frequency_ = r.frequencyHz;
        range_ = r.range;
        mix_ = r.mix;
        break;
    case 35:
        voiceCount_ = std::min(std::max(r.voiceCount, 1), kVoices);
        break;
    case 36:
        voices_[std::min(std::max(r.voice, 0), voiceCount_ - 1)].state = r.state;
        break;
    case 37:
        for (int k = 0; k < 3; ++k)
            amounts_[k] = r.amounts[k];
        break;
    default:
        break;
    }
    return 0;
}

void BrexFrequencyShifter::setOutputUsed(int output, bool used) noexcept
{
    if (output < 0 || output > 2)
        return;
    const bool was = inUse();
    used_[output] = used;
    if (was && !inUse())
        clearOnce_ = true;
}

bxmPort* BrexFrequencyShifter::outputPort(int output, int voice) noexcept
{
    return &ports_[std::min(std::max(output, 0), 2)][clampVoice(voice)];
}

void BrexFrequencyShifter::connectInput(int input, int voice, const bxmPort* port) noexcept
{
    if (input >= 0 && input < 4)
        inputs_[input][clampVoice(voice)] = port;
}

float BrexFrequencyShifter::target(float m) const noexcept
{
    const float b = smoothed_;
    if (m == 0.0f)
        return b;
    float t = b;
    switch (range_)
    {
    case 0:
        return 0.0f;
    case 1:
        // Each 0.1 of modulation is an octave: 1024^0.1 = 2, so 100 Hz becomes 200 Hz.
        t = b * static_cast<float>(std::pow(1024.0, m));
        break;
    case 2:
        t = b + 5.0f * m;
        break;
    case 3:
        t = b + 50.0f * m;
        break;
    case 4:
        t = b + 500.0f * m;
        break;
    case 5:
        t = b + 5000.0f * m;
        break;
    default:
        // An unknown range returns the present shift, so the glide stands still.
        return shift_;
    }
    return std::min(std::max(t, -kMaxShift), kMaxShift);
}

void BrexFrequencyShifter::zeroVoice(int v) noexcept
{
    const int length = blockLength_ + historyLength_;
    for (auto& o : base_)
        std::fill(o[v], o[v] + length, 0.0f);
    voices_[v].active = false;
}

void BrexFrequencyShifter::process() noexcept
{
    if (!pool_)
        return;
    if (!inUse())
    {
        if (clearOnce_)
        {
            clearOnce_ = false;
            for (int v = 0; v < kVoices; ++v)
                zeroVoice(v);
        }
        return;
    }
    for (int v = 0; v < voiceCount_; ++v)
    {
        // State 16 is the one that renders; a voice in another state is cleared once, as zeroVoice
        // drops active.
        if (voices_[v].state == 16)
            processVoice(v);
        else if (voices_[v].active)
            zeroVoice(v);
    }
}

void BrexFrequencyShifter::processVoice(int v) noexcept
{
    Voice& s = voices_[v];
    const int n = blockLength_;
    // If no connected modulation input varies within the block, one summed value serves for all
    // its samples.
    bool constant = true;
    for (int k = 1; k < 4; ++k)
        if (const bxmPort* p = inputs_[k][v]; p != nullptr && p->data != nullptr && !p->constant)
            constant = false;
    for (int i = 0; i < (constant ? 1 : n); ++i)
    {
        float m = 0.0f;
        for (int k = 1; k < 4; ++k)
            if (const bxmPort* p = inputs_[k][v]; p != nullptr && p->data != nullptr)
                m += amounts_[k - 1] * (p->constant ? p->data[0] : p->data[i]);
        mod_[i] = m;
    }
    smoothed_ += (frequency_ - smoothed_) * k_;
    shift_ += (target(mod_[0]) - shift_) * k_;
    // Table points per sample: 100 Hz at 44100 gives 100 * 8192 / 44100 = 18.58. A negative shift
    // runs the oscillator backwards.
    double increment = shift_ * kTable * period_;

    const bxmPort* audio = inputs_[kAudio][v];
    if (audio == nullptr || audio->data == nullptr)
    {
        if (s.active)
            zeroVoice(v);
        return;
    }
    s.active = true;
    float* out[3];
    for (int o = 0; o < 3; ++o)
    {
        float* b = base_[o][v];
        // The end of the last block becomes this block's history, so it must move before new
        // samples overwrite it. The ranges overlap if the history is longer than the block, hence
        // memmove.
        std::memmove(b, b + n, sizeof(float) * static_cast<size_t>(historyLength_));
        out[o] = b + historyLength_;
    }
    const auto table = [this](double p)
    {
        const int i = static_cast<int>(p);
        const double f = p - i;
        return (1.0 - f) * sine_[i] + f * sine_[i + 1];
    };
    for (int i = 0; i < n; ++i)
    {
        if (!constant)
        {
            shift_ += (target(mod_[i]) - shift_) * k_;
            increment = shift_ * kTable * period_;
        }
        const double x = audio->data[i];
        double y = kLowB[0] * x;
        for (int j = 0; j < 8; ++j)
            y += kLowB[j + 1] * s.lx[j] - kLowA[j] * s.ly[j];
        y = shared_synth::flushTiny(y);
        for (int j = 7; j > 0; --j)
        {
            s.lx[j] = s.lx[j - 1];
            s.ly[j] = s.ly[j - 1];
        }
        s.lx[0] = x;
        s.ly[0] = y;
        double c1 = y, c2 = y;
        for (int j = 0; j < 5; ++j)
        {
            // All-pass step: output = k * (input + last output) - last input. It changes phase but
            // not level; the second chain keeps its memories in slots 5 to 9.
            const double o1 = kChain1[j] * (c1 + s.apOut[j]) - s.apIn[j];
            s.apIn[j] = c1;
            s.apOut[j] = shared_synth::flushTiny(o1);
            c1 = o1;
            const double o2 = kChain2[j] * (c2 + s.apOut[5 + j]) - s.apIn[5 + j];
            s.apIn[5 + j] = c2;
            s.apOut[5 + j] = shared_synth::flushTiny(o2);
            c2 = o2;
        }
        c1 = shared_synth::flushTiny(c1);
        c2 = shared_synth::flushTiny(c2);
        // At zero shift the oscillator rests and u2 stays 0, so A, B and M all carry c1
        // unmodulated.
        double u1 = c1, u2 = 0.0;
        if (shift_ != 0.0f)
        {
            // phaseC starts at 2048, a quarter of 8192, and both phases move by the same step, so
            // they stay a quarter turn apart.
            u1 = c1 * table(s.phaseC);
            u2 = c2 * table(s.phaseS);
            s.phaseC += increment;
            s.phaseS += increment;
            const auto wrap = [](double& p)
            {
                // The next sample indexes the table with this phase, so it has to return to the
                // table's range from either side.
                p = shared_synth::foldRunawayPhase(p, static_cast<double>(kTable));
                while (p >= kTable)
                    p -= kTable;
                while (p < 0.0)
                    p += kTable;
            };
            wrap(s.phaseC);
            wrap(s.phaseS);
        }
        // The products follow cos x cos y ± sin x sin y = cos(x ∓ y): the sum keeps one sideband,
        // the difference the other.
        const double a = u1 + u2;
        const double b = u1 - u2;
        out[kA][i] = static_cast<float>(a);
        out[kB][i] = static_cast<float>(b);
        // A mix of 0 gives A and 1 gives B; 0.5 leaves u1, in which both sidebands remain.
        out[kM][i] = static_cast<float>((1.0 - mix_) * a + mix_ * b);
    }
}

} // namespace brex
