#pragma once

// The identity card beside the preset list: a picture of the current preset's engine (drawn
// as a mask in the LCD text colour), the preset's name, the current engine's polyphony
// (with UNISON when it plays in unison) and the preset's author. It follows the player's
// current preset and its renames. Message thread only.

#include "player/presets/IPresetManager.h"
#include "player/presets/PresetManagerListener.h"
#include "player_ui/CVLcdLabel.h"

#include <array>

class IVelmoraInstrument;
class CVPreset;

class CPresetIdCard : public juce::Component, public PresetManagerListener
{
public:
    static constexpr int kNumEngines = 7;

    CPresetIdCard(IVelmoraInstrument& player, CVLookAndFeel* lookAndFeel);
    ~CPresetIdCard() override;

    void showPreset(CVPreset* preset);

    int32_t getEngineId() const noexcept { return engineId; }
    juce::Point<int> getPicturePosition() const noexcept { return {pictureX, pictureY}; }
    const juce::Image& getPicture(int id) const noexcept
    {
        return pictures[static_cast<size_t>(id)];
    }
    CVLcdLabel& getPresetLine() noexcept { return presetLine; }
    CVLcdLabel& getAuthorLine() noexcept { return authorLine; }
    CVLcdLabel& getPolyphonyLine() noexcept { return polyphonyLine; }

    void presetManagerChanged(int code, int a, int b, CVPreset* preset) override;
    void resized() override;
    void paint(juce::Graphics& g) override;

private:
    IVelmoraInstrument& player;
    IPresetManager* presetManager;
    CVLookAndFeel* lcdLookAndFeel;
    CVLcdLabel presetLine, authorLine, polyphonyLine;
    int32_t engineId = 0;
    int pictureX = 0, pictureY = 0;
    std::array<juce::Image, kNumEngines> pictures;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CPresetIdCard)
};
