#pragma once

// The weighted least-squares fits of the filters' taps end in one small linear system each.

#include <cmath>
#include <cstddef>
#include <utility>

namespace dovrel
{
// Solves in place the n equations in a (row i: its n coefficients, then its right side in
// column n) by Gauss-Jordan elimination with partial pivoting; the i-th unknown is then
// a[i][n] / a[i][i]. False when the system is singular. No allocation; any thread.
template <std::size_t Columns>
bool solveNormalEquations(double (*a)[Columns], int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        int pivot = i;
        for (int j = i + 1; j < n; ++j)
            if (std::fabs(a[j][i]) > std::fabs(a[pivot][i]))
                pivot = j;
        if (pivot != i)
            for (int c = 0; c <= n; ++c)
                std::swap(a[i][c], a[pivot][c]);
        if (a[i][i] == 0.0)
            return false;
        for (int j = 0; j < n; ++j)
            if (j != i)
            {
                const double m = a[j][i] / a[i][i];
                for (int c = i; c <= n; ++c)
                    a[j][c] -= m * a[i][c];
            }
    }
    return true;
}
} // namespace dovrel
