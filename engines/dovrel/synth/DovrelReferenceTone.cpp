#include "engines/dovrel/synth/DovrelReferenceTone.h"

#include <array>
#include <cmath>
#include <cstddef>

namespace dovrel
{

namespace
{
struct ReferenceTone
{
    std::array<float, kReferenceToneSize + 1> values{};
    ReferenceTone() noexcept
    {
        for (int i = 0; i <= kReferenceToneSize; ++i)
            values[static_cast<size_t>(i)] = referenceToneEntry(i);
    }
};
} // namespace

float referenceToneEntry(int i) noexcept
{
    // sin(2 pi) is a tiny negative number that would round to -0: the guard repeats entry 0.
    if (i == kReferenceToneSize)
        i = 0;
    const double s = std::sin(6.283185307179586 * i / kReferenceToneSize);
    return static_cast<float>(std::round(s * 1e6) / 1e6);
}

const float* referenceToneTable() noexcept
{
    static const ReferenceTone table;
    return table.values.data();
}
} // namespace dovrel
