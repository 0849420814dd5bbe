// Engine A's arpeggiator: while it is on it takes the held keys instead of voice assignment and
// plays them one at a time, one step per period, in one of five orders over several octaves.
// Settings arrive through the arpeggiator command (between renders); note start, note end and
// the step run on the audio thread inside the block schedule, so steps fall on 44-frame block
// boundaries.

#include "engines/solvane/synth/solvCore.h"

#include <algorithm>

namespace solvane
{

namespace
{
constexpr int kModeUp = 0;
constexpr int kModeDown = 1;
constexpr int kModeUpDown = 2;
constexpr int kModeRandom = 3;
constexpr int kModePlayed = 4;
constexpr int kHoldNone = 0;
constexpr int kHoldUntilChord = 2;
constexpr float kDefaultTempo = 120.0f;
constexpr float kMsPerMinute = 60000.0f;
constexpr int kHighestNote = 127;
constexpr float kLongestPeriodMs = 60000.0f;
} // namespace

int solvCore::arpTransposed(int note) const noexcept
{
    // Octaves above the top of the note range play the highest note rather than leave it.
    return std::min(kHighestNote, note + 12 * arpOctave);
}

void solvCore::arpEmpty() noexcept
{
    arpCount = 0;
    std::fill(arpSorted, arpSorted + kArpEntries, -1);
    std::fill(arpSortedVelocity, arpSortedVelocity + kArpEntries, -1);
    std::fill(arpPlayed, arpPlayed + kArpEntries, -1);
    std::fill(arpPlayedVelocity, arpPlayedVelocity + kArpEntries, -1);
}

void solvCore::arpSettings(SolvCommandRecord& r) noexcept
{
    arpHold = r.arpHold;
    if (r.tempoSync != 0)
    {
        if (r.tempoBpm == 0.0f)
            r.tempoBpm = kDefaultTempo;
        const float d = r.division;
        arpPeriodMs = d >= 0.0f ? kMsPerMinute / (d * r.tempoBpm) : -d * kMsPerMinute / r.tempoBpm;
    }
    else
    {
        arpPeriodMs = r.timeMs;
    }
    // A period shorter than a block steps every block either way; holding it at one block keeps
    // the phase from growing without end, and the upper limit (a division of 0 gives an
    // infinite period) keeps the phase finite. NaN takes the one-block period.
    arpPeriodMs = arpPeriodMs > blockMs ? std::min(arpPeriodMs, kLongestPeriodMs) : blockMs;
    arpOctaves = r.arpOctaves;
    arpRepeats = r.arpRepeats;
    arpModeNext = r.arpMode;
    if (r.arpOn != arpOn)
    {
        arpOn = r.arpOn;
        // Commands do not overlap a render, so the queue's consumer is not running here.
        std::fill(noteQueue, noteQueue + kNoteQueueSize, -1);
        std::fill(noteVelocityQueue, noteVelocityQueue + kNoteQueueSize, 0);
        noteWrite.store(0, std::memory_order_relaxed);
        noteRead.store(0, std::memory_order_release);
        arpEmpty();
        releaseNote(-1);
        // The pattern starts over even when notes arrive in the block that follows at once.
        arpRestart = 1;
        arpPhase = arpPeriodMs;
    }
}

void solvCore::arpNoteStart(int note, int velocity) noexcept
{
    if (arpHold == kHoldUntilChord)
    {
        if (blockCounter == 0 && keysDown <= 1)
        {
            releaseNote(-1);
            arpEmpty();
        }
        ++blockCounter;
    }
    for (int i = 0; i < arpCount; ++i)
        if (arpSorted[i] == note || arpSorted[i] == -note)
        {
            arpSorted[i] = note;
            arpSortedVelocity[i] = std::abs(arpSortedVelocity[i]);
            for (int k = 0; k < arpCount; ++k)
                if (arpPlayed[k] == note || arpPlayed[k] == -note)
                {
                    arpPlayed[k] = note;
                    arpPlayedVelocity[k] = std::abs(arpPlayedVelocity[k]);
                }
            return;
        }
    int at = -1;
    for (int i = 0; i < arpCount; ++i)
        if (std::abs(arpSorted[i]) > note)
        {
            at = i;
            break;
        }
    if (at >= 0)
    {
        if (arpMode != kModePlayed && arpIndex >= at)
            ++arpIndex;
        for (int i = std::min(arpCount, kArpEntries - 1); i > at; --i)
        {
            arpSorted[i] = arpSorted[i - 1];
            arpSortedVelocity[i] = arpSortedVelocity[i - 1];
        }
        arpSorted[at] = note;
        arpSortedVelocity[at] = velocity;
    }
    else
    {
        arpSorted[arpCount] = note;
        arpSortedVelocity[arpCount] = velocity;
    }
    arpCount = std::min(kArpMaxNotes, arpCount + 1);
    arpPlayed[arpCount - 1] = note;
    arpPlayedVelocity[arpCount - 1] = velocity;
}

void solvCore::arpNoteEnd(int note) noexcept
{
    if (note == -1)
    {
        releaseNote(-1);
        arpEmpty();
        arpPhase = arpPeriodMs;
        arpRestart = 1;
        return;
    }
    if (arpHold != kHoldNone)
        return;
    for (int i = 0; i < arpCount; ++i)
    {
        if (arpSorted[i] == note)
        {
            arpSorted[i] = -note;
            arpSortedVelocity[i] = -arpSortedVelocity[i];
        }
        if (arpPlayed[i] == note)
        {
            arpPlayed[i] = -note;
            arpPlayedVelocity[i] = -arpPlayedVelocity[i];
        }
    }
}

int solvCore::arpRemoveReleased(int* notes, int* velocities, bool adjustIndex) noexcept
{
    int count = arpCount;
    for (int i = 0; i < count;)
    {
        if (notes[i] >= 0)
        {
            ++i;
            continue;
        }
        std::copy(notes + i + 1, notes + kArpEntries, notes + i);
        std::copy(velocities + i + 1, velocities + kArpEntries, velocities + i);
        notes[kArpEntries - 1] = -1;
        velocities[kArpEntries - 1] = -1;
        --count;
        if (adjustIndex && arpIndex >= i - 1)
            arpIndex = std::max(0, arpIndex - 1);
    }
    return count;
}

void solvCore::arpEndOfPass(int restart) noexcept
{
    if (restart == 0)
        ++arpRepeat;
    if (arpRepeat >= arpRepeats)
    {
        arpRepeat = 0;
        if (restart == 0 && ++arpOctave >= arpOctaves)
            arpOctave = 0;
    }
}

void solvCore::arpStep() noexcept
{
    if (arpCount < 1)
    {
        arpPhase = arpPeriodMs;
        arpRestart = 1;
        return;
    }
    arpPhase += blockMs;
    if (!(arpPhase > arpPeriodMs))
        return;
    arpPhase -= arpPeriodMs;

    // Within the count a negative entry is a released note (the empty mark -1 lies beyond it).
    for (int i = 0; i < arpCount; ++i)
        if (arpSorted[i] < 0)
            releaseNote(arpTransposed(-arpSorted[i]));
    // Both lists hold the same notes, so both end with the same count.
    arpRemoveReleased(arpPlayed, arpPlayedVelocity, arpMode == kModePlayed);
    arpCount = arpRemoveReleased(arpSorted, arpSortedVelocity, arpMode != kModePlayed);
    if (arpCount <= 0)
    {
        arpCount = 0;
        arpRestart = 1;
        return;
    }

    arpIndex = clampArp(arpIndex);
    const int* current = arpMode == kModePlayed ? arpPlayed : arpSorted;
    if (current[arpIndex] != -1)
        releaseNote(arpTransposed(current[arpIndex]));

    arpMode = arpModeNext;
    const int r = arpRestart;
    if (r != 0)
    {
        arpIndex = 0;
        arpRepeat = 0;
        arpOctave = 0;
        arpDescending = 0;
    }
    bool advanced = true;
    switch (arpMode)
    {
    case kModeUp:
    case kModePlayed:
        if (r == 0)
            ++arpIndex;
        if (arpIndex >= arpCount)
        {
            arpIndex = 0;
            arpEndOfPass(r);
        }
        break;
    case kModeDown:
        --arpIndex;
        if (arpIndex < 0)
        {
            arpIndex = arpCount - 1;
            if (r != 0)
                arpOctave = arpOctaves - 1;
            else
                ++arpRepeat;
            if (arpRepeat >= arpRepeats)
            {
                arpRepeat = 0;
                if (--arpOctave < 0)
                    arpOctave = arpOctaves - 1;
            }
        }
        break;
    case kModeUpDown:
        if (arpDescending == 0)
        {
            if (r == 0)
                ++arpIndex;
            if (arpIndex >= arpCount)
            {
                arpDescending = 1;
                arpIndex = arpCount - 2;
                if (arpIndex <= 0)
                {
                    arpDescending = 0;
                    arpIndex = 0;
                    arpEndOfPass(r);
                }
            }
        }
        else
        {
            --arpIndex;
            if (arpIndex <= 0)
            {
                arpDescending = 0;
                arpIndex = 0;
                arpEndOfPass(r);
            }
        }
        break;
    case kModeRandom:
    {
        double x = chaos.next();
        x = x == 0.0 ? 0.000001 : (x == 1.0 ? 0.999999 : x);
        ++arpRepeat;
        arpIndex = static_cast<int>(static_cast<double>(arpCount - 1) * x + 0.5);
        if (arpRepeat >= arpRepeats)
        {
            arpRepeat = 0;
            if (++arpOctave >= arpOctaves)
                arpOctave = 0;
        }
        break;
    }
    default:
        advanced = false;
        break;
    }
    if (advanced)
        arpRestart = 0;
    // An octave count of 0 or less leaves the octave at 0 or below; no octave below the notes.
    arpOctave = std::max(0, arpOctave);

    arpIndex = clampArp(arpIndex);
    const bool played = arpModeNext == kModePlayed;
    const int note = (played ? arpPlayed : arpSorted)[arpIndex];
    const int velocity = (played ? arpPlayedVelocity : arpSortedVelocity)[arpIndex];
    if (note > 0 && velocity > 0)
    {
        arpLastNote = arpTransposed(note);
        ++arpStepCount;
        assignVoice(arpLastNote, velocity, referenceNote);
    }
}

} // namespace solvane
