#pragma once

// The hot loops of engine C's units are compiled twice, for processors with AVX2 and for the
// rest, and the engine file picks one when it loads. Only the encoding and the vector width
// differ: no fused multiply-add is enabled, so every operation rounds as before and the
// output is the same bit for bit on either path. The three-operand form spares the register
// copies the recurrences otherwise need. A build may define it empty, to check the other
// path on a machine with AVX2.
#ifndef HL70_AVX2_CLONES
#define HL70_AVX2_CLONES __attribute__((target_clones("avx2", "default")))
#endif
