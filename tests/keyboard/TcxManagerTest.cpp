/*
 * Drives the keyboard manager through its search, its connection and its message handling, against
 * simulated MIDI ports and a clock moved by hand. Tests call the timer callback themselves, so
 * each search step happens at a known time. Requests are checked in what the ports recorded as
 * sent, and results in the manager's getters and the events the listener collected. The first
 * fixture starts unconnected; the second one connects first and then feeds messages straight into
 * the manager.
 */
#include "keyboard/TcxManager.h"
#include "keyboard/StandaloneFlag.h"
#include "keyboard/TcxPortNames.h"
#include "keyboard/sim/SimulatedMidiPorts.h"
#include "tests/keyboard/KeyboardTestSupport.h"

#include <gtest/gtest.h>

using namespace keyboard_test;

namespace
{
const std::vector<int> identityRequestBytes{0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};

// Members are destroyed in reverse order and a test's own manager goes before them, so the ports
// and the listener outlive the manager that holds pointers to them.
class TcxManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // JUCE timers need a message thread, and the manager treats a reply differently depending
        // on whether it arrives on that thread.
        ensureMessageThread();
        Standalone::setIsStandalone(false);
        // The clock is a static shared by the whole program, so it is put back for each test.
        fakeNow() = 10000;
    }

    void TearDown() override { Standalone::setIsStandalone(false); }

    std::unique_ptr<TcxManager> makeManager()
    {
        auto manager = std::make_unique<TcxManager>(&ports);
        // The fake counter has to be in place before a search starts, since the search measures
        // its delays with it.
        manager->setMillisecondCounter(&fakeCounter);
        manager->addListener(&listener);
        return manager;
    }

    // One search step: the clock moves on 300 ms, as between two useful timer ticks.
    void step(TcxManager& manager)
    {
        fakeNow() += 300;
        manager.timerCallback();
    }

    // Counts only exact identity requests, so other messages sent to the same output do not
    // disturb the result.
    int identityRequestsTo(const juce::String& output)
    {
        int count = 0;
        for (const auto& m : ports.sentTo(output))
            count += bytesOf(m) == identityRequestBytes ? 1 : 0;
        return count;
    }

    SimulatedMidiPorts ports;
    SimulatedTactora keyboard;
    RecordingListener listener;
};

// With no output there is nobody to ask: the search ends at once, raises no event and opens no
// device.
TEST_F(TcxManagerTest, WithoutOutputsTheSearchDoesNothing)
{
    auto manager = makeManager();
    manager->startKeyboardSearch();
    EXPECT_FALSE(manager->isSearching());
    EXPECT_TRUE(listener.take().empty());
    EXPECT_TRUE(ports.deviceLog().empty());
}

TEST_F(TcxManagerTest, KeyboardOnTheThirdOfFiveOutputsIsFoundByIdentity)
{
    Standalone::setIsStandalone(true);
    ports.addOutput("Out A");
    ports.addOutput("Out B");
    ports.attachKeyboard(keyboard, "Keys Out", "Keys In");
    ports.addOutput("Out D");
    ports.addOutput("Out E");
    ports.addInput("Other In");

    auto manager = makeManager();
    manager->startKeyboardSearch();
    EXPECT_TRUE(manager->isSearching());
    EXPECT_EQ(ports.openInputCount(), 2); // every input, for the search
    EXPECT_EQ(identityRequestsTo("Out A"), 1);

    // The first step waits for the 500 ms start delay plus the 200 ms interval.
    fakeNow() += 650;
    // The search began at 10000 and the clock is now at 10650, short of 10700, so this tick must
    // not send. The next step brings it to 10950 and the second output is asked.
    manager->timerCallback();
    EXPECT_EQ(identityRequestsTo("Out B"), 0);
    step(*manager);
    EXPECT_EQ(identityRequestsTo("Out B"), 1);
    // From here 300 ms a step is more than the 200 ms interval, so each step moves on by one
    // output.
    step(*manager);
    EXPECT_EQ(identityRequestsTo("Keys Out"), 1);

    // The reply arrives on a MIDI input thread of its own: there it is only recorded.
    ports.deliverToInputs(true);
    EXPECT_TRUE(manager->isConnected());
    // The connection is already known here, but the output stays closed until the message thread
    // opens it.
    EXPECT_FALSE(manager->hasKeyboardOutput());
    EXPECT_TRUE(listener.take().empty());

    // The message thread opens the keyboard output and raises event 0.
    manager->completePendingConnection();
    EXPECT_TRUE(manager->hasKeyboardOutput());
    EXPECT_EQ(manager->getKeyboardOutputName(), "Keys Out");
    EXPECT_EQ(manager->getKeyboardInputName(), "Keys In");
    EXPECT_EQ(manager->getModelCode(), 256);
    const auto events = listener.take();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].event, TcxEvent::connected);
    EXPECT_EQ(events[0].thread, std::this_thread::get_id());

    // The search ends at the following step and closes its inputs.
    step(*manager);
    EXPECT_FALSE(manager->isSearching());
    EXPECT_EQ(ports.openInputCount(), 0);
    // The outputs after the one that answered are never asked.
    EXPECT_EQ(identityRequestsTo("Out D"), 0);

    // Every device was opened and deleted on the message thread.
    for (const auto& device : ports.deviceLog())
        EXPECT_EQ(device.thread, std::this_thread::get_id()) << device.name;
}

TEST_F(TcxManagerTest, MessagesFromOtherInputsAreIgnoredOnceConnected)
{
    Standalone::setIsStandalone(true);
    ports.attachKeyboard(keyboard, "Keys Out", "Keys In");
    ports.addInput("Other In");
    auto manager = makeManager();
    manager->startKeyboardSearch();
    ports.deliverToInputs(false); // on the message thread: completed at once
    ASSERT_TRUE(manager->hasKeyboardOutput());
    // Empties the list of the connected event, so that what follows counts only the octave
    // replies.
    listener.take();

    const auto octaveReply = messageOf({0xF0, 0x00, 0x7E, 0x2D, 0x02, 0x04, 0x02, 0x01, 0xF7});
    // The same bytes are sent from both inputs, so only the source can explain why one is dropped
    // and the other raises an event.
    ports.sendFromInput("Other In", octaveReply, true);
    EXPECT_TRUE(listener.take().empty());
    ports.sendFromInput("Keys In", octaveReply, true);
    const auto events = listener.take();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].event, TcxEvent::octave);
    EXPECT_NE(events[0].thread, std::this_thread::get_id()); // raised on the MIDI thread
}

// The standalone flag is off here, and that lets the search fall back on port names after its
// rounds go unanswered. With the flag on, as in the not-found test below, silence ends in an event
// instead of a connection.
TEST_F(TcxManagerTest, SecondModelIsFoundByPortNameWhenNothingAnswers)
{
    ports.addOutput("Out A");
    ports.addOutput(TcxPortNames::secondModel);
    auto manager = makeManager();
    manager->startKeyboardSearch();
    // Uses up the 500 ms start delay, so the first step of 300 ms already passes the 700 ms mark.
    fakeNow() += 500;
    // The bound of 20 steps keeps a search that never ends from hanging the test; the check after
    // the loop then fails.
    for (int i = 0; i < 20 && manager->isSearching(); ++i)
        step(*manager);

    EXPECT_FALSE(manager->isSearching());
    EXPECT_EQ(identityRequestsTo("Out A"), 3); // three rounds
    EXPECT_TRUE(manager->isConnected());
    // No identity reply was received, so this code comes from the port name alone.
    EXPECT_EQ(manager->getModelCode(), 256);
    EXPECT_EQ(manager->getKeyboardOutputName(), TcxPortNames::secondModel);
    EXPECT_TRUE(manager->hasKeyboardOutput());
    const auto events = listener.take();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].event, TcxEvent::connected);
}

// The second model's port is added first, which shows that the name decides and not the order of
// the outputs.
TEST_F(TcxManagerTest, FirstModelNameWinsOverTheSecond)
{
    ports.addOutput(TcxPortNames::secondModel);
    ports.addOutput(TcxPortNames::firstModel);
    auto manager = makeManager();
    manager->startKeyboardSearch();
    fakeNow() += 500;
    for (int i = 0; i < 20 && manager->isSearching(); ++i)
        step(*manager);
    EXPECT_EQ(manager->getKeyboardOutputName(), TcxPortNames::firstModel);
}

TEST_F(TcxManagerTest, ScanFlagSetAndNoReplyRaisesNotFoundOnce)
{
    Standalone::setIsStandalone(true);
    ports.addOutput(TcxPortNames::firstModel);
    auto manager = makeManager();
    manager->startKeyboardSearch();
    fakeNow() += 500;
    // The loop does not stop when the search does, so a not-found event raised again by a later
    // tick would be counted.
    for (int i = 0; i < 20; ++i)
        step(*manager);
    const auto events = listener.take();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].event, TcxEvent::notFound);
    EXPECT_FALSE(manager->isConnected());
}

// A reply may also reach the manager from its caller instead of from an input it opened. With a
// null input there is no name to take, so the input is called "unknown", while the output is still
// the one that was asked.
TEST_F(TcxManagerTest, IdentityReplyHandedOverByThePlayerConnects)
{
    ports.attachKeyboard(keyboard, "USB MIDI 1", "USB MIDI 1");
    auto manager = makeManager();
    manager->startKeyboardSearch();
    ASSERT_EQ(identityRequestsTo("USB MIDI 1"), 1);
    for (const auto& reply : ports.takeKeyboardOutgoing())
        manager->handleKeyboardMessage(reply, nullptr);
    EXPECT_TRUE(manager->isConnected());
    EXPECT_TRUE(manager->hasKeyboardOutput());
    EXPECT_EQ(manager->getKeyboardInputName(), "unknown");
    EXPECT_EQ(manager->getKeyboardOutputName(), "USB MIDI 1");
    EXPECT_EQ(listener.take().size(), 1u);
}

// No search was started, so the manager has no output: each sender returns false, and sending all
// settings does nothing rather than open a device.
TEST_F(TcxManagerTest, WithoutKeyboardOutputEverySenderFails)
{
    auto manager = makeManager();
    EXPECT_FALSE(manager->requestControlAssignments());
    EXPECT_FALSE(manager->requestGroup04());
    EXPECT_FALSE(manager->sendIndicator(99, 0));
    EXPECT_FALSE(manager->requestControlValue(0x0B));
    EXPECT_FALSE(manager->sendControlValue(0x01, 63));
    manager->sendAllSettings();
    EXPECT_TRUE(ports.deviceLog().empty());
}

// Starts each test with a manager that is already connected to the simulated keyboard.
class ConnectedManagerTest : public TcxManagerTest
{
protected:
    void SetUp() override
    {
        TcxManagerTest::SetUp();
        ports.attachKeyboard(keyboard, "Keys", "Keys");
        manager = makeManager();
        // The first output is asked as soon as the search starts, so the reply is ready without
        // moving the clock.
        manager->startKeyboardSearch();
        for (const auto& reply : ports.takeKeyboardOutgoing())
            manager->handleKeyboardMessage(reply, nullptr);
        // The connected event and the identity request are thrown away here, so tests can count
        // events and sent messages from zero.
        listener.take();
        ports.clearSent();
    }

    void feed(const juce::MidiMessage& message)
    {
        manager->handleKeyboardMessage(message, nullptr);
    }

    // Declared in the derived class, so it is destroyed before the ports and listener of the base
    // class that it points to.
    std::unique_ptr<TcxManager> manager;
};

TEST_F(ConnectedManagerTest, AssignmentsReplyKeepsOnlyAssignableIds)
{
    // The bytes after the second 0x02 are pairs of control id and controller number: 0x01 with 30,
    // then 0x42 with 31. The second id cannot be assigned, so its number stays at -1.
    feed(messageOf({0xF0, 0x00, 0x7E, 0x2D, 0x02, 0x01, 0x02, 0x01, 30, 0x42, 31, 0xF7}));
    EXPECT_EQ(manager->getControlCc(0x01), 30);
    EXPECT_EQ(manager->getControlCc(0x42), -1);
    auto events = listener.take();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].event, TcxEvent::assignmentsReceived);
    EXPECT_EQ(events[0].a, 0); // two pairs
    EXPECT_EQ(events[0].b, 0);

    // A reply with a single pair puts the id and the controller number in the event, whereas a
    // reply with several pairs leaves both at 0.
    feed(messageOf({0xF0, 0x00, 0x7E, 0x2D, 0x02, 0x01, 0x02, 0x02, 44, 0xF7}));
    events = listener.take();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].a, 0x02);
    EXPECT_EQ(events[0].b, 44);

    // A lone 0x05 with no number after it makes no pair.
    feed(messageOf({0xF0, 0x00, 0x7E, 0x2D, 0x02, 0x01, 0x02, 0x05, 0xF7}));
    EXPECT_TRUE(listener.take().empty()); // no pairs, no event
}

TEST_F(ConnectedManagerTest, SearchKnobReportsSignedSteps)
{
    // Assigns controller 112 to control 0x31, whose values are steps and not positions.
    feed(messageOf({0xF0, 0x00, 0x7E, 0x2D, 0x02, 0x01, 0x02, 0x31, 112, 0xF7}));
    listener.take();
    struct Case
    {
        int value, step;
    };
    // Bit 6 is the sign and the lower bits are the size of the step: 0x45 is 0x40 plus 5 and gives
    // -5, while 0x05 gives 5. This is not the two's complement form used by the octave.
    for (const Case c : {Case{0x45, -5}, Case{0x05, 5}, Case{0x41, -1}, Case{0x01, 1}})
    {
        feed(juce::MidiMessage::controllerEvent(3, 112, c.value));
        const auto events = listener.take();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].event, TcxEvent::controlMoved);
        EXPECT_EQ(events[0].a, 0x31);
        EXPECT_EQ(events[0].b, c.step) << c.value;
    }
}

// Controls 0x03 and 0x09 are both given controller 20. One controller message raises one event,
// and that event carries 0x09.
TEST_F(ConnectedManagerTest, SharedControllerReportsTheHigherId)
{
    feed(messageOf({0xF0, 0x00, 0x7E, 0x2D, 0x02, 0x01, 0x02, 0x03, 20, 0x09, 20, 0xF7}));
    listener.take();
    feed(juce::MidiMessage::controllerEvent(1, 20, 99));
    const auto events = listener.take();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].a, 0x09);
    EXPECT_EQ(events[0].b, 99);
}

TEST_F(ConnectedManagerTest, WheelsPedalsAndPressure)
{
    // The wheel and the pedals need an assignment before their controllers mean anything; the
    // pitch wheel and pressure messages below have none.
    feed(messageOf({0xF0, 0x00, 0x7E, 0x2D, 0x02, 0x01, 0x02, 0x40, 1, 0x50, 64, 0x51, 11, 0xF7}));
    listener.take();
    feed(juce::MidiMessage::controllerEvent(1, 1, 10));
    feed(juce::MidiMessage::controllerEvent(1, 64, 127));
    feed(juce::MidiMessage::controllerEvent(1, 11, 5));
    feed(juce::MidiMessage::pitchWheel(1, 8192));
    feed(juce::MidiMessage::channelPressureChange(1, 40)); // before any trigger note
    // Pressure counts only once a trigger note has been played. The note raises no event itself,
    // so seven messages give five events, and the pressure of 40 is the one that is lost.
    feed(juce::MidiMessage::noteOn(1, 68, static_cast<juce::uint8>(100)));
    feed(juce::MidiMessage::channelPressureChange(1, 41));
    const auto events = listener.take();
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[0].event, TcxEvent::modulationWheel);
    EXPECT_EQ(events[1].event, TcxEvent::sustainPedal);
    EXPECT_EQ(events[2].event, TcxEvent::expressionPedal);
    EXPECT_EQ(events[3].event, TcxEvent::pitchWheel);
    EXPECT_EQ(events[3].a, 0x41);
    EXPECT_EQ(events[3].b, 8192);
    EXPECT_EQ(events[4].event, TcxEvent::pressure);
    EXPECT_EQ(events[4].a, 129);
    EXPECT_EQ(events[4].b, 41);
}

// Seven frames give five events: the control value without its value byte and the frame with
// another maker's id are dropped without a trace.
TEST_F(ConnectedManagerTest, RepliesBecomeEvents)
{
    feed(messageOf({0xF0, 0x00, 0x7E, 0x2D, 0x02, 0x02, 0x02, 0x0B, 100, 0xF7}));
    feed(messageOf({0xF0, 0x00, 0x7E, 0x2D, 0x02, 0x02, 0x02, 0x0B, 0xF7})); // no value byte
    feed(messageOf({0xF0, 0x00, 0x7E, 0x2D, 0x02, 0x03, 0x02, 0x04, 0xF7}));
    feed(messageOf({0xF0, 0x00, 0x7E, 0x2D, 0x02, 0x04, 0x02, 0x7E, 0xF7}));
    feed(messageOf({0xF0, 0x00, 0x7E, 0x2D, 0x02, 0x08, 0x02, 0x63, 0x01, 0xF7}));
    feed(messageOf({0xF0, 0x00, 0x7E, 0x2D, 0x02, 0x09, 0x02, 0x02, 0x7F, 0xF7}));
    feed(messageOf({0xF0, 0x00, 0x7F, 0x2D, 0x02, 0x04, 0x02, 0x01, 0xF7})); // other maker
    const auto events = listener.take();
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[0].event, TcxEvent::controlValue);
    EXPECT_EQ(events[0].b, 100);
    EXPECT_EQ(events[1].event, TcxEvent::globalChannel);
    EXPECT_EQ(manager->getGlobalChannel(), 4);
    EXPECT_EQ(events[2].event, TcxEvent::octave);
    // The octave is a signed 7-bit number: 0x7E is 126, and 126 - 128 is -2.
    EXPECT_EQ(events[2].a, -2);
    EXPECT_EQ(events[3].event, TcxEvent::indicator);
    EXPECT_EQ(events[4].event, TcxEvent::knobMode);
    // The value byte 0x7F means relative knobs; the event carries it as 1 and the getter as true.
    EXPECT_EQ(events[4].a, 1);
    EXPECT_TRUE(manager->getRelativeKnobs());
}

// A reset changes the table of assignments but not the lookup from controller to control. So
// control 0x01 reads 74 again, while an incoming controller 30 still reports 0x01.
TEST_F(ConnectedManagerTest, ResetKeepsTheControllerIndexUntilTheNextReply)
{
    feed(messageOf({0xF0, 0x00, 0x7E, 0x2D, 0x02, 0x01, 0x02, 0x01, 30, 0xF7}));
    listener.take();
    manager->resetToDefaults();
    EXPECT_EQ(manager->getControlCc(0x01), 74);
    EXPECT_EQ(manager->getControlCc(0x41), -1); // the pitch wheel row is skipped
    feed(juce::MidiMessage::controllerEvent(1, 30, 1));
    const auto events = listener.take();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].a, 0x01);
}

// Reading and writing accept different ids: 0x0B can be asked for, as the unconnected test tries
// too, but it cannot be set here.
TEST_F(ConnectedManagerTest, SendersCheckTheControlRanges)
{
    EXPECT_TRUE(manager->requestControlValue(0x0E));
    EXPECT_TRUE(manager->requestControlValue(0x30));
    EXPECT_FALSE(manager->requestControlValue(0x12));
    EXPECT_TRUE(manager->sendControlValue(0x0A, 5));
    EXPECT_FALSE(manager->sendControlValue(0x0B, 5));
    EXPECT_TRUE(manager->sendControlValue(0x30, 5));
    // Four of the six calls were accepted, and the two refused ones left nothing on the port.
    EXPECT_EQ(ports.sentTo("Keys").size(), 4u);
}

TEST_F(ConnectedManagerTest, SendAllSettingsWritesAssignmentsThenChannel)
{
    // The defaults are loaded first so that the first assignment is predictable: control 0x01 with
    // controller 74.
    manager->resetToDefaults();
    manager->setGlobalChannel(2);
    manager->sendAllSettings();
    const auto sent = ports.sentTo("Keys");
    ASSERT_EQ(sent.size(), 39u); // 38 assignments and the channel; no knob mode below 257
    EXPECT_EQ(bytesOf(sent.front()),
              (std::vector<int>{0xF0, 0x00, 0x7E, 0x2D, 0x02, 0x01, 0x03, 0x01, 74, 0xF7}));
    EXPECT_EQ(bytesOf(sent.back()),
              (std::vector<int>{0xF0, 0x00, 0x7E, 0x2D, 0x02, 0x03, 0x03, 0x02, 0xF7}));
    // The simulated keyboard has taken in the channel message, so the bytes are checked by their
    // effect as well.
    EXPECT_EQ(keyboard.globalChannel, 2);
}
} // namespace
