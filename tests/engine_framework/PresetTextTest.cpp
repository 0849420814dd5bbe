/*
 * Checks how preset text is read and written, through real files in a store made for each reading.
 * PresetText::read splits the text into words and hands what it recognises to a sink, which also
 * sets the rules; attributes go to the preset entry when one is passed. PresetTextValues stands
 * for strict rules, under which a bad number ends the reading, and CordSink for lenient ones,
 * under which an unknown word swallows the next. The two read helpers differ in the sink they use
 * and in what they return.
 */
#include "engine_framework/PresetText.h"
#include "engine_framework/CWinFileIO.h"
#include "engine_framework/PresetNode.h"
#include "tests/engine_framework/CommaLocale.h"
#include "tests/engine_framework/FakeKeyTable.h"
#include "tests/engine_framework/FrameworkTestStore.h"

#include <gtest/gtest.h>

namespace
{
// Copies of what the sink collected, so a test can look at them after the store, file and sink of
// its reading are gone.
struct ReadResult
{
    // The return value of PresetText::read. It counts values and matrix lines but not attributes:
    // two values, one matrix line and one attribute give 3.
    int32_t stored = 0;
    std::vector<std::pair<std::string, float>> values;
    // Line n of the text sits at index n - 1, so MATRIX_LINE_5 is at index 4; an empty slot means
    // the text did not set that line.
    std::array<std::optional<int32_t>, 11> matrixLines{};
};

ReadResult readText(const std::string& text, PresetNode* entry = nullptr)
{
    FrameworkTestStore store;
    store.writeText("save/P0/B0/I0/Parametres", text);
    auto file = CWinFileIO::create(store.paths());
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and so compiles
    // only in functions returning void.
    EXPECT_EQ(file->openInInstallFolder("save\\P0\\B0\\I0\\Parametres", "rt"), 0);
    FakeKeyTable keys;
    PresetTextValues values(keys);
    ReadResult result;
    result.stored = PresetText::read(*file, values, entry);
    file->close();
    result.values = values.values;
    result.matrixLines = values.matrixLines;
    return result;
}

using Values = std::vector<std::pair<std::string, float>>;
} // namespace

TEST(PresetText, PointNumbersReadTheSameUnderACommaLocale)
{
    ScopedCommaLocale german;
    const auto point = readText("Nom Lead\nCUTOFF_FILTER 0.75\n");
    EXPECT_EQ(point.values, (Values{{"CUTOFF_FILTER", 0.75f}}));
    // The number stops at the comma, so "0,75" is stored as 0 and not dropped, even though the
    // active locale uses a decimal comma.
    const auto comma = readText("Nom Lead\nCUTOFF_FILTER 0,75\n");
    EXPECT_EQ(comma.values, (Values{{"CUTOFF_FILTER", 0.0f}}));
}

TEST(PresetText, TheExampleOfTheFormat)
{
    PresetNode entry;
    const auto result = readText("Nom Bright lead with free text\n"
                                 "@ATTR type=Lead\n"
                                 "WIDTH_OSC1 0.5\n"
                                 "CUTOFF_FILTER 0.62\n"
                                 "MATRIX_LINE_5 64\n",
                                 &entry);
    EXPECT_EQ(result.stored, 3);
    EXPECT_EQ(result.values, (Values{{"WIDTH_OSC1", 0.5f}, {"CUTOFF_FILTER", 0.62f}}));
    EXPECT_EQ(result.matrixLines[4], 64);
    ASSERT_EQ(entry.getAttributes().size(), 1u);
    EXPECT_EQ(entry.getAttributes()[0].key, "type");
    EXPECT_EQ(entry.getAttributes()[0].value, "Lead");
}

TEST(PresetText, BodyWordsTable)
{
    struct Case
    {
        const char* name;
        const char* text;
        Values values;
        int32_t matrixLine1;
    };
    // Under the strict rules an unknown word is skipped alone. In "FOO 0.3 KEY_3 0.25" both FOO
    // and 0.3 are skipped as unknown words and KEY_3 is read; after the first key a "#" is just
    // such a word, so the key behind it counts. A key followed by something other than a number
    // stops everything after it: "KEY_3 abc KEY_4 0.5" stores nothing. The over-long word starts
    // with a real key, so matching a cut-off prefix would show up as an extra value.
    const Case cases[] = {
        {"only Nom lines", "Nom A\nNom B\n", {}, -1},
        {"comment lines in the head", "# one\n#two\nKEY_3 0.25\n", {{"KEY_3", 0.25f}}, -1},
        {"a comment after the first key is an unknown word",
         "KEY_3 0.25\n# WIDTH_OSC1 1\nKEY_4 0.5\n",
         {{"KEY_3", 0.25f}, {"WIDTH_OSC1", 1.0f}, {"KEY_4", 0.5f}},
         -1},
        {"unknown keys take no value", "FOO 0.3 KEY_3 0.25", {{"KEY_3", 0.25f}}, -1},
        {"value that is not a number ends the reading", "KEY_3 abc KEY_4 0.5", {}, -1},
        {"last value without a line end", "KEY_3 0.25", {{"KEY_3", 0.25f}}, -1},
        {"key at the end of the file", "KEY_3 0.25 KEY_4", {{"KEY_3", 0.25f}}, -1},
        {"synth mode", "SYNTH_MODE 1", {{"SYNTH_MODE", 1.0f}}, -1},
        {"matrix lines 12 and 13 are unknown",
         "MATRIX_LINE_12 5 MATRIX_LINE_13 6 MATRIX_LINE_1 7",
         {},
         7},
        {"matrix line that is not a number", "MATRIX_LINE_1 x KEY_3 1", {}, -1},
        {"over-long words are unknown words",
         "KEY_3 0.25 WIDTH_OSC1xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx "
         "KEY_4 0.5",
         {{"KEY_3", 0.25f}, {"KEY_4", 0.5f}},
         -1},
        {"Nom in the body is an unknown word",
         "KEY_3 0.25 Nom KEY_4 0.5",
         {{"KEY_3", 0.25f}, {"KEY_4", 0.5f}},
         -1},
        {"empty file", "", {}, -1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto result = readText(c.text);
        EXPECT_EQ(result.values, c.values);
        EXPECT_EQ(result.matrixLines[0].value_or(-1), c.matrixLine1);
    }
}

TEST(PresetText, LongNomLinesAreSkippedWhole)
{
    // KEY_3 9 stands on the Nom line itself, behind 300 characters. If the skip ended at some
    // buffer length instead of the line end, KEY_3 would appear among the values.
    const auto result = readText("Nom " + std::string(300, 'x') + " KEY_3 9\nKEY_4 0.5\n");
    EXPECT_EQ(result.values, (Values{{"KEY_4", 0.5f}}));
    // The head goes on after a long name: its attributes are still read.
    PresetNode entry;
    readText("Nom " + std::string(150, 'n') + " tail words\n@ATTR type=Lead\nKEY_4 0.5\n", &entry);
    ASSERT_NE(entry.findAttribute("type"), nullptr);
    EXPECT_EQ(entry.findAttribute("type")->value, "Lead");
}

TEST(PresetText, AttributesFirstValueWins)
{
    PresetNode entry;
    // The value is split off at the first equals sign, so "mood=dark=deep" gives the key mood and
    // the value "dark=deep".
    readText("@ATTR type=Lead\n@ATTR type=Pad\n@ATTR mood=dark=deep\nKEY_3 0.1\n", &entry);
    ASSERT_EQ(entry.getAttributes().size(), 2u);
    EXPECT_EQ(entry.findAttribute("type")->value, "Lead");
    EXPECT_EQ(entry.findAttribute("mood")->value, "dark=deep");
    // Loading the same preset again keeps one attribute per key.
    readText("@ATTR type=Other\n", &entry);
    EXPECT_EQ(entry.getAttributes().size(), 2u);
    EXPECT_EQ(entry.findAttribute("type")->value, "Lead");
}

TEST(PresetText, AttributeWordWithoutEqualsSign)
{
    PresetNode entry;
    // A key whose value could be read: the head goes on.
    auto result = readText("@ATTR KEY_3 0.5\n@ATTR type=Lead\nKEY_4 0.25\n", &entry);
    // KEY_3 has no equals sign, so it is read as a key with its value 0.5, and the attribute on
    // the next line still reaches the entry.
    EXPECT_EQ(result.values, (Values{{"KEY_3", 0.5f}, {"KEY_4", 0.25f}}));
    EXPECT_NE(entry.findAttribute("type"), nullptr);

    // Any other word ends the reading.
    PresetNode other;
    result = readText("@ATTR plain\nKEY_4 0.25\n", &other);
    EXPECT_TRUE(result.values.empty());

    // Without a preset entry it is a body word and the head goes on.
    result = readText("@ATTR plain\n@ATTR type=Lead\nKEY_4 0.25\n");
    EXPECT_EQ(result.values, (Values{{"KEY_4", 0.25f}}));
}

TEST(PresetText, WrittenTextsReadBack)
{
    FrameworkTestStore store;
    PresetText::Content content;
    content.name = "Warm pad";
    content.attributes = {{"type", "Pad"}, {"mood", "soft"}};
    // Values chosen for their text forms: a short decimal, a third that needs eight digits, and a
    // number small enough to be written with an exponent.
    content.values = {{"WIDTH_OSC1", 0.1f}, {"CUTOFF_FILTER", 1.0f / 3.0f}, {"KEY_7", 1e-5f}};
    // Lines are numbered from 1 here; 1 and 11 are the two ends of the range and come back at
    // indices 0 and 10.
    content.matrixLines = {{1, 64}, {11, -3}};
    {
        ScopedCommaLocale german; // the text is the same on every locale
        auto file = CWinFileIO::create(store.paths());
        ASSERT_EQ(file->openInInstallFolder("Parametres", "w"), 0);
        EXPECT_EQ(PresetText::write(*file, content), 0);
        EXPECT_EQ(file->close(), 0);
    }
    // The order is fixed: the name, the attributes, the values, then the matrix lines. The head
    // has to come first, since the reader leaves it once body keys begin.
    EXPECT_EQ(store.file("Parametres").loadFileAsString(),
              "Nom Warm pad\n@ATTR type=Pad\n@ATTR mood=soft\nWIDTH_OSC1 0.1\n"
              "CUTOFF_FILTER 0.33333334\nKEY_7 1e-05\nMATRIX_LINE_1 64\nMATRIX_LINE_11 -3\n");

    auto file = CWinFileIO::create(store.paths());
    ASSERT_EQ(file->openInInstallFolder("Parametres", "rt"), 0);
    FakeKeyTable keys;
    PresetTextValues values(keys);
    PresetNode entry;
    // Three values and two matrix lines; the two attributes are not counted.
    EXPECT_EQ(PresetText::read(*file, values, &entry), 5);
    EXPECT_EQ(values.values, content.values); // exact: shortest round-trip form
    EXPECT_EQ(values.matrixLines[0], 64);
    EXPECT_EQ(values.matrixLines[10], -3);
    EXPECT_EQ(entry.getAttributes().size(), 2u);

    PresetText::Content bad;
    // Words are separated by spaces, so this key would read back as two words; the write reports
    // -1 instead.
    bad.values = {{"TWO WORDS", 0.5f}};
    EXPECT_EQ(PresetText::write(*file, bad), -1);
}

namespace
{
// Engine B's rules over the fake key table: "IN_" keys are cords, unknown words swallow a
// value, and words may hold 255 characters.
class CordSink final : public PresetTextSink
{
public:
    // Cord keys are ruled out first, so a word starting with "IN_" is never read as a number even
    // if the key table knows it.
    bool isValueKey(const std::string& word) const override
    {
        return !isCordKey(word) && keys.findParameter(word.c_str()) >= 0;
    }
    void setValue(const std::string& key, float value) override { values.emplace_back(key, value); }
    void setMatrixLine(int32_t, int32_t) override {}
    // Searching backwards from position 0 can match only at the start, so this is a prefix test:
    // "IN_FM1_OSC1" passes and "MY_IN_1" does not.
    bool isCordKey(const std::string& word) const override { return word.rfind("IN_", 0) == 0; }
    void setCord(const std::string& key, const std::string& source) override
    {
        cords.emplace_back(key, source);
    }
    // Makes the reader drop the word after an unknown one, so the value of an unknown key is not
    // taken for a word of its own.
    bool unknownWordsTakeAValue() const override { return true; }
    size_t maxWordLength() const override { return 255; }

    FakeKeyTable keys;
    Values values;
    std::vector<std::pair<std::string, std::string>> cords;
};

// The same path through store and file as readText, but the sink itself is returned, since the
// cords are wanted as well as the values.
CordSink readWithCords(const std::string& text, PresetNode* entry = nullptr)
{
    FrameworkTestStore store;
    store.writeText("save/P0/B0/I0/Parametres", text);
    auto file = CWinFileIO::create(store.paths());
    EXPECT_EQ(file->openInInstallFolder("save\\P0\\B0\\I0\\Parametres", "rt"), 0);
    CordSink sink;
    PresetText::read(*file, sink, entry);
    file->close();
    return sink;
}
} // namespace

TEST(PresetText, CordKeysTakeASourceName)
{
    // The word after a cord key is kept as text and not parsed as a number. "None" is handed on
    // like any other source name, and the reading then goes on to ordinary values.
    const auto sink = readWithCords("IN_FM1_OSC1 OUT_FILT1_OUTPUT\nIN_FM2_OSC1 None\n"
                                    "WIDTH_OSC1 0.25\n");
    using Cords = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(sink.cords, (Cords{{"IN_FM1_OSC1", "OUT_FILT1_OUTPUT"}, {"IN_FM2_OSC1", "None"}}));
    EXPECT_EQ(sink.values, (Values{{"WIDTH_OSC1", 0.25f}}));
}

TEST(PresetText, LenientRulesReadEveryValueAndDropTheValuesOfUnknownWords)
{
    // A bad number costs only its own key here: "abc" gives WIDTH_OSC1 the value 0 and
    // CUTOFF_FILTER is still read, where the strict rules would stop. Keys are case-sensitive, so
    // "width_osc1" is unknown and swallows its 0.5.
    const struct
    {
        const char* text;
        Values values;
    } cases[] = {
        {"WIDTH_OSC1 0,75\n", {{"WIDTH_OSC1", 0.0f}}},
        {"WIDTH_OSC1 7.5e-1\n", {{"WIDTH_OSC1", 0.75f}}},
        {"WIDTH_OSC1 abc CUTOFF_FILTER 0.5\n", {{"WIDTH_OSC1", 0.0f}, {"CUTOFF_FILTER", 0.5f}}},
        // A stray word swallows the next one, which is then no key.
        {"STRAY CUTOFF_FILTER WIDTH_OSC1 0.1\n", {{"WIDTH_OSC1", 0.1f}}},
        {"width_osc1 0.5\n", {}},
        // The last value without a line end is kept.
        {"WIDTH_OSC1 0.6", {{"WIDTH_OSC1", 0.6f}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(readWithCords(c.text).values, c.values);
    }
}

TEST(PresetText, LenientRulesTakeLongAttributesAndKeepTheFirstValue)
{
    PresetNode entry;
    // Longer than an attribute value may be: the first 119 of the 150 characters are kept, and the
    // rest is dropped without ending the reading.
    const std::string longValue(150, 'v');
    const auto sink =
        readWithCords("@ATTR category=Bass\n@ATTR category=Lead\n@ATTR note=" + longValue +
                          "\n@ATTR plain CUTOFF_FILTER 0.5\n"
                          "WIDTH_OSC1 0.2\n",
                      &entry);
    EXPECT_EQ(entry.findAttribute("category")->value, "Bass");
    ASSERT_NE(entry.findAttribute("note"), nullptr);
    EXPECT_EQ(entry.findAttribute("note")->value, std::string(119, 'v'));
    // "plain" has no "=": it is read as a key, which swallows CUTOFF_FILTER; 0.5 then is a
    // stray word swallowing WIDTH_OSC1, and 0.2 the last stray word.
    EXPECT_EQ(sink.values, Values{});
}
