/*
 * Builds the engine object around one CBrex and answers the questions that depend on how its
 * parameters are coded. The table of performance settings goes to the base class at construction,
 * while the voice mode is worked out from the live parameters on each call. The two auto-patches
 * first ask isSourcePatched whether the preset already uses the controller, then look for a free
 * place, and only then write, so an answer of 2 or 3 leaves the preset unchanged.
 */
#include "engines/brex/plugin/bxmLib.h"

#include "engine_framework/BankTree.h"
#include "engines/brex/plugin/BrexConversions.h"
#include "engines/brex/plugin/CBrex.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

namespace brex
{
namespace
{
using T = BrexParameterTable;

constexpr int kStepMask = 0x3FAAFC00;
// The answer of type 3: the step mask as the player's proxy table for engine B gives it.
constexpr int kPolyphonyInfo = static_cast<int>(0x80008FFFu);

// Source codes as a cord parameter holds them in its value; the patches below treat a negative
// value as an empty cord.
constexpr int kSourceWheel = 83;
constexpr int kSourceAftertouch = 85;
constexpr int kSourceMixer1 = 57;
constexpr int kSourceLfo2Sine = 99;

using S = PerfSetting::Kind;

// Steps 0 to n - 1: a value of 1.0 reads as the last step, not one past it. The sync switch
// reads 0 when on.
constexpr PerfSettings kPerf{{
    {},
    {0x3001, S::steps, 47, 47, -1, {T::kBendRange}},
    {7, S::steps, 3, 2, -1, {T::kPlayMode}},
    {kPolyphonyInfo, S::steps, 13, 13, -1, {T::kPolyphony}},
    {kStepMask, S::steps, 16, 15, -1, {T::kSequencerRate}},
    {-1, S::sync, 0, 0, 0, {T::kSequencerSync, T::kDelaySync}},
}};
} // namespace

// The nothrow new gives null when memory runs out, which is why the public methods below test
// instance before they read a parameter.
bxmLib::bxmLib(audioMasterCallback hostCallback, std::unique_ptr<BrexCoreLink> core)
    : PrefaultedEngineObject(new (std::nothrow) CBrex(hostCallback, std::move(core)), kPerf,
                             T::kHostParameterCount)
{
}

// On false, neither output has been written.
bool bxmLib::getVoiceMode(int* voices, bool* unison)
{
    if (instance == nullptr || voices == nullptr || unison == nullptr)
        return false;
    // Rounds to the nearest of 14 positions, 0 to 13. A value of 0.5 gives 7 and so 8 voices; 1.0
    // gives 13, which becomes 14 and then 32 voices.
    const auto k = static_cast<int>(getParameter(T::kPolyphony) * 13.0f + 0.5f);
    // Offered counts 1 to 12, 16 and 32.
    int n = k + 1;
    if (n == 13)
        n = 16;
    else if (n >= 14)
        n = 32;
    const float mode = getParameter(T::kPlayMode);
    *voices = n;
    *unison = false;
    // Thirds again: the lowest plays one voice whatever the polyphony, the middle keeps the count
    // with unison, and the top keeps the count without it.
    if (mode < 0.33333334f)
        *voices = 1;
    else if (mode < 0.6666667f)
        *unison = true;
    return true;
}

// The exact float comparison works because source codes are small whole numbers. Cords without a
// patch destination are passed over. Callers must have checked instance.
bool bxmLib::isSourcePatched(int source)
{
    for (int p = T::kFirstCord; p <= T::kLastCord; ++p)
        if (BrexConversions::patchDestinationOfParameter(p) >= 0 &&
            getParameter(p) == static_cast<float>(source))
            return true;
    return false;
}

int bxmLib::patchAftertouch()
{
    if (instance == nullptr)
        return 2;
    if (isSourcePatched(kSourceAftertouch))
        return 3;
    const int pairs[3][2] = {{T::kFilter1Fm1Cord, T::kFilter1Fm1Amount},
                             {T::kFilter1Fm1Cord + 1, T::kFilter1Fm2Amount},
                             {T::kFilter1Fm1Cord + 2, T::kFilter1Fm3Amount}};
    for (const auto& pair : pairs)
    {
        // A place is free when its cord is empty or its amount lies within 0.001 of 0.5; in the
        // second case the source wired there is replaced.
        if (getParameter(pair[0]) < 0.0f || std::fabs(getParameter(pair[1]) - 0.5f) <= 0.001f)
        {
            setParameter(pair[0], static_cast<float>(kSourceAftertouch));
            setParameter(pair[1], 0.75f);
            return 1;
        }
    }
    return 2;
}

int bxmLib::patchModulationWheel()
{
    if (instance == nullptr)
        return 2;
    if (isSourcePatched(kSourceWheel))
        return 3;
    // Looks for the first mixer channel that no cord uses as a source and whose switches at 526 +
    // c and, after channel 0, 525 + c are both at least 0.5. If all eleven fail, c ends at 11.
    int c = 0;
    for (; c <= 10; ++c)
    {
        if (isSourcePatched(kSourceMixer1 + c))
            continue;
        if (c > 0 && getParameter(525 + c) < 0.5f)
            continue;
        if (getParameter(526 + c) < 0.5f)
            continue;
        break;
    }
    if (c == 11)
        return 2;
    // Must be found out before the writes below, because they wire an LFO 2 source themselves and
    // would make it look busy.
    bool lfoBusy = false;
    for (int s = kSourceLfo2Sine; s <= kSourceLfo2Sine + 4; ++s)
        lfoBusy = lfoBusy || isSourcePatched(s);

    setParameter(T::kMixerAm1Cord + c, static_cast<float>(kSourceWheel));
    setParameter(T::kMixerAmGain1 + c, 1.0f);
    setParameter(T::kMixerInput1Cord + c, static_cast<float>(kSourceLfo2Sine));
    // Each of the three oscillators gets the channel on its first empty FM cord; the break leaves
    // only the inner loop. Cords lie 8 apart per oscillator and amounts 11 apart. An oscillator
    // with all five cords taken is left as it is.
    for (int k = 0; k < 3; ++k)
        for (int input = 0; input < 5; ++input)
            if (getParameter(T::kOscillator1Fm1Cord + 8 * k + input) < 0.0f)
            {
                setParameter(T::kOscillator1Fm1Cord + 8 * k + input,
                             static_cast<float>(kSourceMixer1 + c));
                setParameter(T::kOscillator1Fm1Amount + 11 * k + input, 0.545625f);
                break;
            }
    setParameter(T::kMixerGain1 + c, 0.0f);
    setParameter(T::kMixerClip1 + c, 1.0f);
    setParameter(526 + c, 1.0f);
    setParameter(T::kMixerInvert1 + c, 1.0f);
    // An LFO 2 that the preset already uses keeps its own rate and timing. Otherwise sync 0.5
    // selects the middle third, the plain rate in Hz.
    if (!lfoBusy)
    {
        setParameter(T::kLfo2Rate, 0.4389302f);
        setParameter(T::kLfo2Sync, 0.5f);
        setParameter(T::kLfo2Delay, 0.0f);
        setParameter(T::kLfo2Fade, 0.0f);
    }
    return 1;
}

} // namespace brex
