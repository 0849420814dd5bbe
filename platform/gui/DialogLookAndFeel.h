#pragma once

// The look of the program's message boxes and dialogs: JUCE's second look in the two
// colours of the player's display (its background and its text), so that a box or a
// settings dialog matches the window it comes from, and message boxes with their icon whole
// inside the box. One instance per process; the player's window gives it its display's
// colours whenever they change, and until then it keeps JUCE's own.
//
// Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

class DialogLookAndFeel : public juce::LookAndFeel_V2
{
public:
    DialogLookAndFeel() = default;
    ~DialogLookAndFeel() override;

    // Created on first use and never deleted (a box may still hold it as the process ends).
    static DialogLookAndFeel& getInstance();

    // background: the body of boxes, dialogs, fields and lists; text: their text, outlines
    // and ticks. A pressed button, a selection and the hovered item of a menu take a colour
    // between the two.
    void setColours(juce::Colour background, juce::Colour text);

    void drawAlertBox(juce::Graphics& g, juce::AlertWindow& alert,
                      const juce::Rectangle<int>& textArea, juce::TextLayout& layout) override;

    JUCE_DECLARE_NON_COPYABLE(DialogLookAndFeel)
};
