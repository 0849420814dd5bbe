/*
 * Lists the multis and makes them findable by what their programs are as well as by their own
 * attributes. The constructor fills the attribute table and scans with it; category queries append
 * the program manager's answers to the multis' own. Searches join the two in two places:
 * rebuildIndex files program values under a multi's identifier, while getPresetIdsFor finds
 * matching programs and goes back to the multis through the two reference attributes. Both leave
 * out the lower program of a Whole multi.
 */
#include "engines/meridan/plugin/MeridanMultiManager.h"

namespace meridan
{
MeridanMultiManager::MeridanMultiManager(const VelmoraFindFolder& folder,
                                         MeridanProgramManager& programs)
    : VelmoraPresetManager(kKind, folder)
    , programManager(programs)
{
    PresetAttributeTable keys;
    keys.addKey("Project", 14, 0);
    keys.addKey(kMode, 12, PresetAttributeTable::kNoColumn);
    keys.addValues(kMode, {"Whole", "Dual", "Split"});
    keys.addKey("Type", 4, 1);
    keys.addValues("Type", MeridanProgramManager::programTypes());
    keys.addKey("Characteristics", 5, PresetAttributeTable::kNoColumn);
    keys.addValues("Characteristics", MeridanProgramManager::programCharacteristics());
    // The references are table keys so that rebuildIndex indexes them too; getPresetIdsFor depends
    // on that to get from a program to the multis playing it.
    keys.addKey(kUpperProgram, 10, PresetAttributeTable::kNoColumn);
    keys.addKey(kLowerProgram, 10, PresetAttributeTable::kNoColumn);
    scanPresets("MeridanMulti", ".mdm", keys, "New_Patch");
    setValuesIgnoreCase(true);
}

void MeridanMultiManager::getCategoryKeys(juce::StringArray& keys)
{
    VelmoraPresetManager::getCategoryKeys(keys);
    programManager.getCategoryKeys(keys);
}

void MeridanMultiManager::getCategoryValues(const juce::String& key, juce::StringArray& values)
{
    VelmoraPresetManager::getCategoryValues(key, values);
    if (key != VelmoraPreset::kFactUser)
        programManager.getCategoryValues(key, values);
}

VelmoraPreset* MeridanMultiManager::getDefaultPreset()
{
    // Looked up first, so once the default multi has been added, later calls return the same one.
    if (auto* multi = findPreset(kDefaultId))
        return multi;
    auto multi = createDefaultPreset();
    const auto programId = programManager.getDefaultPreset()->getPresetId();
    multi->setAttribute(kLowerProgram, programId, true);
    multi->setAttribute(kUpperProgram, programId, true);
    multi->setAttribute(kMode, kWhole, true);
    return addPreset(std::move(multi), true);
}

void MeridanMultiManager::rebuildIndex()
{
    auto& multiIndex = getIndex();
    multiIndex.clear();
    const auto keys = getTable().getKeys();
    // Default-program look-ups below may add to the program manager, never to this list.
    for (const auto& [id, multi] : getListedPresets())
    {
        for (const auto& key : keys)
        {
            // A single-valued key files the multi's own value alone. A program's value for such a
            // key is matched later, in getPresetIdsFor.
            if (!isMultiValued(key))
            {
                if (const auto v = multi->getAttribute(key); v.isNotEmpty())
                    multiIndex[key].emplace(v, id);
                continue;
            }
            juce::StringArray values;
            multi->getAttributeValues(key, values);
            programManager.getPreset(multi->getAttribute(kUpperProgram))
                ->getAttributeValues(key, values);
            if (multi->getAttribute(kMode) != kWhole)
                programManager.getPreset(multi->getAttribute(kLowerProgram))
                    ->getAttributeValues(key, values);
            for (const auto& v : values)
                if (v.isNotEmpty())
                    multiIndex[key].emplace(v, id);
        }
    }
    setIndexClean();
}

void MeridanMultiManager::getPresetIdsFor(const juce::String& key, const juce::String& value,
                                          std::set<juce::String>& identifiers)
{
    VelmoraPresetManager::getPresetIdsFor(key, value, identifiers);
    if (key == VelmoraPreset::kFactUser)
        return;
    // The programs are asked for directly below, so a stale program index would miss multis here.
    if (programManager.isIndexStale())
        programManager.rebuildIndex();
    std::set<juce::String> programs;
    programManager.getPresetIdsFor(key, value, programs);
    if (programs.empty())
        return;
    // Gathered once, to drop multis whose lower part is silent.
    std::set<juce::String> whole;
    VelmoraPresetManager::getPresetIdsFor(kMode, kWhole, whole);
    for (const auto& program : programs)
    {
        // A Whole multi with upper A and lower B is found by A's values but not by B's; in Dual it
        // is found by both, and the set keeps it once.
        VelmoraPresetManager::getPresetIdsFor(kUpperProgram, program, identifiers);
        std::set<juce::String> lower;
        VelmoraPresetManager::getPresetIdsFor(kLowerProgram, program, lower);
        for (const auto& multi : lower)
            if (whole.count(multi) == 0)
                identifiers.insert(multi);
    }
}
} // namespace meridan
