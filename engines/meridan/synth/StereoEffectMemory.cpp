#include "engines/meridan/synth/StereoEffectMemory.h"

namespace meridan
{
StereoEffectStore::StereoEffectStore()
{
    for (int i = 0; i < kBanks; ++i)
    {
        // Default-initialised on purpose: the lines are read only where written.
        memory[static_cast<size_t>(i)].reset(new double[StereoEffectBank::kSamples]);
        banks[static_cast<size_t>(i)].samples = memory[static_cast<size_t>(i)].get();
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
