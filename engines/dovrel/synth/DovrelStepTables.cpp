#include "engines/dovrel/synth/DovrelStepTables.h"

#include <cmath>
#include <vector>

namespace dovrel
{

namespace
{
constexpr double kPi = 3.14159265358979323846;

// Integral of a Blackman-windowed sinc. cutoff is a fraction of the sample rate; the window
// reaches windowSamples to each side of the centre. The table is normalised so that it ends
// at 1 and starts at 0.
std::vector<float> integratedSinc(int length, int pointsPerSample, double cutoff,
                                  double windowSamples)
{
    std::vector<double> impulse(static_cast<size_t>(length), 0.0);
    const double centre = length / 2;
    for (int n = 0; n < length; ++n)
    {
        const double t = (n - centre) / pointsPerSample; // in samples
        if (std::fabs(t) > windowSamples)
            continue;
        const double x = 2.0 * cutoff * t;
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
        run += impulse[static_cast<size_t>(n)];
        table[static_cast<size_t>(n)] = static_cast<float>(run / total);
    }
    return table;
}

struct Storage
{
    std::vector<float> a44 = integratedSinc(16384, 512, 0.46875, 16.0);
    // The edge tables are read over the same 16 samples as the saw table; a window that ends
    // within them keeps their taps free of a truncation step.
    std::vector<float> b44 = integratedSinc(16384, 512, 0.46875, 8.0);
    std::vector<float> b48 = integratedSinc(34950, 1024, 0.45, 8.0);
    std::vector<float> a96 = integratedSinc(52688, 2048, 0.25, 8.0);
    DovrelStepTables tables;

    Storage()
    {
        tables.t44a = {a44.data(), 16384, 512};
        tables.t44b = {b44.data(), 16384, 512};
        tables.t48b = {b48.data(), 34950, 1024};
        tables.t96a = {a96.data(), 52688, 2048};
    }
};
} // namespace

const DovrelStepTables& dovrelStepTables()
{
    static const Storage storage;
    return storage.tables;
}
} // namespace dovrel
