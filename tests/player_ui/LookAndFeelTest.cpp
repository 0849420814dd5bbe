// The LCD look: scheme colours and roles, highlight frames, tick boxes, tool tips and the
// LCD widgets that follow a scheme change.

#include "platform/gui/AlertBoxLook.h"
#include "player_ui/CVLcdLabel.h"
#include "player_ui/CVLookAndFeel.h"
#include "player_ui/WVLookAndFeel.h"

#include "tests/player_ui/KeptScreenshots.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
// One display scheme with the colours expected of it, as ARGB values; shared by the scheme test
// and the message box test.
struct SchemeCase
{
    int scheme;
    const char* code;
    // Worked for scheme 0: red 0xc4 is 196, and 196 / 1.4 = 140 = 0x8c; blue 0x9d is 157, which
    // gives 112.1, cut to 112 = 0x70. Alpha stays at 0xff. A changed background needs its menu
    // colour worked out again.
    juce::uint32 background, text, menuBackground;
};
// Menu backgrounds: each channel of the LCD background divided by 1.4, truncated.
const SchemeCase kSchemes[] = {
    {0, "BROWN", 0xffc4c59d, 0xff2b2b23, 0xff8c8c70},
    {1, "L.BLUE", 0xffcfe0f0, 0xff4a6583, 0xff93a0ab},
    {2, "D.BLUE", 0xff081828, 0xffe0e3e8, 0xff05111c},
    {3, "GREEN", 0xff08261c, 0xff96b897, 0xff051b14},
};

} // namespace

TEST(CVLookAndFeel, EachSchemeSetsItsColoursAndRoles)
{
    // One object goes through the schemes in turn, so each pass also shows that the colours of the
    // scheme before are replaced.
    CVLookAndFeel lnf;
    EXPECT_EQ(lnf.getLcdScheme(), 0);
    for (const auto& c : kSchemes)
    {
        SCOPED_TRACE(c.code);
        lnf.setLcdScheme(c.scheme);
        EXPECT_EQ(lnf.getLcdSchemeCode(), c.code);
        EXPECT_EQ(lnf.getLcdBackground().getARGB(), c.background);
        EXPECT_EQ(lnf.getLcdText().getARGB(), c.text);
        EXPECT_EQ(lnf.findColour(juce::PopupMenu::backgroundColourId).getARGB(), c.menuBackground);
        // The highlighted menu row takes the undivided LCD background, which sets it off from the
        // darker menu around it.
        EXPECT_EQ(lnf.findColour(juce::PopupMenu::highlightedBackgroundColourId).getARGB(),
                  c.background);
        EXPECT_EQ(lnf.findColour(juce::ComboBox::textColourId).getARGB(), c.text);
        // Zero is fully transparent, alpha included: this role gives text buttons no fill of their
        // own.
        EXPECT_EQ(lnf.findColour(juce::TextButton::buttonColourId).getARGB(), 0u);
    }
    EXPECT_EQ(lnf.getDefaultScrollbarWidth(), 14);
}

TEST(CVLookAndFeel, ADismissedSchemeMenuKeepsTheScheme)
{
    CVLookAndFeel lnf;
    // Starts from a scheme other than the default 0, so that keeping the scheme can be told from
    // falling back to the default.
    lnf.setLcdScheme(1);
    EXPECT_EQ(lnf.applySchemeMenuResult(0), 1);
    // Menu results count from 1, as a JUCE menu returns 0 when dismissed: result 3 selects scheme
    // 2.
    EXPECT_EQ(lnf.applySchemeMenuResult(3), 2);
    EXPECT_EQ(lnf.getLcdSchemeCode(), "D.BLUE");
}

TEST(CVLookAndFeel, FrameColoursByHighlight)
{
    CVLookAndFeel lnf;
    // Indices 0 to 3 have their own colours; those outside, tried here above and below the range,
    // get the red of index 0.
    const std::pair<int, juce::uint32> cases[] = {
        {0, 0xffff0000}, {1, 0xffffff00}, {2, 0xff008000},
        {3, 0xff0000ff}, {7, 0xffff0000}, {-1, 0xffff0000},
    };
    for (const auto& [index, argb] : cases)
        EXPECT_EQ(lnf.frameColour(index).getARGB(), argb) << index;
}

namespace
{
// Notes where the toggle drawing puts its tick box, then lets the real look draw it, so one
// drawing pass serves both the geometry and the pixel checks.
class RecordingLookAndFeel : public CVLookAndFeel
{
public:
    void drawTickBox(juce::Graphics& g, juce::Component& c, float x, float y, float w, float h,
                     bool ticked, bool enabled, bool over, bool down) override
    {
        // Holds the latest box only; a second toggle drawn with this look would overwrite it.
        box = {x, y, w, h};
        CVLookAndFeel::drawTickBox(g, c, x, y, w, h, ticked, enabled, over, down);
    }
    juce::Rectangle<float> box;
};
} // namespace

TEST(CVLookAndFeel, ATenPixelToggleGetsASixPixelTickBoxAtTwoTwo)
{
    RecordingLookAndFeel lnf;
    lnf.setLcdScheme(2);
    juce::ToggleButton toggle("SOUND");
    toggle.setLookAndFeel(&lnf);
    toggle.setSize(80, 10);
    toggle.setToggleState(true, juce::dontSendNotification);
    // Cleared to transparent, so ink found later can only come from the drawing below.
    juce::Image image(juce::Image::ARGB, 80, 10, true);
    {
        // The context lives in its own block, so that drawing has ended before the pixels are
        // read.
        juce::Graphics g(image);
        lnf.drawToggleButton(g, toggle, false, false);
    }
    // A margin of 2 on both sides of the 10 pixel height leaves 10 - 2 - 2 = 6.
    EXPECT_EQ(lnf.box, juce::Rectangle<float>(2.0f, 2.0f, 6.0f, 6.0f));
    // The tick is drawn in the text colour inside the box.
    bool inked = false;
    // Covers pixels 2 to 7 both ways, exactly the recorded box; a single pixel with alpha over 100
    // is enough.
    for (int y = 2; y < 8; ++y)
        for (int x = 2; x < 8; ++x)
            inked = inked || image.getPixelAt(x, y).getAlpha() > 100;
    EXPECT_TRUE(inked);
    // Detaches the toggle from the local look before either of them is destroyed, as JUCE expects.
    toggle.setLookAndFeel(nullptr);
}

TEST(WVLookAndFeel, AOneLineTipIsItsTextPlusFourteenByTen)
{
    auto& lnf = WVLookAndFeel::getInstance();
    EXPECT_EQ(&lnf, &WVLookAndFeel::getInstance());
    const juce::String tip("Store the current sound");
    // The expected size is measured with this font, so its height has to match the one the tip is
    // laid out with.
    const juce::Font font(12.0f);
    int w = 0, h = 0;
    lnf.getTooltipSize(tip, w, h);
    const int textWidth = static_cast<int>(std::ceil(font.getStringWidthFloat(tip)));
    // One pixel of slack allows for rounding of the text width; the height has to match exactly.
    EXPECT_NEAR(w, textWidth + 14, 1);
    EXPECT_EQ(h, static_cast<int>(std::ceil(font.getHeight())) + 10);
    // The area is far larger than the tip, so nothing forces the bounds to shrink and they must
    // keep the measured size.
    const auto bounds = lnf.getTooltipBounds(tip, {100, 100}, {0, 0, 1000, 1000});
    EXPECT_EQ(bounds.getWidth(), w);
    EXPECT_EQ(bounds.getHeight(), h);
    // Drawn on the library's default tip colours.
    juce::Image image(juce::Image::ARGB, w, h, true);
    {
        juce::Graphics g(image);
        lnf.drawTooltip(g, tip, w, h);
    }
    // Three pixels in from the right edge lies in the padding beside the text, so the fill is read
    // and not a letter.
    EXPECT_EQ(image.getPixelAt(w - 3, h / 2).getARGB(), 0xffeeeebbu);
}

TEST(LcdWidgets, ASchemeChangeRecoloursLabelsButtonsAndTheCloseCross)
{
    CVLookAndFeel lnf;
    CVLcdLabel label("PRESET", &lnf);
    CVLcdLabel selected("ROW", &lnf);
    selected.selected = true;
    // Setting the field alone does not recolour the label; the colours are worked out in this
    // callback, so it is called by hand after the change.
    selected.lookAndFeelChanged();
    CVLcdLabel clear("CAPTION", &lnf);
    clear.transparent = true;
    clear.lookAndFeelChanged();
    CLcdCloseButton close(&lnf);
    EXPECT_EQ(close.getWidth(), 12);
    EXPECT_EQ(close.getHeight(), 12);

    const auto brown = lnf.getLcdBackground();
    EXPECT_EQ(label.findColour(juce::Label::backgroundColourId), brown);
    EXPECT_LT(selected.findColour(juce::Label::backgroundColourId).getBrightness(),
              brown.getBrightness())
        << "a selected row is darker on a light display";
    // A transparent label still gets a solid background for editing, so that its text editor does
    // not show what lies beneath.
    EXPECT_EQ(clear.findColour(juce::Label::backgroundColourId).getAlpha(), 0);
    EXPECT_EQ(clear.findColour(juce::Label::backgroundWhenEditingColourId), brown);

    lnf.setLcdScheme(2);
    juce::Component parent;
    parent.addAndMakeVisible(label);
    parent.addAndMakeVisible(selected);
    parent.addAndMakeVisible(close);
    // The parent passes the change down to its children, which is how the widgets come to pick up
    // the new scheme. The label named clear is not a child and is not reached.
    parent.sendLookAndFeelChange();
    const auto blue = lnf.getLcdBackground();
    EXPECT_EQ(label.findColour(juce::Label::backgroundColourId), blue);
    EXPECT_EQ(label.findColour(juce::Label::textColourId), lnf.getLcdText());
    // The direction turns round with the scheme: selection moves away from the background, darker
    // on scheme 0 and brighter on scheme 2.
    EXPECT_GT(selected.findColour(juce::Label::backgroundColourId).getBrightness(),
              blue.getBrightness())
        << "a selected row is brighter on a dark display";
    EXPECT_EQ(close.getNormalImage().getWidth(), 12);

    // The button: inverted while toggled on, hovering leaves the inverted fill.
    CLcdButton button("Learn");
    button.lcdLookAndFeel = &lnf;
    button.setSize(40, 16);
    button.setToggleState(true, juce::dontSendNotification);
    juce::Image image(juce::Image::ARGB, 40, 16, true);
    {
        juce::Graphics g(image);
        // Painted as hovered and not pressed, while the toggle state is on.
        button.paintButton(g, true, false);
    }
    // Inverted means filled with the text colour; the point sits near the left edge, clear of the
    // centred caption.
    EXPECT_EQ(image.getPixelAt(4, 8), lnf.getLcdText());
}

// A message of two lines: the library kept its last word alone on the second ("... and try"
// / "again."); the box lays it out in lines of even length.
TEST(WVLookAndFeel, AMessageBoxLeavesNoWordAlone)
{
    // The caller owns the returned window, hence the unique_ptr. The 1 is the number of buttons,
    // so the two empty button texts go unused.
    std::unique_ptr<juce::AlertWindow> box(WVLookAndFeel::getInstance().createAlertWindow(
        "Keyboard Problem",
        "The keyboard has not been detected. Please correct the problem and try again.", "ok", {},
        {}, juce::MessageBoxIconType::InfoIcon, 1, nullptr));
    ASSERT_NE(box, nullptr);
    // The width left for the text: the box without its icon column and 20 pixels more.
    const float width = static_cast<float>(box->getWidth() - AlertBoxLook::iconColumn - 20);
    const auto layout = AlertBoxLook::evenLines(*box, width);
    // The title, the empty line, then the message's lines.
    ASSERT_GE(layout.getNumLines(), 4);
    float shortest = 1.0e9f, longest = 0.0f;
    // Starts at 2 to skip the title and the empty line, whose lengths would spoil the comparison.
    for (int i = 2; i < layout.getNumLines(); ++i)
    {
        const float length = layout.getLine(i).getLineBoundsX().getLength();
        shortest = std::min(shortest, length);
        longest = std::max(longest, length);
    }
    // With a longest line of 200, the shortest must be over 120; a word alone on its line would
    // fall well below that.
    EXPECT_GT(shortest, 0.6f * longest) << shortest << " of " << longest;
    EXPECT_LE(layout.getWidth(), width);
}

// "There is no preset to export" in each display scheme: the box in the display's colours
// (not the library's grey), its text in the display's text colour, and the warning
// triangle whole inside the box.
TEST(WVLookAndFeel, MessageBoxesTakeTheDisplaysColoursWithTheIconInsideTheBox)
{
    CVLookAndFeel lnf;
    for (const auto& c : kSchemes)
    {
        SCOPED_TRACE(c.code);
        // Has to come before the box is made. The shared look that creates the box is not handed
        // lnf, so the test also shows that the chosen scheme reaches beyond the object it was set
        // on.
        lnf.setLcdScheme(c.scheme);
        std::unique_ptr<juce::AlertWindow> box(WVLookAndFeel::getInstance().createAlertWindow(
            "Export presets", "There is no preset to export", "OK", {}, {},
            juce::MessageBoxIconType::WarningIcon, 1, nullptr));
        ASSERT_NE(box, nullptr);
        const auto shot = box->createComponentSnapshot(box->getLocalBounds());
        // Saved ahead of the checks, so the picture is there to look at when one of them fails.
        keepShot(shot, juce::String("alert-lcd") + juce::String(c.scheme) + ".png");

        const juce::Colour background(c.background), text(c.text);
        // The top right corner, just inside the outline and away from icon and text.
        EXPECT_EQ(shot.getPixelAt(box->getWidth() - 4, 4), background);
        EXPECT_EQ(shot.getPixelAt(0, box->getHeight() / 2), text) << "the outline";

        // The icon: what is not the background in the icon column, inside the outline.
        juce::Rectangle<int> icon;
        // Leaves out the outermost pixels, since the outline differs from the background too and
        // would be taken for part of the icon.
        for (int y = 1; y < shot.getHeight() - 1; ++y)
            for (int x = 1; x < AlertBoxLook::iconColumn; ++x)
                if (shot.getPixelAt(x, y) != background)
                    icon = icon.isEmpty() ? juce::Rectangle<int>(x, y, 1, 1)
                                          : icon.getUnion({x, y, 1, 1});
        ASSERT_FALSE(icon.isEmpty()) << "no icon";
        // The scan begins at 1, so a value of 1 means that the icon touches the outline or is cut
        // by it; at least one clear row is required.
        EXPECT_GT(icon.getY(), 1) << "the icon is cut at the top";
        EXPECT_GT(icon.getX(), 1) << "the icon is cut at the left";

        // The message: pixels close to the text colour right of the icon column.
        int inked = 0;
        // Only the upper half is searched, which keeps the button's caption at the bottom out of
        // the count.
        for (int y = 1; y < shot.getHeight() / 2; ++y)
            for (int x = AlertBoxLook::iconColumn; x < shot.getWidth() - 1; ++x)
            {
                const auto p = shot.getPixelAt(x, y);
                // Smoothed letter edges blend into the background, so a brightness within 0.1 of
                // the text colour counts instead of an exact match.
                inked += std::abs(p.getPerceivedBrightness() - text.getPerceivedBrightness()) < 0.1f
                             ? 1
                             : 0;
            }
        EXPECT_GT(inked, 30) << "no message in the text colour";
    }
}
