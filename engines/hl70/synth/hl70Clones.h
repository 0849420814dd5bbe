#pragma once

// The hot loops of engine C's units are compiled twice, for processors with AVX2 and for the
// rest, and the engine file picks one when it loads. Only the encoding and the vector width
// differ: no fused multiply-add is enabled, so every operation rounds as before and the
// output is the same bit for bit on either path. The three-operand form spares the register
// copies the recurrences otherwise need. A build may define it empty, to check the other
// path on a machine with AVX2. Clang (the sanitizer tree) builds the default path only: it
// emits no dispatcher for a member function whose declaration lacks the attribute, and a
// dispatcher would run before the sanitizers' set-up.
#ifndef HL70_AVX2_CLONES
#if defined(__clang__)
#define HL70_AVX2_CLONES
#else
#define HL70_AVX2_CLONES __attribute__((target_clones("avx2", "default")))
#endif
#endif
