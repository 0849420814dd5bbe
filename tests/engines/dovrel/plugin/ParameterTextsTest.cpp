/*
 * Checks the texts a Dovrel instance hands out for its parameters: the display string for a value,
 * the short name and the long name. Each test builds its own PlainEngine, changes values through
 * setParameter and compares what the getters return. Values stay in the instance between calls, so
 * the order of the settings matters wherever one parameter's text depends on another's. Two tables
 * fix the names and a third the display texts, while the last two tests sweep the index range and
 * step outside it.
 */
#include "engines/dovrel/plugin/Dovrel.h"
#include "tests/engines/dovrel/plugin/DovrelPlainEngine.h"
#include "tests/engines/dovrel/plugin/DovrelTestStore.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace dovrel
{

namespace
{
// Turns the form that writes into a caller's buffer into a string, so that tests can compare by
// content. The index goes through unchecked, which lets the out-of-range test use it too.
std::string shortName(Dovrel& d, int index)
{
    char text[64];
    // The fill leaves no zero byte in the buffer, so the string ends where getParameterName puts
    // its terminator. A stray zero on the stack could otherwise hide a missing one.
    std::memset(text, 'x', sizeof(text));
    d.getParameterName(index, text);
    return text;
}

// One row of the golden table: the values set first (in order), then the parameter whose
// display text is read.
struct Golden
{
    // Must hold at least one pair, because the failure message reads back(). A switch that changes
    // how the value is shown goes before the value, as with 116 before 51.
    std::vector<std::pair<int, float>> settings;
    int index;
    // Compared character for character, so padding counts: "tempo / 08 " ends in a blank, and " 75
    // % Lfo" starts with one.
    const char* text;
};

// Rows run in order on one instance and nothing is reset between them, so a row whose text depends
// on a switch sets that switch itself: 116 for 51, 120 for 52, 121 for 53, 134 for 132 and 133.
// Some expected texts follow from simple sums. Parameter 17 at 0.5 is 8.30 Hz times 2 to the power
// 5, or 265.60 Hz. Parameter 5 at 0.5 is 32 + 0.5 * 95 = 79.5, shown as 79, and a level of 0.5 on
// the 0..99 scale is 49.5, shown as 49: the fraction is dropped, not rounded.
const Golden goldenTable[] = {
    // Oscillator widths show the width of the other end of the range.
    {{{0, 0.5f}}, 0, "0.50"},
    {{{0, 0.0f}}, 0, "0.00"},
    {{{2, 1.0f}}, 2, "0.99"},
    {{{2, 0.25f}}, 2, "0.18"},
    // Coarse tune ladder, negative up to the centre.
    {{{1, 0.0f}}, 1, "-24 semi-tone"},
    {{{1, 0.25f}}, 1, "-12 semi-tone"},
    {{{1, 0.5f}}, 1, "+0 semi-tone"},
    {{{4, 0.75f}}, 4, "+12 semi-tone"},
    {{{4, 1.0f}}, 4, "+24 semi-tone"},
    // Fine tunes.
    {{{3, 0.5f}}, 3, "+50 %"},
    {{{15, 0.0f}}, 15, "+0 %"},
    {{{6, 0.7f}}, 6, "+70 %"},
    // Wave numbers: stored quantised, shown 32..127.
    {{{5, 0.5f}}, 5, "79"},
    {{{5, 1.0f}}, 5, "127"},
    {{{8, 0.0f}}, 8, "32"},
    {{{14, -2.0f}}, 14, "32"},
    {{{11, 5.0f}}, 11, "127"},
    // Wave coarse tunes.
    {{{7, 0.0f}}, 7, "-24 semi-tone"},
    {{{10, 0.5f}}, 10, "+0 semi-tone"},
    {{{16, 1.0f}}, 16, "+24 semi-tone"},
    // Filters.
    {{{17, 1.0f}}, 17, "8499.20 Hz"},
    {{{17, 0.5f}, {18, 1.0f}}, 17, "265.60 Hz"}, // without the fine factor
    {{{17, 0.0f}}, 17, "8.30 Hz"},
    {{{18, 0.0f}}, 18, "-100 %"},
    {{{18, 0.75f}}, 18, "+50 %"},
    {{{19, 0.5f}}, 19, "5.00"},
    {{{20, 0.5f}}, 20, "48.00 semi-tone"},
    {{{20, 1.0f}}, 20, "100.00 semi-tone"},
    {{{20, 0.25f}}, 20, "22.00 semi-tone"},
    {{{21, 1.0f}}, 21, "1.00 (Tuned)"},
    {{{21, 0.6f}}, 21, "0.25"},
    {{{21, 0.0f}}, 21, "0.00"},
    {{{22, 0.5f}}, 22, "49"},
    {{{23, 1.0f}}, 23, "99"},
    // ADSR pair: times in ms; decay and release show the table time before the division.
    {{{24, 0.95f}}, 24, "6207.00 ms"},
    {{{24, 1.0f}}, 24, "7400.00 ms"},
    {{{28, 0.0f}}, 28, "1.50 ms"},
    {{{25, 1.0f}}, 25, "11000.00 ms"},
    {{{29, 0.5f}}, 29, "220.00 ms"},
    {{{27, 0.5f}}, 27, "352.00 ms"},
    {{{31, 1.0f}}, 31, "11000.00 ms"},
    {{{26, 0.25f}}, 26, "0.25"},
    {{{30, 1.0f}}, 30, "1.00"},
    // Four-point envelopes: levels 0..99, times in whole ms.
    {{{32, 0.5f}}, 32, "49"},
    {{{40, 1.0f}}, 40, "99"},
    {{{48, 1.7f}}, 48, "99"}, // clamped on the way in
    {{{33, 0.5f}}, 33, "1524 ms"},
    {{{41, 1.0f}}, 41, "40000 ms"},
    {{{50, 1.7f}}, 50, "40000 ms"},
    {{{43, 0.0f}}, 43, "11 ms"},
    // LFO rates: free or tempo steps.
    {{{116, 1.0f}, {51, 0.03f}}, 51, "tempo / 08 "},
    {{{116, 1.0f}, {51, 0.6f}}, 51, "tempo * 03 "},
    {{{116, 1.0f}, {51, 1.0f}}, 51, "tempo * 09 "},
    {{{116, 0.0f}, {51, 0.5f}}, 51, "1.00 Hz"},
    {{{116, 0.0f}, {51, 1.0f}}, 51, "31.50 Hz"},
    {{{120, 0.0f}, {52, 0.5f}}, 52, "49 (1.00 Hz)"},
    {{{120, 1.0f}, {52, 0.03f}}, 52, "2 (tempo / 08)"},
    {{{121, 1.0f}, {53, 0.95f}}, 53, "94 (tempo * 09)"},
    {{{121, 0.0f}, {53, 1.0f}}, 53, "99 (31.50 Hz)"},
    // Wheel mix and poly amounts.
    {{{54, 0.25f}}, 54, " 75 % Lfo   25 % Noise"},
    {{{54, 0.0f}}, 54, "100 % Lfo    0 % Noise"},
    {{{54, 0.3f}}, 54, " 70 % Lfo   30 % Noise"},
    {{{55, 0.5f}}, 55, " 50 %"},
    {{{56, 1.0f}}, 56, "100 %"},
    // Plain values and positions.
    {{{57, 0.25f}}, 57, "0.25"},
    {{{58, 0.5f}}, 58, "0.50"},
    {{{59, 1.0f}}, 59, "99"},
    {{{60, 0.75f}}, 60, "0.75"},
    {{{62, 0.0f}}, 62, "0.00"},
    {{{63, 0.5f}}, 63, "49"},
    {{{64, 0.5f}}, 64, "49"},
    {{{95, 1.0f}}, 95, "99"},
    // Chorus and delay.
    {{{96, 0.5f}}, 96, "0.40"},
    {{{96, 1.0f}}, 96, "1.00"},
    {{{97, 0.5f}}, 97, "50.00 %"},
    {{{98, 0.25f}}, 98, "25.00 %"},
    {{{99, 0.5f}}, 99, "50.00 %"},
    {{{100, 1.0f}}, 100, "100.00 %"},
    {{{101, 0.3f}}, 101, "30.00 %"},
    {{{131, 0.2f}}, 131, "Type 1"},
    {{{131, 0.5f}}, 131, "Type 2"},
    {{{131, 0.9f}}, 131, "Type 3"},
    {{{134, 0.0f}, {132, 0.5f}}, 132, "200.00 ms"},
    {{{134, 0.0f}, {132, 1.0f}}, 132, "3000.00 ms"},
    {{{134, 0.0f}, {133, 0.0f}}, 133, "0.00 ms"},
    {{{134, 1.0f}, {132, 0.03f}}, 132, "Tempo/8.0"},
    {{{134, 1.0f}, {132, 0.3f}}, 132, "Tempo/4.0"},
    {{{134, 1.0f}, {133, 0.45f}}, 133, "Tempo"},
    {{{134, 1.0f}, {133, 0.7f}}, 133, "Tempo*5.0"},
    // Performance controls.
    {{{102, 0.5f}}, 102, "60.00 ms"},
    {{{102, 1.0f}}, 102, "2000.00 ms"},
    {{{103, 0.75f}}, 103, "0.50"},
    {{{103, 0.0f}}, 103, "-1.00"},
    {{{104, 0.5f}}, 104, "0.50"},
    {{{105, 1.0f}}, 105, "1.00"},
    {{{106, 0.5f}}, 106, "0.50"},
    {{{106, 0.875f}}, 106, "2.00"},
    {{{106, 1.0f}}, 106, "3.00"},
    {{{107, 0.5f}}, 107, "+0 %"},
    {{{107, 1.0f}}, 107, "+100 %"},
    {{{107, 0.0f}}, 107, "-100 %"},
    // Switches with their words.
    {{{108, 0.7f}}, 108, "square On"},
    {{{108, 0.2f}}, 108, "square Off"},
    {{{109, 1.0f}}, 109, "saw On"},
    {{{110, 1.0f}}, 110, "synchro On"},
    {{{111, 0.0f}}, 111, "square Off"},
    {{{112, 1.0f}}, 112, "saw On"},
    {{{113, 1.0f}}, 113, "triangle On"},
    {{{114, 1.0f}}, 114, "lowfreq On"},
    {{{115, 0.0f}}, 115, "keyb Off"},
    {{{116, 0.5f}}, 116, "synchro On"},
    {{{117, 1.0f}}, 117, "saw On"},
    {{{118, 0.0f}}, 118, "square Off"},
    {{{119, 1.0f}}, 119, "triangle On"},
    {{{120, 1.0f}}, 120, ""},
    {{{121, 1.0f}}, 121, ""},
    {{{122, 1.0f}}, 122, "On"},
    {{{126, 0.0f}}, 126, "Off"},
    {{{129, 1.0f}}, 129, "On"},
    {{{130, 1.0f}}, 130, "On"},
    {{{134, 1.0f}}, 134, "synchro On"},
    {{{135, 0.49f}}, 135, "Off"},
    {{{136, 0.25f}}, 136, "25.00 %"},
    {{{137, 1.0f}}, 137, "On"},
    {{{138, 0.0f}}, 138, "Off"},
    {{{139, 0.4f}}, 139, "Off"},
    {{{139, 0.5f}}, 139, "On"},
    {{{140, 1.0f}}, 140, "On"},
    {{{141, 0.0f}}, 141, "Off"},
    {{{142, 1.0f}}, 142, "On"},
    {{{143, 1.0f}}, 143, ""},
    // Bend range and matrix amounts.
    {{{144, 1.0f}}, 144, "+/- 12 semi-tone"},
    {{{144, 0.0f}}, 144, "+/- 1 semi-tone"},
    {{{145, 0.5f}}, 145, "0.50"},
    {{{146, 3.0f}}, 146, "1.00"}, // limited to 0..1
    {{{147, 0.75f}}, 147, "0.50"},
    {{{150, 0.0f}}, 150, "-1.00"},
    {{{151, 0.3f}}, 151, "0.30"},
    {{{153, 1.0f}}, 153, "1.00"},
    {{{155, 1.0f}}, 155, "1.00"},
    // Model and routing.
    {{{156, 1.0f}}, 156, ""},
    {{{157, 1.0f}}, 157, ""},
    {{{160, 0.0f}}, 160, ""},
    {{{161, 1.0f}}, 161, "1.00"},
    {{{162, 0.0f}}, 162, "0.00"},
    {{{163, 1.0f}}, 163, ""},
    {{{165, 1.0f}}, 165, "1.00"},
    {{{166, 2.0f}}, 166, "2.00 ms"},
    {{{169, 3.0f}}, 169, "3.00 ms"},
    // Pad-mixer envelope.
    {{{170, 0.25f}}, 170, "0.25"},
    {{{179, 0.5f}}, 179, "0.50"},
    {{{180, 0.5f}}, 180, "49 (1168 ms)"},
    {{{184, 1.0f}}, 184, "99 (40525 ms)"},
    {{{182, 0.0f}}, 182, "0 (0 ms)"},
    {{{185, 1.0f}}, 185, ""},
    {{{188, 2.0f}}, 188, ""},
    {{{190, 2.0f}}, 190, ""},
    {{{191, 2.0f}}, 191, ""},
    {{{192, 8.0f}}, 192, "8.00"},
    {{{193, 5.0f}}, 193, "5.00"},
    {{{196, 64.0f}}, 196, ""},
    {{{216, 1.0f}}, 216, "1.00"},
    {{{217, 1.0f}}, 217, ""},
    {{{220, 0.0f}}, 220, ""},
};
} // namespace

TEST(DovrelParameterTexts, GoldenTable)
{
    PlainEngine e;
    auto& d = *e.dovrel;
    // Stops the test here if the engine did not come up; otherwise every row below would report
    // its own failure.
    ASSERT_TRUE(d.isUsable());
    for (const auto& row : goldenTable)
    {
        // Applied in list order, so a later pair sees the effect of an earlier one.
        for (const auto& [p, value] : row.settings)
            d.setParameter(p, value);
        // The value in the message is that of the last pair set, which need not belong to the
        // parameter shown: for the row with 17 and 18 it is the value of 18.
        EXPECT_STREQ(d.getParameterDisplay(row.index), row.text)
            << "parameter " << row.index << " at " << row.settings.back().second;
        // The VST 2 form hands out the same text.
        char text[256];
        // The cast and the second argument pick the overload that fills a caller's buffer. No
        // parameter changes between the two reads, so both must give the same text.
        d.getParameterDisplay(static_cast<VstInt32>(row.index), text);
        EXPECT_STREQ(text, row.text) << "parameter " << row.index;
    }
}

TEST(DovrelParameterTexts, DisplayFollowsTheStoredValueNotTheLastCall)
{
    PlainEngine e;
    auto& d = *e.dovrel;
    d.setParameter(24, 0.95f);
    d.setParameter(25, 1.0f);
    EXPECT_STREQ(d.getParameterDisplay(24), "6207.00 ms");
    // The switch texts follow the sync switches as they are now.
    d.setParameter(51, 0.05f);
    d.setParameter(116, 0.0f);
    // The midpoint is about 0.00626, which two decimals round up to 0.01.
    EXPECT_STREQ(d.getParameterDisplay(51), "0.01 Hz"); // halfway between 0.00001 and 0.0125
    d.setParameter(116, 1.0f);
    // Parameter 51 was not set again: switching 116 alone turns the same stored 0.05 from a
    // frequency into a tempo step.
    EXPECT_STREQ(d.getParameterDisplay(51), "tempo / 08 ");
}

// Indices without a short name of their own answer "Param" and their number, as 108 and 143 do.
// Numbered names count from the start of their run: 80 - 63 gives QxPan17, and 155 - 144 gives
// MtxAmt11.
TEST(DovrelParameterTexts, ShortNames)
{
    PlainEngine e;
    auto& d = *e.dovrel;
    struct Case
    {
        int index;
        const char* name;
    };
    const Case cases[] = {
        {0, "WidthO1"},     {2, "WidthO2"},     {17, "CutOFilt"},   {41, "TP4AEnv1"},
        {51, "SpeedLfo"},   {52, "SpeedLfo1"},  {53, "SpeedLfo2"},  {63, "QxVcaVol"},
        {64, "QxPan1"},     {80, "QxPan17"},    {95, "QxPan32"},    {96, "RateChor"},
        {107, "GenTune"},   {108, "Param 108"}, {143, "Param 143"}, {144, "PitRange"},
        {145, "MtxAmt1"},   {155, "MtxAmt11"},  {156, "Param 156"}, {170, "MixEnvX0"},
        {184, "MixEnvT4A"}, {185, "Param 185"}, {216, "FootExp"},   {217, "Param 217"},
        {220, "Param 220"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shortName(d, c.index), c.name) << c.index;
}

// Trailing blanks belong to the expected names. Unlike the short names, a missing long name is an
// empty string, as for 156 and 217. Indices 64 and 95 share one long name, so it cannot serve as a
// unique key.
TEST(DovrelParameterTexts, LongNames)
{
    PlainEngine e;
    auto& d = *e.dovrel;
    struct Case
    {
        int index;
        const char* name;
    };
    const Case cases[] = {
        {0, "Osc A Width"},
        {2, "Osc B Width "},
        {5, "WaveOsc A Num "},
        {17, "Filter CutOff "},
        {18, "Fine Filter CutOff "},
        {22, "QX Filter CutOff "},
        {41, "4 points Envelope1 Time 4 Alternate"},
        {57, "MixerPad X "},
        {64, "Qx VCA Pan"},
        {95, "Qx VCA Pan"},
        {108, "Osc A Square"},
        {139, "Glide On-Off"},
        {142, "A440"},
        {143, "Corase Pitch Bend"},
        {155, "Mod Matrix Amount line 11"},
        {156, ""},
        {161, "Pad Mixer to Qx Filter"},
        {165, "Qx Filter to Dov3 Filter"},
        {166, ""},
        {184, "Mixer Envelope time 4 Alternate"},
        {191, "Play Mode"},
        {192, "Voices Number"},
        {193, "Midi Channel"},
        {194, ""},
        {216, "Foot Expression"},
        {217, ""},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(d.getParameterLongName(c.index), c.name) << c.index;
}

// One instance serves the whole sweep, so while a value is being written, higher indices still
// hold the result of the previous pass. Texts that depend on a switch further up are thus read
// with mixed settings.
TEST(DovrelParameterTexts, EveryIndexAnswersANameAndATextWithoutCrash)
{
    PlainEngine e;
    auto& d = *e.dovrel;
    // Values outside 0..1 matter because not every parameter limits them: in the golden table 166
    // shows 2.0 as "2.00 ms", while 146 brings 3.0 down to "1.00".
    const float values[] = {0.0f, 0.5f, 1.0f, -1.0f, 2.0f, 17.0f, 1e9f, -1e9f};
    for (const float value : values)
        for (int p = 0; p <= 220; ++p)
        {
            d.setParameter(p, value);
            const std::string name = shortName(d, p);
            EXPECT_FALSE(name.empty()) << p;
            // Nine characters is the length of the fallback at three digits, such as "Param 220".
            EXPECT_LE(name.size(), 9u) << p;
            const char* text = d.getParameterDisplay(p);
            // An assertion that ends the test, since strlen and std::string below must not be
            // given a null pointer.
            ASSERT_NE(text, nullptr) << p;
            EXPECT_LT(std::strlen(text), 64u) << p;
            // Number formatting under a locale with a decimal comma would give "0,50" instead of
            // "0.50".
            EXPECT_EQ(std::string(text).find(','), std::string::npos) << p << ": " << text;
            ASSERT_NE(d.getParameterLongName(p), nullptr) << p;
        }
}

TEST(DovrelParameterTexts, OutOfRangeIndicesAnswerDefinedValues)
{
    PlainEngine e;
    auto& d = *e.dovrel;
    // Valid indices run from 0 to 220, so -1 and 221 are the nearest neighbours on either side.
    for (const int p : {-1000, -1, 221, 222, 5000})
    {
        d.setParameter(p, 0.7f); // ignored
        // Had the 0.7 been stored anywhere reachable by this index, it would come back here.
        EXPECT_EQ(d.getParameter(p), 0.0f) << p;
        EXPECT_STREQ(d.getParameterDisplay(p), "") << p;
        EXPECT_STREQ(d.getParameterLongName(p), "") << p;
        // The fallback keeps the sign, so -1000 gives "Param -1000", 11 characters and longer than
        // the nine allowed for valid indices.
        EXPECT_EQ(shortName(d, p), "Param " + std::to_string(p)) << p;
    }
    // Without a buffer nothing is written.
    d.getParameterName(3, nullptr);
}
} // namespace dovrel
