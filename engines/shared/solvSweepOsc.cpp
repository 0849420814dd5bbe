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

} // namespace shared_synth
