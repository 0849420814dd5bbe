#include "engines/meridan/synth/StereoEffectMemory.h"

#include <new>

namespace meridan
{
StereoEffectStore::StereoEffectStore()
{
    for (int i = 0; i < kBanks; ++i)
    {
        // Pages straight from the system, untouched until a line is written: a bank of 11 MB
        // from the heap made each instance's start grow and trim the heap, and a bank nothing
        // used could stay resident. Without the memory the kernel cannot be made, as before.
        auto& bank = memory[static_cast<size_t>(i)];
        if (!bank.allocate(StereoEffectBank::kSamples))
            throw std::bad_alloc();
        banks[static_cast<size_t>(i)].samples = bank.get();
    }
}

StereoEffectBank* StereoEffectStore::acquire(const void* owner) noexcept
{
    if (owner == nullptr)
        return nullptr;
    StereoEffectBank* free = nullptr;
    for (auto& b : banks)
    {
        if (b.owner == owner)
            return &b;
        if (b.owner == nullptr && free == nullptr)
            free = &b;
    }
    if (free != nullptr)
        free->owner = owner;
    return free;
}

void StereoEffectStore::release(const void* owner) noexcept
{
    if (owner == nullptr)
        return;
    for (auto& b : banks)
        if (b.owner == owner)
            b.owner = nullptr;
}

int StereoEffectStore::freeCount() const noexcept
{
    int n = 0;
    for (const auto& b : banks)
        n += b.owner == nullptr ? 1 : 0;
    return n;
}
} // namespace meridan
