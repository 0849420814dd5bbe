#include "engines/brex/synth/units/BrexBlepTable.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

namespace brex
{

const BrexBlepTable::Geometry BrexBlepTable::kGeometry[kClasses] = {
    {512, 16384, 0.21, 0.495, 3.25},
    {1024, 34950, -0.85, 0.495, 3.5},
    {2048, 40400, -1.45, 0.465, 2.25},
};

bool BrexBlepTable::build(int rateClass)
{
    constexpr double kPi = 3.14159265358979323846;
    const Geometry& g = kGeometry[std::min(std::max(rateClass, 0), kClasses - 1)];
    const int n = g.length;
    const double m = g.oversampling;
    values_.reset(new (std::nothrow) float[static_cast<size_t>(n)]);
    if (!values_)
        return false;
    std::vector<double> sum;
    try
    {
        sum.resize(static_cast<size_t>(n));
    }
    catch (...)
    {
        values_.reset();
        return false;
    }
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
    for (int i = 0; i < n; ++i)
        values_[static_cast<size_t>(i)] = static_cast<float>(sum[static_cast<size_t>(i)] / acc);
    const int taps = (n + g.oversampling - 1) / g.oversampling;
    columns_.reset(new (std::nothrow) float[static_cast<size_t>(taps * g.oversampling)]);
    if (!columns_)
    {
        values_.reset();
        return false;
    }
    for (int r = 0; r < g.oversampling; ++r)
        for (int j = 0; j < taps; ++j)
        {
            const int k = r + j * g.oversampling;
            columns_[static_cast<size_t>(r * taps + j)] =
                k < n ? values_[static_cast<size_t>(k)] : 0.0f;
        }
    stride_ = taps;
    length_ = n;
    oversampling_ = g.oversampling;
    return true;
}

} // namespace brex
