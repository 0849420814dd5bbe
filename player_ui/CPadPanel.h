#pragma once

// The snapshot pads and the parameter displays of the control panel. A pad recalls its
// snapshot on a click, stores the current sound into it on Shift-click and opens the MIDI
// bubble for its recall (Ctrl) or save (Ctrl+Shift) parameter; its LED is lit while its
// snapshot is the active one. A parameter display names the engine parameter that the
// current preset maps a performance parameter to.
//
// Message thread only.

#include "player/IVelmoraEditor.h"
#include "player/presets/PresetManagerListener.h"
#include "player_ui/CPanel.h"
#include "player_ui/CVLookAndFeel.h"

class IVelmoraInstrument;

class CPadButton : public juce::ImageButton,
                   public IParameterListener,
                   public juce::Button::Listener
{
public:
    static constexpr int32_t kFirstRecallParameter = 18;
    static constexpr int32_t kSaveOffset = 9;

    // parameter: the recall parameter 18 + k of snapshot k. Neither pointer is owned.
    CPadButton(IVelmoraInstrument* player, IVelmoraEditor* editor, int32_t parameter);
    ~CPadButton() override;

    int32_t getParameterIndex() const noexcept { return parameter; }
    bool isLit() const noexcept { return lit; }
    int32_t getHighlight() const noexcept { return highlight; }

    void parameterChanged(int32_t index, float value) override;
    void hardwarePositionChanged(int32_t, float) override {}
    void highlightChanged(int32_t index, float value) override;

    void buttonClicked(juce::Button*) override;
    void paintButton(juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;

protected:
    // Keeps the modifiers of the click for buttonClicked.
    void clicked(const juce::ModifierKeys& modifiers) override;

private:
    IVelmoraInstrument* player;
    IVelmoraEditor* editor;
    const int32_t parameter;
    int32_t highlight = -1;
    bool lit = false;
    juce::ModifierKeys clickModifiers;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CPadButton)
};

class CPadPanel : public CPanel
{
public:
    static constexpr int kPads = 8;

    CPadPanel(IVelmoraInstrument* player, IVelmoraEditor* editor);

    CPadButton& getPad(int k) noexcept { return *pads[k]; }

private:
    std::unique_ptr<CPadButton> pads[kPads];

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CPadPanel)
};

class CParamLCD : public juce::Component, public PresetManagerListener
{
public:
    CParamLCD(IVelmoraInstrument* player, IVelmoraEditor* editor, int32_t performanceIndex,
              CVLookAndFeel* lookAndFeel);
    ~CParamLCD() override;

    // Reads the mapped name again (does not repaint).
    virtual void refresh();
    const juce::String& getText() const noexcept { return text; }

    void presetManagerChanged(int code, int a, int b, CVPreset* preset) override;
    void paint(juce::Graphics& g) override;

private:
    IVelmoraInstrument* player;
    IVelmoraEditor* editor;
    CVLookAndFeel* lookAndFeel;
    const int32_t performanceIndex;
    juce::String text;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CParamLCD)
};
