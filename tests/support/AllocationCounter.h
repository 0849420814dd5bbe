#pragma once

// Counts the allocations made through the global operator new, for the tests that check a
// render or a hand-over allocates nothing. A test program that calls these functions links
// the replacement of every plain and nothrow form of operator new and delete; they pair
// malloc with free, so sanitizers see matching calls whichever form allocated.

namespace AllocationCounter
{
// Counting on any thread, between start and stop.
void start() noexcept;
// The allocations since start.
int stop() noexcept;

// Counting on the calling thread only, between startOnThisThread and stopOnThisThread;
// the count is shared by every thread that counts.
void startOnThisThread() noexcept;
void stopOnThisThread() noexcept;
// The allocations counted on threads since the last reset.
int threadCount() noexcept;
void resetThreadCount() noexcept;
} // namespace AllocationCounter
