#pragma once

// How a module turns the connections that feed its inputs into one control value per
// input, how an envelope decides its gate from several gate sources, and the saturation
// curves and tiny-value flush that the filter, phaser, distortion and delay modules share.
//
// All routines are pure and allocation-free; audio thread.

#include "engines/meridan/synth/ConnectionRecord.h"
#include "engines/meridan/synth/SignalBuffers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace meridan
{
// Gate states carried by gate ports.
namespace Gate
{
inline constexpr int32_t off = 0;
inline constexpr int32_t rising = 1; // note-on edge, this block
inline constexpr int32_t held = 2;
inline constexpr int32_t falling = 3; // note-off edge, this block
} // namespace Gate

// The amount of a connection after its amount curve and range scale (curve selector bits
// 0-3 the curve, bits 4-15 the range-scale index, clamped to the table).
namespace amount_tables
{
// The amount curves by selector value (1 and 5 to 14 share one; 0 is none) and the ranges.
inline constexpr float kCurves[16][7] = {
    {0.0f, 0.047f, 0.269f, 0.51f, 0.735f, 0.947f, 1.0f},
    {0.0f, 0.047f, 0.269f, 0.51f, 0.735f, 0.947f, 1.0f},
    {0.0f, 0.0833f, 0.125f, 0.25f, 0.33333f, 0.66666f, 1.0f},
    {0.0f, 0.0637f, 0.2808f, 0.4996f, 0.7243f, 0.9431f, 1.0f},
    {0.0f, 0.0833f, 0.27778f, 0.44444f, 0.66667f, 0.91667f, 1.0f},
    {0.0f, 0.047f, 0.269f, 0.51f, 0.735f, 0.947f, 1.0f},
    {0.0f, 0.047f, 0.269f, 0.51f, 0.735f, 0.947f, 1.0f},
    {0.0f, 0.047f, 0.269f, 0.51f, 0.735f, 0.947f, 1.0f},
    {0.0f, 0.047f, 0.269f, 0.51f, 0.735f, 0.947f, 1.0f},
    {0.0f, 0.047f, 0.269f, 0.51f, 0.735f, 0.947f, 1.0f},
    {0.0f, 0.047f, 0.269f, 0.51f, 0.735f, 0.947f, 1.0f},
    {0.0f, 0.047f, 0.269f, 0.51f, 0.735f, 0.947f, 1.0f},
    {0.0f, 0.047f, 0.269f, 0.51f, 0.735f, 0.947f, 1.0f},
    {0.0f, 0.047f, 0.269f, 0.51f, 0.735f, 0.947f, 1.0f},
    {0.0f, 0.047f, 0.269f, 0.51f, 0.735f, 0.947f, 1.0f},
    {-1.0f, -0.666f, -0.333f, 0.0f, 0.333f, 0.666f, 1.0f}};
inline constexpr int kRanges = 13;
inline constexpr float kRangeScale[kRanges] = {
    1.0f, 7.0f, 9.0f, 48.0f, 72.4f, 100.0f, 108.0f, 11.9f, 35.99f, 27.1f, 24.0f, 0.34481f, 56.1f};
} // namespace amount_tables

// Inline: every module reads its connections' amounts every block.
inline float shapedAmount(int16_t amount, int16_t curveSelector) noexcept
{
    float a = static_cast<float>(amount) / kQ14One;
    const int k = curveSelector & 0xF;
    if (k != 0)
    {
        const float* t = amount_tables::kCurves[k];
        if (a >= 1.0f)
            a = t[6];
        else if (a < 0.0f)
            a = t[0];
        else
        {
            const float x = a * 6.0f;
            const int i = std::min(static_cast<int>(x), 5);
            const float f = x - static_cast<float>(i);
            a = t[i] + f * (t[i + 1] - t[i]);
        }
    }
    // The range index comes from stored data: keep it inside the table.
    const int range = std::clamp(curveSelector >> 4, 0, amount_tables::kRanges - 1);
    return amount_tables::kRangeScale[range] * a;
}

// shapedAmount of the entry's amount and curve, worked out again only when they have changed
// since the last read.
inline float shapedAmountOf(const ConnectionEntry& e) noexcept
{
    const uint32_t key = e.amountAndCurve();
    if (key != e.shapedFrom)
    {
        e.shaped = shapedAmount(e.amount, e.curve);
        e.shapedFrom = key;
    }
    return e.shaped;
}

// Fills out[0..n-1] with one control value per input and returns the number of
// connections the n inputs use. connections and sources run in parallel, ordered by input
// port; counts holds the connections per input (never negative: the connection table counts
// them up from 0). Signal sources add nothing.
// Inline (defined below): every module gathers its control inputs every block, a few at a
// time.
inline int gatherInputs(const ConnectionEntry* connections, const ModulePort* const* sources,
                        const int* counts, int n, float* out) noexcept;

// The gate state of a gate input from its first count sources (null sources count as off).
int32_t voteGate(int count, const ModulePort* const* sources) noexcept;

// What feeds one module, by input port: its connections and their sources in port order,
// counts the connections per port (none negative), and ports how many ports of counts belong
// to the module (a port at or beyond it has no connection). The kernel hands the three arrays
// over together or not at all; a view without them reads as nothing connected.
struct ModuleInputView
{
    const ConnectionEntry* connections = nullptr;
    const ModulePort* const* sources = nullptr;
    const int* counts = nullptr;
    int ports = 0; // 0 unless all three arrays are there

    ModuleInputView() noexcept = default;
    // A view without one of the arrays holds no ports, so that the reads below need test
    // only the port: a module asks for its inputs many times a block.
    ModuleInputView(const ConnectionEntry* c, const ModulePort* const* s, const int* n,
                    int p) noexcept
        : connections(c)
        , sources(s)
        , counts(n)
        , ports(c != nullptr && s != nullptr && n != nullptr ? p : 0)
    {
    }

    bool usable() const noexcept
    {
        return connections != nullptr && sources != nullptr && counts != nullptr;
    }
    int count(int port) const noexcept { return port < ports ? counts[port] : 0; }
    // Index of the port's first connection.
    int first(int port) const noexcept
    {
        int n = 0;
        const int last = std::min(port, ports);
        for (int p = 0; p < last; ++p)
            n += counts[p];
        return n;
    }
    // The block of the port's first source, or null (unconnected, or a control source).
    const float* block(int port) const noexcept
    {
        if (count(port) == 0)
            return nullptr;
        const ModulePort* src = sources[first(port)];
        return src != nullptr ? portSamples(*src) : nullptr;
    }
    // The port's first connection's amount after its curve and range.
    float shapedAmount(int port) const noexcept
    {
        if (count(port) == 0)
            return 0.0f;
        return shapedAmountOf(connections[first(port)]);
    }
    // The port's first connection's amount as Q14 read plainly.
    float rawAmount(int port) const noexcept
    {
        return count(port) == 0 ? 0.0f
                                : static_cast<float>(connections[first(port)].amount) / kQ14One;
    }
    // The gate state of a gate input (off when unconnected).
    int32_t gate(int port) const noexcept
    {
        const int n = count(port);
        return n > 0 ? voteGate(n, sources + first(port)) : Gate::off;
    }
    // The value of the port's first source as it stands: a control value, or the first
    // sample of a block (0 when unconnected or without a buffer).
    float firstSourceValue(int port) const noexcept
    {
        if (count(port) == 0)
            return 0.0f;
        const ModulePort* src = sources[first(port)];
        if (src == nullptr)
            return 0.0f;
        if (!isSignalPort(*src))
            return src->value;
        const float* b = portSamples(*src);
        return b != nullptr ? b[0] : 0.0f;
    }
    // The summed control values of ports from .. from + n - 1 into out[0 .. n - 1]; ports
    // beyond the module's read 0.
    void gather(int from, int n, float* out) const noexcept
    {
        const int within = std::min(n, ports - from);
        if (within <= 0)
        {
            std::fill(out, out + n, 0.0f);
            return;
        }
        const int at = first(from);
        gatherInputs(connections + at, sources + at, counts + from, within, out);
        std::fill(out + within, out + n, 0.0f);
    }
};

// sign(x) (1 - 2 / (E(2|x|) + 1)) with E the sixth-order (double) or fifth-order (float
// coefficients) series of the exponential.
// Inline: the distortion and the phasers call them several times a sample.
inline double tanhSeries6(double x) noexcept
{
    const double a = 2.0 * std::fabs(x);
    const double e = 1.0 + a + a * a / 2.0 + a * a * a / 6.0 + a * a * a * a / 24.0 +
                     a * a * a * a * a / 120.0 + a * a * a * a * a * a / 720.0;
    const double r = 1.0 - 2.0 / (e + 1.0);
    return x < 0.0 ? -r : r;
}

inline float tanhSeries5(float x) noexcept
{
    const float a = 2.0f * std::fabs(x);
    const float e =
        1.0f +
        a * (1.0f + a * (0.5f + a * (1.0f / 6.0f + a * (1.0f / 24.0f + a * (1.0f / 120.0f)))));
    const float r = 1.0f - 2.0f / (e + 1.0f);
    return x < 0.0f ? -r : r;
}

// Values within 1e-30 of zero become +0, anything else (NaN too) stays as it is. Written on
// the magnitude, it compiles to a mask rather than two compares and branches.
inline float flushTiny(float v) noexcept
{
    return std::fabs(v) < 1e-30f ? 0.0f : v;
}

inline double flushTinyDouble(double v) noexcept
{
    return std::fabs(v) < 1e-30 ? 0.0 : v;
}

// Third-order series of 1 - e^(-2 pi f / sr): the phasers' one-pole coefficient.
float onePoleCoefficient(float frequency, float sampleRate) noexcept;

inline int gatherInputs(const ConnectionEntry* connections, const ModulePort* const* sources,
                        const int* counts, int n, float* out) noexcept
{
    if (counts == nullptr)
    {
        for (int j = 0; j < n; ++j)
            out[j] = 0.0f;
        return 0;
    }
    int used = 0;
    for (int j = 0; j < n; ++j)
    {
        // Summed in a register, in connection order: the same sum as adding into out[j].
        float sum = 0.0f;
        const int c = counts[j];
        for (int i = 0; i < c; ++i)
        {
            const ConnectionEntry& e = connections[used + i];
            const ModulePort* source = sources[used + i];
            if (source == nullptr || isSignalPort(*source))
                continue; // signal inputs are read from their buffers
            sum += flushTiny(source->value) * shapedAmountOf(e);
        }
        out[j] = sum;
        used += c;
    }
    return used;
}
} // namespace meridan
