#pragma once
// One model's factory list as kept in the tree (factory/<model>/presets.txt):
//
//   # comment
//   bank <name>
//   sub <name>
//   preset <Name> <type> <characteristic[,characteristic...]> <KEY value ...>
//   cpu <class>
//   range <step>
//
// "cpu" follows its preset: the class the player's list shows in its CPU column, as
// bench/factory measures it (1 up to 1% of one core for a held sixteen-note chord, one more
// for each doubling). A preset without one shows the column's default.
//
// "range" gives every preset of the list the wheel's pitch-bend range, as the engine counts
// its steps (the player hands it to the engine as the preset's range setting on selection).
//
// Names are single words, as the store's name files hold one word. The store folders under
// factory/<model>/save are laid out from the same list (make-factory-tree.sh), so position i
// of the list is folder P<bank>/B<sub>/I<preset>.
#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <vector>

struct FactoryPreset
{
    int32_t bank = 0;
    int32_t subBank = 0;
    int32_t preset = 0;      // inside its sub-bank
    int32_t indexInBank = 0; // across the bank's sub-banks in order
    juce::String name;
    juce::String type;
    juce::StringArray characteristics;
    juce::StringArray parameterWords; // key, value, key, value ...
    juce::String cpuClass;            // empty: none measured
};

class FactoryList
{
public:
    // False with a message for a malformed line, an unknown type or characteristic, a
    // preset before its bank and sub-bank, or a CPU class before any preset.
    bool read(const juce::File& file, juce::String& error);
    bool parse(const juce::String& text, juce::String& error);

    // The player's "PresetList" element listing every preset under the given engine name.
    std::unique_ptr<juce::XmlElement> toPresetList(const juce::String& instrumentName,
                                                   const juce::String& identityPrefix) const;

    std::vector<FactoryPreset> presets;
    juce::StringArray bankNames;
    juce::String bendRangeStep; // empty: the presets keep the engine's own range
};
