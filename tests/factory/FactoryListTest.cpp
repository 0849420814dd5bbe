/*
 * Checks how FactoryList parses its text and what preset database it makes from the result.
 * Malformed texts run through one parameterised test fed by a table, which needs only a refusal
 * and an error that names a line. The other tests parse a small valid list, turn it into XML with
 * toPresetList, and read that tree either directly or through CVPreset. The lists are string
 * literals and each test builds its own FactoryList, so no result depends on another test.
 */
#include "factory/FactoryList.h"
#include "player/presets/CVPreset.h"
#include "player/presets/PresetVocabulary.h"

#include <gtest/gtest.h>

namespace
{
struct BadList
{
    // Printed when the parser accepts the text, to tell which rule was let through.
    const char* what;
    const char* text;
};

// Each row is kept valid up to the rule it breaks. The maps with a repeated number or a word still
// have 17 entries, so their count is not what fails. In the row with "knob LFORate 0", the map
// gives parameter 0 to the first performance parameter, so LFORate would be the second to move it.
const BadList badLists[] = {
    {"preset before any sub-bank", "bank B\npreset P Bass Dark CUTOFF_FILTER 0.5\n"},
    {"sub-bank before any bank", "sub S\n"},
    {"unknown type", "bank B\nsub S\npreset P Keys Dark\n"},
    {"unknown characteristic", "bank B\nsub S\npreset P Bass Gloomy\n"},
    {"key without value", "bank B\nsub S\npreset P Bass Dark CUTOFF_FILTER\n"},
    {"unknown line", "bank B\nsound S\n"},
    {"name with a blank", "bank My Bank\n"},
    {"range that is no step", "range two\nbank B\n"},
    {"range without its step", "range\nbank B\n"},
    {"cpu class before any preset", "bank B\nsub S\ncpu 2\n"},
    {"cpu class that is no number", "bank B\nsub S\npreset P Bass Dark\ncpu high\n"},
    {"map of 16 parameters", "map 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15\nbank B\n"},
    {"map naming a parameter twice", "map 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 0\nbank B\n"},
    {"map with a word", "map 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 cutoff\nbank B\n"},
    {"knob before any preset", "map 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16\n"
                               "bank B\nsub S\nknob LFORate 40\n"},
    {"knob without the list's map", "bank B\nsub S\npreset P Bass Dark\nknob LFORate 40\n"},
    {"knob of no performance parameter", "map 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16\n"
                                         "bank B\nsub S\npreset P Bass Dark\nknob Wobble 40\n"},
    {"knob without its engine parameter", "map 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16\n"
                                          "bank B\nsub S\npreset P Bass Dark\nknob LFORate\n"},
    {"knob moving what another knob moves", "map 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16\n"
                                            "bank B\nsub S\npreset P Bass Dark\nknob LFORate 0\n"},
    {"map after a knob line", "map 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16\n"
                              "bank B\nsub S\npreset P Bass Dark\nknob LFORate 40\n"
                              "map 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16\n"},
};

// Empty on purpose: it only binds the suite to BadList as its parameter type.
class FactoryListRejects : public ::testing::TestWithParam<BadList>
{
};
} // namespace

// Any error that starts with a line reference passes, whatever its wording. A new row should
// therefore hold a single fault, or an earlier refusal could hide the rule it is meant to check.
TEST_P(FactoryListRejects, MalformedList)
{
    FactoryList list;
    juce::String error;
    EXPECT_FALSE(list.parse(GetParam().text, error)) << GetParam().what;
    EXPECT_TRUE(error.startsWith("line ")) << error;
}

// Without a name generator the cases are named by their index in the table, so a row added in the
// middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Cases, FactoryListRejects, ::testing::ValuesIn(badLists));

// id1 counts across the bank's sub-banks; a new bank starts again at 0.
TEST(FactoryList, PositionsAndDatabaseEntries)
{
    FactoryList list;
    juce::String error;
    ASSERT_TRUE(list.parse("# comment\nbank A\nsub S\npreset P0 Bass Dark,Soft K 1\n"
                           "preset P1 Lead Bright\nsub T\npreset P2 Pad Long\n"
                           "bank B\nsub U\npreset P3 EFX Noise\n",
                           error))
        << error;
    // Fatal, because the loop below indexes four presets.
    ASSERT_EQ(list.presets.size(), 4u);
    // Columns are bank, subBank, preset and indexInBank. P2 opens sub-bank T, so its preset number
    // is back at 0 while its index in the bank goes on to 2; P3 opens bank B and has 0 for all but
    // the bank.
    const int expected[4][4] = {{0, 0, 0, 0}, {0, 0, 1, 1}, {0, 1, 0, 2}, {1, 0, 0, 0}};
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(list.presets[i].bank, expected[i][0]);
        EXPECT_EQ(list.presets[i].subBank, expected[i][1]);
        EXPECT_EQ(list.presets[i].preset, expected[i][2]);
        EXPECT_EQ(list.presets[i].indexInBank, expected[i][3]);
    }
    const auto xml = list.toPresetList("DOVREL", "D3");
    // Child 2 is P2, the preset whose number in its sub-bank (0) differs from its index in the
    // bank (2), so a mix-up of the two shows in the ids.
    auto* third = xml->getChildElement(2);
    ASSERT_NE(third, nullptr);
    auto* id = third->getChildByName("PresetId");
    ASSERT_NE(id, nullptr);
    EXPECT_EQ(id->getIntAttribute("id1"), 2);
    EXPECT_EQ(id->getIntAttribute("id2"), 0);
    // Prefix "D3", then "F", bank 0, an underscore and index 2 in the bank. databaseIdOf builds
    // the same form, so both must change together.
    EXPECT_EQ(id->getStringAttribute("ids"), "D3F0_2");
    int cats = 0;
    // Each characteristic has a PresetAttributes element of its own: "Dark,Soft" on P0 gives two.
    for (auto* child : xml->getChildElement(0)->getChildWithTagNameIterator("PresetAttributes"))
        cats += child->hasAttribute(presetAttributeKeys[presetCatKey]) ? 1 : 0;
    EXPECT_EQ(cats, 2);
}

// A list's range reaches every preset of its database as the player's range setting; a list
// without one leaves the setting out, so the engine keeps its own.
TEST(FactoryList, RangeGivesEveryPresetTheBendSetting)
{
    // Collects the range settings in preset order. A preset without one adds nothing, so the
    // length of the result tells how many presets carry it. The parse is checked with EXPECT
    // because gtest's ASSERT macros cannot be used in a function that returns a value.
    const auto rangesOf = [](const char* text)
    {
        FactoryList list;
        juce::String error;
        EXPECT_TRUE(list.parse(text, error)) << error;
        juce::StringArray ranges;
        const auto xml = list.toPresetList("SOLVANE", "SV");
        for (auto* preset : xml->getChildWithTagNameIterator("Preset"))
            for (auto* a : preset->getChildWithTagNameIterator("PresetAttributes"))
                if (a->hasAttribute(presetAttributeKeys[presetRangeKey]))
                    ranges.add(a->getStringAttribute(presetAttributeKeys[presetRangeKey]));
        return ranges;
    };
    EXPECT_EQ(rangesOf("range 2\nbank A\nsub S\npreset P0 Bass Dark\npreset P1 Pad Long\n"),
              juce::StringArray({"2", "2"}));
    EXPECT_TRUE(rangesOf("bank A\nsub S\npreset P0 Bass Dark\n").isEmpty());
}

// A preset's "cpu" line is its CPU column's text in the database; without one the database
// leaves the attribute out (the list shows its default).
TEST(FactoryList, CpuClassesReachTheirPresetsOnly)
{
    FactoryList list;
    juce::String error;
    ASSERT_TRUE(
        list.parse("bank A\nsub S\npreset P0 Bass Dark\ncpu 3\npreset P1 Pad Long\n", error))
        << error;
    const auto xml = list.toPresetList("BREX", "BX");
    juce::StringArray classes;
    for (auto* preset : xml->getChildWithTagNameIterator("Preset"))
    {
        // The dash marks a preset without the attribute, which keeps one entry per preset and
        // shows which of them got the class.
        juce::String cpu = "-";
        for (auto* a : preset->getChildWithTagNameIterator("PresetAttributes"))
            if (a->hasAttribute(presetAttributeKeys[cpuUsageKey]))
                cpu = a->getStringAttribute(presetAttributeKeys[cpuUsageKey]);
        classes.add(cpu);
    }
    EXPECT_EQ(classes, juce::StringArray({"3", "-"}));
}

// The numbers of a map line reach every preset in their order: the number at position i is the
// engine parameter that performance parameter i moves. Here performance parameter 0 moves 106 and
// the last one, 16, moves 103.
TEST(FactoryList, MapGivesEveryPresetItsPerformanceParameters)
{
    FactoryList list;
    juce::String error;
    ASSERT_TRUE(list.parse("map 106 17 19 51 104 60 61 62 55 98 101 28 29 30 31 54 103\n"
                           "bank A\nsub S\npreset P0 Bass Dark\npreset P1 Pad Long\n",
                           error))
        << error;
    const int32_t expected[] = {106, 17,  19, 51, 104, 60, 61, 62, 55,
                                98,  101, 28, 29, 30,  31, 54, 103};
    const auto xml = list.toPresetList("DOVREL", "D3");
    int presets = 0;
    for (auto* element : xml->getChildWithTagNameIterator("Preset"))
    {
        // Read back as the player reads its database.
        const CVPreset preset(*element, false);
        EXPECT_EQ(preset.loadStatus, 0);
        for (int32_t i = 0; i < kPerformanceParameters; ++i)
        {
            // Starts at -1, which is in no map here, so a call that leaves the value alone fails
            // the comparison.
            int32_t engineParameter = -1;
            EXPECT_TRUE(preset.getParameterMapping(i, engineParameter)) << i;
            EXPECT_EQ(engineParameter, expected[i]) << i;
        }
        // The first index past the last performance parameter has to be refused.
        int32_t none = -1;
        EXPECT_FALSE(preset.getParameterMapping(kPerformanceParameters, none));
        ++presets;
    }
    // Without this count the test would pass on a database with no presets, since the loop would
    // check nothing.
    EXPECT_EQ(presets, 2);

    // Without a map the presets name no mapping: the engine's default map stands.
    ASSERT_TRUE(list.parse("bank A\nsub S\npreset P0 Bass Dark\n", error)) << error;
    // Built from the same object that held a map before, so the absent Parameter element also
    // shows that a new parse drops the earlier map.
    const auto plain = list.toPresetList("DOVREL", "D3");
    ASSERT_NE(plain->getChildByName("Preset"), nullptr);
    EXPECT_EQ(plain->getChildByName("Preset")->getChildByName("Parameter"), nullptr);
}

// A preset's knob lines change its own map only: the next preset keeps the list's, and a
// knob may take the engine parameter another knob of the list's map gave up.
TEST(FactoryList, KnobLinesChangeTheirPresetsMapOnly)
{
    FactoryList list;
    juce::String error;
    // Param4 is given 3, the parameter that LFORate held in the list's map and left on the line
    // before.
    ASSERT_TRUE(list.parse("map 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16\n"
                           "bank A\nsub S\npreset P0 Bass Dark\nknob LFORate 40\n"
                           "knob Param4 3\nknob LFOAmount 41\npreset P1 Pad Long\n",
                           error))
        << error;
    std::vector<std::vector<int32_t>> maps;
    const auto xml = list.toPresetList("BREX", "BX");
    for (auto* element : xml->getChildWithTagNameIterator("Preset"))
    {
        const CVPreset preset(*element, false);
        std::vector<int32_t> map;
        for (int32_t i = 0; i < kPerformanceParameters; ++i)
        {
            int32_t engineParameter = -1;
            EXPECT_TRUE(preset.getParameterMapping(i, engineParameter)) << i;
            map.push_back(engineParameter);
        }
        maps.push_back(map);
    }
    // Fatal, because both maps are indexed below.
    ASSERT_EQ(maps.size(), 2u);
    // Against the list's map, LFORate at position 3 goes from 3 to 40, LFOAmount at position 4
    // from 4 to 41, and Param4 at position 8 from 8 to the freed 3. The other positions keep their
    // numbers.
    EXPECT_EQ(maps[0],
              (std::vector<int32_t>{0, 1, 2, 40, 41, 5, 6, 7, 3, 9, 10, 11, 12, 13, 14, 15, 16}));
    // P1 comes after the knob lines in the text and still has the list's map untouched.
    EXPECT_EQ(maps[1],
              (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));
}
