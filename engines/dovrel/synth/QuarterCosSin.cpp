#include "engines/dovrel/synth/QuarterCosSin.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define WAVORIUM_DOVREL_COSSIN_LANES 1
#include <immintrin.h>
#else
#define WAVORIUM_DOVREL_COSSIN_LANES 0
#endif

namespace dovrel
{

namespace
{
void libraryBlock(const float* angle, float* cosine, float* sine, int count) noexcept
{
    // The angle read once: the compiler then makes the pair one library call (sincosf), as it
    // does for a render's own arrays.
    for (int n = 0; n < count; ++n)
    {
        const float a = angle[n];
        cosine[n] = std::cos(a);
        sine[n] = std::sin(a);
    }
}

#if WAVORIUM_DOVREL_COSSIN_LANES
constexpr float kLargestAngle = 1.5707964f; // pi/2 rounded up to a float

// The library's reduction and polynomial for |x| below 120, restricted to [0, pi/2]: n is 0
// or 1 there (n = 1 swaps the results and turns the reduced angle's sign), and angles below
// 2^-12 return sin x = x, cos x = 1. Both polynomials are evaluated in double precision with
// fused multiply-adds exactly where the library fuses, then rounded to float; nothing here is
// left for the compiler to contract, so the order below is the order executed.
// False, with nothing written, when an angle lies outside [0, pi/2] or is not a number.
__attribute__((target("avx2,fma"))) bool lanes(const float* angle, float* cosine, float* sine,
                                               int count) noexcept
{
    const __m128 lowest = _mm_setzero_ps();
    const __m128 highest = _mm_set1_ps(kLargestAngle);
    __m128 outside = _mm_setzero_ps();
    for (int k = 0; k < count; k += 4)
    {
        const __m128 y = _mm_loadu_ps(angle + k);
        outside = _mm_or_ps(outside, _mm_or_ps(_mm_cmp_ps(y, lowest, _CMP_NGE_UQ),
                                               _mm_cmp_ps(y, highest, _CMP_NLE_UQ)));
    }
    if (_mm_movemask_ps(outside) != 0)
        return false;

    const __m256d hpiInv = _mm256_set1_pd(0x1.45f306dc9c883p+23); // 2/pi x 2^24
    const __m256d hpi = _mm256_set1_pd(0x1.921fb54442d18p+0);
    const __m256d c0 = _mm256_set1_pd(1.0);
    const __m256d c1 = _mm256_set1_pd(-0x1.ffffffd0c621cp-2);
    const __m256d c2 = _mm256_set1_pd(0x1.55553e1068f19p-5);
    const __m256d c3 = _mm256_set1_pd(-0x1.6c087e89a359dp-10);
    const __m256d c4 = _mm256_set1_pd(0x1.99343027bf8c3p-16);
    const __m256d s1 = _mm256_set1_pd(-0x1.555545995a603p-3);
    const __m256d s2 = _mm256_set1_pd(0x1.1107605230bc4p-7);
    const __m256d s3 = _mm256_set1_pd(-0x1.994eb3774cf24p-13);
    const __m128i round = _mm_set1_epi32(0x800000);
    const __m128i tinyBelow = _mm_set1_epi32(0x39800000); // 2^-12
    const __m128 one = _mm_set1_ps(1.0f);
    for (int k = 0; k < count; k += 4)
    {
        const __m128 y = _mm_loadu_ps(angle + k);
        const __m256d x = _mm256_cvtps_pd(y);
        const __m128i n =
            _mm_srai_epi32(_mm_add_epi32(_mm256_cvttpd_epi32(_mm256_mul_pd(x, hpiInv)), round), 24);
        const __m256d r = _mm256_fnmadd_pd(_mm256_cvtepi32_pd(n), hpi, x);
        const __m256d turn = _mm256_castsi256_pd(_mm256_slli_epi64(_mm256_cvtepi32_epi64(n), 63));
        const __m256d xs = _mm256_xor_pd(r, turn);
        const __m256d x2 = _mm256_mul_pd(r, r);
        const __m256d x3 = _mm256_mul_pd(x2, xs);
        const __m256d x4 = _mm256_mul_pd(x2, x2);
        const __m256d x5 = _mm256_mul_pd(x2, x3);
        const __m256d x6 = _mm256_mul_pd(x2, x4);
        const __m256d cLow = _mm256_fmadd_pd(x2, c1, c0);
        const __m256d sHead = _mm256_fmadd_pd(x3, s1, xs);
        const __m256d cHead = _mm256_fmadd_pd(x4, c2, cLow);
        const __m256d sTail = _mm256_fmadd_pd(x2, s3, s2);
        const __m256d cTail = _mm256_fmadd_pd(x2, c4, c3);
        const __m128 sinPoly = _mm256_cvtpd_ps(_mm256_fmadd_pd(sTail, x5, sHead));
        const __m128 cosPoly = _mm256_cvtpd_ps(_mm256_fmadd_pd(cTail, x6, cHead));
        const __m128 odd = _mm_castsi128_ps(_mm_slli_epi32(n, 31));
        const __m128 tiny = _mm_castsi128_ps(_mm_cmplt_epi32(_mm_castps_si128(y), tinyBelow));
        const __m128 s = _mm_blendv_ps(_mm_blendv_ps(sinPoly, cosPoly, odd), y, tiny);
        const __m128 c = _mm_blendv_ps(_mm_blendv_ps(cosPoly, sinPoly, odd), one, tiny);
        _mm_storeu_ps(sine + k, s);
        _mm_storeu_ps(cosine + k, c);
    }
    return true;
}

// Whether the lanes give the library's bits here: a spread of angles over [0, pi/2] with the
// ends, the switch to the reduced form near pi/4 and the small angles.
bool lanesMatchLibrary() noexcept
{
    constexpr int kChecks = 1024;
    alignas(16) float angle[kChecks];
    constexpr uint32_t kFirst = 0x39000000u; // below 2^-12
    constexpr uint32_t kLast = 0x3fc90fdbu;  // pi/2
    constexpr uint32_t kStep = (kLast - kFirst) / (kChecks - 1);
    uint32_t bits = kFirst;
    for (float& a : angle)
    {
        std::memcpy(&a, &bits, sizeof(float));
        bits += kStep;
    }
    angle[0] = 0.0f;
    angle[1] = 0.7853982f; // pi/4
    angle[2] = 0.75f;
    alignas(16) float c[kChecks], s[kChecks], cl[kChecks], sl[kChecks];
    libraryBlock(angle, cl, sl, kChecks);
    return lanes(angle, c, s, kChecks) && std::memcmp(c, cl, sizeof(c)) == 0 &&
           std::memcmp(s, sl, sizeof(s)) == 0;
}

bool detectLanes() noexcept
{
    return __builtin_cpu_supports("avx2") != 0 && __builtin_cpu_supports("fma") != 0 &&
           lanesMatchLibrary();
}

// Decided when the library loads, never inside a render.
const bool lanesAvailable = detectLanes();
#else
const bool lanesAvailable = false;
#endif

std::atomic<bool> lanesAllowed{true};
} // namespace

void quarterCosSin(const float* angle, float* cosine, float* sine, int count) noexcept
{
#if WAVORIUM_DOVREL_COSSIN_LANES
    if (lanesAvailable && lanesAllowed.load(std::memory_order_relaxed))
    {
        const int whole = count & ~3;
        if (lanes(angle, cosine, sine, whole))
        {
            libraryBlock(angle + whole, cosine + whole, sine + whole, count - whole);
            return;
        }
    }
#endif
    libraryBlock(angle, cosine, sine, count);
}

void libraryCosSin(float angle, float& cosine, float& sine) noexcept
{
    libraryBlock(&angle, &cosine, &sine, 1);
}

bool quarterCosSinLanesAvailable() noexcept
{
    return lanesAvailable;
}

void allowQuarterCosSinLanes(bool allowed) noexcept
{
    lanesAllowed.store(allowed, std::memory_order_relaxed);
}
} // namespace dovrel
