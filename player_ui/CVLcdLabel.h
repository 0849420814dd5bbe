#pragma once

// The widgets that give the window its LCD look: a label, a text button and a close cross,
// drawn in the two colours of the look-and-feel's current scheme. Each reads the colours
// when it is built and again on every look-and-feel change, so one scheme change recolours
// the whole window without rebuilding it.
//
// Message thread only.

#include "player_ui/CVLookAndFeel.h"

class CVLcdLabel : public juce::Label
{
public:
    // The look and feel is not owned and must outlive the label.
    CVLcdLabel(const juce::String& text, CVLookAndFeel* lookAndFeel);
    explicit CVLcdLabel(CVLookAndFeel* lookAndFeel);

    // A name too long for its field is cut with an ellipsis at its size, wherever the
    // display shows one (the library's default squeezes each long text by its own measure,
    // so that no two read alike). Captions and words of the vocabulary keep the squeeze:
    // the fields the layout gives some of them are narrower than the word.
    void showsNames() { setMinimumHorizontalScale(1.0f); }

    // Applies the scheme's colours and the flags below; owners call it after changing a flag.
    void lookAndFeelChanged() override;

    CVLookAndFeel* lcdLookAndFeel;
    // A selected preset row's cell: darker on a light display, brighter on a dark one.
    bool selected = false;
    // An outline in the text colour (the preset editor's name field).
    bool outline = false;
    // No background of its own: the panel shows through (editing keeps the scheme's).
    bool transparent = false;
    // The look's small LCD font instead of its LCD font (the preset editor's captions).
    bool small = false;
};

class CLcdButton : public juce::TextButton
{
public:
    // Built as a text button (its name is its text); the owner then stores the look and feel.
    using juce::TextButton::TextButton;

    void paintButton(juce::Graphics& g, bool mouseOver, bool buttonDown) override;

    CVLookAndFeel* lcdLookAndFeel = nullptr;
};

class CLcdCloseButton : public juce::ImageButton
{
public:
    explicit CLcdCloseButton(CVLookAndFeel* lookAndFeel);

    // The cross painted solid in the text colour: brighter under the mouse and when pressed.
    void lookAndFeelChanged() override;

    CVLookAndFeel* lcdLookAndFeel;
};

namespace LcdShading
{
// The GUI library's darker or brighter by amount, by the colour's brightness (its largest
// channel on 0 to 1): darker above 0.5, brighter otherwise.
juce::Colour shadeByBrightness(juce::Colour c, float amount);
} // namespace LcdShading
