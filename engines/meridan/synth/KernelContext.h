#pragma once

// What every module of one kernel reaches: the signal-buffer pool, the block-start tick,
// sample rate and its derived values, tempo, tuning and the spread tables.
//
// Written by the kernel (prepare on the message thread before audio runs; tempo and the
// block-start tick on the audio thread), read by the modules on the audio thread.

#include "engines/meridan/synth/ModuleSlots.h"
#include "engines/meridan/synth/SignalBuffers.h"

#include <array>
#include <cstdint>

namespace meridan
{
class SoftwareKernel;
class StereoEffectStore;

// A source of ticks (the high-resolution counter of the system). Injectable so that what
// depends on it can be tested; the default counts steady-clock nanoseconds.
struct TickSource
{
    uint64_t (*now)(void* user) = nullptr;
    void* user = nullptr;
    uint64_t frequency = 1000000000u; // ticks per second
};

TickSource steadyClockTicks() noexcept;

struct KernelContext
{
    SignalBufferPool* buffers = nullptr;
    uint64_t blockStartTicks = 0;
    TickSource ticks = steadyClockTicks();
    SoftwareKernel* kernel = nullptr;
    StereoEffectStore* effectMemory = nullptr; // the kernel's banks for delay and reverb lines
    double sampleRate = 44100.0;
    double inverseRate = 1.0 / 44100.0;
    double twiceRate = 88200.0;
    double inverseTwiceRate = 1.0 / 88200.0;
    double samplesPerMs = 44.1;
    double msPerSample = 1.0 / 44.1;
    float tempo = 120.0f; // beats per minute
    float blockLength = static_cast<float>(kBlockLength);
    float inverseBlockLength = 1.0f / static_cast<float>(kBlockLength);
    double blockDuration = kBlockLength / 44100.0; // seconds
    float detuneDepth = 0.0f;
    float tuning = 440.0f; // Hz
    const std::array<float, kNumSlots>* slotSpread = nullptr;
    const std::array<float, kNumVoices>* voiceSpread = nullptr;

    void setSampleRate(double rate) noexcept;

    // Low 32 bits of the ticks since the block started.
    uint32_t elapsedTicks() const noexcept
    {
        const uint64_t now = ticks.now != nullptr ? ticks.now(ticks.user) : 0;
        return static_cast<uint32_t>(now - blockStartTicks);
    }
    void stampBlockStart() noexcept
    {
        blockStartTicks = ticks.now != nullptr ? ticks.now(ticks.user) : 0;
    }
};
} // namespace meridan
