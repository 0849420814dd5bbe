// Build-time program: generates engine F's noise recordings (how, in NoiseRecordings.h) and
// writes them as a C++ source of int16 tables to the file named by its only argument.
//
// Deterministic: integer generator with fixed seeds, filters in double precision; the same
// build writes the same tables.

#include "engines/meridan/synth/NoiseRecordings.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
// Makes the recordings in main's list one at a time. Seeded white draws pass through one-pole
// filters in colouredNoise; recording then folds samples from past the wrap point into the start,
// scales by the level of one loop, bends peaks under a ceiling and rounds to int16. The folding
// comes before the measuring because it changes the samples measured. The text goes to a temporary
// file, renamed only once every write and the close have succeeded.
constexpr double kPi = 3.14159265358979323846;
constexpr double kTargetRms = 0.237;
// Ceiling of the tanh in recording: 0.71 * 32768 is about 23265, so the int16 limits are not
// reached.
constexpr double kLimit = 0.71;
constexpr int kMaxCrossFade = 2048;

// splitmix64: a small, well-mixed 64-bit generator.
struct Generator
{
    uint64_t state;

    // The state steps by an odd constant modulo 2^64, so it takes every 64-bit value before
    // repeating; the rest scrambles a copy.
    uint64_t next()
    {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [-1, 1).
    double uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-52 - 1.0; }
    // Near-Gaussian with unit variance: four uniform draws (variance 1/3 each).
    double gaussian()
    {
        // The sum has variance 4/3; the factor sqrt(3) / 2 squares to 3/4 and brings it to 1.
        return (uniform() + uniform() + uniform() + uniform()) * std::sqrt(3.0) * 0.5;
    }
};

// Gain at 0 Hz is 1. Both methods advance the same y, so an instance serves one of them, once per
// sample.
struct OnePole
{
    double a = 0.0; // feedback coefficient e^(-2 pi f / sr)
    double y = 0.0;

    OnePole(double hz, double rate)
        : a(std::exp(-2.0 * kPi * hz / rate))
    {
    }
    double lowPass(double x) { return y = (1.0 - a) * x + a * y; }
    // x minus its low-passed self.
    double highPass(double x) { return x - lowPass(x); }
};

enum class Colour
{
    white,
    pink,
    rumble
};

std::vector<double> colouredNoise(Colour colour, int count, double rate, uint64_t seed)
{
    Generator g{seed};
    std::vector<double> out(static_cast<size_t>(count));
    std::vector<OnePole> bank;
    std::vector<double> weights;
    // Corners are 15, 60, 240, 960, 3840 and 15360 Hz at both 44100 and 88200, the next (61440)
    // being too high for either. Each weight is half the one before, so amplitude halves per
    // fourfold frequency: a 1/f power slope.
    for (double hz = 15.0; hz < 0.45 * rate; hz *= 4.0)
    {
        bank.emplace_back(hz, rate);
        weights.push_back(1.0 / std::sqrt(hz));
    }
    OnePole rumble1(120.0, rate), rumble2(120.0, rate), dc(5.0, rate);
    // Let the filters settle before the first kept sample.
    const int settle = static_cast<int>(rate);
    for (int n = -settle; n < count; ++n)
    {
        const double w = g.gaussian();
        double v = w;
        switch (colour)
        {
        case Colour::white:
            break;
        case Colour::pink:
            v = 0.0;
            for (size_t k = 0; k < bank.size(); ++k)
                v += weights[k] * bank[k].lowPass(w);
            v = dc.highPass(v);
            break;
        case Colour::rumble:
            v = dc.highPass(rumble2.lowPass(rumble1.lowPass(w)));
            break;
        }
        if (n >= 0)
            out[static_cast<size_t>(n)] = v;
    }
    return out;
}

// wrap must not exceed length, as the level loops read y up to wrap. Drawing at least wrap +
// fadeLength samples keeps x[wrap + i] in range even where the two are equal.
std::vector<int16_t> recording(Colour colour, int length, int wrap, double rate, uint64_t seed)
{
    const int fadeLength = std::min(kMaxCrossFade, wrap / 8);
    const int raw = std::max(length, wrap + fadeLength);
    std::vector<double> x = colouredNoise(colour, raw, rate, seed);

    // Seamless loop: the first samples fade from the continuation of the wrap point's
    // neighbourhood (x[wrap + i]) into their own (equal power, the two are independent).
    std::vector<double> y(x.begin(), x.begin() + length);
    for (int i = 0; i < fadeLength; ++i)
    {
        // With fadeLength 2048, y[0] is nearly all x[wrap], the natural successor of x[wrap - 1].
        // Halfway both weights are about 0.707, which holds the power where a linear fade would
        // halve it.
        const double t = 0.5 * kPi * (static_cast<double>(i) + 0.5) / fadeLength;
        y[static_cast<size_t>(i)] = std::sin(t) * x[static_cast<size_t>(i)] +
                                    std::cos(t) * x[static_cast<size_t>(wrap + i)];
    }

    // Measured over the repeating part alone; samples from wrap on get the same offset and gain,
    // so they match the loop's level.
    double mean = 0.0;
    for (int i = 0; i < wrap; ++i)
        mean += y[static_cast<size_t>(i)];
    mean /= wrap;
    double power = 0.0;
    for (int i = 0; i < wrap; ++i)
        power += (y[static_cast<size_t>(i)] - mean) * (y[static_cast<size_t>(i)] - mean);
    const double gain = kTargetRms / std::sqrt(power / wrap);

    std::vector<int16_t> out(static_cast<size_t>(length));
    for (int i = 0; i < length; ++i)
    {
        const double v = kLimit * std::tanh((y[static_cast<size_t>(i)] - mean) * gain / kLimit);
        const double q = std::round(v * 32768.0);
        out[static_cast<size_t>(i)] = static_cast<int16_t>(std::clamp(q, -32768.0, 32767.0));
    }
    return out;
}

bool writeTable(std::FILE* f, const char* name, const std::vector<int16_t>& t)
{
    if (std::fprintf(f, "const int16_t %s[%zu] = {\n", name, t.size()) < 0)
        return false;
    for (size_t i = 0; i < t.size(); ++i)
    {
        const bool endOfLine = i % 16 == 15 || i + 1 == t.size();
        if (std::fprintf(f, "%d,%s", static_cast<int>(t[i]), endOfLine ? "\n" : "") < 0)
            return false;
    }
    return std::fprintf(f, "};\n\n") >= 0;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s output.cpp\n", argv[0]);
        return 2;
    }
    namespace L = meridan::NoiseLength;
    // The rows fill these fields by position, so their order matters.
    struct Table
    {
        const char* name;
        Colour colour;
        int length, wrap;
        double rate;
        uint64_t seed;
    };
    const Table tables[] = {
        {"kNoiseRecordingA0", Colour::white, L::a0, L::wrapAB0, 44100.0, 0xA0},
        {"kNoiseRecordingB0", Colour::pink, L::b0, L::wrapAB0, 44100.0, 0xB0},
        {"kNoiseRecordingC0", Colour::rumble, L::c0, L::c0, 44100.0, 0xC0},
        {"kNoiseRecordingA1", Colour::white, L::a1, L::wrapAB1, 88200.0, 0xA1},
        {"kNoiseRecordingB1", Colour::pink, L::b1, L::wrapAB1, 88200.0, 0xB1},
        {"kNoiseRecordingC1", Colour::rumble, L::c1, L::c1, 88200.0, 0xC1},
    };

    const std::string path = argv[1];
    // Beside the target, so that the rename stays in one directory and a failed run leaves no
    // partial table under the final name.
    const std::string temporary = path + ".tmp";
    std::FILE* f = std::fopen(temporary.c_str(), "w");
    if (f == nullptr)
    {
        std::fprintf(stderr, "cannot write %s\n", temporary.c_str());
        return 1;
    }
    bool ok = std::fprintf(f, "// Generated by NoiseRecordingGenerator at build time; not edited.\n"
                              "#include \"engines/meridan/synth/NoiseRecordings.h\"\n\n"
                              "namespace meridan\n{\n") >= 0;
    for (const Table& t : tables)
        ok = ok && writeTable(f, t.name, recording(t.colour, t.length, t.wrap, t.rate, t.seed));
    ok = ok && std::fprintf(f, "} // namespace meridan\n") >= 0;
    // fclose stands first so that it runs even after a failure; it also reports buffered text that
    // could not be written.
    ok = std::fclose(f) == 0 && ok;
    if (!ok || std::rename(temporary.c_str(), path.c_str()) != 0)
    {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::remove(temporary.c_str());
        return 1;
    }
    return 0;
}
