/*
 * Fills the table inside a function-local static, whose initialisation C++ makes thread-safe, and
 * returns that same pointer from then on; a failed allocation stays null and is not retried.
 */
#include "engines/brex/synth/units/BrexPowerCurve.h"

#include <cmath>
#include <cstddef>
#include <memory>
#include <new>

namespace brex
{

const float* BrexPowerCurve::get() noexcept
{
    static const std::unique_ptr<float[]> curve = []
    {
        std::unique_ptr<float[]> c(new (std::nothrow) float[kPoints]);
        if (c)
            for (int i = 0; i < kPoints; ++i)
                c[static_cast<size_t>(i)] =
                    static_cast<float>(std::pow(4.0, (2.0 * i - 8190.0) / 8190.0));
        return c;
    }();
    return curve.get();
}

} // namespace brex
