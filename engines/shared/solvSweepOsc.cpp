/*
 * Set-up half of the sweep: prepare() points the oscillator at its two tables and derives the time
 * step that step() multiplies by the frequency. The tables here are function statics, so
 * oscillators hold plain pointers and own nothing. While those pointers are null, step() gives 0
 * and factor() gives 1.
 */
#include "engines/shared/solvSweepOsc.h"

#include <cmath>
#include <cstddef>
#include <memory>
#include <new>

namespace shared_synth
{

namespace
{
// Made at the first call (thread-safe) and kept for the life of the process; null when memory
// ran out then.
const float* processExpTable()
{
    static const std::unique_ptr<float[]> table = []
    {
        std::unique_ptr<float[]> t(new (std::nothrow) float[solvSweepOsc::kExpLength]);
        // Entry 0 is 1/4, entry 4095 is 1 and entry 8190 is 4; entry 8191 exists because factor()
        // also reads i + 1 when i is 8190, there with weight 0.
        if (t != nullptr)
            for (int i = 0; i < solvSweepOsc::kExpLength; ++i)
                t[static_cast<size_t>(i)] = static_cast<float>(
                    std::pow(4.0, (2.0 * i - solvSweepOsc::kExpLast) /
                                      static_cast<double>(solvSweepOsc::kExpLast)));
        return t;
    }();
    return table.get();
}

const float* processSineTable()
{
    static const std::unique_ptr<float[]> table = []
    {
        std::unique_ptr<float[]> t(new (std::nothrow) float[solvSweepOsc::kSineLength + 1]);
        if (t != nullptr)
        {
            const double twoPi = 6.283185307179586;
            for (int i = 0; i < solvSweepOsc::kSineLength; ++i)
                t[static_cast<size_t>(i)] =
                    static_cast<float>(std::sin(twoPi * i / solvSweepOsc::kSineLength));
            t[solvSweepOsc::kSineLength] = t[0];
        }
        return t;
    }();
    return table.get();
}
} // namespace

int solvSweepOsc::prepare(float sampleRate, int period, const float* sine, int length)
{
    release();
    expTable = processExpTable();
    if (expTable == nullptr)
        return 1;
    // A table whose length is not a power of two is passed over without an error, and the
    // process's sine is used instead.
    if (sine != nullptr && length > 1 && (length & (length - 1)) == 0)
    {
        sineTable = sine;
        sineLength = length;
    }
    else
    {
        sineTable = processSineTable();
        if (sineTable == nullptr)
        {
            release();
            return 1;
        }
        sineLength = kSineLength;
    }
    callPeriod = period > 0 ? period : 1;
    frequencyHz = kDefaultFrequency;
    phase = 0.0f;
    lastSine = 0.0f;
    // Must follow the callPeriod assignment, which setRate() reads.
    setRate(sampleRate);
    return 0;
}

void solvSweepOsc::release() noexcept
{
    expTable = nullptr;
    sineTable = nullptr;
}

void solvSweepOsc::setRate(float sampleRate) noexcept
{
    if (!(sampleRate > 0.0f))
        return;
    // 64 samples at 48000 Hz give 1.33 ms; at 0.1 Hz an 8192-entry table then advances about 1.09
    // entries per step.
    stepTime = static_cast<float>(callPeriod) * (1.0f / sampleRate);
}

void solvSweepOsc::setFrequency(float hz) noexcept
{
    frequencyHz = hz >= kMinimumFrequency ? hz : kMinimumFrequency;
}

} // namespace shared_synth
