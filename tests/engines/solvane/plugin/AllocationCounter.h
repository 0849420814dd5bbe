#pragma once

// Counts the allocations made through operator new between start and stop, on any thread.
// The test program that links AllocationCounter.cpp replaces the global operator new.

namespace AllocationCounter
{
void start() noexcept;
// The allocations since start.
int stop() noexcept;
} // namespace AllocationCounter
