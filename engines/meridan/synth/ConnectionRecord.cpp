/*
 * Packs a connection into its routing word and converts it to and from an eight-word stream
 * record. Writing turns the two slot numbers into group, instance and kind; reading looks the
 * slots up again and passes the fields to packConnection, which alone lays out the bits. No state
 * is kept between calls.
 */
#include "engines/meridan/synth/ConnectionRecord.h"

#include "engines/meridan/synth/CommandWords.h"
#include "engines/meridan/synth/ModuleSlots.h"

namespace meridan
{
ConnectionEntry packConnection(int type, int portA, int extra, int flag, int moduleB, int portB,
                               int moduleA, int16_t amount, int16_t curve) noexcept
{
    // A negative group would mask to 3 (-1 & 0x3), so it is stored as 0.
    const int group = slotGroup(moduleA);
    ConnectionEntry e;
    e.routing =
        (static_cast<uint32_t>(group < 0 ? 0 : group) & 0x3u) |
        (static_cast<uint32_t>(flag) & 0x1u) << 2 | (static_cast<uint32_t>(moduleB) & 0x7Fu) << 3 |
        (static_cast<uint32_t>(portB) & 0xFu) << 10 | (static_cast<uint32_t>(extra) & 0x7u) << 14 |
        (static_cast<uint32_t>(moduleA) & 0x7Fu) << 17 |
        (static_cast<uint32_t>(portA) & 0xFu) << 24 | (static_cast<uint32_t>(type) & 0xFu) << 28;
    e.amount = amount;
    e.curve = curve;
    return e;
}

void writeConnectionRecord(const ConnectionEntry& e, int16_t* words) noexcept
{
    const int b = e.moduleB();
    const int a = e.moduleA();
    // The flag travels in place, as 4 or 0, and the reader tests that same bit.
    words[0] = commandWord(slotGroup(b), static_cast<int>(e.routing & 0x4u));
    words[1] = commandWord(slotInstance(b), slotKind(b));
    words[2] = commandWord(static_cast<int>(e.routing & 0x3u), e.portB());
    words[3] = commandWord(slotGroup(a), e.extra());
    words[4] = commandWord(slotInstance(a), slotKind(a));
    words[5] = commandWord(e.type(), e.portA());
    words[6] = e.amount;
    words[7] = e.curve;
}

bool readConnectionRecord(const int16_t* words, ConnectionEntry& out) noexcept
{
    const int b = findModuleSlot(highByte(words[1]), highByte(words[0]), lowByte(words[1]));
    const int a = findModuleSlot(highByte(words[4]), highByte(words[3]), lowByte(words[4]));
    if (a < 0 || b < 0)
        return false;
    const int flag = (lowByte(words[0]) & 0x4) != 0 ? 1 : 0;
    const int extra = lowByte(words[3]) & 0x7;
    // The group in the high byte of words[2] is not read back: packConnection derives it again
    // from slot a.
    out = packConnection(highByte(words[5]), lowByte(words[5]), extra, flag, b, lowByte(words[2]),
                         a, words[6], words[7]);
    return true;
}

int readConnectionRecords(const int16_t* words, int count, ConnectionEntry* out,
                          int capacity) noexcept
{
    int kept = 0;
    // A rejected record leaves kept alone, so the next good one takes its place and out has no
    // gaps.
    for (int i = 0; i < count && kept < capacity; ++i)
        if (readConnectionRecord(words + i * kConnectionRecordWords, out[kept]))
            ++kept;
    return kept;
}
} // namespace meridan
