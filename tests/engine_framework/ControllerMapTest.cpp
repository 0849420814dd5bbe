#include "engine_framework/ControllerMap.h"
#include "engine_framework/CWinFileIO.h"
#include "tests/engine_framework/FakeKeyTable.h"
#include "tests/engine_framework/FrameworkTestStore.h"

#include <gtest/gtest.h>

#include <sstream>

namespace
{
int countLines(const juce::String& text)
{
    return juce::StringArray::fromLines(text.trimEnd()).size();
}
} // namespace

TEST(ControllerMap, WritesTheSavedParametersThenTheExtraEntries)
{
    FrameworkTestStore store;
    store.file("save").createDirectory();
    FakeKeyTable keys;
    ControllerMap map(FakeKeyTable::controllerLayout());
    map.assign(1, 74);
    map.assign(171, 10);
    map.assign(160, 11); // not saved: 156 to 169 and above 184 stay out of the file
    map.extraEntries["RESIZE_ON"] = 0;
    map.extraEntries["ANIM_ON"] = 1;
    ASSERT_EQ(map.writeToStore(store.paths(), keys), 0);

    const auto text = store.file("save/controlMidi").loadFileAsString();
    const auto lines = juce::StringArray::fromLines(text.trimEnd());
    ASSERT_EQ(lines.size(), 171 + 2);
    EXPECT_EQ(lines[0], "WIDTH_OSC1 -1");
    EXPECT_EQ(lines[1], "CUTOFF_FILTER 74");
    EXPECT_EQ(lines[155], "KEY_155 -1");
    EXPECT_EQ(lines[156], "KEY_170 -1");
    EXPECT_EQ(lines[157], "KEY_171 10");
    EXPECT_EQ(lines[170], "KEY_184 -1");
    EXPECT_EQ(lines[171], "ANIM_ON 1"); // extra entries in byte order of their keys
    EXPECT_EQ(lines[172], "RESIZE_ON 0");
    EXPECT_TRUE(text.endsWith("\n"));

    ControllerMap back(FakeKeyTable::controllerLayout());
    ASSERT_EQ(back.readFromStore(store.paths(), keys), 0);
    EXPECT_EQ(back.controllerOfParameter[1], 74);
    EXPECT_EQ(back.controllerOfParameter[171], 10);
    EXPECT_EQ(back.controllerOfParameter[160], -1);
    EXPECT_EQ(back.parametersOfController[74][0], 1);
    EXPECT_EQ(back.extraEntries, map.extraEntries);
    EXPECT_TRUE(back.changed); // reading an extra entry marks the map for writing

    // A read-back written again is identical.
    ASSERT_EQ(back.writeToStore(store.paths(), keys), 0);
    const auto again = store.file("save/controlMidi").loadFileAsString();
    map.controllerOfParameter[160] = -1;
    EXPECT_EQ(again, text);
    EXPECT_EQ(countLines(again), 173);
}

TEST(ControllerMap, TwoLinesForOneParameter)
{
    FrameworkTestStore store;
    store.writeText("save/controlMidi", "CUTOFF_FILTER 7\nCUTOFF_FILTER 9\n");
    FakeKeyTable keys;
    ControllerMap map(FakeKeyTable::controllerLayout());
    ASSERT_EQ(map.readFromStore(store.paths(), keys), 0);
    EXPECT_EQ(map.controllerOfParameter[1], 9);
    EXPECT_EQ(map.parametersOfController[9][0], 1);
    EXPECT_EQ(map.parametersOfController[7][0], 1); // the first controller still lists it
    EXPECT_FALSE(map.changed);
}

TEST(ControllerMap, SeventeenthParameterOfAControllerGetsNoSlot)
{
    FrameworkTestStore store;
    std::string text;
    for (int p = 10; p < 27; ++p)
        text += "KEY_" + std::to_string(p) + " 5\n";
    store.writeText("save/controlMidi", text);
    FakeKeyTable keys;
    ControllerMap map(FakeKeyTable::controllerLayout());
    ASSERT_EQ(map.readFromStore(store.paths(), keys), 0);
    EXPECT_EQ(map.parametersOfController[5][15], 25);
    EXPECT_EQ(map.controllerOfParameter[26], 5); // assigned, but in no slot
    for (const auto slot : map.parametersOfController[5])
        EXPECT_NE(slot, 26);
}

TEST(ControllerMap, LinesThatDoNotFitAreIgnored)
{
    FrameworkTestStore store;
    store.writeText("save/controlMidi",
                    "KEY_3 128\n"                                  // controller out of range
                    "KEY_4 -5\n"                                   // likewise
                    "SYNTH_MODE 20\n"                              // parameter 156
                    "KEY_204 21\n"                                 // the last parameter
                    "AN_EXTRA_KEY_THAT_IS_FAR_TOO_LONG_FOR_IT 3\n" // refused word
                    "POPUP_WHEN_CLIC 1\n"
                    "KEY_5 22"); // no final line end
    FakeKeyTable keys;
    ControllerMap map(FakeKeyTable::controllerLayout());
    ASSERT_EQ(map.readFromStore(store.paths(), keys), 0);
    EXPECT_EQ(map.controllerOfParameter[3], -1);
    EXPECT_EQ(map.controllerOfParameter[4], -1);
    EXPECT_EQ(map.controllerOfParameter[156], 20);
    EXPECT_EQ(map.controllerOfParameter[204], 21);
    EXPECT_EQ(map.controllerOfParameter[5], 22);
    EXPECT_EQ(map.extraEntries.size(), 1u);
    EXPECT_EQ(map.extraEntries.at("POPUP_WHEN_CLIC"), 1);
}

TEST(ControllerMap, ANumberThatCannotBeReadEndsTheReading)
{
    FrameworkTestStore store;
    store.writeText("save/controlMidi", "KEY_3 1\nKEY_4 x\nKEY_5 2\n");
    FakeKeyTable keys;
    ControllerMap map(FakeKeyTable::controllerLayout());
    ASSERT_EQ(map.readFromStore(store.paths(), keys), 0);
    EXPECT_EQ(map.controllerOfParameter[3], 1);
    EXPECT_EQ(map.controllerOfParameter[4], -1);
    EXPECT_EQ(map.controllerOfParameter[5], -1);
}

TEST(ControllerMap, MissingMapLeavesTheTablesCleared)
{
    FrameworkTestStore store;
    FakeKeyTable keys;
    ControllerMap map(FakeKeyTable::controllerLayout());
    map.assign(3, 3);
    EXPECT_EQ(map.readFromStore(store.paths(), keys), 1);
    EXPECT_EQ(map.controllerOfParameter[3], -1);
    EXPECT_EQ(map.parametersOfController[3][0], -1);
    EXPECT_FALSE(map.changed);
    // The save folder is missing too: the map cannot be written there.
    EXPECT_EQ(map.writeToStore(store.paths(), keys), 1);

    FrameworkTestStore notInstalled(false);
    EXPECT_EQ(map.readFromStore(notInstalled.paths(), keys), 1);
    EXPECT_EQ(FrameworkTestStore::notices().size(), 1u);
}

namespace
{
// Engine B's rules over the fake key table: parameters below 200 follow controllers,
// 100 to 109 are cords, unknown words are dropped, a missing number starts the next line.
const ControllerMap::Layout& cordLayout()
{
    static const ControllerMap::Layout layout{200,
                                              -1,
                                              [](int32_t p) { return p >= 0 && p < 200; },
                                              [](int32_t p) { return p >= 100 && p < 110; },
                                              false,
                                              true};
    return layout;
}
} // namespace

TEST(ControllerMap, CordsUnknownWordsAndMissingNumbersUnderTheLenientRules)
{
    FrameworkTestStore store;
    store.writeText("save/controlMidi", "WIDTH_OSC1 128\nWIDTH_OSC1 -1\nKEY_100 5\n"
                                        "KEY_101 KEY_3 7\nUNKNOWN 4\nKEY_4 KEY_5 9\n"
                                        "key_6 3\nKEY_200 2\nCUTOFF_FILTER 5\nCUTOFF_FILTER 9\n");
    FakeKeyTable keys;
    ControllerMap map(cordLayout());
    ASSERT_EQ(map.readFromStore(store.paths(), keys), 0);
    EXPECT_EQ(map.controllerOfParameter[0], -1);     // 128 and -1 are no controllers
    EXPECT_EQ(map.controllerOfParameter[100], -1);   // a cord: "5" is dropped with it...
    EXPECT_EQ(map.parametersOfController[5][1], -1); // ...and does not become a key
    EXPECT_EQ(map.controllerOfParameter[3], -1);     // swallowed as the cord's source name
    EXPECT_EQ(map.parametersOfController[7][0], -1);
    EXPECT_EQ(map.controllerOfParameter[4], -1); // no number: KEY_5 starts the next line
    EXPECT_EQ(map.parametersOfController[9][0], 5);
    EXPECT_TRUE(map.extraEntries.empty());
    EXPECT_FALSE(map.changed);
    EXPECT_EQ(map.controllerOfParameter[1], 9); // the later line wins, both rows hold it
    EXPECT_EQ(map.parametersOfController[5][0], 1);
    EXPECT_EQ(map.parametersOfController[9][1], 1);
}
