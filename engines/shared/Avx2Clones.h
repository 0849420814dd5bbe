#pragma once

// Hot render loops compiled twice, for processors with AVX2 and for the rest; the engine
// file picks one when it loads. Only the encoding and the vector width differ: no fused
// multiply-add is enabled, so every operation rounds as before and either path gives the
// same samples bit for bit. A build may define it empty, to check the other path on a
// machine with AVX2. Clang (the sanitizer tree) builds the default path only: it emits no
// dispatcher for a member function whose declaration lacks the attribute, and a dispatcher
// would run before the sanitizers' set-up.
#ifndef WAVORIUM_AVX2_CLONES
#if defined(__clang__)
#define WAVORIUM_AVX2_CLONES
#else
#define WAVORIUM_AVX2_CLONES __attribute__((target_clones("avx2", "default")))
#endif
#endif
