/*
 * Spreads two colours over the JUCE colour roles that boxes, menus and controls look up, and hands
 * the painting of message boxes to AlertBoxLook. That painting reads its background, text and
 * outline from roles set here, so setColours decides how a box looks the next time it is drawn.
 */
#include "platform/gui/DialogLookAndFeel.h"

#include "platform/gui/AlertBoxLook.h"

DialogLookAndFeel::~DialogLookAndFeel() = default;

DialogLookAndFeel& DialogLookAndFeel::getInstance()
{
    static auto* instance = new DialogLookAndFeel();
    return *instance;
}

// Derives two further colours from the pair, then assigns every role in the lists below. The look
// merely stores them: components already on screen show the change when they are next painted, and
// a colour set on a component itself still takes precedence.
void DialogLookAndFeel::setColours(juce::Colour background, juce::Colour text)
{
    // Transparency is dropped from both, so a see-through display colour still gives a solid box
    // and readable text.
    const auto b = background.withAlpha(1.0f);
    const auto t = text.withAlpha(1.0f);
    // A quarter of the way from the background to the text: apart from both, whichever of
    // them is the darker.
    const auto accent = b.interpolatedWith(t, 0.25f);
    // Half-transparent text colour, so a disabled tick takes on some of whatever lies behind it.
    const auto faded = t.withMultipliedAlpha(0.5f);

    // No role stands in two of the three lists, so the order of the loops does not matter; a role
    // added to a second list would take the colour of the later loop.
    const int backgroundRoles[] = {
        juce::ResizableWindow::backgroundColourId, juce::AlertWindow::backgroundColourId,
        juce::ComboBox::backgroundColourId,        juce::ComboBox::buttonColourId,
        juce::ListBox::backgroundColourId,         juce::TextEditor::backgroundColourId,
        juce::TextButton::buttonColourId,          juce::ScrollBar::backgroundColourId,
        juce::PopupMenu::backgroundColourId};
    // Outlines share the text colour because fields and lists have the same fill as the dialog and
    // would otherwise have no visible edge.
    const int textRoles[] = {juce::DocumentWindow::textColourId,
                             juce::AlertWindow::textColourId,
                             juce::AlertWindow::outlineColourId,
                             juce::Label::textColourId,
                             juce::ComboBox::textColourId,
                             juce::ComboBox::outlineColourId,
                             juce::ComboBox::arrowColourId,
                             juce::ListBox::textColourId,
                             juce::ListBox::outlineColourId,
                             juce::TextEditor::textColourId,
                             juce::TextEditor::outlineColourId,
                             juce::TextEditor::focusedOutlineColourId,
                             juce::TextButton::textColourOffId,
                             juce::TextButton::textColourOnId,
                             juce::ToggleButton::textColourId,
                             juce::ToggleButton::tickColourId,
                             juce::ScrollBar::thumbColourId,
                             juce::PopupMenu::textColourId,
                             juce::PopupMenu::highlightedTextColourId,
                             juce::PopupMenu::headerTextColourId,
                             juce::CaretComponent::caretColourId,
                             juce::Slider::thumbColourId,
                             juce::Slider::textBoxTextColourId,
                             juce::Slider::textBoxOutlineColourId};
    // These lie under text in the plain text colour, as in a highlighted menu item. With black and
    // white as the pair the accent is a dark grey near 64 of 255, which leaves three quarters of
    // the contrast.
    const int accentRoles[] = {juce::TextButton::buttonOnColourId,
                               juce::TextEditor::highlightColourId,
                               juce::PopupMenu::highlightedBackgroundColourId,
                               juce::Slider::trackColourId,
                               juce::Slider::backgroundColourId,
                               juce::Slider::textBoxBackgroundColourId};
    for (const int id : backgroundRoles)
        setColour(id, b);
    for (const int id : textRoles)
        setColour(id, t);
    for (const int id : accentRoles)
        setColour(id, accent);
    setColour(juce::ToggleButton::tickDisabledColourId, faded);
    // Labels stay clear so that the surface they lie on shows through, whether that is the
    // background or the accent.
    setColour(juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    setColour(juce::Label::outlineColourId, juce::Colours::transparentBlack);
}

void DialogLookAndFeel::drawAlertBox(juce::Graphics& g, juce::AlertWindow& alert,
                                     const juce::Rectangle<int>& textArea, juce::TextLayout& layout)
{
    AlertBoxLook::draw(g, alert, textArea, layout);
}
