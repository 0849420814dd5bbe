/*
 * Hands out the compiled-in reference tone; the assertion keeps its interpolation range equal to
 * the array's.
 */
#include "engines/dovrel/synth/DovrelReferenceTone.h"

#include "engines/dovrel/synth/DovrelSineTableData.h"

namespace dovrel
{

static_assert(kReferenceToneSize == kDovrelSinePoints, "the compiled-in tone is one such period");

const float* referenceToneTable() noexcept
{
    return kDovrelReferenceTone;
}
} // namespace dovrel
