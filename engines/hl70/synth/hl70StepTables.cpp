#include "engines/hl70/synth/hl70StepTables.h"

#include <cmath>
#include <memory>
#include <new>
#include <vector>

namespace hl70
{

namespace
{
constexpr double kPi = 3.14159265358979323846;

struct BandShape
{
    int oversampling;
    int length;
};
constexpr BandShape kShapes[hl70StepTables::kBands] = {{512, 16384}, {1024, 34950}, {2048, 40400}};

// Zeroth-order modified Bessel function, for the Kaiser window.
double besselI0(double x)
{
    double sum = 1.0;
    double term = 1.0;
    for (int k = 1; k < 40; ++k)
    {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }
    return sum;
}

// The running sum of the windowed sinc, normalised to run from 0 to exactly 1.
void makeStep(float* out, int length, int oversampling, double cutoff, bool kaiser)
{
    std::vector<double> impulse(static_cast<size_t>(length));
    const double centre = 0.5 * length;
    const double half = 0.5 * length;
    const double kaiserNorm = besselI0(5.0);
    double total = 0.0;
    for (int j = 0; j < length; ++j)
    {
        const double t = (j + 0.5 - centre) / oversampling; // output samples from the step
        const double x = 2.0 * cutoff * t;
        const double sinc = x == 0.0 ? 1.0 : std::sin(kPi * x) / (kPi * x);
        const double u = (j + 0.5 - centre) / half; // -1..1
        double w;
        if (kaiser)
            w = besselI0(5.0 * std::sqrt(std::fmax(0.0, 1.0 - u * u))) / kaiserNorm;
        else
            w = 0.42 + 0.5 * std::cos(kPi * u) + 0.08 * std::cos(2.0 * kPi * u);
        impulse[static_cast<size_t>(j)] = sinc * w;
        total += sinc * w;
    }
    double running = 0.0;
    for (int j = 0; j < length; ++j)
    {
        out[j] = static_cast<float>(running / total);
        running += impulse[static_cast<size_t>(j)];
    }
    out[length - 1] = 1.0f;
}

// The tables depend on nothing but their shapes: computed once per process (the first build,
// thread-safe) and shared by every instance. Laid out band by band, step A then step B.
const float* sharedSteps() noexcept
{
    static const std::unique_ptr<float[]> steps = []() noexcept
    {
        size_t total = 0;
        for (const BandShape& s : kShapes)
            total += 2 * static_cast<size_t>(s.length & ~1);
        std::unique_ptr<float[]> out(new (std::nothrow) float[total]);
        if (out == nullptr)
            return out;
        try
        {
            float* next = out.get();
            for (const BandShape& s : kShapes)
            {
                const int length = s.length & ~1;
                makeStep(next, length, s.oversampling, 0.45, false);
                next += length;
                makeStep(next, length, s.oversampling, 0.48, true);
                next += length;
            }
        }
        catch (const std::bad_alloc&)
        {
            out.reset();
        }
        return out;
    }();
    return steps.get();
}
} // namespace

int hl70StepTables::build()
{
    release();
    const float* next = sharedSteps();
    if (next == nullptr)
        return 1;
    storage = next;
    for (int b = 0; b < kBands; ++b)
    {
        Band& band = bands[b];
        band.oversampling = kShapes[b].oversampling;
        band.length = kShapes[b].length & ~1;
        band.zeroCrossings = band.length / band.oversampling;
        band.stepA = next;
        next += band.length;
        band.stepB = next;
        next += band.length;
    }
    return 0;
}

void hl70StepTables::release() noexcept
{
    storage = nullptr;
    for (Band& b : bands)
        b = Band();
}
} // namespace hl70
