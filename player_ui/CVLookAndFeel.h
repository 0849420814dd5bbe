#pragma once

// The player's LCD look: four colour schemes of a small liquid-crystal display (background
// and text colour), the two LCD fonts, and the highlight frames a host draws around the
// controls it has mapped. One instance belongs to each editor, which hands it to every
// panel; the LCD widgets read its colours and fonts whenever the look-and-feel changes.
//
// Message thread only.

#include "player/presets/PresetVocabulary.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

class CVLookAndFeel : public juce::LookAndFeel_V1
{
public:
    static constexpr int kNumSchemes = numLcdColours;

    CVLookAndFeel();
    ~CVLookAndFeel() override;

    // scheme 0 to 3 (others are clamped); recolours the library's standard colour roles.
    // Shown components follow once they receive a look-and-feel change.
    void setLcdScheme(int32_t scheme);
    int32_t getLcdScheme() const noexcept { return scheme; }
    // The short name of the current scheme ("BROWN", "L.BLUE", "D.BLUE", "GREEN").
    juce::String getLcdSchemeCode() const;
    // Pop-up menu of the four scheme names at the mouse; returns the scheme in force after
    // the user's choice (unchanged when the menu is dismissed).
    int32_t chooseLcdScheme();
    // What chooseLcdScheme does with the menu's answer: 0 (dismissed) keeps the scheme,
    // item ids 1 to 4 select schemes 0 to 3.
    int32_t applySchemeMenuResult(int result);

    juce::Colour getLcdBackground() const noexcept { return backgrounds[scheme]; }
    juce::Colour getLcdText() const noexcept { return texts[scheme]; }
    const juce::Font& getLcdFont() const noexcept { return lcdFont; }
    const juce::Font& getSmallLcdFont() const noexcept { return smallLcdFont; }

    void drawToggleButton(juce::Graphics& g, juce::ToggleButton& button, bool mouseOver,
                          bool buttonDown) override;
    void drawTickBox(juce::Graphics& g, juce::Component& component, float x, float y, float w,
                     float h, bool ticked, bool enabled, bool mouseOver, bool buttonDown) override;
    int getDefaultScrollbarWidth() override { return kScrollbarWidth; }

    // The host highlight's frame colour: 0 red, 1 yellow, 2 green, 3 blue, any other red.
    virtual juce::Colour frameColour(int index);
    // Outlines a control's bounds in the frame colour of its highlight number.
    virtual void drawFrame(juce::Graphics& g, int index, int x, int y, int width, int height);

    static constexpr int kScrollbarWidth = 14;

private:
    juce::Colour backgrounds[kNumSchemes];
    juce::Colour texts[kNumSchemes];
    juce::Font lcdFont;
    juce::Font smallLcdFont;
    int32_t scheme = 0;
    juce::PopupMenu schemeMenu;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CVLookAndFeel)
};
