#pragma once

// Counts the calls of the C library's allocation functions (malloc, calloc, realloc and the
// aligned forms) on the threads that ask, for the tests that check a render thread allocates
// nothing at all: the dynamic linker allocates a run-time loaded file's thread-local block
// through malloc, which no operator new replacement sees. A test program that calls these
// functions links replacements that count and forward to the C library's; its own symbols must
// be exported (ENABLE_EXPORTS) so that the files it loads call them too. Not for programs
// under a sanitizer, whose runtime replaces the same functions.

namespace MallocCounter
{
// Counting on the calling thread only, between startOnThisThread and stopOnThisThread.
void startOnThisThread() noexcept;
void stopOnThisThread() noexcept;
// The calls counted since the last reset.
int threadCount() noexcept;
void resetThreadCount() noexcept;
} // namespace MallocCounter
