#pragma once

// Counts the calls that can block the calling thread on another one (mutex and read-write
// lock acquisitions, condition and semaphore waits, sleeps), for the tests that check a
// render thread never waits. A test program that calls these functions links replacements of
// those POSIX functions that count and forward to the C library's; its own symbols must be
// exported (ENABLE_EXPORTS) so that the plug-in files it loads call them too. Try-locks are
// not counted: they never block.

namespace WaitCounter
{
// Counting on the calling thread only, between startOnThisThread and stopOnThisThread.
void startOnThisThread() noexcept;
void stopOnThisThread() noexcept;
// The blocking calls counted since the last reset.
int threadCount() noexcept;
void resetThreadCount() noexcept;
} // namespace WaitCounter
