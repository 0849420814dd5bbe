#pragma once

// The kernel's signal-buffer pool and the module port that holds a buffer by reference
// count. One buffer carries one 32-sample control block of one signal; a port that several
// modules read holds one buffer with a count equal to its readers.
//
// Port word: bits 0-3 port type (0 control, else signal), bit 4 fresh flag, bits 5-11
// reference count, bits 12-27 buffer index as a signed 16-bit number (-1 = no buffer; bit
// 27, its sign, is the no-buffer mark), bits 28-31 untouched except by freeBuffer.
//
// Threads: the audio thread only (block processing and message application); no locks,
// no atomics. Built once with the kernel, never resized.

#include "engines/meridan/synth/ModuleSlots.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace meridan
{
struct SignalBuffer
{
    int16_t next = -1; // next free index, -1 ends the list
    int16_t own = 0;
    float samples[kBlockLength] = {};
};

class SignalBufferPool
{
public:
    static constexpr int kNumBuffers = 255;

    // Links every buffer into the free list in ascending order.
    SignalBufferPool() noexcept;

    int32_t head() const noexcept { return freeHead; }
    // Takes the free-list head, or -1 when none is free.
    int32_t take() noexcept;
    // Puts a buffer back at the head of the free list.
    void give(int32_t index) noexcept;
    float* samples(int32_t index) noexcept
    {
        return index >= 0 && index < kNumBuffers ? buffers[static_cast<size_t>(index)].samples
                                                 : nullptr;
    }
    int freeCount() const noexcept;

private:
    int32_t freeHead = 0;
    std::array<SignalBuffer, kNumBuffers> buffers;
};

// An output port: the port word and a second word that is a control value, a gate state or
// (for a signal port) the buffer pool.
struct ModulePort
{
    uint32_t word = 0;
    union
    {
        float value;
        int32_t gateState;
        SignalBufferPool* pool;
    };

    ModulePort() noexcept
        : pool(nullptr)
    {
    }
};

namespace PortBits
{
inline constexpr uint32_t typeMask = 0xFu;
inline constexpr uint32_t fresh = 1u << 4;
inline constexpr int countShift = 5;
inline constexpr uint32_t countMask = 0x7Fu << countShift;
inline constexpr int indexShift = 12;
inline constexpr uint32_t indexMask = 0xFFFFu << indexShift;
inline constexpr uint32_t noBuffer = 1u << 27;
inline constexpr uint32_t signalType = 5;
inline constexpr uint32_t freedWord = 0x0FFFF000u;
} // namespace PortBits

// A signal port with no buffer, fresh, over the pool: what module initialisation writes.
void initSignalPort(ModulePort& port, SignalBufferPool* pool) noexcept;

inline bool portHasBuffer(const ModulePort& port) noexcept
{
    return (port.word & PortBits::noBuffer) == 0;
}
inline bool isSignalPort(const ModulePort& port) noexcept
{
    return (port.word & PortBits::typeMask) != 0;
}
inline int portReferenceCount(const ModulePort& port) noexcept
{
    return static_cast<int>((port.word & PortBits::countMask) >> PortBits::countShift);
}
inline int32_t portBufferIndex(const ModulePort& port) noexcept
{
    return static_cast<int16_t>((port.word & PortBits::indexMask) >> PortBits::indexShift);
}

// The port's 32 samples, or null when it is a control port or holds no buffer. Inline: every
// module asks it for each of its inputs and outputs in every block.
inline float* portSamples(const ModulePort& port) noexcept
{
    if (!isSignalPort(port) || !portHasBuffer(port) || port.pool == nullptr)
        return nullptr;
    return port.pool->samples(portBufferIndex(port));
}

void clearBuffer(ModulePort& port) noexcept;
void acquireBuffer(ModulePort& port) noexcept;
void releaseBuffer(ModulePort& port) noexcept;
void freeBuffer(ModulePort& port) noexcept;
} // namespace meridan
