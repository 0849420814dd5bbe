#pragma once

// The image buttons of the tool bar and the about page. A plain image button shows its
// normal image, its pressed image while held and its disabled image while disabled, each at
// its own size. A tinted one (the about page's OFF/ON switches) paints its pictures solid in
// the LCD text colour, so it follows the scheme. CMidiImageButton is bound to a player
// parameter: Ctrl-click opens the MIDI assignment bubble instead of clicking.
//
// Message thread only.

#include "player/IVelmoraEditor.h"
#include "player_ui/CVLookAndFeel.h"

class IVelmoraInstrument;

class CImageButton : public juce::DrawableButton
{
public:
    CImageButton(CVLookAndFeel* lookAndFeel, bool tinted);
    ~CImageButton() override;

    // Two pictures: the first while the toggle state is off, the second while on.
    void setOnOffImages(const juce::Image& off, const juce::Image& on);
    void setDownImages(const juce::Image& normal, const juce::Image& down);
    void setDownAndDisabledImages(const juce::Image& normal, const juce::Image& down,
                                  const juce::Image& disabled);

    void lookAndFeelChanged() override;

    bool isTinted() const noexcept { return tinted; }

private:
    CVLookAndFeel* lcdLookAndFeel;
    const bool tinted;
    std::unique_ptr<juce::DrawableImage> normalDrawable;
    std::unique_ptr<juce::DrawableImage> onDrawable;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CImageButton)
};

class CMidiImageButton : public CImageButton
{
public:
    // Neither pointer is owned. parameterIndex: the player parameter the button triggers.
    CMidiImageButton(IVelmoraInstrument* player, IVelmoraEditor* editor, int32_t parameterIndex,
                     CVLookAndFeel* lookAndFeel);

    int32_t getParameterIndex() const noexcept { return parameterIndex; }

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;

private:
    IVelmoraInstrument* player;
    IVelmoraEditor* editor;
    int32_t parameterIndex;
};
