#pragma once

// A function sampled at n points over [lower, upper): entry i = f(lower + (upper - lower) i / n),
// read by domain value with linear interpolation (position = x * scale + offset, scale =
// n / (upper - lower), offset = -lower * scale). The exponential tables of the engines (512^x,
// 8^x, 64^x, 10^x, 16^x over -3..3), the sine and the tangent tables have this shape.
//
// Every table carries one guard entry after its n points, so that a reader interpolating between
// entry i and i + 1 for any i up to n - 1 stays inside the storage: the guard is f(upper) (the
// continuation), entry 0 again for a periodic table (exactly, where f(upper) would carry the
// rounding of the period), or a repeat of entry n - 1 for a function that grows without bound
// at upper (the tangent). lookup() clamps to the first entry and to the
// guard, so no value of x reads outside the table.
//
// Life: build() is the only allocation (message thread, before any render); lookup() and the
// accessors are noexcept and safe on the audio thread once built.

#include <cmath>
#include <memory>

namespace shared_synth
{

class SampledTable
{
public:
    enum class Guard
    {
        continuation, // f(upper)
        periodic,     // entry 0 again
        repeatLast    // entry n - 1 again
    };

    SampledTable() = default;
    SampledTable(const SampledTable&) = delete;
    SampledTable& operator=(const SampledTable&) = delete;

    // n points of fn (double -> double, evaluated in double and stored as floats) over
    // [lower, upper) plus the guard. 0 on success, 1 when the storage could not be allocated or
    // the arguments make no table (n < 1, upper <= lower); the table is then empty.
    template <typename Function>
    int build(int n, double lower, double upper, Function fn, Guard guard)
    {
        if (allocate(n, lower, upper) != 0)
            return 1;
        const double step = (upper - lower) / static_cast<double>(n);
        float* v = values.get();
        for (int i = 0; i < n; ++i)
            v[i] = static_cast<float>(fn(lower + step * static_cast<double>(i)));
        v[n] = guard == Guard::continuation ? static_cast<float>(fn(upper))
               : guard == Guard::periodic   ? v[0]
                                            : v[n - 1];
        return 0;
    }

    void release() noexcept;

    // The function at x by linear interpolation, clamped to entry 0 below the domain and to the
    // guard entry at and above upper. An empty table reads 0.
    float lookup(float x) const noexcept;

    bool isBuilt() const noexcept { return values != nullptr; }
    // The n points; data()[size()] is the guard entry.
    int size() const noexcept { return count; }
    const float* data() const noexcept { return values.get(); }
    float getScale() const noexcept { return scale; }
    float getOffset() const noexcept { return offset; }

private:
    int allocate(int n, double lower, double upper);

    std::unique_ptr<float[]> values;
    int count = 0;
    float scale = 0.0f;
    float offset = 0.0f;
};
} // namespace shared_synth
