/*
 * Keeps two separate kinds of state: which source and destination are joined, and how many readers
 * each source, unit and gate has. record and forget touch only the joins, takeReader and
 * releaseReader only the counts, so a caller has to pair them for every cord. Source and
 * destination numbers out of range change nothing and are answered with -1, 0 or false.
 */
#include "engines/brex/synth/BrexPatchGraph.h"

namespace brex
{

namespace
{
bool isDestination(int d) noexcept
{
    return d >= 0 && d < destination::kCount;
}
// The -1 that marks an empty entry fails this test, so the result of forget can go straight to
// releaseReader.
bool isSource(int s) noexcept
{
    return s >= 0 && s < source::kCount;
}
} // namespace

void BrexPatchGraph::reset() noexcept
{
    for (int& s : sourceOfDestination_)
        s = -1;
    for (int& d : destinationOfSource_)
        d = -1;
    for (int& r : sourceReaders_)
        r = 0;
    for (int& r : unitReaders_)
        r = 0;
    for (bool& w : wasInUse_)
        w = false;
    gateReaders_ = 0;
}

int BrexPatchGraph::sourceOf(int d) const noexcept
{
    return isDestination(d) ? sourceOfDestination_[d] : -1;
}

int BrexPatchGraph::lastDestinationOf(int s) const noexcept
{
    return isSource(s) ? destinationOfSource_[s] : -1;
}

// Overwrites whatever source d had without releasing its readers; an existing cord has to be
// forgotten and released first.
void BrexPatchGraph::record(int d, int s) noexcept
{
    if (!isDestination(d) || !isSource(s))
        return;
    sourceOfDestination_[d] = s;
    destinationOfSource_[s] = d;
}

int BrexPatchGraph::forget(int d) noexcept
{
    if (!isDestination(d))
        return -1;
    const int s = sourceOfDestination_[d];
    sourceOfDestination_[d] = -1;
    if (isSource(s))
        destinationOfSource_[s] = -1;
    return s;
}

void BrexPatchGraph::takeReader(int s) noexcept
{
    if (!isSource(s))
        return;
    ++sourceReaders_[s];
    BrexUnit unit;
    if (unitOf(s, unit))
        takeUnitReader(unit);
    if (gateOf(s) >= 0)
        ++gateReaders_;
}

void BrexPatchGraph::releaseReader(int s) noexcept
{
    // A source without readers stops here, before the unit count: outputs of one unit share that
    // count, and a surplus release would take away a reader held through another output.
    if (!isSource(s) || sourceReaders_[s] == 0)
        return;
    --sourceReaders_[s];
    BrexUnit unit;
    if (unitOf(s, unit))
        releaseUnitReader(unit);
    if (gateOf(s) >= 0 && gateReaders_ > 0)
        --gateReaders_;
}

// Also reached without a cord, so a unit's count can exceed the sum of its sources' counts. The
// unit is not range-checked and must lie below count.
void BrexPatchGraph::takeUnitReader(BrexUnit unit) noexcept
{
    ++unitReaders_[index(unit)];
    wasInUse_[index(unit)] = true;
}

void BrexPatchGraph::releaseUnitReader(BrexUnit unit) noexcept
{
    // The was-in-use mark stays set when the count reaches 0, which is how a unit with outputs
    // still to clear is recognised.
    if (unitReaders_[index(unit)] > 0)
        --unitReaders_[index(unit)];
}

int BrexPatchGraph::readers(int s) const noexcept
{
    return isSource(s) ? sourceReaders_[s] : 0;
}

bool BrexPatchGraph::unitOf(int s, BrexUnit& unit) noexcept
{
    using namespace source;
    struct Range
    {
        int first;
        int last;
        BrexUnit unit;
        int perUnit; // outputs per unit of the family
    };
    // Relies on the order of BrexUnit, since the unit is the family's first plus (s - first) /
    // perUnit. Source 12 gives 12 / 5 = 2, so osc1 + 2; source 141 gives 3 / 3 = 1, so follower1 +
    // 1. Trigger outputs map to the same units as the audio outputs of their LFO or oscillator.
    static constexpr Range kRanges[] = {
        {kOscFirst, kOscFirst + 9 * kOscOutputs - 1, BrexUnit::osc1, kOscOutputs},
        {kFilterFirst, kFilterFirst + 3, BrexUnit::filter1, 1},
        {kEnvelopeFirst, kEnvelopeFirst + 7, BrexUnit::envelopeVca1, 1},
        {kMixerFirst, kMixerFirst + 15, BrexUnit::mixer, 16},
        {kTriggerDelayFirst, kTriggerDelayFirst + 1, BrexUnit::triggerDelay, 2},
        {kNoiseFirst, kNoiseFirst + 5, BrexUnit::noise, 6},
        {kLfo1First, kLfo1First + 4, BrexUnit::lfo1, 5},
        {kLfo2First, kLfo2First + 4, BrexUnit::lfo2, 5},
        {kSequencerFirst, kSequencerFirst + 12, BrexUnit::sequencer, 13},
        {kLfoTriggFirst, kLfoTriggFirst + 1, BrexUnit::lfo1, 1},
        {kOscTriggFirst, kOscTriggFirst + 8, BrexUnit::osc1, 1},
        {kFollowerFirst, kFollowerFirst + 11, BrexUnit::follower1, 3},
        {kSampleHoldFirst, kSampleHoldFirst + 1, BrexUnit::sampleHold1, 1},
        {kRingMod, kRingMod, BrexUnit::ringModulator, 1},
        {kFormant, kFormant, BrexUnit::vowelFilter, 1},
        {kShiftFirst, kShiftFirst + 2, BrexUnit::frequencyShifter, 3},
    };
    for (const Range& r : kRanges)
        if (s >= r.first && s <= r.last)
        {
            unit = r.unit + (s - r.first) / r.perUnit;
            return true;
        }
    return false;
}

int BrexPatchGraph::gateOf(int s) noexcept
{
    using namespace source;
    // Three separate runs of source numbers are packed into 0..9: 77..82 become 0..5, 121 and 122
    // become 6 and 7, 134 and 135 become 8 and 9.
    if (s >= kTriggClavier && s <= kTriggFollowerFirst + 3)
        return s - kTriggClavier; // 0 on, 1 off, 2..5 follower gates
    if (s == kTriggExtern1 || s == kTriggExtern2)
        return 6 + (s - kTriggExtern1);
    if (s == kFin1 || s == kFin2)
        return 8 + (s - kFin1);
    return -1;
}

} // namespace brex
