/*
 * Builds tables of smoothed steps from 0 to 1 as running sums of windowed sincs. sharedSteps makes
 * a band's two tables on the first request and keeps them for the life of the process; build and
 * release only change a flag, so releasing one instance leaves the others' data alone. build asks
 * for band 0 alone. prepareForRate asks for the band of a rate, and calling it ahead keeps that
 * computation out of a later band call.
 */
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
    // Each term is the previous one times (x / 2k) squared, which avoids factorials; the series
    // has long converged for the arguments up to 5 used here.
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
        // The half offset spaces the entries evenly about the centre, so with an even length the
        // step passes 0.5 at entry length / 2.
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
        // Stored before the addition, so entry 0 is exactly 0; the last entry would lack its own
        // share, hence the 1 set after the loop.
        out[j] = static_cast<float>(running / total);
        running += impulse[static_cast<size_t>(j)];
    }
    out[length - 1] = 1.0f;
}

// One band's pair, step A then step B: it depends on nothing but the band's shape, so it is
// computed once per process (the first ask, thread-safe) and shared by every instance.
std::unique_ptr<float[]> makeBand(const BandShape& s) noexcept
{
    const int length = s.length & ~1;
    std::unique_ptr<float[]> out(new (std::nothrow) float[2 * static_cast<size_t>(length)]);
    if (out == nullptr)
        return out;
    try
    {
        makeStep(out.get(), length, s.oversampling, 0.45, false);
        makeStep(out.get() + length, length, s.oversampling, 0.48, true);
    }
    catch (const std::bad_alloc&)
    {
        // makeStep's work buffer can throw; callers then get null, not a half-filled pair.
        out.reset();
    }
    return out;
}

const float* sharedSteps(int band) noexcept
{
    switch (band)
    {
    case 0:
    {
        // A static per case computes a band only when it is asked for. After a failed allocation
        // it stays null, and later calls do not try again.
        static const std::unique_ptr<float[]> steps = makeBand(kShapes[0]);
        return steps.get();
    }
    case 1:
    {
        static const std::unique_ptr<float[]> steps = makeBand(kShapes[1]);
        return steps.get();
    }
    default:
    {
        static const std::unique_ptr<float[]> steps = makeBand(kShapes[2]);
        return steps.get();
    }
    }
}

int clampBand(int index) noexcept
{
    return index < 0 ? 0 : (index >= hl70StepTables::kBands ? hl70StepTables::kBands - 1 : index);
}
} // namespace

int hl70StepTables::build()
{
    release();
    built = sharedSteps(0) != nullptr;
    return built ? 0 : 1;
}

void hl70StepTables::release() noexcept
{
    built = false;
}

bool hl70StepTables::prepareForRate(float rate) noexcept
{
    return sharedSteps(bandFor(rate)) != nullptr;
}

hl70StepTables::Band hl70StepTables::band(int index) const noexcept
{
    const int b = clampBand(index);
    Band band;
    band.oversampling = kShapes[b].oversampling;
    band.length = kShapes[b].length & ~1;
    // The span in output samples, rounded down: 16384 / 512 is 32, 34950 / 1024 gives 34 and 40400
    // / 2048 gives 19.
    band.zeroCrossings = band.length / band.oversampling;
    if (built)
    {
        const float* steps = sharedSteps(b);
        if (steps != nullptr)
        {
            band.stepA = steps;
            band.stepB = steps + band.length;
        }
    }
    return band;
}
} // namespace hl70
