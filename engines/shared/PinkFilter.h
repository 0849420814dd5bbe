#pragma once

// Pink noise from white: Paul Kellet's refined filter, six one-pole sections and a one-sample
// term over seven double states that start at 0. One white sample in, one pink sample out, at
// about a quarter of the white's level. A 1/f slope whose corners move with the rate keeps its
// density per hertz at every rate. One owner, any thread.

namespace shared_synth
{

inline double pinkStep(double* b, double w) noexcept
{
    b[0] = 0.99886 * b[0] + 0.0555179 * w;
    b[1] = 0.99332 * b[1] + 0.0750759 * w;
    b[2] = 0.969 * b[2] + 0.153852 * w;
    b[3] = 0.8665 * b[3] + 0.3104856 * w;
    b[4] = 0.55 * b[4] + 0.5329522 * w;
    b[5] = -0.7616 * b[5] - 0.016898 * w;
    const double s = (b[0] + b[1] + b[2] + b[3] + b[4] + b[5] + b[6] + 0.5362 * w) * 0.25;
    b[6] = 0.115926 * w;
    return s;
}

} // namespace shared_synth
