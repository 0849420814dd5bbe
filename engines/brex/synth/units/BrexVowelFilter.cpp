/*
 * Filters each sounding voice's audio through four peaking stages in series, in place in the
 * voice's output block. The formant settings are shared by all voices, while filter memory and
 * gliding coefficients belong to each voice and stage. Commands and the vowel cord write the
 * shared settings; process() adds the voice's own cords, calls design() when the result differs
 * from the last one used, and glides the coefficients towards it sample by sample. Commands never
 * touch coefficients themselves, so a change is heard from the next block on.
 */
#include "engines/brex/synth/units/BrexVowelFilter.h"

#include "engines/shared/SynthHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace brex
{

namespace
{
constexpr double kPi = 3.14159265358979323846;
// Frequencies (kHz), gains (dB) and Q of formants 1-4 for vowels 0-4.
constexpr float kVowelFrequency[5][4] = {{0.98f, 0.1f, 1.5f, 2.5f},
                                         {0.41f, 0.58f, 1.2f, 2.18f},
                                         {2.43f, 0.5f, 3.7f, 5.0f},
                                         {0.4f, 1.5f, 0.84f, 2.6f},
                                         {0.15f, 0.46f, 1.6f, 2.05f}};
constexpr float kVowelGain[5][4] = {
    {18, -12, 12, 6}, {18, -6, 11, 5}, {15, -12, 11, 8}, {18, -9, 11, 8}, {18, -12, 18, 10}};
constexpr float kVowelQ[5][4] = {{6, 0.5f, 40, 16},
                                 {9.4f, 1.4f, 20, 20},
                                 {12, 1.4f, 20, 20},
                                 {9.4f, 1.4f, 20, 20},
                                 {9, 1.4f, 20, 16}};
} // namespace

int BrexVowelFilter::construct(int voiceCount, int blockLength, int historyLength,
                               const shared_synth::SampledTable* exp512,
                               const shared_synth::SampledTable* tangent)
{
    release();
    if (exp512 == nullptr || tangent == nullptr)
        return 1;
    // Only the pointers are kept, so both tables must outlive their use here.
    exp512_ = exp512;
    tangent_ = tangent;
    voiceCount_ = std::min(std::max(voiceCount, 1), kVoices);
    blockLength_ = blockLength;
    historyLength_ = historyLength;
    const int length = blockLength + historyLength;
    pool_.allocate(static_cast<size_t>(kVoices * length));
    if (!pool_)
        return 1;
    for (int v = 0; v < kVoices; ++v)
    {
        base_[v] = pool_.get() + v * length;
        ports_[v] = bxmPort{};
        // The flag is set although the block holds real audio, so a reader must take every sample
        // and not just the first.
        ports_[v].constant = 1;
        ports_[v].data = base_[v] + historyLength;
        ports_[v].historyLength = historyLength;
        ports_[v].blockLength = blockLength;
        for (auto& in : inputs_)
            in[v] = nullptr;
        for (Stage& s : stages_[v])
            s = Stage{};
        state_[v] = 18;
        processed_[v] = false;
        // Lies outside the clamped range 0 to 1, so a voice's first block with a vowel cord always
        // loads a table row. vowel_ starts at -1 for the same reason: even selector 0 counts as a
        // change.
        lastVowel_[v] = -1.0f;
    }
    for (int k = 0; k < kFormants; ++k)
    {
        settings_[k] = Formant{};
        amounts_[k][0] = amounts_[k][1] = amounts_[k][2] = 0.0f;
    }
    vowelAmount_ = 0.0f;
    vowel_ = -1.0f;
    vowelInUse_ = 0.0f;
    inUse_ = clearPending_ = false;
    // Also gives glide_ its first real value; at its initial 0 the coefficients would never move.
    setSampleRate(44100.0f);
    return 0;
}

void BrexVowelFilter::release() noexcept
{
    pool_.release();
    for (bxmPort& p : ports_)
        p.data = nullptr;
}

void BrexVowelFilter::setSampleRate(float rate) noexcept
{
    rate_ = rate;
    period_ = 1.0 / rate;
    // The share of the remaining distance covered per sample: about 0.0045 at 44100 Hz, so some
    // 220 samples cover 63 percent of a change.
    glide_ = 1.0 - std::exp(-1.0 / (0.005 * rate));
}

void BrexVowelFilter::applyVowel() noexcept
{
    // A NaN from the vowel input passes the clamps that set vowelInUse_: it reads row 0.
    const int row =
        vowelInUse_ > 0.0f ? std::min(static_cast<int>(vowelInUse_ * 5.0f), kVowels - 1) : 0;
    for (int k = 0; k < kFormants; ++k)
    {
        settings_[k].frequencyHz = kVowelFrequency[row][k] * 1000.0f;
        settings_[k].gainDb = kVowelGain[row][k];
        settings_[k].q = kVowelQ[row][k];
    }
    // Stages that were skipped for a flat gain have to be woken, since every gain in the table is
    // nonzero.
    for (auto& voice : stages_)
        for (Stage& s : voice)
            s.active = 1;
}

int BrexVowelFilter::command(int code, const Record& r) noexcept
{
    switch (code)
    {
    case 132:
        voiceCount_ = std::min(std::max(r.voiceCount, 1), kVoices);
        break;
    case 134:
    {
        const int v = std::min(std::max(r.index, 0), voiceCount_ - 1);
        state_[v] = r.state;
        if (r.state != 16)
            for (Stage& s : stages_[v])
                s.state = 18; // the next note starts its formants from rest
        break;
    }
    case 135:
    {
        Formant& f = settings_[std::min(std::max(r.index, 0), kFormants - 1)];
        f.frequencyHz = r.frequencyHz;
        f.gainDb = r.gainDb;
        // design() divides by Q, so it must not reach zero.
        f.q = std::max(r.q, 0.01f);
        // A gain of 0 does not stop the stage here: one that is running gets another block, in
        // which process() aims it at a flat response and then clears its flag.
        if (r.gainDb != 0.0f)
            for (auto& voice : stages_)
                voice[std::min(std::max(r.index, 0), kFormants - 1)].active = 1;
        break;
    }
    case 136:
        for (int j = 0; j < 3; ++j)
            amounts_[std::min(std::max(r.index, 0), kFormants - 1)][j] = r.amounts[j];
        break;
    case 137:
        vowelAmount_ = r.vowelAmount;
        // Loading only on a changed selector keeps formants edited by code 135 when the same vowel
        // is sent again with a new amount.
        if (r.vowel != vowel_)
        {
            vowel_ = r.vowel;
            vowelInUse_ = std::min(std::max(r.vowel, 0.0f), 1.0f);
            applyVowel();
        }
        break;
    default:
        break;
    }
    return 0;
}

void BrexVowelFilter::setInUse(bool inUse) noexcept
{
    // Only the change from used to unused arms the clear, and the next process() does the zeroing.
    if (inUse_ && !inUse)
        clearPending_ = true;
    inUse_ = inUse;
}

void BrexVowelFilter::connectInput(int input, int voice, const bxmPort* port) noexcept
{
    // An input number out of range is ignored, whereas a voice number is clamped. A null port
    // unpatches the cord.
    if (input >= 0 && input < kInputs)
        inputs_[input][clampVoice(voice)] = port;
}

// Designs a peaking biquad by the bilinear transform, as b0, b1, b2, a1, a2. Numerator and
// denominator differ only in the middle term, which is gm times larger on top, so the gain is gm
// at the centre and 1 far away from it.
void BrexVowelFilter::design(double f, double gainDb, double q, double* c) const noexcept
{
    if (gainDb == 0.0)
    {
        c[0] = 1.0;
        c[1] = c[2] = c[3] = c[4] = 0.0;
        return;
    }
    // Warps the frequency in advance so that the peak lands on f after the transform: 1000 Hz at
    // 44100 Hz gives about 6294 rad/s instead of 6283.
    const double w = 2.0 * rate_ * tangent_->lookup(static_cast<float>(kPi * f * period_));
    const double g = std::pow(10.0, gainDb / 20.0);
    const double gm = std::max(g, 1.0 / g);
    const double e = period_ / 2.0;
    const double n2 = 1.0, n1 = gm * w / q, n0 = w * w;
    const double d2 = 1.0, d1 = w / q, d0 = w * w;
    double b0 = n2 + n1 * e + n0 * e * e;
    double b1 = 2.0 * (n0 * e * e - n2);
    double b2 = n2 - n1 * e + n0 * e * e;
    double a0 = d2 + d1 * e + d0 * e * e;
    double a1 = 2.0 * (d0 * e * e - d2);
    double a2 = d2 - d1 * e + d0 * e * e;
    // A cut is the matching boost turned upside down: -12 dB is designed with gm of about 3.98,
    // and the swap makes the centre gain 0.25. A boost and a cut of equal size therefore cancel
    // exactly.
    if (g < 1.0)
    {
        std::swap(b0, a0);
        std::swap(b1, a1);
        std::swap(b2, a2);
    }
    c[0] = b0 / a0;
    c[1] = b1 / a0;
    c[2] = b2 / a0;
    c[3] = a1 / a0;
    c[4] = a2 / a0;
}

void BrexVowelFilter::zeroVoice(int v) noexcept
{
    // The flag limits the clearing to once after a voice has played; a voice that stays free costs
    // nothing more.
    if (!processed_[v])
        return;
    std::fill(base_[v], base_[v] + blockLength_ + historyLength_, 0.0f);
    processed_[v] = false;
}

void BrexVowelFilter::process() noexcept
{
    if (!pool_)
        return;
    const int n = blockLength_;
    if (!inUse_)
    {
        if (clearPending_)
        {
            clearPending_ = false;
            for (int v = 0; v < kVoices; ++v)
            {
                // Forces the flag so that zeroVoice() clears every voice, including those above
                // the current voice count.
                processed_[v] = true;
                zeroVoice(v);
            }
        }
        return;
    }
    // Yields null for an unpatched input or a port without data. Audio is then read over the whole
    // block, cords only at their first sample, so modulation moves at block rate.
    const auto first = [this](int input, int v) -> const float*
    {
        const bxmPort* p = inputs_[input][v];
        return p != nullptr && p->data != nullptr ? p->data : nullptr;
    };
    for (int v = 0; v < voiceCount_; ++v)
    {
        const float* audio = first(0, v);
        if (state_[v] != 16 || audio == nullptr)
        {
            zeroVoice(v);
            continue;
        }
        processed_[v] = true;
        float* b = base_[v];
        std::memmove(b, b + n, sizeof(float) * static_cast<size_t>(historyLength_));
        float* y = b + historyLength_;
        // The stages work on this copy, each reading what the one before it wrote, and the source
        // block stays untouched.
        std::memcpy(y, audio, sizeof(float) * static_cast<size_t>(n));
        if (const float* vm = first(13, v))
        {
            // Full amount and a cord at 1 shift the position by half the range: from 0.2 to 0.7,
            // which selects row 3.
            vowelInUse_ = std::min(std::max(vowelAmount_ * vm[0] * 0.5f + vowel_, 0.0f), 1.0f);
            if (vowelInUse_ != lastVowel_[v])
            {
                applyVowel();
                lastVowel_[v] = vowelInUse_;
            }
        }
        for (int k = 0; k < kFormants; ++k)
        {
            Stage& s = stages_[v][k];
            if (!s.active)
                continue;
            const Formant& set = settings_[k];
            // The cord scales the frequency by 512 to the power of amount times value, nine
            // octaves at 1; a product of 1/9 turns 500 Hz into 1000 Hz.
            float f = set.frequencyHz;
            if (const float* m = first(1 + k, v))
                f = std::min(
                    std::max(set.frequencyHz * exp512_->lookup(amounts_[k][0] * m[0]), 30.0f),
                    20000.0f);
            // A full cord adds 12 dB at amount 1. The sum is capped at 30 dB but has no lower
            // limit.
            float g = set.gainDb;
            if (const float* m = first(5 + k, v))
                g = std::min(set.gainDb + amounts_[k][1] * m[0] * 12.0f, 30.0f);
            float q = set.q;
            if (const float* m = first(9 + k, v))
                q = std::min(std::max(set.q + amounts_[k][2] * m[0] * 40.0f, 0.01f), 40.0f);
            if (s.state == 16)
            {
                // The comparison uses the values after modulation, so a steady voice skips the
                // power and the table lookup.
                if (f != s.frequency || g != s.gain || q != s.q)
                    design(f, g, q, s.target);
            }
            else
            {
                // The first block of a note takes its coefficients at once and clears the memory;
                // gliding from the previous note's formants would be audible as a sweep.
                design(f, g, q, s.target);
                std::memcpy(s.coef, s.target, sizeof(s.coef));
                s.x1 = s.x2 = s.y1 = s.y2 = 0.0;
                s.state = 16;
            }
            s.frequency = f;
            s.gain = g;
            s.q = q;
            double* c = s.coef;
            for (int i = 0; i < n; ++i)
            {
                for (int j = 0; j < 5; ++j)
                    c[j] += (s.target[j] - c[j]) * glide_;
                const double x = y[i];
                const double out = shared_synth::flushTiny(c[0] * x + c[1] * s.x1 + c[2] * s.x2 -
                                                           c[3] * s.y1 - c[4] * s.y2);
                // The older sample must be saved before the newer one replaces it. The memory
                // stays in double precision; only the output is rounded to float.
                s.x2 = s.x1;
                s.x1 = x;
                s.y2 = s.y1;
                s.y1 = out;
                y[i] = static_cast<float>(out);
            }
            // A flat stage is skipped from the next block on, until a nonzero gain from code 135
            // or a vowel load sets the flag again.
            s.active = g != 0.0f ? 1 : 0;
        }
    }
}

} // namespace brex
