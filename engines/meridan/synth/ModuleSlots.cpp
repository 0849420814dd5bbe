/*
 * Translates between a module's (instance, group, kind) triple and its slot number, and answers
 * per-slot and per-kind questions from constant tables. The slot table is the base: a row's index
 * is its slot number. Short per-group lists give the first slot of each kind, and the instance is
 * added to reach the others. The numbers in those lists are written by hand, so moving a row means
 * updating them too.
 */
#include "engines/meridan/synth/ModuleSlots.h"

#include <array>
#include <cstddef>

namespace meridan
{
namespace
{
struct SlotRow
{
    int8_t group;
    int8_t kind;
    int8_t instance;
    int16_t recordLength;
    int16_t inputBase; // -1: no input ports
    int8_t inputCount;
};

// Input ports are numbered in one unbroken run over the rows: each base is the previous base plus
// its count. Slot 2 starts at 1 with 6 ports, so slot 3 starts at 7; the last run, 191 plus 10,
// ends at kNumInputPorts (201).
constexpr std::array<SlotRow, kNumSlots> kSlots{{
    {0, 1, 0, 6, -1, 0},     {0, 2, 0, 39, 0, 1},    {0, 3, 0, 20, 1, 6},    {0, 3, 1, 20, 7, 6},
    {0, 4, 0, 18, 13, 4},    {0, 4, 1, 18, 17, 4},   {0, 6, 0, 22, 21, 9},   {0, 6, 1, 22, 30, 9},
    {0, 7, 0, 11, 39, 7},    {0, 9, 0, 12, 46, 5},   {0, 13, 0, 18, 51, 6},  {0, 13, 1, 18, 57, 6},
    {0, 24, 0, 20, 63, 6},   {0, 24, 1, 20, 69, 6},  {0, 32, 0, 19, 75, 4},  {0, 32, 1, 19, 79, 4},
    {0, 34, 0, 25, 83, 12},  {0, 34, 1, 25, 95, 12}, {0, 38, 0, 20, 107, 6}, {0, 38, 1, 20, 113, 6},
    {1, 1, 0, 6, -1, 0},     {1, 1, 1, 6, -1, 0},    {1, 1, 2, 6, -1, 0},    {1, 8, 0, 19, 119, 6},
    {1, 41, 0, 417, 125, 2}, {1, 42, 0, 23, 127, 5}, {1, 44, 0, 17, -1, 0},  {1, 45, 0, 24, -1, 0},
    {1, 50, 0, 0, -1, 0},    {1, 59, 0, 12, 132, 2}, {1, 59, 1, 12, 134, 2}, {1, 62, 0, 3, 136, 1},
    {2, 1, 0, 0, -1, 0},     {2, 46, 0, 0, 137, 12}, {2, 48, 0, 0, 149, 22}, {2, 49, 0, 0, 171, 10},
    {2, 49, 1, 0, 181, 10},  {2, 49, 2, 0, 191, 10}, {2, 50, 0, 0, -1, 0},   {2, 58, 0, 0, -1, 0},
    {2, 61, 0, 0, -1, 0},
}};

struct FirstSlot
{
    int8_t kind;
    int8_t slot;
};

constexpr FirstSlot kVoiceList[] = {{1, 0}, {2, 1},   {3, 2},   {4, 4},   {6, 6},   {7, 8},
                                    {9, 9}, {13, 10}, {24, 12}, {32, 14}, {34, 16}, {38, 18}};
constexpr FirstSlot kPartList[] = {{1, 20},  {8, 23},  {41, 24}, {42, 25}, {44, 26},
                                   {45, 27}, {50, 28}, {59, 29}, {62, 31}};
constexpr FirstSlot kGlobalList[] = {{1, 32},  {46, 33}, {48, 34}, {49, 35},
                                     {50, 38}, {58, 39}, {61, 40}};

// Pool of every kind; 255 for kinds without a module state.
constexpr std::array<uint8_t, kNumKinds> kKindPools = []
{
    std::array<uint8_t, kNumKinds> p{};
    // Pool 1 is the default, so a kind named in none of the lists below, such as 9 or 59, lands
    // there.
    for (auto& v : p)
        v = 1;
    p[3] = 0;
    for (int k : {6, 7, 18})
        p[static_cast<size_t>(k)] = 2;
    for (int k : {8, 12, 13, 14, 15, 34, 35, 41, 42, 44})
        p[static_cast<size_t>(k)] = 3;
    for (int k : {4, 5, 11})
        p[static_cast<size_t>(k)] = 4;
    for (int k : {24, 25, 26, 27})
        p[static_cast<size_t>(k)] = 5;
    for (int k : {28, 29})
        p[static_cast<size_t>(k)] = 6;
    for (int k : {45, 50, 51, 52, 55, 56, 57, 61, 62})
        p[static_cast<size_t>(k)] = kNoPool;
    return p;
}();

// Works only while all instances of a kind in a group sit in adjacent rows, in instance order.
template <size_t N>
int lookup(const FirstSlot (&list)[N], int instance, int kind) noexcept
{
    for (const auto& entry : list)
    {
        if (entry.kind != kind)
            continue;
        const int slot = entry.slot + instance;
        if (instance < 0 || slot >= kNumSlots)
            return -1;
        // Catches a step past the last instance: kind 3 in the voice list starts at slot 2, so
        // instance 1 gives slot 3, but instance 2 reaches slot 4, which holds kind 4, and yields
        // -1.
        return kSlots[static_cast<size_t>(slot)].kind == kind ? slot : -1;
    }
    return -1;
}

// Must come before the cast to size_t, which would turn a negative slot into a huge index.
bool validSlot(int slot) noexcept
{
    return slot >= 0 && slot < kNumSlots;
}
} // namespace

int findModuleSlot(int instance, int group, int kind) noexcept
{
    if (group == kGroupVoice)
        return lookup(kVoiceList, instance, kind);
    if (group == kGroupPart)
        return lookup(kPartList, instance, kind);
    if (group > kGroupPart)
        return lookup(kGlobalList, instance, kind);
    // Only negative groups get here.
    return -1;
}

int slotKind(int slot) noexcept
{
    return validSlot(slot) ? kSlots[static_cast<size_t>(slot)].kind : -1;
}

int slotInstance(int slot) noexcept
{
    return validSlot(slot) ? kSlots[static_cast<size_t>(slot)].instance : -1;
}

int slotGroup(int slot) noexcept
{
    return validSlot(slot) ? kSlots[static_cast<size_t>(slot)].group : -1;
}

// A result of 0 is ambiguous: slot 28 is valid and also gives 0.
int slotRecordLength(int slot) noexcept
{
    return validSlot(slot) ? kSlots[static_cast<size_t>(slot)].recordLength : 0;
}

int slotInputBase(int slot) noexcept
{
    return validSlot(slot) ? kSlots[static_cast<size_t>(slot)].inputBase : -1;
}

int slotInputCount(int slot) noexcept
{
    return validSlot(slot) ? kSlots[static_cast<size_t>(slot)].inputCount : 0;
}

uint8_t kindPool(int kind) noexcept
{
    if (kind < 0 || kind >= kNumKinds)
        return kNoPool;
    return kKindPools[static_cast<size_t>(kind)];
}
} // namespace meridan
