/*
 * Paints an alert window: body, icon, text and outline, in that order. The text is laid out anew
 * from the window's title and message, at the narrowest width that keeps the line count, so the
 * layout handed to draw is not read.
 */
#include "platform/gui/AlertBoxLook.h"

namespace AlertBoxLook
{
juce::Rectangle<float> iconArea(const juce::AlertWindow& alert)
{
    // The smallest of the three limits wins: the column allows 80 - 2 * 8 = 64, and a box 60 high
    // allows 60 - 16 = 44, so its icon is 44 square.
    const int size =
        juce::jmin(iconMaxSize, iconColumn - 2 * iconMargin, alert.getHeight() - 2 * iconMargin);
    return juce::Rectangle<int>(iconMargin, iconMargin, size, size).toFloat();
}

juce::TextLayout evenLines(const juce::AlertWindow& alert, float width)
{
    // The text as the library builds it; the message is what the box describes after its
    // name (it keeps the message to itself).
    auto& look = alert.getLookAndFeel();
    // Cutting after the first "name. " leaves the message; when that text is not found the result
    // is empty and the title stands alone.
    const auto message =
        alert.getDescription().fromFirstOccurrenceOf(alert.getName() + ". ", false, false);
    juce::AttributedString text;
    text.append(alert.getName(), look.getAlertWindowTitleFont());
    if (message.isNotEmpty())
        text.append("\n\n" + message, look.getAlertWindowMessageFont());
    text.setColour(alert.findColour(juce::AlertWindow::textColourId));
    text.setJustification(alert.getAlertType() == juce::MessageBoxIconType::NoIcon
                              ? juce::Justification::centredTop
                              : juce::Justification::topLeft);

    // The narrowest width that needs no more lines than the whole width does (a bounded
    // bisection): every line then carries its share.
    juce::TextLayout layout;
    layout.createLayout(text, width);
    // The line count at full width is the budget that the search must not exceed.
    const int lines = layout.getNumLines();
    // Throughout the search wide is a width that keeps to the budget. For a width of 300 it starts
    // between 150 and 300, and twelve halvings leave a gap of 150 / 4096, about 0.04 pixels.
    float narrow = width / 2.0f, wide = width;
    for (int step = 0; step < 12; ++step)
    {
        const float middle = 0.5f * (narrow + wide);
        layout.createLayout(text, middle);
        (layout.getNumLines() > lines ? narrow : wide) = middle;
    }
    // The last width tried may have been one that needed too many lines, so the layout is built
    // again at the one known to fit.
    layout.createLayout(text, wide);
    return layout;
}

void draw(juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
          juce::TextLayout&)
{
    g.fillAll(alert.findColour(juce::AlertWindow::backgroundColourId));

    // Stays 0 without an icon, which gives the text the whole area.
    int column = 0;
    const auto type = alert.getAlertType();
    if (type != juce::MessageBoxIconType::NoIcon)
    {
        const auto area = iconArea(alert);
        juce::Path icon;
        juce::uint32 colour = 0x605555ff;
        juce::String character = "i";
        if (type == juce::MessageBoxIconType::WarningIcon)
        {
            colour = 0x55ff5555;
            character = "!";
            icon.addTriangle(area.getCentreX(), area.getY(), area.getRight(), area.getBottom(),
                             area.getX(), area.getBottom());
            icon = icon.createPathWithRoundedCorners(5.0f);
        }
        else
        {
            // Types other than warning and question keep the "i" and the first colour, on the same
            // ellipse.
            if (type == juce::MessageBoxIconType::QuestionIcon)
            {
                colour = 0x40b69900;
                character = "?";
            }
            icon.addEllipse(area);
        }
        // The character cut out of the shape, small enough to stay inside it.
        juce::GlyphArrangement glyphs;
        glyphs.addFittedText(juce::Font(area.getHeight() * 0.7f, juce::Font::bold), character,
                             area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                             juce::Justification::centred, 1);
        // The character's outline joins the same path as the shape around it.
        glyphs.createPath(icon);
        // With even-odd filling, the places covered by both shape and character become holes, and
        // the background shows through as the character.
        icon.setUsingNonZeroWinding(false);
        g.setColour(juce::Colour(colour));
        g.fillPath(icon);
        column = iconColumn;
    }

    g.setColour(alert.findColour(juce::AlertWindow::textColourId));
    // The text area arrives without room set aside for the icon, so its column is taken off here.
    const auto area = textArea.withTrimmedLeft(column).toFloat();
    evenLines(alert, area.getWidth()).draw(g, area);

    // Drawn last so that the outline lies over everything else at the edge.
    g.setColour(alert.findColour(juce::AlertWindow::outlineColourId));
    g.drawRect(alert.getLocalBounds());
}
} // namespace AlertBoxLook
