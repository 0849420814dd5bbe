/*
 * Owns the storage and the mapping from domain to index; build() fills the entries once allocate()
 * has succeeded.
 */
#include "engines/shared/SampledTable.h"

#include "engines/shared/SynthHelpers.h"

#include <new>

namespace shared_synth
{

int SampledTable::allocate(int n, double lower, double upper)
{
    release();
    // The negated comparison refuses a NaN bound too.
    if (n < 1 || !(upper > lower))
        return 1;
    values.reset(new (std::nothrow) float[static_cast<size_t>(n) + 1]);
    if (values == nullptr)
        return 1;
    count = n;
    // For n = 600 over -3..3, s is 100 and offset 300, so x = 0 reads entry 300.
    const double s = static_cast<double>(n) / (upper - lower);
    scale = static_cast<float>(s);
    offset = static_cast<float>(-lower * s);
    return 0;
}

void SampledTable::release() noexcept
{
    values.reset();
    count = 0;
    scale = 0.0f;
    offset = 0.0f;
}

float SampledTable::lookup(float x) const noexcept
{
    if (values == nullptr)
        return 0.0f;
    // n points and the guard: n + 1 entries, the guard standing for upper.
    return lookupClamped(values.get(), count + 1, x * scale + offset);
}
} // namespace shared_synth
