#include "engines/shared/SoftClipper.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <mutex>
#include <new>

namespace shared_synth
{

static_assert(SoftClipper::kVoices <= 32, "one bit per voice in clippedVoices");

namespace
{
// The process-wide arctangent table and the count of clippers holding it. Only construct() and
// release() touch these, under the lock; renders read through each clipper's own pointer.
std::mutex tableLock;
float* sharedTable = nullptr;
std::atomic<int> sharedUsers{0};

const float* acquireTable()
{
    std::lock_guard<std::mutex> hold(tableLock);
    if (sharedTable == nullptr)
    {
        float* t = new (std::nothrow) float[SoftClipper::kTableSize];
        if (t == nullptr)
            return nullptr;
        for (int i = 0; i < SoftClipper::kTableSize; ++i)
            t[i] = static_cast<float>(std::atan(static_cast<double>(i - SoftClipper::kTableCentre) /
                                                SoftClipper::kTableScale));
        sharedTable = t;
    }
    sharedUsers.fetch_add(1, std::memory_order_relaxed);
    return sharedTable;
}

void releaseTable() noexcept
{
    std::lock_guard<std::mutex> hold(tableLock);
    if (sharedUsers.fetch_sub(1, std::memory_order_relaxed) == 1)
    {
        delete[] sharedTable;
        sharedTable = nullptr;
    }
}

size_t clampVoice(int voice) noexcept
{
    return static_cast<size_t>(std::clamp(voice, 0, SoftClipper::kVoices - 1));
}
} // namespace

int SoftClipper::construct()
{
    release();
    if (!voices.allocate(kVoices))
        return 1;
    clippedVoices = 0;
    table = acquireTable();
    if (table == nullptr)
    {
        voices.release();
        return 1;
    }
    tableFirst = table[0];
    tableLast = table[kTableSize - 1];
    return 0;
}

void SoftClipper::release() noexcept
{
    voices.release();
    if (table != nullptr)
    {
        table = nullptr;
        releaseTable();
    }
}

int SoftClipper::tableUsers() noexcept
{
    return sharedUsers.load(std::memory_order_relaxed);
}

float SoftClipper::lookup(float x) const noexcept
{
    if (table == nullptr)
        return 0.0f;
    if (x >= kInputLimit)
        return tableLast;
    if (!(x >= -kInputLimit)) // also NaN
        return tableFirst;
    // In double: a float position near the centre (8192) resolves only 1/1024 of an entry, which
    // would quantise signals below about 1e-6 and bend the small-signal gain by 0.1 %.
    const double position =
        static_cast<double>(x) * kTableScale + static_cast<double>(kTableCentre);
    const double floor = std::floor(position);
    const int i = static_cast<int>(floor);
    if (i < 0) // rounding at x = -10 must not land one entry before the table
        return tableFirst;
    // From x = 10 - 1/819.2 up to just below 10, interpolating would need the entry after the last:
    // the last entry stands for that stretch.
    if (i >= kTableSize - 1)
        return tableLast;
    const double f = position - floor;
    return static_cast<float>((1.0 - f) * static_cast<double>(table[i]) +
                              f * static_cast<double>(table[i + 1]));
}

void SoftClipper::clip(float* buffer, int count, int voice) noexcept
{
    if (!voices)
        return;
    const size_t v = clampVoice(voice);
    clippedVoices |= uint32_t(1) << v;
    Resampler2x& state = voices[v];
    for (int n = 0; n < count; ++n)
    {
        float a = 0.0f;
        float b = 0.0f;
        state.interpolate(buffer[n], a, b);
        buffer[n] = state.decimate(lookup(a), lookup(b));
    }
}

void SoftClipper::reset(int voice) noexcept
{
    const size_t v = clampVoice(voice);
    const uint32_t bit = uint32_t(1) << v;
    if (voices && (clippedVoices & bit) != 0)
    {
        voices[v].reset();
        clippedVoices &= ~bit;
    }
}
} // namespace shared_synth
