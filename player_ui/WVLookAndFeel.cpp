/*
 * Measures, places and paints tool tips and dresses message boxes, as one look-and-feel shared by
 * the whole process. One private layout routine serves both measuring and painting, so the box
 * reserved for a tip matches the text later drawn in it. Placement measures first, then picks a
 * side of the pointer. Message boxes are built by the JUCE base class and then handed the dialogs'
 * own look.
 */
#include "player_ui/WVLookAndFeel.h"

#include "platform/gui/DialogLookAndFeel.h"

#include <cmath>

WVLookAndFeel::~WVLookAndFeel() = default;

WVLookAndFeel& WVLookAndFeel::getInstance()
{
    // Only the pointer is static, so no destructor of the instance runs at exit.
    static auto* instance = new WVLookAndFeel();
    return *instance;
}

juce::TextLayout WVLookAndFeel::layoutTip(const juce::String& text, juce::Colour colour)
{
    juce::AttributedString s;
    s.setJustification(juce::Justification::topLeft);
    s.append(text, juce::Font(kTipFontHeight, juce::Font::plain), colour);
    juce::TextLayout layout;
    layout.createLayout(s, kMaxTipWidth);
    return layout;
}

void WVLookAndFeel::getTooltipSize(const juce::String& tipText, int& width, int& height)
{
    // The colour does not affect the measurement; black is a placeholder, and the painter passes
    // the real one.
    const auto layout = layoutTip(tipText, juce::Colours::black);
    width = static_cast<int>(std::ceil(layout.getWidth())) + kTipWidthMargin;
    height = static_cast<int>(std::ceil(layout.getHeight())) + kTipHeightMargin;
}

juce::Rectangle<int> WVLookAndFeel::getTooltipBounds(const juce::String& tipText,
                                                     juce::Point<int> screenPos,
                                                     juce::Rectangle<int> parentArea)
{
    int w = 0, h = 0;
    getTooltipSize(tipText, w, h);
    // Beside the pointer, on the side with room, kept inside the area.
    const int x = screenPos.x > parentArea.getCentreX() ? screenPos.x - (w + 12) : screenPos.x + 24;
    // In an area 700 high, a tip 22 high with the pointer at y 500 goes to 500 - 28 = 472, above
    // the pointer; at y 100 it goes to 106, below it.
    const int y = screenPos.y > parentArea.getCentreY() ? screenPos.y - (h + 6) : screenPos.y + 6;
    return juce::Rectangle<int>(x, y, w, h).constrainedWithin(parentArea);
}

void WVLookAndFeel::drawTooltip(juce::Graphics& g, const juce::String& text, int width, int height)
{
    const juce::Rectangle<int> area(width, height);
    g.fillAll(findColour(juce::TooltipWindow::backgroundColourId));
    g.setColour(findColour(juce::TooltipWindow::outlineColourId));
    g.drawRect(area, 1);
    const auto layout = layoutTip(text, findColour(juce::TooltipWindow::textColourId));
    // Centring splits the margins evenly, 7 pixels left and right and 5 above and below, plus what
    // rounding up added.
    layout.draw(g, juce::Rectangle<float>(static_cast<float>(width - layout.getWidth()) * 0.5f,
                                          static_cast<float>(height - layout.getHeight()) * 0.5f,
                                          layout.getWidth(), layout.getHeight()));
}

juce::AlertWindow*
WVLookAndFeel::createAlertWindow(const juce::String& title, const juce::String& message,
                                 const juce::String& button1, const juce::String& button2,
                                 const juce::String& button3, juce::MessageBoxIconType iconType,
                                 int numButtons, juce::Component* associatedComponent)
{
    auto* alert = juce::LookAndFeel_V2::createAlertWindow(
        title, message, button1, button2, button3, iconType, numButtons, associatedComponent);
    // Set on the window itself, so the box keeps the dialogs' look whatever the default is.
    alert->setLookAndFeel(&DialogLookAndFeel::getInstance());
    return alert;
}
