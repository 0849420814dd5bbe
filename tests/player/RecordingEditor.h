/*
 * Keeps the calls that tests care about in public members, for a test to read once it has driven
 * the player. Parameter changes and browse steps are stored in the order they arrive, while
 * activations and toggles are only counted. Nothing here clears the records, so they build up over
 * the object's life.
 */
#pragma once

// An editor for the player's tests that records what the player tells it (parameter
// changes, filter browsing, options toggles) and ignores the rest. Message thread only.

#include "player/IVelmoraEditor.h"
#include "plugin_filter/AudioFilterBase.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace player_test_support
{
class RecordingEditor : public AudioFilterEditor, public IVelmoraEditor
{
public:
    void parameterChanged(int32_t index, float value) override
    {
        changes.emplace_back(index, value);
    }
    // The argument is dropped: only the number of calls can be checked.
    void toggleAbout(int32_t) override { ++optionToggles; }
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
    // A caller must cope with null here.
    CVLookAndFeel* getPlayerLookAndFeel() override { return nullptr; }
    void addBrowsable(Browsable*) override {}
    void removeBrowsable(Browsable*) override {}
    void browseFilter(int32_t step) override { browseSteps.push_back(step); }
    void activateFilter() override { ++activations; }

    std::vector<std::pair<int32_t, float>> changes;
    std::vector<int32_t> browseSteps;
    int activations = 0;
    int optionToggles = 0;
};
} // namespace player_test_support
