/*
 * Builds band-limited steps once and hands out plain views of them. selectStepTable sorts the rate
 * into one of three classes and fills in the sizes; tableOfClass has makeTable build that class on
 * the first request and returns the same pointer afterwards. Tables are not freed, so the pointers
 * in a solvStepTable stay valid while the process runs. The sizes stand both in tableOfClass and
 * in selectStepTable and must agree.
 */
#include "engines/solvane/synth/solvStepTables.h"

#include <cmath>
#include <memory>
#include <vector>

namespace solvane
{

namespace
{
constexpr double kCutoff = 0.45; // of the sample rate
constexpr double kPi = 3.14159265358979323846;

// The total must be known before a point can be scaled, hence two passes; adding in the same order
// both times ends the table at 1.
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

// One class's table and its columns, made at its first use (thread-safe) and kept for the life
// of the process; null when memory ran out then.
struct ClassTable
{
    std::vector<float> values;
    std::vector<float> columns;
    int stride = 0;
};

const ClassTable* makeTable(int oversampling, int length)
{
    try
    {
        auto table = std::make_unique<ClassTable>();
        table->values = buildStep(oversampling, length);
        table->stride = (length + oversampling - 1) / oversampling;
        // The stride rounds up: 34950 points at 1024 per sample give rows of 35, yet residues from
        // 134 on have 34 points. Their spare last place keeps the step's final value.
        table->columns.assign(static_cast<size_t>(oversampling) *
                                  static_cast<size_t>(table->stride),
                              table->values.back());
        for (int k = 0; k < length; ++k)
            table->columns[static_cast<size_t>((k % oversampling) * table->stride +
                                               k / oversampling)] =
                table->values[static_cast<size_t>(k)];
        return table.release();
    }
    catch (...)
    {
        return nullptr;
    }
}

const ClassTable* tableOfClass(int which)
{
    switch (which)
    {
    case 0:
    {
        // A failed build is kept as null too and not tried again.
        static const ClassTable* const t = makeTable(512, 16384);
        return t;
    }
    case 1:
    {
        static const ClassTable* const t = makeTable(1024, 34950);
        return t;
    }
    default:
    {
        static const ClassTable* const t = makeTable(2048, 40400);
        return t;
    }
    }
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
    // Rounded down, unlike the stride: 40400 / 2048 gives a span of 19 but rows of 20.
    t.span = t.length / t.oversampling;
    t.quarterSpan = t.span / 4;
    const ClassTable* table = tableOfClass(which);
    if (table != nullptr)
    {
        t.values = table->values.data();
        t.columns = table->columns.data();
        t.columnStride = table->stride;
    }
    return t;
}

} // namespace solvane
