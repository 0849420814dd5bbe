/*
 * Builds the oscillators' band-limited steps by summing a windowed sinc and dividing by the total,
 * then lays the same values out a second time by phase. makeTable does this behind a
 * function-local static in tableOfClass, one for each rate class. BrexBlepTable objects own none
 * of the memory: build() copies pointers into the shared table and release() merely drops them.
 * Calling prepare() first moves the allocation and the computation out of build().
 */
#include "engines/brex/synth/units/BrexBlepTable.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

namespace brex
{

const BrexBlepTable::Geometry BrexBlepTable::kGeometry[kClasses] = {
    {512, 16384, 0.21, 0.495, 3.25},
    {1024, 34950, -0.85, 0.495, 3.5},
    {2048, 40400, -1.45, 0.465, 2.25},
};

namespace
{
// One class's table in both layouts, as every instance reads it.
struct SharedTable
{
    std::unique_ptr<float[]> values;
    std::unique_ptr<float[]> columns;
    int stride = 0;
};

SharedTable makeTable(const BrexBlepTable::Geometry& g)
{
    constexpr double kPi = 3.14159265358979323846;
    SharedTable t;
    const int n = g.length;
    const double m = g.oversampling;
    t.values.reset(new (std::nothrow) float[static_cast<size_t>(n)]);
    if (!t.values)
        return t;
    std::vector<double> sum;
    try
    {
        sum.resize(static_cast<size_t>(n));
    }
    catch (...)
    {
        t.values.reset();
        return t;
    }
    // For class 0 the centre is 8192 + 0.21 * 512 = 8299.52 and the half-width 3.25 * 512 = 1664
    // entries. The other two limits in the min keep the window inside the table, so the sum covers
    // both of its flanks.
    const double centre = n / 2 + g.crossing * m;
    const double half = std::min({centre, n - 1 - centre, g.halfWidth * m});
    double acc = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double u = (i - centre) / half;
        double h = 0.0;
        if (std::fabs(u) < 1.0)
        {
            const double x = 2.0 * g.cutoff * (i - centre) / m;
            const double sinc = std::fabs(x) < 1e-12 ? 1.0 : std::sin(kPi * x) / (kPi * x);
            h = sinc * (0.5 + 0.5 * std::cos(kPi * u));
        }
        acc += h;
        sum[static_cast<size_t>(i)] = acc;
    }
    // Dividing by the whole sum makes the last entry exactly 1, whatever the window and cutoff add
    // up to.
    for (int i = 0; i < n; ++i)
        t.values[static_cast<size_t>(i)] = static_cast<float>(sum[static_cast<size_t>(i)] / acc);
    const int taps = (n + g.oversampling - 1) / g.oversampling;
    t.columns.reset(new (std::nothrow) float[static_cast<size_t>(taps * g.oversampling)]);
    if (!t.columns)
    {
        t.values.reset();
        return t;
    }
    // Class 0 has 32 taps, so entry 1000 (r = 488, j = 1) lands at 488 * 32 + 1 = 15617. Class 1's
    // length is no multiple of 1024: its 35 taps give 35840 places for 34950 values.
    for (int r = 0; r < g.oversampling; ++r)
        for (int j = 0; j < taps; ++j)
        {
            const int k = r + j * g.oversampling;
            t.columns[static_cast<size_t>(r * taps + j)] =
                k < n ? t.values[static_cast<size_t>(k)] : 0.0f;
        }
    t.stride = taps;
    return t;
}

// The tables depend on nothing but their geometry: each made once per process, when first
// asked for (thread-safe), and shared by every instance.
template <int RateClass>
const SharedTable& tableOfClass()
{
    static const SharedTable table = makeTable(BrexBlepTable::kGeometry[RateClass]);
    return table;
}

const SharedTable& sharedTable(int rateClass)
{
    static_assert(BrexBlepTable::kClasses == 3, "one function per class");
    switch (rateClass)
    {
    case 0:
        return tableOfClass<0>();
    case 1:
        return tableOfClass<1>();
    default:
        return tableOfClass<2>();
    }
}
} // namespace

bool BrexBlepTable::prepare(int rateClass)
{
    const SharedTable& t = sharedTable(std::min(std::max(rateClass, 0), kClasses - 1));
    return t.values && t.columns;
}

bool BrexBlepTable::build(int rateClass)
{
    // Released first, so a failed build leaves data() and columns() null instead of pointing at
    // the class built before.
    release();
    const int c = std::min(std::max(rateClass, 0), kClasses - 1);
    const SharedTable& t = sharedTable(c);
    if (!t.values || !t.columns)
        return false;
    values_ = t.values.get();
    columns_ = t.columns.get();
    stride_ = t.stride;
    length_ = kGeometry[c].length;
    oversampling_ = kGeometry[c].oversampling;
    return true;
}

} // namespace brex
