#pragma once

// The player's window content until the full editor is built: an empty panel of the
// editor's controls-view size that offers the editor interface, so that the player's
// notifications have somewhere to go.
//
// Message thread, except parameterChanged (any thread; it does nothing).

#include "player/AudioFilterBase.h"
#include "player/IVelmoraEditor.h"

class Tonedeck;

class PlainPlayerEditor : public AudioFilterEditor, public IVelmoraEditor
{
public:
    static constexpr int kWidth = 800;
    static constexpr int kHeight = 400;

    explicit PlainPlayerEditor(Tonedeck& player);

    Tonedeck& getPlayer() const noexcept { return player; }

    void paint(juce::Graphics& g) override;

    void parameterChanged(int32_t, float) override {}
    void addParameterListener(int32_t, IParameterListener*) override {}
    void removeParameterListener(int32_t, IParameterListener*) override {}
    void showPresetEditor(bool) override {}
    void refresh() override {}
    void showPanel(int32_t) override {}
    void assignationLcdsChanged() override {}
    void showParameterBubble(int32_t, juce::Component*) override {}
    void hideParameterBubble() override {}
    void showMidiBubble(int32_t, juce::Component*, int32_t) override {}
    void resetMidiBubble() override {}
    void toggleAbout(int32_t) override {}
    CVLookAndFeel* getPlayerLookAndFeel() override { return nullptr; }
    void addBrowsable(Browsable*) override {}
    void removeBrowsable(Browsable*) override {}
    void browseFilter(int32_t) override {}
    void activateFilter() override {}

private:
    Tonedeck& player;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PlainPlayerEditor)
};
