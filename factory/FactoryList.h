#pragma once
// One model's factory list as kept in the tree (factory/<model>/presets.txt):
//
//   # comment
//   bank <name>
//   sub <name>
//   preset <Name> <type> <characteristic[,characteristic...]> <KEY value ...>
//   cpu <class>
//   range <step>
//   map <engine parameter> x 17
//   knob <performance parameter> <engine parameter>
//
// "cpu" follows its preset: the class the player's list shows in its CPU column, as
// bench/factory measures it (1 up to 1% of one core for a held sixteen-note chord, one more
// for each doubling). A preset without one shows the column's default.
//
// "range" gives every preset of the list the wheel's pitch-bend range, as the engine counts
// its steps (the player hands it to the engine as the preset's range setting on selection).
// "map" gives every preset of the list the engine parameter each of the player's 17
// performance parameters moves, in the player's order (level, cutoff, resonance, LFO rate and
// amount, key parameters 1-4, chorus, delay, attack, decay, sustain, release, modulation and
// pitch wheel); the player installs it on selection over the engine's default map.
//
// "knob" follows its preset, after the list's map: that preset's performance parameter (named
// as kPerformanceNames has it) moves the given engine parameter instead, for a sound where
// the list's choice is unheard (an LFO the sound does not use). A preset's map, with its knob
// lines, still names each engine parameter once.
//
// Names are single words, as the store's name files hold one word. The store folders under
// factory/<model>/save are laid out from the same list (make-factory-tree.sh), so position i
// of the list is folder P<bank>/B<sub>/I<preset>.
#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <utility>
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
    // Its "knob" lines: performance parameter, engine parameter.
    std::vector<std::pair<int, int32_t>> knobs;
};

inline constexpr int kPerformanceParameters = 17;
// The performance parameters as "knob" lines name them, in the player's order.
inline constexpr const char* kPerformanceNames[kPerformanceParameters] = {
    "Level",  "Cutoff",  "Resonance", "LFORate",  "LFOAmount", "Param1",
    "Param2", "Param3",  "Param4",    "Chorus",   "Delay",     "Attack",
    "Decay",  "Sustain", "Release",   "ModWheel", "PitchWheel"};

// The words after "map": 17 engine parameter indexes, none twice. False for anything else.
bool parsePerformanceMap(const juce::StringArray& words, int from, std::vector<int32_t>& map);
// The index of a performance parameter named as kPerformanceNames has it; -1 for none.
int performanceIndexOf(const juce::String& name);
// A map with knob lines (performance parameter, engine parameter) over it: empty when the map
// is, or when the result would move an engine parameter with two knobs.
std::vector<int32_t> withKnobs(std::vector<int32_t> map,
                               const std::vector<std::pair<int, int32_t>>& knobs);
// The preset element's "Parameter" entries for the map (nothing for an empty map).
void addPerformanceMap(juce::XmlElement& preset, const std::vector<int32_t>& map);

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
    juce::String bendRangeStep;          // empty: the presets keep the engine's own range
    std::vector<int32_t> performanceMap; // empty: the engine's default map

    // The map a preset's database entry carries: the list's, with the preset's knob lines.
    std::vector<int32_t> mapOf(const FactoryPreset& preset) const;

private:
    bool addKnob(const juce::StringArray& words, const juce::String& where, juce::String& error);
};
