/*
 * Stands between the player and the Hl70 instance and translates the player's parameters into
 * those of the engine. A write to the first block of either patch group goes to all blocks, and
 * one band of globals is turned round on both write and read, so the player gets back what it
 * wrote. Other calls work out answers from the current parameters, such as the voice count or
 * whether a modulation route exists. The instance may be null when its allocation failed, so the
 * methods here cover that case before they use it.
 */
#include "engines/hl70/plugin/hl70Lib.h"

#include "engine_framework/BankTree.h"
#include "engines/hl70/plugin/Hl70.h"

#include <algorithm>
#include <cstdio>
#include <new>

namespace hl70
{
namespace
{
using T = Hl70ParameterTable;

constexpr int kBendRangeInfo = 71681; // choices 1 to 24 after "Linear"
constexpr int kStepMask = 0x1FAAFE00; // 16 steps
constexpr int kStepCount = 16;
// Both ends belong to the inverted band. Writing and reading must use the same limits, or a value
// would come back turned round.
constexpr int kFirstInverted = 496, kLastInverted = 514;
constexpr float kZoneInputAll = 16.0f;

using S = PerfSetting::Kind;

// Pitch-bend range and arpeggiator speed in steps up to their counts (polyphony is only
// described); tempo sync sets the delay's before the arpeggiator's and reads -1 when on.
constexpr PerfSettings kPerf{{
    {},
    {kBendRangeInfo, S::steps, 24, 24, -1, {T::kPitchBendCoarse}},
    {},
    {kStepMask},
    {kStepMask, S::steps, kStepCount, kStepCount, -1, {T::kArpSpeed}},
    {-1, S::sync, 0, 0, -1, {T::kDelaySync, T::kArpSync}},
}};
} // namespace

hl70Lib::hl70Lib(audioMasterCallback hostCallback, std::unique_ptr<Hl70CoreLink> core)
    : PrefaultedEngineObject(new (std::nothrow) Hl70(hostCallback, std::move(core)), kPerf,
                             T::kIndexCount)
{
}

void hl70Lib::setParameter(int index, float value)
{
    if (instance == nullptr)
        return;
    // Only an index in the first block is spread: 5 also sets 5 + kGroupASize, 5 + 2 * kGroupASize
    // and so on. An index in a later block falls through to the last branch and sets that block
    // alone.
    if (index >= 0 && index < T::kGroupASize)
    {
        for (int b = 0; b < T::kBlocks; ++b)
            instance->setParameter(index + T::kGroupASize * b, value);
    }
    else if (index >= kFirstInverted && index <= kLastInverted)
    {
        instance->setParameter(index, 1.0f - value);
    }
    else if (index >= T::kGroupBBase && index < T::kGroupBBase + T::kGroupBSize)
    {
        for (int b = 0; b < T::kBlocks; ++b)
            instance->setParameter(index + T::kGroupBSize * b, value);
    }
    else
    {
        instance->setParameter(index, value);
    }
}

float hl70Lib::getParameter(int index)
{
    if (instance == nullptr)
        return 0.0f;
    const float v = instance->getParameter(index);
    return index >= kFirstInverted && index <= kLastInverted ? 1.0f - v : v;
}

void hl70Lib::getParameterLongName(int index, char* text)
{
    // Without an instance the caller's text is left as it was.
    if (instance != nullptr)
        copyOut(text, instance->getLongParameterName(index));
}

int hl70Lib::getNumBanks()
{
    const BankTree* tree = instance != nullptr ? instance->getBankTree() : nullptr;
    // -1 says there is no tree, which differs from a tree with 0 banks.
    return tree != nullptr ? tree->getNumBanks() : -1;
}

void hl70Lib::getBankName(char* text, int bank)
{
    copyOut(text, instance != nullptr ? instance->bankName(bank) : std::string("Error"));
}

void hl70Lib::selectPreset(int bank, int subBank, int preset)
{
    if (instance == nullptr)
        return;
    // The selection goes first, so the zone inputs that a preset brings do not outlast the loop
    // below.
    PrefaultedEngineObject::selectPreset(bank, subBank, preset);
    // The zones listen to every MIDI channel of the player.
    for (int zone = 0; zone < 4; ++zone)
        instance->setParameter(T::kZone1Input + 5 * zone, kZoneInputAll);
}

bool hl70Lib::getVoiceMode(int* voices, bool* unison)
{
    if (instance == nullptr || voices == nullptr || unison == nullptr)
        return false;
    // In this mode the answer is fixed at 8 voices without unison, whatever the voice assignments
    // say.
    if (instance->getParameter(T::kTrappeMulti) > 0.5f)
    {
        *voices = 8;
        *unison = false;
        return true;
    }
    // Counts the voices assigned below 4 and multiplies them by the stored polyphony plus one: a
    // polyphony of 1 with 4 such voices gives 8.
    int assigned = 0;
    for (int v = 0; v < 8; ++v)
        if (instance->getParameter(T::kAffectVoice1 + v) < 4.0f)
            ++assigned;
    *voices = static_cast<int>((instance->getParameter(T::kPolyphony) + 1.0f) *
                               static_cast<float>(assigned));
    *unison = false;
    for (int zone = 0; zone < 4; ++zone)
        if (instance->getParameter(T::kZone1Mode + 5 * zone) > 3.0f)
            *unison = true;
    return true;
}

int hl70Lib::isParameterOffered(int index)
{
    if (instance == nullptr || index < 0)
        return 0;
    // Of the patch groups only the first block is offered, because setParameter spreads it to the
    // others.
    if (index < T::kGroupBBase)
        return (index < T::kGroupASize || (index >= T::kGlobalsBase && index <= T::kGlobalsEnd))
                   ? 1
                   : 0;
    const bool named = instance->getLongParameterName(index)[0] != 0;
    if (index < T::kGlobals2000)
        return named && index < T::kGroupBBase + T::kGroupBSize ? 1 : 0;
    return named ? 1 : 0;
}

bool hl70Lib::hasModulationRouteTo(int target)
{
    // The main switch comes first: while it is off, no route counts.
    if (getParameter(T::kTrappeModul) < 0.5f)
        return false;
    // Route i has its target at 1025 + 2 * i, its source at 1024 + 2 * i and its amount at 52 + i;
    // for route 3 these are 1031, 1030 and 55. A source of 38 or an amount of exactly 0.5 does not
    // count as a route.
    for (int i = 0; i < 10; ++i)
        if (getParameter(1025 + 2 * i) == static_cast<float>(target) &&
            getParameter(1024 + 2 * i) != 38.0f && getParameter(52 + i) != 0.5f)
            return true;
    return false;
}

int hl70Lib::resetParameters()
{
    if (instance == nullptr)
        return 3;
    // Every test comes before the first write, so an answer of 3 leaves the parameters unchanged;
    // 1 means the three values were set.
    if (hasModulationRouteTo(10) ||
        (getParameter(T::kTouchAmountVco) > 0.4f && getParameter(T::kModulToVib) > 0.5f))
        return 3;
    setParameter(T::kModulToVib, 1.0f);
    setParameter(T::kTouchAmountVco, 0.43f);
    setParameter(T::kVibWave, 1.0f);
    return 1;
}

int hl70Lib::checkParameters()
{
    if (instance == nullptr)
        return 3;
    if (hasModulationRouteTo(8))
        return 3;
    // All four must be at 0.1 or below before 22 and 46 are raised; one higher value is enough to
    // leave everything as it is.
    for (const int index : {22, 46, 23, 47})
        if (getParameter(index) > 0.1f)
            return 3;
    setParameter(22, 0.75f);
    setParameter(46, 0.75f);
    return 1;
}

} // namespace hl70
