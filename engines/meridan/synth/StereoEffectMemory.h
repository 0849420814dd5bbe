#pragma once

// The large memory of the global stereo effects (stereo delay and reverb): their delay lines
// do not belong in a pooled module state, so the kernel owns one store of banks, one bank for
// each slot of the stereo-effect pool, allocated when the kernel is constructed.
//
// A bank is never cleared when an effect takes it. Each line instead knows how far it has
// been written since the effect was initialised (its write index, until the first wrap sets
// its filled flag); a read behind that point returns 0. So choosing an effect costs nothing,
// whatever the previous effect left in the bank, and only the pages a line really writes
// are ever touched.
//
// Threads: the store is built on the message thread before audio runs; acquire, release and
// every line access run on the audio thread only (no locks, no allocation).

#include "engines/shared/ZeroedArray.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace meridan
{
// One line of a bank over its memory: length samples, written from index 0 upwards.
struct LazyLine
{
    double* samples;
    int32_t length;
    int32_t write;  // next index written, 0 .. length - 1
    int32_t filled; // non-zero once the write index has wrapped: every sample is valid

    void start(double* memory, int32_t size) noexcept
    {
        samples = memory;
        length = size;
        write = 0;
        filled = 0;
    }
    // The sample at index i (0 .. length - 1), or 0 when it has not been written since start.
    double read(int32_t i) const noexcept { return (filled != 0 || i < write) ? samples[i] : 0.0; }
    // Writes the sample at the write index and moves on, wrapping to 0.
    void push(double v) noexcept
    {
        samples[write] = v;
        if (++write == length)
        {
            write = 0;
            filled = 1;
        }
    }
};

// The per-line state of the reverb's network, kept in its bank beside the lines.
struct ReverbLineState
{
    LazyLine line;
    double modulation;
    double target;
    double previousRead; // last all-pass read
    double cut1, cut2;   // low-cut input memories
    double cutOut1, cutOut2;
    double damping;    // damping memory
    int32_t countdown; // samples until the next modulation target
};

struct StereoEffectBank
{
    static constexpr int32_t kDelayLineLength = 705600;
    static constexpr int32_t kReverbLines = 8;
    static constexpr int32_t kReverbLineLength = 8192;
    static constexpr int32_t kPreDelayLength = 96000;
    // The delay's two lines are the largest user.
    static constexpr size_t kSamples = 2 * static_cast<size_t>(kDelayLineLength);
    static_assert(kReverbLines * kReverbLineLength + 2 * kPreDelayLength <= 2 * kDelayLineLength,
                  "the reverb's lines fit a bank");

    double* samples = nullptr; // kSamples doubles, owned by the store
    const void* owner = nullptr;
    uint32_t noiseSeed = 0; // the reverb's modulation noise; carries over between uses

    // Reverb only.
    std::array<ReverbLineState, kReverbLines> reverb{};
    std::array<LazyLine, 2> preDelay{};

    double* delayMemory(int channel) const noexcept
    {
        return samples + static_cast<size_t>(channel) * kDelayLineLength;
    }
    double* reverbMemory(int k) const noexcept
    {
        return samples + static_cast<size_t>(k) * kReverbLineLength;
    }
    double* preDelayMemory(int channel) const noexcept
    {
        return samples + static_cast<size_t>(kReverbLines) * kReverbLineLength +
               static_cast<size_t>(channel) * kPreDelayLength;
    }
};

class StereoEffectStore
{
public:
    // As many banks as the stereo-effect pool has slots.
    static constexpr int kBanks = 5;

    // Message thread, before audio runs: reserves the banks (their pages are untouched).
    StereoEffectStore();
    StereoEffectStore(const StereoEffectStore&) = delete;
    StereoEffectStore& operator=(const StereoEffectStore&) = delete;

    // Audio thread. The bank the owner already holds, else a free one taken for it; null when
    // every bank is taken.
    StereoEffectBank* acquire(const void* owner) noexcept;
    // Audio thread. Gives the owner's bank back (its contents stay until the next user).
    void release(const void* owner) noexcept;
    int freeCount() const noexcept;
    const StereoEffectBank& bank(int i) const noexcept { return banks[static_cast<size_t>(i)]; }

private:
    std::array<shared_synth::ZeroedArray<double>, kBanks> memory;
    std::array<StereoEffectBank, kBanks> banks{};
};
} // namespace meridan
