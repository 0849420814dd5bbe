// The settings page against the simulated keyboard, whose replies arrive on a thread of
// their own as from a MIDI input. Every wait is bounded.

#include "keyboard/ui/KbdSettingComponent.h"
#include "keyboard/TcxPortNames.h"
#include "keyboard/sim/SimulatedMidiPorts.h"
#include "keyboard/sim/SimulatedTactoraPorts.h"
#include "tests/keyboard/ui/KeyboardUiTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace keyboard_ui_test;

namespace
{
using Bytes = std::vector<int>;

// Widens the raw bytes to int, so that a message compares directly with the int lists of frame()
// and identityRequest, and a failed check prints numbers rather than characters.
Bytes bytesOf(const juce::MidiMessage& m)
{
    return Bytes(m.getRawData(), m.getRawData() + m.getRawDataSize());
}

// The MIDI standard's identity request, addressed to all devices (0x7F). The search sends it, so
// sentToKeyboard() filters it out, and the test without a keyboard expects nothing else on the
// wire.
const Bytes identityRequest{0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};

// Puts the keyboard's five leading bytes before the body and the SysEx end after it: frame({0x03,
// 0x01}) gives F0 00 7E 2D 02 03 01 F7. In the bodies used below, the second byte is 0x01 to ask,
// 0x02 in a reply and 0x03 to set.
Bytes frame(std::initializer_list<int> body)
{
    Bytes bytes{0xF0, 0x00, 0x7E, 0x2D, 0x02};
    bytes.insert(bytes.end(), body);
    bytes.push_back(0xF7);
    return bytes;
}

struct Problem
{
    juce::String title, text;
};

// Holds one page and the ports it was opened on. The page gets a bare pointer to the ports, so
// they must outlive it: TearDown() resets the page first, and the member order below gives the
// same sequence on destruction.
class KbdSettingPageTest : public ::testing::Test
{
protected:
    // Also called by hand at the end of a loop pass; the framework's own call afterwards then
    // finds both pointers null and does nothing. It leaves problems filled, so a looping test that
    // expects messages clears the list itself.
    void TearDown() override
    {
        page.reset();
        simulated.reset();
    }

    void openWithKeyboard(int member, int revision)
    {
        // Assigning here destroys any earlier ports, so a page still open on them must be gone
        // before this is called a second time.
        simulated = std::make_unique<SimulatedTactoraPorts>(
            SimulatedTactoraPorts::Identity{member, revision});
        // Set before the page opens, because opening it is what starts the reading. The value
        // counts from zero: 9 is shown as channel 10.
        simulated->keyboard().globalChannel = 9;
        openPage(simulated.get());
    }

    void openPage(TcxMidiPorts* ports)
    {
        page = std::make_unique<KbdSettingComponent>(ports);
        // Messages are collected instead of shown. The lambda keeps a pointer to the fixture,
        // which is sound as long as the page is gone before the fixture is.
        page->setMessagePresenter(
            [this](const juce::String& title, const juce::String& text) {
                problems.push_back({title, text});
            });
    }

    // What the computer sent to the keyboard, identity requests left out.
    std::vector<Bytes> sentToKeyboard()
    {
        // Keeps the order of sending, which the tests compare frame by frame. It needs simulated
        // to be set, so a test that opens the page on plain ports has to ask those ports itself.
        std::vector<Bytes> sent;
        for (const auto& m : simulated->plainPorts().sentTo(TcxPortNames::firstModel))
            if (bytesOf(m) != identityRequest)
                sent.push_back(bytesOf(m));
        return sent;
    }

    // Until the reading has switched the eight indicators off and the search has ended.
    bool waitForReading()
    {
        return pumpUntil(
            [&]
            {
                // The last frame of a reading switches off indicator 0x6A, the highest of 0x63 to
                // 0x6A. The check for an empty list comes first because back() on an empty vector
                // is undefined. If the state is not reached, pumpUntil() gives up after its
                // default 10 seconds and the result is false.
                const auto sent = sentToKeyboard();
                return !sent.empty() && sent.back() == frame({0x08, 0x03, 0x6A, 0x00}) &&
                       !page->getManager().isSearching() && !page->isReading();
            });
    }

    void click(juce::Button& button)
    {
        // triggerClick() only posts the click to the message queue, so nothing has happened when
        // it returns. The 60 ms of message loop let the button's handler run before the caller
        // looks at the result.
        button.triggerClick();
        pumpFor(60);
    }

    // Declared before the page so that it is destroyed after it.
    std::unique_ptr<SimulatedTactoraPorts> simulated;
    std::unique_ptr<KbdSettingComponent> page;
    std::vector<Problem> problems;
};

TEST_F(KbdSettingPageTest, ReadsTheKeyboardInOrderAndShowsChannelAndKnobMode)
{
    struct Case
    {
        int member, revision;
        bool knobMode; // model code 257 or more
    };
    for (const auto& c : {Case{1, 3, true}, Case{1, 2, false}})
    {
        openWithKeyboard(c.member, c.revision);
        ASSERT_TRUE(waitForReading()) << "model " << page->getManager().getModelCode();

        // The exact traffic of one reading: assignments, channel, the knob mode where the model
        // has one, one more request, then the eight indicators. That makes 12 frames with the knob
        // mode and 11 without.
        std::vector<Bytes> expected{frame({0x01, 0x01, 0x00}), frame({0x03, 0x01})};
        if (c.knobMode)
            expected.push_back(frame({0x09, 0x01, 0x02}));
        expected.push_back(frame({0x04, 0x01}));
        for (int id = 0x63; id <= 0x6A; ++id)
            expected.push_back(frame({0x08, 0x03, id, 0x00}));
        // waitForReading() returns as soon as the last expected frame is out. The extra time lets
        // a surplus frame arrive, which the comparison of the whole list would then catch.
        pumpFor(200);
        EXPECT_EQ(sentToKeyboard(), expected) << c.member << ":" << c.revision;

        EXPECT_EQ(page->getChannelCombo().getText(), "10");
        EXPECT_TRUE(page->getChannelCombo().isEnabled());
        // The mode reads "Absolute" for both models; only whether the combo can be used depends on
        // the knob mode being supported.
        EXPECT_EQ(page->getKnobModeCombo().getText(), "Absolute");
        EXPECT_EQ(page->getKnobModeCombo().isEnabled(), c.knobMode);
        // The page opened on the LFO rate knob, picked: its number shows once read.
        EXPECT_EQ(page->getSelectedControl(), 0x03);
        EXPECT_EQ(page->getNameField().getText(), "LFO Rate");
        EXPECT_EQ(page->getControllerCombo().getText(), "76 - Vibrato Rate");
        EXPECT_TRUE(problems.empty());
        // The next pass replaces the simulated ports, so this pass's page has to be closed before
        // that.
        TearDown();
    }
}

TEST_F(KbdSettingPageTest, RepliesAfterTheSearchStillArriveAndStartNoNewReading)
{
    openWithKeyboard(1, 3);
    ASSERT_TRUE(waitForReading());
    // The number of frames after one complete reading; a reading started by the late reply would
    // raise it.
    const auto before = sentToKeyboard().size();

    // A second assignments reply, long after the search closed its inputs.
    const auto replyBytes = frame({0x01, 0x02, 0x30, 0x0B, 0x01, 0x05});
    // MidiMessage takes raw bytes, so the ints of frame() are narrowed to uint8 first. The body
    // carries two pairs of control and controller number: 0x30 gets 0x0B and 0x01 gets 0x05.
    const std::vector<juce::uint8> reply(replyBytes.begin(), replyBytes.end());
    simulated->plainPorts().sendFromInput(
        TcxPortNames::firstModel, juce::MidiMessage(reply.data(), static_cast<int>(reply.size())),
        true);
    // The reply arrives on another thread, so its effect has to be waited for. The second pair is
    // then checked without a further wait, as it came in the same message.
    EXPECT_TRUE(pumpUntil([&] { return page->getManager().getControlCc(0x30) == 0x0B; }, 3000));
    EXPECT_EQ(page->getManager().getControlCc(0x01), 0x05);
    pumpFor(300);
    EXPECT_EQ(sentToKeyboard().size(), before);
}

TEST_F(KbdSettingPageTest, ResetThenSendWritesTheDefaults)
{
    struct Case
    {
        int member, revision;
        bool knobMode;
    };
    for (const auto& c : {Case{1, 3, true}, Case{1, 1, false}})
    {
        // TearDown() keeps the messages of the previous pass, and the count of exactly one below
        // would fail on them.
        problems.clear();
        openWithKeyboard(c.member, c.revision);
        ASSERT_TRUE(waitForReading());

        click(*page->getFirstModelPicker().findButtonByTooltip("Level Setting"));
        EXPECT_EQ(page->getSelectedControl(), 0x30);
        EXPECT_EQ(page->getNameField().getText(), "Level");

        // Moves the channel to 5, away from the default, so that the reset has something to undo.
        // The synchronous notification runs the page's handler before the call returns.
        page->getChannelCombo().setSelectedItemIndex(4, juce::sendNotificationSync);
        click(page->getResetButton());
        EXPECT_EQ(page->getChannelCombo().getText(), "1");
        EXPECT_EQ(page->getKnobModeCombo().getText(), "Absolute");
        EXPECT_EQ(page->getControllerCombo().getText(), "7 - Channel Volume");

        // Drops the frames of the reading, so that index 0 below is the first frame the send
        // button causes.
        simulated->plainPorts().clearSent();
        click(page->getSendButton());
        const auto sent = sentToKeyboard();
        // 38 assignments, one channel frame and, where supported, one knob mode frame: 40 or 39 in
        // all. The assertion also guards the fixed indexes used below.
        ASSERT_EQ(sent.size(), 38u + 1u + (c.knobMode ? 1u : 0u));
        int previousId = -1;
        // An assignment frame has 10 bytes: five leading ones, 01 03, the control, its number and
        // F7. Byte 7 is the control and has to rise strictly, so no control is written twice;
        // starting from -1 lets control 0 pass.
        for (size_t i = 0; i < 38; ++i)
        {
            ASSERT_EQ(sent[i].size(), 10u);
            EXPECT_EQ(Bytes(sent[i].begin(), sent[i].begin() + 7),
                      Bytes({0xF0, 0, 0x7E, 0x2D, 2, 1, 3}));
            EXPECT_GT(sent[i][7], previousId);
            previousId = sent[i][7];
        }
        // The Level control, 0x30, is the 33rd assignment and gets 7, the number the combo showed
        // after the reset.
        EXPECT_EQ(sent[32], frame({0x01, 0x03, 0x30, 7}));
        // Channel 1 goes out as 0, the same counting from zero as in openWithKeyboard().
        EXPECT_EQ(sent[38], frame({0x03, 0x03, 0x00}));
        if (c.knobMode)
        {
            EXPECT_EQ(sent[39], frame({0x09, 0x03, 0x02, 0x01}));
        }
        ASSERT_EQ(problems.size(), 1u) << "the send is told, and nothing else";
        EXPECT_EQ(problems[0].title, "Keyboard");
        EXPECT_EQ(problems[0].text, "The settings have been sent to the keyboard.");
        TearDown();
    }
}

TEST_F(KbdSettingPageTest, TheControllerComboAssignsThePickedControlOnly)
{
    openWithKeyboard(1, 3);
    ASSERT_TRUE(waitForReading());
    auto& manager = page->getManager();
    // Remembered to show that changing one control's number leaves the others alone.
    const int levelBefore = manager.getControlCc(0x30);

    // Nothing picked yet: no assignment changes.
    page->getControllerCombo().setSelectedItemIndex(99, juce::sendNotificationSync);
    EXPECT_EQ(manager.getControlCc(0x30), levelBefore);
    EXPECT_EQ(manager.getControlCc(0x01), 74);

    click(*page->getFirstModelPicker().findButtonByTooltip("Cutoff Knob Setting"));
    EXPECT_EQ(page->getControllerCombo().getText(), "74 - Brightness");
    // The combo's index equals the controller number, so index 3 assigns controller 3.
    page->getControllerCombo().setSelectedItemIndex(3, juce::sendNotificationSync);
    EXPECT_EQ(manager.getControlCc(0x01), 3);
    EXPECT_EQ(manager.getControlCc(0x30), levelBefore);

    // A control the keyboard cannot assign: the combo is empty and takes nothing.
    click(*page->getFirstModelPicker().findButtonByTooltip("Preset - Button Setting"));
    EXPECT_EQ(page->getNameField().getText(), "Octave - (Not assignable)");
    EXPECT_EQ(page->getControllerCombo().getSelectedId(), 0);
    EXPECT_FALSE(page->getControllerCombo().isEnabled());
}

TEST_F(KbdSettingPageTest, WithoutAKeyboardOneProblemAndSendSendsNothing)
{
    struct Case
    {
        const char* name;
        bool withSilentOutput;
    };
    for (const auto& c :
         {Case{"no MIDI output", false}, Case{"an output that never answers", true}})
    {
        // Local to the pass, with no simulated keyboard behind it. The page is a member of the
        // fixture and is therefore reset at the end of the pass, before these ports go.
        SimulatedMidiPorts ports;
        if (c.withSilentOutput)
        {
            // Gives the search a port to ask. Nothing replies on it, so the search has to end by
            // itself rather than for want of an output.
            ports.addOutput("Other Synth");
            ports.addInput("Other Synth");
        }
        problems.clear();
        openPage(&ports);
        ASSERT_TRUE(pumpUntil([&] { return !problems.empty(); })) << c.name;
        // Time for a second message to turn up; the search must report its failure once only.
        pumpFor(400);
        ASSERT_EQ(problems.size(), 1u) << c.name;
        EXPECT_EQ(problems[0].title, "Keyboard Problem");
        EXPECT_EQ(problems[0].text,
                  "The keyboard has not been detected. Please correct the problem and try again.");
        // The combos keep their start state, and there is nothing to set in them.
        EXPECT_EQ(page->getChannelCombo().getSelectedId(), 0);
        EXPECT_FALSE(page->getChannelCombo().isEnabled());
        EXPECT_FALSE(page->getKnobModeCombo().isEnabled());

        // Picking a control before any reading: nothing to show.
        click(*page->getFirstModelPicker().findButtonByTooltip("LFO Rate Knob Setting"));
        EXPECT_EQ(page->getNameField().getText(), "LFO Rate");
        EXPECT_EQ(page->getControllerCombo().getSelectedId(), 0);

        // Leaves only what the send button causes, without the requests of the first search.
        ports.clearSent();
        click(page->getSendButton());
        ASSERT_EQ(problems.size(), 2u);
        EXPECT_EQ(problems[1].text, "The keyboard has not been detected, so it can't be set.");
        // "Try again": the send searched again, and its failure is not told twice.
        for (const auto& m : ports.sentTo("Other Synth"))
            EXPECT_EQ(bytesOf(m), identityRequest) << c.name << ": nothing but the search";
        // The loop above passes on an empty list too. This line makes sure the silent output
        // really was asked again, and that nothing is recorded where there is no output.
        EXPECT_EQ(ports.sentTo("Other Synth").empty(), !c.withSilentOutput) << c.name;
        // The renewed search has to end before the final count, or a second report of its failure
        // could come too late to be seen.
        ASSERT_TRUE(pumpUntil([&] { return !page->getManager().isSearching(); })) << c.name;
        pumpFor(200);
        EXPECT_EQ(problems.size(), 2u) << c.name;
        page.reset();
    }
}

TEST(KbdSettingPage, ChildrenControllerNamesAndPainting)
{
    SimulatedMidiPorts ports;
    // Declared after the ports, so it is destroyed before them.
    KbdSettingComponent page(&ports);
    page.setMessagePresenter([](const juce::String&, const juce::String&) {});
    EXPECT_EQ(page.getWidth(), 680);
    EXPECT_EQ(page.getHeight(), 328);

    struct Child
    {
        const char* name;
        juce::Rectangle<int> bounds;
    };
    const Child children[] = {
        {"global group", {13, 8, 259, 128}},     {"midi channel combo", {136, 32, 88, 24}},
        {"knob mode combo", {136, 64, 88, 24}},  {"new group", {288, 8, 378, 128}},
        {"new text editor", {400, 32, 240, 24}}, {"CC number combo", {400, 64, 240, 24}},
        {"channel label", {32, 32, 88, 24}},     {"knob mode label", {32, 64, 88, 24}},
    };
    // Looks the children up by component name, as the page offers no accessor for the groups and
    // labels used here.
    for (const auto& c : children)
    {
        juce::Component* found = nullptr;
        for (auto* child : page.getChildren())
            if (child->getName() == c.name)
                found = child;
        ASSERT_NE(found, nullptr) << c.name;
        EXPECT_EQ(found->getBounds(), c.bounds) << c.name;
    }
    EXPECT_EQ(page.getResetButton().getBounds(), juce::Rectangle<int>(136, 96, 88, 24));
    EXPECT_EQ(page.getSendButton().getBounds(), juce::Rectangle<int>(560, 288, 102, 24));
    EXPECT_EQ(page.getResetButton().getName(), "new button");
    EXPECT_TRUE(page.getFirstModelPicker().isVisible());
    EXPECT_FALSE(page.getSecondModelPicker().isVisible());
    EXPECT_EQ(page.getSecondModelPicker().getBounds(), juce::Rectangle<int>(16, 144, 645, 134));
    // The text before any control is picked; picking the same knob changes it to "LFO Rate", as
    // the tests above show.
    EXPECT_EQ(page.getNameField().getText(), "LFO Rate Knob");
    EXPECT_TRUE(page.getNameField().isReadOnly());
    EXPECT_EQ(page.getControlNames().size(), 42u);
    EXPECT_EQ(page.getKnobModeCombo().getNumItems(), 2);
    EXPECT_EQ(page.getChannelCombo().getNumItems(), 16);

    auto& cc = page.getControllerCombo();
    ASSERT_EQ(cc.getNumItems(), 128);
    struct Name
    {
        int number;
        const char* text;
    };
    for (const auto& n :
         {Name{0, "0 - Bank Select MSB"}, Name{3, "3 - Undefined"}, Name{7, "7 - Channel Volume"},
          Name{71, "71 - Timbre/Harmonic Intens."}, Name{98, "98 - NRPN - LSB"},
          Name{119, "119 - Undefined"}, Name{127, "127 - Poly Mode On"}})
    {
        // The index is the controller number, while the id is one higher because a ComboBox uses
        // id 0 for no selection: number 7 sits at index 7 with id 8.
        EXPECT_EQ(cc.getItemText(n.number), n.text);
        EXPECT_EQ(cc.getItemId(n.number), n.number + 1);
    }

    // The sampled points avoid the children: x 14 and 15 lie just left of the picker at 16, y 4 is
    // above the groups that start at 8, and y 318 is below the send button, which ends at 312. The
    // tolerance of 3 allows for the gradient having moved on a little from its end colours.
    const auto image = paintOf(page);
    // The frame around the picker, and the gradient light at the top, darker at the bottom.
    EXPECT_EQ(image.getPixelAt(14, 200), juce::Colour(0xFF69686C));
    EXPECT_EQ(image.getPixelAt(15, 200), juce::Colour(0xFF69686C));
    const auto top = image.getPixelAt(330, 4);
    const auto bottom = image.getPixelAt(330, 318);
    EXPECT_NEAR(top.getRed(), 0xFB, 3);
    EXPECT_NEAR(bottom.getRed(), 0xDC, 3);
    EXPECT_EQ(top.getRed(), top.getBlue());
}
} // namespace
