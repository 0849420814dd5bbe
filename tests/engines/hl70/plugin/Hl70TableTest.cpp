/*
 * Pins the numbers and texts that tie a parameter index to its names, its float in a program, its
 * key, its curve and its display text. The four plain tests call static or free functions with
 * tables of cases, so they need no engine. DisplayTexts instead makes one instance through the
 * fixture, sets values on it and reads the text back. The expected values are literals, so a shift
 * in the index layout fails here first.
 */
#include "engines/hl70/plugin/Hl70Curves.h"
#include "engines/hl70/plugin/Hl70ParameterTable.h"
#include "tests/engines/hl70/plugin/Hl70PluginFixture.h"

#include <cstring>
#include <string>

namespace hl70_test
{
using hl70::hl70KeyToIndex;
using hl70::Hl70ParameterTable;
namespace C = hl70::Hl70Curves;

namespace
{
std::string shortName(int index)
{
    // Zeroed and twice as long as the 8 passed on, so the text stays terminated even when eight
    // characters are written.
    char text[16] = {};
    Hl70ParameterTable::shortName(index, text, 8);
    return text;
}
} // namespace

TEST(Hl70Table, NamesLocationsAndValidity)
{
    // A voice block spans 62 indices: 434 = 62 * 7 opens the eighth block and 495 = 434 + 61
    // closes it. Names count blocks from 1, and indices without a short name give "def".
    const struct
    {
        int index;
        const char* name;
    } shortNames[] = {{0, "s1lf1Sp"},  {434, "s8lf1Sp"}, {495, "s8M10Am"}, {496, "subfrq"},
                      {514, "kblvlo"}, {549, "def"},     {1000, "def"},    {2105, "def"}};
    for (const auto& c : shortNames)
        EXPECT_EQ(shortName(c.index), c.name) << c.index;

    // An index without a long name must give an empty string, since EXPECT_STREQ fails on null.
    // 2105 has a long name although its short one is "def".
    EXPECT_STREQ(Hl70ParameterTable::longName(52, false), "Amount Mod0");
    EXPECT_STREQ(Hl70ParameterTable::longName(1002, false), "");
    EXPECT_STREQ(Hl70ParameterTable::longName(2105, false), "HL-70 General Tune");
    EXPECT_STREQ(Hl70ParameterTable::longName(517, false), "Chorus Speed");
    EXPECT_STREQ(Hl70ParameterTable::longName(518, true), "Tremolo Depth");

    // Blocks are 62 apart as indices but 142 apart as program floats, so 62 * 3 + 15 = 201 lands
    // on 452. -1 means that the program holds no float for the index.
    const struct
    {
        int index;
        int programFloat;
    } places[] = {
        {62 * 3 + 15, 142 * 3 + 26}, {2060, -1},   {600, -1},    {1400, -1}, {5000, -1}, {-1, -1},
        {1153, 142 * 3 + 39},        {2108, 1347}, {2096, 1335}, {548, 1210}};
    for (const auto& c : places)
        EXPECT_EQ(Hl70ParameterTable::programFloatOf(c.index), c.programFloat) << c.index;

    // Validity is a question apart from having a place: 2108 sits at float 1347 and is still not
    // valid.
    const struct
    {
        int index;
        bool valid;
    } validity[] = {{546, false},  {548, true},   {1008, false}, {1007, true}, {2042, false},
                    {2044, false}, {2088, false}, {0, true},     {2087, true}, {2108, false}};
    for (const auto& c : validity)
        EXPECT_EQ(Hl70ParameterTable::isParameterValid(c.index), c.valid) << c.index;

    // Every index with a place has a key, but 546 and 548; 2060 has a key and no place.
    for (int i = 0; i <= Hl70ParameterTable::kLastIndex; ++i)
    {
        const auto c = Hl70ParameterTable::classify(i);
        if (c.group == hl70::Hl70Group::globals496 || c.group == hl70::Hl70Group::globals2000)
        {
            // Comparing two booleans checks both directions: a key missing elsewhere fails just as
            // a key appearing at 546 or 548 does.
            EXPECT_EQ(Hl70ParameterTable::keyOfGlobal(i) == nullptr, i == 546 || i == 548) << i;
        }
    }
}

TEST(Hl70Table, DefaultProgram)
{
    float floats[Hl70ParameterTable::kProgramFloatCount];
    // The marker -7 tells floats that writeDefaults leaves alone from those it sets to 0, such as
    // 1285.
    for (auto& f : floats)
        f = -7.0f;
    Hl70ParameterTable::writeDefaults(floats);
    EXPECT_EQ(floats[142 * 5 + 15], 0.5f);   // LFO1_SPEED of block 5
    EXPECT_EQ(floats[142 * 2 + 31], 1.0f);   // no parameter, 1
    EXPECT_EQ(floats[142 * 7 + 139], 38.0f); // the lines no parameter reaches
    EXPECT_EQ(floats[142 * 7 + 141], 0.5f);
    EXPECT_EQ(floats[1136 + 6], 6.0f); // voice 7 plays block 6
    EXPECT_EQ(floats[1212], 24.0f);
    EXPECT_EQ(floats[1336], -7.0f); // the tunings stay
    EXPECT_EQ(floats[1347], -7.0f);
    EXPECT_EQ(floats[1285], 0.0f);
}

TEST(Hl70Table, Keys)
{
    // The index reports success, not the return value, which is -1 for good keys too. Only the
    // NUM_PATCH_VOIE5 row returns something else, the voice counted from 0. MODULATION07_AMOUNT in
    // block 2 is 62 * 2 + 52 + 6 = 182. Slot numbers need two digits, and case and length must
    // match exactly.
    const struct
    {
        int block;
        const char* key;
        int index;
        int answer;
    } cases[] = {
        {3, "OSC1_WIDTH", 188, -1},
        {3, "RANGE2", 1153, -1},
        {-1, "VIB_RATE", 496, -1},
        {5, "VIB_RATE", 496, -1},
        {2, "MODULATION07_INPUT", 1125, -1},
        {2, "MODULATION07_AMOUNT", 182, -1},
        {0, "MODULATION10_OUTPUT", 1042, -1},
        {0, "NUM_PATCH_VOIE5", 2004, 4},
        {0, "MODULATION7_INPUT", -1, -1},
        {0, "MODULATION11_INPUT", -1, -1},
        {0, "OSC1_WIDTHX", -1, -1},
        {0, "osc1_width", -1, -1},
        {0, "MODULATION", -1, -1},
        {0, "MODULATION_WHEEL_CONTROL", -1, -1},
        {0, "HL_70_TUNE", -1, -1},
        {0, "INSTRUMENT_MENU", 2095, -1},
        {0, "POP_UP_CLIC", -1, -1},
        {0, "PARAM_FREQ_ECOUT", 2060, -1},
    };
    for (const auto& c : cases)
    {
        int index = -1;
        EXPECT_EQ(hl70KeyToIndex(c.block, c.key, index), c.answer) << c.key;
        EXPECT_EQ(index, c.index) << c.key;
    }
}

TEST(Hl70Table, Curves)
{
    EXPECT_FLOAT_EQ(C::sweepCurve(0.05f), 0.75f);
    EXPECT_FLOAT_EQ(C::cutoffHz(0.25f), 50.0f);
    // Values outside 0..1 are held at the ends of the range, 20 and 20000 Hz.
    EXPECT_FLOAT_EQ(C::cutoffHz(2.0f), 20000.0f);
    EXPECT_FLOAT_EQ(C::cutoffHz(-1.0f), 20.0f);
    EXPECT_FLOAT_EQ(C::modAmountCurve(0.5f), 0.0f);
    EXPECT_FLOAT_EQ(C::modAmountCurve(1.0f), 1.0f);
    EXPECT_FLOAT_EQ(C::modAmountCurve(-1.0f), -1.0f);
    EXPECT_FLOAT_EQ(C::modAmountCurve(-0.5f), -C::modAmountCurve(0.5f));
    EXPECT_NEAR(C::delayTimeMs(0.5f), 500.0f, 1e-3f);
    EXPECT_NEAR(C::delayTimeMs(0.0f), 0.2f, 1e-6f);
    EXPECT_NEAR(C::delayTimeMs(1.0f), 5000.0f, 1e-2f);
    EXPECT_NEAR(C::chorusRateHz(1.0f), 20.0f, 1e-4f);
    EXPECT_NEAR(C::detuneFactor(1.0f), 1.032354f, 1e-5f);
    EXPECT_FLOAT_EQ(C::detuneFactor(0.0f), 0.97f);
    EXPECT_EQ(C::transposeSemitones(0.3f), -14);
    EXPECT_NEAR(C::voiceLevelGain(0.3f), 0.0611f, 1e-4f);
    EXPECT_NEAR(C::voiceLevelGain(1.0f), 0.997241f, 1e-5f);
    // A positive factor multiplies the tempo and a negative one divides it. The delay's curve runs
    // the other way, from 8 down to -9.
    EXPECT_EQ(C::lfoSyncFactor(0.0f), -8);
    EXPECT_EQ(C::lfoSyncFactor(0.4375f), 1);
    EXPECT_EQ(C::lfoSyncFactor(1.0f), 9);
    EXPECT_EQ(C::delaySyncFactor(0.0f), 8);
    EXPECT_EQ(C::delaySyncFactor(1.0f), -9);
}

// Display texts of a program at its defaults with single values set.
TEST_F(Hl70PluginTest, DisplayTexts)
{
    auto engine = makeInstance();
    // The rows share one engine and run in order, so values set by one row stay for the next:
    // {519, 0.5} reads in ms with 2044 left at 0 by the row above it. Several rows straddle a
    // switching point, as for 2090, where 0.04 * 24 = 0.96 is still the linear mode and 0.0417 *
    // 24 = 1.0008 is one semitone.
    const struct
    {
        std::vector<std::pair<int, float>> set;
        int index;
        const char* text;
    } cases[] = {
        {{{0, 0.5f}}, 0, "2.50 Hz"},
        {{{0, 0.5f}, {1009, 1.0f}}, 0, "Tempo*2"},
        {{{0, 0.4375f}, {1009, 1.0f}}, 0, "Tempo*1"},
        {{{0, 0.0f}, {1009, 1.0f}}, 0, "Tempo/8"},
        {{{3, 0.0f}}, 3, "-200 dB"},
        {{{3, 0.5f}}, 3, "0.00 dB"},
        {{{3, 0.1f}}, 3, "-23.10 dB"},
        {{{8, 0.5f}}, 8, "-11.21 dB"},
        {{{21, 0.5f}}, 21, "30.00 dB "},
        {{{47, 0.5f}}, 47, "30.00 dB"},
        {{{21, 2.0f}}, 21, "60.00 dB "}, // a host value is at most 1
        {{{48, 0.5f}}, 48, "-0.0227 cent"},
        {{{48, 0.0f}}, 48, "1.0784 cent"},
        {{{50, 0.1f}}, 50, "-9 semitone"},
        {{{50, 0.5f}}, 50, "0 semitone"},
        {{{50, 1.0f}}, 50, "12 semitone"},
        {{{530, 0.5f}}, 530, "-19.84 dB"},
        {{{530, 0.9999f}}, 530, "-0.03 dB"},
        {{{530, 0.99995f}}, 530, "0.0 dB"},
        {{{517, 0.5f}, {2042, 0.0f}}, 517, "0.64 Hz"},
        {{{517, 0.5f}, {2042, 1.0f}}, 517, "6.43 Hz"},
        {{{519, 0.0f}, {2044, 1.0f}}, 519, "Tempo/8"},
        {{{519, 0.0f}, {2044, 0.0f}}, 519, "0.20 ms"},
        {{{519, 0.5f}}, 519, "500.00 ms"},
        {{{522, 0.25f}}, 522, "0.75 L 0.25 R"},
        {{{1008, 0.3333f}}, 1008, "mono"},
        {{{1008, 0.33334f}}, 1008, "trigg"},
        {{{1008, 0.66667f}}, 1008, "free"},
        {{{1020, 0.5f}}, 1020, "+ 1 fifth"},
        {{{1020, 0.6667f}}, 1020, "Default"},
        {{{2081, 0.8f}}, 2081, "increassing"},
        {{{2082, 0.0f}, {2083, 0.0f}}, 2082, "5000.00 ms "},
        {{{2082, 0.0f}, {2083, 1.0f}}, 2082, "Tempo/9"},
        {{{2082, 1.0f}, {2083, 1.0f}}, 2082, "Tempo*8"},
        {{{2085, 0.0f}}, 2085, "1 octave  "},
        {{{2090, 0.04f}}, 2090, "HL Linear Mode "},
        {{{2090, 0.0417f}}, 2090, "01 semitone"},
        {{{2090, 1.0f}}, 2090, "24 semitone"},
        {{{2105, 0.5f}}, 2105, "0.9993 %"},
        {{{2052, 2.0f}}, 2052, "+108 semitones "},
        {{}, 548, ""},
        {{}, 1000, ""},
        {{}, 2000, ""},
        {{}, 600, ""},
        {{}, -4, ""},
    };
    for (const auto& c : cases)
    {
        for (const auto& [index, value] : c.set)
            engine->setParameter(index, value);
        // The comparison is exact, so trailing blanks count: 21 ends in one and 47 does not.
        EXPECT_STREQ(engine->getDisplayText(c.index), c.text) << c.index;
    }
}

} // namespace hl70_test
