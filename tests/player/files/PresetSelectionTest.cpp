// Preset selection, stepping, user presets and snapshots, through the player's own faces,
// against the sine test engines and the staged preset databases.

#include "tests/player/files/PlayerFilesTestSupport.h"

#include "player/presets/PresetManagerListener.h"

using namespace PlayerFilesTest;

namespace
{
class CurrentPresetListener : public PresetManagerListener
{
public:
    void presetManagerChanged(int code, int, int, CVPreset* preset) override
    {
        if (code == 3)
            currents.push_back(preset);
    }
    std::vector<CVPreset*> currents;
};

using PresetSelectionTest = PlayerFilesFixture;
} // namespace

TEST_F(PresetSelectionTest, DatabasesLoadForTheLoadedEnginesAndAFirstStartSelectsTheFirstPresetRead)
{
    auto& p = makePlayer();
    EXPECT_EQ(p.getPresetManager()->getNumPresets(), 6);
    EXPECT_STREQ(currentIds(p), "S1") << "engine 0's database is read first, S1 is its first";
    EXPECT_EQ(p.getCurrentProxy(), p.getProxy(0));
    EXPECT_FALSE(p.isSwitchPending());
    EXPECT_EQ(loadReport.find("Error loading preset base"), std::string::npos);
}

// The start-up preset: the last preset of "plugin.prefs" when it is there, else the first
// preset read that an engine can play: engines in their loading order, each database in
// its own order, whatever the browser's sorting.
TEST_F(PresetSelectionTest, TheStartUpPresetIsTheLastOneOrElseTheFirstPlayablePresetRead)
{
    struct Case
    {
        const char* lastPreset;             // null: no "lastpreset" entry
        std::vector<const char*> database0; // the order of "0.wvdtb"
        const char* expected;
    };
    const Case cases[] = {
        {nullptr, {"S1", "S2", "K1", "S3"}, "S1"},
        {"NOPE", {"S1", "S2", "K1", "S3"}, "S1"}, // names a preset that is not there
        {"H2", {"S1", "S2", "K1", "S3"}, "H2"},
        {nullptr, {"S3", "S1", "S2", "K1"}, "S3"}, // file order, not the list's (Foxtrot last)
        {nullptr, {"K1", "S2", "S1", "S3"}, "S2"}, // engine D is missing: Echo is passed over
    };
    for (const auto& c : cases)
    {
        juce::XmlElement list0("PresetList");
        for (const char* ids : c.database0)
            for (const auto& record : factoryPresets())
                if (juce::String(record.ids) == ids)
                    list0.addChildElement(presetElement(record).release());
        ASSERT_TRUE(PlayerDataStream::writeFile(PlayerFiles::presetDatabaseFile(0), list0));
        juce::XmlElement prefs("WavoriumPreferences");
        if (c.lastPreset != nullptr)
            prefs.createNewChildElement("lastpreset")->setAttribute("presetid", c.lastPreset);
        ASSERT_TRUE(PlayerDataStream::writeFile(PlayerFiles::pluginPrefsFile(), prefs));

        auto& p = makePlayer();
        EXPECT_STREQ(currentIds(p), c.expected)
            << (c.lastPreset != nullptr ? c.lastPreset : "no last preset");
        EXPECT_EQ(p.getCurrentProxy(), p.getProxy(Tonedeck::engineIdOf(*p.getCurrentPreset())));
        closePlayer(); // its teardown rewrites "plugin.prefs"; the next case writes its own
    }
}

TEST_F(PresetSelectionTest, ThePresetsEngineComesFromItsInstrumentName)
{
    auto& p = makePlayer();
    struct Case
    {
        const char* ids;
        int32_t engine;
    };
    for (const Case& c : {Case{"S1", 0}, Case{"H1", 1}, Case{"K1", 3}})
        EXPECT_EQ(Tonedeck::engineIdOf(*preset(p, c.ids)), c.engine) << c.ids;

    auto* h1 = preset(p, "H1");
    p.selectPreset(h1);
    EXPECT_EQ(p.getCurrentPreset(), h1);
    EXPECT_EQ(p.getCurrentProxy(), p.getProxy(1));

    // Engine D did not load: its preset is not selected and nothing changes.
    p.selectPreset(preset(p, "K1"));
    EXPECT_EQ(p.getCurrentPreset(), h1);
    EXPECT_EQ(p.getCurrentProxy(), p.getProxy(1));
    EXPECT_FALSE(p.isSwitchPending());
}

TEST_F(PresetSelectionTest, SelectionLoadsThePresetsPlaceMappingAndMelodicCheck)
{
    auto& p = makePlayer();
    p.selectPreset(preset(p, "S2")); // id2 1 = bank 1, id1 5 = sub-bank 1 (4 presets), preset 1
    auto* log = logOf(p, 0);
    EXPECT_EQ(log->selectedBank, 1);
    EXPECT_EQ(log->selectedSubBank, 1);
    EXPECT_EQ(log->selectedPreset, 1);
    EXPECT_TRUE(log->lastCheckMelodic) << "Pad is a melodic type";
    int32_t mapped = -1;
    ASSERT_TRUE(preset(p, "S2")->getParameterMapping(1, mapped));
    EXPECT_EQ(p.getProxy(0)->getPerformanceMap()[1], 40) << "the preset's own mapping";

    p.selectPreset(preset(p, "S3")); // Organ: not melodic
    EXPECT_FALSE(log->lastCheckMelodic);
    EXPECT_EQ(log->selectedBank, 0);
    EXPECT_EQ(log->selectedPreset, 3);
}

TEST_F(PresetSelectionTest, TheSwitchIsArmedForAnotherPresetAndNotForTheCurrentOne)
{
    auto& p = makePlayer();
    p.prepareToPlay(44100.0, 256); // audio runs: the blocks finish the switch
    CurrentPresetListener listener;
    p.getPresetManager()->addListener(&listener);

    auto* h1 = preset(p, "H1");
    p.selectPreset(h1);
    EXPECT_TRUE(p.isSwitchArmed());
    EXPECT_EQ(p.getOutgoingProxy(), p.getProxy(0));
    EXPECT_EQ(p.getIncomingProxy(), p.getProxy(1));
    EXPECT_EQ(p.getCurrentPreset(), h1);

    juce::AudioSampleBuffer out(2, 256), noInput;
    juce::MidiBuffer midi;
    for (int block = 0; block < 2; ++block)
    {
        const juce::ScopedLock lock(p.getCallbackLock());
        p.processBlock(noInput, out, false, midi);
    }
    EXPECT_FALSE(p.isSwitchArmed());
    EXPECT_EQ(p.getCurrentProxy(), p.getProxy(1));

    p.selectPreset(h1);
    EXPECT_FALSE(p.isSwitchArmed()) << "selecting the current preset again changes nothing";
    EXPECT_FALSE(p.isSwitchPending());

    pumpMessages(30);
    ASSERT_FALSE(listener.currents.empty());
    EXPECT_EQ(listener.currents.back(), h1) << "the preset manager hears of the selection";
    p.getPresetManager()->removeListener(&listener);
    p.releaseResources();
}

TEST_F(PresetSelectionTest, SteppingFollowsTheListWithoutWrapping)
{
    auto& p = makePlayerWithoutPreset();
    p.nextPreset(false);
    EXPECT_STREQ(currentIds(p), "S1") << "with no current preset: the first entry";
    p.previousPreset(false);
    EXPECT_STREQ(currentIds(p), "S1") << "nothing before the first entry";
    p.nextPreset(false);
    EXPECT_STREQ(currentIds(p), "S2");

    p.selectPreset(preset(p, "S3")); // Foxtrot, the last entry
    p.nextPreset(false);
    EXPECT_STREQ(currentIds(p), "S3") << "no wrap-around";
    p.previousPreset(false);
    EXPECT_STREQ(currentIds(p), "S3") << "Echo's engine is not loaded: nothing selected";

    p.selectPreset(preset(p, "H2"));
    p.previousPreset(true); // posted
    EXPECT_STREQ(currentIds(p), "H2");
    pumpUntil([&] { return p.getHandledMessageCount(Tonedeck::kPreviousPresetMessage) > 0; });
    EXPECT_STREQ(currentIds(p), "H1");
}

TEST_F(PresetSelectionTest, StoringTheCurrentSoundMakesAndSelectsAUserPreset)
{
    auto& p = makePlayer();
    p.selectPreset(preset(p, "S1"));
    p.setParameter(1, 0.25f);
    const int savesBefore = p.getUserPresetSaveCount();
    p.storeCurrentAsPreset();

    auto* stored = p.getCurrentPreset();
    ASSERT_NE(stored, nullptr);
    EXPECT_TRUE(stored->isUser);
    EXPECT_NE(stored->ids, "S1");
    EXPECT_EQ(stored->getAttribute("preset_name"), "Alpha copy");
    EXPECT_NEAR(stored->performanceValues[1], 0.25f, 1e-6f);
    EXPECT_EQ(p.getUserPresetSaveCount(), savesBefore + 1);
    EXPECT_EQ(p.getPresetManager()->getPresetById(stored->ids), stored);

    // The user presets file holds it at once.
    const auto saved = juce::parseXML(PlayerFiles::userPresetsFile());
    ASSERT_NE(saved, nullptr);
    EXPECT_TRUE(saved->hasTagName("WavoriumUserPresets"));
    EXPECT_EQ(saved->getNumChildElements(), 1);

    p.setParameter(1, 0.75f);
    p.updateCurrentUserPreset();
    EXPECT_NEAR(stored->performanceValues[1], 0.75f, 1e-6f);
    EXPECT_FALSE(stored->modified) << "its element was rebuilt for saving";
}

TEST_F(PresetSelectionTest, UpdatingAFactoryPresetDoesNothing)
{
    auto& p = makePlayer();
    p.selectPreset(preset(p, "S1"));
    const int savesBefore = p.getUserPresetSaveCount();
    p.updateCurrentUserPreset();
    EXPECT_EQ(p.getUserPresetSaveCount(), savesBefore);
    EXPECT_FLOAT_EQ(preset(p, "S1")->performanceValues[0], CVPreset::unsetValue);
}

TEST_F(PresetSelectionTest, DeletingSelectsTheFollowerOrThePreviousEntry)
{
    auto& p = makePlayer();
    p.selectPreset(preset(p, "S2"));
    p.deleteCurrentPreset();
    EXPECT_STREQ(currentIds(p), "H1");
    EXPECT_EQ(preset(p, "S2"), nullptr);

    p.selectPreset(preset(p, "S3")); // the last entry: the one before it follows
    p.deleteCurrentPreset();
    EXPECT_EQ(preset(p, "S3"), nullptr);
    EXPECT_EQ(p.getCurrentPreset(), nullptr) << "Echo (engine D) cannot be selected";
}

TEST_F(PresetSelectionTest, DeletingWhenTheFollowerCannotBeSelectedLeavesNoCurrentPreset)
{
    auto& p = makePlayer();
    CurrentPresetListener listener;
    p.getPresetManager()->addListener(&listener);
    p.selectPreset(preset(p, "H2")); // Delta; its follower Echo's engine is missing
    p.deleteCurrentPreset();
    EXPECT_EQ(p.getCurrentPreset(), nullptr) << "never the destroyed record";
    EXPECT_EQ(preset(p, "H2"), nullptr);
    pumpMessages(30);
    ASSERT_FALSE(listener.currents.empty());
    EXPECT_EQ(listener.currents.back(), nullptr) << "the manager is told";

    // The player goes on working: state, stepping and saving see no current preset.
    const auto state = p.createStateXml();
    EXPECT_FALSE(state->hasAttribute("preset_identifier"));
    p.nextPreset(false);
    EXPECT_STREQ(currentIds(p), "S1");
    p.getPresetManager()->removeListener(&listener);
}

TEST_F(PresetSelectionTest, DeletingTheOnlyPresetOfAFilteredListClearsTheFilters)
{
    auto& p = makePlayer();
    auto* manager = p.getPresetManager();
    manager->setFilter("preset_type", "Organ", true);
    ASSERT_EQ(manager->getNumPresets(), 1);
    p.selectPreset(manager->getPreset(0)); // Foxtrot
    p.deleteCurrentPreset();
    EXPECT_FALSE(manager->hasFilter("preset_type", "Organ"));
    EXPECT_EQ(manager->getNumPresets(), 5);
    EXPECT_STREQ(currentIds(p), "S1") << "the first preset of the whole list";
}

TEST_F(PresetSelectionTest, SnapshotsStoreRecallAndLightTheirSlot)
{
    auto& p = makePlayer();
    RecordingEditor editor;
    p.setActiveEditor(&editor);
    p.selectPreset(preset(p, "S1"));
    p.setParameter(1, 0.2f);
    p.saveSnapshot(2, false);
    EXPECT_EQ(p.getLitSnapshot(), 2);
    EXPECT_EQ(p.getCurrentSnapshot(), -1) << "storing does not make it current";
    ASSERT_NE(p.getSnapshot(2), nullptr);
    EXPECT_EQ(p.getSnapshot(2)->getIntAttribute("num"), 2);
    EXPECT_EQ(p.getSnapshot(2)->getStringAttribute("preset_identifier"), "S1");

    p.selectPreset(preset(p, "H1"));
    EXPECT_EQ(p.getLitSnapshot(), -1) << "a selection clears the indicator";

    editor.changes.clear();
    p.recallSnapshot(2, false);
    EXPECT_STREQ(currentIds(p), "S1");
    EXPECT_NEAR(p.getParameter(1), 0.2f, 1e-6f);
    EXPECT_EQ(p.getCurrentSnapshot(), 2);
    EXPECT_EQ(p.getLitSnapshot(), 2);
    const std::pair<int32_t, float> lit{20, 1.0f};
    EXPECT_EQ(editor.changes.back(), lit);

    // Recalling it again applies nothing; after a control moved it applies again.
    const int setsBefore = logOf(p, 0)->numParameterSets;
    p.recallSnapshot(2, false);
    EXPECT_EQ(logOf(p, 0)->numParameterSets, setsBefore);
    p.setParameter(1, 0.9f);
    EXPECT_EQ(p.getCurrentSnapshot(), -1);
    p.recallSnapshot(2, false);
    EXPECT_NEAR(p.getParameter(1), 0.2f, 1e-6f);
    EXPECT_EQ(p.getCurrentSnapshot(), 2);

    // Storing into the occupied slot replaces it and lights it.
    p.selectPreset(preset(p, "H2"));
    p.saveSnapshot(2, false);
    EXPECT_EQ(p.getSnapshot(2)->getStringAttribute("preset_identifier"), "H2");
    EXPECT_EQ(p.getLitSnapshot(), 2);

    // Empty slots and slots outside 0-7 are ignored.
    p.recallSnapshot(5, false);
    p.recallSnapshot(8, false);
    p.saveSnapshot(-1, false);
    EXPECT_STREQ(currentIds(p), "H2");
    p.setActiveEditor(nullptr);
}

TEST_F(PresetSelectionTest, ASnapshotOfAPresetNoLongerHeldIsNotApplied)
{
    auto& p = makePlayer();
    p.selectPreset(preset(p, "S2"));
    p.saveSnapshot(0, false);
    p.selectPreset(preset(p, "H1"));
    p.selectPreset(preset(p, "S2"));
    p.deleteCurrentPreset(); // S2 goes; H1 follows
    ASSERT_STREQ(currentIds(p), "H1");
    p.recallSnapshot(0, false);
    EXPECT_STREQ(currentIds(p), "H1");
    EXPECT_EQ(p.getCurrentSnapshot(), -1);
}

TEST_F(PresetSelectionTest, TenSnapshotStoresWithinASecondGiveOneWriteAfterTheLast)
{
    auto& p = makePlayer();
    p.selectPreset(preset(p, "S1"));
    const auto snap = PlayerFiles::snapPrefsFile();
    ASSERT_FALSE(snap.exists());
    for (int i = 0; i < 10; ++i)
    {
        p.saveSnapshot(i % 8, true); // posted, as the parameters do
        pumpMessages(30);
    }
    EXPECT_FALSE(snap.exists()) << "nothing is written while the stores go on";
    EXPECT_EQ(p.getDeferredWriteCounts().snapshots, 0);
    // The timer runs 1000 ms after the last store; allow for a slow machine.
    ASSERT_TRUE(pumpUntil([&] { return snap.exists(); }, 5000));
    pumpMessages(1200);
    EXPECT_EQ(p.getDeferredWriteCounts().snapshots, 1);
    const auto root = PlayerDataStream::readFile(snap);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->getNumChildElements(), 8);
}

TEST_F(PresetSelectionTest, ControllerSevenReachesTheLevelThroughTheMidiManager)
{
    auto& p = makePlayer();
    p.selectPreset(preset(p, "S1"));
    juce::AudioSampleBuffer out(2, 128), noInput;
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::controllerEvent(1, 7, 127), 10);
    {
        const juce::ScopedLock lock(p.getCallbackLock());
        p.processBlock(noInput, out, false, midi);
    }
    EXPECT_NEAR(p.getParameter(0), 1.0f, 1e-6f) << "controller 7 is assigned to the level";
}

// A controller right behind a preset request: controller 21 (Next Preset) and, in the same
// block, the wheels or an assigned controller. The selection runs later on the message
// thread and sets the next preset's own values; the controller values that came after the
// request must be set after it, in their order, not be overwritten by it.
TEST_F(PresetSelectionTest, ControllersBehindAPresetRequestAreSetAfterTheSelection)
{
    // Bravo (S2), the entry after Alpha, carries values of its own for the parameters the
    // cases move: level 0.3, modulation 0.25, pitch bend 0.5.
    juce::XmlElement list0("PresetList");
    for (const auto& record : factoryPresets())
    {
        if (juce::String(record.instrument) == "HL-70")
            continue;
        auto element = presetElement(record);
        if (juce::String(record.ids) == "S2")
            for (const auto& [index, value] : {std::pair{0, 0.3}, {15, 0.25}, {16, 0.5}})
            {
                auto* snap = element->createNewChildElement("paramsnap");
                snap->setAttribute("param", index);
                snap->setAttribute("val", value);
            }
        list0.addChildElement(element.release());
    }
    ASSERT_TRUE(PlayerDataStream::writeFile(PlayerFiles::presetDatabaseFile(0), list0));

    struct Case
    {
        const char* name;
        std::vector<juce::MidiMessage> behind; // after controller 21, in the same block
        float level, modulation, bend;         // parameters 0, 15, 16 once all is done
    };
    const Case cases[] = {
        {"modulation wheel", {juce::MidiMessage::controllerEvent(1, 1, 127)}, 0.3f, 1.0f, 0.5f},
        {"modulation wheel twice, in order",
         {juce::MidiMessage::controllerEvent(1, 1, 127),
          juce::MidiMessage::controllerEvent(1, 1, 0)},
         0.3f,
         0.0f,
         0.5f},
        {"pitch wheel", {juce::MidiMessage::pitchWheel(1, 16383)}, 0.3f, 0.25f, 1.0f},
        {"controller 7, handed back while rendering",
         {juce::MidiMessage::controllerEvent(1, 7, 127)},
         1.0f,
         0.25f,
         0.5f},
    };
    for (const bool audio : {true, false})
        for (const auto& c : cases)
        {
            SCOPED_TRACE(std::string(c.name) + (audio ? ", audio running" : ", no audio"));
            PlayerFiles::pluginPrefsFile().deleteFile(); // a first start each time
            auto& p = makePlayer();
            ASSERT_STREQ(currentIds(p), "S1");
            if (audio)
                p.prepareToPlay(44100.0, 128);
            juce::AudioSampleBuffer out(2, 128), noInput;
            const auto processOne = [&](juce::MidiBuffer& midi)
            {
                const juce::ScopedLock lock(p.getCallbackLock());
                p.processBlock(noInput, out, false, midi);
            };

            juce::MidiBuffer block;
            block.addEvent(juce::MidiMessage::controllerEvent(1, 21, 127), 0);
            int sample = 1;
            for (const auto& m : c.behind)
                block.addEvent(m, sample++);
            processOne(block);

            // Audio keeps running while the message thread selects, as a device would.
            const auto done = [&]
            {
                if (audio)
                {
                    juce::MidiBuffer none;
                    processOne(none);
                }
                return juce::String(currentIds(p)) == "S2" && !p.isSelectionPending() &&
                       p.getMidiManagerObject().getNumWaitingValues() == 0;
            };
            ASSERT_TRUE(pumpUntil(done));
            pumpMessages(3 * CMidiManager::timerIntervalMs); // anything still in the ring

            EXPECT_NEAR(p.getParameter(0), c.level, 1e-6f);
            EXPECT_NEAR(p.getParameter(15), c.modulation, 1e-6f);
            EXPECT_NEAR(p.getParameter(16), c.bend, 1e-6f);
            if (audio)
                p.releaseResources();
            closePlayer();
        }
}
