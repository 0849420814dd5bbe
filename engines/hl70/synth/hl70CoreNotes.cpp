// hl70Core's keyboard side: notes into zones, voice assignment in the eight modes, slot start
// and stop, key scaling, voice-block assignment and the four arpeggiators.

#include "engines/hl70/synth/hl70Core.h"

#include <algorithm>
#include <cmath>

namespace hl70
{

namespace
{
// Notes shifted by the octave counter may leave this range; arpeggioStep() then leaves them out
// instead of clamping them to the end keys.
constexpr int kArpLowest = 21;
constexpr int kArpHighest = 127;

float clampUnit(float x) noexcept
{
    return x < -1.0f ? -1.0f : (x > 1.0f ? 1.0f : x);
}
} // namespace

// A zone without voice blocks matches nothing. Zone channel 16 accepts all channels, and a
// negative channel from the caller matches any zone that has blocks.
bool hl70Core::zoneMatches(const Zone& zone, int channel) const noexcept
{
    if (zone.memberCount == 0)
        return false;
    if (zone.channel == 16)
        return true;
    return channel < 0 || channel == zone.channel;
}

bool hl70Core::slotFree(int s) const noexcept
{
    // stopSlot() negates the note, so a slot counts as free from the moment its key is released,
    // even if its release is still sounding.
    return slots[s].note < 0;
}

// Key 64 is the neutral centre. Key 96 gives position 1 and half of the high slopes; key 32 gives
// position -1 and half of the low slopes. Further out the position stays at the limit, as 127
// would give about 1.97.
void hl70Core::applyKeyScaling(int s, int note) noexcept
{
    Slot& slot = slots[s];
    const float n = static_cast<float>(note);
    slot.keyPosition = (n - 64.0f) / 32.0f;
    if (note > 63)
    {
        slot.brilliance = (n - 64.0f) * brillianceHigh / 64.0f;
        slot.keyLevel = (n - 64.0f) * levelHigh / 64.0f;
    }
    else
    {
        slot.brilliance = (64.0f - n) * brillianceLow / 64.0f;
        slot.keyLevel = (64.0f - n) * levelLow / 64.0f;
    }
    slot.keyPosition = clampUnit(slot.keyPosition);
    slot.brilliance = clampUnit(slot.brilliance);
    slot.keyLevel = clampUnit(slot.keyLevel);
    slot.positionSource.data[0] = slot.keyPosition;
    slot.brillianceSource.data[0] = slot.brilliance;
    slot.levelSource.data[0] = slot.keyLevel;
    // The pointer starts before the data so that the stored history is filled together with the
    // block, giving a reader that looks back the new velocity too. The buffer must own that space
    // before data, and slot.velocity must be set before this call.
    float* v = slot.velocitySource.data - history;
    for (int i = 0; i < history + kBlock; ++i)
        v[i] = slot.velocity;
}

// Sets the pitch, scaling, gate and attack bend but not the slot's note or velocity, which must
// already be in place; takeSlot() does that.
void hl70Core::startSlot(int note, int s, bool newVoice) noexcept
{
    Slot& slot = slots[s];
    const int n = note < 21 ? 21 : (note > 127 ? 127 : note);
    slot.noteFrequency = noteFrequency[n];
    applyKeyScaling(s, n);
    // A fresh voice opens the gate with 0, while a repeated or taken-over one passes 1.
    slot.gate.set(true, newVoice ? 0.0f : 1.0f);
    // The pitch starts below the key by amount times velocity in semitones: amount 12 at velocity
    // 0.5 is 6 semitones down, a factor of about 0.707. An amount of 0 gives 1, no bend.
    slot.attackPitchFactor = std::pow(2.0f, -(attackPitchAmount * slot.velocity) / 12.0f);
    // One-pole coefficient for a time constant of velocity * 30 + 0.5 ms. At velocity 1 and 48
    // samples per ms that is 1464 samples, about 0.00068. The added 0.5 keeps the divisor above
    // zero at velocity 0.
    slot.attackPitchCoefficient =
        1.0f - std::exp(-1.0f / ((slot.velocity * 30.0f + 0.5f) * samplesPerMs));
}

void hl70Core::stopSlot(int s) noexcept
{
    Slot& slot = slots[s];
    // The sign marks the release while keeping the key, which mode 2 of assignVoice() looks for.
    // The test stops a second call from turning the note positive again.
    if (slot.note > 0)
        slot.note = -slot.note;
    slot.gate.set(false, 0.0f);
}

// Moves a sounding slot to another key without touching its gate or velocity, so the envelopes are
// not started again. The attack bend is set to 1, leaving the new key unbent.
void hl70Core::retuneSlot(int note, int s) noexcept
{
    Slot& slot = slots[s];
    const int n = note < 21 ? 21 : (note > 127 ? 127 : note);
    slot.note = n;
    slot.noteFrequency = noteFrequency[n];
    slot.attackPitchFactor = 1.0f;
    applyKeyScaling(s, n);
}

void hl70Core::takeSlot(int s, int note, int velocity, bool newVoice) noexcept
{
    Slot& slot = slots[s];
    slot.note = note;
    // The velocity must be stored before startSlot(), which uses it for the bend and the velocity
    // source.
    slot.velocity = velocityTable[velocity < 0 ? 0 : (velocity > 127 ? 127 : velocity)];
    startSlot(note, s, newVoice);
}

// The loop does not stop at the first match, so overlapping zones all play the key. Each matching
// zone then hands it to the voices or collects it for its arpeggio.
void hl70Core::noteOn(int channel, int note, int velocity) noexcept
{
    for (int z = 0; z < kZones; ++z)
    {
        Zone& zone = zones[z];
        if (note > zone.high || note < zone.low || !zoneMatches(zone, channel))
            continue;
        const int held = zone.heldKeys;
        ++zone.heldKeys;
        // Read before a new phrase overwrites it, because assignVoice() uses the earlier note as
        // the start of a glide.
        const int previous = zone.lastPhraseNote;
        // A negative counter is lifted just past the threshold, so the test below starts a new
        // phrase.
        if (zone.blockCounter < 0)
            zone.blockCounter = phraseThreshold + 1;
        if (zone.blockCounter > phraseThreshold)
        {
            zone.lastPhraseNote = note;
            zone.blockCounter = 0;
            const bool empty = zone.channel == 16 ? held == 0 : zone.assignedCount == 0;
            if ((arpHold == 0 || arpHold == 2) && empty)
                zone.restart = true;
        }
        if (zone.arpSwitch == 0 || !arpOn)
            assignVoice(zone, note, velocity, previous);
        else
        {
            // In hold mode 2 the first key of a new phrase, with none held, replaces the latched
            // pattern. The sounding notes carry the octave shift, so the release adds it as well,
            // and it has to run before the lists are cleared.
            if (arpHold == 2 && zone.blockCounter == 0 && held == 0)
            {
                for (int i = 0; i < zone.count; ++i)
                    if (zone.sorted[i] > 0)
                        releaseNote(zone, zone.sorted[i] + 12 * zone.octave);
                clearArpeggio(zone);
            }
            if (arpHold == 2)
                ++zone.blockCounter;
            arpeggioNoteOn(zone, note, velocity);
        }
    }
}

void hl70Core::noteOff(int channel, int note) noexcept
{
    // A negative note ends everything in all zones, whatever the channel or key range.
    if (note < 0)
    {
        for (int z = 0; z < kZones; ++z)
        {
            Zone& zone = zones[z];
            zone.heldKeys = 0;
            if (zone.memberCount > 0)
                releaseNote(zone, -1);
            if (zone.count > 0)
            {
                clearArpeggio(zone);
                zone.restart = true;
            }
        }
        return;
    }
    // Same limits as for queued key presses: key 15 was stored as 21, so its release has to look
    // for 21.
    const int n = note < 21 ? 21 : (note > 127 ? 127 : note);
    for (int z = 0; z < kZones; ++z)
    {
        Zone& zone = zones[z];
        if (zone.heldKeys > 0)
            --zone.heldKeys;
        if (n > zone.high || n < zone.low || !zoneMatches(zone, channel))
            continue;
        if (zone.arpSwitch == 0 || !arpOn)
            releaseNote(zone, n);
        else if (arpHold == 0)
            arpeggioNoteOff(zone, n);
    }
}

// Starts note n with velocity v in the zone; m is the previous phrase note, used as the start of a
// glide. A key already recorded is started again in its slots. Otherwise it is recorded first and
// the zone's mode then picks the slots.
void hl70Core::assignVoice(Zone& zone, int n, int v, int m) noexcept
{
    const int count = notesPerVoiceBlock;
    const int members = zone.memberCount;
    if (sustainMode)
        for (int b = 0; b < members; ++b)
            for (int i = 0; i < 4; ++i)
            {
                const int s = zone.members[b] + 8 * i;
                // Envelopes 1 and 3 are checked, but a slot found in state 70 has all its
                // envelopes hurried, so they end together.
                for (int e : {1, 3})
                    if (envelopes[e].getState(s) == 70)
                        for (hl70Envelope& env : envelopes)
                            env.hurryRelease(s);
            }
    for (int i = 0; i < 128; ++i)
        if (zone.assigned[i] == n)
        {
            for (int b = 0; b < members; ++b)
                for (int k = 0; k < 4; ++k)
                {
                    const int s = zone.members[b] + 8 * k;
                    // The key is still recorded as held, so its own slots start again with their
                    // old velocity instead of taking up another slot.
                    if (slots[s].note == n)
                        startSlot(n, s, false);
                }
            return;
        }
    // The list keeps held keys whether or not they sound; releaseNote() picks a waiting key from
    // it.
    for (int i = 0; i < 128; ++i)
        if (zone.assigned[i] < 0)
        {
            zone.assigned[i] = n;
            ++zone.assignedCount;
            break;
        }
    // Zero notes per block or no member block: nothing can sound.
    if (members == 0 || count == 0)
        return;

    // Looks only at the slots the polyphony setting allows: with 2 notes per block, block 3 offers
    // slots 3 and 11.
    const auto freeIndexIn = [&](int block) -> int
    {
        for (int k = 0; k < count; ++k)
            if (slotFree(block + 8 * k))
                return k;
        return -1;
    };
    switch (zone.mode)
    {
    case 0:
    case 1:
    {
        bool anyFree = false;
        for (int b = 0; b < members; ++b)
            anyFree = anyFree || freeIndexIn(zone.members[b]) >= 0;
        // When nothing is free, one try fewer makes mode 0 take over a slot in the block used
        // last, while mode 1 moves on. With 3 members and rotation at 1, mode 0 tries 2 and 0 and
        // then takes over in 1; mode 1 tries 2, 0 and 1 and takes over in 2.
        const int positions = zone.mode == 0 && !anyFree ? members - 1 : members;
        for (int tries = 0; tries < positions; ++tries)
        {
            zone.rotation = (zone.rotation + 1) % members;
            const int block = zone.members[zone.rotation];
            for (int t = 0; t < count; ++t)
            {
                nextNoteIndex[block] = (nextNoteIndex[block] + 1) % count;
                const int s = block + 8 * nextNoteIndex[block];
                if (slotFree(s))
                {
                    takeSlot(s, n, v, true);
                    // Mode 0 glides from the previous phrase note. Mode 1 leaves the slot's own
                    // glide position alone.
                    if (zone.mode == 0 && m > 0)
                        slots[s].glidePosition = static_cast<float>(m);
                    return;
                }
            }
        }
        zone.rotation = (zone.rotation + 1) % members;
        const int block = zone.members[zone.rotation];
        nextNoteIndex[block] = (nextNoteIndex[block] + 1) % count;
        const int s = block + 8 * nextNoteIndex[block];
        takeSlot(s, n, v, false);
        if (zone.mode == 0 && m > 0)
            slots[s].glidePosition = static_cast<float>(m);
        return;
    }
    case 2:
    case 3:
    {
        if (zone.mode == 2)
            for (int b = 0; b < members; ++b)
                for (int k = 0; k < count; ++k)
                {
                    const int s = zone.members[b] + 8 * k;
                    // In mode 2 a key struck again returns to the slot that last played it, found
                    // by its negated note.
                    if (slots[s].note == -n)
                    {
                        takeSlot(s, n, v, true);
                        return;
                    }
                }
        // One note per block is handed out before any block gets its second: members 0 and 3 with
        // 2 notes fill slots 0, 3, 8 and 11. If all are taken, the last of these, 11, is taken
        // over.
        for (int k = 0; k < count; ++k)
            for (int b = 0; b < members; ++b)
            {
                const int s = zone.members[b] + 8 * k;
                if (slotFree(s))
                {
                    takeSlot(s, n, v, true);
                    return;
                }
            }
        takeSlot(zone.members[members - 1] + 8 * (count - 1), n, v, false);
        return;
    }
    case 4:
    case 5:
    case 6:
    {
        // In these modes one key drives all slots of the zone. A counter below 1 means no key has
        // them yet, and that key starts as a fresh voice.
        const bool first = zone.assignCounter < 1;
        if (first)
            zone.assignCounter = 1;
        bool plays = true;
        if (zone.mode != 6)
        {
            int limit = zone.mode == 4 ? 127 : 0;
            if (!first)
            {
                // Mode 4 gives way to lower keys and mode 5 to higher ones. With 60 sounding in
                // mode 4, key 55 takes over, while 64 stays silent in the held list until
                // releaseNote() needs it. Mode 6 skips the comparison, so the newest key plays.
                limit = zone.mode == 4 ? 0 : 128;
                for (int b = 0; b < members; ++b)
                {
                    const int note = slots[zone.members[b]].note;
                    if (note > 0)
                        limit = zone.mode == 4 ? std::max(limit, note) : std::min(limit, note);
                }
                // A limit still at its starting value means no slot is sounding, so it is widened
                // to the far end.
                if (limit == 0 && zone.mode == 4)
                    limit = 127;
                if (limit == 128)
                    limit = 0;
            }
            plays = zone.mode == 4 ? n < limit : n > limit;
        }
        if (!plays)
            return;
        for (int b = 0; b < members; ++b)
        {
            nextNoteIndex[zone.members[b]] = 0;
            for (int k = 0; k < count; ++k)
                takeSlot(zone.members[b] + 8 * k, n, v, first);
        }
        return;
    }
    case 7:
    {
        int candidates[kVoiceBlocks];
        int found = 0;
        for (int b = 0; b < members; ++b)
            if (freeIndexIn(zone.members[b]) >= 0)
                candidates[found++] = zone.members[b];
        // Mode 7 takes nothing over: with no free slot in any block the note is not played.
        if (found == 0)
            return;
        // Scales the draw to a position in the candidate list: 3 candidates and a draw of 0.5 give
        // 1.5, floored to 1. The clamp below covers a draw of exactly 1.
        int pick = static_cast<int>(std::floor(static_cast<float>(found) * drawRandom()));
        pick = pick < 0 ? 0 : (pick >= found ? found - 1 : pick);
        const int block = candidates[pick];
        int s = -1;
        for (int t = 0; t < count; ++t)
        {
            nextNoteIndex[block] = (nextNoteIndex[block] + 1) % count;
            if (slotFree(block + 8 * nextNoteIndex[block]))
            {
                s = block + 8 * nextNoteIndex[block];
                break;
            }
        }
        if (s < 0)
        {
            nextNoteIndex[block] = (nextNoteIndex[block] + 1) % count;
            s = block + 8 * nextNoteIndex[block];
        }
        takeSlot(s, n, v, true);
        if (m > 0)
            slots[s].glidePosition = static_cast<float>(m);
        return;
    }
    default:
        return;
    }
}

// Ends key n in the zone, or everything when n is negative. In modes 4 to 6 the slots may pass to
// a key that is still held instead of stopping.
void hl70Core::releaseNote(Zone& zone, int n) noexcept
{
    const int members = zone.memberCount;
    if (n < 0)
    {
        zone.assignedCount = 0;
        zone.assignCounter = 0;
        for (int b = 0; b < members; ++b)
            for (int k = 0; k < 4; ++k)
                stopSlot(zone.members[b] + 8 * k);
        for (int& a : zone.assigned)
            a = -1;
        return;
    }
    bool played = false;
    for (int b = 0; b < members && !played; ++b)
        for (int k = 0; k < 4; ++k)
            played = played || slots[zone.members[b] + 8 * k].note == n;
    // With a single held key both counts are 1 and the ordinary release below applies. More
    // recorded keys than that means others are waiting.
    if (zone.assignCounter != zone.assignedCount && zone.mode >= 4 && zone.mode <= 6)
    {
        if (played)
        {
            // The key leaves the list first, so it cannot be picked as its own successor.
            for (int& a : zone.assigned)
                if (a == n)
                    a = -1;
            int back = -1;
            for (int a : zone.assigned)
            {
                if (a < 0)
                    continue;
                bool sounding = false;
                for (int b = 0; b < members; ++b)
                    for (int k = 0; k < 4; ++k)
                        sounding = sounding || slots[zone.members[b] + 8 * k].note == a;
                if (sounding)
                    continue;
                // Mode 5 returns to the highest waiting key, modes 4 and 6 to the lowest.
                // Releasing 67 in mode 5 with 60 and 64 held brings back 64.
                if (back < 0 || (zone.mode == 5 ? a > back : a < back))
                    back = a;
            }
            if (back > 0)
            {
                for (int b = 0; b < members; ++b)
                    for (int k = 0; k < 4; ++k)
                    {
                        const int s = zone.members[b] + 8 * k;
                        if (slots[s].note == n)
                            retuneSlot(back, s);
                    }
            }
            else
            {
                for (int b = 0; b < members; ++b)
                    for (int k = 0; k < 4; ++k)
                    {
                        const int s = zone.members[b] + 8 * k;
                        if (slots[s].note == n)
                            stopSlot(s);
                    }
                // Nothing is left to play, so the next key counts as the first again and starts
                // fresh.
                zone.assignCounter = 0;
            }
            if (zone.assignedCount > 0)
                --zone.assignedCount;
        }
        else
            for (int& a : zone.assigned)
                if (a == n)
                {
                    a = -1;
                    if (zone.assignedCount > 0)
                        --zone.assignedCount;
                }
        return;
    }
    for (int& a : zone.assigned)
        if (a == n)
        {
            a = -1;
            if (zone.assignedCount > 0)
                --zone.assignedCount;
        }
    for (int b = 0; b < members; ++b)
        for (int k = 0; k < 4; ++k)
        {
            const int s = zone.members[b] + 8 * k;
            // The match is exact, so a slot that has since been taken over by another key keeps
            // sounding.
            if (slots[s].note == n)
            {
                stopSlot(s);
                if (zone.assignCounter > 0)
                    --zone.assignCounter;
            }
        }
}

void hl70Core::zoneAssignment(int voiceBlock, int zone) noexcept
{
    // Notes are found through the zone's member list, so they must end before the block moves;
    // afterwards its old zone could no longer reach them.
    for (int z = 0; z < kZones; ++z)
        if (zones[z].memberCount > 0)
            releaseNote(zones[z], -1);
    const int block = voiceBlock < 0 ? 0 : (voiceBlock > 7 ? 7 : voiceBlock);
    for (int z = 0; z < kZones; ++z)
    {
        Zone& zn = zones[z];
        for (int i = 0; i < zn.memberCount; ++i)
            if (zn.members[i] == block)
            {
                // The last member fills the gap, which breaks the order until the sort below
                // restores it.
                zn.members[i] = zn.members[zn.memberCount - 1];
                zn.members[zn.memberCount - 1] = -1;
                --zn.memberCount;
                break;
            }
    }
    const int target = zone < 0 ? 0 : zone;
    // A negative zone means zone 0, while one past the last leaves the block in no zone. The block
    // was taken out everywhere above, so it ends up in at most one.
    if (target < kZones)
    {
        Zone& zn = zones[target];
        zn.members[zn.memberCount++] = block;
    }
    for (int z = 0; z < kZones; ++z)
    {
        Zone& zn = zones[z];
        // assignVoice() hands out blocks in list order and indexes the list with the rotation, so
        // the list is sorted and the rotation brought back into range.
        std::sort(zn.members, zn.members + zn.memberCount);
        if (zn.rotation >= zn.memberCount)
            zn.rotation = 0;
    }
}

// ---- arpeggiator ----

void hl70Core::clearArpeggio(Zone& zone) noexcept
{
    // Empties the lists but stops no sound; callers end the notes with releaseNote() where needed.
    zone.count = 0;
    for (int i = 0; i < kArpNotes; ++i)
    {
        zone.sorted[i] = zone.played[i] = -1;
        zone.sortedVelocity[i] = zone.playedVelocity[i] = -1;
    }
    zone.index = 0;
}

void hl70Core::arpeggiatorSettings(const hl70CoreRecord& r) noexcept
{
    // Hold being switched off while running must be detected before the old hold value is
    // overwritten.
    const bool holdOff = r.arpHold == 0 && arpHold != 0 && arpOn;
    arpHold = r.arpHold;
    if (r.syncOn != 0)
    {
        // A tempo of 0 counts as 120. A negative division is a number of beats, so -2 at 120 gives
        // 1000 ms; a positive one divides the beat, so 4 gives 125 ms. Zero keeps the previous
        // period.
        const float tempo = r.tempo == 0.0f ? 120.0f : r.tempo;
        if (r.division < 0)
            arpPeriodMs = static_cast<float>(-r.division) * 60000.0f / tempo;
        else if (r.division > 0)
            arpPeriodMs = 60000.0f / (static_cast<float>(r.division) * tempo);
    }
    else
        arpPeriodMs = r.periodMs < 4.0f ? 4.0f : r.periodMs;
    // Counts below 1 act as 1, so the octave counter cannot run away.
    arpOctaves = r.arpOctaves < 1 ? 1 : r.arpOctaves;
    arpRepeats = r.arpRepeats < 1 ? 1 : r.arpRepeats;
    arpMode = r.arpMode;
    const bool changed = (r.arpOn != 0) != arpOn;
    arpOn = r.arpOn != 0;
    if (changed || holdOff)
        pendingArpReset.store(true);
}

void hl70Core::arpeggiatorReset() noexcept
{
    // Skips the events still waiting, so keys queued before the reset do not start notes after it.
    queueRead.store(queueWrite.load());
    for (int z = 0; z < kZones; ++z)
    {
        clearArpeggio(zones[z]);
        releaseNote(zones[z], -1);
        zones[z].restart = true;
    }
}

void hl70Core::arpeggioNoteOn(Zone& zone, int note, int velocity) noexcept
{
    // A released key stays in the lists with its sign turned until the next step. Pressing it
    // again before then turns the sign back and keeps its place and old velocity.
    for (int i = 0; i < zone.count; ++i)
        if (std::abs(zone.sorted[i]) == note)
        {
            zone.sorted[i] = note;
            zone.sortedVelocity[i] = std::abs(zone.sortedVelocity[i]);
            for (int j = 0; j < zone.count; ++j)
                if (std::abs(zone.played[j]) == note)
                {
                    zone.played[j] = note;
                    zone.playedVelocity[j] = std::abs(zone.playedVelocity[j]);
                }
            return;
        }
    if (zone.count >= kArpNotes)
        return;
    int at = zone.count;
    // Sizes are compared without sign, because released keys still hold their place in the order.
    for (int i = 0; i < zone.count; ++i)
        if (std::abs(zone.sorted[i]) > note)
        {
            at = i;
            break;
        }
    for (int i = zone.count; i > at; --i)
    {
        zone.sorted[i] = zone.sorted[i - 1];
        zone.sortedVelocity[i] = zone.sortedVelocity[i - 1];
    }
    zone.sorted[at] = note;
    zone.sortedVelocity[at] = velocity;
    // Keeps the index on the same key: with 60 and 67 listed and the index on 67, inserting 64
    // moves it from 1 to 2. Mode 4 reads the played list, where new keys go to the end and shift
    // nothing.
    if (zone.modeInUse != 4 && zone.index >= at && zone.count > 0)
        ++zone.index;
    zone.played[zone.count] = note;
    zone.playedVelocity[zone.count] = velocity;
    ++zone.count;
}

void hl70Core::arpeggioNoteOff(Zone& zone, int note) noexcept
{
    for (int i = 0; i < zone.count; ++i)
    {
        if (zone.sorted[i] == note)
        {
            // The key is only marked, because arpeggioStep() still needs it to end the sounding
            // note.
            zone.sorted[i] = -note;
            zone.sortedVelocity[i] = -std::abs(zone.sortedVelocity[i]);
        }
        if (zone.played[i] == note)
        {
            zone.played[i] = -note;
            zone.playedVelocity[i] = -std::abs(zone.playedVelocity[i]);
        }
    }
}

void hl70Core::arpeggioStep(Zone& zone) noexcept
{
    if (zone.count == 0 || zone.arpSwitch == 0)
    {
        // While idle, the phase waits at a full period, so the first key plays on the next call.
        zone.phase = arpPeriodMs;
        zone.restart = true;
        return;
    }
    zone.phase += tempoStep * 1000.0f;
    if (!(zone.phase > arpPeriodMs))
        return;
    // The remainder is kept, so late steps do not slow the tempo: 126 ms against a period of 125
    // leaves 1.
    zone.phase -= arpPeriodMs;

    const auto playable = [](int note) { return note >= kArpLowest && note <= kArpHighest; };
    // 1, 2: released keys leave the lists.
    for (int i = 0; i < zone.count; ++i)
        if (zone.sorted[i] < -1)
        {
            const int n = -zone.sorted[i] + 12 * zone.octave;
            if (playable(n))
                releaseNote(zone, n);
        }
    const auto compact = [&](int* notes, int* velocities, bool adjust)
    {
        int kept = 0;
        for (int i = 0; i < zone.count; ++i)
        {
            if (notes[i] < -1)
            {
                if (adjust && i <= zone.index && zone.index > 0)
                    --zone.index;
                continue;
            }
            notes[kept] = notes[i];
            velocities[kept] = velocities[i];
            ++kept;
        }
        for (int i = kept; i < zone.count; ++i)
            notes[i] = velocities[i] = -1;
        return kept;
    };
    // The index moves back only for the list the last step read. Both lists hold the same keys, so
    // one count serves both.
    const int keptSorted = compact(zone.sorted, zone.sortedVelocity, zone.modeInUse != 4);
    compact(zone.played, zone.playedVelocity, zone.modeInUse == 4);
    zone.count = keptSorted;
    if (zone.count == 0)
    {
        zone.restart = true;
        return;
    }
    const int count = zone.count;
    if (zone.index >= count)
        zone.index = count - 1;
    // 4: the previous step's note ends.
    {
        // This must run before the mode, index and octave change, since together they identify the
        // note that the last step started.
        const int previous =
            zone.modeInUse == 4 ? zone.played[zone.index] : zone.sorted[zone.index];
        if (previous != -1)
        {
            const int n = std::abs(previous) + 12 * zone.octave;
            if (playable(n))
                releaseNote(zone, n);
            for (hl70RingMod& r : ringMods)
                r.releaseGate();
        }
    }
    // 5, 6: advance.
    zone.modeInUse = arpMode;
    const bool restart = zone.restart;
    if (restart)
    {
        zone.index = 0;
        zone.repeat = 0;
        zone.octave = 0;
        zone.goingDown = false;
    }
    bool wrap = false;
    switch (zone.modeInUse)
    {
    case 0:
    case 4:
        if (!restart)
            ++zone.index;
        wrap = zone.index >= count;
        break;
    case 1:
        --zone.index;
        if (zone.index < 0)
        {
            zone.index = count - 1;
            // Going down starts in the top octave, on the highest key.
            if (restart)
                zone.octave = arpOctaves - 1;
            else if (++zone.repeat >= arpRepeats)
            {
                zone.repeat = 0;
                if (--zone.octave < 0)
                    zone.octave = arpOctaves - 1;
            }
        }
        break;
    case 2:
        if (zone.goingDown)
        {
            --zone.index;
            if (zone.index <= 0)
            {
                zone.goingDown = false;
                wrap = true;
            }
        }
        else
        {
            if (!restart)
                ++zone.index;
            if (zone.index >= count)
            {
                zone.goingDown = true;
                // The turn skips the top key, so three keys run 0, 1, 2, 1 and then 0 begins the
                // next pass. A single key gives -1 here and counts as a finished pass at once.
                zone.index = count - 2;
                if (zone.index < 0)
                {
                    zone.goingDown = false;
                    wrap = true;
                }
            }
        }
        break;
    case 3:
        // Rounds to the nearest position: 4 keys and a draw of 0.5 give 2. In this mode repeats
        // count steps, not passes through the keys.
        zone.index = static_cast<int>(std::floor((count - 1) * drawRandom() + 0.5f));
        if (++zone.repeat >= arpRepeats)
        {
            zone.repeat = 0;
            if (++zone.octave >= arpOctaves)
                zone.octave = 0;
        }
        break;
    default:
        break;
    }
    if (wrap)
    {
        zone.index = 0;
        // The octave moves after the set number of passes: 2 repeats over 2 octaves run 0, 0, 1, 1
        // and then start over.
        if (!restart && ++zone.repeat >= arpRepeats)
        {
            zone.repeat = 0;
            if (++zone.octave >= arpOctaves)
                zone.octave = 0;
        }
    }
    zone.index = zone.index < 0 ? 0 : (zone.index >= count ? count - 1 : zone.index);
    zone.restart = false;

    // 7: play.
    const bool played = zone.modeInUse == 4;
    const int note = played ? zone.played[zone.index] : zone.sorted[zone.index];
    const int velocity = played ? zone.playedVelocity[zone.index] : zone.sortedVelocity[zone.index];
    if (note < 1 || velocity <= 0)
        return;
    const int n = note + 12 * zone.octave;
    // A note outside the range becomes a rest: key 108 two octaves up is 132 and is left out, but
    // the pattern has still advanced.
    if (!playable(n))
        return;
    assignVoice(zone, n, velocity, zone.lastPhraseNote);
    for (hl70RingMod& r : ringMods)
        r.trigger();
}
} // namespace hl70
