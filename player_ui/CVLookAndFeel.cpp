/*
 * Turns one scheme number into the colours of all that draws with this look-and-feel, and paints
 * toggle buttons, tick boxes and coloured frames itself. setLcdScheme is the one place that
 * changes the number: it clamps it, takes the background and text stored under that index and
 * writes them into the library's colour roles and the shared dialog look. The scheme menu ends
 * there too. The tick box and toggle code reads the current pair at each paint instead of the
 * roles, so it follows a new scheme at its next repaint.
 */
#include "player_ui/CVLookAndFeel.h"

#include "platform/gui/DialogLookAndFeel.h"
#include "player_ui/CBitmapAnim.h"

namespace
{
constexpr float kShadeAmount = 0.4f;

// The colour with its alpha scaled by a and rounded to a whole number.
juce::Colour scaledAlpha(juce::Colour c, float a)
{
    // An opaque colour scaled by 0.6 gets alpha 255 * 0.6 = 153. Keep a within 0 to 1, since a
    // result above 255 would not fit the eight-bit cast.
    return c.withAlpha(static_cast<juce::uint8>(juce::roundToInt(c.getAlpha() * a)));
}
} // namespace

CVLookAndFeel::CVLookAndFeel()
    : backgrounds{juce::Colour(196, 197, 157), juce::Colour(207, 224, 240), juce::Colour(8, 24, 40),
                  juce::Colour(8, 38, 28)}
    , texts{juce::Colour(43, 43, 35), juce::Colour(74, 101, 131), juce::Colour(224, 227, 232),
            juce::Colour(150, 184, 151)}
    , lcdFont(10.0f, juce::Font::plain)
    , smallLcdFont(8.0f, juce::Font::plain)
{
    // Fills the colour roles before a component can ask for them. It also sets the shared dialog
    // colours to scheme 0, until the next setLcdScheme call.
    setLcdScheme(0);
}

CVLookAndFeel::~CVLookAndFeel() = default;

void CVLookAndFeel::setLcdScheme(int32_t newScheme)
{
    // Clamped before the getters run, because they index the colour arrays with scheme unchecked:
    // -1 becomes 0.
    scheme = juce::jlimit(0, kNumSchemes - 1, static_cast<int>(newScheme));
    const auto b = getLcdBackground();
    const auto t = getLcdText();
    setColour(juce::TextButton::buttonColourId, juce::Colour());
    setColour(juce::TextEditor::highlightColourId, b.brighter(kShadeAmount));
    setColour(juce::TooltipWindow::backgroundColourId, b);
    setColour(juce::TooltipWindow::textColourId, t);
    setColour(juce::ScrollBar::thumbColourId, t);
    setColour(juce::ScrollBar::backgroundColourId, b);
    setColour(juce::ComboBox::backgroundColourId, b);
    setColour(juce::ComboBox::outlineColourId, t);
    setColour(juce::ComboBox::buttonColourId, t);
    setColour(juce::ComboBox::textColourId, t);
    setColour(juce::PopupMenu::textColourId, t);
    setColour(juce::PopupMenu::backgroundColourId, b.darker(kShadeAmount));
    setColour(juce::PopupMenu::highlightedTextColourId, t);
    setColour(juce::PopupMenu::highlightedBackgroundColourId, b);
    // The view transitions fill behind their frames with the display colour.
    setColour(CBitmapAnim::lcdBackgroundColourId, b);
    // The bubbles' bodies: opaque, so that no label under them shows through, and in the
    // display's colours that their text takes.
    setColour(juce::BubbleComponent::backgroundColourId, b);
    setColour(juce::BubbleComponent::outlineColourId, t);
    // Message boxes and dialogs follow the display.
    DialogLookAndFeel::getInstance().setColours(b, t);
}

juce::String CVLookAndFeel::getLcdSchemeCode() const
{
    return lcdColourCodes[scheme];
}

int32_t CVLookAndFeel::chooseLcdScheme()
{
    schemeMenu.clear();
    // Item ids start at 1 because the menu answers 0 when it is dismissed; the tick marks the
    // scheme in force.
    for (int s = 0; s < kNumSchemes; ++s)
        schemeMenu.addItem(s + 1, lcdColourNames[s], true, s == scheme);
    schemeMenu.setLookAndFeel(this);
    return applySchemeMenuResult(schemeMenu.show());
}

int32_t CVLookAndFeel::applySchemeMenuResult(int result)
{
    if (result > 0 && result <= kNumSchemes)
        setLcdScheme(result - 1);
    return scheme;
}

juce::Colour CVLookAndFeel::frameColour(int index)
{
    switch (index)
    {
    case 1:
        return juce::Colour(255, 255, 0);
    case 2:
        return juce::Colour(0, 128, 0);
    case 3:
        return juce::Colour(0, 0, 255);
    default:
        return juce::Colour(255, 0, 0);
    }
}

void CVLookAndFeel::drawFrame(juce::Graphics& g, int index, int x, int y, int width, int height)
{
    g.setColour(frameColour(index));
    g.drawRoundedRectangle(static_cast<float>(x + 1), static_cast<float>(y + 1),
                           static_cast<float>(width - 1), static_cast<float>(height - 1), 3.0f,
                           2.0f);
}

void CVLookAndFeel::drawTickBox(juce::Graphics& g, juce::Component&, float x, float y, float w,
                                float h, bool ticked, bool enabled, bool, bool buttonDown)
{
    // Drawn in a 9 x 9 unit box, scaled to the given size and moved to its place.
    const auto toBox = juce::AffineTransform::scale(w / 9.0f, h / 9.0f).translated(x, y);
    juce::Path box;
    // The box takes units 0 to 6 across and 2 to 8 down, so the tick, which ends at height 0, can
    // rise out of its top. At w = 18 one unit is 2 pixels and the box is 12 pixels wide.
    box.addRoundedRectangle(0.0f, 2.0f, 6.0f, 6.0f, 1.0f);

    const auto background = getLcdBackground();
    const auto text = getLcdText();
    // The fill stays faint and only grows from 0.1 to 0.3 of its alpha while the button is held
    // down; a disabled box turns grey.
    g.setColour(enabled ? scaledAlpha(background.darker(kShadeAmount), buttonDown ? 0.3f : 0.1f)
                        : scaledAlpha(juce::Colour(211, 211, 211), 0.1f));
    g.fillPath(box, toBox);
    g.setColour(scaledAlpha(text, 0.6f));
    g.strokePath(box, juce::PathStrokeType(0.9f), toBox);

    if (ticked)
    {
        juce::Path tick;
        tick.startNewSubPath(1.5f, 3.0f);
        tick.lineTo(3.0f, 6.0f);
        tick.lineTo(6.0f, 0.0f);
        g.setColour(enabled ? text : juce::Colour(128, 128, 128));
        g.strokePath(tick, juce::PathStrokeType(2.5f), toBox);
    }
}

void CVLookAndFeel::drawToggleButton(juce::Graphics& g, juce::ToggleButton& button, bool mouseOver,
                                     bool buttonDown)
{
    const int height = button.getHeight();
    // The box is at most 20 pixels and otherwise leaves 4 pixels of the height free: a button 18
    // high gets a 14 pixel box at y = 2.
    const int s = juce::jmin(20, height - 4);
    drawTickBox(g, button, 2.0f, static_cast<float>((height - s) / 2), static_cast<float>(s),
                static_cast<float>(s), button.getToggleState(), button.isEnabled(), mouseOver,
                buttonDown);

    g.setColour(getLcdText());
    g.setFont(juce::Font(juce::jmin(15.0f, static_cast<float>(height) * 0.6f), juce::Font::plain));
    // Has to follow setColour, which would replace the reduced opacity.
    if (!button.isEnabled())
        g.setOpacity(0.5f);
    g.drawFittedText(button.getButtonText(), s + 4, 4, button.getWidth() - (s + 4), height - 8,
                     juce::Justification::centredLeft, 10, 0.7f);
}
