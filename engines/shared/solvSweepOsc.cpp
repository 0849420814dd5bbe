#include "engines/shared/solvSweepOsc.h"

#include <cmath>
#include <new>

namespace shared_synth
{

int solvSweepOsc::prepare(float sampleRate, int period, const float* sine, int length)
{
    release();
    expTable.reset(new (std::nothrow) float[kExpLength]);
    if (expTable == nullptr)
        return 1;
    float* e = expTable.get();
    for (int i = 0; i < kExpLength; ++i)
        e[i] =
            static_cast<float>(std::pow(4.0, (2.0 * i - kExpLast) / static_cast<double>(kExpLast)));
    if (sine != nullptr && length > 1 && (length & (length - 1)) == 0)
    {
        sineTable = sine;
        sineLength = length;
    }
    else
    {
        ownedSine.reset(new (std::nothrow) float[kSineLength + 1]);
        if (ownedSine == nullptr)
        {
            release();
            return 1;
        }
        const double twoPi = 6.283185307179586;
        float* s = ownedSine.get();
        for (int i = 0; i < kSineLength; ++i)
            s[i] = static_cast<float>(std::sin(twoPi * i / kSineLength));
        s[kSineLength] = s[0];
        sineTable = ownedSine.get();
        sineLength = kSineLength;
    }
    callPeriod = period > 0 ? period : 1;
    frequencyHz = kDefaultFrequency;
    phase = 0.0f;
    lastSine = 0.0f;
    setRate(sampleRate);
    return 0;
}

void solvSweepOsc::release() noexcept
{
    expTable.reset();
    ownedSine.reset();
    sineTable = nullptr;
}

void solvSweepOsc::setRate(float sampleRate) noexcept
{
    if (!(sampleRate > 0.0f))
        return;
    stepTime = static_cast<float>(callPeriod) * (1.0f / sampleRate);
}

void solvSweepOsc::setFrequency(float hz) noexcept
{
    frequencyHz = hz >= kMinimumFrequency ? hz : kMinimumFrequency;
}

float solvSweepOsc::step() noexcept
{
    if (sineTable == nullptr)
        return 0.0f;
    const float length = static_cast<float>(sineLength);
    phase += length * frequencyHz * stepTime;
    // A sweep faster than the call rate would loop long here; such a phase is folded at once.
    if (!(phase < 4.0f * length))
        phase = std::isfinite(phase) ? std::fmod(phase, length) : 0.0f;
    while (phase > length - 1.0f)
        phase -= length;
    // The phase may lie just below 0 after the fold (-1 < phase < 0); trunc gives entry 0 and
    // the read stays inside the table.
    const int i = static_cast<int>(phase);
    const float f = phase - static_cast<float>(i);
    lastSine = (1.0f - f) * sineTable[i] + f * sineTable[i + 1];
    return lastSine;
}

float solvSweepOsc::factor(float depth) const noexcept
{
    if (expTable == nullptr)
        return 1.0f;
    float p = depth * lastSine * kExpScale + kExpCentre;
    // Also maps NaN to the lowest entry.
    p = p > 0.0f ? p : 0.0f;
    p = p < static_cast<float>(kExpLast) ? p : static_cast<float>(kExpLast);
    const int i = static_cast<int>(p);
    const float f = p - static_cast<float>(i);
    const float* e = expTable.get();
    return (1.0f - f) * e[i] + f * e[i + 1];
}

} // namespace shared_synth
