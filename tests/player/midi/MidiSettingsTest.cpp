/*
 * Checks how CMidiManager reads controller assignments and the MIDI channel from an XML settings
 * file and writes them back. A test loads a file, either written by hand or saved by an earlier
 * manager, then inspects the assignments or the text that would be saved. A restart is imitated by
 * dropping one manager and loading the same file into a new one, so only what reached the file
 * carries over. Parameters without a valid entry fall back to their defaults, unless another
 * parameter already holds that controller.
 */
#include "tests/player/midi/MidiTestSupport.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace midi_test;

namespace
{
// The name matters only for the written text: the handwritten files below leave it out and their
// valid entries still load.
struct Row
{
    int controller, parameter;
    const char* name;
};

// The default file's entries in ascending controller order.
const Row defaultRows[] = {
    {7, 0, "Level"},
    {16, 7, "Param3"},
    {17, 8, "Param4"},
    {18, 5, "Param1"},
    {19, 6, "Param2"},
    {20, 36, "Previous Preset"},
    {21, 35, "Next Preset"},
    {22, 18, "Snapshot 1"},
    {23, 19, "Snapshot 2"},
    {24, 20, "Snapshot 3"},
    {25, 21, "Snapshot 4"},
    {26, 22, "Snapshot 5"},
    {27, 23, "Snapshot 6"},
    {28, 24, "Snapshot 7"},
    {29, 25, "Snapshot 8"},
    {71, 2, "Filter Resonance"},
    {72, 14, "Release"},
    {73, 11, "Attack"},
    {74, 1, "Filter Cutoff"},
    {75, 12, "Decay"},
    {76, 3, "LFO Rate"},
    {77, 4, "LFO Amnt"},
    {79, 13, "Sustain"},
    {91, 10, "Delay"},
    {93, 9, "Chorus"},
    {104, 27, "Save Snapshot 1"},
    {105, 28, "Save Snapshot 2"},
    {106, 29, "Save Snapshot 3"},
    {107, 30, "Save Snapshot 4"},
    {108, 31, "Save Snapshot 5"},
    {109, 32, "Save Snapshot 6"},
    {110, 33, "Save Snapshot 7"},
    {111, 34, "Save Snapshot 8"},
    {112, 37, "Filter Browse"},
    {113, 38, "Filter Activate"},
};

// The expected file, spelled out: XML declaration, root with the channel, one "CC" child
// per entry, as JUCE's XML writer lays them out.
juce::String expectedDefaultFile()
{
    // The file is compared as one string, so the \r\n line ends, the spacing and the attribute
    // order all count. Channel 0 stands for all channels.
    juce::String text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n"
                        "<WavoriumMidi channel=\"0\">\r\n";
    for (const auto& row : defaultRows)
    {
        // The attributes stay within the writer's wrapping width: one line per entry.
        const juce::String line = "  <CC cc_number=\"" + juce::String(row.controller) +
                                  "\" param_number=\"" + juce::String(row.parameter) +
                                  "\" param_name=\"" + juce::String(row.name) + "\"/>";
        text += line + "\r\n";
    }
    text += "</WavoriumMidi>\r\n";
    return text;
}

class MidiSettingsTest : public ::testing::Test
{
protected:
    MidiSettingsTest() { ensureMessageThread(); }

    // Settings are not loaded here: each test calls loadSettings itself, some after setting a
    // channel that the load must keep or replace.
    std::unique_ptr<CMidiManager> makeManager()
    {
        auto manager = std::make_unique<CMidiManager>(&ports);
        manager->setOwner(&player);
        return manager;
    }

    // Replaces the file at the path that defaultSettingsFile() also returns. The folder is created
    // first because writing the file does not create it.
    juce::File writePrefs(const juce::String& text)
    {
        auto file = env.playerDataFolder().getChildFile("midi.prefs");
        file.getParentDirectory().createDirectory();
        file.replaceWithText(text);
        return file;
    }

    // The managers are locals of the tests, so they are gone before the ports and player whose
    // addresses they were given. Being declared first, env is destroyed last of these members.
    ScopedTestEnvironment env;
    SimulatedMidiPorts ports;
    FakeInstrument player;
};

TEST_F(MidiSettingsTest, DefaultFileHoldsTheThirtyFiveEntries)
{
    auto manager = makeManager();
    manager->loadSettings(CMidiManager::defaultSettingsFile()); // missing: the defaults
    EXPECT_FALSE(manager->hasUnsavedChanges());

    const auto file = CMidiManager::defaultSettingsFile();
    EXPECT_EQ(file, env.playerDataFolder().getChildFile("midi.prefs"));
    // Loading the defaults leaves nothing unsaved, so it takes the forced save to write the file.
    EXPECT_TRUE(manager->saveSettings(file, true));

    juce::MemoryBlock bytes;
    ASSERT_TRUE(file.loadFileAsData(bytes));
    EXPECT_EQ(bytes.toString(), expectedDefaultFile());
    EXPECT_TRUE(
        bytes.toString().contains("<CC cc_number=\"7\" param_number=\"0\" param_name=\"Level\"/>"));

    const auto root = juce::parseXML(file);
    ASSERT_NE(root, nullptr);
    // Parameters 0 to 14, 18 to 25 and 27 to 38 have a default controller: 15 + 8 + 12 = 35. Those
    // without one, such as 15 to 17, get no entry.
    EXPECT_EQ(root->getNumChildElements(), 35);

    // Written through a temporary file beside it; nothing else is left in the folder.
    EXPECT_EQ(file.getParentDirectory().getNumberOfChildFiles(juce::File::findFilesAndDirectories |
                                                              juce::File::ignoreHiddenFiles),
              1);
}

TEST_F(MidiSettingsTest, SaveWritesOnlyAfterAChangeUnlessForced)
{
    auto manager = makeManager();
    manager->loadSettings(juce::File());
    const auto file = CMidiManager::defaultSettingsFile();
    EXPECT_FALSE(manager->saveSettings(file, false));
    EXPECT_FALSE(file.existsAsFile());
    // Parameter 17 has no default and controller 30 is free, so this adds an entry without taking
    // a controller from another parameter.
    manager->assignController(30, 17);
    EXPECT_TRUE(manager->saveSettings(file, false));
    EXPECT_FALSE(manager->hasUnsavedChanges());
    EXPECT_TRUE(file.loadFileAsString().contains("cc_number=\"30\" param_number=\"17\""));
}

TEST_F(MidiSettingsTest, DamagedOrHostileFileLoadsWhatIsValidOnly)
{
    // The first two entries are valid. The others each break one rule: a number out of range, text
    // that is not a whole number, a number too large for 32 bits, a missing attribute or a
    // different tag.
    const auto file = writePrefs(R"(<?xml version="1.0" encoding="UTF-8"?>
<wavoriummidi CHANNEL="3">
  <CC cc_number="30" param_number="3"/>
  <cc CC_NUMBER="31" PARAM_NUMBER="4"/>
  <CC cc_number="200" param_number="5"/>
  <CC cc_number="-2" param_number="6"/>
  <CC cc_number="-7" param_number="7"/>
  <CC cc_number="32" param_number="42"/>
  <CC cc_number="33" param_number="99999"/>
  <CC cc_number="34" param_number="-1"/>
  <CC cc_number="abc" param_number="8"/>
  <CC cc_number="35" param_number="9x"/>
  <CC cc_number="99999999999" param_number="10"/>
  <CC param_number="11"/>
  <CC cc_number="36"/>
  <Other cc_number="37" param_number="12"/>
</wavoriummidi>)");
    auto manager = makeManager();
    manager->loadSettings(file);

    EXPECT_EQ(manager->getMidiChannel(), 3);
    EXPECT_EQ(manager->getAssignedController(3), 30); // names compare without case
    EXPECT_EQ(manager->getAssignedController(4), 31);
    // Every refused entry leaves its parameter to the default.
    EXPECT_EQ(manager->getAssignedController(5), 18);
    EXPECT_EQ(manager->getAssignedController(6), 19);
    EXPECT_EQ(manager->getAssignedController(7), 16);
    EXPECT_EQ(manager->getAssignedController(8), 17);
    // "9x" is refused as a whole, not read as 9; otherwise controller 35 would be here.
    EXPECT_EQ(manager->getAssignedController(9), 93);
    EXPECT_EQ(manager->getAssignedController(10), 91);
    // The missing cc_number does not count as controller 0.
    EXPECT_EQ(manager->getAssignedController(11), 73);
    EXPECT_EQ(manager->getAssignedController(12), 75);
    EXPECT_EQ(manager->getAssignedController(42), -1);
    // The saved text also shows entries whose parameter is unusable, such as 33 and 36, which no
    // query by parameter could reveal.
    const auto saved = manager->createSettingsText();
    for (int c : {32, 33, 34, 35, 36, 37, 200})
        EXPECT_FALSE(saved.contains("cc_number=\"" + juce::String(c) + "\"")) << c;
    EXPECT_FALSE(saved.contains("param_number=\"42\""));
}

TEST_F(MidiSettingsTest, ForeignOrBrokenFilesGiveTheDefaults)
{
    for (const char* text : {"not xml at all",
                             "<OtherRoot channel=\"4\"><CC cc_number=\"1\" "
                             "param_number=\"3\"/></OtherRoot>",
                             ""})
    {
        auto manager = makeManager();
        // Channel 2 differs both from 0 and from the 4 in the foreign root, so it shows that a
        // rejected file does not touch the channel.
        manager->setMidiChannel(2);
        manager->loadSettings(writePrefs(text));
        EXPECT_EQ(manager->getMidiChannel(), 2) << text; // unchanged
        EXPECT_EQ(manager->getAssignedController(3), 76) << text;
    }
}

TEST_F(MidiSettingsTest, MissingChannelMeansAllChannels)
{
    auto manager = makeManager();
    manager->setMidiChannel(9);
    // Here the root is the right one, so the load does set the channel: without the attribute the
    // 9 becomes 0.
    manager->loadSettings(writePrefs("<WavoriumMidi/>"));
    EXPECT_EQ(manager->getMidiChannel(), 0);
}

TEST_F(MidiSettingsTest, NoneSurvivesARestartOnEveryParameterSetToNone)
{
    const auto file = CMidiManager::defaultSettingsFile();
    {
        auto manager = makeManager();
        manager->loadSettings(file);
        manager->applyControllerChoice(3, 1); // "none"
        // A parameter missing from the file can get its default back on loading, so "none" has to
        // be saved as an entry of its own.
        manager->saveSettings(file, false);
    }
    {
        auto manager = makeManager();
        manager->loadSettings(file);
        EXPECT_EQ(manager->getAssignedController(3), -1); // not its default 76
        manager->applyControllerChoice(4, 1);             // "none" for parameter 4
        // This save must write the "none" of parameter 3 again, although it was loaded and not
        // chosen here; otherwise the next load would restore 76.
        manager->saveSettings(file, false);
    }
    auto manager = makeManager();
    manager->loadSettings(file);
    EXPECT_EQ(manager->getAssignedController(3), -1);
    EXPECT_EQ(manager->getAssignedController(4), -1);
    EXPECT_EQ(manager->getAssignedController(5), 18); // the others keep their defaults
}

// A controller given to another parameter through the menu or by learning, over two
// restarts: the new owner keeps it and the default owner stays without.
TEST_F(MidiSettingsTest, ADefaultControllerGivenToAnotherParameterSurvivesRestarts)
{
    struct Case
    {
        const char* how;
        // The parameter takes the controller from defaultOwner and gives up ownDefault, which is
        // -1 if it had none. In the first case parameter 1 takes 20 from parameter 36 and gives up
        // 74.
        int32_t parameter, controller, defaultOwner, ownDefault;
    };
    const Case cases[] = {
        {"Filter Cutoff takes Previous Preset's 20", 1, 20, 36, 74},
        {"Level takes Next Preset's 21", 0, 21, 35, 7},
        {"Snapshot 1 takes Release's 72", 18, 72, 14, 22},
        {"Filter Activate takes Level's 7", 38, 7, 0, 113},
        {"Octave shift takes Chorus's 93", 39, 93, 9, -1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.how);
        const auto file = CMidiManager::defaultSettingsFile();
        // All cases share one fixture and so one folder; without this the next case would start
        // from the assignments of the previous one.
        file.deleteFile();
        {
            auto manager = makeManager();
            manager->loadSettings(file);
            // Menu item 1 is "none" and item 2 is controller 0, so controller 20 is item 22.
            manager->applyControllerChoice(c.parameter, c.controller + 2);
            ASSERT_TRUE(manager->saveSettings(file, false));
        }
        for (int restart = 0; restart < 2; ++restart)
        {
            auto manager = makeManager();
            manager->loadSettings(file);
            EXPECT_EQ(manager->getAssignedController(c.parameter), c.controller) << restart;
            EXPECT_EQ(manager->getAssignedController(c.defaultOwner), -1) << restart;
            if (c.ownDefault >= 0) // its old default is nobody's now
            {
                // The closing quote is part of the search, so 7 does not match 72 or 74.
                EXPECT_FALSE(manager->createSettingsText().contains(
                    "cc_number=\"" + juce::String(c.ownDefault) + "\""))
                    << restart;
            }
            // Forced, as nothing was changed since loading. The second restart then reads a file
            // written from loaded assignments, not from the menu choice.
            manager->saveSettings(file, true);
        }
    }
}

// A file written before unassigned parameters were saved: the entry of the default owner
// is missing, so its default controller is given to it only while no other holds it.
TEST_F(MidiSettingsTest, AnOlderFileKeepsADefaultControllerWithItsNewOwner)
{
    auto manager = makeManager();
    manager->loadSettings(writePrefs(R"(<WavoriumMidi channel="0">
  <CC cc_number="7" param_number="0"/>
  <CC cc_number="20" param_number="1"/>
</WavoriumMidi>)"));
    // Parameter 1 holds 20, so parameter 36, whose default is 20, ends up with none.
    EXPECT_EQ(manager->getAssignedController(1), 20);
    EXPECT_EQ(manager->getAssignedController(36), -1);
    EXPECT_EQ(manager->getAssignedController(35), 21); // missing and free: its default
}
} // namespace
