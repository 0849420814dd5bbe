#include "engines/meridan/synth/ConnectionRecord.h"

#include "engines/meridan/synth/ModuleSlots.h"

namespace meridan
{
namespace
{
int16_t word(int high, int low) noexcept
{
    return static_cast<int16_t>(static_cast<uint16_t>(((high & 0xFF) << 8) | (low & 0xFF)));
}
int high(int16_t w) noexcept
{
    return (static_cast<uint16_t>(w) >> 8) & 0xFF;
}
int low(int16_t w) noexcept
{
    return static_cast<uint16_t>(w) & 0xFF;
}
} // namespace

ConnectionEntry packConnection(int type, int portA, int extra, int flag, int moduleB, int portB,
                               int moduleA, int16_t amount, int16_t curve) noexcept
{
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
    words[0] = word(slotGroup(b), static_cast<int>(e.routing & 0x4u));
    words[1] = word(slotInstance(b), slotKind(b));
    words[2] = word(static_cast<int>(e.routing & 0x3u), e.portB());
    words[3] = word(slotGroup(a), e.extra());
    words[4] = word(slotInstance(a), slotKind(a));
    words[5] = word(e.type(), e.portA());
    words[6] = e.amount;
    words[7] = e.curve;
}

bool readConnectionRecord(const int16_t* words, ConnectionEntry& out) noexcept
{
    const int b = findModuleSlot(high(words[1]), high(words[0]), low(words[1]));
    const int a = findModuleSlot(high(words[4]), high(words[3]), low(words[4]));
    if (a < 0 || b < 0)
        return false;
    const int flag = (low(words[0]) & 0x4) != 0 ? 1 : 0;
    const int extra = low(words[3]) & 0x7;
    out = packConnection(high(words[5]), low(words[5]), extra, flag, b, low(words[2]), a, words[6],
                         words[7]);
    return true;
}

int readConnectionRecords(const int16_t* words, int count, ConnectionEntry* out,
                          int capacity) noexcept
{
    int kept = 0;
    for (int i = 0; i < count && kept < capacity; ++i)
        if (readConnectionRecord(words + i * kConnectionRecordWords, out[kept]))
            ++kept;
    return kept;
}
} // namespace meridan
