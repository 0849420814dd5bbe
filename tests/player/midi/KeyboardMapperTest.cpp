#include "keyboard/StandaloneFlag.h"
#include "tests/player/midi/MidiTestSupport.h"

#include <gtest/gtest.h>

using namespace midi_test;

namespace
{
std::vector<int> bytesOf(const juce::MidiMessage& message)
{
    return std::vector<int>(message.getRawData(), message.getRawData() + message.getRawDataSize());
}

bool isControlValueSet(const juce::MidiMessage& m)
{
    const auto b = bytesOf(m);
    return b.size() == 10 && b[5] == 0x02 && b[6] == 0x03;
}

// The player build's road: the keyboard sits behind an ordinary port pair, its replies
// reach the player with the host's MIDI, through the MIDI manager's block pass.
class KeyboardMapperTest : public ::testing::Test
{
protected:
    static constexpr const char* portName = "USB MIDI 1";

    KeyboardMapperTest()
    {
        ensureMessageThread();
        Standalone::setIsStandalone(false);
        ports.attachKeyboard(keyboard, portName, portName);
        manager = std::make_unique<CMidiManager>(&ports);
        manager->setOwner(&player);
        manager->loadSettings(juce::File());
        mapper().setSplashEnabled(false);
    }

    TcxWavoriumMapper& mapper() { return manager->getKeyboardMapper(); }

    // Lets everything in flight arrive: the keyboard's answers as host MIDI, the manager's
    // 50 ms timer, the keyboard events' 200 ms timer.
    void pump()
    {
        for (int round = 0; round < 20; ++round)
        {
            const auto outgoing = ports.takeKeyboardOutgoing();
            juce::MidiBuffer block;
            int sample = 0;
            for (const auto& m : outgoing)
                block.addEvent(m, sample++);
            onAudioThread([this, &block] { manager->processMidi(block); });
            renderLikeProxy(*manager);
            manager->timerCallback();
            mapper().getAsyncListener().timerCallback();
            if (outgoing.empty() && !keyboard.hasOutgoing())
                return;
        }
    }

    std::vector<juce::MidiMessage> sentToKeyboard() { return ports.sentTo(portName); }

    // A control moved, heard on the keyboard's own input (the standalone program's search
    // inputs); the player's block pass hands only system-exclusive messages to the keyboard
    // manager, since its controllers already drive the assignment table.
    void moveOnKeyboardInput(int id, int value)
    {
        keyboard.moveControl(id, value);
        for (const auto& m : ports.takeKeyboardOutgoing())
            mapper().getKeyboardManager().handleKeyboardMessage(m, nullptr);
        mapper().getAsyncListener().timerCallback();
    }

    void connect()
    {
        manager->startKeyboardSearch();
        pump();
    }

    SimulatedMidiPorts ports;
    SimulatedTactora keyboard;
    FakeInstrument player;
    std::unique_ptr<CMidiManager> manager;
};

TEST_F(KeyboardMapperTest, ConnectionSequenceSendsValuesAndSwitchesIndicatorsOff)
{
    player.values[1] = 0.5f;  // cutoff
    player.values[0] = 0.8f;  // level
    player.values[11] = 0.4f; // attack
    keyboard.octave = -2;
    keyboard.controlValues[0x0B] = 50; // attack slider at the value: no takeover
    keyboard.controlValues[0x0C] = 100;

    connect();
    EXPECT_TRUE(mapper().getKeyboardManager().isConnected());
    EXPECT_EQ(mapper().getSplashCount(), 1);
    // The identity reply came with an audio block; the keyboard output was still opened on
    // the message thread.
    for (const auto& device : ports.deviceLog())
        EXPECT_EQ(device.thread, std::this_thread::get_id()) << device.name;

    const auto sent = sentToKeyboard();
    auto has = [&sent](const std::vector<int>& bytes)
    {
        return std::any_of(sent.begin(), sent.end(),
                           [&bytes](const juce::MidiMessage& m) { return bytesOf(m) == bytes; });
    };
    // Identity, then the assignments request.
    EXPECT_TRUE(has({0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7}));
    EXPECT_TRUE(has({0xF0, 0x00, 0x7E, 0x2D, 0x02, 0x01, 0x01, 0x00, 0xF7}));
    // Cutoff 0.5: 63.5 truncated.
    EXPECT_TRUE(has({0xF0, 0x00, 0x7E, 0x2D, 0x02, 0x02, 0x03, 0x01, 0x3F, 0xF7}));
    // Level 0.8 goes to control 30: 101.6 truncated.
    EXPECT_TRUE(has({0xF0, 0x00, 0x7E, 0x2D, 0x02, 0x02, 0x03, 0x30, 101, 0xF7}));
    // The octave request, the octave reply's parameter, the eight indicators off.
    EXPECT_TRUE(has({0xF0, 0x00, 0x7E, 0x2D, 0x02, 0x04, 0x01, 0xF7}));
    EXPECT_FLOAT_EQ(player.values[39], -2.0f);
    for (int id = 0x63; id <= 0x6A; ++id)
        EXPECT_TRUE(has({0xF0, 0x00, 0x7E, 0x2D, 0x02, 0x08, 0x03, id, 0x00, 0xF7})) << id;
    EXPECT_FALSE(mapper().isFirstConnection());

    // The sliders 0B-0E cannot be set: their positions are requested, one per 100 ms.
    int valueSets = 0;
    for (const auto& m : sent)
        valueSets += isControlValueSet(m) ? 1 : 0;
    EXPECT_EQ(valueSets, 11); // controls 01-0A and 30
    EXPECT_EQ(mapper().getPendingRequests().size(), 4u);
    EXPECT_TRUE(mapper().isTimerRunning());

    // The first paced request; each reply sends the next one at once.
    mapper().timerCallback();
    pump();
    EXPECT_TRUE(mapper().getPendingRequests().empty());
    EXPECT_EQ(mapper().getTakeoverState(11), 0);  // at the value
    EXPECT_EQ(mapper().getTakeoverState(12), -1); // value below the slider
    mapper().timerCallback();
    EXPECT_FALSE(mapper().isTimerRunning());
}

TEST_F(KeyboardMapperTest, SoftTakeoverWaitsUntilTheSliderReachesTheValue)
{
    player.values[11] = 0.4f; // converted 50
    keyboard.controlValues[0x0B] = 100;
    connect();
    mapper().timerCallback();
    pump();
    ASSERT_EQ(mapper().getTakeoverState(11), -1);
    player.changes.clear();

    for (int position : {90, 60})
        moveOnKeyboardInput(0x0B, position);
    // Only the editor's position display moved.
    for (const auto& change : player.takeChanges())
        EXPECT_EQ(change.index, 200000 + 11);
    EXPECT_FLOAT_EQ(player.values[11], 0.4f);

    moveOnKeyboardInput(0x0B, 48);
    EXPECT_EQ(mapper().getTakeoverState(11), 0);
    EXPECT_NEAR(player.values[11], 48.0f / 127.0f, 1e-6f);

    // Following now: every move sets the parameter.
    moveOnKeyboardInput(0x0B, 90);
    EXPECT_NEAR(player.values[11], 90.0f / 127.0f, 1e-6f);
}

TEST_F(KeyboardMapperTest, ReportAtTheValueMeansNoTakeover)
{
    auto& m = mapper();
    m.setPlayer(&player);
    player.values[13] = 0.4f;
    m.tcxManagerEvent(TcxEvent::controlValue, 0x0D, 50, 0);
    EXPECT_EQ(m.getTakeoverState(13), 0);
    m.tcxManagerEvent(TcxEvent::controlMoved, 0x0D, 70, 0);
    EXPECT_NEAR(player.values[13], 70.0f / 127.0f, 1e-6f);
}

TEST_F(KeyboardMapperTest, EventsForUnmappedControlsAreIgnored)
{
    player.values[0] = 0.3f;
    player.changes.clear();
    mapper().tcxManagerEvent(TcxEvent::controlMoved, 0x42, 100, 0);
    mapper().tcxManagerEvent(TcxEvent::controlValue, 0x42, 100, 0);
    mapper().tcxManagerEvent(TcxEvent::assignmentsReceived, 0x11, 5, 0);
    EXPECT_TRUE(player.changes.empty()); // the level stays where it was
    EXPECT_FLOAT_EQ(player.values[0], 0.3f);
}

TEST_F(KeyboardMapperTest, SecondSinglePairAsksForTheOctaveWhileTheFirstConnectionLasts)
{
    connect();
    auto& m = mapper();
    // A fresh connection (event 0) restarts the first-connection phase.
    m.tcxManagerEvent(TcxEvent::connected, 0, 0, 0);
    ports.clearSent();
    player.values[2] = 1.0f;
    m.tcxManagerEvent(TcxEvent::assignmentsReceived, 0x02, 71, 0);
    const auto sent = sentToKeyboard();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(bytesOf(sent[0]),
              (std::vector<int>{0xF0, 0x00, 0x7E, 0x2D, 0x02, 0x02, 0x03, 0x02, 127, 0xF7}));
    EXPECT_EQ(bytesOf(sent[1]), (std::vector<int>{0xF0, 0x00, 0x7E, 0x2D, 0x02, 0x04, 0x01, 0xF7}));

    // The octave reply ends the phase; a later one leaves the indicators alone.
    m.tcxManagerEvent(TcxEvent::octave, 1, 0, 0);
    ports.clearSent();
    m.tcxManagerEvent(TcxEvent::octave, -3, 0, 0);
    EXPECT_TRUE(sentToKeyboard().empty());
    EXPECT_FLOAT_EQ(player.values[39], -3.0f);
}

TEST_F(KeyboardMapperTest, PresetChangeUpdatesTheControls)
{
    connect();
    mapper().timerCallback();
    pump();
    ports.clearSent();
    for (int p = 0; p < 17; ++p)
        mapper().updateKeyboardControl(p, 0.5f);
    int valueSets = 0;
    for (const auto& m : sentToKeyboard())
        valueSets += isControlValueSet(m) ? 1 : 0;
    EXPECT_EQ(valueSets, 11);
    EXPECT_EQ(mapper().getPendingRequests().size(), 4u); // the sliders, asked again
}

TEST_F(KeyboardMapperTest, RequestsArePacedWithoutAKeyboard)
{
    // No search: no keyboard output.
    for (int i = 0; i < 10; ++i)
        for (int p = 11; p <= 14; ++p)
            mapper().updateKeyboardControl(p, 0.2f);
    mapper().updateKeyboardControl(15, 0.2f); // the modulation wheel: nothing
    mapper().updateKeyboardControl(16, 0.2f); // the pitch wheel has no control
    EXPECT_EQ(mapper().getPendingRequests().size(), 40u);
    EXPECT_TRUE(mapper().isTimerRunning());

    // One per tick: forty ticks (four seconds at 100 ms) empty the list; the next stops.
    for (int tick = 0; tick < 40; ++tick)
        mapper().timerCallback();
    EXPECT_TRUE(mapper().getPendingRequests().empty());
    EXPECT_TRUE(mapper().isTimerRunning());
    mapper().timerCallback();
    EXPECT_FALSE(mapper().isTimerRunning());
    EXPECT_TRUE(sentToKeyboard().empty());
}

TEST_F(KeyboardMapperTest, SearchKnobBrowsesAndButtonsAct)
{
    connect();
    player.changes.clear();
    moveOnKeyboardInput(0x31, 0x41); // one step back
    moveOnKeyboardInput(0x12, 127);  // snapshot 1
    bool browsed = false, recalled = false;
    for (const auto& c : player.changes)
    {
        browsed = browsed || (c.index == 37 && c.value < 0.0f && !c.notifyingHost);
        recalled = recalled || (c.index == 18 && c.value > 0.5f);
    }
    EXPECT_TRUE(browsed);
    EXPECT_TRUE(recalled);
}

TEST_F(KeyboardMapperTest, KeyboardFoundByPortNameInThePluginBuild)
{
    SimulatedMidiPorts namedPorts;
    SimulatedTactora silent;
    silent.answersIdentity = false;
    namedPorts.attachKeyboard(silent, "Tactora Compact", "Tactora Compact");
    CMidiManager namedManager(&namedPorts);
    namedManager.setOwner(&player);
    auto& keyboardManager = namedManager.getKeyboardMapper().getKeyboardManager();
    static uint32_t now = 5000;
    keyboardManager.setMillisecondCounter([] { return now; });
    namedManager.startKeyboardSearch();
    for (int i = 0; i < 20 && keyboardManager.isSearching(); ++i)
    {
        now += 300;
        keyboardManager.timerCallback();
    }
    EXPECT_TRUE(keyboardManager.isConnected());
    EXPECT_EQ(keyboardManager.getModelCode(), 256);
    namedManager.getKeyboardMapper().getAsyncListener().timerCallback();
    // The mapper answered event 0 with the assignments request.
    const auto sent = namedPorts.sentTo("Tactora Compact");
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(bytesOf(sent.back()),
              (std::vector<int>{0xF0, 0x00, 0x7E, 0x2D, 0x02, 0x01, 0x01, 0x00, 0xF7}));
}
} // namespace
