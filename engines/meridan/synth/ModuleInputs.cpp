#include "engines/meridan/synth/ModuleInputs.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace meridan
{
namespace
{
using CurvePoints = std::array<float, 7>;

constexpr CurvePoints kCurve1{0.0f, 0.047f, 0.269f, 0.51f, 0.735f, 0.947f, 1.0f};
constexpr CurvePoints kCurve2{0.0f, 0.0833f, 0.125f, 0.25f, 0.33333f, 0.66666f, 1.0f};
constexpr CurvePoints kCurve3{0.0f, 0.0637f, 0.2808f, 0.4996f, 0.7243f, 0.9431f, 1.0f};
constexpr CurvePoints kCurve4{0.0f, 0.0833f, 0.27778f, 0.44444f, 0.66667f, 0.91667f, 1.0f};
constexpr CurvePoints kCurve15{-1.0f, -0.666f, -0.333f, 0.0f, 0.333f, 0.666f, 1.0f};

constexpr std::array<float, 13> kRangeScale{1.0f,  7.0f,   9.0f,  48.0f, 72.4f,    100.0f, 108.0f,
                                            11.9f, 35.99f, 27.1f, 24.0f, 0.34481f, 56.1f};

// The amount curve of each selector value: 1 and 5 to 14 share curve 1 (0 is no curve).
constexpr const CurvePoints* kAmountCurves[16] = {
    &kCurve1, &kCurve1, &kCurve2, &kCurve3, &kCurve4, &kCurve1, &kCurve1, &kCurve1,
    &kCurve1, &kCurve1, &kCurve1, &kCurve1, &kCurve1, &kCurve1, &kCurve1, &kCurve15};
} // namespace

float shapedAmount(int16_t amount, int16_t curveSelector) noexcept
{
    float a = static_cast<float>(amount) / kQ14One;
    const int k = curveSelector & 0xF;
    if (k != 0)
    {
        const CurvePoints& t = *kAmountCurves[k];
        if (a >= 1.0f)
            a = t[6];
        else if (a < 0.0f)
            a = t[0];
        else
        {
            const float x = a * 6.0f;
            const int i = std::min(static_cast<int>(x), 5);
            const float f = x - static_cast<float>(i);
            a = t[static_cast<size_t>(i)] +
                f * (t[static_cast<size_t>(i + 1)] - t[static_cast<size_t>(i)]);
        }
    }
    // The range index comes from stored data: keep it inside the table.
    const int range = std::clamp(curveSelector >> 4, 0, static_cast<int>(kRangeScale.size()) - 1);
    return kRangeScale[static_cast<size_t>(range)] * a;
}

int gatherInputs(const ConnectionEntry* connections, const ModulePort* const* sources,
                 const int* counts, int n, float* out) noexcept
{
    for (int j = 0; j < n; ++j)
        out[j] = 0.0f;
    if (counts == nullptr)
        return 0;
    int used = 0;
    for (int j = 0; j < n; ++j)
    {
        const int c = counts[j];
        for (int i = 0; i < c; ++i)
        {
            const ConnectionEntry& e = connections[used + i];
            const ModulePort* source = sources[used + i];
            if (source == nullptr || isSignalPort(*source))
                continue; // signal inputs are read from their buffers
            out[j] += flushTiny(source->value) * shapedAmount(e.amount, e.curve);
        }
        used += std::max(c, 0);
    }
    return used;
}

int32_t voteGate(int count, const ModulePort* const* sources) noexcept
{
    int rising = 0, falling = 0, held = 0, off = 0;
    int32_t last = Gate::off;
    for (int i = 0; i < count; ++i)
    {
        const int32_t s = sources[i] != nullptr ? sources[i]->gateState : Gate::off;
        last = s;
        switch (s)
        {
        case Gate::rising:
            ++rising;
            break;
        case Gate::falling:
            ++falling;
            break;
        case Gate::held:
            ++held;
            break;
        case Gate::off:
            ++off;
            break;
        default:
            break;
        }
    }
    if (rising > 0)
        return falling > 0 ? Gate::falling : Gate::rising;
    if (falling > 0)
        return Gate::falling;
    if (held > 0)
        return Gate::held;
    if (off > 0)
        return Gate::off;
    return last;
}

float onePoleCoefficient(float frequency, float sampleRate) noexcept
{
    const float l = -6.2831855f * frequency / sampleRate;
    return 1.0f - (1.0f + l + l * l / 2.0f + l * l * l / 6.0f);
}
} // namespace meridan
