/*
 * Builds the kernel's command messages as runs of 16-bit words. Each constructor first gives the
 * base a capacity, in units of two words, that covers what it is about to append, then appends the
 * command word, the address words and the payload in order. The base picks inline or heap storage
 * once and never grows it, so a constructor that appends more words must raise its capacity as
 * well.
 */
#include "engines/meridan/synth/KernelMessages.h"

#include "engines/meridan/synth/ModuleSlots.h"

#include <algorithm>
#include <cstddef>

namespace meridan
{
KernelMessageBase::KernelMessageBase(int capacity)
    : capacityUnits(std::max(capacity, 1))
{
    const auto words = static_cast<size_t>(capacityUnits) * 2;
    // Up to 256 units (512 words) stay inline. The inline array has no initialiser, so the part in
    // use is cleared here; make_unique clears the heap array itself.
    if (words <= inlineWords.size())
    {
        buffer = inlineWords.data();
        std::fill_n(buffer, words, int16_t{0});
        return;
    }
    heapWords = std::make_unique<int16_t[]>(words);
    buffer = heapWords.get();
}

KernelMessageBase::KernelMessageBase(int target, int opcode)
    : KernelMessageBase(1)
{
    append(commandWord(target, opcode));
}

void KernelMessageBase::append(int16_t w) noexcept
{
    // A word past the capacity is dropped without a sign, so length() can fall short of what was
    // appended.
    if (used < capacityUnits * 2)
        buffer[static_cast<size_t>(used++)] = w;
}

void KernelMessageBase::appendConnection(const ConnectionEntry& entry) noexcept
{
    int16_t record[kConnectionRecordWords];
    writeConnectionRecord(entry, record);
    for (const int16_t w : record)
        append(w);
}

KernelMessageSetParam::KernelMessageSetParam(int slot, int part, int parameter, int16_t value)
    : KernelMessageBase(2)
{
    append(commandWord(part, Opcode::setParameter));
    append(commandWord(slotKind(slot), slotGroup(slot)));
    append(commandWord(parameter, slotInstance(slot)));
    append(value);
}

KernelMessageConnAmount::KernelMessageConnAmount(int part, int index, int16_t amount)
    : KernelMessageBase(2)
{
    append(commandWord(part, Opcode::connectionAmount));
    append(commandWord(index, 0));
    append(amount);
}

// Four words precede the values, so the capacity is (n + 4) / 2 rounded up. The base is built
// before the body runs, hence the clamp in both places. With n = 251 the length byte n + 4 is 255.
KernelMessagePresetChunk::KernelMessagePresetChunk(int n, int part, int slot, const int16_t* values)
    : KernelMessageBase((std::clamp(n, 0, 251) + 5) / 2)
{
    // The length travels in a byte: at most 251 values.
    n = std::clamp(n, 0, 251);
    append(commandWord(part, Opcode::parameterBlock));
    append(commandWord(slotKind(slot), slotGroup(slot)));
    append(commandWord(n + 4, slotInstance(slot)));
    append(1);
    for (int i = 0; i < n; ++i)
        append(values[i]);
}

// The short form needs L words and the wide form L + 1; (L + 2) / 2 units hold either. L = 417
// gives 209 units, or 418 words.
KernelMessagePresetChunk::KernelMessagePresetChunk(int part, int slot, const int16_t* record)
    : KernelMessageBase((std::max(static_cast<int>(record[2]), 3) + 2) / 2)
{
    const int length = std::max(static_cast<int>(record[2]), 3);
    const bool wide = length > kMaxShortLength;
    append(commandWord(part, Opcode::parameterBlock));
    append(commandWord(slotKind(slot), slotGroup(slot)));
    append(commandWord(wide ? 0 : length, slotInstance(slot)));
    if (wide)
        append(static_cast<int16_t>(length + 1));
    for (int i = 3; i < length; ++i)
        append(record[i]);
}

// The capacity of 8 x count + 8 words covers the largest case, chunk 0, which has seven words
// before its entries.
KernelMessageConnChunk::KernelMessageConnChunk(int chunk, int part,
                                               const ConnectionEntry* connections, int count,
                                               bool last)
    : KernelMessageBase((8 * std::clamp(count, 0, kMaxConnections) + 8) / 2)
{
    count = std::clamp(count, 0, kMaxConnections);
    append(commandWord(part, Opcode::parameterBlock));
    append(0x3201);
    append(commandWord(8 * count + 7, 0));
    append(commandWord(chunk, last ? 1 : 0));
    if (chunk == 0)
    {
        append(0x01A0);
        append(0x0032);
        append(static_cast<int16_t>(8 * count + 3));
    }
    for (int i = 0; i < count; ++i)
        appendConnection(connections[i]);
}

KernelMessageConnAdd::KernelMessageConnAdd(int part, int index, const ConnectionEntry& entry)
    : KernelMessageBase(5)
{
    append(commandWord(part, Opcode::insertConnection));
    append(commandWord(index, 0));
    appendConnection(entry);
}

KernelMessageConnReplace::KernelMessageConnReplace(int part, int index,
                                                   const ConnectionEntry& entry)
    : KernelMessageBase(5)
{
    append(commandWord(part, Opcode::replaceConnection));
    append(commandWord(index, 0));
    appendConnection(entry);
}

KernelMessageConnRemove::KernelMessageConnRemove(int part, int index)
    : KernelMessageBase(1)
{
    append(commandWord(part, Opcode::removeConnection));
    append(commandWord(index, 0));
}

KernelMessageAllNotesOff::KernelMessageAllNotesOff(int part)
    : KernelMessageBase(2)
{
    // The high byte is a MIDI control change status with the part as its channel, not a command
    // target; controller 123 is all notes off.
    append(commandWord(0xB0 | part, Opcode::midiEvent));
    append(123);
}
} // namespace meridan
