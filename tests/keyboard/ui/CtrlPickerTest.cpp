/*
 * Checks the two control pickers, which show a picture of a keyboard under see-through buttons,
 * and the button class they use. Clicks go through the message loop and come back to a recording
 * listener as text holding a control id; the Shift button switches controls with two functions to
 * their second id. Other tests compare layout tables and read single pixels from off-screen
 * images.
 */
#include "keyboard/ui/KBQCtrlPickerComponent.h"
#include "keyboard/ui/KBTCtrlPickerComponent.h"
#include "tests/keyboard/ui/KeyboardUiTestSupport.h"

#include <gtest/gtest.h>

using namespace keyboard_ui_test;

namespace
{
class CtrlPickerTest : public ::testing::Test
{
protected:
    void SetUp() override { picker.addActionListener(&listener); }
    // The listener is declared after the picker and so destroyed first; it has to be taken off
    // before that happens.
    void TearDown() override { picker.removeActionListener(&listener); }

    // A click as the mouse would give it, and the loop run until the picker has
    // answered (posted clicks and action messages included).
    void click(const juce::String& tooltip)
    {
        auto* button = picker.findButtonByTooltip(tooltip);
        // Stops the helper before a null button is used, and names the tooltip that was not found.
        ASSERT_NE(button, nullptr) << tooltip;
        button->triggerClick();
        pumpFor(60);
    }

    KBTCtrlPickerComponent picker;
    RecordingActionListener listener;
};

// The second id is the first plus 0x10, so snapshot 3 goes from 0x14 to 0x24 and back. The
// listener hears of the change although the selection stays the same.
TEST_F(CtrlPickerTest, ShiftReannouncesTheSelectedSnapshotUnderItsSecondId)
{
    click("Snapshot #3 Button Setting");
    EXPECT_EQ(listener.messages, juce::StringArray({"0x14"}));

    click("Activate Shift Mode");
    EXPECT_TRUE(picker.getShiftButton()->getToggleState());
    EXPECT_EQ(listener.messages, juce::StringArray({"0x14", "0x24"}));

    click("Activate Shift Mode");
    EXPECT_EQ(listener.messages, juce::StringArray({"0x14", "0x24", "0x14"}));
}

TEST_F(CtrlPickerTest, ShiftWithNothingSelectedOnlyToggles)
{
    click("Activate Shift Mode");
    EXPECT_TRUE(picker.getShiftButton()->getToggleState());
    click("Activate Shift Mode");
    EXPECT_FALSE(picker.getShiftButton()->getToggleState());
    EXPECT_TRUE(listener.messages.isEmpty());
    EXPECT_EQ(picker.getSelectedButton(), nullptr);
}

// Controls with one function keep their id under Shift, while the preset button changes from 0x10
// to 0x20.
TEST_F(CtrlPickerTest, PicksAnnounceTheirIdWhateverShiftForSingleFunctionControls)
{
    struct Case
    {
        const char* tooltip;
        bool shift;
        const char* expected;
    };
    const Case cases[] = {
        {"Sustain Pedal Setting", false, "0x50"},
        {"Sustain Pedal Setting", true, "0x50"},
        {"Expression Pedal Setting", false, "0x51"},
        {"Expression Pedal Setting", true, "0x51"},
        {"Preset - Button Setting", false, "0x10"},
        {"Preset - Button Setting", true, "0x20"},
        {"Modulation Wheel Setting", true, "0x40"},
        {"Release Envelope Slider Setting", false, "0x0E"},
    };
    for (const auto& c : cases)
    {
        // The picker is kept from row to row, so Shift is clicked only when its state differs from
        // what the row wants.
        if (picker.getShiftButton()->getToggleState() != c.shift)
            click("Activate Shift Mode");
        // Must come after the Shift click, which can announce the control still selected from the
        // row before.
        listener.messages.clear();
        click(c.tooltip);
        EXPECT_EQ(listener.messages, juce::StringArray({c.expected}))
            << c.tooltip << " shift " << c.shift;
    }
}

TEST_F(CtrlPickerTest, OneControlSelectedAtATimeAndShiftKeepsItsState)
{
    click("Activate Shift Mode");
    click("Level Setting");
    auto* level = picker.findButtonByTooltip("Level Setting");
    EXPECT_TRUE(level->getToggleState());

    click("Cutoff Knob Setting");
    auto* cutoff = picker.findButtonByTooltip("Cutoff Knob Setting");
    EXPECT_TRUE(cutoff->getToggleState());
    EXPECT_FALSE(level->getToggleState());
    EXPECT_EQ(picker.getSelectedButton(), cutoff);
    EXPECT_TRUE(picker.getShiftButton()->getToggleState());

    // Shift is left out of the count because it is on during this test without being a selection.
    int on = 0;
    for (int i = 0; i < picker.getNumButtons(); ++i)
        on +=
            picker.getButton(i) != picker.getShiftButton() && picker.getButton(i)->getToggleState();
    EXPECT_EQ(on, 1);
}

TEST(CtrlPickers, ButtonsTextsBoundsAndControlLists)
{
    KBTCtrlPickerComponent first;
    KBQCtrlPickerComponent second;
    EXPECT_EQ(first.getWidth(), 645);
    EXPECT_EQ(first.getHeight(), 134);
    EXPECT_EQ(second.getBounds(), juce::Rectangle<int>(0, 0, 645, 134));
    EXPECT_EQ(first.getNumButtons(), 29);
    EXPECT_EQ(second.getNumButtons(), 15);
    // The list has the same 38 entries as the assignments the manager sends with all settings.
    EXPECT_EQ(first.buildControlList().size(), 38);
    EXPECT_EQ(second.buildControlList().size(), 24);
    // The list holds each control id as a one-character string, so ids are compared as characters
    // and not as "0x40" text.
    EXPECT_EQ(second.buildControlList()[0], juce::String::charToString(0x40));
    EXPECT_TRUE(first.buildControlList().contains(juce::String::charToString(0x01)));
    EXPECT_FALSE(first.buildControlList().contains(juce::String::charToString(0x41)));

    struct Case
    {
        KbdCtrlPicker* picker;
        const char* tooltip;
        const char* text;
        juce::Rectangle<int> bounds;
    };
    // A text with two ids gives the plain one first and the shifted one second, as in 0x19-0x29.
    const Case cases[] = {
        {&first, "Modulation Wheel Setting", "0x40", {49, 16, 20, 72}},
        {&first, "Snapshot #8 Button Setting", "0x19-0x29", {432, 68, 27, 14}},
        {&first, "Activate Shift Mode", "Shift", {187, 68, 26, 14}},
        {&first, "Sustain Pedal Setting", "0x50", {403, 111, 19, 18}},
        {&second, "Cutoff Knob Setting/Attack", "0x01-0x0B", {274, 25, 26, 24}},
        {&second, "Joystick Down - Extra Wheel Setting", "0x42", {64, 32, 24, 32}},
        {&second, "Activate Shift Mode", "Shift", {581, 30, 26, 14}},
    };
    for (const auto& c : cases)
    {
        auto* button = c.picker->findButtonByTooltip(c.tooltip);
        ASSERT_NE(button, nullptr) << c.tooltip;
        EXPECT_EQ(button->getButtonText(), c.text) << c.tooltip;
        EXPECT_EQ(button->getBounds(), c.bounds) << c.tooltip;
        // Controls share radio group 1, so selecting one clears the others. Shift has group 0,
        // which in JUCE means no group, and so keeps its own state.
        EXPECT_EQ(button->getRadioGroupId(), juce::String(c.text) == "Shift" ? 0 : 1) << c.tooltip;
    }
}

TEST(CtrlPickers, ThePictureIsDrawnUnderInvisibleButtons)
{
    KBTCtrlPickerComponent picker;
    const auto image = paintOf(picker);
    const auto& picture = picker.getPicture();
    ASSERT_TRUE(picture.isValid());
    // Nothing selected, nothing under the mouse: every pixel is the picture's (a knob's
    // centre, a key, a corner of the Shift button).
    for (const auto p :
         {juce::Point<int>(132, 33), juce::Point<int>(20, 120), juce::Point<int>(188, 69)})
        EXPECT_EQ(image.getPixelAt(p.x, p.y), picture.getPixelAt(p.x, p.y)) << p.toString();
}

TEST(KvxCtrlPickerButton, StatesPaintTheirVeilAndCornerMarks)
{
    // The colours are those of the veil alone: white when the button is off and reddish when it is
    // on. Corner marks belong to a button that is under the mouse but not pressed, whether on or
    // off.
    struct Case
    {
        bool on, over, pressed;
        juce::uint32 centre; // ARGB at the centre, over a transparent ground
        bool marks;
    };
    const Case cases[] = {
        {false, false, false, 0x00000000, false}, {false, true, false, 0x20FFFFFF, true},
        {false, true, true, 0x40FFFFFF, false},   {true, false, false, 0x60FF8080, false},
        {true, true, false, 0x40FF8080, true},    {true, false, true, 0x40FF8080, false},
    };
    for (const auto& c : cases)
    {
        KvxCtrlPickerButton button("b");
        button.setBounds(0, 0, 40, 30);
        button.setToggleState(c.on, juce::dontSendNotification);
        // The last argument clears the image, so the pixels read later hold only what the button
        // painted.
        juce::Image image(juce::Image::ARGB, 40, 30, true);
        {
            // The inner block ends the drawing context before any pixel is read.
            juce::Graphics g(image);
            // Called directly with the mouse states as arguments, so no real mouse or window is
            // needed.
            button.paintButton(g, c.over, c.pressed);
        }
        const auto centre = image.getPixelAt(20, 15);
        const auto expected = juce::Colour(c.centre);
        // JUCE keeps ARGB pixels multiplied by their alpha in 8 bits, so a colour read back can be
        // off by a little; hence the tolerances.
        EXPECT_NEAR(centre.getAlpha(), expected.getAlpha(), 2) << c.on << c.over << c.pressed;
        // A fully transparent pixel has no colour worth comparing.
        if (expected.getAlpha() > 0)
        {
            EXPECT_NEAR(centre.getRed(), expected.getRed(), 3) << c.on << c.over << c.pressed;
        }
        // The corner mark's dark stroke at the top left corner.
        const auto corner = image.getPixelAt(0, 0);
        EXPECT_EQ(corner.getAlpha() > 0xC0 && corner.getBrightness() < 0.2f, c.marks)
            << c.on << c.over << c.pressed;
    }
}

TEST(KvxCtrlPickerButton, CornerMarksFollowTheSize)
{
    KvxCtrlPickerButton button("b");
    EXPECT_EQ(button.getWidth(), 60);
    EXPECT_EQ(button.getHeight(), 40);
    // The new size must move the marks: 0.3 of 72 is 21.6 and rounds to 22, and 0.7 of 72 is 50.4
    // and rounds to 50.
    button.setSize(20, 72);
    const auto& marks = button.getCornerMarks(0);
    // Top right: (0.7w, 0) -> (w, 0) -> (w, 0.3h), rounded: (14, 0) (20, 0) (20, 22).
    EXPECT_EQ(marks[1].getBounds(), juce::Rectangle<float>(14.0f, 0.0f, 6.0f, 22.0f));
    // Bottom left: (0, 0.7h) -> (0, h) -> (0.3w, h): (0, 50) (0, 72) (6, 72).
    EXPECT_EQ(marks[2].getBounds(), juce::Rectangle<float>(0.0f, 50.0f, 6.0f, 22.0f));
    // The second set of marks lies on the same bounds as the first, checked here with the last
    // corner.
    EXPECT_EQ(button.getCornerMarks(1)[3].getBounds(), marks[3].getBounds());
}
} // namespace
