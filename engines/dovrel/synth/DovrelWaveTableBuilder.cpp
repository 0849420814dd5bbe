#include "engines/dovrel/synth/DovrelWaveTableBuilder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace dovrel
{

namespace
{
constexpr int kLen = kDovrelWaveLength;

// Our own set of single-cycle waves: rows 0..2 are the cosine, the rising saw in steps of
// 1/64 and the square; then a triangle, pulses, additive and formant spectra, phase
// modulation shapes and eight quieter variants; row 94 is silent. Rows peak at 1 (the quiet
// ones between 0.7 and 0.95) with means near 0.
struct WaveTable
{
    using Row = std::array<float, kLen>;
    std::array<Row, kDovrelWaveCount> rows{};

    static constexpr double kTwoPi = 6.283185307179586;

    static void normalise(Row& w)
    {
        double mean = 0.0;
        for (float v : w)
            mean += v;
        mean /= kLen;
        float m = 0.0f;
        for (float& v : w)
        {
            v = static_cast<float>(v - mean);
            m = std::max(m, std::fabs(v));
        }
        if (m > 0.0f)
            for (float& v : w)
                v = v / m;
    }

    // Sum of sines with amplitude amps[h - 1] and phase phases[h - 1] for harmonic h.
    void additive(int row, int harmonics, const double* amps, const double* phases)
    {
        Row& w = rows[static_cast<size_t>(row)];
        for (int k = 0; k < kLen; ++k)
        {
            double s = 0.0;
            for (int h = 1; h <= harmonics; ++h)
                s += amps[h - 1] * std::sin(kTwoPi * h * k / kLen + phases[h - 1]);
            w[static_cast<size_t>(k)] = static_cast<float>(s);
        }
        normalise(w);
    }

    WaveTable()
    {
        for (int k = 0; k < kLen; ++k)
        {
            const auto i = static_cast<size_t>(k);
            rows[0][i] = static_cast<float>(std::cos(kTwoPi * k / kLen));
            rows[1][i] = static_cast<float>(k < 64 ? k : k - 128) / 64.0f;
            rows[2][i] = k < 64 ? 1.0f : -1.0f;
            rows[3][i] = k < 64 ? static_cast<float>(k) / 32.0f - 1.0f
                                : 3.0f - static_cast<float>(k) / 32.0f;
        }
        normalise(rows[3]);

        // 4..11: pulses of width 8/128 to 57/128.
        for (int j = 0; j < 8; ++j)
        {
            Row& w = rows[static_cast<size_t>(4 + j)];
            const int width = 8 + 7 * j;
            for (int k = 0; k < kLen; ++k)
                w[static_cast<size_t>(k)] = k < width ? 1.0f : -1.0f;
            normalise(w);
        }

        double amps[40] = {};
        double phases[40] = {};
        // 12..27: band-limited saws of 2 to 17 harmonics.
        for (int j = 0; j < 16; ++j)
        {
            for (int h = 1; h <= 40; ++h)
                amps[h - 1] = 1.0 / h;
            additive(12 + j, 2 + j, amps, phases);
        }
        // 28..43: odd harmonics only (hollow, square-like), up to harmonic 3 + 2j.
        for (int j = 0; j < 16; ++j)
        {
            for (int h = 1; h <= 40; ++h)
                amps[h - 1] = (h % 2 == 1) ? 1.0 / h : 0.0;
            additive(28 + j, 3 + 2 * j, amps, phases);
        }
        // 44..59: a formant around harmonic 2 + j.
        for (int j = 0; j < 16; ++j)
        {
            for (int h = 1; h <= 24; ++h)
            {
                const double d = (h - (2.0 + j)) / 1.5;
                amps[h - 1] = std::exp(-d * d) + 0.15 / h;
            }
            additive(44 + j, 24, amps, phases);
        }
        // 60..75: fixed pseudo-random spectra (seeded, so the table is the same every run).
        uint32_t lcg = 12345u;
        auto next = [&lcg]()
        {
            lcg = lcg * 1664525u + 1013904223u;
            return static_cast<double>(lcg >> 8) / 16777216.0;
        };
        for (int j = 0; j < 16; ++j)
        {
            double randomPhases[16] = {};
            for (int h = 0; h < 16; ++h)
            {
                amps[h] = next() / (1.0 + 0.3 * h);
                randomPhases[h] = next() * kTwoPi;
            }
            additive(60 + j, 16, amps, randomPhases);
        }
        // 76..85: phase modulation, index 0.5 to 5.
        for (int j = 0; j < 10; ++j)
        {
            Row& w = rows[static_cast<size_t>(76 + j)];
            const double index = 0.5 * (j + 1);
            for (int k = 0; k < kLen; ++k)
            {
                const double x = kTwoPi * k / kLen;
                w[static_cast<size_t>(k)] = static_cast<float>(std::sin(x + index * std::sin(x)));
            }
            normalise(w);
        }
        // 86..93: quieter copies of earlier shapes.
        static constexpr int kSources[8] = {14, 20, 30, 36, 47, 53, 64, 80};
        static constexpr float kPeaks[8] = {0.71f, 0.75f, 0.8f, 0.85f, 0.9f, 0.94f, 0.72f, 0.88f};
        for (int j = 0; j < 8; ++j)
        {
            Row& w = rows[static_cast<size_t>(86 + j)];
            w = rows[static_cast<size_t>(kSources[j])];
            for (float& v : w)
                v *= kPeaks[j];
        }
        // 94 stays silent.
    }
};

} // namespace

std::vector<float> buildDovrelWaveTable()
{
    const auto table = std::make_unique<WaveTable>();
    std::vector<float> points;
    points.reserve(static_cast<size_t>(kDovrelWaveCount) * kLen);
    for (const auto& row : table->rows)
        points.insert(points.end(), row.begin(), row.end());
    return points;
}
} // namespace dovrel
