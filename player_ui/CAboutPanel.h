#pragma once

// The about page: the product title and maker's logo, a slowly scrolling text with the
// version, the build and the credits, and the player's display options (LCD colour scheme,
// animated view changes, when the value bubble shows, the assignment displays). The editor
// keeps it hidden above the panels and toggles it centred; options take effect at once in
// the player, which keeps them with its preferences.
//
// Message thread only.

#include "player/IVelmoraEditor.h"
#include "player_ui/CImageButton.h"
#include "player_ui/CVLcdLabel.h"

#include <cstdint>

class IVelmoraInstrument;

// The LCD scheme field: the short name of the current scheme; a click offers the four
// schemes and recolours the window with the one chosen.
class CSkinSelect : public CVLcdLabel
{
public:
    CSkinSelect(IVelmoraEditor* editor, CVLookAndFeel* lookAndFeel);

    void mouseDown(const juce::MouseEvent& e) override;
    // What a choice from the menu does (the menu's answer: 0 dismissed, 1 to 4 a scheme).
    void applyChoice(int menuResult);

private:
    IVelmoraEditor* editor;
    CVLookAndFeel* lookAndFeel;
};

// Text that stands still for 2 s after it is shown, then moves up one pixel every 100 ms
// and comes in again from the bottom after its last line.
class CScrollableText : public juce::Component, private juce::Timer
{
public:
    static constexpr int kTimerMs = 50;
    static constexpr uint32_t kStillMs = 2000;
    static constexpr uint32_t kMsPerPixel = 100;

    explicit CScrollableText(CVLookAndFeel* lookAndFeel);
    ~CScrollableText() override;

    // The version line, the build line and the credits, as shown.
    static juce::String aboutText();

    void setVisible(bool shouldBeVisible) override;
    void resized() override;
    void paint(juce::Graphics& g) override;

    int32_t getScrollPosition() const noexcept { return scrollPosition; }
    int32_t getTotalHeight() const;
    // One scroll step as the timer makes it (public so a test can drive it).
    void step();

protected:
    virtual uint32_t getTickCount() const { return juce::Time::getMillisecondCounter(); }

private:
    void timerCallback() override { step(); }
    // Lays the text out at the current width and draws it, once per size.
    void render() const;

    juce::AttributedString text;
    // The drawn text and its height with the blank run-in: a cache of the text at this size.
    mutable std::unique_ptr<juce::Image> rendered;
    int32_t scrollPosition = 0;
    mutable int32_t totalHeight = 0;
    uint32_t startTick = 0;
    CVLookAndFeel* lookAndFeel;
};

class CAboutPanel : public juce::Component, public juce::Button::Listener
{
public:
    static constexpr int kWidth = 739;
    static constexpr int kHeight = 205;
    enum OptionId
    {
        animationOption = 1,
        popupOnRestOption = 2,
        popupOnClickOption = 3,
        assignationOption = 4,
        closeId = 5
    };

    // None of the pointers is owned.
    CAboutPanel(IVelmoraInstrument* player, IVelmoraEditor* editor, CVLookAndFeel* lookAndFeel);
    ~CAboutPanel() override;

    void setVisible(bool shouldBeVisible) override;
    void buttonClicked(juce::Button* button) override;
    void paint(juce::Graphics& g) override;

    CSkinSelect& getSchemeField() noexcept { return schemeField; }
    // The tick box of option 1 to 4.
    CImageButton& getOption(int option);
    CScrollableText& getScrollingText() noexcept { return scrollingText; }
    CLcdCloseButton& getCloseButton() noexcept { return closeButton; }

private:
    juce::Image makerLogo;
    juce::Image productTitle;
    juce::Image optionFrame;
    IVelmoraInstrument* player;
    IVelmoraEditor* editor;
    CVLookAndFeel* lookAndFeel;
    CSkinSelect schemeField;
    CImageButton animationBox;
    CImageButton popupOnRestBox;
    CImageButton popupOnClickBox;
    CImageButton assignationBox;
    CScrollableText scrollingText;
    CLcdCloseButton closeButton;
    juce::OwnedArray<CVLcdLabel> captions;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CAboutPanel)
};
