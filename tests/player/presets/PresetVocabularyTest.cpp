/*
 * Pins the preset word tables entry by entry, since they are used by position: an index links a
 * key to its column title, a colour code to its name, and a mask bit to a mode or division.
 * Inserting, removing or reordering an entry therefore shows up here. Each expected list is
 * written out in full and does not derive from the tables under test.
 */
#include "player/presets/PresetVocabulary.h"

#include <gtest/gtest.h>

#include <iterator>
#include <vector>

// The other tests loop with these counts as literals, so a table that became shorter would be read
// past its end there. A changed size has to be carried into those loops as well.
TEST(PresetVocabulary, TablesHaveTheirSizes)
{
    EXPECT_EQ(std::size(presetAttributeKeys), 14u);
    EXPECT_EQ(std::size(presetColumnTitles), 16u);
    EXPECT_EQ(std::size(multiValuedKeys), 14u);
    EXPECT_EQ(std::size(presetCharacteristics), 19u);
    EXPECT_EQ(std::size(presetTypes), 13u);
    EXPECT_EQ(std::size(instrumentNames), 7u);
    EXPECT_EQ(std::size(lcdColourCodes), 4u);
    EXPECT_EQ(std::size(lcdColourNames), 4u);
    EXPECT_EQ(std::size(polyModeNames), 3u);
    EXPECT_EQ(std::size(syncDivisionNames), 31u);
    EXPECT_EQ(std::size(aboutCredits), 62u);
}

// Engine D is not shipped: the credits name no factory bank of it.
TEST(PresetVocabulary, TheCreditsNameOnlyShippedEnginesBanks)
{
    // The search is for a substring in any letter case. It covers the credits alone: the
    // instrument name table still has its "KOV3400" entry.
    for (const auto& line : aboutCredits)
        EXPECT_FALSE(line.containsIgnoreCase("KOV")) << line;
}

TEST(PresetVocabulary, AttributeKeysAndColumnTitles)
{
    const char* keys[] = {"instrument_name",  "preset_type",  "preset_cat",       "preset_name",
                          "preset_sdesigner", "favourite",    "available",        "cpu_usage",
                          "preset_user",      "preset_range", "preset_polyphony", "preset_polymode",
                          "preset_step",      "preset_sync"};
    // The first 14 titles line up with the keys above by index, for example 2 pairs preset_cat
    // with "CHARACTERISTICS". The last two, an empty title and "M", have no attribute key.
    const char* titles[] = {"INSTRUMENT",
                            "TYPE",
                            "CHARACTERISTICS",
                            "PRESET NAME",
                            "AUTHOR",
                            "FAV.",
                            "A",
                            "CPU",
                            "USER",
                            "PITCH BEND RANGE",
                            "POLYPHONY",
                            "POLY MODE",
                            "SEQ. STEP SIZE",
                            "LFO MIDI SYNC.",
                            "",
                            "M"};
    for (int i = 0; i < 14; ++i)
        EXPECT_EQ(presetAttributeKeys[i], keys[i]) << i;
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(presetColumnTitles[i], titles[i]) << i;
    // Index 2, preset_cat, is the one key that may hold several values.
    for (int i = 0; i < 14; ++i)
        EXPECT_EQ(multiValuedKeys[i], i == 2) << i;
}

TEST(PresetVocabulary, CharacteristicsAndTypesStartWithAnEmptyEntry)
{
    // Index 0 is the empty entry in both tables, so the first real word has index 1.
    const char* characteristics[] = {"",         "Bright",  "Dark",       "Aggressive", "Quiet",
                                     "Hard",     "Soft",    "Complex",    "Simple",     "Short",
                                     "Long",     "Bizarre", "Acid",       "Ambient",    "Digital",
                                     "Ensemble", "Noise",   "Soundtrack", "Funky"};
    const char* types[] = {"",           "Bass",     "Pad",     "Lead",   "EFX",   "FM",   "Brass",
                           "Percussive", "Sequence", "Strings", "Guitar", "Organ", "Piano"};
    for (int i = 0; i < 19; ++i)
        EXPECT_EQ(presetCharacteristics[i], characteristics[i]) << i;
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ(presetTypes[i], types[i]) << i;
}

TEST(PresetVocabulary, InstrumentNamesAreIndexedByEngineId)
{
    // The position is the engine id, so "KOV3400" keeps slot 3; dropping it would shift the names
    // of ids 4 to 6.
    const char* names[] = {"SOLVANE",   "HL-70",  "BREX",     "KOV3400",
                           "DOVREL QX", "DOVREL", "MERIDAN-6"};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(instrumentNames[i], names[i]) << i;
    // "DOVREL" is a prefix of "DOVREL QX", so the pair is checked again by explicit index to make
    // a swap easy to spot.
    EXPECT_EQ(instrumentNames[4], "DOVREL QX");
    EXPECT_EQ(instrumentNames[5], "DOVREL");
}

TEST(PresetVocabulary, SmallWordLists)
{
    EXPECT_EQ(yesValue, "yes");
    EXPECT_EQ(noValue, "no");
    EXPECT_NE(yesValue, "Yes"); // compared exactly, case included
    EXPECT_EQ(learnCaption, "Learn");
    EXPECT_EQ(learningCaption, "Learning ...");
    EXPECT_EQ(widgetIdPropertyKey, "velmora_id");
    EXPECT_EQ(presetBankExtension, "wvpresets");
    EXPECT_EQ(presetBankWildcard, "*.wvpresets");
    // Codes and names share an index: 1 is "L.BLUE" in one table and "Light Blue" in the other.
    const char* codes[] = {"BROWN", "L.BLUE", "D.BLUE", "GREEN"};
    const char* names[] = {"Brown", "Light Blue", "Dark Blue", "Green"};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(lcdColourCodes[i], codes[i]);
        EXPECT_EQ(lcdColourNames[i], names[i]);
    }
}

TEST(PresetVocabulary, MaskBitsNameModesAndDivisions)
{
    // Turns a mask into names, with bit n selecting table[n] from the lowest bit up. The test
    // against count comes before the table is read, so set bits beyond the end are skipped. The
    // unsigned 1u keeps the shift by 31 well defined.
    auto namesOf = [](unsigned mask, const juce::String* table, int count)
    {
        juce::StringArray names;
        for (int bit = 0; bit < 32; ++bit)
            if ((mask & (1u << bit)) != 0 && bit < count)
                names.add(table[bit]);
        return names.joinIntoString(",");
    };
    // 6 is binary 110, so bits 1 and 2 are set and bit 0, "Mono", is not.
    EXPECT_EQ(namesOf(6, polyModeNames, numPolyModeNames), "Unison,Poly");
    EXPECT_EQ(namesOf(1, polyModeNames, numPolyModeNames), "Mono");
    // Bit 31 has no name.
    EXPECT_EQ(namesOf(0x80000000u | (1u << 19), syncDivisionNames, numSyncDivisionNames), "T");
    // The 31 divisions occupy bits 0 to 30, in order of growing length, with the plain "T" at bit
    // 19.
    const char* all[] = {"T/128", "T/96", "T/64",  "T/48", "T/32",  "T/24", "T/16",  "T/12",
                         "T/10",  "T/9",  "T/8",   "T/7",  "T/6",   "T/5",  "T/4",   "T/3",
                         "T/2.5", "T/2",  "T/1.5", "T",    "T*1.5", "T*2",  "T*2.5", "T*3",
                         "T*4",   "T*5",  "T*6",   "T*7",  "T*8",   "T*9",  "T*10"};
    for (int i = 0; i < 31; ++i)
        EXPECT_EQ(syncDivisionNames[i], all[i]) << i;
}

TEST(PresetVocabulary, CreditsHaveFiveSections)
{
    EXPECT_EQ(aboutCredits[0], "\n");
    EXPECT_EQ(aboutCredits[61], "");
    struct Section
    {
        const char* heading;
        int lines;
    };
    const Section sections[] = {{"Developers : \n", 7},
                                {"Graphics : \n", 4},
                                {"Sound Designers : \n", 33},
                                {"Manual : \n", 5},
                                {"Third Party : \n", 2}};
    // Entry 0 is the leading blank line. From there the index passes 5 headings, 7 + 4 + 33 + 5 +
    // 2 = 51 lines and 4 separators, which ends at 1 + 60 = 61, the closing empty entry.
    int i = 1;
    for (size_t s = 0; s < std::size(sections); ++s)
    {
        EXPECT_EQ(aboutCredits[i++], sections[s].heading);
        for (int line = 0; line < sections[s].lines; ++line, ++i)
        {
            EXPECT_TRUE(aboutCredits[i].startsWith("\t")) << i;
            EXPECT_TRUE(aboutCredits[i].endsWith("\n")) << i;
            // The tab and the newline make up two characters, so a longer line has at least one
            // character of text.
            EXPECT_GT(aboutCredits[i].length(), 2) << i;
        }
        // Separators stand only between sections; the last one is followed directly by the closing
        // entry.
        if (s + 1 < std::size(sections))
        {
            EXPECT_EQ(aboutCredits[i++], "\n") << i;
        }
    }
    EXPECT_EQ(i, 61);
}
