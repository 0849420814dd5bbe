/*
 * Adapts one Solvane instance to the engine interface by translating calls into parameter reads
 * and writes. A table passed to the base class describes the performance settings, while the poly
 * mode is worked out here from two switches. The two fix-ups share a sequence: check that the
 * matrix has room and does not use the sources yet, switch it on, then fill free lines.
 */
#include "engines/solvane/plugin/solvaneLib.h"

#include "engine_framework/BankTree.h"
#include "engines/solvane/plugin/Solvane.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <string>

namespace solvane
{
namespace
{
using T = SolvParameterTable;

constexpr int kBendRangeInfo = 3072;
constexpr int kPolyModeInfo = 7;
constexpr int kStepMask = 0x1FBBFC00;

// An input of 12 or an output of 32 marks a matrix line as unconnected.
constexpr int kNoSource = 12;
constexpr int kNoDestination = 32;
// By hex digit the mask has 1+4+3+3+4+2 = 17 bits set; change both together.
constexpr int kStepCount = 17; // set bits of the step mask

// Non-finite or huge values become 0, since casting a float outside the int range is undefined.
int truncated(float v) noexcept
{
    return std::isfinite(v) && std::fabs(v) < 1.0e9f ? static_cast<int>(v) : 0;
}

using S = PerfSetting::Kind;

// The poly mode (type 2) is the object's own: unison and polyphony together. Tempo sync
// reads the arpeggiator's and reads -1 when on.
constexpr PerfSettings kPerf{{
    {},
    {kBendRangeInfo, S::steps, 12, 12, -1, {T::kBendRange}},
    {kPolyModeInfo},
    {kStepMask, S::whole, 0, 0, -1, {T::kVoiceCount}},
    {kStepMask, S::steps, kStepCount, kStepCount, -1, {T::kArpSpeed}},
    {-1, S::sync, 0, 0, -1, {T::kLfoSync, T::kArpSync, T::kDelaySync}, 1},
}};
} // namespace

// The non-throwing new leaves a null instance when memory runs out, hence the null tests in the
// overrides.
solvaneLib::solvaneLib(audioMasterCallback hostCallback)
    : PrefaultedEngineObject(new (std::nothrow) Solvane(hostCallback), kPerf,
                             T::kEngineParameterCount)
{
}

int solvaneLib::getPerfParam(int type)
{
    if (type != 2 || instance == nullptr)
        return PrefaultedEngineObject::getPerfParam(type);
    // Unison is tested first because mode 1 sets both switches; polyphony alone reads as 2.
    if (getParameter(T::kUnison) > 0.5f)
        return 1;
    return getParameter(T::kPolyphony) > 0.5f ? 2 : 0;
}

void solvaneLib::setPerfParam(int type, int v)
{
    if (type != 2 || instance == nullptr)
        return PrefaultedEngineObject::setPerfParam(type, v);
    setParameter(T::kPolyphony, v != 0 ? 1.0f : 0.0f);
    setParameter(T::kUnison, v == 1 ? 1.0f : 0.0f);
}

// The parameter counts from 0: 3 means 4 voices, while 8 and 9 stand for 16 and 32. A false result
// with valid arguments means unison is off, and voices is still filled.
bool solvaneLib::getVoiceMode(int* voices, bool* unison)
{
    if (instance == nullptr || voices == nullptr || unison == nullptr)
        return false;
    int n = truncated(getParameter(T::kVoiceCount) + 1.0f);
    if (n == 9)
        n = 16;
    else if (n == 10)
        n = 32;
    *voices = n;
    *unison = getParameter(T::kUnison) > 0.5f;
    return *unison;
}

bool solvaneLib::isLineFree(int k)
{
    return getParameter(T::kMatrixInput1 + 2 * k) == static_cast<float>(kNoSource) ||
           getParameter(T::kMatrixOutput1 + 2 * k) == static_cast<float>(kNoDestination);
}

// A connected line already fed by a or b refuses the addition; one without a destination counts as
// free. Callers with a single source pass it twice.
bool solvaneLib::canAddLines(int a, int b, int freeNeeded)
{
    int freeLines = 0;
    for (int k = 0; k < T::kMatrixLines; ++k)
    {
        const float input = getParameter(T::kMatrixInput1 + 2 * k);
        if (getParameter(T::kMatrixOutput1 + 2 * k) != static_cast<float>(kNoDestination) &&
            (input == static_cast<float>(a) || input == static_cast<float>(b)))
            return false;
        freeLines += isLineFree(k) ? 1 : 0;
    }
    return freeLines >= freeNeeded;
}

// Takes the first free line and does nothing if there is none, so callers run canAddLines first.
void solvaneLib::addLine(int input, int output, float amount)
{
    for (int k = 0; k < T::kMatrixLines; ++k)
        if (isLineFree(k))
        {
            setParameter(T::kMatrixInput1 + 2 * k, static_cast<float>(input));
            setParameter(T::kMatrixOutput1 + 2 * k, static_cast<float>(output));
            setParameter(T::kMatrixAmount1 + k, amount);
            return;
        }
}

// Returns 1 when the line was added and 2 when nothing changed; a repeated call finds source 5
// connected and returns 2.
int solvaneLib::checkParameters()
{
    if (instance == nullptr || !canAddLines(5, 5, 1))
        return 2;
    setParameter(T::kMatrixOn, 1.0f);
    addLine(5, 11, 1.0f);
    return 1;
}

// Returns 3 if a modulation switch is already on, 2 if the lines cannot be added and 1 when done.
// All tests precede the first write, so a refusal leaves the parameters untouched.
int solvaneLib::resetParameters()
{
    if (instance == nullptr)
        return 2;
    if (getParameter(T::kModulationToOscillators) >= 0.5f ||
        getParameter(T::kModulationToFilter) >= 0.5f)
        return 3;
    if (!canAddLines(4, 8, 2))
        return 2;
    setParameter(T::kMatrixOn, 1.0f);
    setParameter(T::kLfoWave, 0.0f);
    setParameter(T::kLfoSync, 0.0f);
    setParameter(T::kLfoRate, 0.6094271f);
    addLine(4, 26, 1.0f);
    addLine(8, 28, 0.5003043f);
    return 1;
}

} // namespace solvane
