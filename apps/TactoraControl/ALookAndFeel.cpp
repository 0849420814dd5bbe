/*
 * Gives the program its colours and sans-serif face once, in the constructor, and then answers
 * JUCE's calls for typefaces, tooltips, combo box menus and alert boxes. One helper lays out a
 * tooltip's text both when its size is asked for and when it is drawn, so the lines break the same
 * way both times. The font family found at construction is consulted in each later typeface
 * lookup. Alert boxes are passed on to AlertBoxLook.
 */
#include "apps/TactoraControl/ALookAndFeel.h"

#include <fontconfig/fontconfig.h>

namespace
{
// The colour has no effect on the measurements, so getTooltipSize can pass black where drawTooltip
// passes the real text colour.
juce::TextLayout layoutTooltip(const juce::String& text, juce::Colour colour)
{
    juce::AttributedString s;
    s.setJustification(juce::Justification::left);
    s.append(text, juce::Font(ALookAndFeel::tooltipFontHeight, juce::Font::plain), colour);
    // JUCE 7's layout cannot balance line lengths: the lines are filled plainly.
    juce::TextLayout layout;
    layout.createLayoutWithBalancedLineLengths(s, ALookAndFeel::tooltipMaxWidth);
    return layout;
}
// The family fontconfig puts in place of the name (Liberation Sans for Arial once
// fonts-liberation2 is installed); the name itself when fontconfig has no answer.
juce::String substituteFamily(const juce::String& name)
{
    // Starting from the name itself means that each failing step below simply falls through to
    // returning it.
    juce::String family = name;
    if (FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(name.toRawUTF8())))
    {
        // fontconfig expects both substitution steps on the pattern before FcFontMatch; without
        // them the configured aliases would not take part in the match.
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        if (FcPattern* match = FcFontMatch(nullptr, pattern, &result))
        {
            FcChar8* matched = nullptr;
            // The string belongs to the match pattern, so it has to be copied into the
            // juce::String before that pattern is destroyed.
            if (FcPatternGetString(match, FC_FAMILY, 0, &matched) == FcResultMatch &&
                matched != nullptr)
                family = juce::String::fromUTF8(reinterpret_cast<const char*>(matched));
            FcPatternDestroy(match);
        }
        FcPatternDestroy(pattern);
    }
    return family;
}
} // namespace

ALookAndFeel::ALookAndFeel()
{
    setColour(juce::ComboBox::outlineColourId, juce::Colour(comboOutlineColour));
    setColour(juce::ComboBox::buttonColourId, juce::Colour(comboButtonColour));
    setColour(juce::ComboBox::arrowColourId, juce::Colour(comboArrowColour));
    setColour(juce::PopupMenu::backgroundColourId, juce::Colour(comboButtonColour));
    setColour(juce::PopupMenu::textColourId, juce::Colours::black);
    setColour(juce::PopupMenu::highlightedBackgroundColourId, juce::Colour(comboArrowColour));
    setColour(juce::PopupMenu::highlightedTextColourId, juce::Colour(menuHighlightTextColour));
    // The base class's lookup uses this name, which is what getTypefaceForFont falls back on while
    // sansSerifFamily is empty.
    setDefaultSansSerifTypefaceName(sansSerifName);

    // JUCE looks faces up by their exact family name and draws nothing for a missing one:
    // use the family fontconfig substitutes for the name, when JUCE does not know it.
    if (!juce::Font::findAllTypefaceNames().contains(sansSerifName))
        sansSerifFamily = substituteFamily(sansSerifName);
}

juce::Typeface::Ptr ALookAndFeel::getTypefaceForFont(const juce::Font& font)
{
    // Only fonts carrying JUCE's placeholder name for the default sans-serif face are redirected;
    // a font that names a family itself goes to the base class. The copy keeps the height and
    // style and changes just the family.
    if (sansSerifFamily.isNotEmpty() &&
        font.getTypefaceName() == juce::Font::getDefaultSansSerifFontName())
    {
        juce::Font substitute(font);
        substitute.setTypefaceName(sansSerifFamily);
        return juce::Typeface::createSystemTypefaceFor(substitute);
    }
    return juce::LookAndFeel_V2::getTypefaceForFont(font);
}

juce::Rectangle<int> ALookAndFeel::getTooltipSize(const juce::String& text) const
{
    const auto layout = layoutTooltip(text, juce::Colours::black);
    // Rounding up keeps a fraction of a pixel from being cut off: text measuring 100.3 by 13.8
    // gives 101 + 14 = 115 by 14 + 10 = 24.
    return {static_cast<int>(std::ceil(layout.getWidth())) + tooltipExtraWidth,
            static_cast<int>(std::ceil(layout.getHeight())) + tooltipExtraHeight};
}

juce::Rectangle<int> ALookAndFeel::getTooltipBounds(const juce::String& tipText,
                                                    juce::Point<int> screenPos,
                                                    juce::Rectangle<int> parentArea)
{
    const auto size = getTooltipSize(tipText);
    const int w = size.getWidth();
    const int h = size.getHeight();
    // The tip opens towards the middle of the parent area. With an area from 0 to 800 and a tip
    // 100 wide, a pointer at x = 500 puts it at 500 - 112 = 388, ending 12 pixels short of the
    // pointer, while x = 300 puts it at 324. The last call moves a tip that still sticks out back
    // inside.
    return juce::Rectangle<int>(
               screenPos.x > parentArea.getCentreX() ? screenPos.x - (w + 12) : screenPos.x + 24,
               screenPos.y > parentArea.getCentreY() ? screenPos.y - (h + 6) : screenPos.y + 6, w,
               h)
        .constrainedWithin(parentArea);
}

void ALookAndFeel::drawTooltip(juce::Graphics& g, const juce::String& text, int width, int height)
{
    const juce::Rectangle<int> bounds(width, height);
    g.setColour(findColour(juce::TooltipWindow::backgroundColourId));
    g.fillRect(bounds);
    g.setColour(findColour(juce::TooltipWindow::outlineColourId));
    g.drawRect(bounds, 1);

    const auto layout = layoutTooltip(text, findColour(juce::TooltipWindow::textColourId));
    const float w = layout.getWidth();
    const float h = layout.getHeight();
    // Centring shares out the extra size getTooltipSize added, about 7 pixels at each side and 5
    // above and below.
    layout.draw(g, juce::Rectangle<float>((static_cast<float>(width) - w) * 0.5f,
                                          (static_cast<float>(height) - h) * 0.5f, w, h));
}

juce::PopupMenu::Options ALookAndFeel::getOptionsForComboBoxPopupMenu(juce::ComboBox& box,
                                                                      juce::Label& label)
{
    // The base options take the row height from the label; the later call replaces it, so rows
    // keep their height however tall the box is.
    return juce::LookAndFeel_V2::getOptionsForComboBoxPopupMenu(box, label)
        .withStandardItemHeight(menuItemHeight)
        .withParentComponent(box.getTopLevelComponent());
}

juce::Rectangle<float> ALookAndFeel::alertIconArea(const juce::AlertWindow& alert)
{
    return AlertBoxLook::iconArea(alert);
}

void ALookAndFeel::drawAlertBox(juce::Graphics& g, juce::AlertWindow& alert,
                                const juce::Rectangle<int>& textArea, juce::TextLayout& layout)
{
    AlertBoxLook::draw(g, alert, textArea, layout);
}
