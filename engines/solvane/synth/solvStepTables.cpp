#include "engines/solvane/synth/solvStepTables.h"

#include <cmath>
#include <new>
#include <vector>

namespace solvane
{

namespace
{
constexpr double kCutoff = 0.45; // of the sample rate
constexpr double kPi = 3.14159265358979323846;

struct Built
{
    std::vector<float> values[3];
};

std::vector<float> buildStep(int oversampling, int length)
{
    std::vector<float> t(static_cast<size_t>(length));
    const int half = length / 2;
    const double spanSamples = static_cast<double>(length) / oversampling;
    std::vector<double> h(static_cast<size_t>(length));
    double sum = 0.0;
    for (int k = 0; k < length; ++k)
    {
        const double x = static_cast<double>(k - half) / oversampling; // samples from the instant
        const double arg = 2.0 * kCutoff * x;
        const double sinc = arg == 0.0 ? 1.0 : std::sin(kPi * arg) / (kPi * arg);
        const double w = static_cast<double>(k) / (length - 1);
        const double blackman =
            0.42 - 0.5 * std::cos(2.0 * kPi * w) + 0.08 * std::cos(4.0 * kPi * w);
        h[static_cast<size_t>(k)] = sinc * blackman;
        sum += h[static_cast<size_t>(k)];
    }
    (void)spanSamples;
    double acc = 0.0;
    for (int k = 0; k < length; ++k)
    {
        acc += h[static_cast<size_t>(k)];
        t[static_cast<size_t>(k)] = static_cast<float>(acc / sum);
    }
    return t;
}

const Built* tables()
{
    static const Built* built = []() -> const Built*
    {
        Built* b = new (std::nothrow) Built;
        if (b == nullptr)
            return nullptr;
        try
        {
            b->values[0] = buildStep(512, 16384);
            b->values[1] = buildStep(1024, 34950);
            b->values[2] = buildStep(2048, 40400);
        }
        catch (...)
        {
            delete b;
            return nullptr;
        }
        return b;
    }();
    return built;
}
} // namespace

solvStepTable selectStepTable(float rate)
{
    solvStepTable t;
    int which = 0;
    if (rate > 48000.0f)
    {
        which = 2;
        t.oversampling = 2048;
        t.length = 40400;
    }
    else if (rate > 44100.0f)
    {
        which = 1;
        t.oversampling = 1024;
        t.length = 34950;
    }
    t.length -= t.length % 2;
    t.half = t.length / 2;
    t.span = t.length / t.oversampling;
    t.quarterSpan = t.span / 4;
    const Built* b = tables();
    t.values = b != nullptr ? b->values[which].data() : nullptr;
    return t;
}

} // namespace solvane
