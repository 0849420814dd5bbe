/*
 * Lets tests watch parameter traffic without a sound engine. Both setters append to one list,
 * which keeps the order between the two roads, and then update the map that getParameter() reads.
 * A test can seed the map directly, which leaves no record, and empty the list between steps with
 * takeChanges(). The other methods ignore their arguments and do nothing or return a fixed value.
 */
#pragma once

// A stand-in for the player: it is both the player's face (IVelmoraInstrument) and a
// filter (AudioFilterBase), keeps parameter values in a map and records every change with
// the road it took (through the host, or set directly).

#include "player/IVelmoraInstrument.h"
#include "plugin_filter/AudioFilterBase.h"

#include <map>
#include <vector>

// A pointer to either base reaches the same map and list, and the single getParameter() overrides
// the function of both.
class FakeInstrument : public IVelmoraInstrument, public AudioFilterBase
{
public:
    struct Change
    {
        int32_t index;
        float value;
        // True for setParameterNotifyingHost(), false for setParameter().
        bool notifyingHost;
    };

    // A missing index reads as 0. Values aren't clamped to 0..1, so an octave of -2 is kept as it
    // is.
    std::map<int32_t, float> values;
    std::vector<Change> changes;

    // Swapping with an empty local hands the entries over without copying and leaves the list
    // empty, so a second call right away returns nothing.
    std::vector<Change> takeChanges()
    {
        std::vector<Change> taken;
        taken.swap(changes);
        return taken;
    }

    // Both faces
    float getParameter(int32_t index) override
    {
        // Uses find() because operator[] would insert an entry for each index that is merely read.
        const auto found = values.find(index);
        return found != values.end() ? found->second : 0.0f;
    }

    // IVelmoraInstrument
    IPresetManager* getPresetManager() override { return nullptr; }
    IMidiManager* getMidiManager() override { return nullptr; }
    void beginParameterGesture(int32_t) override {}
    void endParameterGesture(int32_t) override {}
    // Stores any index, without the 200000 limit that setParameter() applies. A repeated value is
    // recorded again.
    void setParameterNotifyingHost(int32_t index, float value) override
    {
        changes.push_back({index, value, true});
        values[index] = value;
    }
    int32_t getNumEngineParameters() override { return 0; }
    int32_t getEngineFlag() override { return 0; }
    juce::String getParameterShortName(int32_t, bool) override { return {}; }
    juce::String getParameterLongName(int32_t, bool) override { return {}; }
    void assignPerformanceParameter(int32_t, int32_t) override {}
    void selectPreset(CVPreset*) override {}
    CVPreset* getCurrentPreset() override { return nullptr; }
    void nextPreset(bool) override {}
    void previousPreset(bool) override {}
    void storeCurrentAsPreset() override {}
    void deleteCurrentPreset() override {}
    void updateCurrentUserPreset() override {}
    void getVoiceMode(int32_t*, bool*) override {}
    void importBank() override {}
    void exportPresetList() override {}
    void saveSnapshot(int32_t, bool) override {}
    void recallSnapshot(int32_t, bool) override {}
    int32_t reservedQuery() override { return 0; }
    int32_t reservedQueryWithArgument(int32_t) override { return 0; }
    void setTempo(double) override {}
    void setLcdColour(int32_t) override {}
    void setPopupOnMouseOver(int32_t) override {}
    void setPopupOnClick(int32_t) override {}
    void setShowAssignments(int32_t) override {}
    int32_t getPopupOnMouseOver() override { return 0; }
    int32_t getPopupOnClick() override { return 0; }
    int32_t getShowAssignments() override { return 0; }
    int32_t getShowAnimation() override { return 0; }
    void setShowAnimation(int32_t) override {}
    bool isFullPlugin() override { return false; }
    void reservedHook() override {}
    int32_t getPerfParamInfo(int32_t) override { return 0; }
    int32_t getPerfParam(int32_t) override { return 0; }
    void setPerfParam(int32_t, int32_t) override {}

    // AudioFilterBase
    void fillInPluginDescription(FilterDescription&) override {}
    void prepareToPlay(double, int32_t) override {}
    void releaseResources() override {}
    void processBlock(const juce::AudioSampleBuffer&, juce::AudioSampleBuffer&, bool,
                      juce::MidiBuffer&) override
    {
    }
    AudioFilterEditor* createEditor() override { return nullptr; }
    // Indexes 0 to 16 are announced, but the map isn't bound by that: tests also use 39.
    int32_t getNumParameters() override { return 17; }
    juce::String getParameterName(int32_t) override { return {}; }
    juce::String getParameterText(int32_t) override { return {}; }
    // With index 11 the value is recorded and stored. With 200011 it is only recorded, so
    // getParameter(200011) still returns 0 and parameter 11 keeps its value.
    void setParameter(int32_t index, float value) override
    {
        changes.push_back({index, value, false});
        // Parameters 200000 + p only reach the editor.
        if (index < 200000)
            values[index] = value;
    }
    int32_t getNumberOfPrograms() override { return 0; }
    int32_t getCurrentProgram() override { return 0; }
    void setCurrentProgram(int32_t) override {}
    juce::String getProgramName(int32_t) override { return {}; }
    void changeProgramName(int32_t, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock&) override {}
    void setStateInformation(const void*, int32_t) override {}
};
