#pragma once

// Memory for a whole engine instance (the synthesis core, or the plug-in object that holds it
// by value): about 2.4 MB, nearly all of it the 32 voices, and every byte of it written while
// the instance is built and prepared. Taken from the system as one mapping whose start sits on
// a 2 MB boundary and which asks for large pages: filling it then costs one fault per 2 MB
// instead of one per 4 KB page, which is where building an instance spent most of its time.
// Where large pages cannot be had the mapping is an ordinary one.
//
// Use from a class's operator new and sized operator delete; off the audio thread.

#include <cstddef>

namespace dovrel
{

// bytes of zeroed memory, aligned to at least 64 bytes. Throws std::bad_alloc when the system
// has none left.
void* allocateInstanceMemory(std::size_t bytes);
// p from allocateInstanceMemory with the same bytes; null is ignored.
void releaseInstanceMemory(void* p, std::size_t bytes) noexcept;
} // namespace dovrel
