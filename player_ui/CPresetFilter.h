#pragma once

// The filter bar beside the preset list: "Reset", "Favorites", "User presets", then one
// button per value that the preset database holds for the instrument, the type and the
// characteristics. A button is on while its (key, value) pair is part of the manager's
// filter; values of one key widen the list, different keys narrow it (the manager's rule).
// Every button is also an item of the editor's browse list, so the keyboard's search knob
// can step through them and click one. Message thread only.

#include "player/IVelmoraEditor.h"
#include "player/presets/IPresetManager.h"
#include "player/presets/PresetManagerListener.h"
#include "player_ui/CVLcdLabel.h"

#include <memory>
#include <vector>

class CFilterButton : public juce::TextButton, public Browsable
{
public:
    // key "Reset" for the reset button; the text shown is the value upper-cased.
    CFilterButton(const juce::String& key, const juce::String& valueText,
                  CVLookAndFeel* lookAndFeel);

    void setBrowsed(bool on) override;
    // A programmatic click, delivered on a later turn of the message loop.
    void activate() override;
    void paintButton(juce::Graphics& g, bool mouseOver, bool buttonDown) override;

    bool isBrowsed() const noexcept { return browsed; }

    const juce::String key;
    const juce::String valueText;

private:
    CVLookAndFeel* lcdLookAndFeel;
    bool browsed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CFilterButton)
};

class CPresetFilter : public juce::Component,
                      private juce::Button::Listener,
                      public PresetManagerListener
{
public:
    static constexpr int kButtonWidth = 55;
    static constexpr int kButtonHeight = 8;
    static constexpr int kPitchX = 60;
    static constexpr int kPitchY = 13;
    static constexpr int kFrameWidth = 61;
    static constexpr int kFrameHeight = 14;
    static constexpr int kLabelHeight = 10;

    CPresetFilter(IPresetManager& manager, IVelmoraEditor* editor, CVLookAndFeel* lookAndFeel);
    ~CPresetFilter() override;

    void rebuild();
    void updateButtons();

    // The buttons in creation (browse) order.
    const std::vector<CFilterButton*>& getButtons() const noexcept { return buttons; }
    const juce::Image& getFramesImage() const noexcept { return frames; }

    void presetManagerChanged(int code, int a, int b, CVPreset* preset) override;
    void resized() override { rebuild(); }
    void paint(juce::Graphics& g) override;
    // What a click does; public so that the browse list's posted clicks and tests reach it.
    void buttonClicked(juce::Button* button) override;

private:
    CFilterButton* addButton(const juce::String& key, const juce::String& valueText, bool on,
                             int frameX, int frameY, juce::Graphics& framesGraphics);

    IPresetManager& presetManager;
    IVelmoraEditor* editor;
    juce::Image frames;
    CVLookAndFeel* lcdLookAndFeel;
    std::vector<std::unique_ptr<juce::Component>> children;
    std::vector<CFilterButton*> buttons;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CPresetFilter)
};
