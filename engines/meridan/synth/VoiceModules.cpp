#include "engines/meridan/synth/VoiceModules.h"

#include "engines/meridan/synth/KernelContext.h"
#include "engines/meridan/synth/ModuleCurves.h"
#include "engines/meridan/synth/ModuleInputs.h"
#include "engines/meridan/synth/ModuleSlots.h"
#include "engines/shared/VectorClones.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <emmintrin.h>
#include <immintrin.h>
#include <limits>
#include <type_traits>

// x86-64 builds with GCC or Clang carry a second copy of the filter lanes and the oscillator's
// frequencies for processors with 256-bit vectors.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define WAVORIUM_MERIDAN_WIDE_VECTORS 1
#else
#define WAVORIUM_MERIDAN_WIDE_VECTORS 0
#endif

namespace meridan
{
namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr int32_t kInitMarker = 923824;
constexpr int kStepCentre = 15;
constexpr int kMaxGateSources = 16;

// Reads record word w (0 for words the record does not hold).
int16_t word(const ModuleState& s, int w) noexcept
{
    return s.record != nullptr && w >= 0 && w < ModuleRecord::kMaxValues
               ? s.record->values[static_cast<size_t>(w)]
               : int16_t{0};
}
// Whether any of four record words moved since the cache (key, known) last took them; it then
// takes them. A settings cache's values are worked out again only when this says so.
bool wordsMoved(const ModuleState& s, int a, int b, int c, int d, uint64_t& key,
                int32_t& known) noexcept
{
    const auto bits = [&s](int w)
    { return static_cast<uint64_t>(static_cast<uint16_t>(word(s, w))); };
    const uint64_t now = bits(a) | bits(b) << 16 | bits(c) << 32 | bits(d) << 48;
    if (known != 0 && now == key)
        return false;
    key = now;
    known = 1;
    return true;
}
float fraction(const ModuleState& s, int w) noexcept
{
    return static_cast<float>(word(s, w)) / kQ14One;
}

// slotInputCount of every slot a record header can name: every module reads it every block.
const std::array<int8_t, 256> kInputCounts = []
{
    std::array<int8_t, 256> n{};
    for (int slot = 0; slot < 256; ++slot)
        n[static_cast<size_t>(slot)] = static_cast<int8_t>(std::max(slotInputCount(slot), 0));
    return n;
}();

ModuleInputView inputsOf(const ModuleState& s, const ConnectionEntry* c,
                         const ModulePort* const* src, const int* counts) noexcept
{
    const int ports = s.record != nullptr ? kInputCounts[s.record->header.slot] : 0;
    return ModuleInputView{c, src, counts, ports};
}

float sampleRateOf(const ModuleState& s) noexcept
{
    return s.context != nullptr ? static_cast<float>(s.context->sampleRate) : 44100.0f;
}

float* outputBlock(ModuleState& s, int port) noexcept
{
    return portSamples(s.ports[static_cast<size_t>(port)]);
}

void initPorts(ModuleState& s, int signalPorts, int controlPorts) noexcept
{
    for (int i = 0; i < ModuleState::kMaxPorts; ++i)
    {
        ModulePort& p = s.ports[static_cast<size_t>(i)];
        if (i < signalPorts)
            initSignalPort(p, s.context != nullptr ? s.context->buffers : nullptr);
        else if (i < signalPorts + controlPorts)
        {
            p.word = 0;
            p.value = 0.0f;
        }
        else
        {
            p.word = PortBits::freedWord;
            p.value = 0.0f;
        }
    }
}

// std::pow(base, exponent), reusing the memo's result when both are what they were.
float memoPower(PowerMemo& m, float base, float exponent) noexcept
{
    if (!(m.base == base && m.exponent == exponent))
    {
        m.base = base;
        m.exponent = exponent;
        m.result = std::pow(base, exponent);
    }
    return m.result;
}

void clearMemo(PowerMemo& m) noexcept
{
    m.base = 0.0f;
    m.exponent = std::numeric_limits<float>::quiet_NaN();
    m.result = 0.0f;
}

// ---------------------------------------------------------------- band-limited step

std::array<float, kStepPhases * kStepLength> makeStep() noexcept
{
    // A Hann-windowed sinc with its cutoff at 0.45 of the sample rate, integrated finely
    // and normalised to end at 1; sampled at t = k - 15 + p / 64.
    constexpr double kHalfWidth = kStepCentre + 1.0;
    constexpr double kCutoff = 0.45;
    const auto kernel = [&](double x)
    {
        if (std::fabs(x) >= kHalfWidth)
            return 0.0;
        const double w = 0.5 + 0.5 * std::cos(kPi * x / kHalfWidth);
        const double a = 2.0 * kCutoff * x;
        const double sinc = std::fabs(a) < 1e-12 ? 1.0 : std::sin(kPi * a) / (kPi * a);
        return 2.0 * kCutoff * sinc * w;
    };
    // One cumulative pass over a grid of 1/64 sample (four midpoints per step): every
    // table entry k - 15 + p/64 lies on it.
    constexpr int kSubsteps = 4;
    const int gridPoints = static_cast<int>(2.0 * kHalfWidth * kStepPhases);
    std::array<double, 2 * (kStepCentre + 1) * kStepPhases + 1> cumulative{};
    const double h = 1.0 / (kStepPhases * kSubsteps);
    double sum = 0.0;
    for (int g = 0; g < gridPoints; ++g)
    {
        const double t0 = -kHalfWidth + static_cast<double>(g) / kStepPhases;
        for (int i = 0; i < kSubsteps; ++i)
            sum += kernel(t0 + (i + 0.5) * h) * h;
        cumulative[static_cast<size_t>(g + 1)] = sum;
    }
    const double total = sum;
    std::array<float, kStepPhases * kStepLength> table{};
    for (int p = 0; p < kStepPhases; ++p)
        for (int k = 0; k < kStepLength; ++k)
        {
            // t = k - 15 + p/64, as a grid index from -16.
            const int g =
                (k - kStepCentre) * kStepPhases + p + static_cast<int>(kHalfWidth * kStepPhases);
            table[static_cast<size_t>(p * kStepLength + k)] =
                static_cast<float>(cumulative[static_cast<size_t>(g)] / total);
        }
    return table;
}

// The step table's rows with one more after them, the row the last phase blends towards:
// the first row one slot on, ending at 1. The naive step alongside.
const std::array<float, (kStepPhases + 1)* kStepLength> kStepRows = []
{
    const std::array<float, kStepPhases* kStepLength> t = makeStep();
    std::array<float, (kStepPhases + 1) * kStepLength> rows{};
    std::copy(t.begin(), t.end(), rows.begin());
    for (int k = 0; k < kStepLength; ++k)
        rows[static_cast<size_t>(kStepPhases * kStepLength + k)] =
            k + 1 < kStepLength ? t[static_cast<size_t>(k + 1)] : 1.0f;
    return rows;
}();
const std::array<float, kStepLength> kNaiveStep = []
{
    std::array<float, kStepLength> naive{};
    for (int k = 0; k < kStepLength; ++k)
        naive[static_cast<size_t>(k)] = k >= kStepCentre ? 1.0f : 0.0f;
    return naive;
}();

// Adds jump x (step - naive step) for a discontinuity d samples before the current sample
// into the correction buffer, whose entry `position` is read at this sample. The ring is
// written as two unbroken spans, so the additions run four at a time.
void addStep(float* buffer, int position, float d, float jump) noexcept
{
    d = std::clamp(d, 0.0f, 0.999999f);
    const float p = d * kStepPhases;
    const int i = std::min(static_cast<int>(p), kStepPhases - 1);
    const float f = p - static_cast<float>(i);
    const float* a = kStepRows.data() + i * kStepLength;
    const float* b = a + kStepLength;
    const float* naive = kNaiveStep.data();
    constexpr int kRing = OscillatorDsp::kBufferLength;
    const int start = position & (kRing - 1);
    const int span = std::min(kStepLength, kRing - start);
    float* to = buffer + start;
    for (int k = 0; k < span; ++k)
        to[k] += jump * ((a[k] + f * (b[k] - a[k])) - naive[k]);
    for (int k = span; k < kStepLength; ++k)
        buffer[k - span] += jump * ((a[k] + f * (b[k] - a[k])) - naive[k]);
}

// ---------------------------------------------------------------- oscillator

constexpr float kWaveGain = 0.2973f;
constexpr float kPulseWidthCurve[7] = {0.50409f, 0.5164f,  0.61195f, 0.7194f,
                                       0.82095f, 0.92246f, 0.97012f};
constexpr float kPwmDepthCurve[7] = {0.0f, 0.0119f, 0.1107f, 0.2164f, 0.3232f, 0.431f, 0.4671f};
constexpr float kCoarseCurve[4] = {-12.0f, 0.0f, 12.0f, 24.0f};
constexpr float kHighestFrequency = 19000.0f;
constexpr float kHighLimit = 17900.0f;
constexpr float kLowLimit = 4.0f;
constexpr float kSawOffset = 0.000641091f;

float oscillatorFactor(const ModuleState& s) noexcept
{
    const float range = 12.0f * static_cast<float>(word(s, 7));
    const float fine = 1.0f + (fraction(s, 9) - 0.5f) * 0.1f;
    const float coarse = std::trunc(curveLookup(kCoarseCurve, 3, fraction(s, 10)));
    return 2.0f * kWaveGain * semitonesToRatio(coarse) * fine * semitonesToRatio(range);
}

// oscillatorFactor and the pulse width's curve value, worked out again only when the words
// they read have changed: they are read every block but move only with the settings.
[[gnu::always_inline]] inline void updateTuning(OscillatorDsp& o, const ModuleState& s) noexcept
{
    if (!wordsMoved(s, 7, 8, 9, 10, o.tuningKey, o.tuningKnown))
        return;
    o.factor = oscillatorFactor(s);
    o.widthCurve = curveLookup(kPulseWidthCurve, 6, fraction(s, 8));
}

// The half-band decimator of the synced sine: seven all-pass sections of two parallel
// chains (even-numbered coefficients on the later sub-sample, odd ones on the earlier).
constexpr float kDecimator[7] = {0.0457281f, 0.168088f, 0.332501f, 0.504486f,
                                 0.663202f,  0.803781f, 0.933856f};

float decimate(OscillatorDsp& o, float earlier, float later) noexcept
{
    float a = later, b = earlier;
    for (int i = 0; i < 7; ++i)
    {
        float& x = (i & 1) == 0 ? a : b;
        const float y = flushTiny(kDecimator[i] * (x - o.decimatorY[i]) + o.decimatorX[i]);
        o.decimatorX[i] = x;
        o.decimatorY[i] = y;
        x = y;
    }
    return 0.5f * (a + b);
}

// Four samples at a time, each lane with exactly the scalar operations: flushTiny's test by a
// mask (a flushed lane is +0, as the scalar gives), the limits chosen by masks.
static_assert(kBlockLength % 8 == 0, "whole vectors");

inline __m128 flushTinyLanes(__m128 v) noexcept
{
    const __m128 tiny =
        _mm_and_ps(_mm_cmpgt_ps(v, _mm_set1_ps(-1e-30f)), _mm_cmplt_ps(v, _mm_set1_ps(1e-30f)));
    return _mm_andnot_ps(tiny, v);
}

inline __m128 chooseLanes(__m128 mask, __m128 yes, __m128 no) noexcept
{
    return _mm_or_ps(_mm_and_ps(mask, yes), _mm_andnot_ps(mask, no));
}

// Zeros over one block, a register at a time (the plain fill compiles to single stores).
inline void clearBlock(float* x) noexcept
{
    for (int n = 0; n < kBlockLength; n += 4)
        _mm_storeu_ps(x + n, _mm_setzero_ps());
}

// pitch[n] += a * (flushTiny(x[n]) + 0.5f) over the block; the first source adds to the
// block's value itself, which is what the block would hold.
void addPitchSource(float* pitch, const float* x, float a, bool first, float blockPitch) noexcept
{
    const __m128 amount = _mm_set1_ps(a);
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128 base = _mm_set1_ps(blockPitch);
    for (int n = 0; n < kBlockLength; n += 4)
    {
        const __m128 v = _mm_add_ps(flushTinyLanes(_mm_loadu_ps(x + n)), half);
        const __m128 before = first ? base : _mm_loadu_ps(pitch + n);
        _mm_storeu_ps(pitch + n, _mm_add_ps(before, _mm_mul_ps(amount, v)));
    }
}

// True when every sample of the block is a finite number.
bool finiteBlock(const float* x) noexcept
{
    __m128 finite = _mm_castsi128_ps(_mm_set1_epi32(-1));
    for (int n = 0; n < kBlockLength; n += 4)
    {
        const __m128 v = _mm_loadu_ps(x + n);
        finite = _mm_and_ps(finite, _mm_cmpeq_ps(_mm_sub_ps(v, v), _mm_setzero_ps()));
    }
    return _mm_movemask_ps(finite) == 0xF;
}

// What the block sources on the pitch input make of a block.
enum class PitchSamples
{
    none,    // every pitch source is a per-block value
    varying, // pitch holds each sample's pitch
    // Every block source is at amount 0 with finite samples: each adds a zero to the block's
    // pitch, so every sample plays the block's own frequency (pitch is not written).
    steady
};

// The pitch of each sample when a connection on the pitch input delivers a block: the
// summed per-block values plus, per sample, amount x 1.7 x (x + 0.5) of every block source.
[[gnu::always_inline]] inline PitchSamples perSamplePitch(const ModuleInputView& in,
                                                          float blockPitch, float* pitch) noexcept
{
    if (in.count(0) == 0 || in.sources == nullptr || in.connections == nullptr)
        return PitchSamples::none;
    bool any = false, steady = true;
    for (int i = 0; i < in.count(0); ++i)
    {
        const ModulePort* src = in.sources[i];
        const float* x = src != nullptr && isSignalPort(*src) ? portSamples(*src) : nullptr;
        if (x == nullptr)
            continue;
        any = true;
        steady = steady && shapedAmountOf(in.connections[i]) * 1.7f == 0.0f && finiteBlock(x);
    }
    if (!any)
        return PitchSamples::none;
    if (steady)
        return PitchSamples::steady;
    bool first = true;
    for (int i = 0; i < in.count(0); ++i)
    {
        const ModulePort* src = in.sources[i];
        const float* x = src != nullptr && isSignalPort(*src) ? portSamples(*src) : nullptr;
        if (x == nullptr)
            continue;
        const ConnectionEntry& e = in.connections[i];
        const float a = shapedAmountOf(e) * 1.7f;
        addPitchSource(pitch, x, a, first, blockPitch);
        first = false;
    }
    return PitchSamples::varying;
}

float limitFrequency(float f) noexcept
{
    if (f >= kHighestFrequency)
        return kHighLimit;
    if (f <= kLowLimit)
        return kLowLimit;
    return f;
}

// limitFrequency(tuning * semitonesToRatio(pitch[n]) * factor + fm + spread) over the block,
// fm being 10 * flushTiny(fm[n]) * fmAmount (0 without an FM block). Out-of-range pitches
// read the table at its lowest entry; their lanes take the limit values instead.
void perSampleFrequencies(const float* pitch, const float* fm, float fmAmount, float tuning,
                          float factor, float spread, float* frequencies) noexcept
{
    const auto& t = kSemitoneRatios;
    constexpr int kLast = static_cast<int>(kSemitoneRatios.size()) - 1;
    const __m128 low = _mm_set1_ps(static_cast<float>(kLowestSemitone));
    const __m128 high = _mm_set1_ps(static_cast<float>(kHighestSemitone));
    alignas(16) int whole[4];
    alignas(16) float here[4], next[4];
    for (int n = 0; n < kBlockLength; n += 4)
    {
        const __m128 semitones = _mm_loadu_ps(pitch + n);
        const __m128 above = _mm_cmpgt_ps(semitones, high);
        const __m128 notBelow = _mm_cmpge_ps(semitones, low); // false for NaN
        const __m128 inRange = _mm_andnot_ps(above, notBelow);
        const __m128 position = _mm_sub_ps(chooseLanes(inRange, semitones, low), low);
        const __m128i i = _mm_cvttps_epi32(position);
        _mm_store_si128(reinterpret_cast<__m128i*>(whole), i);
        for (int k = 0; k < 4; ++k)
        {
            const int j = std::min(whole[k], kLast - 1);
            here[k] = t[static_cast<size_t>(j)];
            next[k] = t[static_cast<size_t>(j + 1)];
        }
        const __m128 a = _mm_load_ps(here);
        const __m128 f = _mm_sub_ps(position, _mm_cvtepi32_ps(i));
        const __m128 within = _mm_add_ps(a, _mm_mul_ps(f, _mm_sub_ps(_mm_load_ps(next), a)));
        const __m128 atEnd = _mm_castsi128_ps(_mm_cmpgt_epi32(i, _mm_set1_epi32(kLast - 1)));
        __m128 ratio = chooseLanes(atEnd, _mm_set1_ps(t.back()), within);
        ratio = chooseLanes(notBelow, ratio, _mm_set1_ps(0.000977f));
        ratio = chooseLanes(above, _mm_set1_ps(65534.88f), ratio);

        __m128 hz = _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(tuning), ratio), _mm_set1_ps(factor));
        const __m128 modulation =
            fm != nullptr
                ? _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(10.0f), flushTinyLanes(_mm_loadu_ps(fm + n))),
                             _mm_set1_ps(fmAmount))
                : _mm_setzero_ps();
        hz = _mm_add_ps(_mm_add_ps(hz, modulation), _mm_set1_ps(spread));
        // limitFrequency: the highest limit first, then the lowest.
        const __m128 tooHigh = _mm_cmpge_ps(hz, _mm_set1_ps(kHighestFrequency));
        const __m128 tooLow = _mm_cmple_ps(hz, _mm_set1_ps(kLowLimit));
        hz = chooseLanes(tooLow, _mm_set1_ps(kLowLimit), hz);
        hz = chooseLanes(tooHigh, _mm_set1_ps(kHighLimit), hz);
        _mm_storeu_ps(frequencies + n, hz);
    }
}

// perSampleFrequencies for a block of one pitch: hz is tuning x ratio x factor of that pitch,
// the product every lane forms, so only the FM differs from one sample to the next.
void modulatedFrequencies(float hz, const float* fm, float fmAmount, float spread,
                          float* frequencies) noexcept
{
    const __m128 base = _mm_set1_ps(hz);
    for (int n = 0; n < kBlockLength; n += 4)
    {
        const __m128 modulation =
            _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(10.0f), flushTinyLanes(_mm_loadu_ps(fm + n))),
                       _mm_set1_ps(fmAmount));
        __m128 f = _mm_add_ps(_mm_add_ps(base, modulation), _mm_set1_ps(spread));
        const __m128 tooHigh = _mm_cmpge_ps(f, _mm_set1_ps(kHighestFrequency));
        const __m128 tooLow = _mm_cmple_ps(f, _mm_set1_ps(kLowLimit));
        f = chooseLanes(tooLow, _mm_set1_ps(kLowLimit), f);
        f = chooseLanes(tooHigh, _mm_set1_ps(kHighLimit), f);
        _mm_storeu_ps(frequencies + n, f);
    }
}

#if WAVORIUM_MERIDAN_WIDE_VECTORS
// perSampleFrequencies eight samples to a register, each lane with the same operations (the
// table read by index).
__attribute__((target("avx2"))) void perSampleFrequenciesWide(const float* pitch, const float* fm,
                                                              float fmAmount, float tuning,
                                                              float factor, float spread,
                                                              float* frequencies) noexcept
{
    const float* t = kSemitoneRatios.data();
    constexpr int kLast = static_cast<int>(kSemitoneRatios.size()) - 1;
    const __m256 low = _mm256_set1_ps(static_cast<float>(kLowestSemitone));
    const __m256 high = _mm256_set1_ps(static_cast<float>(kHighestSemitone));
    const __m256i lastStart = _mm256_set1_epi32(kLast - 1);
    for (int n = 0; n < kBlockLength; n += 8)
    {
        const __m256 semitones = _mm256_loadu_ps(pitch + n);
        const __m256 above = _mm256_cmp_ps(semitones, high, _CMP_GT_OS);
        const __m256 notBelow = _mm256_cmp_ps(semitones, low, _CMP_GE_OS); // false for NaN
        const __m256 inRange = _mm256_andnot_ps(above, notBelow);
        const __m256 position = _mm256_sub_ps(_mm256_blendv_ps(low, semitones, inRange), low);
        const __m256i i = _mm256_cvttps_epi32(position);
        const __m256i j = _mm256_min_epi32(i, lastStart);
        const __m256 a = _mm256_i32gather_ps(t, j, 4);
        const __m256 next = _mm256_i32gather_ps(t, _mm256_add_epi32(j, _mm256_set1_epi32(1)), 4);
        const __m256 f = _mm256_sub_ps(position, _mm256_cvtepi32_ps(i));
        const __m256 within = _mm256_add_ps(a, _mm256_mul_ps(f, _mm256_sub_ps(next, a)));
        const __m256 atEnd = _mm256_castsi256_ps(_mm256_cmpgt_epi32(i, lastStart));
        __m256 ratio = _mm256_blendv_ps(within, _mm256_set1_ps(t[kLast]), atEnd);
        ratio = _mm256_blendv_ps(_mm256_set1_ps(0.000977f), ratio, notBelow);
        ratio = _mm256_blendv_ps(ratio, _mm256_set1_ps(65534.88f), above);

        __m256 hz =
            _mm256_mul_ps(_mm256_mul_ps(_mm256_set1_ps(tuning), ratio), _mm256_set1_ps(factor));
        __m256 modulation = _mm256_setzero_ps();
        if (fm != nullptr)
        {
            const __m256 x = _mm256_loadu_ps(fm + n);
            const __m256 magnitude = _mm256_andnot_ps(_mm256_set1_ps(-0.0f), x);
            const __m256 flushed =
                _mm256_andnot_ps(_mm256_cmp_ps(magnitude, _mm256_set1_ps(1e-30f), _CMP_LT_OQ), x);
            modulation = _mm256_mul_ps(_mm256_mul_ps(_mm256_set1_ps(10.0f), flushed),
                                       _mm256_set1_ps(fmAmount));
        }
        hz = _mm256_add_ps(_mm256_add_ps(hz, modulation), _mm256_set1_ps(spread));
        const __m256 tooHigh = _mm256_cmp_ps(hz, _mm256_set1_ps(kHighestFrequency), _CMP_GE_OS);
        const __m256 tooLow = _mm256_cmp_ps(hz, _mm256_set1_ps(kLowLimit), _CMP_LE_OS);
        hz = _mm256_blendv_ps(hz, _mm256_set1_ps(kLowLimit), tooLow);
        hz = _mm256_blendv_ps(hz, _mm256_set1_ps(kHighLimit), tooHigh);
        _mm256_storeu_ps(frequencies + n, hz);
    }
}

// modulatedFrequencies eight samples to a register.
__attribute__((target("avx2"))) void modulatedFrequenciesWide(float hz, const float* fm,
                                                              float fmAmount, float spread,
                                                              float* frequencies) noexcept
{
    const __m256 base = _mm256_set1_ps(hz);
    for (int n = 0; n < kBlockLength; n += 8)
    {
        const __m256 x = _mm256_loadu_ps(fm + n);
        const __m256 magnitude = _mm256_andnot_ps(_mm256_set1_ps(-0.0f), x);
        const __m256 flushed =
            _mm256_andnot_ps(_mm256_cmp_ps(magnitude, _mm256_set1_ps(1e-30f), _CMP_LT_OQ), x);
        const __m256 modulation =
            _mm256_mul_ps(_mm256_mul_ps(_mm256_set1_ps(10.0f), flushed), _mm256_set1_ps(fmAmount));
        __m256 f = _mm256_add_ps(_mm256_add_ps(base, modulation), _mm256_set1_ps(spread));
        const __m256 tooHigh = _mm256_cmp_ps(f, _mm256_set1_ps(kHighestFrequency), _CMP_GE_OS);
        const __m256 tooLow = _mm256_cmp_ps(f, _mm256_set1_ps(kLowLimit), _CMP_LE_OS);
        f = _mm256_blendv_ps(f, _mm256_set1_ps(kLowLimit), tooLow);
        f = _mm256_blendv_ps(f, _mm256_set1_ps(kHighLimit), tooHigh);
        _mm256_storeu_ps(frequencies + n, f);
    }
}

bool hasWideFrequencies() noexcept
{
    static const bool wide = __builtin_cpu_supports("avx2") != 0;
    return wide;
}
#endif

// std::log(v + 1) of every voice tag (0 .. 63), worked out once when the engine loads.
const std::array<float, 64> kVoiceLogs = []
{
    std::array<float, 64> logs{};
    for (size_t v = 0; v < logs.size(); ++v)
        logs[v] = std::log(static_cast<float>(v) + 1.0f);
    return logs;
}();

void initOscillator(ModuleState& s) noexcept
{
    initPorts(s, 5, 0);
    OscillatorDsp& o = s.dsp.oscillator;
    if (o.initMarker != kInitMarker)
    {
        std::fill(std::begin(o.sawBuffer), std::end(o.sawBuffer), 0.0f);
        std::fill(std::begin(o.pulseBuffer), std::end(o.pulseBuffer), 0.0f);
        o.position = 0;
        o.pulseLevel = -0.5f;
        o.width = 0.5f;
        o.pulsePhase = 0.0f;
        const uint32_t t1 = s.context != nullptr ? s.context->elapsedTicks() : 0;
        const uint32_t t2 = s.context != nullptr ? s.context->elapsedTicks() : 0;
        o.sawPhase = 0.0038f * static_cast<float>(t1 & 0xFFu) - 0.5f;
        o.syncPhase = 0.0038f * static_cast<float>(t2 & 0xFFu);
        while (o.sawPhase < -0.5f)
            o.sawPhase += 1.0f;
        o.lastFrequency = 0.0f;
        o.initMarker = kInitMarker;
    }
    o.sineY1 = 0.0;
    o.sineY2 = 0.0;
    o.triangleSum = 0.0f;
    o.triangleLow = 0.0f;
    const float sr = sampleRateOf(s);
    o.dcCoefficient = std::pow(20.0f, -320.0f / sr);
    std::fill(std::begin(o.decimatorX), std::end(o.decimatorX), 0.0f);
    std::fill(std::begin(o.decimatorY), std::end(o.decimatorY), 0.0f);
    o.sineDc = 0.0f;
    o.emphasisSlow = o.emphasisFast = 0.0f;
    o.emphasisSlowCoefficient = std::pow(150.0f, -2400.0f / sr);
    o.emphasisFastCoefficient = std::pow(250.0f, -4000.0f / sr);
    o.tuningKnown = 0;
    o.laggingSlave = nullptr;
    std::fill(std::begin(o.waitLine), std::end(o.waitLine), 0.0f);
}

// Under 44.1 kHz a master's sound waits while its lagging slave is synced (see
// syncWaitSamples). The block's sound goes in, the sound of as many samples before comes
// out, and the line keeps the block for the next.
void waitForSlave(OscillatorDsp& o, float* out, int wait) noexcept
{
    static_assert(OscillatorDsp::kWaitLineLength == kBlockLength, "one block of sound");
    float block[kBlockLength];
    std::copy(out, out + kBlockLength, block);
    for (int n = 0; n < kBlockLength; ++n)
        out[n] = n >= wait ? block[n - wait] : o.waitLine[kBlockLength - wait + n];
    std::copy(block, block + kBlockLength, o.waitLine);
}

// One sine sample. Per-block frequencies saturate it (with a little of the sawtooth's phase
// below about 5 kHz); per-sample frequencies give the plain sine of the accumulated phase.
// Under hard sync it runs at twice the rate, so the restarts alias less, and comes back
// through the half-band decimator and the DC filter.
float sineSample(OscillatorDsp& o, float inc, float fn, bool perSample, bool synced) noexcept
{
    const auto advance = [&o](double step)
    {
        o.sineY1 += step;
        if (o.sineY1 > kPi)
            o.sineY1 -= 2.0 * kPi;
        return std::sin(o.sineY1);
    };
    const double saw = 0.015 * (1.0 - tanhSeries5(0.1f * (fn - 5000.0f))) * o.sawPhase;
    const auto shape = [&](double y)
    { return perSample ? static_cast<float>(y) : static_cast<float>(tanhSeries6(0.5 * y + saw)); };
    if (!synced)
        return shape(advance(2.0 * kPi * static_cast<double>(inc)));
    const double half = kPi * static_cast<double>(inc);
    const float earlier = shape(advance(half));
    const float later = shape(advance(half));
    const float y = decimate(o, earlier, later);
    o.sineDc = flushTiny((1.0f - o.dcCoefficient) * y + o.dcCoefficient * o.sineDc);
    return y - o.sineDc;
}

// The emphasis of up to eight voices' oscillators, run side by side after their blocks: the
// followers carry a value from sample to sample but nothing from voice to voice. v holds each
// voice's unemphasised block, one column a voice.
constexpr int kEmphasisLanes = 8;
struct EmphasisLanes
{
    alignas(32) float v[kBlockLength][kEmphasisLanes];
    OscillatorDsp* dsp[kEmphasisLanes];
    float* out[kEmphasisLanes];
    int count = 0;
};

// With lanes, a plain sawtooth's emphasised block goes into the next column of lanes' v for
// runEmphasisLanes instead of to the output. Its helpers and lambdas are inlined by force: a
// cloned function would otherwise call their one default copy, out of line.
WAVORIUM_AVX2_CLONES void processOscillator(ModuleState& s, const ModuleInputView& in,
                                            EmphasisLanes* lanes = nullptr) noexcept
{
    OscillatorDsp& o = s.dsp.oscillator;
    const float sr = sampleRateOf(s);
    float gathered[3];
    in.gather(0, 3, gathered);

    updateTuning(o, s);
    // Pulse width, smoothed by 5 % a block.
    float w = o.widthCurve;
    if (in.count(2) > 0)
        w = 0.506f -
            (0.5f * (gathered[2] + 1.0f) - 1.0f) * curveLookup(kPwmDepthCurve, 6, in.rawAmount(2));
    o.width += (w - o.width) * 0.05f;
    const float width = std::clamp(o.width, 0.01f, 0.99f);

    // Block frequency.
    const float tuning = s.context != nullptr ? s.context->tuning : 440.0f;
    const float factor = o.factor;
    const float* fm = in.block(5);
    const float fmAmount = in.shapedAmount(5);
    const int voice = s.tag();
    float spread = 0.0f;
    if (voice > 0)
        spread = kVoiceLogs[static_cast<size_t>(voice)] * ((voice & 1) != 0 ? -3.0f : -1.0f) *
                 ((s.context != nullptr ? s.context->detuneDepth : 0.0f) + 0.3f) * 0.085f;
    const bool fixedLow = word(s, 17) != 0;
    float f = tuning * semitonesToRatio(gathered[0]) * factor +
              (fm != nullptr ? 10.0f * fm[0] * fmAmount : 0.0f) + spread;
    if (fixedLow)
        f = 26.0f * factor;
    f = limitFrequency(f);
    if (!(o.lastFrequency > 0.0f))
        o.lastFrequency = f;

    // A pitch source delivering a block makes every sample its own frequency (with the
    // linear FM of the same sample).
    float pitch[kBlockLength];
    float frequencies[kBlockLength];
    const PitchSamples samples =
        fixedLow ? PitchSamples::none : perSamplePitch(in, gathered[0], pitch);
    const bool perSample = samples != PitchSamples::none;
    // Each sample's frequency is the block's (the same operations on the same pitch).
    const bool steadyPitch = samples == PitchSamples::steady && fm == nullptr;
    if (perSample && !steadyPitch)
    {
        if (samples == PitchSamples::steady) // with FM on the block's one pitch
        {
            const float hz = tuning * semitonesToRatio(gathered[0]) * factor;
#if WAVORIUM_MERIDAN_WIDE_VECTORS
            if (hasWideFrequencies())
                modulatedFrequenciesWide(hz, fm, fmAmount, spread, frequencies);
            else
#endif
                modulatedFrequencies(hz, fm, fmAmount, spread, frequencies);
        }
#if WAVORIUM_MERIDAN_WIDE_VECTORS
        else if (hasWideFrequencies())
            perSampleFrequenciesWide(pitch, fm, fmAmount, tuning, factor, spread, frequencies);
#endif
        else
            perSampleFrequencies(pitch, fm, fmAmount, tuning, factor, spread, frequencies);
        f = frequencies[kBlockLength - 1];
    }

    // Which waves the connected outputs select, and the output that receives the block.
    bool saw = false, pulse = false, triangle = false, sine = false;
    int target = -1, external = -1;
    for (int port = 0; port < 4; ++port)
    {
        if (!portHasBuffer(s.ports[static_cast<size_t>(port)]))
            continue;
        if (target < 0)
            target = port;
        switch (word(s, 12 + port))
        {
        case 0:
            saw = true;
            break;
        case 1:
            pulse = true;
            break;
        case 2:
            sine = true;
            break;
        case 3:
            triangle = true;
            break;
        case 5:
            if (external < 0)
                external = port;
            break;
        default:
            break;
        }
    }
    float* sync = outputBlock(s, 4);
    if (sync != nullptr)
        clearBlock(sync);
    float* out = target >= 0 ? outputBlock(s, target) : nullptr;

    const float f0 = o.lastFrequency;
    const float* ext = in.block(4);
    const float extAmount = in.shapedAmount(4);
    // Hard sync: the master's wrap positions (1/64 steps into the sample, 0 for none).
    const float* syncIn = word(s, 11) != 0 ? in.block(3) : nullptr;
    // The sample loop runs on copies of the running values (the output stores may not alias
    // them); the sine reads the sawtooth's phase from the state, so it is stored before it.
    float sawPhase = o.sawPhase, pulsePhase = o.pulsePhase, pulseLevel = o.pulseLevel;
    float triangleSum = o.triangleSum, triangleLow = o.triangleLow;
    float emphasisSlow = o.emphasisSlow, emphasisFast = o.emphasisFast;
    int position = o.position;
    const float dcCoefficient = o.dcCoefficient;
    // The triangle's integrator steps by f / 520 a sample at 44.1 kHz; scaled to the rate,
    // its swing (and so the level) stays the same at every rate.
    const float triangleStep = (1.0f / 520.0f) * (44100.0f / sr);
    const float slowFollow = 1.0f - o.emphasisSlowCoefficient;
    const float fastFollow = 1.0f - o.emphasisFastCoefficient;
    const bool emphasis = target == 0 && perSample;
    const bool plainSaw = saw && !pulse && !triangle && syncIn == nullptr;
    // Under 44.1 kHz a master whose slave runs a block late keeps its sound's last block.
    const int wait = o.laggingSlave != nullptr && out != nullptr ? syncWaitSamples(sr) : 0;
    const bool deferred = lanes != nullptr && emphasis && plainSaw && out != nullptr &&
                          lanes->count < kEmphasisLanes && wait == 0;
    // Each sample's frequency and phase increment, in loops of their own (no carried state).
    // The per-sample frequencies are formed where fns reads them.
    float* const fns = frequencies;
    float incs[kBlockLength];
    // A held frequency (the glide from the last block's adds zeros to it) gives every sample
    // the same frequency and increment.
    if (steadyPitch || (!perSample && f == f0))
    {
        const float fn = steadyPitch ? f : f0;
        const __m128 fv = _mm_set1_ps(fn), iv = _mm_set1_ps(fn / sr);
        for (int n = 0; n < kBlockLength; n += 4)
        {
            _mm_storeu_ps(fns + n, fv);
            _mm_storeu_ps(incs + n, iv);
        }
    }
    else
    {
        if (!perSample)
            for (int n = 0; n < kBlockLength; ++n)
                fns[n] = f0 + (f - f0) * static_cast<float>(n + 1) / kBlockLength;
        for (int n = 0; n < kBlockLength; ++n)
            incs[n] = fns[n] / sr;
    }
    const float sawOffset = perSample || syncIn != nullptr ? 0.0f : kSawOffset * f;
    // The plain sawtooth (no sync input, no pulse or triangle to run) in passes of its own,
    // every other combination in one loop; each with and without the emphasis.
    // Emphasis of per-sample frequencies: a slow and a fast one-pole follower.
    const auto emphasise = [&](float v) __attribute__((always_inline))
    {
        emphasisSlow += (v - emphasisSlow) * slowFollow;
        emphasisFast += (v - emphasisFast) * fastFollow;
        const float y = ((v - emphasisSlow) * 0.9f + emphasisFast * 0.68f) * -1.6f;
        emphasisSlow = flushTiny(emphasisSlow);
        emphasisFast = flushTiny(emphasisFast);
        return y;
    };
    const auto run = [&](auto plainSawRun, auto emphasised) __attribute__((always_inline))
    {
        constexpr bool kPlainSaw = decltype(plainSawRun)::value;
        constexpr bool kEmphasis = decltype(emphasised)::value;
        if constexpr (kPlainSaw)
        {
            constexpr int kRing = OscillatorDsp::kBufferLength;
            // Within a block no sample adds into a ring slot an earlier sample of the block
            // reads (a step spans 31 slots ahead, the block 32 of the ring's 64), so the phase
            // and every step go in first and the block's slots are read after, each slot
            // summed in the same order as sample by sample.
            const int first = position;
            // The phases and wraps first; then the ring takes, in sample order, each run of
            // phases between two wraps and the step of the wrap ending it: every slot sees
            // the additions of the sample loop in the same order.
            float phases[kBlockLength], wrapDelay[kBlockLength];
            int wrapAt[kBlockLength];
            int wraps = 0;
            // Most blocks hold no wrap: the phases run first without the test, and only a
            // block where one of them went below the wrap point runs again with the wraps.
            // Up to the first wrap both loops form the same values, so a block with none
            // below the point is the block the full loop gives.
            float unwrapped = sawPhase;
#pragma GCC unroll 8
            for (int n = 0; n < kBlockLength; ++n)
            {
                unwrapped -= incs[n];
                phases[n] = unwrapped;
            }
            __m128 below = _mm_setzero_ps();
            for (int n = 0; n < kBlockLength; n += 4)
                below =
                    _mm_or_ps(below, _mm_cmplt_ps(_mm_loadu_ps(phases + n), _mm_set1_ps(-0.5f)));
            const bool anyWrap = _mm_movemask_ps(below) != 0;
            if (!anyWrap)
                sawPhase = unwrapped;
                // Unrolled: the loop's own counting would otherwise cost as much as a sample's
                // work.
#pragma GCC unroll 8
            for (int n = 0; anyWrap && n < kBlockLength; ++n)
            {
                const float inc = incs[n];
                const float before = sawPhase;
                sawPhase -= inc;
                if (sawPhase < -0.5f)
                {
                    sawPhase += 1.0f;
                    const float d = (-0.5f - (before - inc)) / inc;
                    wrapAt[wraps] = n;
                    wrapDelay[wraps] = d;
                    ++wraps;
                    if (sync != nullptr)
                        sync[n] = std::max(1.0f, std::round((1.0f - d) * kStepPhases));
                }
                phases[n] = sawPhase;
            }
            const auto addPhases = [&](int from, int to) __attribute__((always_inline))
            {
                const int start = (first + from + kStepCentre) & (kRing - 1);
                const int span = std::min(to - from, kRing - start);
                float* ring = o.sawBuffer;
                // A whole block from a block boundary of the ring (the usual case) splits at
                // one of two known places: loops of known lengths.
                constexpr int kHead = kRing - kBlockLength - kStepCentre;
                static_assert(kHead > 0 && kHead < kBlockLength, "a block spans the ring's end");
                if (from == 0 && to == kBlockLength && span == kBlockLength)
                {
                    for (int n = 0; n < kBlockLength; ++n)
                        ring[start + n] += phases[n] - sawOffset;
                    return;
                }
                if (from == 0 && to == kBlockLength && span == kHead)
                {
                    for (int n = 0; n < kHead; ++n)
                        ring[start + n] += phases[n] - sawOffset;
                    for (int n = kHead; n < kBlockLength; ++n)
                        ring[n - kHead] += phases[n] - sawOffset;
                    return;
                }
                for (int n = 0; n < span; ++n)
                    ring[start + n] += phases[from + n] - sawOffset;
                for (int n = span; n < to - from; ++n)
                    ring[n - span] += phases[from + n] - sawOffset;
            };
            int from = 0;
            for (int k = 0; k < wraps; ++k)
            {
                addPhases(from, wrapAt[k]);
                from = wrapAt[k];
                addStep(o.sawBuffer, (first + from) & (kRing - 1), wrapDelay[k], 1.0f);
            }
            addPhases(from, kBlockLength);
            position = (first + kBlockLength) & (kRing - 1);
            // The block's slots, as two spans of the ring; the pulse ring is not read here,
            // and what it holds is drained as its loop would.
            float v[kBlockLength];
            const int span = std::min(kBlockLength, kRing - first);
            if (span == kBlockLength)
            {
                // Blocks start on a block boundary of the ring (the usual case): one span of
                // a known length, read and cleared whole.
                float* saws = o.sawBuffer + first;
                float* pulses = o.pulseBuffer + first;
                for (int n = 0; n < kBlockLength; ++n)
                    v[n] = -saws[n];
                clearBlock(saws);
                clearBlock(pulses);
            }
            else
            {
                for (int n = 0; n < span; ++n)
                    v[n] = -o.sawBuffer[first + n];
                for (int n = span; n < kBlockLength; ++n)
                    v[n] = -o.sawBuffer[n - span];
                std::fill_n(o.sawBuffer + first, span, 0.0f);
                std::fill_n(o.sawBuffer, kBlockLength - span, 0.0f);
                std::fill_n(o.pulseBuffer + first, span, 0.0f);
                std::fill_n(o.pulseBuffer, kBlockLength - span, 0.0f);
            }
            if (kEmphasis && deferred)
            {
                const int lane = lanes->count++;
                for (int n = 0; n < kBlockLength; ++n)
                    lanes->v[n][lane] = v[n];
                lanes->dsp[lane] = &o;
                lanes->out[lane] = out;
                return;
            }
            if (kEmphasis)
            {
#pragma GCC unroll 8
                for (float& x : v)
                    x = emphasise(x);
            }
            if (out != nullptr)
                for (int n = 0; n < kBlockLength; n += 4)
                    _mm_storeu_ps(out + n, flushTinyLanes(_mm_loadu_ps(v + n)));
            return;
        }
        const float* syncFrom = syncIn;
        const bool sawSteps = saw;
        const bool pulseRuns = pulse || triangle;
        for (int n = 0; n < kBlockLength; ++n)
        {
            const float fn = fns[n];
            const float inc = incs[n];
            const int pos = position;

            if (syncFrom != nullptr && syncFrom[n] > 0.0f)
            {
                // The slave restarts where the master wrapped: d samples before this one.
                const float d = std::clamp(1.0f - syncFrom[n] / kStepPhases, 0.0f, 0.999f);
                const float restarted = 0.5f - d * inc + inc; // advanced by this sample below
                if (sawSteps)
                    addStep(o.sawBuffer, pos, d, restarted - sawPhase);
                sawPhase = restarted;
                if (pulseRuns && pulseLevel < 0.0f)
                    addStep(o.pulseBuffer, pos, d, 1.0f);
                pulseLevel = 0.5f;
                pulsePhase = d * inc - inc;
                o.sineY1 = 2.0 * kPi * static_cast<double>(d * inc - inc);
            }

            // Sawtooth (always advanced: the sine and triangle mix a little of its phase in).
            const float before = sawPhase;
            sawPhase -= inc;
            if (sawPhase < -0.5f)
            {
                sawPhase += 1.0f;
                const float d = (-0.5f - (before - inc)) / inc;
                if (sawSteps)
                    addStep(o.sawBuffer, pos, d, 1.0f);
                if (sync != nullptr)
                    sync[n] = std::max(1.0f, std::round((1.0f - d) * kStepPhases));
            }
            o.sawBuffer[(pos + kStepCentre) & (OscillatorDsp::kBufferLength - 1)] +=
                sawPhase - sawOffset;

            // Pulse (the triangle integrates it).
            if (pulseRuns)
            {
                pulsePhase += inc;
                if (pulseLevel > 0.0f && pulsePhase >= width)
                {
                    pulseLevel = -0.5f;
                    addStep(o.pulseBuffer, pos, (pulsePhase - width) / inc, -1.0f);
                }
                if (pulsePhase >= 1.0f)
                {
                    pulsePhase -= 1.0f;
                    pulseLevel = 0.5f;
                    addStep(o.pulseBuffer, pos, pulsePhase / inc, 1.0f);
                    if (pulsePhase >= width)
                    {
                        pulseLevel = -0.5f;
                        addStep(o.pulseBuffer, pos, (pulsePhase - width) / inc, -1.0f);
                    }
                }
                o.pulseBuffer[(pos + kStepCentre) & (OscillatorDsp::kBufferLength - 1)] +=
                    pulseLevel;
            }

            const float sawOut = -o.sawBuffer[pos];
            const float pulseOut = o.pulseBuffer[pos];
            o.sawBuffer[pos] = 0.0f;
            o.pulseBuffer[pos] = 0.0f;
            position = (pos + 1) & (OscillatorDsp::kBufferLength - 1);

            float v = 0.0f;
            if (saw)
                v = sawOut;
            else if (pulse)
                v = pulseOut;
            else if (triangle)
            {
                triangleSum += fn * triangleStep * pulseOut;
                triangleLow = (1.0f - dcCoefficient) * triangleSum + dcCoefficient * triangleLow;
                v = 0.05f * (triangleSum - triangleLow) +
                    0.03f * 0.5f * (1.0f - tanhSeries5((fn - 5000.0f) * 0.1f)) * sawPhase;
            }
            else if (external >= 0)
                v = ext != nullptr ? ext[n] * extAmount : 0.0f;
            else if (sine)
            {
                o.sawPhase = sawPhase;
                v = sineSample(o, inc, fn, perSample, syncFrom != nullptr);
            }
            if (kEmphasis)
                v = emphasise(v);
            if (out != nullptr)
                out[n] = flushTiny(v);
        }
    };
    if (plainSaw && emphasis)
        run(std::true_type{}, std::true_type{});
    else if (plainSaw)
        run(std::true_type{}, std::false_type{});
    else if (emphasis)
        run(std::false_type{}, std::true_type{});
    else
        run(std::false_type{}, std::false_type{});
    if (wait > 0)
        waitForSlave(o, out, o.laggingSlave->values[11] != 0 ? wait : 0);
    o.sawPhase = sawPhase;
    o.pulsePhase = pulsePhase;
    o.pulseLevel = pulseLevel;
    o.triangleSum = triangleSum;
    o.triangleLow = triangleLow;
    o.emphasisSlow = emphasisSlow;
    o.emphasisFast = emphasisFast;
    o.position = position;
    o.lastFrequency = f;
}

#if WAVORIUM_MERIDAN_WIDE_VECTORS
inline __attribute__((target("avx2"))) __m256 flushTinyWide(__m256 v) noexcept
{
    const __m256 tiny = _mm256_and_ps(_mm256_cmp_ps(v, _mm256_set1_ps(-1e-30f), _CMP_GT_OQ),
                                      _mm256_cmp_ps(v, _mm256_set1_ps(1e-30f), _CMP_LT_OQ));
    return _mm256_andnot_ps(tiny, v);
}

// runEmphasisLanes' loop with all eight lanes in one register, the same operations as the
// four-lane form; eight samples at a time turned back into one row a voice.
__attribute__((target("avx2"))) void runEmphasisLanesWide(EmphasisLanes& lanes, float* slow,
                                                          float* fast, const float* slowFollow,
                                                          const float* fastFollow) noexcept
{
    const __m256 slowWeight = _mm256_set1_ps(0.9f), fastWeight = _mm256_set1_ps(0.68f);
    const __m256 scale = _mm256_set1_ps(-1.6f);
    __m256 s = _mm256_loadu_ps(slow), f = _mm256_loadu_ps(fast);
    const __m256 sf = _mm256_loadu_ps(slowFollow), ff = _mm256_loadu_ps(fastFollow);
    for (int n = 0; n < kBlockLength; n += 8)
    {
        __m256 y[8];
        for (int k = 0; k < 8; ++k)
        {
            const __m256 v = _mm256_load_ps(&lanes.v[n + k][0]);
            s = _mm256_add_ps(s, _mm256_mul_ps(_mm256_sub_ps(v, s), sf));
            f = _mm256_add_ps(f, _mm256_mul_ps(_mm256_sub_ps(v, f), ff));
            y[k] = flushTinyWide(
                _mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(v, s), slowWeight),
                                            _mm256_mul_ps(f, fastWeight)),
                              scale));
            s = flushTinyWide(s);
            f = flushTinyWide(f);
        }
        const __m256 t0 = _mm256_unpacklo_ps(y[0], y[1]), t1 = _mm256_unpackhi_ps(y[0], y[1]);
        const __m256 t2 = _mm256_unpacklo_ps(y[2], y[3]), t3 = _mm256_unpackhi_ps(y[2], y[3]);
        const __m256 t4 = _mm256_unpacklo_ps(y[4], y[5]), t5 = _mm256_unpackhi_ps(y[4], y[5]);
        const __m256 t6 = _mm256_unpacklo_ps(y[6], y[7]), t7 = _mm256_unpackhi_ps(y[6], y[7]);
        const __m256 u0 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0));
        const __m256 u1 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));
        const __m256 u2 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0));
        const __m256 u3 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2));
        const __m256 u4 = _mm256_shuffle_ps(t4, t6, _MM_SHUFFLE(1, 0, 1, 0));
        const __m256 u5 = _mm256_shuffle_ps(t4, t6, _MM_SHUFFLE(3, 2, 3, 2));
        const __m256 u6 = _mm256_shuffle_ps(t5, t7, _MM_SHUFFLE(1, 0, 1, 0));
        const __m256 u7 = _mm256_shuffle_ps(t5, t7, _MM_SHUFFLE(3, 2, 3, 2));
        _mm256_storeu_ps(lanes.out[0] + n, _mm256_permute2f128_ps(u0, u4, 0x20));
        _mm256_storeu_ps(lanes.out[1] + n, _mm256_permute2f128_ps(u1, u5, 0x20));
        _mm256_storeu_ps(lanes.out[2] + n, _mm256_permute2f128_ps(u2, u6, 0x20));
        _mm256_storeu_ps(lanes.out[3] + n, _mm256_permute2f128_ps(u3, u7, 0x20));
        _mm256_storeu_ps(lanes.out[4] + n, _mm256_permute2f128_ps(u0, u4, 0x31));
        _mm256_storeu_ps(lanes.out[5] + n, _mm256_permute2f128_ps(u1, u5, 0x31));
        _mm256_storeu_ps(lanes.out[6] + n, _mm256_permute2f128_ps(u2, u6, 0x31));
        _mm256_storeu_ps(lanes.out[7] + n, _mm256_permute2f128_ps(u3, u7, 0x31));
    }
    _mm256_storeu_ps(slow, s);
    _mm256_storeu_ps(fast, f);
    for (int lane = 0; lane < lanes.count; ++lane)
    {
        lanes.dsp[lane]->emphasisSlow = slow[lane];
        lanes.dsp[lane]->emphasisFast = fast[lane];
    }
}
#endif

// Each lane sees exactly emphasise's operations in its order, then the output's flush; lanes
// beyond count run on zeros and are dropped.
void runEmphasisLanes(EmphasisLanes& lanes) noexcept
{
    alignas(16) float slow[kEmphasisLanes] = {}, fast[kEmphasisLanes] = {};
    alignas(16) float slowFollow[kEmphasisLanes] = {}, fastFollow[kEmphasisLanes] = {};
    float spare[kBlockLength];
    for (int lane = 0; lane < kEmphasisLanes; ++lane)
    {
        if (lane < lanes.count)
        {
            const OscillatorDsp& o = *lanes.dsp[lane];
            slow[lane] = o.emphasisSlow;
            fast[lane] = o.emphasisFast;
            slowFollow[lane] = 1.0f - o.emphasisSlowCoefficient;
            fastFollow[lane] = 1.0f - o.emphasisFastCoefficient;
        }
        else
        {
            for (int n = 0; n < kBlockLength; ++n)
                lanes.v[n][lane] = 0.0f;
            lanes.out[lane] = spare;
        }
    }
#if WAVORIUM_MERIDAN_WIDE_VECTORS
    if (hasWideFrequencies())
    {
        runEmphasisLanesWide(lanes, slow, fast, slowFollow, fastFollow);
        return;
    }
#endif
    const __m128 slowWeight = _mm_set1_ps(0.9f), fastWeight = _mm_set1_ps(0.68f);
    const __m128 scale = _mm_set1_ps(-1.6f);
    for (int h = 0; h < kEmphasisLanes && h < lanes.count; h += 4)
    {
        __m128 s = _mm_load_ps(slow + h), f = _mm_load_ps(fast + h);
        const __m128 sf = _mm_load_ps(slowFollow + h), ff = _mm_load_ps(fastFollow + h);
        for (int n = 0; n < kBlockLength; n += 4)
        {
            __m128 y[4];
            for (int k = 0; k < 4; ++k)
            {
                const __m128 v = _mm_load_ps(&lanes.v[n + k][h]);
                s = _mm_add_ps(s, _mm_mul_ps(_mm_sub_ps(v, s), sf));
                f = _mm_add_ps(f, _mm_mul_ps(_mm_sub_ps(v, f), ff));
                y[k] = flushTinyLanes(_mm_mul_ps(
                    _mm_add_ps(_mm_mul_ps(_mm_sub_ps(v, s), slowWeight), _mm_mul_ps(f, fastWeight)),
                    scale));
                s = flushTinyLanes(s);
                f = flushTinyLanes(f);
            }
            _MM_TRANSPOSE4_PS(y[0], y[1], y[2], y[3]);
            for (int k = 0; k < 4; ++k)
                _mm_storeu_ps(lanes.out[h + k] + n, y[k]);
        }
        _mm_store_ps(slow + h, s);
        _mm_store_ps(fast + h, f);
    }
    for (int lane = 0; lane < lanes.count; ++lane)
    {
        lanes.dsp[lane]->emphasisSlow = slow[lane];
        lanes.dsp[lane]->emphasisFast = fast[lane];
    }
}

// ---------------------------------------------------------------- filter

constexpr float kCutoff13[13] = {13.9f,   39.02f,   62.2f,   125.0f,    235.0f,   451.0f,  814.0f,
                                 1800.0f, 3259.56f, 6456.0f, 12186.85f, 16050.0f, 16050.0f};
constexpr float kCutoffType6[7] = {3.0f, 229.192f, 696.239f, 1263.0f, 1701.0f, 2529.0f, 2914.0f};
constexpr float kResonance13[13] = {0.0001f, 0.001f, 0.03f,  0.067f, 0.17f,  0.3f,  0.42f,
                                    0.546f,  0.633f, 0.735f, 0.849f, 0.884f, 0.884f};
constexpr float kResonance11[11] = {0.01f, 0.01f, 0.01f, 0.01f, 0.5f, 0.76f,
                                    0.99f, 1.01f, 1.03f, 1.0f,  1.0f};
constexpr int kCurveSet = 8; // loading always leaves the set-8 curves in force

struct FilterSettings
{
    float cutoff, resonance, gain, w2, w4;
    int mode;
};

FilterSettings filterSettings(const ModuleState& s) noexcept
{
    const int type = word(s, 11);
    FilterSettings f{};
    f.cutoff = filterCutoffHz(kCurveSet, type, fraction(s, 7));
    f.resonance = filterResonance(kCurveSet, type, fraction(s, 8));
    f.gain = type == 0 ? 1.1f : 1.0f;
    f.w2 = type == 0 || type == 4 || type == 6 ? 1.0f : 0.0f;
    f.w4 = type == 1 ? 1.0f : 0.0f;
    f.mode = word(s, 17);
    return f;
}

// filterSettings, worked out again only when one of the words it reads has changed: they
// are read every block but move only with the settings.
[[gnu::always_inline]] inline FilterSettings knownSettings(ModuleState& s) noexcept
{
    FilterDsp& d = s.dsp.filter;
    if (wordsMoved(s, 7, 8, 11, 17, d.settingsKey, d.settingsKnown))
    {
        const FilterSettings f = filterSettings(s);
        d.setCutoff = f.cutoff;
        d.setResonance = f.resonance;
        d.setGain = f.gain;
        d.setW2 = f.w2;
        d.setW4 = f.w4;
        d.setMode = f.mode;
    }
    return FilterSettings{d.setCutoff, d.setResonance, d.setGain, d.setW2, d.setW4, d.setMode};
}

void initFilter(ModuleState& s) noexcept
{
    initPorts(s, 1, 0);
    FilterDsp& d = s.dsp.filter;
    d.settingsKnown = 0;
    const FilterSettings f = filterSettings(s);
    d.cutoff1 = d.cutoff2 = f.cutoff;
    d.resonance = f.resonance;
    d.highInput = d.highLow = d.highG = 0.0;
    d.s1 = d.s2 = d.s3 = d.s4 = d.s4Previous = d.feedback = 0.0;
    d.previousG = d.previousK = 0.0;
    d.started = 0;
}

// One block of the ladder or of the high-pass, set up by prepareFilter and run by
// runLadders / runHighPasses: the block's coefficients, its inputs and where it writes.
struct LadderBlock
{
    FilterDsp* d;
    const float* input;
    float* out;
    double g, k;
    float q, gain, w2, w4;
    int passes; // of the four stages a sample: 2, more under 44.1 kHz
    float m[kBlockLength];
};

// What prepareFilter left to run.
enum class FilterStage
{
    none,
    highPass,
    ladder
};

// Everything of a filter block but the samples: the settings and the smoothing. The
// high-pass block it sets up carries its coefficient in g.
WAVORIUM_AVX2_CLONES FilterStage prepareFilter(ModuleState& s, const ModuleInputView& in,
                                               LadderBlock& b) noexcept
{
    float* out = outputBlock(s, 0);
    if (out == nullptr)
        return FilterStage::none;
    FilterDsp& d = s.dsp.filter;
    const FilterSettings set = knownSettings(s);
    const float sr = sampleRateOf(s);
    float g12[2];
    in.gather(1, 2, g12);
    float* m = b.m;
    if (const float* mod = in.block(3))
    {
        const float a = in.shapedAmount(3) * 6.0f;
        for (int n = 0; n < kBlockLength; ++n)
            m[n] = mod[n] * a;
    }
    else
        clearBlock(m);
    const float* input = in.block(0);

    // The voice's spread, from its own and its source slot's spread values.
    float spread = 1.0f;
    if (s.context != nullptr && s.context->voiceSpread != nullptr &&
        s.context->slotSpread != nullptr)
    {
        const int source = in.count(0) > 0 && in.connections != nullptr
                               ? in.connections[in.first(0)].moduleB()
                               : 0;
        const float v = (*s.context->voiceSpread)[static_cast<size_t>(s.tag() & 31)] +
                        (*s.context->slotSpread)[static_cast<size_t>(std::min(source, 40))];
        spread = v * (s.context->detuneDepth * 0.08f + 0.03f) + 1.0f;
    }

    d.cutoff1 += (set.cutoff - d.cutoff1) * 0.02f;
    d.cutoff2 -= (d.cutoff2 - d.cutoff1) * 0.86965f;
    d.resonance -= (d.resonance - (1.0f + g12[1]) * set.resonance) * 0.44436965f;
    const float f = d.cutoff2 * semitonesToRatio(m[0] + g12[0]) * spread + m[0];
    const float q = ladderResonance(d.resonance + m[0]);

    if (set.mode == 0)
    {
        const double fc = std::clamp(static_cast<double>(f + m[0]), 5.0, 17000.0);
        const double w = 2.0 * kPi * fc / sr;
        const double g = 0.9892 * w - 0.4342 * w * w + 0.1381 * w * w * w - 0.0202 * w * w * w * w;
        if (d.started == 0)
            d.highG = g;
        b.d = &d;
        b.input = input;
        b.out = out;
        b.g = g;
        return FilterStage::highPass;
    }
    if (set.mode != 2)
        return FilterStage::none;

    // Under 44.1 kHz the ladder runs as many passes a sample as give it at least the inner
    // rate it has at 44.1 kHz, and is tuned for that rate.
    const int factor = ladderOversampling(sr);
    const double tunedRate = static_cast<double>(sr) * factor;
    const bool at96 = sr == 96000.0f;
    const double fc = ladderCutoffHz(f, sr);
    const double k = at96 ? 0.9995 + 1.8039e-5 * fc - 4.3173e-10 * fc * fc +
                                9.5031e-15 * fc * fc * fc - 2.7246e-19 * fc * fc * fc * fc
                          : 1.0003 + 4.1825e-5 * fc - 1.9622e-9 * fc * fc +
                                2.0765e-14 * fc * fc * fc - 1.2589e-18 * fc * fc * fc * fc;
    const double w = fc / tunedRate;
    const double c = -2.0 * kPi * fc / (2.0 * tunedRate) *
                     (1.873 * w * w * w + 0.4955 * w * w - 0.649 * w + 0.9988);
    const double e =
        1.0 + c + c * c / 2.0 + c * c * c / 6.0 + c * c * c * c / 24.0 + c * c * c * c * c / 120.0;
    const double g = 1.0 - e;
    if (d.started == 0)
    {
        d.previousG = g;
        d.previousK = k;
    }
    b.d = &d;
    b.input = input;
    b.out = out;
    b.g = g;
    b.k = k;
    b.q = q;
    b.gain = set.gain;
    b.w2 = set.w2;
    b.w4 = set.w4;
    b.passes = 2 * factor;
    return FilterStage::ladder;
}

// Several voices' high-passes in one loop, on copies of their states: each is a chain of
// dependent steps, and the chains fill each other's waits. Each sees exactly the operations
// it would see alone.
template <int N>
void runHighPasses(const LadderBlock* const* blocks) noexcept
{
    double highInput[static_cast<size_t>(N)], highLow[static_cast<size_t>(N)];
    for (int j = 0; j < N; ++j)
    {
        highInput[j] = blocks[j]->d->highInput;
        highLow[j] = blocks[j]->d->highLow;
    }
    for (int n = 0; n < kBlockLength; ++n)
    {
        float y[static_cast<size_t>(N)];
        for (int j = 0; j < N; ++j)
        {
            const LadderBlock& b = *blocks[j];
            const double highG = b.d->highG;
            const double gn = highG + (b.g - highG) * (n + 1) / kBlockLength;
            const double x = (b.input != nullptr ? b.input[n] : 0.0f) * 0.25;
            const double p = 0.7692308 * x + 0.2307692 * highInput[j];
            highInput[j] = x;
            highLow[j] += (p - highLow[j]) * gn;
            y[j] = flushTiny(static_cast<float>(x - highLow[j]));
        }
        for (int j = 0; j < N; ++j)
            blocks[j]->out[n] = y[j];
    }
    for (int j = 0; j < N; ++j)
    {
        FilterDsp& d = *blocks[j]->d;
        d.highInput = highInput[j];
        d.highLow = highLow[j];
        d.highG = blocks[j]->g;
        d.started = 1;
    }
}

// One sample of the ladder: two passes of four one-pole stages (more under 44.1 kHz, of which
// the last two make the sample, as at 44.1 kHz).
inline float ladderSample(const LadderBlock& b, FilterDsp& d, int n) noexcept
{
    const double t = static_cast<double>(n) / kBlockLength;
    // Audio-rate modulation may push the coefficient anywhere: keep the ladder stable.
    const double gn = std::clamp(d.previousG + (b.g - d.previousG) * t + b.m[n], 0.0, 1.0);
    const double kn = d.previousK + (b.k - d.previousK) * t;
    const double u = (b.input != nullptr ? b.input[n] : 0.0f) * b.gain;
    double s2sum = 0.0, s4sum = 0.0;
    for (int pass = 0; pass < b.passes; ++pass)
    {
        d.s1 += (u - kn * b.q * d.feedback - d.s1) * gn;
        d.s2 += (d.s1 - d.s2) * gn;
        d.s3 += (d.s2 - d.s3) * gn;
        d.s4 += (d.s3 - d.s4) * gn;
        d.feedback = (d.s4 + d.s4Previous) * 0.5;
        d.s4Previous = d.s4;
        if (pass >= b.passes - 2)
        {
            s2sum += d.s2;
            s4sum += d.s4;
        }
    }
    return flushTiny(static_cast<float>(0.5 * (b.w2 * s2sum + b.w4 * s4sum)));
}

void finishLadder(const LadderBlock& b, FilterDsp& d) noexcept
{
    d.previousG = b.g;
    d.previousK = b.k;
    d.started = 1;
}

// The ladder's samples run on a copy of its state (the output stores may not alias it).
template <int N>
void runLadders(const LadderBlock* const* blocks) noexcept;

// Several voices' ladders in one loop: each is a chain of dependent steps, and the chains
// fill each other's waits. Each sees exactly the operations it would see alone.
template <int N>
void runLadders(const LadderBlock* const* blocks) noexcept
{
    FilterDsp d[static_cast<size_t>(N)];
    for (int j = 0; j < N; ++j)
        d[j] = *blocks[j]->d;
    for (int n = 0; n < kBlockLength; ++n)
    {
        float y[static_cast<size_t>(N)];
        for (int j = 0; j < N; ++j)
            y[j] = ladderSample(*blocks[j], d[j], n);
        for (int j = 0; j < N; ++j)
            blocks[j]->out[n] = y[j];
    }
    for (int j = 0; j < N; ++j)
    {
        finishLadder(*blocks[j], d[j]);
        *blocks[j]->d = d[j];
    }
}

// The pair loops read every input before they write any output: a group in which a filter
// reads a block another one writes runs voice by voice instead.
bool readsItsOwnOutput(const LadderBlock* const* blocks, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        for (int j = 0; j < count; ++j)
            if (blocks[i]->input != nullptr && blocks[i]->input == blocks[j]->out)
                return true;
    return false;
}

// The lanes of a pair loop: the group's blocks, then a silent spare whose output is dropped.
template <size_t Lanes>
struct PairLanes
{
    PairLanes(const LadderBlock* const* blocks, int count) noexcept
    {
        spare.d = &spareState;
        spare.input = nullptr;
        spare.out = spareOut;
        for (int i = 0; i < static_cast<int>(Lanes); ++i)
            lane[i] = i < count ? blocks[i] : &spare;
    }
    PairLanes(const PairLanes&) = delete;
    PairLanes& operator=(const PairLanes&) = delete;

    LadderBlock spare{};
    FilterDsp spareState{};
    float spareOut[kBlockLength];
    const LadderBlock* lane[Lanes];
};

// Up to 2 * P voices' ladders two to a register: each lane sees exactly the operations of
// ladderSample, in the same order (clamping by max and min keeps its NaN and signed-zero
// results). Lanes beyond count run a silent spare whose output is dropped.
template <int P>
WAVORIUM_AVX2_CLONES void runLadderPairs(const LadderBlock* const* blocks, int count) noexcept
{
    if (readsItsOwnOutput(blocks, count))
    {
        for (int r = 0; r < count; ++r)
            runLadders<1>(blocks + r);
        return;
    }
    constexpr size_t kLanes = 2 * static_cast<size_t>(P);
    constexpr size_t kPairs = static_cast<size_t>(P);
    const PairLanes<kLanes> lanes(blocks, count);
    const auto& lane = lanes.lane;
    const auto pair = [](double lo, double hi) { return _mm_set_pd(hi, lo); };
    __m128d s1[kPairs], s2[kPairs], s3[kPairs], s4[kPairs], s4p[kPairs], fb[kPairs], pg[kPairs],
        g[kPairs], pk[kPairs], k[kPairs], q[kPairs], w2[kPairs], w4[kPairs];
    for (int p = 0; p < P; ++p)
    {
        const FilterDsp& a = *lane[2 * p]->d;
        const FilterDsp& b = *lane[2 * p + 1]->d;
        const LadderBlock& x = *lane[2 * p];
        const LadderBlock& y = *lane[2 * p + 1];
        s1[p] = pair(a.s1, b.s1);
        s2[p] = pair(a.s2, b.s2);
        s3[p] = pair(a.s3, b.s3);
        s4[p] = pair(a.s4, b.s4);
        s4p[p] = pair(a.s4Previous, b.s4Previous);
        fb[p] = pair(a.feedback, b.feedback);
        pg[p] = pair(a.previousG, b.previousG);
        pk[p] = pair(a.previousK, b.previousK);
        g[p] = pair(x.g, y.g);
        k[p] = pair(x.k, y.k);
        q[p] = pair(static_cast<double>(x.q), static_cast<double>(y.q));
        w2[p] = pair(static_cast<double>(x.w2), static_cast<double>(y.w2));
        w4[p] = pair(static_cast<double>(x.w4), static_cast<double>(y.w4));
    }
    const __m128d zero = _mm_setzero_pd();
    const __m128d one = _mm_set1_pd(1.0);
    const __m128d half = _mm_set1_pd(0.5);
    // The per-sample coefficients and inputs first (they carry no state), so the sample
    // loop holds little more than the ladders' memories.
    __m128d gns[kBlockLength][kPairs], kqs[kBlockLength][kPairs], us[kBlockLength][kPairs];
    for (int n = 0; n < kBlockLength; ++n)
    {
        const __m128d t = _mm_set1_pd(static_cast<double>(n) / kBlockLength);
        for (size_t p = 0; p < kPairs; ++p)
        {
            const LadderBlock& a = *lane[2 * p];
            const LadderBlock& b = *lane[2 * p + 1];
            const float ua = (a.input != nullptr ? a.input[n] : 0.0f) * a.gain;
            const float ub = (b.input != nullptr ? b.input[n] : 0.0f) * b.gain;
            us[n][p] = pair(static_cast<double>(ua), static_cast<double>(ub));
            const __m128d m = pair(static_cast<double>(a.m[n]), static_cast<double>(b.m[n]));
            const __m128d gn =
                _mm_add_pd(_mm_add_pd(pg[p], _mm_mul_pd(_mm_sub_pd(g[p], pg[p]), t)), m);
            gns[n][p] = _mm_min_pd(one, _mm_max_pd(zero, gn));
            const __m128d kn = _mm_add_pd(pk[p], _mm_mul_pd(_mm_sub_pd(k[p], pk[p]), t));
            kqs[n][p] = _mm_mul_pd(kn, q[p]);
        }
    }
    __m128d s2sums[kBlockLength][kPairs], s4sums[kBlockLength][kPairs];
    for (int n = 0; n < kBlockLength; ++n)
        for (size_t p = 0; p < kPairs; ++p)
        {
            const __m128d u = us[n][p], gn = gns[n][p], kq = kqs[n][p];
            __m128d s2sum = zero, s4sum = zero;
            for (int pass = 0; pass < 2; ++pass)
            {
                s1[p] = _mm_add_pd(
                    s1[p], _mm_mul_pd(_mm_sub_pd(_mm_sub_pd(u, _mm_mul_pd(kq, fb[p])), s1[p]), gn));
                s2[p] = _mm_add_pd(s2[p], _mm_mul_pd(_mm_sub_pd(s1[p], s2[p]), gn));
                s3[p] = _mm_add_pd(s3[p], _mm_mul_pd(_mm_sub_pd(s2[p], s3[p]), gn));
                s4[p] = _mm_add_pd(s4[p], _mm_mul_pd(_mm_sub_pd(s3[p], s4[p]), gn));
                fb[p] = _mm_mul_pd(_mm_add_pd(s4[p], s4p[p]), half);
                s4p[p] = s4[p];
                s2sum = _mm_add_pd(s2sum, s2[p]);
                s4sum = _mm_add_pd(s4sum, s4[p]);
            }
            s2sums[n][p] = s2sum;
            s4sums[n][p] = s4sum;
        }
    for (int n = 0; n < kBlockLength; ++n)
        for (size_t p = 0; p < kPairs; ++p)
        {
            const __m128d mixed = _mm_mul_pd(
                half, _mm_add_pd(_mm_mul_pd(w2[p], s2sums[n][p]), _mm_mul_pd(w4[p], s4sums[n][p])));
            alignas(16) float out4[4];
            _mm_store_ps(out4, _mm_cvtpd_ps(mixed));
            lane[2 * p]->out[n] = flushTiny(out4[0]);
            lane[2 * p + 1]->out[n] = flushTiny(out4[1]);
        }
    for (int p = 0; p < P; ++p)
    {
        alignas(16) double lo[6], hi[6];
        const __m128d* rows[6] = {&s1[p], &s2[p], &s3[p], &s4[p], &s4p[p], &fb[p]};
        for (int r = 0; r < 6; ++r)
        {
            _mm_store_sd(&lo[r], *rows[r]);
            _mm_storeh_pd(&hi[r], *rows[r]);
        }
        for (int side = 0; side < 2; ++side)
        {
            const double* v = side == 0 ? lo : hi;
            const int i = 2 * p + side;
            if (i >= count)
                continue;
            FilterDsp& d = *blocks[i]->d;
            d.s1 = v[0];
            d.s2 = v[1];
            d.s3 = v[2];
            d.s4 = v[3];
            d.s4Previous = v[4];
            d.feedback = v[5];
            finishLadder(*blocks[i], d);
        }
    }
}

// Up to 2 * P voices' high-passes two to a register, each lane with exactly the operations
// of runHighPasses. Lanes beyond count run a silent spare whose output is dropped.
template <int P>
WAVORIUM_AVX2_CLONES void runHighPassPairs(const LadderBlock* const* blocks, int count) noexcept
{
    if (readsItsOwnOutput(blocks, count))
    {
        for (int r = 0; r < count; ++r)
            runHighPasses<1>(blocks + r);
        return;
    }
    constexpr size_t kLanes = 2 * static_cast<size_t>(P);
    constexpr size_t kPairs = static_cast<size_t>(P);
    const PairLanes<kLanes> lanes(blocks, count);
    const auto& lane = lanes.lane;
    const auto pair = [](double lo, double hi) { return _mm_set_pd(hi, lo); };
    __m128d highInput[kPairs], highLow[kPairs], highG[kPairs], step[kPairs];
    for (size_t p = 0; p < kPairs; ++p)
    {
        const LadderBlock& a = *lane[2 * p];
        const LadderBlock& b = *lane[2 * p + 1];
        highInput[p] = pair(a.d->highInput, b.d->highInput);
        highLow[p] = pair(a.d->highLow, b.d->highLow);
        highG[p] = pair(a.d->highG, b.d->highG);
        step[p] = _mm_sub_pd(pair(a.g, b.g), highG[p]);
    }
    const __m128d blockLength = _mm_set1_pd(static_cast<double>(kBlockLength));
    const __m128d quarter = _mm_set1_pd(0.25);
    const __m128d newWeight = _mm_set1_pd(0.7692308);
    const __m128d oldWeight = _mm_set1_pd(0.2307692);
    // The coefficients and inputs first (they carry no state), the outputs after.
    __m128d gns[kBlockLength][kPairs], xs[kBlockLength][kPairs], ys[kBlockLength][kPairs];
    for (int n = 0; n < kBlockLength; ++n)
    {
        const __m128d position = _mm_set1_pd(static_cast<double>(n + 1));
        for (size_t p = 0; p < kPairs; ++p)
        {
            const LadderBlock& a = *lane[2 * p];
            const LadderBlock& b = *lane[2 * p + 1];
            gns[n][p] =
                _mm_add_pd(highG[p], _mm_div_pd(_mm_mul_pd(step[p], position), blockLength));
            xs[n][p] = _mm_mul_pd(pair(static_cast<double>(a.input != nullptr ? a.input[n] : 0.0f),
                                       static_cast<double>(b.input != nullptr ? b.input[n] : 0.0f)),
                                  quarter);
        }
    }
    for (int n = 0; n < kBlockLength; ++n)
        for (size_t p = 0; p < kPairs; ++p)
        {
            const __m128d x = xs[n][p];
            const __m128d q =
                _mm_add_pd(_mm_mul_pd(newWeight, x), _mm_mul_pd(oldWeight, highInput[p]));
            highInput[p] = x;
            highLow[p] = _mm_add_pd(highLow[p], _mm_mul_pd(_mm_sub_pd(q, highLow[p]), gns[n][p]));
            ys[n][p] = _mm_sub_pd(x, highLow[p]);
        }
    for (int n = 0; n < kBlockLength; ++n)
        for (size_t p = 0; p < kPairs; ++p)
        {
            alignas(16) float out4[4];
            _mm_store_ps(out4, _mm_cvtpd_ps(ys[n][p]));
            lane[2 * p]->out[n] = flushTiny(out4[0]);
            lane[2 * p + 1]->out[n] = flushTiny(out4[1]);
        }
    for (size_t p = 0; p < kPairs; ++p)
    {
        alignas(16) double in2[2], low2[2];
        _mm_store_pd(in2, highInput[p]);
        _mm_store_pd(low2, highLow[p]);
        for (size_t side = 0; side < 2; ++side)
        {
            const int i = static_cast<int>(2 * p + side);
            if (i >= count)
                continue;
            FilterDsp& d = *blocks[i]->d;
            d.highInput = in2[side];
            d.highLow = low2[side];
            d.highG = blocks[i]->g;
            d.started = 1;
        }
    }
}

#if WAVORIUM_MERIDAN_WIDE_VECTORS
// What a lane without an input block reads.
alignas(32) constexpr float kSilence[kBlockLength] = {};

// Four lanes' blocks as byte offsets from kSilence (a lane without one reads silence), for
// reading one sample of each at a time.
inline __attribute__((target("avx2"))) __m256i laneOffsets(const float* const* blocks) noexcept
{
    alignas(32) int64_t offsets[4];
    for (int i = 0; i < 4; ++i)
        offsets[i] = static_cast<int64_t>(
            reinterpret_cast<uintptr_t>(blocks[i] != nullptr ? blocks[i] : kSilence) -
            reinterpret_cast<uintptr_t>(kSilence));
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(offsets));
}

// The samples the four offsets point at; the offsets then move on by one sample.
inline __attribute__((target("avx2"))) __m128 nextLaneSamples(__m256i& offsets) noexcept
{
    const __m128 x = _mm256_mask_i64gather_ps(_mm_setzero_ps(), kSilence, offsets,
                                              _mm_castsi128_ps(_mm_set1_epi32(-1)), 1);
    offsets = _mm256_add_epi64(offsets, _mm256_set1_epi64x(static_cast<int64_t>(sizeof(float))));
    return x;
}

// Each lane's block from the samples of four lanes a register: four samples at a time turned
// into four samples of each lane, flushed as flushTiny does.
template <size_t kQuads>
__attribute__((target("avx2"))) void storeLaneOutputs(const __m128 (&samples)[kBlockLength][kQuads],
                                                      const LadderBlock* const* lane) noexcept
{
    for (int n = 0; n < kBlockLength; n += 4)
        for (size_t p = 0; p < kQuads; ++p)
        {
            __m128 r0 = samples[n][p], r1 = samples[n + 1][p], r2 = samples[n + 2][p],
                   r3 = samples[n + 3][p];
            _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
            const __m128 rows[4] = {r0, r1, r2, r3};
            for (size_t i = 0; i < 4; ++i)
                _mm_storeu_ps(lane[4 * p + i]->out + n, flushTinyLanes(rows[i]));
        }
}

// The pair loops four lanes to a 256-bit register (on processors with AVX2): every lane sees the
// same operations in the same order, with no fused multiply-add, so each voice's samples are those
// of the pair loops.
template <int Q>
__attribute__((target("avx2"))) void runLadderQuads(const LadderBlock* const* blocks,
                                                    int count) noexcept
{
    if (readsItsOwnOutput(blocks, count))
    {
        for (int r = 0; r < count; ++r)
            runLadders<1>(blocks + r);
        return;
    }
    constexpr size_t kLanes = 4 * static_cast<size_t>(Q);
    constexpr size_t kQuads = static_cast<size_t>(Q);
    const PairLanes<kLanes> lanes(blocks, count);
    const auto& lane = lanes.lane;
    __m256d s1[kQuads], s2[kQuads], s3[kQuads], s4[kQuads], s4p[kQuads], fb[kQuads], pg[kQuads],
        g[kQuads], pk[kQuads], k[kQuads], q[kQuads], w2[kQuads], w4[kQuads];
    for (size_t p = 0; p < kQuads; ++p)
    {
        alignas(32) double v[13][4];
        for (int i = 0; i < 4; ++i)
        {
            const LadderBlock& b = *lane[4 * p + static_cast<size_t>(i)];
            const FilterDsp& d = *b.d;
            const double row[13] = {d.s1,
                                    d.s2,
                                    d.s3,
                                    d.s4,
                                    d.s4Previous,
                                    d.feedback,
                                    d.previousG,
                                    d.previousK,
                                    b.g,
                                    b.k,
                                    static_cast<double>(b.q),
                                    static_cast<double>(b.w2),
                                    static_cast<double>(b.w4)};
            for (int r = 0; r < 13; ++r)
                v[r][i] = row[r];
        }
        s1[p] = _mm256_load_pd(v[0]);
        s2[p] = _mm256_load_pd(v[1]);
        s3[p] = _mm256_load_pd(v[2]);
        s4[p] = _mm256_load_pd(v[3]);
        s4p[p] = _mm256_load_pd(v[4]);
        fb[p] = _mm256_load_pd(v[5]);
        pg[p] = _mm256_load_pd(v[6]);
        pk[p] = _mm256_load_pd(v[7]);
        g[p] = _mm256_load_pd(v[8]);
        k[p] = _mm256_load_pd(v[9]);
        q[p] = _mm256_load_pd(v[10]);
        w2[p] = _mm256_load_pd(v[11]);
        w4[p] = _mm256_load_pd(v[12]);
    }
    const __m256d zero = _mm256_setzero_pd();
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d half = _mm256_set1_pd(0.5);
    __m256i inputAt[kQuads], modulationAt[kQuads];
    __m128 gain[kQuads];
    for (size_t p = 0; p < kQuads; ++p)
    {
        const float *inputs[4], *modulations[4];
        alignas(16) float gains[4];
        for (int i = 0; i < 4; ++i)
        {
            const LadderBlock& b = *lane[4 * p + static_cast<size_t>(i)];
            inputs[i] = b.input;
            modulations[i] = b.m;
            gains[i] = b.gain;
        }
        inputAt[p] = laneOffsets(inputs);
        modulationAt[p] = laneOffsets(modulations);
        gain[p] = _mm_load_ps(gains);
    }
    __m256d gns[kBlockLength][kQuads], kqs[kBlockLength][kQuads], us[kBlockLength][kQuads];
    for (int n = 0; n < kBlockLength; ++n)
    {
        const __m256d t = _mm256_set1_pd(static_cast<double>(n) / kBlockLength);
        for (size_t p = 0; p < kQuads; ++p)
        {
            us[n][p] = _mm256_cvtps_pd(_mm_mul_ps(nextLaneSamples(inputAt[p]), gain[p]));
            const __m256d m = _mm256_cvtps_pd(nextLaneSamples(modulationAt[p]));
            const __m256d gn = _mm256_add_pd(
                _mm256_add_pd(pg[p], _mm256_mul_pd(_mm256_sub_pd(g[p], pg[p]), t)), m);
            gns[n][p] = _mm256_min_pd(one, _mm256_max_pd(zero, gn));
            const __m256d kn = _mm256_add_pd(pk[p], _mm256_mul_pd(_mm256_sub_pd(k[p], pk[p]), t));
            kqs[n][p] = _mm256_mul_pd(kn, q[p]);
        }
    }
    __m256d s2sums[kBlockLength][kQuads], s4sums[kBlockLength][kQuads];
    for (int n = 0; n < kBlockLength; ++n)
        for (size_t p = 0; p < kQuads; ++p)
        {
            const __m256d u = us[n][p], gn = gns[n][p], kq = kqs[n][p];
            __m256d s2sum = zero, s4sum = zero;
            for (int pass = 0; pass < 2; ++pass)
            {
                s1[p] = _mm256_add_pd(
                    s1[p],
                    _mm256_mul_pd(_mm256_sub_pd(_mm256_sub_pd(u, _mm256_mul_pd(kq, fb[p])), s1[p]),
                                  gn));
                s2[p] = _mm256_add_pd(s2[p], _mm256_mul_pd(_mm256_sub_pd(s1[p], s2[p]), gn));
                s3[p] = _mm256_add_pd(s3[p], _mm256_mul_pd(_mm256_sub_pd(s2[p], s3[p]), gn));
                s4[p] = _mm256_add_pd(s4[p], _mm256_mul_pd(_mm256_sub_pd(s3[p], s4[p]), gn));
                fb[p] = _mm256_mul_pd(_mm256_add_pd(s4[p], s4p[p]), half);
                s4p[p] = s4[p];
                s2sum = _mm256_add_pd(s2sum, s2[p]);
                s4sum = _mm256_add_pd(s4sum, s4[p]);
            }
            s2sums[n][p] = s2sum;
            s4sums[n][p] = s4sum;
        }
    __m128 mixed[kBlockLength][kQuads];
    for (int n = 0; n < kBlockLength; ++n)
        for (size_t p = 0; p < kQuads; ++p)
            mixed[n][p] = _mm256_cvtpd_ps(
                _mm256_mul_pd(half, _mm256_add_pd(_mm256_mul_pd(w2[p], s2sums[n][p]),
                                                  _mm256_mul_pd(w4[p], s4sums[n][p]))));
    storeLaneOutputs<kQuads>(mixed, lane);
    for (size_t p = 0; p < kQuads; ++p)
    {
        alignas(32) double v[6][4];
        _mm256_store_pd(v[0], s1[p]);
        _mm256_store_pd(v[1], s2[p]);
        _mm256_store_pd(v[2], s3[p]);
        _mm256_store_pd(v[3], s4[p]);
        _mm256_store_pd(v[4], s4p[p]);
        _mm256_store_pd(v[5], fb[p]);
        for (int side = 0; side < 4; ++side)
        {
            const int i = 4 * static_cast<int>(p) + side;
            if (i >= count)
                continue;
            FilterDsp& d = *blocks[i]->d;
            d.s1 = v[0][side];
            d.s2 = v[1][side];
            d.s3 = v[2][side];
            d.s4 = v[3][side];
            d.s4Previous = v[4][side];
            d.feedback = v[5][side];
            finishLadder(*blocks[i], d);
        }
    }
}

// The high-pass pair loops four lanes to a register, each lane with the same operations.
template <int Q>
__attribute__((target("avx2"))) void runHighPassQuads(const LadderBlock* const* blocks,
                                                      int count) noexcept
{
    if (readsItsOwnOutput(blocks, count))
    {
        for (int r = 0; r < count; ++r)
            runHighPasses<1>(blocks + r);
        return;
    }
    constexpr size_t kLanes = 4 * static_cast<size_t>(Q);
    constexpr size_t kQuads = static_cast<size_t>(Q);
    const PairLanes<kLanes> lanes(blocks, count);
    const auto& lane = lanes.lane;
    __m256d highInput[kQuads], highLow[kQuads], highG[kQuads], step[kQuads];
    for (size_t p = 0; p < kQuads; ++p)
    {
        const LadderBlock* const* l = lane + 4 * p;
        highInput[p] = _mm256_set_pd(l[3]->d->highInput, l[2]->d->highInput, l[1]->d->highInput,
                                     l[0]->d->highInput);
        highLow[p] =
            _mm256_set_pd(l[3]->d->highLow, l[2]->d->highLow, l[1]->d->highLow, l[0]->d->highLow);
        highG[p] = _mm256_set_pd(l[3]->d->highG, l[2]->d->highG, l[1]->d->highG, l[0]->d->highG);
        step[p] = _mm256_sub_pd(_mm256_set_pd(l[3]->g, l[2]->g, l[1]->g, l[0]->g), highG[p]);
    }
    const __m256d blockLength = _mm256_set1_pd(static_cast<double>(kBlockLength));
    const __m256d quarter = _mm256_set1_pd(0.25);
    const __m256d newWeight = _mm256_set1_pd(0.7692308);
    const __m256d oldWeight = _mm256_set1_pd(0.2307692);
    __m256i inputAt[kQuads];
    for (size_t p = 0; p < kQuads; ++p)
    {
        const float* inputs[4];
        for (int i = 0; i < 4; ++i)
            inputs[i] = lane[4 * p + static_cast<size_t>(i)]->input;
        inputAt[p] = laneOffsets(inputs);
    }
    __m256d gns[kBlockLength][kQuads], xs[kBlockLength][kQuads], ys[kBlockLength][kQuads];
    for (int n = 0; n < kBlockLength; ++n)
    {
        const __m256d position = _mm256_set1_pd(static_cast<double>(n + 1));
        for (size_t p = 0; p < kQuads; ++p)
        {
            gns[n][p] = _mm256_add_pd(highG[p],
                                      _mm256_div_pd(_mm256_mul_pd(step[p], position), blockLength));
            xs[n][p] = _mm256_mul_pd(_mm256_cvtps_pd(nextLaneSamples(inputAt[p])), quarter);
        }
    }
    for (int n = 0; n < kBlockLength; ++n)
        for (size_t p = 0; p < kQuads; ++p)
        {
            const __m256d x = xs[n][p];
            const __m256d q =
                _mm256_add_pd(_mm256_mul_pd(newWeight, x), _mm256_mul_pd(oldWeight, highInput[p]));
            highInput[p] = x;
            highLow[p] =
                _mm256_add_pd(highLow[p], _mm256_mul_pd(_mm256_sub_pd(q, highLow[p]), gns[n][p]));
            ys[n][p] = _mm256_sub_pd(x, highLow[p]);
        }
    __m128 samples[kBlockLength][kQuads];
    for (int n = 0; n < kBlockLength; ++n)
        for (size_t p = 0; p < kQuads; ++p)
            samples[n][p] = _mm256_cvtpd_ps(ys[n][p]);
    storeLaneOutputs<kQuads>(samples, lane);
    for (size_t p = 0; p < kQuads; ++p)
    {
        alignas(32) double in4[4], low4[4];
        _mm256_store_pd(in4, highInput[p]);
        _mm256_store_pd(low4, highLow[p]);
        for (int side = 0; side < 4; ++side)
        {
            const int i = 4 * static_cast<int>(p) + side;
            if (i >= count)
                continue;
            FilterDsp& d = *blocks[i]->d;
            d.highInput = in4[side];
            d.highLow = low4[side];
            d.highG = blocks[i]->g;
            d.started = 1;
        }
    }
}

bool hasWideVectors() noexcept
{
    static const bool wide = __builtin_cpu_supports("avx2") != 0;
    return wide;
}
#endif

void processFilter(ModuleState& s, const ModuleInputView& in) noexcept
{
    LadderBlock b;
    const LadderBlock* one[1] = {&b};
    switch (prepareFilter(s, in, b))
    {
    case FilterStage::ladder:
        runLadders<1>(one);
        break;
    case FilterStage::highPass:
        runHighPasses<1>(one);
        break;
    case FilterStage::none:
        break;
    }
}

// ---------------------------------------------------------------- envelope

constexpr float kAttack8[13] = {0.79f,  2.177f,  14.762f, 51.0f,   119.0f,  262.0f, 453.0f,
                                810.0f, 1260.0f, 2187.0f, 3940.0f, 6133.0f, 6166.0f};
constexpr float kDecay8[13] = {0.79f,       3.968f,      25.833f,    115.03f,    315.507f,
                               760.837f,    1569.522f,   3966.165f,  7946.4121f, 13802.4258f,
                               25297.7871f, 36467.5312f, 34625.3711f};
constexpr float kRelease8[7] = {0.798f, 62.0f, 697.0f, 3810.0f, 9912.0f, 37503.0f, 40194.0f};
constexpr float kSustain8[7] = {0.0001f, 0.173645f, 0.336883f, 0.571f, 0.571f, 0.75221f, 0.98253f};
constexpr float kFloor = 0.0001f;

int stageOf(const EnvelopeDsp& e) noexcept
{
    return e.stageWord & 7;
}
void setStage(EnvelopeDsp& e, int stage, int previous) noexcept
{
    e.stageWord = (stage & 7) | ((previous & 7) << 3);
}

void initEnvelope(ModuleState& s) noexcept
{
    initPorts(s, 0, 1);
    EnvelopeDsp& e = s.dsp.envelope;
    if (e.initMarker != kInitMarker)
    {
        setStage(e, 0, 0);
        e.r = e.segmentTime = e.startLevel = e.decayLevel = 0.0f;
        e.releaseStart = 0.0f;
        e.segmentLength = 0.0f;
        e.initMarker = kInitMarker;
    }
    e.r = 1.0f;
    e.lastLevel = 0.0f;
    clearMemo(e.segmentPower);
    clearMemo(e.releasePower);
    e.timesKnown = 0;
}

// The segment times and sustain level of the record's words, looked up again only when one of
// those words has changed: they are read every block but move only with the settings.
[[gnu::always_inline]] inline void updateEnvelopeTimes(EnvelopeDsp& e,
                                                       const ModuleState& s) noexcept
{
    if (!wordsMoved(s, 8, 10, 11, 15, e.timesKey, e.timesKnown))
        return;
    e.attackMs = envelopeAttackMs(fraction(s, 8));
    e.decayMs = envelopeDecayMs(fraction(s, 10));
    e.releaseMs = envelopeReleaseMs(fraction(s, 11));
    e.sustain = envelopeSustain(fraction(s, 15));
}

[[gnu::always_inline]] inline void processEnvelope(ModuleState& s,
                                                   const ModuleInputView& in) noexcept
{
    EnvelopeDsp& e = s.dsp.envelope;
    ModulePort& output = s.ports[0];
    const int gates = in.count(0);
    if (gates == 0 || in.sources == nullptr)
    {
        output.value = 0.0f;
        return;
    }
    // Only gate ports vote; a signal source (a module not built yet) counts as off.
    const ModulePort* gateSources[kMaxGateSources];
    const int n = std::min(gates, kMaxGateSources);
    for (int i = 0; i < n; ++i)
    {
        const ModulePort* p = in.sources[i];
        gateSources[i] = p != nullptr && !isSignalPort(*p) ? p : nullptr;
    }
    const int32_t gate = voteGate(n, gateSources);
    float m[7];
    in.gather(1, 7, m);

    float spreadValue = 0.0f;
    if (s.context != nullptr && s.context->voiceSpread != nullptr &&
        s.context->slotSpread != nullptr && in.connections != nullptr)
        spreadValue =
            (*s.context->voiceSpread)[static_cast<size_t>(s.tag() & 31)] +
            (*s.context
                  ->slotSpread)[static_cast<size_t>(std::min(in.connections[0].moduleA(), 40))];
    const float detune = s.context != nullptr ? s.context->detuneDepth : 0.0f;
    const float factor = 1.0f + spreadValue * (detune * 0.5f);
    const float perMs = s.context != nullptr ? static_cast<float>(s.context->samplesPerMs) : 44.1f;
    // Modulation of 1 or more would make a time 0 or negative: no segment is shorter than
    // one block.
    const float minimumMs = kBlockLength / perMs;
    updateEnvelopeTimes(e, s);
    const float attack = std::max((1.0f - m[1]) * e.attackMs * factor, minimumMs);
    const float decay = std::max((1.0f - m[2]) * e.decayMs * factor, minimumMs);
    const float release = std::max((1.0f - m[4]) * e.releaseMs * factor, minimumMs);
    const float sustain = e.sustain;

    float level = e.lastLevel;
    int stage = stageOf(e);
    const int previous = (e.stageWord >> 3) & 7;
    const auto releaseCoefficient = [&]
    { return memoPower(e.releasePower, kFloor, kBlockLength / (release * perMs)); };

    if (gate == Gate::rising)
    {
        stage = 0;
        setStage(e, 0, 0);
        e.segmentTime = 0.0f;
    }
    if (gate == Gate::rising || gate == Gate::held)
    {
        if (stage >= 3)
        {
            // A held gate reaching a finished envelope keeps it where it is.
            level = stage == 3 ? (e.releaseStart - kFloor) * e.r : 0.0f;
        }
        else
        {
            if (gate != Gate::rising && stage != previous)
                e.segmentTime = 0.0f;
            if (stage == 0)
            {
                e.segmentLength = attack * perMs;
                if (e.segmentTime == 0.0f)
                    e.r = 1.0f;
                e.r *= memoPower(e.segmentPower, 0.1f, kBlockLength / e.segmentLength);
                level = e.startLevel + (1.0f - e.r) * 1.111111f;
            }
            else if (stage == 1)
            {
                e.segmentLength = decay * perMs;
                if (e.segmentTime == 0.0f)
                    e.r = 1.0f;
                e.r *= memoPower(e.segmentPower, kFloor, kBlockLength / e.segmentLength);
                level = sustain + (1.0f - sustain) * e.r;
                e.decayLevel = level;
            }
            else
            {
                e.r = sustain;
                level = sustain;
                e.segmentTime = 0.0f;
                e.segmentLength = 0.0f;
            }
            int next = stage;
            if (stage < 2 && (e.segmentTime > e.segmentLength || level > 1.0f))
                next = stage + 1;
            setStage(e, next, stage);
        }
    }
    else if (gate == Gate::falling)
    {
        e.releaseStart = stage == 0 ? e.startLevel + 1.0f - e.r : stage == 1 ? e.decayLevel : e.r;
        if (stage >= 3)
            e.releaseStart = level;
        setStage(e, 3, stage);
        e.segmentTime = 0.0f;
        e.r = releaseCoefficient();
        level = (e.releaseStart - kFloor) * e.r;
    }
    else
    {
        setStage(e, 3, stage);
        e.r *= releaseCoefficient();
        level = (e.releaseStart - kFloor) * e.r;
        if (e.r <= kFloor)
        {
            setStage(e, kEnvelopeIdle, 3);
            e.r = 0.0f;
            level = 0.0f;
            e.startLevel = 0.0f;
        }
    }
    if (stageOf(e) == 3)
        e.startLevel = std::max(level, 0.0f);
    e.r = flushTiny(e.r);
    level = flushTiny(level);
    output.value = word(s, 21) != 0 ? -level : level;
    e.lastLevel = level;
    if (gate != Gate::rising)
        e.segmentTime += kBlockLength;
    else
        e.segmentTime = 0.0f;
}

// ---------------------------------------------------------------- amplifier and mixer

constexpr float kMixerGain[19] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f,
                                  2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f, 9.0f, 10.0f};

void initAmplifier(ModuleState& s) noexcept
{
    initPorts(s, 2, 0);
    AmplifierDsp& a = s.dsp.amplifier;
    a.dc = 0.0f;
    a.previousInput = a.previousOutput = 0.0f;
    a.previousGain = 0.0f;
    a.started = 0;
    a.outLeft = a.outRight = nullptr;
    clearMemo(a.polePower);
    clearMemo(a.levelPower);
}

WAVORIUM_AVX2_CLONES void processAmplifier(ModuleState& s, const ModuleInputView& in) noexcept
{
    AmplifierDsp& a = s.dsp.amplifier;
    // Output 0 may have no reader; the voice's block is still formed, in scratch.
    float scratch[kBlockLength];
    float* out = outputBlock(s, 0);
    if (out == nullptr)
    {
        clearBlock(scratch);
        out = scratch;
    }
    float* smooth = outputBlock(s, 1);
    const float sr = sampleRateOf(s);
    const float pole = memoPower(a.polePower, 10.0f, -29.7f / sr);
    const float b = 1.0f - 2.0f * 0.00125f * sr;
    const float* A = in.block(0);
    const float* B = in.block(1);
    const float oA = in.shapedAmount(0);
    const float oB = in.shapedAmount(1);
    const bool hasA = A != nullptr && oA != 0.0f;
    const bool hasB = B != nullptr && oB != 0.0f;
    float c[3];
    in.gather(2, 3, c);
    float E[kBlockLength];
    if (const float* eb = in.block(5))
    {
        const float ea = in.shapedAmount(5);
        for (int n = 0; n < kBlockLength; ++n)
            E[n] = eb[n] * ea;
    }
    else
        clearBlock(E);
    const float level = memoPower(a.levelPower, 10.0f, faderToDecibels(fraction(s, 7)) * 0.05f);

    if (out != nullptr)
    {
        if (hasA && (hasB || smooth != nullptr))
        {
            for (int n = 0; n < kBlockLength; ++n)
            {
                const float x = A[n] * oA + (hasB ? B[n] * oB : 0.0f);
                a.dc = x * (1.0f - pole) + a.dc * pole;
                const float v = (x - a.dc) * E[n];
                out[n] = v;
                if (smooth != nullptr)
                {
                    smooth[n] = (v + a.previousInput - b * a.previousOutput) / (2.0f - b);
                    a.previousOutput = smooth[n];
                }
                a.previousInput = v;
            }
        }
        else if (hasA)
        {
            const bool c2Connected = in.count(2) > 0;
            const float y = c2Connected ? c[2] : 1.0f;
            float z = 0.0f;
            if (in.count(4) > 0 && in.connections != nullptr && in.first(4) > 0)
                z = static_cast<float>(in.connections[in.first(4) - 1].amount) / kQ14One;
            const float g = std::max(0.0f, (1.0f - (z - c[0]) * 0.5f) * y);
            if (a.started == 0)
                a.previousGain = g;
            else
                for (int n = 0; n < kBlockLength; ++n)
                {
                    const float t = static_cast<float>(n) / kBlockLength;
                    out[n] =
                        A[n] * oA * (t * g + (1.0f - t) * a.previousGain + E[n]) * level * 0.125f;
                }
            a.previousGain = g;
        }
        else if (hasB)
        {
            for (int n = 0; n < kBlockLength; ++n)
                out[n] = B[n] * oB * E[n];
        }
        for (int n = 0; n < kBlockLength; ++n)
            out[n] = flushTiny(out[n]);
        if (a.outLeft != nullptr)
            for (int n = 0; n < kBlockLength; ++n)
                a.outLeft[n] += out[n];
        if (a.outRight != nullptr)
            for (int n = 0; n < kBlockLength; ++n)
                a.outRight[n] += out[n];
    }
    a.started = 1;
}

[[gnu::always_inline]] inline void processOscMixer(ModuleState& s,
                                                   const ModuleInputView& in) noexcept
{
    float* out = outputBlock(s, 0);
    if (out == nullptr)
        return;
    clearBlock(out);
    for (int i = 0; i < 5; ++i)
    {
        const float* block = in.block(i);
        if (block == nullptr)
            continue;
        const float gain = in.shapedAmount(i) * mixerGain(fraction(s, 7 + i));
        if (gain == 0.0f)
            continue;
        for (int n = 0; n < kBlockLength; ++n)
            out[n] += block[n] * gain;
    }
}

// ---------------------------------------------------------------- keyboard source

constexpr float kPortamento[13] = {0.0f,   7.5f,   15.0f,   30.0f,   60.0f,   120.0f,  240.0f,
                                   480.0f, 860.0f, 1720.0f, 3440.0f, 6880.0f, 13600.0f};

void initKeySource(ModuleState& s) noexcept
{
    initPorts(s, 0, 7);
    KeySourceDsp& k = s.dsp.keySource;
    k.target = k.current = 60.0f;
    k.step = 0.0f;
    k.velocity = 0;
    k.smoothedBend = 0.0f;
    k.resetBend = 1;
    k.bend = nullptr;
    k.pressureNote = nullptr;
    k.pressure = nullptr;
    k.curvesBuilt = 0;
}

// Rebuilds the velocity and pressure curves when their record words have changed.
[[gnu::always_inline]] inline void updateKeyCurves(ModuleState& s) noexcept
{
    KeySourceDsp& k = s.dsp.keySource;
    bool same = k.curvesBuilt != 0;
    for (int i = 0; same && i < 8; ++i)
        same = k.curveWords[i] == word(s, 31 + i);
    if (same)
        return;
    for (int i = 0; i < 8; ++i)
        k.curveWords[i] = word(s, 31 + i);
    const auto velocity =
        buildVelocityCurve(fraction(s, 31), fraction(s, 32), fraction(s, 33), fraction(s, 34));
    const auto pressure =
        buildVelocityCurve(fraction(s, 35), fraction(s, 36), fraction(s, 37), fraction(s, 38));
    std::copy(velocity.begin(), velocity.end(), k.velocityCurve);
    std::copy(pressure.begin(), pressure.end(), k.pressureCurve);
    k.curvesBuilt = 1;
}

[[gnu::always_inline]] inline void processKeySource(ModuleState& s) noexcept
{
    KeySourceDsp& k = s.dsp.keySource;
    const float bend = k.bend != nullptr ? *k.bend : 0.0f;
    if (k.resetBend != 0)
        k.smoothedBend = bend;
    k.resetBend = 0;
    k.smoothedBend += (bend - k.smoothedBend) * 0.05f;
    const int pressureNote = k.pressureNote != nullptr ? *k.pressureNote : 255;
    const float a = pressureNote == 255 || pressureNote == static_cast<int>(k.target)
                        ? (k.pressure != nullptr ? *k.pressure : 0.0f)
                        : 0.0f;
    if ((k.step > 0.0f && k.current + k.step < k.target) ||
        (k.step < 0.0f && k.current + k.step > k.target))
        k.current += k.step;
    else
        k.current = k.target;
    const float follow = (k.current - 60.0f) * 0.25f / 12.0f;
    for (int i = 0; i < 4; ++i)
        s.ports[static_cast<size_t>(i)].value = follow;
    updateKeyCurves(s);
    s.ports[4].value = curveLookup(k.velocityCurve, 6, static_cast<float>(k.velocity) / 127.0f);
    s.ports[5].value = k.smoothedBend;
    s.ports[6].value = curveLookup(k.pressureCurve, 6, a);
}
} // namespace

const std::array<float, kStepPhases * kStepLength>& bandLimitedStep() noexcept
{
    static const std::array<float, kStepPhases* kStepLength> table = makeStep();
    return table;
}

int envelopeStage(const ModuleState& s) noexcept
{
    return stageOf(s.dsp.envelope);
}

float envelopeAttackMs(float x) noexcept
{
    return curveLookup(kAttack8, 12, x);
}
float envelopeDecayMs(float x) noexcept
{
    return curveLookup(kDecay8, 12, x);
}
float envelopeReleaseMs(float x) noexcept
{
    return curveLookup(kRelease8, 6, x);
}
float envelopeSustain(float x) noexcept
{
    return curveLookup(kSustain8, 6, x);
}

float mixerGain(float x) noexcept
{
    return curveLookup(kMixerGain, 18, x);
}

float filterCutoffHz(int curveSet, int type, float x) noexcept
{
    if (curveSet != 8)
    {
        switch (type)
        {
        case 0:
            return 10.0f * std::pow(1.059f, 120.0f * x);
        case 1:
            return curveLookup(kCutoff13, 12, x);
        case 4:
            return 5.0f * std::pow(1.059f, 82.0f * x);
        default:
            return x;
        }
    }
    switch (type)
    {
    case 0:
    case 1:
        return curveLookup(kCutoff13, 12, x);
    case 4:
        return 5.0f * std::pow(1.059f, 82.0f * x);
    case 6:
        return curveLookup(kCutoffType6, 6, x);
    default:
        return x;
    }
}

float filterResonance(int curveSet, int type, float x) noexcept
{
    if (curveSet != 8)
        return 4.0f * x;
    switch (type)
    {
    case 0:
    case 1:
        return 4.0f * curveLookup(kResonance13, 12, x);
    case 4:
        return 4.0f * curveLookup(kResonance11, 10, x);
    default:
        return x;
    }
}

int syncWaitSamples(double sampleRate) noexcept
{
    constexpr double kBlockRate = 44100.0;
    if (!(sampleRate > 0.0) || sampleRate >= kBlockRate)
        return 0;
    return kBlockLength - static_cast<int>(std::lround(kBlockLength * sampleRate / kBlockRate));
}

void setLaggingSlave(ModuleState& master, const ModuleRecord* slave) noexcept
{
    if (master.kind() == Kind::oscillator)
        master.dsp.oscillator.laggingSlave = slave;
}

int ladderOversampling(double sampleRate) noexcept
{
    constexpr double kInnerRate = 44100.0;
    if (!(sampleRate > 0.0) || sampleRate >= kInnerRate)
        return 1;
    return std::min(8, static_cast<int>(std::ceil(kInnerRate / sampleRate)));
}

double ladderCutoffHz(double requested, double sampleRate) noexcept
{
    // Under 44.1 kHz the ladder runs at 44.1 kHz's inner rate (see ladderOversampling), where
    // its tuning holds to 18500 Hz as it does there.
    const double ceiling = sampleRate == 96000.0 ? 30000.0 : 18500.0;
    return std::clamp(requested, 10.0, ceiling);
}

float ladderResonance(float requested) noexcept
{
    return std::clamp(requested, 0.00001f, 3.5f);
}

float oscillatorFrequency(const ModuleState& s, float pitch) noexcept
{
    const float tuning = s.context != nullptr ? s.context->tuning : 440.0f;
    return limitFrequency(tuning * semitonesToRatio(pitch) * oscillatorFactor(s));
}

std::array<float, 7> buildVelocityCurve(float y0, float x1, float y1, float y2) noexcept
{
    // x1 and t stay in 0..1 and the search stops after a bounded number of steps: it runs on
    // the audio thread.
    x1 = std::clamp(x1, 0.0f, 1.0f);
    const auto x = [&](float t) { return 2.0f * (1.0f - t) * t * x1 + t * t; };
    const auto y = [&](float t)
    { return (1.0f - t) * (1.0f - t) * y0 + 2.0f * (1.0f - t) * t * y1 + t * t * y2; };
    std::array<float, 7> c{};
    c[0] = std::clamp(y(0.0f), -1.0f, 1.0f);
    c[6] = std::clamp(y(1.0f), -1.0f, 1.0f);
    float t = 0.0f;
    for (int i = 1; i <= 5; ++i)
    {
        t += (1.0f - t) / static_cast<float>(7 - i);
        const float goal = static_cast<float>(i) / 6.0f;
        for (int step = 0; step < 50 && std::fabs(x(t) - goal) > 1.0f / 60.0f; ++step)
            t = std::clamp(t - 0.5f * (x(t) - goal), 0.0f, 1.0f);
        c[static_cast<size_t>(i)] = std::clamp(y(t), -1.0f, 1.0f);
    }
    return c;
}

float lookupSevenPoint(const std::array<float, 7>& c, float x) noexcept
{
    return curveLookup(c.data(), 6, x);
}

void bindKeySource(ModuleState& s, const float* bend, const int* pressureNote,
                   const float* pressure) noexcept
{
    s.dsp.keySource.bend = bend;
    s.dsp.keySource.pressureNote = pressureNote;
    s.dsp.keySource.pressure = pressure;
}

void keySourceNoteOn(ModuleState& s, int note, int velocity) noexcept
{
    KeySourceDsp& k = s.dsp.keySource;
    const float sr = sampleRateOf(s);
    k.target = static_cast<float>(note);
    const float time = curveLookup(kPortamento, 12, fraction(s, 20));
    k.step = (k.target - k.current) / (time * sr * 0.00001f + 0.001f);
    if (std::fabs(k.step) >= std::fabs(k.target - k.current))
        k.step = k.target - k.current;
    k.velocity = velocity;
}

void setAmplifierOutputs(ModuleState& s, float* left, float* right) noexcept
{
    s.dsp.amplifier.outLeft = left;
    s.dsp.amplifier.outRight = right;
}

void initVoiceModule(ModuleState& s, int kind) noexcept
{
    switch (kind)
    {
    case Kind::oscillator:
        initOscillator(s);
        break;
    case Kind::filter:
        initFilter(s);
        break;
    case Kind::envelope:
        initEnvelope(s);
        break;
    case Kind::amplifier:
        initAmplifier(s);
        break;
    case Kind::oscMixer:
        initPorts(s, 1, 0);
        break;
    case Kind::keySource:
        initKeySource(s);
        break;
    default:
        break;
    }
}

void processVoiceModuleGroup(ModuleState* const* states, const ConnectionEntry* const* connections,
                             const ModulePort* const* const* sources, int count,
                             const int* counts) noexcept
{
    bool filters = count >= 1 && count <= kMaxVoiceGroup;
    bool oscillators = count >= 2 && count <= kMaxVoiceGroup;
    for (int j = 0; j < count && (filters || oscillators); ++j)
    {
        filters = filters && states[j]->kind() == Kind::filter;
        oscillators = oscillators && states[j]->kind() == Kind::oscillator;
    }
    // A voice's connections read only its own modules, and an oscillator has read all its
    // inputs before it writes its block: the voices' outputs can wait for the emphasis lanes.
    if (oscillators)
    {
        EmphasisLanes lanes;
        for (int j = 0; j < count; ++j)
            processOscillator(*states[j], inputsOf(*states[j], connections[j], sources[j], counts),
                              &lanes);
        if (lanes.count > 0)
            runEmphasisLanes(lanes);
        return;
    }
    if (!filters)
    {
        for (int j = 0; j < count; ++j)
            processVoiceModule(*states[j], connections[j], sources[j], counts);
        return;
    }
    LadderBlock blocks[kMaxVoiceGroup];
    const LadderBlock* ladders[kMaxVoiceGroup];
    const LadderBlock* highPasses[kMaxVoiceGroup];
    int n = 0, h = 0;
    for (int j = 0; j < count; ++j)
        switch (prepareFilter(*states[j], inputsOf(*states[j], connections[j], sources[j], counts),
                              blocks[j]))
        {
        case FilterStage::ladder:
            ladders[n++] = &blocks[j];
            break;
        case FilterStage::highPass:
            highPasses[h++] = &blocks[j];
            break;
        case FilterStage::none:
            break;
        }
    // The vector loops run two passes a sample; a ladder with more runs on its own.
    if (n > 0 && ladders[0]->passes != 2)
    {
        for (int j = 0; j < n; ++j)
            runLadders<1>(ladders + j);
        n = 0;
    }
#if WAVORIUM_MERIDAN_WIDE_VECTORS
    if (n >= 3 && hasWideVectors())
    {
        if (n <= 4)
            runLadderQuads<1>(ladders, n);
        else
            runLadderQuads<2>(ladders, n);
        n = 0;
    }
    if (h >= 3 && hasWideVectors())
    {
        if (h <= 4)
            runHighPassQuads<1>(highPasses, h);
        else
            runHighPassQuads<2>(highPasses, h);
        h = 0;
    }
#endif
    switch (n)
    {
    case 1:
        runLadders<1>(ladders);
        break;
    case 2:
        runLadderPairs<1>(ladders, n);
        break;
    case 3:
    case 4:
        runLadderPairs<2>(ladders, n);
        break;
    case 5:
    case 6:
        runLadderPairs<3>(ladders, n);
        break;
    case 7:
    case 8:
        runLadderPairs<4>(ladders, n);
        break;
    default:
        break;
    }
    switch (h)
    {
    case 1:
        runHighPasses<1>(highPasses);
        break;
    case 2:
        runHighPassPairs<1>(highPasses, h);
        break;
    case 3:
    case 4:
        runHighPassPairs<2>(highPasses, h);
        break;
    case 5:
    case 6:
        runHighPassPairs<3>(highPasses, h);
        break;
    case 7:
    case 8:
        runHighPassPairs<4>(highPasses, h);
        break;
    default:
        break;
    }
}

WAVORIUM_AVX2_CLONES void processVoiceModule(ModuleState& s, const ConnectionEntry* connections,
                                             const ModulePort* const* sources,
                                             const int* counts) noexcept
{
    const ModuleInputView in = inputsOf(s, connections, sources, counts);
    switch (s.kind())
    {
    case Kind::oscillator:
        processOscillator(s, in);
        break;
    case Kind::filter:
        processFilter(s, in);
        break;
    case Kind::envelope:
        processEnvelope(s, in);
        break;
    case Kind::amplifier:
        processAmplifier(s, in);
        break;
    case Kind::oscMixer:
        processOscMixer(s, in);
        break;
    case Kind::keySource:
        processKeySource(s);
        break;
    default:
        break;
    }
}
} // namespace meridan
