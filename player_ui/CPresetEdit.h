#pragma once

// The preset editor: a form over the preset list that always shows the player's current
// preset. Name, type and characteristics can be changed for user presets only; the five
// performance settings (pitch-bend range, polyphony, poly mode, sequencer step, LFO sync)
// act on the current engine for every preset and are stored into user presets. Changes
// reach the preset manager at once, attribute by attribute. "OK" closes the form through
// the editor, which has the player store the current user preset.
//
// The form only shows a preset's stored settings: the player applies them to the preset's
// engine when it selects the preset, so they reach the right engine whether or not a form
// exists. Message thread only.

#include "player/IVelmoraEditor.h"
#include "player/presets/IPresetManager.h"
#include "player/presets/PresetManagerListener.h"
#include "player_ui/CVLcdLabel.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

class IVelmoraInstrument;
class CVPreset;

class CPresetEdit : public juce::Component,
                    private juce::Button::Listener,
                    public PresetManagerListener,
                    private juce::Label::Listener,
                    private juce::ComboBox::Listener
{
public:
    // Performance setting types, as the engines' performance interface numbers them.
    enum PerformanceType : int32_t
    {
        rangeType = 1,
        polyModeType = 2,
        polyphonyType = 3,
        stepType = 4,
        syncType = 5
    };

    CPresetEdit(IVelmoraInstrument& player, IVelmoraEditor* editor, CVLookAndFeel* lookAndFeel);
    ~CPresetEdit() override;

    void showPreset(CVPreset* preset);
    // Sends the value to the current engine and, for a user preset, stores it as text.
    void setPerformance(int32_t type, int32_t value, int32_t attributeIndex);
    // The preset's stored value for the setting (its leading integer), or the engine's
    // current one when the preset stores none.
    int32_t readPerformance(int32_t attributeIndex, int32_t type);
    // The edited preset's stored value of a performance attribute; empty when none.
    juce::String storedPerformance(int32_t attributeIndex) const;

    CVPreset* getEditedPreset() const noexcept { return editedPreset; }
    CVLcdLabel& getNameLabel() noexcept { return nameLabel; }
    const std::vector<std::unique_ptr<CVLcdLabel>>& getCaptions() const noexcept
    {
        return captions;
    }
    juce::ComboBox& getTypeBox() noexcept { return typeBox; }
    // The combo box of performance type 1 to 4.
    juce::ComboBox& getPerformanceBox(int32_t type) noexcept;
    juce::ToggleButton& getSyncToggle() noexcept { return syncToggle; }
    // Characteristic 1 to 18.
    juce::ToggleButton& getCharacteristicToggle(int n) noexcept
    {
        return *characteristics[static_cast<size_t>(n)];
    }
    CLcdButton& getOkButton() noexcept { return okButton; }

    void presetManagerChanged(int code, int a, int b, CVPreset* preset) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    // Listener faces, public so that a click or a choice can be replayed by tests.
    void buttonClicked(juce::Button* button) override;
    void comboBoxChanged(juce::ComboBox* box) override;
    void labelTextChanged(juce::Label* label) override;

private:
    void fillPerformanceItems(juce::ComboBox& box, int32_t type, int32_t info);
    // The edited preset while the manager still holds that very record (a deleted one is
    // known by its identifier and never dereferenced), null otherwise.
    CVPreset* heldEditedPreset() const;

    CVLookAndFeel* lcdLookAndFeel;
    IVelmoraInstrument& player;
    IVelmoraEditor* editor;
    IPresetManager* presetManager;
    CVPreset* editedPreset = nullptr;
    std::string editedIds;
    CVLcdLabel nameLabel;
    juce::ComboBox typeBox, rangeBox, polyphonyBox, polyModeBox, stepBox;
    juce::ToggleButton syncToggle{"Sync."};
    std::array<std::unique_ptr<juce::ToggleButton>, 19> characteristics;
    CLcdButton okButton{"OK"};
    std::vector<std::unique_ptr<CVLcdLabel>> captions;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CPresetEdit)
};
