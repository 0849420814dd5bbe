#pragma once

// A connection entry (routing word, Q14 amount, curve selector) and its eight-word stream
// form, which names modules by scope, kind and instance rather than by slot.
//
// Routing word: bits 0-1 group of module A (the destination, from the slot table), bit 2 a
// flag carried to and from streams, bits 3-9 module B (source slot), 10-13 port B, 14-16
// extra, 17-23 module A (destination slot), 24-27 port A, 28-31 connection type.
//
// Pure routines; any thread.

#include <cstdint>

namespace meridan
{
struct ConnectionEntry
{
    uint32_t routing = 0;
    int16_t amount = 0;
    int16_t curve = 0;
    // The amount after its curve and range (shapedAmountOf), with the amount and curve it was
    // worked out from: modules read it every block, while amounts change only on an edit.
    // Whatever writes amount or curve leaves it stale, and the next read redoes it. Zero
    // amount and curve shape to +0, so a new entry starts valid.
    mutable uint32_t shapedFrom = 0;
    mutable float shaped = 0.0f;

    int groupA() const noexcept { return static_cast<int>(routing & 0x3u); }
    int flag() const noexcept { return static_cast<int>((routing >> 2) & 0x1u); }
    int moduleB() const noexcept { return static_cast<int>((routing >> 3) & 0x7Fu); }
    int portB() const noexcept { return static_cast<int>((routing >> 10) & 0xFu); }
    int extra() const noexcept { return static_cast<int>((routing >> 14) & 0x7u); }
    int moduleA() const noexcept { return static_cast<int>((routing >> 17) & 0x7Fu); }
    int portA() const noexcept { return static_cast<int>((routing >> 24) & 0xFu); }
    int type() const noexcept { return static_cast<int>((routing >> 28) & 0xFu); }
    // The amount and curve as one word, the key of the shaped amount.
    uint32_t amountAndCurve() const noexcept
    {
        return static_cast<uint32_t>(static_cast<uint16_t>(amount)) |
               static_cast<uint32_t>(static_cast<uint16_t>(curve)) << 16;
    }

    // Ascending order of lists: group(A) << 24 | moduleA << 16 | portA << 8 | type.
    uint32_t sortKey() const noexcept
    {
        return static_cast<uint32_t>(groupA()) << 24 | static_cast<uint32_t>(moduleA()) << 16 |
               static_cast<uint32_t>(portA()) << 8 | static_cast<uint32_t>(type());
    }
};
static_assert(sizeof(ConnectionEntry) == 16, "connection entry layout");

// Builds an entry; the group bits come from the slot table for module A.
ConnectionEntry packConnection(int type, int portA, int extra, int flag, int moduleB, int portB,
                               int moduleA, int16_t amount, int16_t curve) noexcept;

inline constexpr int kConnectionRecordWords = 8;

// Writes the eight-word record of an entry.
void writeConnectionRecord(const ConnectionEntry& entry, int16_t* words) noexcept;

// Reads one eight-word record; false (out untouched) when either module has no slot of
// that kind in the named scope.
bool readConnectionRecord(const int16_t* words, ConnectionEntry& out) noexcept;

// Reads count records into out, skipping those that name unknown modules; returns the
// entries kept (at most capacity).
int readConnectionRecords(const int16_t* words, int count, ConnectionEntry* out,
                          int capacity) noexcept;
} // namespace meridan
