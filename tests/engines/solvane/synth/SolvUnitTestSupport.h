#pragma once

// What the tests of engine A's units share: the block each unit is prepared for (the player's
// 44-sample call), the history a signal buffer keeps before each block, and the end of a
// rendered signal, where a unit has settled.

#include <cstddef>
#include <vector>

namespace solvane_test
{
inline constexpr int kBlock = 44;
inline constexpr int kHistory = 9;
inline constexpr double kPi = 3.14159265358979323846;

inline std::vector<float> tail(const std::vector<float>& v, size_t n)
{
    return std::vector<float>(v.end() - static_cast<long>(n), v.end());
}
} // namespace solvane_test
