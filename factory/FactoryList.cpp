/*
 * Reads a factory list line by line into presets and turns them into the player's XML. parse keeps
 * running bank, sub-bank and preset counters, so the order of lines decides where a preset lands,
 * and cpu and knob lines act on the preset read last. Knob changes stay with their preset as
 * pairs; mapOf lays them over the list's map when a line is checked and again when toPresetList
 * writes the entry.
 */
#include "factory/FactoryList.h"

#include "player/presets/PresetVocabulary.h"

#include <algorithm>

namespace
{
// The search starts at 1, so a word found only at entry 0 counts as unknown.
bool inTable(const juce::String& word, const juce::String* table, int count)
{
    for (int i = 1; i < count; ++i)
        if (table[i] == word)
            return true;
    return false;
}
} // namespace

// The map is cleared first and filled in place, so after a failure it may hold the parameters read
// before the bad word; callers go by the result.
bool parsePerformanceMap(const juce::StringArray& words, int from, std::vector<int32_t>& map)
{
    map.clear();
    if (words.size() - from != kPerformanceParameters)
        return false;
    for (int i = from; i < words.size(); ++i)
    {
        if (!words[i].containsOnly("0123456789"))
            return false;
        const int32_t parameter = words[i].getIntValue();
        if (std::find(map.begin(), map.end(), parameter) != map.end())
            return false;
        map.push_back(parameter);
    }
    return true;
}

int performanceIndexOf(const juce::String& name)
{
    for (int i = 0; i < kPerformanceParameters; ++i)
        if (name == kPerformanceNames[i])
            return i;
    return -1;
}

// Duplicates are looked for after all knobs are in place, so two knobs may exchange parameters in
// one call. The knob index is used unchecked and must lie in 0..16, as performanceIndexOf gives
// it.
std::vector<int32_t> withKnobs(std::vector<int32_t> map,
                               const std::vector<std::pair<int, int32_t>>& knobs)
{
    if (map.size() != static_cast<size_t>(kPerformanceParameters))
        return {};
    for (const auto& [knob, engineParameter] : knobs)
        map[static_cast<size_t>(knob)] = engineParameter;
    for (auto p = map.begin(); p != map.end(); ++p)
        if (std::find(p + 1, map.end(), *p) != map.end())
            return {};
    return map;
}

void addPerformanceMap(juce::XmlElement& preset, const std::vector<int32_t>& map)
{
    for (size_t i = 0; i < map.size(); ++i)
    {
        auto* entry = preset.createNewChildElement("Parameter");
        entry->setAttribute("param1", static_cast<int>(i));
        entry->setAttribute("param2", map[i]);
    }
}

bool FactoryList::read(const juce::File& file, juce::String& error)
{
    if (!file.existsAsFile())
    {
        error = "missing list";
        return false;
    }
    return parse(file.loadFileAsString(), error);
}

// Earlier contents are dropped first, and a failed parse leaves what was read up to the bad line.
// Example: a bank whose first sub holds two presets and whose second holds one gives that last
// preset subBank 1, preset 0 and indexInBank 2.
bool FactoryList::parse(const juce::String& text, juce::String& error)
{
    presets.clear();
    bankNames.clear();
    bendRangeStep.clear();
    performanceMap.clear();
    int32_t subBank = -1;
    int32_t preset = 0;
    int32_t indexInBank = 0;
    juce::StringArray lines;
    lines.addLines(text);
    for (int n = 0; n < lines.size(); ++n)
    {
        juce::StringArray words;
        words.addTokens(lines[n], " \t", "");
        words.removeEmptyStrings();
        if (words.isEmpty() || words[0].startsWithChar('#'))
            continue;
        const auto where = "line " + juce::String(n + 1) + ": ";
        if (words[0] == "bank" && words.size() == 2)
        {
            bankNames.add(words[1]);
            // Back to -1, so a preset is refused until the new bank has its own sub line.
            subBank = -1;
            indexInBank = 0;
        }
        else if (words[0] == "range" && words.size() == 2 && words[1].containsOnly("0123456789"))
        {
            bendRangeStep = words[1];
        }
        else if (words[0] == "cpu" && words.size() == 2 && words[1].containsOnly("0123456789") &&
                 !presets.empty())
        {
            presets.back().cpuClass = words[1];
        }
        else if (words[0] == "knob")
        {
            if (!addKnob(words, where, error))
                return false;
        }
        else if (words[0] == "map")
        {
            // Knob lines were checked against the map they followed.
            if (std::any_of(presets.begin(), presets.end(),
                            [](const FactoryPreset& p) { return !p.knobs.empty(); }))
            {
                error = where + "the list's map comes before its knob lines";
                return false;
            }
            if (!parsePerformanceMap(words, 1, performanceMap))
            {
                error = where + "a map names 17 engine parameters, each once";
                return false;
            }
        }
        else if (words[0] == "sub" && words.size() == 2 && !bankNames.isEmpty())
        {
            // Only the position is kept, not the sub-bank's name. indexInBank runs on, since it
            // counts across the whole bank.
            ++subBank;
            preset = 0;
        }
        else if (words[0] == "preset" && words.size() >= 4 && subBank >= 0)
        {
            FactoryPreset entry;
            entry.bank = bankNames.size() - 1;
            entry.subBank = subBank;
            entry.preset = preset++;
            entry.indexInBank = indexInBank++;
            entry.name = words[1];
            entry.type = words[2];
            entry.characteristics.addTokens(words[3], ",", "");
            for (int w = 4; w < words.size(); ++w)
                entry.parameterWords.add(words[w]);
            if (!inTable(entry.type, presetTypes, numPresetTypes))
            {
                error = where + "unknown type " + entry.type;
                return false;
            }
            for (const auto& c : entry.characteristics)
                if (!inTable(c, presetCharacteristics, numPresetCharacteristics))
                {
                    error = where + "unknown characteristic " + c;
                    return false;
                }
            // The words after the characteristics are checked for pairing only; their keys and
            // values are stored as they stand.
            if (entry.parameterWords.size() % 2 != 0)
            {
                error = where + "a key without its value";
                return false;
            }
            presets.push_back(std::move(entry));
        }
        else
        {
            // A known word in the wrong place or with the wrong number of words ends here too,
            // such as a cpu line before the first preset.
            error = where + "not a bank, sub, preset, cpu, range, map or knob line";
            return false;
        }
    }
    return true;
}

// Each line is tested together with the preset's earlier ones, so the map must be free of
// duplicates after every line. With Cutoff on 5 and Resonance on 7, "knob Cutoff 7" fails at once
// unless an earlier line has moved Resonance elsewhere.
bool FactoryList::addKnob(const juce::StringArray& words, const juce::String& where,
                          juce::String& error)
{
    if (presets.empty() || performanceMap.empty())
    {
        error = where + "a knob line follows its preset and the list's map";
        return false;
    }
    const int knob = words.size() == 3 ? performanceIndexOf(words[1]) : -1;
    if (knob < 0 || words[2].isEmpty() || !words[2].containsOnly("0123456789"))
    {
        error = where + "a knob line names a performance parameter and an engine parameter";
        return false;
    }
    auto& preset = presets.back();
    preset.knobs.emplace_back(knob, words[2].getIntValue());
    // The list's map is known to be filled here, so an empty result can only mean a duplicate.
    if (mapOf(preset).empty())
    {
        error = where + preset.name + " would move an engine parameter with two knobs";
        return false;
    }
    return true;
}

std::vector<int32_t> FactoryList::mapOf(const FactoryPreset& preset) const
{
    return preset.knobs.empty() ? performanceMap : withKnobs(performanceMap, preset.knobs);
}

// Entries keep the order of presets, which the engine F tool relies on when it pairs them with its
// multis by position. The underscore in "ids" keeps bank 1, index 12 ("F1_12") apart from bank 11,
// index 2 ("F11_2").
std::unique_ptr<juce::XmlElement>
FactoryList::toPresetList(const juce::String& instrumentName,
                          const juce::String& identityPrefix) const
{
    auto root = std::make_unique<juce::XmlElement>("PresetList");
    for (const auto& entry : presets)
    {
        auto* element = root->createNewChildElement("Preset");
        auto* id = element->createNewChildElement("PresetId");
        id->setAttribute("id1", entry.indexInBank);
        id->setAttribute("id2", entry.bank);
        id->setAttribute("idj", "");
        // The default identity "F<id2><id1>" would be shared by both engine E models, and the
        // preset manager holds every engine's presets under one identity space.
        id->setAttribute("ids", identityPrefix + "F" + juce::String(entry.bank) + "_" +
                                    juce::String(entry.indexInBank));
        // Each value gets an element of its own: a second characteristic set on the same element
        // would replace the first, as both use one key.
        const auto addAttribute = [element](const juce::String& key, const juce::String& value)
        { element->createNewChildElement("PresetAttributes")->setAttribute(key, value); };
        addAttribute(presetAttributeKeys[instrumentNameKey], instrumentName);
        addAttribute(presetAttributeKeys[presetTypeKey], entry.type);
        for (const auto& c : entry.characteristics)
            addAttribute(presetAttributeKeys[presetCatKey], c);
        addAttribute(presetAttributeKeys[presetNameKey], entry.name);
        addAttribute(presetAttributeKeys[presetAuthorKey], "Wavorium");
        if (bendRangeStep.isNotEmpty())
            addAttribute(presetAttributeKeys[presetRangeKey], bendRangeStep);
        if (entry.cpuClass.isNotEmpty())
            addAttribute(presetAttributeKeys[cpuUsageKey], entry.cpuClass);
        // With neither a map nor knobs this adds nothing, and the engine's default map stays in
        // force.
        addPerformanceMap(*element, mapOf(entry));
    }
    return root;
}
