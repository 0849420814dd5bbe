/*
 * Builds the step tables from their recipes: a windowed sinc impulse is sampled first, then summed
 * into a step. Dividing the running sum by the total scales the step, whatever the cutoff and
 * window.
 */
#include "engines/dovrel/synth/DovrelStepTableBuilder.h"

#include <cmath>
#include <cstddef>

namespace dovrel
{

namespace
{
constexpr double kPi = 3.14159265358979323846;
} // namespace

const DovrelStepTableRecipe kDovrelStepTableRecipes[4] = {
    {"kDovrelStepSaw44", 16384, 512, 0.46875, 16.0},
    // The edge tables are read over the same 16 samples as the saw table; a window that ends
    // within them keeps their taps free of a truncation step.
    {"kDovrelStepEdge44", 16384, 512, 0.46875, 8.0},
    {"kDovrelStepEdge48", 34950, 1024, 0.45, 8.0},
    {"kDovrelStepAny96", 52688, 2048, 0.25, 8.0},
};

std::vector<float> buildDovrelStepTable(const DovrelStepTableRecipe& recipe)
{
    const int length = recipe.length;
    const int pointsPerSample = recipe.pointsPerSample;
    const double cutoff = recipe.cutoff;
    const double windowSamples = recipe.windowSamples;

    std::vector<double> impulse(static_cast<size_t>(length), 0.0);
    const double centre = length / 2;
    for (int n = 0; n < length; ++n)
    {
        const double t = (n - centre) / pointsPerSample; // in samples
        // Points outside the window stay 0, so the step is flat there. With 512 points per sample
        // and a window of 8, only points 4096 to 12288 of 16384 contribute.
        if (std::fabs(t) > windowSamples)
            continue;
        const double x = 2.0 * cutoff * t;
        // At the centre the quotient would be 0 / 0, so its limit 1 is used.
        const double sinc = std::fabs(x) < 1e-12 ? 1.0 : std::sin(kPi * x) / (kPi * x);
        const double w = 0.42 + 0.5 * std::cos(kPi * t / windowSamples) +
                         0.08 * std::cos(2.0 * kPi * t / windowSamples);
        impulse[static_cast<size_t>(n)] = sinc * w;
    }
    double total = 0.0;
    for (double v : impulse)
        total += v;
    std::vector<float> table(static_cast<size_t>(length));
    double run = 0.0;
    for (int n = 0; n < length; ++n)
    {
        // The values are added in the same order as for the total, so the last entry ends at 1.
        run += impulse[static_cast<size_t>(n)];
        table[static_cast<size_t>(n)] = static_cast<float>(run / total);
    }
    return table;
}
} // namespace dovrel
