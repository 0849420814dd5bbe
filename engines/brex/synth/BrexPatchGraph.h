#pragma once

// The bookkeeping of engine B's patch cords: which source feeds each destination, the last
// destination fed from each source, and the reader counts that decide whether a unit (or one
// of the core's own sources) is in use. A destination takes at most one source; a source may
// feed several destinations. Every cord takes one reader per voice on its source and gives
// exactly those back when it goes, so no count falls below the readers connected.
//
// A unit that goes out of use keeps its was-in-use mark until it has cleared its outputs once
// (clearWasInUse), so stale samples never reach a later reader.
//
// Threads: the message thread changes cords while no render is in progress; the render only
// reads.

#include "engines/brex/synth/BrexPatchPoints.h"

namespace brex
{

// The units whose outputs carry cords, in the order their reader counts are kept.
enum class BrexUnit
{
    osc1,
    filter1 = osc1 + 9,
    envelopeVca1 = filter1 + 4,
    envelopeVca2,
    envelopeAux1,
    mixer = envelopeAux1 + 6,
    triggerDelay,
    noise,
    lfo1,
    lfo2,
    sequencer,
    follower1,
    sampleHold1 = follower1 + 4,
    sampleHold2,
    ringModulator,
    vowelFilter,
    frequencyShifter,
    count
};

constexpr BrexUnit operator+(BrexUnit unit, int offset) noexcept
{
    return static_cast<BrexUnit>(static_cast<int>(unit) + offset);
}

class BrexPatchGraph
{
public:
    static constexpr int kUnitCount = static_cast<int>(BrexUnit::count);
    static constexpr int kGateCount = 10;

    BrexPatchGraph() { reset(); }

    // Every entry -1, every count 0.
    void reset() noexcept;

    // The source feeding a destination, -1 when none or out of range.
    int sourceOf(int destination) const noexcept;
    // The destination of the last cord connected from a source, -1 when none.
    int lastDestinationOf(int source) const noexcept;
    void record(int destination, int source) noexcept;
    // Forgets the cord at a destination; returns the source it had, or -1.
    int forget(int destination) noexcept;

    // One reader on a source (its own count, its unit's count, the gate count for gates).
    void takeReader(int source) noexcept;
    void releaseReader(int source) noexcept;
    // A reader that is not a cord (a unit's sequencer selector, for example).
    void takeUnitReader(BrexUnit unit) noexcept;
    void releaseUnitReader(BrexUnit unit) noexcept;

    int readers(int source) const noexcept;
    int unitReaders(BrexUnit unit) const noexcept { return unitReaders_[index(unit)]; }
    bool isInUse(BrexUnit unit) const noexcept { return unitReaders_[index(unit)] > 0; }
    bool isSourceInUse(int source) const noexcept { return readers(source) > 0; }
    bool wasInUse(BrexUnit unit) const noexcept { return wasInUse_[index(unit)]; }
    void clearWasInUse(BrexUnit unit) noexcept { wasInUse_[index(unit)] = false; }
    int gateReaders() const noexcept { return gateReaders_; }

    // The unit a source number belongs to; false for the core's own sources and numbers
    // outside the table.
    static bool unitOf(int source, BrexUnit& unit) noexcept;
    // The gate index 0..9 of a core gate source, -1 for any other source.
    static int gateOf(int source) noexcept;

private:
    static int index(BrexUnit unit) noexcept { return static_cast<int>(unit); }

    int sourceOfDestination_[destination::kCount] = {};
    int destinationOfSource_[source::kCount] = {};
    int sourceReaders_[source::kCount] = {};
    int unitReaders_[kUnitCount] = {};
    bool wasInUse_[kUnitCount] = {};
    int gateReaders_ = 0;
};

} // namespace brex
