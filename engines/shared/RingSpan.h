#pragma once

// Zeroing only what a ring has been written since it was last zeroed. The effect rings start as
// untouched zero pages (ZeroedArray); a clear that wrote zeros over the whole ring faulted in,
// on the audio thread, every page nothing had stored into: at a preset change, hundreds of page
// faults and tens of milliseconds in one block. The owner of a ring written one index after
// another knows where its writes began after the last zeroing and how many there were since;
// zeroRingSpan then touches only those samples, which are resident already.

#include <algorithm>

namespace shared_synth
{

// Zeroes count samples of the ring (length samples) from index start on, wrapping at the end;
// a count of length or more zeroes the whole ring. Audio thread; noexcept.
template <typename T>
void zeroRingSpan(T* ring, int length, int start, int count) noexcept
{
    if (ring == nullptr || length <= 0 || count <= 0)
        return;
    if (count >= length)
    {
        std::fill(ring, ring + length, T{});
        return;
    }
    start = std::clamp(start, 0, length - 1);
    const int first = std::min(count, length - start);
    std::fill(ring + start, ring + start + first, T{});
    std::fill(ring, ring + (count - first), T{});
}
} // namespace shared_synth
