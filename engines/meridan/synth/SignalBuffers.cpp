/*
 * Lends fixed sample buffers to ports through a free list linked by index. An acquire at count 0
 * takes a buffer and zeroes it, further ones raise the count in the port word, and the release
 * that brings the count to 0 returns the buffer. freeBuffer returns it whatever the count.
 */
#include "engines/meridan/synth/SignalBuffers.h"

#include <algorithm>
#include <cstddef>

namespace meridan
{
SignalBufferPool::SignalBufferPool() noexcept
{
    for (int i = 0; i < kNumBuffers; ++i)
    {
        auto& b = buffers[static_cast<size_t>(i)];
        b.own = static_cast<int16_t>(i);
        b.next = static_cast<int16_t>(i + 1 < kNumBuffers ? i + 1 : -1);
    }
    freeHead = 0;
}

int32_t SignalBufferPool::take() noexcept
{
    const int32_t index = freeHead;
    if (index >= 0)
        freeHead = buffers[static_cast<size_t>(index)].next;
    return index;
}

void SignalBufferPool::give(int32_t index) noexcept
{
    if (index < 0 || index >= kNumBuffers)
        return;
    // The last buffer returned is the first taken again. The index must not be free already:
    // giving the head twice would link it to itself.
    buffers[static_cast<size_t>(index)].next = static_cast<int16_t>(freeHead);
    freeHead = index;
}

int SignalBufferPool::freeCount() const noexcept
{
    int n = 0;
    // The bound on n ends the walk at 256 should the list ever loop.
    for (int32_t i = freeHead; i >= 0 && n <= kNumBuffers; i = buffers[static_cast<size_t>(i)].next)
        ++n;
    return n;
}

void initSignalPort(ModulePort& port, SignalBufferPool* pool) noexcept
{
    port.word = PortBits::indexMask | PortBits::fresh | PortBits::signalType;
    port.pool = pool;
}

void clearBuffer(ModulePort& port) noexcept
{
    if (float* s = portSamples(port))
        std::fill(s, s + kBlockLength, 0.0f);
    port.word &= ~PortBits::fresh;
}

void acquireBuffer(ModulePort& port) noexcept
{
    if (portReferenceCount(port) == 0 && port.pool != nullptr)
    {
        const int32_t index = port.pool->take();
        // An empty pool yields -1. The 16-bit cast turns it into 0xFFFF, the no-buffer index, and
        // keeps the sign extension out of bits 28-31.
        const uint32_t bits = static_cast<uint32_t>(static_cast<uint16_t>(index))
                              << PortBits::indexShift;
        port.word = (port.word & ~PortBits::indexMask) | bits;
        clearBuffer(port);
    }
    const uint32_t count = static_cast<uint32_t>(std::min(portReferenceCount(port) + 1, 127));
    port.word = (port.word & ~PortBits::countMask) | (count << PortBits::countShift);
}

void releaseBuffer(ModulePort& port) noexcept
{
    const int count = portReferenceCount(port);
    if (count == 0)
        return;
    port.word = (port.word & ~PortBits::countMask) |
                (static_cast<uint32_t>(count - 1) << PortBits::countShift);
    if (count - 1 == 0)
    {
        if (portHasBuffer(port) && port.pool != nullptr)
            port.pool->give(portBufferIndex(port));
        // Must follow the give above, which still needs the index that this overwrites with -1.
        port.word |= PortBits::indexMask;
    }
}

void freeBuffer(ModulePort& port) noexcept
{
    if (isSignalPort(port) && portHasBuffer(port) && port.pool != nullptr)
        port.pool->give(portBufferIndex(port));
    // This also sets the type to 0, so portSamples returns null until initSignalPort runs again.
    port.word = PortBits::freedWord;
}
} // namespace meridan
