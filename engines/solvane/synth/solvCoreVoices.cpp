// Engine A's voice assignment: the note queue, the seven voice modes, held notes and the
// return to a held note when a key goes up. Audio thread (inside the block schedule).

#include "engines/solvane/synth/solvCore.h"

#include <algorithm>

namespace solvane
{

namespace
{
constexpr int kLowestNote = 21;
constexpr int kHighestNote = 127;
// Two modes have no constant: 3 takes the lowest free slot, and a value above 5 is a unison where
// each newly held key takes over the slots.
constexpr int kModeRandom = 0;
constexpr int kModeRotate = 1;
constexpr int kModeReuse = 2;
constexpr int kModeUnisonLow = 4;
constexpr int kModeUnisonHigh = 5;
} // namespace

// Drains the ring on the audio thread. A positive entry starts a note, a negative one ends it (-60
// ends 60), and -1 is kept for ending all notes.
void solvCore::readNoteQueue() noexcept
{
    // Relaxed is enough for the index this thread itself advances; the acquire on noteWrite makes
    // the entries before it visible.
    int read = noteRead.load(std::memory_order_relaxed);
    const int write = noteWrite.load(std::memory_order_acquire);
    while (read != write)
    {
        const int note = noteQueue[read];
        const int velocity = noteVelocityQueue[read];
        if (note > 0)
            noteStart(note, velocity);
        else
            noteEnd(note == -1 ? -1 : -note);
        read = (read + 1) % kNoteQueueSize;
    }
    // Stored once after the loop, so the entries are handed back only when all of them have been
    // read.
    noteRead.store(read, std::memory_order_release);
}

void solvCore::noteStart(int note, int velocity) noexcept
{
    // Taken before the update below: the first note of a chord gets the previous chord's
    // reference, later notes inside the window get this chord's first note.
    const int reference = referenceNote;
    const int before = keysDown;
    ++keysDown;
    if (blockCounter > chordWindowBlocks)
    {
        referenceNote = note;
        blockCounter = 0;
        // A new chord after a pause with no key down starts the pattern over at the next block.
        if (before == 0 && (arpHold == 0 || arpHold == 2))
        {
            arpRestart = 1;
            arpPhase = arpPeriodMs;
        }
    }
    if (arpOn != 0)
    {
        arpNoteStart(note, velocity);
        return;
    }
    assignVoice(note, velocity, reference);
}

void solvCore::noteEnd(int note) noexcept
{
    if (note == -1)
    {
        keysDown = 0;
        if (arpOn != 0)
            arpNoteEnd(-1);
        else
            releaseNote(-1);
        return;
    }
    // The floor keeps a surplus key-up from driving the count negative, which would spoil the test
    // for no key down in noteStart().
    keysDown = std::max(0, keysDown - 1);
    note = std::clamp(note, kLowestNote, kHighestNote);
    if (arpOn != 0)
    {
        arpNoteEnd(note);
        return;
    }
    releaseNote(note);
}

bool solvCore::isHeld(int note) const noexcept
{
    for (int n : heldNotes)
        if (n == note)
            return true;
    return false;
}

bool solvCore::slotPlays(int note) const noexcept
{
    for (int s = 0; s < voiceCount; ++s)
        if (voiceNoteOf[s] == note)
            return true;
    return false;
}

// With countEach every copy of the note goes and heldCount follows. Without it only the first copy
// goes, and the caller must lower heldCount itself.
void solvCore::removeHeld(int note, bool countEach) noexcept
{
    bool removed = false;
    for (int& n : heldNotes)
        if (n == note && (countEach || !removed))
        {
            n = -1;
            removed = true;
            if (countEach)
                heldCount = std::max(0, heldCount - 1);
        }
}

// Enters the key in heldNotes, then picks a slot by mode. A voiceNoteOf entry above zero is
// sounding; a negative one is free and remembers the note it last played. Keys left without a slot
// make heldCount exceed voicesInUse, which releaseNote() relies on.
void solvCore::assignVoice(int note, int velocity, int reference) noexcept
{
    // A key already held is not entered twice. Its slot restarts with the velocity it had; a key
    // still waiting for a slot changes nothing.
    if (isHeld(note))
    {
        for (int s = 0; s < voiceCount; ++s)
            if (voiceNoteOf[s] == note)
            {
                voiceTrigger(s, note);
                break;
            }
        return;
    }
    for (int& n : heldNotes)
        if (n == -1)
        {
            n = note;
            ++heldCount;
            break;
        }
    const float v = tableSet.velocity()[std::clamp(velocity, 0, 127)];
    const int count = std::max(1, voiceCount);

    if (voiceMode == kModeRandom || voiceMode == kModeRotate)
    {
        int slot = -1;
        if (voiceMode == kModeRandom)
        {
            int free[kVoices];
            int freeCount = 0;
            for (int s = 0; s < count; ++s)
                if (voiceNoteOf[s] < 0)
                    free[freeCount++] = s;
            if (freeCount == 0)
                return; // the key stays held and waits for a slot
            const double x = chaos.next();
            // The minimum covers a draw of exactly 1: with three free slots, 0.5 gives index 1,
            // while 1.0 would give 3 and is held to 2.
            slot = free[std::min(freeCount - 1, static_cast<int>(freeCount * x))];
            ++voicesInUse;
        }
        else
        {
            // The search begins after the last slot used and tries that one last: with four slots
            // and lastVoice 2 the order is 3, 0, 1, 2.
            for (int k = 1; k <= count; ++k)
            {
                const int s = (lastVoice + k) % count;
                if (voiceNoteOf[s] < 0)
                {
                    slot = s;
                    break;
                }
            }
            if (slot >= 0)
                ++voicesInUse;
            else
                slot = (lastVoice + 1) % count;
        }
        // Note and velocity go in before voiceTrigger(), which fills the velocity signal from
        // voiceVelocityOf.
        voiceNoteOf[slot] = note;
        voiceVelocityOf[slot] = v;
        voiceTrigger(slot, note);
        if (reference > 0)
            glideNoteOf[slot] = static_cast<float>(reference);
        lastVoice = slot;
        return;
    }
    if (voiceMode < kModeUnisonLow)
    {
        int slot = -1;
        if (voiceMode == kModeReuse)
            for (int s = 0; s < count; ++s)
                if (voiceNoteOf[s] == -note)
                {
                    slot = s;
                    break;
                }
        if (slot < 0)
        {
            for (int s = 0; s < count; ++s)
                if (voiceNoteOf[s] < 0)
                {
                    slot = s;
                    break;
                }
            if (slot >= 0)
                ++voicesInUse;
            else
                slot = count - 1;
        }
        else
        {
            ++voicesInUse;
        }
        voiceNoteOf[slot] = note;
        voiceVelocityOf[slot] = v;
        voiceTrigger(slot, note);
        lastVoice = slot;
        return;
    }
    // Unison: every slot in use plays the note.
    int first = 0;
    bool plays = true;
    if (voicesInUse == 0)
    {
        // The whole unison group counts as one voice in use, however many slots sound.
        voicesInUse = 1;
        first = 1;
    }
    else if (voiceMode == kModeUnisonLow)
    {
        int highest = voiceNoteOf[0];
        for (int s = 1; s < count; ++s)
            highest = std::max(highest, voiceNoteOf[s]);
        plays = note < highest;
    }
    else if (voiceMode == kModeUnisonHigh)
    {
        int lowest = voiceNoteOf[0];
        for (int s = 1; s < count; ++s)
            lowest = std::min(lowest, voiceNoteOf[s]);
        plays = note > lowest;
    }
    // The refused key is already in heldNotes, so it can sound later when the playing key goes up.
    if (!plays)
        return;
    for (int s = 0; s < count; ++s)
    {
        voiceNoteOf[s] = note;
        voiceVelocityOf[s] = v;
        // With legato on, only the first key starts the gates; later keys change the pitch while
        // the gates run on.
        if (legato == 0 || first == 1)
            voiceTrigger(s, note);
        else
            voiceRetune(s, note);
        // The glide origin is set to the note itself, so the first legato note does not slide in
        // from an older pitch.
        if (legato == 1 && first == 1)
            glideNoteOf[s] = static_cast<float>(note);
    }
    lastVoice = 0;
}

void solvCore::voiceTrigger(int slot, int note) noexcept
{
    voiceFrequencyOf[slot] = tableSet.noteFrequency()[std::clamp(note, 0, 127)];
    OwnedSignal& velocity = velocitySignal[slot];
    std::fill(velocity.storage.get(), velocity.storage.get() + bufferLength, voiceVelocityOf[slot]);
    gates[slot].start();
    glideStepOf[slot] = 127.0f / glideRateScale;
}

// Does what voiceTrigger() does except start the gate, and stores the note as well. The velocity
// is whatever voiceVelocityOf holds, so a returning key sounds with the slot's present velocity.
void solvCore::voiceRetune(int slot, int note) noexcept
{
    voiceNoteOf[slot] = note;
    voiceFrequencyOf[slot] = tableSet.noteFrequency()[std::clamp(note, 0, 127)];
    OwnedSignal& velocity = velocitySignal[slot];
    std::fill(velocity.storage.get(), velocity.storage.get() + bufferLength, voiceVelocityOf[slot]);
    glideStepOf[slot] = 127.0f / glideRateScale;
}

void solvCore::voiceRelease(int slot) noexcept
{
    // Only a positive note is negated, so a second release keeps the slot marked free.
    if (voiceNoteOf[slot] > 0)
        voiceNoteOf[slot] = -voiceNoteOf[slot];
    gates[slot].end();
}

// Three cases: no key is waiting, so the slots are released; a sounding key goes up while others
// wait, so one of them takes its slots; or the key was itself waiting and only leaves the list.
void solvCore::releaseNote(int note) noexcept
{
    if (note < 0)
    {
        heldCount = 0;
        voicesInUse = 0;
        // Runs over kVoices rather than voiceCount, so slots above a lowered voice count are
        // closed too.
        for (int s = 0; s < kVoices; ++s)
            voiceRelease(s);
        std::fill(heldNotes, heldNotes + 128, -1);
        return;
    }
    if (voicesInUse == heldCount)
    {
        removeHeld(note, true);
        for (int s = 0; s < voiceCount; ++s)
            if (voiceNoteOf[s] == note)
            {
                voiceRelease(s);
                // In unison several slots match but count as one voice; the floor stops 1 from
                // running below 0.
                voicesInUse = std::max(0, voicesInUse - 1);
            }
        return;
    }
    if (slotPlays(note))
    {
        removeHeld(note, false);
        int replacement = -1;
        for (int m : heldNotes)
        {
            if (m < 0 || slotPlays(m))
                continue;
            // The lowest waiting key wins, except in kModeUnisonHigh, where the highest does.
            if (replacement < 0 ||
                (voiceMode == kModeUnisonHigh ? m > replacement : m < replacement))
                replacement = m;
        }
        if (replacement > 0)
        {
            // With two slots in rotation, 60 in slot 0, 64 in slot 1 and 67 taking slot 0,
            // releasing 67 retunes slot 0 to 60. voicesInUse stays 2 and heldCount drops from 3 to
            // 2, so no key is waiting any more.
            for (int s = 0; s < voiceCount; ++s)
                if (voiceNoteOf[s] == note)
                    voiceRetune(s, replacement);
        }
        heldCount = std::max(0, heldCount - 1);
        return;
    }
    removeHeld(note, true);
}

} // namespace solvane
