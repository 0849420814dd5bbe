/*
 * Stands in for the player behind the window: the widgets talk to FakePlayer through the
 * instrument interface and get its MIDI manager from there. Results are kept in public fields, so
 * a test sets them up before driving a widget and reads them afterwards. Preset commands leave a
 * word in a call log, preferences are stored and read back, and the remaining calls do nothing or
 * give fixed neutral answers. No listener is notified from here.
 */
#pragma once

// A player face for the window's tests: records what the widgets ask of it, keeps the
// user-interface preferences, and offers a MIDI manager whose channel menu answers what the
// test scripts.

#include "player/IVelmoraInstrument.h"
#include "player/midi/IMidiManager.h"
#include "player/midi/IMidiManagerListener.h"

#include <juce_core/juce_core.h>

#include <vector>

class FakeMidiManager : public IMidiManager
{
public:
    // Kept as given, without a check for duplicates: a listener added twice is listed twice, and
    // one removal takes out both entries.
    void addListener(IMidiManagerListener* l) override { listeners.push_back(l); }
    void removeListener(IMidiManagerListener* l) override
    {
        listeners.erase(std::remove(listeners.begin(), listeners.end(), l), listeners.end());
    }
    void setMidiChannel(int32_t c) override { channel = c; }
    int32_t getMidiChannel() override { return channel; }
    // The scripted menu: -1 dismissed, otherwise the channel chosen (0 = "All").
    int32_t showChannelMenu() override
    {
        // The script is not used up: nextChoice answers each later call too until the test changes
        // it. With channel at 3, a choice of -1 returns 3, while 0 stores and returns 0.
        if (nextChoice >= 0)
            channel = nextChoice;
        return channel;
    }
    void assignController(int32_t, int32_t) override {}
    void removeAssignment(int32_t) override {}
    int32_t getAssignedController(int32_t) override { return -1; }
    void startLearn(int32_t) override {}
    void cancelLearn() override {}
    void showControllerMenu(int32_t, juce::LookAndFeel*) override {}
    void playNote(int32_t, bool) override {}
    double getClockTempo() override { return 0.0; }

    std::vector<IMidiManagerListener*> listeners;
    int32_t channel = 0;
    int32_t nextChoice = -1;
};

class FakePlayer : public IVelmoraInstrument
{
public:
    // Null, so code driven by this fake has to manage without a preset manager.
    IPresetManager* getPresetManager() override { return nullptr; }
    // Points into this object: the manager lives exactly as long as the FakePlayer, and the caller
    // must not delete it.
    IMidiManager* getMidiManager() override { return &midi; }
    void beginParameterGesture(int32_t) override {}
    void endParameterGesture(int32_t) override {}
    void setParameterNotifyingHost(int32_t, float) override {}
    float getParameter(int32_t) override { return 0.0f; }
    int32_t getNumEngineParameters() override { return 0; }
    int32_t getEngineFlag() override { return 0; }
    juce::String getParameterShortName(int32_t, bool) override { return {}; }
    juce::String getParameterLongName(int32_t, bool) override { return {}; }
    void assignPerformanceParameter(int32_t, int32_t) override {}
    void selectPreset(CVPreset*) override {}
    CVPreset* getCurrentPreset() override { return nullptr; }
    // The log keeps the order of the calls and their repeats, but not the bool argument.
    void nextPreset(bool) override { calls.add("next"); }
    void previousPreset(bool) override { calls.add("previous"); }
    void storeCurrentAsPreset() override { calls.add("store"); }
    void deleteCurrentPreset() override { calls.add("delete"); }
    void updateCurrentUserPreset() override { calls.add("update"); }
    void getVoiceMode(int32_t*, bool*) override {}
    void importBank() override { calls.add("import"); }
    void exportPresetList() override { calls.add("export"); }
    void saveSnapshot(int32_t, bool) override {}
    void recallSnapshot(int32_t, bool) override {}
    int32_t reservedQuery() override { return 0; }
    int32_t reservedQueryWithArgument(int32_t) override { return 0; }
    void setTempo(double) override {}
    // Stored without a range check; tests read it from the lcd field.
    void setLcdColour(int32_t index) override { lcd = index; }
    void setPopupOnMouseOver(int32_t v) override { over = v; }
    void setPopupOnClick(int32_t v) override { clic = v; }
    void setShowAssignments(int32_t v) override { assign = v; }
    int32_t getPopupOnMouseOver() override { return over; }
    int32_t getPopupOnClick() override { return clic; }
    int32_t getShowAssignments() override { return assign; }
    int32_t getShowAnimation() override { return anim; }
    void setShowAnimation(int32_t v) override { anim = v; }
    bool isFullPlugin() override { return false; }
    void reservedHook() override {}
    int32_t getPerfParamInfo(int32_t) override { return 0; }
    int32_t getPerfParam(int32_t) override { return 0; }
    void setPerfParam(int32_t, int32_t) override {}

    FakeMidiManager midi;
    juce::StringArray calls;
    // The starting preferences: both popups and the assignments at 1, the animation at 0.
    int32_t lcd = 0, over = 1, clic = 1, assign = 1, anim = 0;
};
