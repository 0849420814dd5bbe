/*
 * Runs a four-stage saturating ladder in double precision, two steps per input sample, and filters
 * the clipped feedback values back down to one output sample. Stage values, feedback and ring
 * carry over from block to block, so consecutive calls continue one signal.
 */
#include "tests/engines/dovrel/synth/LadderReference.h"

#include <cmath>

namespace dovrel
{

namespace
{
double clipReference(int kind, double m)
{
    const double a = std::fabs(m);
    double v;
    if (kind == dovrel_filter::kLadderModel3)
    {
        if (a <= 0.00001)
            return m;
        const double z = (a - 0.00001) * 0.66667333;
        const double s = z < 1.0 ? z * (1.5 - z * z / 2.0) : 1.0;
        v = 0.99999 * s + 0.00001;
    }
    else
    {
        if (a <= 0.6)
            return m;
        // A cubic takes over at the knee with slope 1 and flattens at z = 1. For a = 1.0, z is
        // 0.667, s is 0.852 and v is 0.941.
        const double z = (a - 0.6) * 1.6666666;
        const double s = z < 1.0 ? z * (1.5 - z * z / 2.0) : 1.0;
        v = 0.4 * s + 0.6;
    }
    return m < 0.0 ? -v : v;
}
} // namespace

void ReferenceLadder::run(int kind, const float* input, float* output, const float* gains,
                          const double* comps, bool perSample, double k, double inBias) noexcept
{
    using dovrel_filter::th;
    const double S = dovrel_filter::kSignalScale;
    for (int i = 0; i < kBlockSize; ++i)
    {
        const double g = gains[perSample ? i : 0];
        const double comp = comps[perSample ? i : 0];
        const double in = inBias + static_cast<double>(input[i]);
        for (int h = 0; h < 2; ++h)
        {
            const double u = (in - k * feedbackValue * comp) * S;
            // The order matters: each later stage reads the value just updated by the one before
            // it, while the feedback comes from the previous half step.
            y1 += g * (th(u) - th(y1 * S));
            y2 += g * (th(y1 * S) - th(y2 * S));
            y3 += g * (th(y2 * S) - th(y3 * S));
            y4 += g * (th(y3 * S) - th(y4 * S));
            const double m = (y4 + y4Prev) / 2.0;
            y4Prev = y4;
            feedbackValue = clipReference(kind, m);
            ring[pos] = feedbackValue;
            pos = (pos + 1) % dovrel_filter::kRingSize;
        }
        double y = 0.0;
        // After the last write pos points at the oldest entry, so the coefficients run from oldest
        // to newest.
        for (int j = 0; j < dovrel_filter::kRingSize; ++j)
            y += dovrel_filter::kHalfBand[j] * ring[(pos + j) % dovrel_filter::kRingSize];
        const float f = static_cast<float>(y);
        output[i] = (f < 1e-37f && f > -1e-37f) ? 0.0f : f;
    }
}
} // namespace dovrel
