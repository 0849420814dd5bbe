#pragma once

#include "engines/shared/ZeroedArray.h"

namespace dovrel
{

// Dovrel's chorus: the first master effect, run in place on every mixed 32-sample stereo block
// while the chorus switch is on.
//
// The mono sum of both channels goes into a 65536-sample ring; one, two or three taps per side
// read it back through a quadratic B-spline (the read is phase-inverted). Each tap's delay is a
// 20 ms base delay scaled by 4^(depth x LFO), so depth 1 sweeps a tap between 5 and 80 ms; a
// fourth, very slow LFO pushes the left and right reads apart (0..5 ms) in opposite
// directions, which is what makes a mono input wide. The wet and dry gains, the depth and the
// base delay glide with a 40 ms one-pole; LFO frequencies and the tap count change at once.
//
// Threads: process runs on the audio thread; setParameters comes from the parameter thread and
// writes only single-word targets. init, release and setSampleRate run while no render is in
// progress (preparation, teardown, the owner's busy window of a rate change).

class ChorusLfo
{
public:
    static constexpr int kTableSize = 8192;
    static constexpr int kExpHighest = 8190;
    static constexpr float kExpHalfRange = 4095.0f;

    ChorusLfo() = default;
    ~ChorusLfo() { release(); }
    ChorusLfo(const ChorusLfo&) = delete;
    ChorusLfo& operator=(const ChorusLfo&) = delete;

    // Takes the sine and exponential tables (constant data shared by every unit) and starts
    // the unit. Returns 0.
    int init(float rate);
    void release() noexcept;
    // Keeps the frequency in Hz at a new sample rate.
    void setRate(float rate) noexcept;

    void setFrequency(float hz) noexcept;
    float getFrequency() const noexcept { return frequency; }
    // Back to the start of the sine (phase and value 0), at the same frequency.
    void restart() noexcept;

    // One sample: advances the phase and returns the interpolated sine (-1..1).
    float step() noexcept;
    // 4^(depth x current value), read from the exponential table; depth is at most 1.
    float exponential(float depth) const noexcept;

    bool isReady() const noexcept { return ready != 0; }
    float getValue() const noexcept { return value; }

private:
    float sampleRate = 44100.0f;
    float inverseRate = 1.0f / 44100.0f;
    float phase = 0.0f; // in table points
    const float* sine = nullptr;
    const float* expTable = nullptr;
    float frequency = 0.1f;
    float value = 0.0f;
    int ready = 0;
};

class DovrelChorus
{
public:
    static constexpr int kLineLength = 65536;
    static constexpr int kLineMask = kLineLength - 1;
    static constexpr int kLfoCount = 4;

    DovrelChorus() = default;
    ~DovrelChorus() { release(); }
    DovrelChorus(const DovrelChorus&) = delete;
    DovrelChorus& operator=(const DovrelChorus&) = delete;

    // At the engine's rate (Hz): allocates and zeroes the ring, starts the four LFOs at 0.015 Hz.
    // 0 on success, 1 when an allocation failed (everything is then released).
    int init(float rate);
    void release() noexcept;
    // Re-rates the time constants, the tap scaling and the LFOs from the new rate (Hz), keeping
    // every time in milliseconds and every frequency in Hz. The ring keeps its contents.
    void setSampleRate(float rate) noexcept;

    // voices: 0..2 extra taps per side; dryWet: 0 dry .. 1 wet; depth: sweep depth (limited to
    // 0..1); rateHz: frequency of the first tap's LFO (the others run at 1/sqrt 2 and 1/2 x).
    void setParameters(int voices, float dryWet, float depth, float rateHz) noexcept;

    // 32 samples of each channel, in place.
    void process(float* left, float* right) noexcept;
    // Silence in the ring: what was played no longer comes back through the taps.
    void clear() noexcept;
    // As after a fresh start, for a preset load (audio thread, between blocks): the ring
    // cleared, the four LFOs back at the start of their sweeps, the gains, the depth and the
    // base delay at their targets. A free-running sweep left the next sound's comb wherever the
    // sounds before it had played it to (at an even mix a held pad reads 20 dB apart from one load
    // to the next), and the glides began from the previous preset's mix.
    void restart() noexcept;

    // State, for the owner and the tests.
    bool isReady() const noexcept { return line != nullptr; }
    int getVoiceCount() const noexcept { return voiceCount; }
    float getWetGain() const noexcept { return wetGain; }
    float getDryGain() const noexcept { return dryGain; }
    float getWetTarget() const noexcept { return wetTarget; }
    float getDepth() const noexcept { return depth; }
    float getDepthTarget() const noexcept { return depthTarget; }
    float getBaseDelayMs() const noexcept { return baseDelay; }
    float getSampleRate() const noexcept { return sampleRate; }
    float getSamplesPerMs() const noexcept { return samplesPerMs; }
    float getLongestDelayMs() const noexcept { return longestDelayMs; }
    float getSmoothingCoefficient() const noexcept { return smoothing; }
    // Delay of tap 0..2 for the next sample, before the side offsets (ms).
    float getTapDelayMs(int tap) const noexcept;
    float getLeftOffsetMs() const noexcept { return leftOffset; }
    float getRightOffsetMs() const noexcept { return rightOffset; }
    const ChorusLfo& lfo(int i) const noexcept { return lfos[i]; }

private:
    float readTap(float ms) const noexcept;
    void updateRate() noexcept;

    float sampleRate = 44100.0f;
    float samplesPerMs = 44.1f;
    float smoothing = 0.0f;

    float wetTarget = 0.5f;
    float dryTarget = 0.5f;
    float wetGain = 0.5f;
    float dryGain = 0.5f;

    shared_synth::ZeroedArray<float> storage;
    float* line = nullptr; // storage's samples while allocated
    int lastWritten = 0;
    int nextWrite = 0;
    int zeroedAt = 0;           // the write index when the line was last zeroed
    int writtenSinceZeroed = 0; // samples written since then, at most kLineLength
    float longestDelayMs = 0.0f;

    ChorusLfo lfos[kLfoCount];

    float depthTarget = 0.5f;
    float depth = 0.5f;
    float baseDelayTarget = 20.0f;
    float baseDelay = 5.0f;
    float tapFactors[3] = {};
    int voiceCount = 0;
    float offsetDepth = 0.1f;
    float leftOffset = 0.0f;
    float rightOffset = 0.0f;
};
} // namespace dovrel
