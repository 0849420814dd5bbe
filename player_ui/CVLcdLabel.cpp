/*
 * Colours the LCD widgets from the look and feel's background and text colours. The label and the
 * close cross store the colours in themselves each time lookAndFeelChanged runs, while the button
 * fetches them at every paint. A widget without a look and feel skips this: the label and cross
 * keep the library's colours, and the button draws nothing.
 */
#include "player_ui/CVLcdLabel.h"

#include "player_ui/SkinImages.h"

namespace LcdShading
{
juce::Colour shadeByBrightness(juce::Colour c, float amount)
{
    // The largest channel decides, not perceived lightness: pure blue counts as 1.0 and gets
    // darker. A largest channel of 128 gives 0.502 and darkens; 127 gives 0.498 and brightens.
    const float brightness =
        static_cast<float>(juce::jmax(c.getRed(), c.getGreen(), c.getBlue())) / 255.0f;
    return brightness > 0.5f ? c.darker(amount) : c.brighter(amount);
}
} // namespace LcdShading

CVLcdLabel::CVLcdLabel(const juce::String& initialText, CVLookAndFeel* lnf)
    : juce::Label({}, initialText)
    , lcdLookAndFeel(lnf)
{
    // The flags still have their defaults here, so an owner that sets one must call this again.
    lookAndFeelChanged();
}

CVLcdLabel::CVLcdLabel(CVLookAndFeel* lnf)
    : CVLcdLabel(juce::String(), lnf)
{
}

void CVLcdLabel::lookAndFeelChanged()
{
    juce::Label::lookAndFeelChanged();
    if (lcdLookAndFeel == nullptr)
        return;
    const auto bg = lcdLookAndFeel->getLcdBackground();
    const auto fg = lcdLookAndFeel->getLcdText();
    setFont(small ? lcdLookAndFeel->getSmallLcdFont() : lcdLookAndFeel->getLcdFont());
    // Transparent wins over selected: such a label shows no selection shade.
    if (transparent)
        setColour(backgroundColourId, juce::Colour(0x00ffffff));
    else
        setColour(backgroundColourId, selected ? LcdShading::shadeByBrightness(bg, 0.2f) : bg);
    setColour(textColourId, fg);
    setColour(textWhenEditingColourId, fg);
    setColour(backgroundWhenEditingColourId, bg);
    setColour(juce::TextEditor::highlightColourId, bg.darker(0.2f));
    // While the text is edited the library's text editor covers the label: it draws the
    // same outline, focused or not.
    const auto edge = outline ? fg : juce::Colour();
    // The default colour is fully transparent, so without the flag no edge is visible.
    setColour(outlineColourId, edge);
    setColour(outlineWhenEditingColourId, edge);
    setColour(juce::TextEditor::outlineColourId, edge);
    setColour(juce::TextEditor::focusedOutlineColourId, edge);
    setColour(juce::TextEditor::shadowColourId, juce::Colour());
    repaint();
}

void CLcdButton::paintButton(juce::Graphics& g, bool mouseOver, bool)
{
    if (lcdLookAndFeel == nullptr)
        return;
    const int w = getWidth(), h = getHeight();
    const auto bg = lcdLookAndFeel->getLcdBackground();
    const auto fg = lcdLookAndFeel->getLcdText();
    auto fill = bg, ink = fg;
    // The toggled state swaps the two colours and takes precedence over the hover shade.
    if (getToggleState())
    {
        fill = fg;
        ink = bg;
    }
    else if (mouseOver)
    {
        fill = LcdShading::shadeByBrightness(bg, 0.1f);
    }
    g.setColour(fill);
    // The fill stops 2 pixels inside the outline and the text 4 pixels: a 60 x 20 button fills 56
    // x 16 and fits its text in 52 x 12.
    g.fillRoundedRectangle(2.0f, 2.0f, static_cast<float>(w - 4), static_cast<float>(h - 4), 1.0f);
    g.setColour(ink);
    g.drawRect(0, 0, w, h, 1);
    g.setFont(lcdLookAndFeel->getLcdFont());
    g.drawFittedText(getButtonText(), 4, 4, w - 8, h - 8, juce::Justification::centred, 1);
    if (!isEnabled())
    {
        // A half-transparent veil of the background colour, drawn last so that it dims outline,
        // fill and text alike.
        g.setColour(bg.withAlpha(0.5f));
        g.fillAll();
    }
}

CLcdCloseButton::CLcdCloseButton(CVLookAndFeel* lnf)
    : lcdLookAndFeel(lnf)
{
    lookAndFeelChanged();
}

void CLcdCloseButton::lookAndFeelChanged()
{
    juce::ImageButton::lookAndFeelChanged();
    if (lcdLookAndFeel == nullptr)
        return;
    const auto cross = SKIN_IMAGE(lcd_close);
    const auto fg = lcdLookAndFeel->getLcdText();
    // The first flag resizes the button to the cross image on each call, so a look change also
    // resets a size set by the owner.
    setImages(true, true, true, cross, 1.0f, fg, cross, 1.0f, fg.brighter(0.2f), cross, 1.0f,
              fg.brighter(0.4f));
}
