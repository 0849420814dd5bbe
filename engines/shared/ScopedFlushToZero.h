#pragma once

// Sets flush-to-zero and denormals-are-zero for its scope (each engine's render entry holds
// one); restores the previous mode on exit. A no-op where the CPU has no such mode.

#if defined(__SSE__) || defined(__x86_64__) || defined(_M_X64)
#include <xmmintrin.h>
#define SHARED_SYNTH_HAS_MXCSR 1
#else
#define SHARED_SYNTH_HAS_MXCSR 0
#endif

namespace shared_synth
{
class ScopedFlushToZero
{
public:
    ScopedFlushToZero() noexcept
    {
#if SHARED_SYNTH_HAS_MXCSR
        saved = _mm_getcsr();
        _mm_setcsr(saved | 0x8040u); // FTZ (bit 15) | DAZ (bit 6)
#endif
    }
    ~ScopedFlushToZero()
    {
#if SHARED_SYNTH_HAS_MXCSR
        _mm_setcsr(saved);
#endif
    }
    ScopedFlushToZero(const ScopedFlushToZero&) = delete;
    ScopedFlushToZero& operator=(const ScopedFlushToZero&) = delete;

private:
    unsigned int saved = 0;
};
} // namespace shared_synth
