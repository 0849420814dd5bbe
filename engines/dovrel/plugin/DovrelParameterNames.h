#pragma once

// Short and long names of engine E's 221 parameters. A short name has at most nine
// characters; parameters without one answer "Param <index>". Long names are the texts the
// player shows in its panels; several keep a trailing blank, which belongs to the name.
// Both are constant texts: any thread.

#include <cstdint>

namespace dovrel
{

namespace DovrelParameterNames
{
// The short name, or nullptr when the parameter has none (then "Param %d" applies).
const char* shortName(int32_t index) noexcept;
// The long name; "" for parameters without one and for every index outside 0..216.
const char* longName(int32_t index) noexcept;
} // namespace DovrelParameterNames
} // namespace dovrel
