#pragma once

// The slow sine sweep of the chorus and delay effects of engines A and C: a table oscillator
// stepped once per call (every callPeriod samples) whose last sine, scaled by a depth, becomes a
// delay-time factor 4^(depth x sine) through an exponential table (1/4 .. 4, two octaves either
// way at full depth).
//
// The exponential table, and the sine table of an oscillator given none, are made once per
// process at the first prepare() (thread-safe) and shared by every oscillator.
//
// Life: prepare() (message thread, before any render) is the only allocation; setRate() at a
// rate change off the audio thread; setFrequency(), step() and factor() are noexcept and run on
// the audio thread.

#include <cmath>
#include <memory>

namespace shared_synth
{

class solvSweepOsc
{
public:
    static constexpr int kSineLength = 8192;
    static constexpr int kExpLength = 8192;
    static constexpr int kExpLast = 8190; // the highest index read
    static constexpr float kExpScale = 4095.0f;
    static constexpr float kExpCentre = 4095.0f;
    static constexpr float kMinimumFrequency = 1e-6f; // Hz
    static constexpr float kDefaultFrequency = 0.1f;  // Hz

    solvSweepOsc() = default;
    solvSweepOsc(const solvSweepOsc&) = delete;
    solvSweepOsc& operator=(const solvSweepOsc&) = delete;

    // rate in Hz; callPeriod: samples between two step() calls. sine: a periodic table of
    // sineLength entries (a power of two) plus a guard equal to entry 0, owned by the caller and
    // outliving this oscillator; null computes an own 8192-entry table. 0 on success; 1 when a
    // table could not be allocated (everything is then freed).
    int prepare(float rate, int callPeriod, const float* sine = nullptr,
                int sineLength = kSineLength);
    void release() noexcept;
    // Rate in Hz (positive).
    void setRate(float rate) noexcept;
    // Hz; values below 1e-6 (and NaN) become 1e-6.
    void setFrequency(float hz) noexcept;
    void setPhase(float tablePhase) noexcept { phase = tablePhase; }

    // Advances the phase by one call period; the linearly interpolated sine there, also kept
    // as lastSine.
    float step() noexcept;
    // 4^(depth x lastSine) read from the table. The index is held inside the table, so any
    // depth (also beyond -1..1, or NaN) gives a factor within 1/4 .. 4.
    float factor(float depth) const noexcept;

    bool isPrepared() const noexcept { return expTable != nullptr; }
    float frequency() const noexcept { return frequencyHz; }
    float lastValue() const noexcept { return lastSine; }
    float tablePhase() const noexcept { return phase; }
    float stepSeconds() const noexcept { return stepTime; }

private:
    int callPeriod = 1;
    float stepTime = 1.0f / 44100.0f;
    float frequencyHz = kDefaultFrequency;
    float phase = 0.0f;
    float lastSine = 0.0f;
    const float* sineTable = nullptr;
    int sineLength = kSineLength;
    const float* expTable = nullptr; // the process's, shared
};

// Inline: the effects call both once per sample.
inline float solvSweepOsc::step() noexcept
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

inline float solvSweepOsc::factor(float depth) const noexcept
{
    if (expTable == nullptr)
        return 1.0f;
    float p = depth * lastSine * kExpScale + kExpCentre;
    // Also maps NaN to the lowest entry.
    p = p > 0.0f ? p : 0.0f;
    p = p < static_cast<float>(kExpLast) ? p : static_cast<float>(kExpLast);
    const int i = static_cast<int>(p);
    const float f = p - static_cast<float>(i);
    const float* e = expTable;
    return (1.0f - f) * e[i] + f * e[i + 1];
}

} // namespace shared_synth
