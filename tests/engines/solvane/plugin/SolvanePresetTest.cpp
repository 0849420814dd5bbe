// Engine A's preset texts, selection and controller map over a private store.

#include "tests/engines/solvane/plugin/SolvanePluginFixture.h"

#include "engine_framework/BankTree.h"
#include "engine_framework/PresetNode.h"

#include <clocale>
#include <cmath>
#include <string>

namespace
{
using namespace solvane_test;
using solvane::Solvane;
using solvane::SolvProgram;
using T = solvane::SolvParameterTable;

// Index into SolvProgram::slots that the VOLUME key of a preset text fills. The default program
// holds 0.5 there, so 0.7 or 0.2 read back shows which text was loaded.
constexpr int kVolumeSlot = 111;
constexpr int kCutoffSlot = 39;

// Tests write the store first and build the instance afterwards, because the constructor already
// reads the controller map and, when there is one, loads presets.
class SolvanePresetTest : public SolvanePluginTest
{
protected:
    // Bank 0 "Factory" with sub-bank "Keys" (presets "One" and "Two"), sub-bank "Empty"
    // without presets; bank 1 "Mine" without sub-banks. An empty controller map.
    void layOut(const std::string& firstText, const std::string& secondText = "VOLUME 0.2\n")
    {
        store.addBank(0, "Factory FACTORY\n");
        store.addSubBank(0, 0, "Keys\n");
        store.addPresetName(0, 0, 0, "One\n");
        store.addPresetParameters(0, 0, 0, firstText);
        store.addPresetName(0, 0, 1, "Two\n");
        store.addPresetParameters(0, 0, 1, secondText);
        store.addSubBank(0, 1, "Empty\n");
        store.addBank(1, "Mine\n");
        // An empty file still counts as a map, so instances built on this layout load presets
        // during construction. Tests that look at tap therefore clear it after makeInstance().
        store.writeText("save/controlMidi", "");
    }

    // Reads the stored program values straight from the chunk, without going through
    // getParameter(). The memory stays with the instance: nobody frees it here, and the pointer
    // must not outlive s.
    static const float* slots(Solvane& s)
    {
        void* data = nullptr;
        s.getChunk(&data, false);
        return static_cast<const SolvProgram*>(data)->slots;
    }
};

TEST_F(SolvanePresetTest, SelectionWrapsEachIndexAndStoresItsFraction)
{
    layOut("VOLUME 0.7\n");
    auto s = makeInstance();
    // Banks 0 and 1 and the "All" bank: a bank index equal to the count selects bank 0.
    EXPECT_EQ(s->selectPreset(3, 0, 1), 0);
    EXPECT_EQ(s->getBankIndex(), 0);
    EXPECT_EQ(s->getPresetIndex(), 1);
    // A position is the index divided by the number of entries: preset 1 of the two in "Keys"
    // gives 1/2.
    EXPECT_FLOAT_EQ(s->getParameter(T::kPresetPosition), 0.5f);
    EXPECT_FLOAT_EQ(slots(*s)[kVolumeSlot], 0.2f);
    EXPECT_STREQ(s->getPresetName(), "Two");
    // The path joins the bank, sub-bank and preset names. The word FACTORY after the bank's name
    // in the store is not part of it.
    EXPECT_STREQ(s->getProgramRecord().path, "Factory/Keys/Two");
    // -1 is the last bank entry, the aggregated "All" bank, which loads from the home folder.
    EXPECT_EQ(s->selectPreset(-1, 0, 0), 0);
    EXPECT_EQ(s->getBankIndex(), 2);
    EXPECT_STREQ(s->getBankName(), "All");
    // The "All" entry counts too, so index 2 of three entries gives 2/3.
    EXPECT_FLOAT_EQ(s->getParameter(T::kBankPosition), 2.0f / 3.0f);
    EXPECT_FLOAT_EQ(slots(*s)[kVolumeSlot], 0.7f);
}

TEST_F(SolvanePresetTest, EmptySubBanksAndBanksSelectNothingAndStoreNoNaN)
{
    layOut("VOLUME 0.7\n");
    auto s = makeInstance();
    // Loads a real preset first, so that 0.7 in the volume slot can later show that the failed
    // selections changed nothing.
    ASSERT_EQ(s->selectPreset(0, 0, 0), 0);
    // Drops the commands of construction and of the load above, so that anything in tap afterwards
    // comes from the empty selections.
    tap.clear();
    // The first pair is a sub-bank without presets, the second a bank without sub-banks.
    for (const auto& [bank, subBank] : {std::pair{0, 1}, std::pair{1, 0}})
    {
        EXPECT_EQ(s->selectPreset(bank, subBank, 0), 1) << bank << "/" << subBank;
        // With no entries, index over count would be 0/0, which is NaN, so these slots are checked
        // after each selection.
        for (const int slot : {144, 145, 146})
            EXPECT_TRUE(std::isfinite(slots(*s)[slot])) << slot;
        EXPECT_FLOAT_EQ(s->getParameter(T::kPresetPosition), 0.0f);
    }
    // Nothing loaded: the sound and the record stay as they were.
    EXPECT_TRUE(tap.commands.empty());
    EXPECT_FLOAT_EQ(slots(*s)[kVolumeSlot], 0.7f);
}

TEST_F(SolvanePresetTest, HeaderItemsThenTheBody)
{
    // The header lines have varying numbers of words. If they were read as key and value pairs,
    // the pairing would slip and VOLUME could miss its 0.7.
    layOut("# a comment line with words\nNom One of a kind\n@ATTR Type=Lead\nVOLUME 0.7\n");
    auto s = makeInstance();
    ASSERT_EQ(s->selectPreset(0, 0, 0), 0);
    EXPECT_FLOAT_EQ(slots(*s)[kVolumeSlot], 0.7f);
    // The attribute is kept on the preset's entry in the bank tree, found with the same three
    // indices as the selection.
    const PresetNode* entry = s->getBankTree()->getPreset(0, 0, 0);
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(entry->findAttribute("Type"), nullptr);
    EXPECT_EQ(entry->findAttribute("Type")->value, "Lead");
}

TEST_F(SolvanePresetTest, KeysOfTheBody)
{
    struct Case
    {
        const char* text;
        int slot;
        // The 16777216 expected for the huge pitch bend code is 2 to the power 24, up to which a
        // float holds every whole number exactly.
        float expected;
    };
    // The default program gives 0.5 to the volume and the cutoff.
    const Case cases[] = {
        {"VOLUME 0.7\nNom 0.3\nCUT_OFF 0.2\n", kCutoffSlot, 0.2f}, // "Nom" is a key here
        {"MODULATION02_INPUT 4\n", 52, 4.0f},
        {"MODULATION01_OUTPUT 7\n", 48, 7.0f},
        {"MODULATION06_AMOUNT 0.9\n", 65, 0.9f},
        {"MODULATION_WHEEL_CONTROL 0.25\n", 132, 0.25f},
        // Lines outside 1-6, other suffixes and short words set nothing; reading goes on.
        {"MODULATION07_INPUT 4\nMODULATION00_OUTPUT 3\nMODULATION99_AMOUNT 1\n"
         "MODULATION02_INPUTS 3\nMODULATION2_INPUT 3\nMODULATION 3\nCUT_OFF 0.3\n",
         kCutoffSlot, 0.3f},
        {"PARAM_FREQ_ECOUT 0.9\nFICHIER_MENU 0.9\nINSTRUMENT_MENU 0.9\nNOT_A_KEY 0.9\n",
         kVolumeSlot, 0.5f},
        {"VOLUME 0.6 CUT_OFF", kVolumeSlot, 0.6f}, // a key without its value ends the text
        // Values beyond a parameter's range: normalised within 0..1, codes finite.
        {"VOLUME 3e38\n", kVolumeSlot, 1.0f},
        {"CUT_OFF -1e30\n", kCutoffSlot, 0.0f},
        {"PITCH_BEND_COARSE 1e30\n", 142, 16777216.0f},
    };
    for (const auto& c : cases)
    {
        // Each case gets its own store and instance, so a key that sets nothing leaves the default
        // 0.5 and no value carries over from an earlier case. The store is declared before the
        // instance and thus outlives it.
        PrivateTestStore fresh{"solvane", Solvane::kStore.registryKey};
        fresh.addBank(0, "Factory FACTORY\n");
        fresh.addSubBank(0, 0, "Keys\n");
        fresh.addPresetName(0, 0, 0, "One\n");
        fresh.addPresetParameters(0, 0, 0, c.text);
        fresh.writeText("save/controlMidi", "");
        Solvane s(nullptr);
        ASSERT_EQ(s.selectPreset(0, 0, 0), 0) << c.text;
        EXPECT_FLOAT_EQ(slots(s)[c.slot], c.expected) << c.text;
        // Checks the whole program, since a huge value such as 3e38 must not leave an infinity or
        // NaN in a slot other than the one under test.
        for (int slot = 0; slot < SolvProgram::kSlotCount; ++slot)
            EXPECT_TRUE(std::isfinite(slots(s)[slot])) << c.text << " slot " << slot;
    }
}

TEST_F(SolvanePresetTest, AMatrixInputBecomesACordWhenTheMatrixIsOn)
{
    layOut("MODULATION02_INPUT 4\nMODULATION02_OUTPUT 3\nTRAPPE_MODUL 1\n");
    auto s = makeInstance();
    // Construction has already loaded this preset once, so the cords recorded until now are
    // dropped and the count covers the explicit load alone.
    tap.clear();
    ASSERT_EQ(s->selectPreset(0, 0, 0), 0);
    int madeIntoLine2 = 0;
    // The conditional takes the whole && expression as its test, so a cord counts when it was made
    // and also ends at destination 46.
    for (const auto& cord : tap.cords)
        madeIntoLine2 += cord.made && cord.destination == 46 ? 1 : 0;
    // A lower bound, so further cords to the same destination do not fail the test.
    EXPECT_GE(madeIntoLine2, 32); // every voice's line input
}

TEST_F(SolvanePresetTest, NumbersReadWithAPointUnderAnyLocale)
{
    // A null locale name queries without changing anything. The returned text may be overwritten
    // by the next setlocale call, hence the copy in saved.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = previous != nullptr ? previous : "C";
    // If both names fail, the locale is unchanged and the skip has nothing to restore.
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr &&
        std::setlocale(LC_NUMERIC, "de_DE") == nullptr)
        GTEST_SKIP() << "no German locale installed";
    // German uses a decimal comma, so a number reader that follows the locale would stop at the
    // point and take 0.7 as 0.
    layOut("VOLUME 0.7\n");
    auto s = makeInstance();
    // The result is kept in a bool so that the locale is restored before any assertion: a failing
    // ASSERT leaves the function and would pass the German locale on to later tests.
    const bool loaded = s->selectPreset(0, 0, 0) == 0;
    std::setlocale(LC_NUMERIC, saved.c_str());
    ASSERT_TRUE(loaded);
    EXPECT_FLOAT_EQ(slots(*s)[kVolumeSlot], 0.7f);
}

TEST_F(SolvanePresetTest, LongNamesAreCutToTheirFields)
{
    const std::string longName(40, 'n');
    store.addBank(0, std::string(60, 'b') + " FACTORY\n");
    store.addSubBank(0, 0, std::string(60, 's') + "\n");
    store.addPresetName(0, 0, 0, longName + "\n");
    store.addPresetParameters(0, 0, 0, "VOLUME 0.7\n");
    store.writeText("save/controlMidi", "");
    auto s = makeInstance();
    ASSERT_EQ(s->selectPreset(0, 0, 0), 0);
    EXPECT_EQ(std::string(s->getPresetName()), longName.substr(0, 23));
    EXPECT_EQ(std::string(s->getBankName()).size(), 23u);
    // Each part is cut by itself before joining: 23 + 1 + 23 + 1 + 23 gives a path of 71
    // characters.
    EXPECT_EQ(std::string(s->getProgramRecord().path),
              std::string(23, 'b') + "/" + std::string(23, 's') + "/" + longName.substr(0, 23));
}

TEST_F(SolvanePresetTest, AMissingTextLeavesTheDefaultProgram)
{
    layOut("VOLUME 0.7\n");
    auto s = makeInstance();
    // Puts 0.7 in the volume slot, so the 0.5 found below must come from the default program and
    // not from a value left alone.
    ASSERT_EQ(s->selectPreset(0, 0, 0), 0);
    // The folders follow the bank, sub-bank and preset indices, so this is the text of "Two". Its
    // name was read earlier and stays selectable.
    store.file("save/P0/B0/I1/Parametres").deleteFile();
    // An empty sub-bank also returns 1 but keeps the old sound. Here the entry exists, so the
    // selection moves to it and the default program replaces the sound.
    EXPECT_EQ(s->selectPreset(0, 0, 1), 1);
    EXPECT_EQ(s->getPresetIndex(), 1);
    EXPECT_FLOAT_EQ(s->getParameter(T::kPresetPosition), 0.5f);
    EXPECT_FLOAT_EQ(slots(*s)[kVolumeSlot], 0.5f);
    EXPECT_STREQ(s->getProgramRecord().name, "defaut");
}

TEST_F(SolvanePresetTest, ConstructionLoadsTwiceOnlyWithAControllerMap)
{
    // Without a map the instance keeps the default program.
    store.addBank(0, "Factory FACTORY\n");
    store.addSubBank(0, 0, "Keys\n");
    store.addPresetName(0, 0, 0, "One\n");
    store.addPresetParameters(0, 0, 0, "VOLUME 0.3\n");
    {
        // The inner scope ends this instance before the map is written, so the two constructions
        // do not overlap.
        auto s = makeInstance();
        EXPECT_FLOAT_EQ(slots(*s)[kVolumeSlot], 0.5f);
        EXPECT_STREQ(s->getProgramRecord().name, "defaut");
    }
    // With one: (0, 0, 0), then the "All" bank, sub-bank 1 and preset 69, each wrapped.
    store.writeText("save/controlMidi", "");
    auto s = makeInstance();
    EXPECT_FLOAT_EQ(slots(*s)[kVolumeSlot], 0.3f);
    // One stored bank plus "All" makes two entries, so "All" is index 1 and its position 1/2. With
    // one sub-bank and one preset, the requests for 1 and 69 both wrap to 0.
    EXPECT_EQ(s->getBankIndex(), 1);
    EXPECT_EQ(s->getSubBankIndex(), 0);
    EXPECT_EQ(s->getPresetIndex(), 0);
    EXPECT_STREQ(s->getBankName(), "All");
    EXPECT_FLOAT_EQ(s->getParameter(T::kBankPosition), 0.5f);
}

TEST_F(SolvanePresetTest, ControllerMapLines)
{
    struct Case
    {
        const char* map;
        int parameter;
        // -1 means no controller. A number above MIDI's highest, 127, is read as -1 too, as the
        // line with 200 shows.
        int controller;
    };
    // A key is accepted with or without the AUTO_ prefix. Reading also takes keys that writing
    // leaves out, such as INSTRUMENT_MENU.
    const Case cases[] = {
        {"AUTO_CUT_OFF 74\n", T::kCutoff, 74},
        {"CUT_OFF 74\n", T::kCutoff, 74},
        {"AUTO_CUT_OFF -1\n", T::kCutoff, -1},
        {"AUTO_CUT_OFF 200\n", T::kCutoff, -1},
        // A word of four characters: no key, and the next line still counts.
        {"AUTO 5\nAUTO_EMPHASIS 71\n", T::kEmphasis, 71},
        {"AUTO_MODULATION03_AMOUNT 12\n", 38, 12},
        {"MODULATION02_OUTPUT 13\n", 154, 13},
        {"MODULATION02_INPUT 14\n", 155, 14},
        {"MODULATION09_INPUT 14\nON_GLIDE 15\n", T::kGlideOn, 15},
        {"INSTRUMENT_MENU 16\n", T::kPresetPosition, 16},
        {"UNKNOWN_KEY 17\nON_RELEASE 18\n", T::kReleaseOn, 18},
    };
    for (const auto& c : cases)
    {
        PrivateTestStore fresh{"solvane", Solvane::kStore.registryKey};
        fresh.writeText("save/controlMidi", c.map);
        Solvane s(nullptr);
        EXPECT_EQ(s.getAssignedController(c.parameter), c.controller) << c.map;
        // Reading a map must not mark it as changed, or teardown would write the file again.
        EXPECT_FALSE(s.isControllerMapChanged()) << c.map;
    }
}

TEST_F(SolvanePresetTest, ASeventeenthParameterIsRecordedButNotListed)
{
    std::string map;
    // Seventeen parameters, all put on controller 30. The sixteenth is 18 and the seventeenth 19.
    const int parameters[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 15, 16, 17, 18, 19};
    for (const int p : parameters)
    {
        char key[64];
        ASSERT_TRUE(T::keyOf(p, key, sizeof key));
        map += std::string("AUTO_") + key + " 30\n";
    }
    store.writeText("save/controlMidi", map);
    auto s = makeInstance();
    // The two directions are stored apart: parameter 19 knows its controller although the
    // controller's list of sixteen is full and ends with 18.
    EXPECT_EQ(s->getAssignedController(19), 30);
    const auto& listed = s->getControllerMap().parametersOfController[30];
    EXPECT_EQ(listed.back(), 18);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), 19), 0);
}

TEST_F(SolvanePresetTest, AChangedMapIsWrittenAtTeardownAndReadsBack)
{
    store.writeText("save/controlMidi", "");
    {
        // The scope matters: the changed map is written when the instance is destroyed, so the
        // file can be read only after the closing brace.
        auto s = makeInstance();
        s->assignController(T::kCutoff, 74);
        s->assignController(T::kGlideOn, 20);
        s->assignController(157, 21); // line 3's input
    }
    const auto text = store.readText("save/controlMidi");
    // rfind with position 0 looks at the start of the text alone, so this asks whether the file
    // begins with the volume line.
    EXPECT_EQ(text.rfind("AUTO_VOLUME -1\n", 0), 0u) << text;
    // The newline in front ties the match to a whole line, so a longer key ending in the same
    // words cannot match.
    EXPECT_NE(text.find("\nAUTO_CUT_OFF 74\n"), std::string::npos);
    EXPECT_NE(text.find("\nAUTO_MODULATION01_AMOUNT -1\n"), std::string::npos);
    EXPECT_NE(text.find("\nON_GLIDE 20\n"), std::string::npos);
    EXPECT_NE(text.find("\nLFO_SYNC -1\n"), std::string::npos);
    // Not valid for the map, or without a key: no line.
    for (const char* absent : {"PARAM_FREQ_ECOUT", "FICHIER_MENU", "INSTRUMENT_MENU",
                               "MODULATION03_INPUT", "PEDAL_GLIDE", "AUTO_MODULATION_WHEEL"})
        EXPECT_EQ(text.find(absent), std::string::npos) << absent;

    auto again = makeInstance();
    EXPECT_EQ(again->getAssignedController(T::kCutoff), 74);
    EXPECT_EQ(again->getAssignedController(T::kGlideOn), 20);
    EXPECT_EQ(again->getAssignedController(T::kEmphasis), -1);
    // An unchanged map is not written again.
    store.writeText("save/controlMidi", "AUTO_CUT_OFF 75\n");
    // The file now says 75 while the instance still holds 74, so a write at teardown would show.
    again.reset();
    EXPECT_EQ(store.readText("save/controlMidi"), "AUTO_CUT_OFF 75\n");
}

TEST_F(SolvanePresetTest, AProgramChangeLoadsOnTheMessageThread)
{
    layOut("VOLUME 0.7\n", "VOLUME 0.2\n");
    auto s = makeInstance();
    ASSERT_EQ(s->selectPreset(0, 0, 0), 0);
    EventList change;
    // 0xC0 is a MIDI program change on the first channel, here to program 1, which is preset
    // "Two".
    change.add(0xC0, 1, 0);
    s->processEvents(change.get());
    // The audio thread only moved the position: the text is not read there.
    EXPECT_EQ(s->getPresetIndex(), 1);
    EXPECT_FLOAT_EQ(slots(*s)[kVolumeSlot], 0.7f);
    EXPECT_TRUE(s->hasPendingLoad());
    s->dispatcher(effIdle, 0, 0, nullptr, 0.0f); // the message thread's idle runs it
    EXPECT_FALSE(s->hasPendingLoad());
    EXPECT_FLOAT_EQ(slots(*s)[kVolumeSlot], 0.2f);
    EXPECT_STREQ(s->getPresetName(), "Two");

    // The same program again moves nothing and loads nothing.
    s->processEvents(change.get());
    EXPECT_FALSE(s->hasPendingLoad());
}

} // namespace
