#pragma once

// Flush-to-zero and denormals-are-zero for the scope of engine B's render entry; restores the
// previous mode on exit. A no-op where the CPU has no such mode.

#if defined(__SSE__) || defined(__x86_64__) || defined(_M_X64)
#include <xmmintrin.h>
#define BREX_HAS_MXCSR 1
#else
#define BREX_HAS_MXCSR 0
#endif

namespace brex
{

class BrexFlushToZero
{
public:
    BrexFlushToZero() noexcept
    {
#if BREX_HAS_MXCSR
        saved_ = _mm_getcsr();
        _mm_setcsr(saved_ | 0x8040u); // FTZ (bit 15) | DAZ (bit 6)
#endif
    }
    ~BrexFlushToZero()
    {
#if BREX_HAS_MXCSR
        _mm_setcsr(saved_);
#endif
    }
    BrexFlushToZero(const BrexFlushToZero&) = delete;
    BrexFlushToZero& operator=(const BrexFlushToZero&) = delete;

private:
    unsigned int saved_ = 0;
};

} // namespace brex
