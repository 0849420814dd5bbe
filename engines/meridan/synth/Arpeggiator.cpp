/*
 * Turns held keys into a timed sequence of single notes, sent as packed command words. Note
 * messages change the key slots, and rebuildSteps then compacts them into the step list that the
 * playing side reads. Once per block stepArpeggiator adds up time and, when a step is due, asks
 * nextNote for a key, which moves position and octave through advance. Collecting and stepping
 * share position and heldCount, so a change to one side must keep both meaningful to the other.
 * resetArpeggiator has to supply the settings first, since without them no key is collected.
 */
#include "engines/meridan/synth/Arpeggiator.h"

#include "engines/meridan/synth/KernelContext.h"
#include "engines/meridan/synth/ModuleCurves.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace meridan
{
namespace
{
constexpr uint32_t kMidiCommand = 18;
constexpr uint32_t kNoteOnStatus = 0x90;
constexpr int kNoKey = 255; // a note-off of no sounding note: no part holds it
constexpr int kHighestKey = 127;
constexpr int kUnitTempo = 2;
constexpr int kUnitRatio = 3;
constexpr int kUnitWhole = 7;
constexpr int kLongestStep = 1 << 30; // samples: a rate of 0 never steps
constexpr float kStepsPerMinute[5] = {37.5f, 60.0f, 171.0f, 480.0f, 1225.0f};
constexpr uint32_t kRandomMultiplier = 196314165u;
constexpr uint32_t kRandomIncrement = 907633515u;

// Without settings a word reads as 0, which means up mode, one octave, sync off and both part
// switches off.
int word(const ArpeggiatorState& a, int w) noexcept
{
    return a.settings != nullptr ? a.settings->values[static_cast<size_t>(w)] : 0;
}

int octaveRange(const ArpeggiatorState& a) noexcept
{
    // The lower bound also keeps range + 1 at 1 or more, which advance needs as a divisor.
    return std::clamp(word(a, ArpWord::octaves), 0, ArpeggiatorState::kMaxOctaves);
}

// Copies the filled slots without gaps, so that advance can index steps 0 to heldCount - 1. Slots
// 60, 0, 67 become steps 60, 67 with heldCount 2. Entries past heldCount keep old values and must
// not be read.
void rebuildSteps(ArpeggiatorState& a) noexcept
{
    int n = 0;
    for (int i = 0; i < ArpeggiatorState::kSlots; ++i)
        if (a.keys[static_cast<size_t>(i)] != 0)
        {
            a.stepKeys[static_cast<size_t>(n)] = a.keys[static_cast<size_t>(i)];
            a.stepVelocities[static_cast<size_t>(n)] = a.velocities[static_cast<size_t>(i)];
            ++n;
        }
    a.heldCount = n;
    // A position past the shortened list returns to -1, from which up mode next lands on step 0.
    if (a.position >= a.heldCount)
        a.position = -1;
}

// One move of the position and octave; the key it lands on (may lie above 127).
int advance(ArpeggiatorState& a) noexcept
{
    const int n = a.heldCount;
    const int range = octaveRange(a);
    switch (word(a, ArpWord::mode))
    {
    // Below step 0 the walk wraps to the last step one octave lower, and from octave 0 to the top
    // octave. Two keys with R = 1 play steps 1, 0 in octave 1, then 1, 0 in octave 0.
    case ArpMode::down:
        if (!a.firstStep)
            --a.position;
        if (a.position < 0)
        {
            a.position = n - 1;
            a.octave = a.octave <= 0 ? range : a.octave - 1;
        }
        break;
    // Only the bottom and top of the whole span turn the direction; between them, passing a list
    // end changes the octave. Stepping back by two avoids repeating the end note: three keys with
    // R = 0 play steps 0, 1, 2, 1, 0, 1.
    case ArpMode::upAndDown:
        a.position += a.direction;
        if (a.position < 0 || a.position >= n)
        {
            if (a.position >= n && a.octave >= range)
            {
                a.position -= 2 * a.direction;
                a.direction = -a.direction;
            }
            if (a.position < 0 && a.octave <= 0)
            {
                a.position -= 2 * a.direction;
                a.direction = -a.direction;
            }
            if (a.position >= n)
            {
                a.position = 0;
                a.octave = (a.octave + 1) % (range + 1);
            }
            else if (a.position < 0 && a.direction == -1)
            {
                a.position = n - 1;
                a.octave = a.octave - 1;
            }
        }
        break;
    case ArpMode::random:
    {
        // The signed reading of each draw, scaled by about 2^-31, maps to 0 to 1. A draw of 0
        // gives 0.5, so four keys would land on step 2. Storing s2 lets the next call continue the
        // sequence.
        const uint32_t s1 = a.random * kRandomMultiplier + kRandomIncrement;
        const uint32_t s2 = s1 * kRandomMultiplier + kRandomIncrement;
        a.random = s2;
        const float u1 =
            (static_cast<float>(static_cast<int32_t>(s1)) * 4.656612873e-10f + 1.0f) * 0.5f;
        const float u2 =
            (static_cast<float>(static_cast<int32_t>(s2)) * 4.656612873e-10f + 1.0f) * 0.5f;
        a.position = static_cast<int>(static_cast<float>(n) * u1);
        a.octave = static_cast<int>(u2 * static_cast<float>(range + 1));
        break;
    }
    default: // up
        ++a.position;
        if (a.position >= n)
        {
            a.position = 0;
            a.octave = (a.octave + 1) % (range + 1);
        }
        break;
    }
    a.firstStep = false;
    // Rounding in the random draw, or one held key in up and down: stay on the list.
    a.position = std::clamp(a.position, 0, std::max(n - 1, 0));
    // Lowering the octave setting during a sequence can leave the octave above the new range.
    a.octave = std::clamp(a.octave, 0, range);
    return a.stepKeys[static_cast<size_t>(a.position)] + 12 * a.octave;
}

// The next note, skipping steps whose key lies above 127 (which would read as the note
// list's "none"); -1 when no step of the sequence is playable. Two passes over the longest
// cycle (up and down turns at both ends) always reach octave 0, which is playable.
int nextNote(ArpeggiatorState& a, int& velocity) noexcept
{
    // Three keys with R = 1 allow 2 * 3 * 2 + 2 = 14 moves, which bounds the loop on the audio
    // thread.
    const int attempts = 2 * a.heldCount * (octaveRange(a) + 1) + 2;
    for (int i = 0; i < attempts; ++i)
    {
        const int key = advance(a);
        if (key <= kHighestKey)
        {
            velocity = a.stepVelocities[static_cast<size_t>(a.position)];
            return key;
        }
    }
    return -1;
}
} // namespace

uint32_t arpeggiatorNoteWord(int key, int velocity) noexcept
{
    // Key 60 at velocity 100 packs to 0x643C9012. The command code makes every word nonzero, so 0
    // is free to mean that there is nothing to send.
    return kMidiCommand | (kNoteOnStatus << 8) | ((static_cast<uint32_t>(key) & 0xFFu) << 16) |
           ((static_cast<uint32_t>(velocity) & 0xFFu) << 24);
}

float arpeggiatorStepsPerMinute(float x) noexcept
{
    return curveLookup(kStepsPerMinute, 4, x);
}

void resetArpeggiator(ArpeggiatorState& a, const KernelContext* context,
                      const ModuleRecord* settings) noexcept
{
    a.context = context;
    a.settings = settings;
    // The first key takes slot 0, which moves this to 1; rebuildSteps then finds it past the
    // single step and sets -1, the start of a sequence.
    a.position = 0;
    a.heldCount = 0;
    a.octave = 0;
    a.lastNote = -1;
    // With both flags cleared, the next stepArpeggiator raises request 1 for each part whose
    // switch is already on.
    a.lastUpper = a.lastLower = false;
    a.requests = {0, 0};
    a.stepTime = 0.0f;
    a.running = true;
    a.direction = 1;
    a.firstStep = true;
    a.keys.fill(0);
    a.velocities.fill(0);
    a.stepKeys.fill(0);
    a.stepVelocities.fill(0);
}

bool arpeggiatorPlaysPart(const ArpeggiatorState& a, int part) noexcept
{
    if (a.settings == nullptr || part < 0 || part > 1)
        return false;
    return word(a, part == 0 ? ArpWord::upper : ArpWord::lower) != 0;
}

int arpeggiatorStepLength(const ArpeggiatorState& a) noexcept
{
    const double sampleRate = a.context != nullptr ? a.context->sampleRate : 44100.0;
    const float x = static_cast<float>(word(a, ArpWord::rate)) / kQ14One;
    double length = 0.0;
    if (word(a, ArpWord::sync) != 0)
    {
        const float tempo = a.context != nullptr ? a.context->tempo : 120.0f;
        const int f = syncRatio(x);
        // The ratio's sign picks multiply or divide. At tempo 120 a ratio of 4 gives 8 steps per
        // second, and -2 gives one per second.
        const float rate = f >= 0 ? tempo * static_cast<float>(f) / 60.0f
                                  : tempo / (60.0f * static_cast<float>(-f));
        // Written as a negated comparison so that a NaN rate is caught together with zero and
        // negative ones.
        if (!(rate > 0.0f) || !std::isfinite(rate))
            return kLongestStep;
        length = std::trunc((1.0f / rate) / (1.0f / static_cast<float>(sampleRate)));
    }
    else
        length = std::trunc(sampleRate / static_cast<double>(arpeggiatorStepsPerMinute(x)) * 60.0);
    // NaN also fails this test and gives 1. The cap below keeps an infinite or huge length out of
    // the conversion to int.
    if (!(length >= 1.0))
        return 1;
    return length >= kLongestStep ? kLongestStep : static_cast<int>(length);
}

int collectArpeggiatorNote(ArpeggiatorState& a, int velocity, int type, int part, int key) noexcept
{
    if (a.settings == nullptr)
        return 0;
    const bool upper = word(a, ArpWord::upper) != 0;
    const bool lower = word(a, ArpWord::lower) != 0;
    if (part == 0 && !upper && lower)
        return 0; // Split: the upper part plays its keys itself
    // Key 0 marks an empty slot: it is never held, and its note-off frees nothing.
    if (key <= 0 || key > kHighestKey)
        return 0;
    // A note-on with velocity 0 is a MIDI note-off and takes the branch below.
    if (type == 9 && velocity > 0)
    {
        int empty = -1;
        // The scan goes on past the first empty slot, because the same key may sit in a later one.
        for (int i = 0; i < ArpeggiatorState::kSlots; ++i)
        {
            if (a.keys[static_cast<size_t>(i)] == key)
                return 0; // already held: the step list stays
            if (empty < 0 && a.keys[static_cast<size_t>(i)] == 0)
                empty = i;
        }
        if (empty < 0)
            return 0; // all 32 slots hold other keys: not stored, not counted
        a.keys[static_cast<size_t>(empty)] = static_cast<uint8_t>(key);
        a.velocities[static_cast<size_t>(empty)] =
            static_cast<uint8_t>(std::clamp(velocity, 0, 127));
        // No gap precedes the first empty slot, so its index is also the new step's index. Moving
        // the position up keeps it on the same key: steps 64, 67 at position 1 become 60, 64, 67
        // at position 2.
        if (empty <= a.position)
            ++a.position;
        // heldCount still holds the count before this message, so this is true for the first key
        // only.
        if (a.heldCount + 1 == 1)
            a.stepTime = static_cast<float>(arpeggiatorStepLength(a)); // step at the next block
    }
    else if (type == 8 || type == 9)
    {
        for (int i = 0; i < ArpeggiatorState::kSlots; ++i)
            if (a.keys[static_cast<size_t>(i)] == key)
            {
                a.keys[static_cast<size_t>(i)] = 0;
                a.velocities[static_cast<size_t>(i)] = 0;
                if (i <= a.position)
                    --a.position;
                // The last key is going: the next sequence starts afresh, whatever octave and
                // direction this one had reached.
                if (a.heldCount - 1 == 0)
                {
                    a.octave = 0;
                    a.direction = 1;
                    a.position = -1;
                    a.firstStep = true;
                }
                break;
            }
    }
    else
        return 0;
    // Must come last, as the tests above need the old heldCount.
    rebuildSteps(a);
    return 0;
}

void releaseArpeggiatorKeys(ArpeggiatorState& a) noexcept
{
    a.keys.fill(0);
    a.velocities.fill(0);
    a.octave = 0;
    a.direction = 1;
    a.position = -1;
    a.firstStep = true;
    rebuildSteps(a);
}

void stepArpeggiator(ArpeggiatorState& a, uint32_t& noteOff, uint32_t& noteOn) noexcept
{
    noteOff = noteOn = 0;
    const bool upper = arpeggiatorPlaysPart(a, 0);
    const bool lower = arpeggiatorPlaysPart(a, 1);
    // Requests arise only when a switch differs from its state at the previous block, so the
    // kernel sees each change once.
    if (upper != a.lastUpper)
        a.requests[0] = upper ? 1 : 2;
    if (lower != a.lastLower)
        a.requests[1] = lower ? 1 : 2;
    a.lastUpper = upper;
    a.lastLower = lower;

    a.stepTime += static_cast<float>(kBlockLength);
    const int length = arpeggiatorStepLength(a);
    if (!a.running)
        return;
    if (a.heldCount == 0)
    {
        if (a.lastNote >= 0)
        {
            // Both words carry the same note-off here, so noteOn can hold velocity 0. Clearing
            // lastNote keeps the next block from sending it again.
            noteOff = noteOn = arpeggiatorNoteWord(a.lastNote, 0);
            a.lastNote = -1;
        }
        return;
    }
    if (a.stepTime >= static_cast<float>(length))
    {
        // The remainder carries over, so block rounding does not slow the sequence: 130 samples
        // against a length of 100 leave 30 for the next step.
        a.stepTime -= static_cast<float>(length);
        noteOff = arpeggiatorNoteWord(a.lastNote >= 0 ? a.lastNote : kNoKey, 0);
        int velocity = 0;
        const int key = nextNote(a, velocity);
        a.lastNote = key;
        // If no key was playable, noteOn stays 0 and lastNote is -1: the step is silent, but the
        // previous note still ends.
        if (key >= 0)
            noteOn = arpeggiatorNoteWord(key, velocity);
    }
}

void setArpeggiatorParameter(ModuleRecord& record, int parameter, int16_t value, float& display,
                             int& unit) noexcept
{
    display = 0.0f;
    unit = kUnitWhole;
    if (parameter < 0 || parameter >= ModuleRecord::kMaxValues)
        return;
    record.values[static_cast<size_t>(parameter)] = value;
    display = static_cast<float>(value);
    if (parameter == ArpWord::rate)
    {
        const float x = static_cast<float>(value) / kQ14One;
        // The unit follows the sync word stored at this moment. Setting sync itself reports only
        // the switch value, not a new rate display.
        if (record.values[ArpWord::sync] != 0)
        {
            display = static_cast<float>(syncRatio(x));
            unit = kUnitRatio;
        }
        else
        {
            display = arpeggiatorStepsPerMinute(x);
            unit = kUnitTempo;
        }
    }
}
} // namespace meridan
