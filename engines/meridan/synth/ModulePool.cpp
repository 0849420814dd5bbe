/*
 * Fills the set with its pools; the array position is the index that pool() takes, and the sizes
 * must match kCapacities.
 */
#include "engines/meridan/synth/ModulePool.h"

#include "engines/meridan/synth/VoiceEffects.h"

namespace meridan
{
void createModulePools(std::array<std::unique_ptr<ModulePoolBase>, ModulePoolSet::kNumPools>& set)
{
    // Assigning destroys a pool already in the entry, with its slots, so states still taken from
    // it would dangle.
    set[0] = std::make_unique<ModulePool<VoiceModuleWrapperA, 64>>();
    set[1] = std::make_unique<ModulePool<VoiceModuleWrapperA, 170>>();
    set[2] = std::make_unique<ModulePool<VoiceModuleWrapperA, 170>>();
    set[3] = std::make_unique<ModulePool<VoiceModuleWrapperA, 170>>();
    set[4] = std::make_unique<ModulePool<VoiceModuleWrapperA, 170>>();
    set[5] = std::make_unique<ModulePool<VoiceModuleWrapperE, 68>>();
    set[6] = std::make_unique<ModulePool<VoiceModuleWrapperA, 5>>();
}

ModulePoolSet::ModulePoolSet()
{
    createModulePools(pools);
}
} // namespace meridan
