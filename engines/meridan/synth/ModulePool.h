#pragma once

// The seven fixed pools that every module state comes from. A pool is built once with the
// kernel and never resized; allocate and release are constant-time operations on one link
// word per slot, and the free list is last-in, first-out.
//
// Link word of a slot: bits 0-14 next free slot (0x7FFF ends the list), bits 15-29 the
// slot's own index, bit 30 the free flag, bit 31 always 0.
//
// Threads: the audio thread only (and the kernel's construction before it).

#include "engines/meridan/synth/ModuleState.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace meridan
{
class ModulePoolBase
{
public:
    virtual ~ModulePoolBase() = default;
    // Puts the slot of this storage back on the free list; returns its link word. A slot
    // already free (or storage of another pool) changes nothing.
    virtual uint32_t release(ModuleState* storage) noexcept = 0;
    // A free slot's storage, or null when none is free.
    virtual ModuleState* allocate() noexcept = 0;
    virtual int capacity() const noexcept = 0;

    int32_t freeHead() const noexcept { return head; }

protected:
    int32_t head = 0;
};

namespace LinkBits
{
inline constexpr uint32_t nextMask = 0x7FFFu;
inline constexpr uint32_t endOfList = 0x7FFFu;
inline constexpr int ownShift = 15;
inline constexpr uint32_t ownMask = 0x7FFFu << ownShift;
inline constexpr uint32_t freeFlag = 1u << 30;
inline constexpr uint32_t topBits = 3u << 30;
} // namespace LinkBits

// T is the stored module state (the union of the states of the kinds that share the pool).
template <typename T, int N>
class ModulePool final : public ModulePoolBase
{
    static_assert(N > 0 && N < 0x7FFF, "slot count fits the link word");

public:
    ModulePool() noexcept
    {
        for (int i = 0; i < N; ++i)
        {
            // Kinds that keep state across uses of a slot tell a first use by a marker in
            // their private state: it must not start as whatever the memory held before.
            slots[static_cast<size_t>(i)].state.dsp = ModuleDsp{};
            const uint32_t next = i + 1 < N ? static_cast<uint32_t>(i + 1) : LinkBits::endOfList;
            slots[static_cast<size_t>(i)].link =
                (static_cast<uint32_t>(i + 0x8000) << LinkBits::ownShift) | next;
        }
        head = 0;
    }

    ModuleState* allocate() noexcept override
    {
        if (head < 0)
            return nullptr;
        Slot& s = slots[static_cast<size_t>(head)];
        const uint32_t next = s.link & LinkBits::nextMask;
        head = next == LinkBits::endOfList ? -1 : static_cast<int32_t>(next);
        s.link &= ~LinkBits::topBits;
        return &s.state;
    }

    uint32_t release(ModuleState* storage) noexcept override
    {
        const int index = indexOf(storage);
        if (index < 0)
            return 0;
        Slot& s = slots[static_cast<size_t>(index)];
        if ((s.link & LinkBits::topBits) != 0)
            return s.link;
        s.link = (s.link & LinkBits::ownMask) | (static_cast<uint32_t>(head) & LinkBits::nextMask) |
                 LinkBits::freeFlag;
        head = index;
        return s.link;
    }

    int capacity() const noexcept override { return N; }

    // The slot index of this storage, or -1 when it is not one of this pool's slots.
    // Constant time: the storage's address names its slot.
    int indexOf(const ModuleState* storage) const noexcept
    {
        const auto address = reinterpret_cast<std::uintptr_t>(storage);
        const auto first = reinterpret_cast<std::uintptr_t>(&slots[0]);
        if (storage == nullptr || address < first)
            return -1;
        const std::uintptr_t offset = address - first;
        const std::uintptr_t index = offset / sizeof(Slot);
        if (index >= static_cast<std::uintptr_t>(N) ||
            static_cast<const ModuleState*>(&slots[index].state) != storage)
            return -1;
        return static_cast<int>(index);
    }

private:
    struct Slot
    {
        T state;
        uint32_t link = 0;
    };
    std::array<Slot, static_cast<size_t>(N)> slots;
};

// The states that share a pool. The kinds built so far keep their state in ModuleState
// itself; kinds with large private state (delay lines) extend these as they arrive.
struct VoiceModuleWrapperA : ModuleState
{
};

class ModulePoolSet
{
public:
    static constexpr int kNumPools = 7;
    static constexpr std::array<int, kNumPools> kCapacities{64, 170, 170, 170, 170, 68, 5};

    ModulePoolSet();

    // Null for an index outside 0-6 (kNoPool among them).
    ModulePoolBase* pool(int index) const noexcept
    {
        return index >= 0 && index < kNumPools ? pools[static_cast<size_t>(index)].get() : nullptr;
    }

private:
    std::array<std::unique_ptr<ModulePoolBase>, kNumPools> pools;
};

// Builds the seven pools in their fixed order into the set (its constructor calls this).
void createModulePools(std::array<std::unique_ptr<ModulePoolBase>, ModulePoolSet::kNumPools>& set);
} // namespace meridan
