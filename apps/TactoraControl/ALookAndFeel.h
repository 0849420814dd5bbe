#pragma once

// The control program's look: JUCE's second default look with grey combo boxes, "Arial"
// as the sans-serif face (fontconfig picks its metric-compatible substitute) and plain
// tooltips in a 12-point font.

#include "platform/gui/AlertBoxLook.h"

#include <juce_gui_basics/juce_gui_basics.h>

class ALookAndFeel : public juce::LookAndFeel_V2
{
public:
    static constexpr juce::uint32 comboOutlineColour = 0xFF959595;
    static constexpr juce::uint32 comboButtonColour = 0xFFD7D7D7;
    static constexpr juce::uint32 comboArrowColour = 0xFF595959;
    static constexpr float tooltipFontHeight = 12.0f;
    static constexpr float tooltipMaxWidth = 400.0f;
    static constexpr int tooltipExtraWidth = 14;
    static constexpr int tooltipExtraHeight = 10;
    // A list's menu: rows of this height, in the combo boxes' grey, inside the window.
    static constexpr int menuItemHeight = 18;
    static constexpr juce::uint32 menuHighlightTextColour = 0xFFFFFFFF;

    static constexpr const char* sansSerifName = "Arial";

    ALookAndFeel();

    // The family drawn for the default sans-serif face: fontconfig's substitute for
    // "Arial" when JUCE has no face of that name, else empty (Arial itself).
    const juce::String& getSansSerifSubstitute() const noexcept { return sansSerifFamily; }
    juce::Typeface::Ptr getTypefaceForFont(const juce::Font& font) override;

    // The tooltip's size: its text laid out in at most 400 pixels, plus 14 by 10.
    juce::Rectangle<int> getTooltipSize(const juce::String& text) const;

    juce::Rectangle<int> getTooltipBounds(const juce::String& tipText, juce::Point<int> screenPos,
                                          juce::Rectangle<int> parentArea) override;
    void drawTooltip(juce::Graphics& g, const juce::String& text, int width, int height) override;

    // The list opens inside the program's window (a list of sixteen stands there whole).
    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu(juce::ComboBox& box,
                                                            juce::Label& label) override;

    // The message box ("Keyboard Problem"): JUCE's second look draws its icon partly above
    // and left of the box, which cuts the top off the "i"; here the icon sits whole in the
    // box's icon column, everything else as that look draws it.
    void drawAlertBox(juce::Graphics& g, juce::AlertWindow& alert,
                      const juce::Rectangle<int>& textArea, juce::TextLayout& layout) override;
    static constexpr int alertIconColumn = AlertBoxLook::iconColumn;
    static juce::Rectangle<float> alertIconArea(const juce::AlertWindow& alert);

private:
    juce::String sansSerifFamily;
};
