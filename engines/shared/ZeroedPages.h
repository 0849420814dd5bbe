#pragma once

// The pages of every ZeroedArray this engine file holds, and the one pass that faults them in
// off the audio thread. The arrays start as untouched zero pages so that an engine is quick to
// build and a line that never sounds costs no memory; the first block that stores into them
// would otherwise pay a page fault per 4 KB on the audio thread (a chord, an echo switched on).
// The engine's plug-in layer runs populate where the engine is about to be played: a preset
// loaded (which is also how the player makes an engine current) and a rate change (which
// re-allocates the lines) of an engine that has been played.
//
// Kept per engine file (the functions are hidden), for every instance the file has made.
// Threads: any but the audio thread; they take a lock the allocations take too.

#include <cstddef>

namespace shared_synth::ZeroedPages
{
// Called by ZeroedArray as it takes and gives back memory.
[[gnu::visibility("hidden")]] void add(const void* data, std::size_t bytes) noexcept;
[[gnu::visibility("hidden")]] void remove(const void* data) noexcept;

// Faults in every page of every array held now, writable, keeping what they hold (the audio
// thread may be writing them meanwhile), and marks the file as played. Answers the bytes
// covered.
[[gnu::visibility("hidden")]] std::size_t populate() noexcept;
// populate, once the file has been played; nothing before (a rate given to every engine the
// player holds must not make all of them resident).
[[gnu::visibility("hidden")]] std::size_t populateIfPlayed() noexcept;
} // namespace shared_synth::ZeroedPages
