#pragma once

// A curve made of straight pieces, as the plug-in layers' value curves are: each piece holds
// from the previous bound up to (not including) its own, as slope x + offset; the last piece
// holds above every bound (its own bound is not read), and so does NaN. Pure, safe anywhere.

#include <cstddef>

namespace shared_synth
{

struct LinearPiece
{
    float below;
    float slope;
    float offset;
};

template <size_t N>
constexpr float piecewiseLinear(const LinearPiece (&pieces)[N], float x) noexcept
{
    for (size_t i = 0; i + 1 < N; ++i)
        if (x < pieces[i].below)
            return pieces[i].slope * x + pieces[i].offset;
    return pieces[N - 1].slope * x + pieces[N - 1].offset;
}

} // namespace shared_synth
