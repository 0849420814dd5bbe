// Engine F's default program and performance settings on the host-side mirror.

#include "engines/meridan/synth/CommandWords.h"
#include "engines/meridan/synth/KernelProgram.h"
#include "engines/meridan/synth/SoftwareKernel.h"

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <memory>

namespace meridan
{
namespace
{
// One word to write into a record; word counts from the start of the record, header included.
struct WordValue
{
    int word;
    int16_t value;
};

// Non-zero words of each kind's default record beyond the header and fill value.
struct KindDefaults
{
    // The kind is the search key: resetRecord scans the table for it, so the order of the entries
    // does not matter.
    int kind;
    std::initializer_list<WordValue> words;
};

// The part mixer's entries repeat every 10 words, one group per part: offsets 2, 3, 4 and 9 of the
// blocks at 7, 17, 27 and 37. Offset 0, the enable word, is absent, so these defaults leave the
// parts disabled. The output mixer's words 7, 8, 23, 24, 27 and 28 are values 0, 1, 16, 17, 20 and
// 21 of OutputMixerValues, whose initial values must be kept in step with them.
const KindDefaults kKindDefaults[] = {
    {Kind::gate, {{5, -1}}},
    {Kind::keySource,
     {{29, 4080},
      {30, 1365},
      {32, 8192},
      {33, 8192},
      {34, 16384},
      {36, 8192},
      {37, 8192},
      {38, 16384}}},
    {Kind::oscillator, {{8, 8000}, {13, 1}, {14, 2}, {15, 3}, {16, 1}}},
    {Kind::filter, {{7, 8000}, {8, 4000}, {9, 8000}, {10, 8000}}},
    {Kind::envelope, {{10, 2000}, {11, 2000}, {14, 8000}, {15, 8000}}},
    {Kind::amplifier, {{7, 16256}, {9, 8128}}},
    {Kind::sequencer, {{18, 24}, {21, 1}, {151, 24}, {154, 1}, {284, 24}, {287, 1}}},
    {Kind::lfoDelay, {{10, 1}}},
    {Kind::partMixer,
     {{9, 1},
      {10, 32},
      {11, 12000},
      {16, 127},
      {19, 1},
      {20, 32},
      {21, 12000},
      {26, 127},
      {29, 1},
      {30, 32},
      {31, 12000},
      {36, 127},
      {39, 1},
      {40, 32},
      {41, 12000},
      {46, 127}}},
    {Kind::outputMixer,
     {{7, 16384}, {8, 16384}, {23, 16384}, {24, 16384}, {27, 16384}, {28, 16384}}},
    {Kind::effectSlot, {{8, 1}}},
};

// Default part values of parts 0 and 1, by slot; ranges written out.
struct SlotDefaults
{
    // Slot within a part, the same number for either part.
    int slot;
    std::initializer_list<WordValue> words;
};

// These words go on top of the kind defaults, so a word not listed keeps what resetPartRecord left
// there. Slots 10-19 and 24 are missing because writeRangeDefaults handles them.
const SlotDefaults kPartDefaults[] = {
    {0, {{5, -1}}},
    {1,
     {{7, 3440},
      {8, 8192},
      {9, 1638},
      {29, 4080},
      {30, 1365},
      {32, 8192},
      {33, 8192},
      {34, 16384},
      {36, 8192},
      {37, 8192},
      {38, 16384}}},
    {2, {{8, 8192}, {9, 8192}, {10, 5406}, {13, -1}, {14, -1}, {15, -1}, {16, 1}}},
    {3, {{8, 8192}, {9, 9011}, {10, 5242}, {13, -1}, {14, -1}, {15, -1}, {16, 1}}},
    {4, {{7, 163}, {8, 16}, {10, 1}, {11, 6}, {12, 1}, {13, 1}, {14, 1}, {15, 1}, {16, 1}}},
    {5, {{7, 16384}, {10, 1}, {11, 1}, {12, 1}, {13, 1}, {14, 1}, {15, 1}, {16, 1}, {17, 2}}},
    {6,
     {{9, 1638},
      {10, 6553},
      {11, 1638},
      {13, 16384},
      {14, 16384},
      {15, 16384},
      {16, 1},
      {17, 1},
      {18, 1},
      {19, 1}}},
    {7,
     {{9, 1638},
      {10, 6553},
      {11, 1638},
      {13, 16384},
      {14, 16384},
      {15, 6553},
      {16, 1},
      {17, 1},
      {18, 1},
      {19, 1}}},
    {8, {{3, 1}, {7, 11468}, {9, 8128}, {10, 1}}},
    {9, {{7, 16384}, {8, 16384}}},
    {20, {{5, -1}}},
    {21, {{5, -1}}},
    {22, {{5, -1}}},
    {23, {{15, 1}}},
    {26,
     {{7, 327},
      {8, 16384},
      {9, 16384},
      {10, 16384},
      {11, 16384},
      {12, 3},
      {14, 1},
      {15, 2},
      {16, -1}}},
    {27, {{15, 1}, {17, 8}}},
    {29, {{7, 8192}, {11, 1}}},
    {30, {{7, 8192}, {10, 1}, {11, 1}}},
};

void writeWords(int16_t* record, int length, std::initializer_list<WordValue> words) noexcept
{
    // Words past the end are skipped, so one table can serve records of different lengths. If a
    // word is listed twice, the later entry wins.
    for (const WordValue& w : words)
        if (w.word < length)
            record[w.word] = w.value;
}

void fillWords(int16_t* record, int length, int from, int to, int16_t value) noexcept
{
    // The upper bound is inclusive: 7 to 15 writes nine words, fewer if the record ends earlier.
    for (int w = from; w <= to && w < length; ++w)
        record[w] = value;
}

// The defaults of the slots whose values repeat over ranges of words.
void writeRangeDefaults(int slot, int16_t* r, int length) noexcept
{
    // Neighbouring slots share a case where their defaults are equal. Within a case the filled
    // range and the single words do not overlap, so their order is free.
    switch (slot)
    {
    case 10:
    case 11:
        fillWords(r, length, 7, 15, 8192);
        writeWords(r, length, {{16, 12288}});
        break;
    case 12:
    case 13:
        fillWords(r, length, 8, 10, 8192);
        writeWords(r, length, {{11, 2}, {12, 8192}, {17, 8192}, {18, 12288}});
        break;
    case 14:
    case 15:
        writeWords(
            r, length,
            {{7, 8192}, {8, 8192}, {10, 8192}, {11, 8192}, {14, 8192}, {15, 8192}, {17, 12288}});
        break;
    case 16:
    case 17:
        writeWords(r, length,
                   {{7, 2621},
                    {8, 8192},
                    {9, 4915},
                    {10, 8192},
                    {11, 8192},
                    {12, 7864},
                    {13, 8192},
                    {14, 8192},
                    {15, 11468},
                    {16, 8192},
                    {21, 8192},
                    {23, 12288}});
        break;
    case 18:
    case 19:
        writeWords(r, length, {{7, 3}, {13, 8192}, {14, 2}, {18, 12288}});
        fillWords(r, length, 8, 11, 8192);
        break;
    case 24:
        writeWords(r, length,
                   {{7, 1},
                    {8, 1},
                    {9, 8192},
                    {10, 4},
                    {12, 31},
                    {14, 1},
                    {16, 1},
                    {17, 1},
                    {18, 24},
                    {19, 1638},
                    {20, 1638},
                    {21, 16384},
                    {22, 1638},
                    {151, 24},
                    {154, 1},
                    {284, 24},
                    {287, 1}});
        // Words 119-150 are 32 words with the same value; word 151, written above, lies just
        // outside the range.
        fillWords(r, length, 119, 150, 8192);
        break;
    default:
        break;
    }
}

// An effect type's embedded record values (record word 10 + k is the effect's word k).
struct EffectType
{
    // Length counts the embedded record's words from its own start, header included; the listed
    // words begin at 7 or later.
    int kind;
    int length;
    std::initializer_list<WordValue> words;
};

// The index in this table is the effect type that setFxType takes and getFxType returns.
// Reordering the rows without changing the cases in getFxType would make the two disagree.
const EffectType kEffectTypes[] = {
    {Kind::noEffect, 7, {}},
    {Kind::chorusFlanger,
     20,
     {{8, 11468}, {9, 9830}, {10, 9830}, {11, 2}, {12, 13107}, {15, 2}, {17, 6553}, {18, 12288}}},
    {Kind::stereoDelay,
     21,
     {{7, 11468},
      {8, 11468},
      {9, 9830},
      {10, 9830},
      {14, 14745},
      {15, 8192},
      {16, 8192},
      {17, 8192},
      {19, 12288}}},
    {Kind::reverb,
     17,
     {{7, 13107},
      {8, 9830},
      {9, 13107},
      {10, 13107},
      {11, 1638},
      {12, 6553},
      {13, 3276},
      {14, 1},
      {15, 12288}}},
    {Kind::stereoPhaser,
     30,
     {{7, 8192},
      {8, 8192},
      {9, 8192},
      {10, 8192},
      {11, 2},
      {12, 8192},
      {13, 8192},
      {14, 8192},
      {15, 8192},
      {16, 2},
      {17, 8192},
      {18, 8192},
      {23, 8192},
      {24, 8192},
      {25, 8192},
      {26, 1},
      {28, 12288}}},
};

// The embedded record's word 1, which holds the effect's kind, is therefore slot word 11, where
// the kernel's loadGlobalBlock looks for it.
constexpr int kEffectRecordWord = 10;
constexpr int kEffectSlotLength = 40;

// The 45 default connections: source slot.port -> destination slot.port, amount, curve.
struct DefaultConnection
{
    // Slots are numbers within one part, so the same list serves each part.
    int sourceSlot, sourcePort, destinationSlot, destinationPort;
    int16_t amount, curve;
};

// The list is in no sorted order; defaultConnections sorts the packed copy. Entries with amount 0
// are still real connections and take a place in the list. One input may have several sources:
// port 0 of slot 2 has six.
constexpr DefaultConnection kDefaultList[MeridanKernelProgram::kDefaultConnections] = {
    {0, 0, 6, 0, 16384, 0},   {0, 0, 7, 0, 16384, 0},   {24, 3, 6, 0, 16384, 0},
    {24, 3, 7, 0, 16384, 0},  {20, 0, 23, 0, 16384, 0}, {20, 0, 25, 0, 16384, 0},
    {0, 0, 1, 0, 16384, 0},   {20, 0, 24, 0, 16384, 0}, {20, 0, 29, 1, 16384, 0},
    {21, 0, 30, 1, 16384, 0}, {1, 0, 2, 0, 16384, 49},  {1, 0, 3, 0, 16384, 49},
    {1, 5, 2, 0, 16384, 160}, {1, 5, 3, 0, 16384, 160}, {1, 0, 5, 1, 16384, 193},
    {2, 0, 9, 0, 16384, 0},   {3, 0, 9, 1, 16384, 0},   {2, 4, 3, 3, 16384, 0},
    {3, 0, 2, 0, 0, 49},      {9, 0, 4, 0, 16384, 0},   {4, 0, 5, 0, 16384, 0},
    {5, 0, 8, 0, 16384, 0},   {23, 0, 29, 0, 16384, 0}, {23, 0, 30, 0, 16384, 0},
    {29, 0, 5, 1, 0, 147},    {29, 0, 8, 2, 0, 1},      {29, 0, 2, 0, 0, 114},
    {29, 0, 3, 0, 0, 114},    {30, 0, 2, 0, 0, 114},    {30, 0, 3, 0, 0, 114},
    {6, 0, 8, 4, 16384, 0},   {7, 0, 2, 2, 12288, 0},   {7, 0, 2, 0, 0, 132},
    {7, 0, 3, 0, 0, 132},     {7, 0, 5, 1, 16384, 65},  {24, 2, 5, 1, 16384, 65},
    {26, 0, 4, 3, -24576, 0}, {26, 0, 2, 5, -24576, 0}, {26, 0, 3, 5, -24576, 0},
    {26, 1, 2, 4, 0, 0},      {26, 1, 3, 4, 16384, 0},  {26, 3, 23, 5, 16384, 0},
    {22, 0, 31, 0, 16384, 0}, {24, 0, 31, 0, 16384, 0}, {25, 0, 31, 0, 16384, 0},
};

constexpr int kPartMixerFirstWord = 7; // part k's block: words 7 + 10k .. 16 + 10k
constexpr int kPartMixerBlockWords = 10;
constexpr int kLowKeyOffset = 8;
constexpr int kHighKeyOffset = 9;
// Words 7 and 11 are the level entries 0 and 4 of the kernel's mixer values, four words apart
// because each input pair has a level and three send gains.
constexpr int kUpperLevelWord = 7;  // output mixer: level of input pair 0 (part 0)
constexpr int kLowerLevelWord = 11; // of input pair 1 (part 1)
constexpr int kArpModeWord = 10;
constexpr int kArpUpperWord = 7;
constexpr int kArpLowerWord = 8;
// This word and the next two are the ones setPlayMode writes in the voice assign record.
constexpr int kAssignModeWord = 3;
constexpr int kVoicesPerNoteWord = 15;
constexpr int kPolyphonyWord = 17;
constexpr int kVoiceAssignSlot = 27;
} // namespace

// Clears the whole record, writes the header and then lays the kind's defaults on top. Earlier
// values are lost, so part defaults have to be applied after this call.
void SoftwareKernelProgram::resetRecord(int16_t* record, int kind, int group, int instance,
                                        int length) const noexcept
{
    // Three words are the least a record can have, as the header written below fills words 0-2.
    if (record == nullptr || length < 3)
        return;
    std::fill(record, record + length, int16_t{0});
    record[0] = static_cast<int16_t>(0x200 | group);
    // The kind sits in the high byte, which is where getFxType reads it back.
    record[1] = commandWord(kind, instance);
    record[2] = static_cast<int16_t>(length);
    // A record of exactly three words has no room for the fill value.
    if (length > 3)
        record[3] = fillValue;
    for (const KindDefaults& d : kKindDefaults)
        if (d.kind == kind)
            writeWords(record, length, d.words);
}

// Takes the kind, group and instance from the slot number and the length from the record itself; a
// slot without a record is left out.
void SoftwareKernelProgram::resetPartRecord(int part, int slot) noexcept
{
    int length = 0;
    int16_t* r = getModuleParameters(part, slot, length);
    if (r != nullptr)
        resetRecord(r, slotKind(slot), slotGroup(slot), slotInstance(slot), length);
}

// The caller provides room for kDefaultConnections entries. They are sorted in place, and the
// result of the sort is what sendPart passes on as the count.
int MeridanKernelProgram::defaultConnections(ConnectionEntry* out) noexcept
{
    for (int i = 0; i < kDefaultConnections; ++i)
    {
        const DefaultConnection& c = kDefaultList[i];
        out[i] = packConnection(0, c.destinationPort, 0, 0, c.sourceSlot, c.sourcePort,
                                c.destinationSlot, c.amount, c.curve);
    }
    return ConnectionManager::sortConnections(out, kDefaultConnections);
}

void MeridanKernelProgram::setPartDefaults(int partIndex)
{
    // Record 0 holds the global values, so parts are numbered from 1 there: index 0 is part 1.
    const int part = partIndex + 1;
    if (!validPart(part))
        return;
    // Only the listed words are written. The records must already hold their kind defaults,
    // otherwise old values would remain in between.
    for (const SlotDefaults& d : kPartDefaults)
    {
        int length = 0;
        if (int16_t* r = getModuleParameters(part, d.slot, length))
            writeWords(r, length, d.words);
    }
    // The slots that writeRangeDefaults knows; a slot added there has to be added here too.
    for (int slot : {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 24})
    {
        int length = 0;
        if (int16_t* r = getModuleParameters(part, slot, length))
            writeRangeDefaults(slot, r, length);
    }
}

// Takes the part number counted from 1, unlike setPartDefaults, which takes an index from 0.
void MeridanKernelProgram::sendPart(int part)
{
    if (!validPart(part))
        return;
    std::array<ConnectionEntry, ConnectionManager::kCapacity> list{};
    const int n = defaultConnections(list.data());
    sendConnections(part, list.data(), n);
    // The connection list has just been sent by sendConnections, so its slot is skipped here.
    for (int slot = 0; slot < kNumPartSlots; ++slot)
        if (slotKind(slot) != Kind::connectionList)
            sendModuleParameters(slot, part);
}

// Replaces everything from word 3 on and keeps words 0-2, so the slot needs a valid header
// beforehand.
void MeridanKernelProgram::writeEffectSlot(int slot, int type)
{
    int length = 0;
    int16_t* r = getModuleParameters(0, slot, length);
    if (r == nullptr || type < 0 || type > 4)
        return;
    const EffectType& e = kEffectTypes[type];
    std::fill(r + 3, r + length, int16_t{0});
    r[3] = fillValue;
    r[7] = static_cast<int16_t>(type);
    r[8] = 1;
    // From here on, word numbers count from the embedded record: its word 7 is slot word 17, which
    // a stereo delay sets to 11468.
    int16_t* inner = r + kEffectRecordWord;
    inner[0] = 0x103;
    inner[1] = commandWord(e.kind, slotInstance(slot));
    inner[2] = static_cast<int16_t>(e.length);
    inner[3] = -1;
    // Limited by both the effect's length and the space left in the slot; the longest type, with
    // 30 words, needs a slot of 40.
    writeWords(inner, std::min(e.length, length - kEffectRecordWord), e.words);
}

void MeridanKernelProgram::setFxType(int effectSlot, int type)
{
    if (effectSlot < 0 || effectSlot > 2 || type < 0 || type > 4)
        return;
    // The record is written before it is sent, because the send names only the slot and part.
    writeEffectSlot(Slot::effect1 + effectSlot, type);
    sendModuleParameters(Slot::effect1 + effectSlot, 0);
}

int MeridanKernelProgram::getFxType(int effectSlot) const noexcept
{
    if (effectSlot < 0 || effectSlot > 2)
        return 0;
    const int16_t* r = record(0, Slot::effect1 + effectSlot);
    // Reads the kind of the embedded effect and not the type in word 7. The two can differ:
    // initialise leaves 2 in word 7 beside a noEffect record, and this then returns 0.
    switch (highByte(r[kEffectRecordWord + 1]))
    {
    case Kind::chorusFlanger:
        return 1;
    case Kind::stereoDelay:
        return 2;
    case Kind::reverb:
        return 3;
    case Kind::stereoPhaser:
        return 4;
    default:
        return 0;
    }
}

void MeridanKernelProgram::initialise()
{
    // 1. Kind defaults everywhere; the effect slots hold a stereo delay at first.
    fillValue = 8;
    // The fill value has to be set before these resets, which copy it into word 3. They also write
    // the headers that later steps on these slots keep.
    for (int slot : {32, 33, 34, 35, 36, 37, 40})
    {
        int length = 0;
        int16_t* r = getModuleParameters(0, slot, length);
        resetRecord(r, slotKind(slot), slotGroup(slot), slotInstance(slot), length);
    }
    for (int slot = Slot::effect1; slot <= Slot::effect3; ++slot)
        writeEffectSlot(slot, 2);
    // Parts count from 1 here, and all of them get kind defaults, although only the first two
    // receive part defaults below.
    for (int part = 1; part <= kNumParts; ++part)
        for (int slot = 0; slot < kNumPartSlots; ++slot)
            if (slotKind(slot) != Kind::connectionList)
                resetPartRecord(part, slot);

    // 2. Global values: parts 0 and 1 enabled over the whole keyboard, the output mixer's
    // levels, pass-through effects, the arpeggiator's default.
    int16_t* mixerRecord = recordAt(0, Slot::partMixer);
    // Parts past the second keep the kind defaults, whose enable word is 0.
    for (int p = 0; p < 2; ++p)
    {
        const int f = kPartMixerFirstWord + kPartMixerBlockWords * p;
        // Offset 0 enables the part, and offsets 8 and 9 are the lowest and highest key, 0 to 127.
        const int16_t block[kPartMixerBlockWords] = {1, 0, 0, 8, 12288, 0, 0, 0, 0, 127};
        std::copy(block, block + kPartMixerBlockWords, mixerRecord + f);
    }
    mixerRecord[0] = 0x1FF;
    int16_t* output = recordAt(0, Slot::outputMixer);
    output[0] = 0x1FF;
    // Differs from the kind defaults in two ways: words 11 and 12 also let input pair 1 through to
    // the first send, and the master in word 28 is 8192, or 0.5, instead of 1.0.
    writeWords(output, 29,
               {{7, 16384},
                {8, 16384},
                {11, 16384},
                {12, 16384},
                {23, 16384},
                {24, 16384},
                {27, 16384},
                {28, 8192}});
    for (int slot = Slot::effect1; slot <= Slot::effect3; ++slot)
    {
        int length = 0;
        int16_t* r = getModuleParameters(0, slot, length);
        // Wipes the stereo delay values from step 1, so only the header's words 1 and 2 survive
        // from there.
        std::fill(r + 3, r + length, int16_t{0});
        r[0] = 0x102;
        r[3] = fillValue;
        r[7] = 2;
        r[8] = 1;
        // A header-only record: length 7 matches the noEffect row of kEffectTypes, which has no
        // values.
        const int16_t inner[4] = {0x1FF, commandWord(Kind::noEffect, slotInstance(slot)), 7, -1};
        std::copy(inner, inner + 4, r + kEffectRecordWord);
    }
    int16_t* arp = recordAt(0, Slot::arpeggiator);
    arp[0] = 0x102;
    arp[13] = 11468;

    // 3.-7. Parts 0 and 1 get their defaults and are sent; part 0 is built and on.
    setPartDefaults(0);
    // Both parts are prepared and sent, though only the first is built below; setKeyMode and
    // applySplitKey build the second when it is needed.
    setPartDefaults(1);
    stopPart(1);
    sendPart(1);
    sendPart(2);
    // The global blocks go out before buildPart, since the kernel's partBuildable answers from
    // enable bits that it takes from the part mixer's block.
    for (int slot : {33, 34, 35, 36, 37, 40})
        sendModuleParameters(slot, 0);
    buildPart(1);
    partOn(1);
    partOff(2);
}

// Keeps one side at full level while the other fades: 0.25 gives upper 0.5 and lower 1.0, the
// middle gives 1.0 for both, and 1.0 silences the lower part.
void MeridanKernelProgram::setBalance(float x)
{
    balance = std::clamp(x, 0.0f, 1.0f);
    int16_t* r = recordAt(0, Slot::outputMixer);
    const float upper = balance < 0.5f ? 2.0f * balance : 1.0f;
    const float lower = balance < 0.5f ? 1.0f : 2.0f * (1.0f - balance);
    // Only the two level words change, but the mixer's whole block is sent, so other edits in that
    // record go out with it.
    r[kUpperLevelWord] = toQ14(upper);
    r[kLowerLevelWord] = toQ14(lower);
    sendModuleParameters(Slot::outputMixer, 0);
}

void MeridanKernelProgram::setKeyMode(int mode)
{
    keyMode = mode;
    // Both parts are off while the key ranges change, and each case turns on those it needs. An
    // unknown mode leaves both off.
    partOff(1);
    partOff(2);
    int16_t* r = recordAt(0, Slot::partMixer);
    const int upper = kPartMixerFirstWord;
    const int lower = kPartMixerFirstWord + kPartMixerBlockWords;
    switch (mode)
    {
    case whole:
        // Leaving split mode resets the split point, so a later return to split starts at 60
        // unless it is set again.
        splitKey = 60;
        // Only the upper part's range is written; the lower part is off, so its old range has no
        // effect.
        r[upper + kLowKeyOffset] = 0;
        r[upper + kHighKeyOffset] = 127;
        sendModuleParameters(Slot::partMixer, 0);
        partOn(1);
        break;
    case dual:
        splitKey = 60;
        r[upper + kLowKeyOffset] = r[lower + kLowKeyOffset] = 0;
        r[upper + kHighKeyOffset] = r[lower + kHighKeyOffset] = 127;
        sendModuleParameters(Slot::partMixer, 0);
        // The lower part is built only when a mode needs it.
        buildPart(2);
        partOn(1);
        partOn(2);
        break;
    case split:
        // Writes the ranges and switches the parts on itself, so nothing more is needed for them
        // here.
        applySplitKey();
        // Split mode does not keep play mode 0. Modes 0 and 3 give the same voice assignment in
        // setPlayMode, but setHold treats them differently.
        if (playMode == 0)
            playMode = 3;
        break;
    default:
        break;
    }
    // Outside split mode a running arpeggiator forces play mode 0. This has to come before
    // updatePlayModes, which reads playMode.
    if (arpeggiator > 0 && mode != split)
        playMode = 0;
    updatePlayModes();
}

void MeridanKernelProgram::applySplitKey()
{
    partOff(1);
    partOff(2);
    int16_t* r = recordAt(0, Slot::partMixer);
    // With key 60 the upper part gets 60-127 and the lower 0-59. The lower limit of 1 keeps key -
    // 1 from going negative; splitKey itself is not changed.
    const int key = std::clamp(splitKey, 1, 127);
    r[kPartMixerFirstWord + kLowKeyOffset] = static_cast<int16_t>(key);
    r[kPartMixerFirstWord + kHighKeyOffset] = 127;
    r[kPartMixerFirstWord + kPartMixerBlockWords + kLowKeyOffset] = 0;
    r[kPartMixerFirstWord + kPartMixerBlockWords + kHighKeyOffset] = static_cast<int16_t>(key - 1);
    sendModuleParameters(Slot::partMixer, 0);
    // The lower part may not have been built yet, and it has to be before it is turned on.
    buildPart(2);
    partOn(1);
    partOn(2);
}

void MeridanKernelProgram::setHold(int partIndex, bool on)
{
    // Keeps the index at 0 or 1: 2 becomes 0 and 3 becomes 1.
    partIndex &= 1;
    hold[static_cast<size_t>(partIndex)] = on;
    // 0 turns hold off, 2 is used in play modes 0 and 4, and 1 in the others. The result depends
    // on playMode at the time of the call, so it has to be sent again when that changes.
    kernel.setHoldMode(partIndex, !on ? 0 : (playMode == 0 || playMode == 4 ? 2 : 1));
}

void MeridanKernelProgram::updatePlayModes()
{
    // The arpeggiator drives the upper part in whole mode, the lower in split mode and both in
    // dual mode.
    const bool upperArp = arpeggiator > 0 && keyMode != split;
    const bool lowerArp = arpeggiator > 0 && keyMode != whole;
    int16_t* arp = recordAt(0, Slot::arpeggiator);
    // The member uses 0 for off, so its settings start at 1 while the record's start at 0: a
    // setting of 3 is stored as 2.
    if (upperArp || lowerArp)
        setParameter(-1, Slot::arpeggiator, 0, kArpModeWord, static_cast<int16_t>(arpeggiator - 1));
    // A part driven by the arpeggiator is assigned as in mode 0, whatever playMode says; the
    // member itself stays unchanged. Each of these calls also ends the part's sounding notes.
    setPlayMode(0, upperArp ? 0 : playMode);
    // The two flags are written straight into the record and reach the kernel with the arpeggiator
    // block sent below.
    arp[kArpUpperWord] = upperArp ? 1 : 0;
    setPlayMode(1, lowerArp ? 0 : playMode);
    arp[kArpLowerWord] = lowerArp ? 1 : 0;
    sendModuleParameters(Slot::arpeggiator, 0);
    sendModuleParameters(Slot::partMixer, 0);
    // Hold modes depend on playMode, so parts that are held get theirs again; parts that are not
    // held need nothing.
    for (int p = 0; p < 2; ++p)
        if (hold[static_cast<size_t>(p)])
            setHold(p, true);
}

void MeridanKernelProgram::setPlayMode(int partIndex, int mode)
{
    partIndex &= 1;
    int16_t* r = recordAt(partIndex + 1, kVoiceAssignSlot);
    // These values are the result for modes 0 and 3: assign mode 0, one voice per note and the
    // full polyphony. The cases change only what differs.
    int assign = 0, perNote = 1, voices = polyphony;
    switch (mode)
    {
    case 0:
    case 3:
        break;
    case 1:
        // One voice in total; the note priority selects among the assign modes from 4 upwards.
        assign = monoPriority + 4;
        voices = 1;
        break;
    case 2:
        assign = 1;
        // Each note takes unisonVoices voices while the polyphony stays the same, so fewer notes
        // fit: 8 voices at 4 per note leave room for two.
        perNote = unisonVoices;
        break;
    case 4:
        assign = 1;
        break;
    default:
        // An unknown mode returns before the record is touched or notes are ended.
        return;
    }
    r[kAssignModeWord] = static_cast<int16_t>(assign);
    r[kVoicesPerNoteWord] = static_cast<int16_t>(perNote);
    r[kPolyphonyWord] = static_cast<int16_t>(voices);
    // Notes started under the old rules are ended before the new assignment is sent.
    sendAllNotesOff(partIndex);
    sendModuleParameters(kVoiceAssignSlot, partIndex + 1);
}
} // namespace meridan
