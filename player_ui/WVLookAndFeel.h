#pragma once

// The process-wide default look-and-feel that the first editor installs and that stays
// installed until the process ends: tool tips laid out as one block of 12-point text up to
// 400 pixels wide, resizable windows without a border line, and message boxes drawn by the
// dialogs' look in the colours of the player's display.
//
// Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

class WVLookAndFeel : public juce::LookAndFeel_V2
{
public:
    static constexpr float kTipFontHeight = 12.0f;
    static constexpr float kMaxTipWidth = 400.0f;
    static constexpr int kTipWidthMargin = 14;
    static constexpr int kTipHeightMargin = 10;

    WVLookAndFeel() = default;
    ~WVLookAndFeel() override;

    // The one instance of the process, created on first use and never deleted (the GUI
    // library may still hold it as its default while the process ends).
    static WVLookAndFeel& getInstance();

    // The tool tip's size for a text: its layout's size plus 14 x 10.
    void getTooltipSize(const juce::String& tipText, int& width, int& height);

    juce::Rectangle<int> getTooltipBounds(const juce::String& tipText, juce::Point<int> screenPos,
                                          juce::Rectangle<int> parentArea) override;
    void drawTooltip(juce::Graphics& g, const juce::String& text, int width, int height) override;
    // Message boxes in the dialogs' look (the display's colours, the icon inside the box).
    juce::AlertWindow* createAlertWindow(const juce::String& title, const juce::String& message,
                                         const juce::String& button1, const juce::String& button2,
                                         const juce::String& button3,
                                         juce::MessageBoxIconType iconType, int numButtons,
                                         juce::Component* associatedComponent) override;
    void drawResizableWindowBorder(juce::Graphics&, int, int, const juce::BorderSize<int>&,
                                   juce::ResizableWindow&) override
    {
    }

private:
    // JUCE's text layout cannot balance its lines; the tip is laid out plainly, left-justified.
    static juce::TextLayout layoutTip(const juce::String& text, juce::Colour colour);

    JUCE_DECLARE_NON_COPYABLE(WVLookAndFeel)
};
