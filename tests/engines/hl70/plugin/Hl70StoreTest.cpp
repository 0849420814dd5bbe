// Engine C over a private store: preset folders with "Parametres" and patch files, selection,
// the deferred MIDI program change, the shared bank tree and the controller map.

#include "engine_framework/BankTree.h"
#include "engine_framework/SharedBankTree.h"
#include "tests/engines/hl70/plugin/Hl70PluginFixture.h"

#include <clocale>
#include <sstream>
#include <string>

namespace hl70_test
{
using hl70::Hl70;

namespace
{
const std::string kLongBank = "AVeryLongBankNameOfThirtyChars";

void layOut(const Hl70Store& store)
{
    store.addControllerMap();
    store.addBank(0, kLongBank + "\n");
    store.addSubBank(0, 0, "Pads\n");
    std::string allZero = "Nom Choir\n# a comment line\n";
    for (int v = 1; v <= 8; ++v)
        allZero += "NUM_PATCH_VOIE" + std::to_string(v) + " 0\n";
    allZero += "VOLUME 0.75\nHL_70_TUNE 0.9\nFICHIER_MENU 0.5\n";
    store.addPresetName(0, 0, 0, "Choir\n");
    store.addPresetParameters(0, 0, 0, allZero);
    // A key without a value on a whole last line; without the line's end the file would be
    // one cut short, and the load would take another preset.
    store.addPatch(0, 0, 0, 1, "DETUNE 0.25\nMODULATION03_AMOUNT 0.7\nOSC1_WIDTH\n");
    store.addPatch(0, 0, 0, 2, "DETUNE 0.125\n"); // nobody plays block 1: never read
    store.addPresetName(0, 0, 1, "Wide\n");
    store.addPresetParameters(0, 0, 1, "NUM_PATCH_VOIE3 9.0\n");
    store.addPatch(0, 0, 1, 8, "MIXE 0.1\n");
    store.addPresetName(0, 0, 2, "Negative\n");
    store.addPresetParameters(0, 0, 2, "NUM_PATCH_VOIE1 -3\n");
    store.addPatch(0, 0, 2, 1, "MIXE 0.3\n");
    store.addPresetName(0, 0, 3, "Lost\n"); // no "Parametres"
    store.addBank(1, "Empty\n");            // no sub-bank at all
}

int lineCount(const std::string& text)
{
    int n = 0;
    for (const char c : text)
        n += c == '\n' ? 1 : 0;
    return n;
}
} // namespace

TEST_F(Hl70PluginTest, PresetsLoadTheirPatchBlocksOnce)
{
    layOut(store);
    auto engine = makeInstance();
    ASSERT_NE(engine->getBankTree(), nullptr);
    EXPECT_EQ(engine->selectPreset(0, 0, 0), 0);
    EXPECT_EQ(engine->voicesOfBlock(0), 8);
    for (int b = 1; b < 8; ++b)
        EXPECT_EQ(engine->voicesOfBlock(b), 0);
    EXPECT_FLOAT_EQ(engine->getParameter(48), 0.25f);     // from Patch1
    EXPECT_FLOAT_EQ(engine->getParameter(54), 0.7f);      // MODULATION03_AMOUNT
    EXPECT_FLOAT_EQ(engine->getParameter(2), 0.0f);       // a key without a value
    EXPECT_FLOAT_EQ(engine->getParameter(62 + 48), 0.5f); // block 1 at its default
    EXPECT_FLOAT_EQ(engine->getParameter(515), 0.75f);
    EXPECT_FLOAT_EQ(engine->getParameter(2105), 0.0f); // tunings come from the map only
    EXPECT_FLOAT_EQ(engine->getProgramRecord().values[1291], 0.0f); // lookup-only key
    // Names cut to 23 characters in the path.
    EXPECT_EQ(std::string(engine->getProgramRecord().path()),
              kLongBank.substr(0, 23) + "/Pads/Choir");

    log.clear();
    EXPECT_EQ(engine->selectPreset(0, 0, 1), 0);
    EXPECT_EQ(engine->voiceOfBlock(7, 0), 2);
    EXPECT_FLOAT_EQ(engine->getParameter(62 * 7 + 49), 0.1f);
    EXPECT_GE(log.resets, 1);
    EXPECT_EQ(log.commands.front().code, 1); // all notes off first
    EXPECT_EQ(log.commands.front().record.note, -1);

    EXPECT_EQ(engine->selectPreset(0, 0, 2), 0);
    EXPECT_EQ(engine->voiceOfBlock(0, 0), 0); // a negative block is block 0
    EXPECT_FLOAT_EQ(engine->getParameter(49), 0.3f);

    // A preset without "Parametres" loads nothing and says so.
    EXPECT_EQ(engine->selectPreset(0, 0, 3), 1);
    EXPECT_FLOAT_EQ(engine->getParameter(49), 0.3f);
    // An empty bank: every position 0, nothing loaded, no division by its count.
    EXPECT_EQ(engine->selectPreset(1, 5, 5), 1);
    EXPECT_EQ(engine->getProgramRecord().values[1292], 0.0f);
    EXPECT_EQ(engine->getProgramRecord().values[1293], 0.0f);
    // Positions wrap: -1 is the last bank slot, the "All" bank.
    EXPECT_EQ(engine->selectPreset(-1, 0, 0), 0);
    EXPECT_EQ(std::string(engine->getProgramRecord().path()), "All/Pads/Choir");
    EXPECT_EQ(engine->getCurrentBank(), engine->getBankTree()->getNumBanks());
}

TEST_F(Hl70PluginTest, SelectionThroughTheEngineObjectOpensTheZones)
{
    layOut(store);
    auto lib = makeLib();
    lib->selectPreset(0, 0, 1);
    for (const int index : {2061, 2066, 2071, 2076})
        EXPECT_FLOAT_EQ(lib->getParameter(index), 16.0f);
    EXPECT_EQ(log.last(82)->record.zoneChannel, 16);
    char text[256] = {};
    lib->getPresetName(text, 0, 0, 1);
    EXPECT_STREQ(text, "Wide");
    EXPECT_EQ(lib->getNumBanks(), 2);
}

TEST_F(Hl70PluginTest, ProgramChangeLoadsOnTheMessageThread)
{
    layOut(store);
    auto engine = makeInstance();
    engine->selectPreset(0, 0, 0);
    VstMidiEvent e{};
    e.type = kVstMidiType;
    e.midiData[0] = static_cast<char>(0xC0);
    e.midiData[1] = 1;
    VstEvents events{};
    events.numEvents = 1;
    events.events[0] = reinterpret_cast<VstEvent*>(&e);
    engine->processEvents(&events);
    // Only the position moved on the audio thread.
    EXPECT_EQ(engine->getCurrentPreset(), 1);
    EXPECT_TRUE(engine->hasPendingLoad());
    EXPECT_EQ(engine->voicesOfBlock(0), 8);
    EXPECT_TRUE(engine->handlePendingLoad());
    EXPECT_EQ(engine->voiceOfBlock(7, 0), 2);
    EXPECT_FALSE(engine->hasPendingLoad());
    // A program change to the preset already there leaves nothing pending.
    engine->processEvents(&events);
    EXPECT_FALSE(engine->hasPendingLoad());

    // Bank select moves the position without loading.
    e.midiData[0] = static_cast<char>(0xB0);
    e.midiData[1] = 0;
    e.midiData[2] = 0;
    engine->processEvents(&events);
    EXPECT_LT(engine->getParameter(2093), 0.0f);
    EXPECT_EQ(engine->getCurrentBank(), 0);
    EXPECT_FALSE(engine->hasPendingLoad());
}

TEST_F(Hl70PluginTest, InstancesShareOneTree)
{
    layOut(store);
    auto first = makeInstance();
    auto second = makeInstance();
    EXPECT_EQ(first->getBankTree(), second->getBankTree());
    EXPECT_EQ(Hl70::sharedTree().getInstanceCount(), 2);
    first.reset();
    EXPECT_NE(Hl70::sharedTree().get(), nullptr);
    second.reset();
    EXPECT_EQ(Hl70::sharedTree().get(), nullptr);
}

TEST_F(Hl70PluginTest, ControllerMapLines)
{
    store.addControllerMap("AUTO_VOIX_3_LFO1_SPEED 20\nVOIX_1_OSC1_SQR 5\nAUTO_VIB_RATE 1\n"
                           "ARP_MODE 64\nAUTO_VOIX_0_LFO1_SPEED -1\nTUNE_HL_70_TUNE 0.500000\n"
                           "TUNE_HL_70_DETUNE9 1.0\nAUTO_VOIX_9_LFO1_SPEED 7\nARP_PLAY 64\n");
    {
        auto engine = makeInstance();
        EXPECT_EQ(engine->getAssignedController(186), 20);
        EXPECT_EQ(engine->getAssignedController(1045), 5);
        EXPECT_EQ(engine->getAssignedController(496), 1);
        EXPECT_EQ(engine->getAssignedController(2081), 64);
        EXPECT_EQ(engine->getAssignedController(0), -1);
        EXPECT_EQ(engine->getControllerMap().parametersOfController[64][0], 2081);
        EXPECT_EQ(engine->getControllerMap().parametersOfController[64][1], 2086);
        EXPECT_EQ(engine->getControllerMap().parametersOfController[7][0], -1);
        EXPECT_FLOAT_EQ(engine->getProgramRecord().values[1336], 0.5f);
        EXPECT_FALSE(engine->getControllerMap().changed);
    }
    // Nothing changed: the hand-written map stays as it is.
    EXPECT_EQ(lineCount(store.readText("save/controlMidi")), 9);
}

TEST_F(Hl70PluginTest, ControllerMapReadsBackAlsoUnderADecimalComma)
{
    store.addControllerMap("");
    {
        auto engine = makeInstance();
        engine->assignController(186, 20);
        engine->setParameter(2105, 0.5f);
        engine->setParameter(2097, 0.125f);
    }
    const std::string written = store.readText("save/controlMidi");
    EXPECT_EQ(lineCount(written), 638);
    EXPECT_NE(written.find("AUTO_VOIX_3_LFO1_SPEED 20\n"), std::string::npos);
    EXPECT_NE(written.find("TUNE_HL_70_TUNE 0.500000\n"), std::string::npos);
    EXPECT_NE(written.find("VOIX_7_LFO2_WAVE -1\n"), std::string::npos);
    EXPECT_NE(written.find("AUTO_DETUNE_VOIE8 -1\n"), std::string::npos);

    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    const bool german = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr ||
                        std::setlocale(LC_NUMERIC, "de_DE.utf8") != nullptr;
    {
        auto engine = makeInstance();
        EXPECT_EQ(engine->getAssignedController(186), 20);
        EXPECT_FLOAT_EQ(engine->getProgramRecord().values[1336], 0.5f);
        EXPECT_FLOAT_EQ(engine->getProgramRecord().values[1337], 0.125f);
        engine->assignController(186, 20); // marks the map changed: written again
    }
    EXPECT_EQ(store.readText("save/controlMidi"), written);
    std::setlocale(LC_NUMERIC, previous.c_str());
    if (!german)
        GTEST_SKIP() << "no German locale on this machine";
}

// A map with lines the engine cannot use (a damaged word, a value that is no number, a
// cut at the end) is copied aside before a save can drop them; the lines it can use apply.
TEST_F(Hl70PluginTest, AControllerMapWithLinesItCannotUseIsKeptAside)
{
    const std::string damaged =
        "AUTO_VIB_RATE 1\nARP_MODE sixty-four\nVOIX_1_OSC1_SQR 5\nAUTO_VOIX_3_LFO1_SP";
    store.addControllerMap(damaged);
    const auto map = store.file("save/controlMidi");
    const auto kept = map.getSiblingFile("controlMidi.damaged-1");
    {
        auto engine = makeInstance();
        EXPECT_EQ(engine->getAssignedController(496), 1) << "the lines it can use apply";
        EXPECT_EQ(engine->getAssignedController(1045), 5);
        EXPECT_EQ(engine->getAssignedController(2081), -1);
    }
    {
        auto engine = makeInstance();      // the same file again: no second copy, nothing said
        engine->assignController(186, 20); // the map is saved at destruction
    }
    EXPECT_EQ(kept.loadFileAsString().toStdString(), damaged) << "kept byte for byte";
    EXPECT_FALSE(map.getSiblingFile("controlMidi.damaged-2").exists());
    const auto& notices = PrivateTestStore::notices();
    ASSERT_EQ(notices.size(), 1u) << "told once";
    EXPECT_EQ(notices[0].first, "Damaged file");
    EXPECT_NE(notices[0].second.find("the first at \"ARP_MODE\""), std::string::npos)
        << notices[0].second;
    EXPECT_NE(notices[0].second.find(kept.getFullPathName().toStdString()), std::string::npos);
    EXPECT_EQ(lineCount(store.readText("save/controlMidi")), 638) << "the new map is saved";
}

} // namespace hl70_test
