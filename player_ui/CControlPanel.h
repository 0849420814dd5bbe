#pragma once

// The lower part of the window: thirteen knobs, four sliders, the snapshot pads, the four
// parameter displays over their backdrop, the octave buttons with their lamps, the logo
// (which opens the about page) and the 32-key keyboard. It follows the octave shift
// (parameter 39) to light the lamps and move the keyboard.
//
// Message thread only.

#include "player/IVelmoraEditor.h"
#include "player_ui/CKeyboard.h"
#include "player_ui/CPadPanel.h"
#include "player_ui/CPanel.h"
#include "player_ui/CVKnob.h"

class IVelmoraInstrument;

// An image button with a lamp behind a see-through window: yellow, orange or red by level.
class CLightButton : public juce::ImageButton
{
public:
    CLightButton(const juce::Image& normal, const juce::Image& pressed);

    // level is clamped to 0 to 2.
    void setLight(bool lit, int32_t level);
    bool isLit() const noexcept { return lit; }
    int32_t getLightLevel() const noexcept { return level; }
    static juce::Colour lightColour(int32_t level);

    void paintButton(juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;

private:
    bool lit = false;
    int32_t level = 0;
    juce::Image normalImage;
    juce::Image pressedImage;
};

class CControlPanel : public CPanel,
                      public juce::ChangeListener,
                      public juce::Button::Listener,
                      public IParameterListener
{
public:
    static constexpr int32_t kOctaveShift = 39;
    static constexpr int32_t kOctaveUp = 40;
    static constexpr int32_t kOctaveDown = 41;
    static constexpr int32_t kPitchWheel = 16;
    static constexpr int32_t kModWheel = 15;
    // The parameter displays' backdrop: its wells stand midway between the snapshot pads
    // and the keyboard's frame, 4 pixels from each (at 142 they sat on the frame's edge).
    static constexpr int kBackdropY = 138;
    static constexpr int kLcdInBackdrop = 5;

    // None of the pointers is owned; all outlive the panel.
    CControlPanel(IVelmoraInstrument* player, IVelmoraEditor* editor, CVLookAndFeel* lookAndFeel);
    ~CControlPanel() override;

    void showAssignationLcds(bool show);

    void parameterChanged(int32_t index, float value) override;
    void hardwarePositionChanged(int32_t, float) override {}
    void highlightChanged(int32_t, float) override {}
    void changeListenerCallback(juce::ChangeBroadcaster*) override {}
    void buttonClicked(juce::Button* button) override;

    CKeyboard& getKeyboard() noexcept { return *keyboard; }
    CPadPanel& getPadPanel() noexcept { return *padPanel; }
    CLightButton& getOctaveUpButton() noexcept { return *octaveUp; }
    CLightButton& getOctaveDownButton() noexcept { return *octaveDown; }
    juce::ImageButton& getLogoButton() noexcept { return *logo; }
    CPanel& getLcdBackdrop() noexcept { return *lcdBackdrop; }
    CParamLCD& getParamLcd(int k) noexcept { return *paramLcds[k]; }
    // The knob of a parameter (0 to 10, 15, 16), null for others.
    CVKnob* getKnob(int32_t parameter) const;
    // The slider of a parameter (11 to 14), null for others.
    CVSlider* getSlider(int32_t parameter) const;

private:
    IVelmoraInstrument* player;
    IVelmoraEditor* editor;
    CVLookAndFeel* lookAndFeel;
    std::unique_ptr<CKeyboard> keyboard;
    std::unique_ptr<CPanel> lcdBackdrop;
    std::unique_ptr<CParamLCD> paramLcds[4];
    std::unique_ptr<CPadPanel> padPanel;
    std::unique_ptr<CLightButton> octaveUp;
    std::unique_ptr<CLightButton> octaveDown;
    std::unique_ptr<juce::ImageButton> logo;
    std::vector<std::unique_ptr<CVKnob>> knobs;
    std::vector<std::unique_ptr<CVSlider>> sliders;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CControlPanel)
};
