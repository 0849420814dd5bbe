#include "tests/player/midi/MidiTestSupport.h"

#include <gtest/gtest.h>

using namespace midi_test;

namespace
{
class MidiManagerTest : public ::testing::Test
{
protected:
    MidiManagerTest()
    {
        ensureMessageThread();
        manager = std::make_unique<CMidiManager>(&ports);
        manager->setOwner(&player);
        manager->loadSettings(juce::File()); // no file: the default assignments
        manager->addListener(&listener);
        manager->setTickCounter(&fakeTickCounter);
    }

    // A block passes through the manager on the audio thread, as in the player.
    void process(const juce::MidiBuffer& block)
    {
        onAudioThread([this, &block] { manager->processMidi(block); });
    }

    std::vector<FakeInstrument::Change> changesTo(int32_t index)
    {
        std::vector<FakeInstrument::Change> result;
        for (const auto& c : player.changes)
            if (c.index == index)
                result.push_back(c);
        return result;
    }

    SimulatedMidiPorts ports;
    FakeInstrument player;
    RecordingMidiListener listener;
    std::unique_ptr<CMidiManager> manager;
};

TEST_F(MidiManagerTest, ModulationWheelSetsParameterFifteen)
{
    process(blockOf({juce::MidiMessage::controllerEvent(1, 1, 127)}));
    ASSERT_EQ(changesTo(15).size(), 1u);
    EXPECT_NEAR(changesTo(15)[0].value, 1.0f, 1e-6f); // 127 x 0.007874016
    // It is in the processed block, but the proxy gives it back and no assignment uses it.
    const auto engine = renderLikeProxy(*manager);
    EXPECT_TRUE(engine.empty());
    EXPECT_EQ(changesTo(15).size(), 1u);
}

TEST_F(MidiManagerTest, PitchWheelSetsParameterSixteenAndReachesTheEngine)
{
    struct Case
    {
        int value;
        float expected;
    };
    for (const Case c : {Case{8192, 0.50003f}, Case{16383, 1.0f}, Case{0, 0.0f}})
    {
        player.changes.clear();
        process(blockOf({juce::MidiMessage::pitchWheel(1, c.value)}));
        ASSERT_EQ(changesTo(16).size(), 1u);
        EXPECT_NEAR(changesTo(16)[0].value, c.expected, 1e-5f) << c.value; // 5 digits
        const auto engine = renderLikeProxy(*manager);
        ASSERT_EQ(engine.size(), 1u);
        EXPECT_TRUE(engine[0].isPitchWheel());
    }
}

TEST_F(MidiManagerTest, UnassignedControllerOnlyBlinksTheLight)
{
    process(blockOf({juce::MidiMessage::controllerEvent(1, 2, 100)}));
    EXPECT_TRUE(messagesOf(manager->processedMidi).empty());
    EXPECT_TRUE(player.changes.empty());
    manager->timerCallback();
    EXPECT_EQ(listener.take(), std::vector<std::string>{"activity"});
}

TEST_F(MidiManagerTest, ValueControllerSetsItsParameterWhenTheProxyHandsItBack)
{
    process(blockOf({juce::MidiMessage::controllerEvent(1, 7, 64)}));
    EXPECT_TRUE(player.changes.empty()); // not yet: at its place while rendering
    const auto engine = renderLikeProxy(*manager);
    EXPECT_TRUE(engine.empty());
    ASSERT_EQ(changesTo(0).size(), 1u);
    EXPECT_NEAR(changesTo(0)[0].value, 64.0f / 127.0f, 1e-6f);
}

TEST_F(MidiManagerTest, ActionControllerPressesAndReleasesOnCrossings)
{
    // Controller 22 is Snapshot 1 (parameter 18) by default.
    for (int value : {127, 127, 0, 127})
        process(blockOf({juce::MidiMessage::controllerEvent(1, 22, value)}));
    EXPECT_TRUE(messagesOf(manager->processedMidi).empty());
    manager->timerCallback();
    const auto presses = changesTo(18);
    ASSERT_EQ(presses.size(), 3u);
    EXPECT_FLOAT_EQ(presses[0].value, 127 * CMidiManager::controllerScale); // press
    EXPECT_FLOAT_EQ(presses[1].value, 0.0f);                                // release
    EXPECT_FLOAT_EQ(presses[2].value, 127 * CMidiManager::controllerScale); // press
}

TEST_F(MidiManagerTest, FirstValueOfAControllerCountsAsPressWhateverItIs)
{
    process(blockOf({juce::MidiMessage::controllerEvent(1, 23, 0)}));
    process(blockOf({juce::MidiMessage::controllerEvent(1, 23, 64)}));
    manager->timerCallback();
    ASSERT_EQ(changesTo(19).size(), 1u);
    EXPECT_GT(changesTo(19)[0].value, 0.99f);
}

TEST_F(MidiManagerTest, FilterBrowseControllerStepsLikeAnEncoder)
{
    // Controller 112 is Filter Browse (parameter 37) by default.
    struct Case
    {
        int value;
        int steps;
        float expected;
    };
    for (const Case c : {Case{1, 1, 1.0f}, Case{127, 1, 1.0f}, Case{65, 1, -1.0f}, Case{2, 0, 0}})
    {
        player.changes.clear();
        process(blockOf({juce::MidiMessage::controllerEvent(1, 112, c.value)}));
        manager->timerCallback();
        const auto steps = changesTo(37);
        ASSERT_EQ(static_cast<int>(steps.size()), c.steps) << c.value;
        if (c.steps == 1)
        {
            EXPECT_NEAR(steps[0].value, c.expected, 1e-6f) << c.value;
        }
    }
}

TEST_F(MidiManagerTest, LearnMovesAControllerAndFreesTheOldOne)
{
    manager->startLearn(1);
    process(blockOf({juce::MidiMessage::controllerEvent(1, 20, 10)}));
    EXPECT_EQ(manager->getAssignedController(1), 20);
    EXPECT_EQ(manager->getAssignedController(36), -1); // Previous Preset lost controller 20
    EXPECT_TRUE(manager->hasUnsavedChanges());

    // Controller 74, parameter 1's default, no longer reaches anything.
    process(blockOf({juce::MidiMessage::controllerEvent(1, 74, 90)}));
    renderLikeProxy(*manager);
    EXPECT_TRUE(changesTo(1).empty());

    // Listeners hear of it on the next timer tick (learned on the audio thread).
    manager->timerCallback();
    const auto heard = listener.take();
    EXPECT_NE(std::find(heard.begin(), heard.end(), "assigned 1 20"), heard.end());
    EXPECT_NE(std::find(heard.begin(), heard.end(), "changed"), heard.end());

    // Learning ends after one controller.
    process(blockOf({juce::MidiMessage::controllerEvent(1, 21, 10)}));
    EXPECT_EQ(manager->getAssignedController(1), 20);
}

TEST_F(MidiManagerTest, EngineControllersLearnedForAValueParameterDoNothing)
{
    manager->startLearn(2);
    process(blockOf({juce::MidiMessage::controllerEvent(1, 64, 100)}));
    EXPECT_EQ(manager->getAssignedController(2), 64);
    const auto engine = renderLikeProxy(*manager);
    EXPECT_TRUE(changesTo(2).empty());
    EXPECT_FALSE(engine.empty()); // the sustain pedal still reaches the engine

    // For an action parameter they work.
    manager->startLearn(24);
    process(blockOf({juce::MidiMessage::controllerEvent(1, 121, 0)}));
    manager->timerCallback();
    EXPECT_EQ(changesTo(24).size(), 1u);
}

TEST_F(MidiManagerTest, ControllerReachingBothPathsFiresOnce)
{
    // Controller 1 always reaches the processed block; learned for Snapshot 8 (an action)
    // the proxy also hands it back while rendering, on the audio thread.
    manager->startLearn(25);
    process(blockOf({juce::MidiMessage::controllerEvent(1, 1, 0)}));
    player.changes.clear();
    process(blockOf({juce::MidiMessage::controllerEvent(1, 1, 100)}));
    onAudioThread([this] { renderLikeProxy(*manager); });
    EXPECT_TRUE(changesTo(25).empty()); // nothing on the audio thread itself
    manager->timerCallback();
    EXPECT_EQ(changesTo(25).size(), 2u); // the learn move's press, then this one's
}

TEST_F(MidiManagerTest, ChannelFilterKeepsTheChosenChannel)
{
    manager->setMidiChannel(5);
    for (int i = 0; i < 200; ++i)
        process(blockOf({juce::MidiMessage::midiClock()}));
    EXPECT_EQ(manager->getClockTempo(), 0.0);

    process(blockOf({juce::MidiMessage::noteOn(5, 60, static_cast<juce::uint8>(100)),
                     juce::MidiMessage::noteOn(6, 62, static_cast<juce::uint8>(100))}));
    const auto passed = messagesOf(manager->processedMidi);
    ASSERT_EQ(passed.size(), 1u);
    EXPECT_EQ(passed[0].getChannel(), 5);
    manager->timerCallback();
    EXPECT_EQ(listener.take(), (std::vector<std::string>{"note 60 on", "activity"}));

    // The keyboard's replies pass whatever the channel.
    const uint8_t octaveReply[] = {0xF0, 0x00, 0x7E, 0x2D, 0x02, 0x04, 0x02, 0x7E, 0xF7};
    juce::MidiBuffer sysex;
    sysex.addEvent(octaveReply, static_cast<int>(sizeof(octaveReply)), 0);
    process(sysex);
    manager->timerCallback(); // hands it to the keyboard manager
    manager->getKeyboardMapper().getAsyncListener().timerCallback();
    ASSERT_FALSE(player.changes.empty());
    EXPECT_EQ(player.changes.back().index, 39);
    EXPECT_FLOAT_EQ(player.changes.back().value, -2.0f);
}

TEST_F(MidiManagerTest, MidiClockGivesTheTempoAfterTheNinetySixthClock)
{
    // 120 beats per minute: a clock every 20.83 ms; the tick counter is exact here.
    for (int i = 1; i <= 96; ++i)
    {
        fakeTicks() = 1000 + static_cast<uint32_t>(i * 500 / 24);
        process(blockOf({juce::MidiMessage::midiClock()}));
        if (i < 96)
        {
            ASSERT_EQ(manager->getClockTempo(), 0.0) << i;
        }
    }
    EXPECT_NEAR(manager->getClockTempo(), 120.0, 1e-9);      // 180000 / 1500 ms exactly
    EXPECT_TRUE(messagesOf(manager->processedMidi).empty()); // clocks are not passed on
}

TEST_F(MidiManagerTest, SixtyInjectedNotesInOneBlockLeaveFifty)
{
    for (int i = 0; i < 60; ++i)
        manager->playNote(i, true);
    process(juce::MidiBuffer());
    const auto passed = messagesOf(manager->processedMidi);
    ASSERT_EQ(passed.size(), 50u);
    EXPECT_TRUE(passed[0].isNoteOn());
    EXPECT_EQ(passed[0].getChannel(), 1);
    EXPECT_EQ(passed[0].getVelocity(), 64);
    EXPECT_EQ(passed[49].getNoteNumber(), 49);
    manager->timerCallback();
    const auto heard = listener.take();
    EXPECT_EQ(heard.size(), 50u); // key displays only: injected notes blink nothing
}

TEST_F(MidiManagerTest, AllNotesOffReleasesTheKeysWithoutActivity)
{
    process(blockOf({juce::MidiMessage::allNotesOff(1)}));
    EXPECT_EQ(messagesOf(manager->processedMidi).size(), 1u);
    manager->timerCallback();
    EXPECT_EQ(listener.take(), std::vector<std::string>{"note -1 off"});
}

TEST_F(MidiManagerTest, OtherMessagesAreDropped)
{
    process(
        blockOf({juce::MidiMessage::programChange(1, 5), juce::MidiMessage(0xFE),
                 juce::MidiMessage::midiStart(), juce::MidiMessage::channelPressureChange(1, 20)}));
    const auto passed = messagesOf(manager->processedMidi);
    ASSERT_EQ(passed.size(), 2u);
    EXPECT_TRUE(passed[0].isMidiStart());
    EXPECT_TRUE(passed[1].isChannelPressure());
}

TEST_F(MidiManagerTest, OutOfRangeAssignmentsAreRefused)
{
    manager->assignController(200, 3);
    manager->assignController(-2, 3);
    manager->assignController(5, 42);
    manager->assignController(5, -1);
    EXPECT_EQ(manager->getAssignedController(3), 76);
    EXPECT_EQ(manager->getAssignedController(42), -1);
}

TEST_F(MidiManagerTest, MessageThreadAssignmentTellsListenersAtOnce)
{
    listener.take();
    manager->assignController(30, 17);
    EXPECT_EQ(listener.take(), std::vector<std::string>{"changed"});
    EXPECT_EQ(manager->getAssignedController(17), 30);
}

TEST_F(MidiManagerTest, ChannelMenuListsAllAndSixteenChannels)
{
    manager->setMidiChannel(3);
    const auto menu = manager->buildChannelMenu();
    std::vector<std::pair<int, juce::String>> items;
    int ticked = -1;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
    {
        items.emplace_back(it.getItem().itemID, it.getItem().text);
        if (it.getItem().isTicked)
            ticked = it.getItem().itemID;
    }
    ASSERT_EQ(items.size(), 17u);
    EXPECT_EQ(items[0].second, "All");
    EXPECT_EQ(items[16].second, "16");
    EXPECT_EQ(ticked, 4);
    manager->applyChannelChoice(1);
    EXPECT_EQ(manager->getMidiChannel(), 0);
    manager->applyChannelChoice(0); // dismissed
    EXPECT_EQ(manager->getMidiChannel(), 0);
}

TEST_F(MidiManagerTest, ControllerMenuChoosesNoneOrANumber)
{
    const auto menu = manager->buildControllerMenu(3);
    int count = 0, ticked = -1;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
    {
        ++count;
        if (it.getItem().isTicked)
            ticked = it.getItem().itemID;
    }
    EXPECT_EQ(count, 129);
    EXPECT_EQ(ticked, 76 + 2);

    listener.take();
    manager->applyControllerChoice(3, 1); // "none"
    EXPECT_EQ(manager->getAssignedController(3), -1);
    EXPECT_EQ(listener.take(), (std::vector<std::string>{"changed", "assigned 3 -1"}));
    manager->applyControllerChoice(3, 2 + 40);
    EXPECT_EQ(manager->getAssignedController(3), 40);
}
} // namespace

namespace
{
class SettableGate : public CMidiManager::SelectionGate
{
public:
    bool isSelectionPending() const noexcept override { return pending.load(); }
    std::atomic<bool> pending{false};
};
} // namespace

// Behind an action (here Next Preset, controller 21) and while the player's selection gate
// is closed, parameter values travel the event ring and wait, in order, until the gate
// opens; actions are never held. Values with nothing ahead of them are set at once.
TEST_F(MidiManagerTest, ValuesBehindAnActionWaitForTheSelectionInTheirOrder)
{
    SettableGate gate;
    manager->setSelectionGate(&gate);

    process(blockOf({juce::MidiMessage::controllerEvent(1, 21, 127),
                     juce::MidiMessage::controllerEvent(1, 1, 127),
                     juce::MidiMessage::pitchWheel(1, 16383),
                     juce::MidiMessage::controllerEvent(1, 1, 64)}));
    onAudioThread([this] { renderLikeProxy(*manager); });
    EXPECT_TRUE(player.changes.empty()) << "nothing set on the audio thread";

    gate.pending = true; // what the player does when the action requests a selection
    manager->timerCallback();
    ASSERT_EQ(player.changes.size(), 1u);
    EXPECT_EQ(player.changes[0].index, 35) << "the action is not held";
    EXPECT_EQ(manager->getNumWaitingValues(), 3u);

    // A value arriving while the earlier ones wait queues behind them.
    process(blockOf({juce::MidiMessage::controllerEvent(1, 1, 0)}));
    manager->timerCallback();
    EXPECT_EQ(player.changes.size(), 1u);
    EXPECT_EQ(manager->getNumWaitingValues(), 4u);

    gate.pending = false;
    manager->timerCallback();
    const auto changes = player.takeChanges();
    ASSERT_EQ(changes.size(), 5u);
    struct Expected
    {
        int32_t index;
        float value;
    };
    const Expected expected[] = {{35, 127 * CMidiManager::controllerScale},
                                 {15, 1.0f},
                                 {16, 1.0f},
                                 {15, 64 * CMidiManager::controllerScale},
                                 {15, 0.0f}};
    for (size_t i = 0; i < changes.size(); ++i)
    {
        EXPECT_EQ(changes[i].index, expected[i].index) << i;
        EXPECT_NEAR(changes[i].value, expected[i].value, 1e-5f) << i; // 5 digits
    }

    // Nothing ahead any more: set at once on the audio thread again.
    process(blockOf({juce::MidiMessage::controllerEvent(1, 1, 127)}));
    ASSERT_EQ(changesTo(15).size(), 1u);
    manager->setSelectionGate(nullptr);
}
