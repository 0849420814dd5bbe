#pragma once

// The player's own face, used by the editor, the panels, the MIDI manager and the keyboard
// mapper. They hold it, never own it; the player outlives them all.
//
// Operations that depend on an engine forward to the player's current engine proxy and
// answer 0, false or an empty text while no engine is current. Everything runs on the
// message thread unless its line says otherwise.

#include <juce_core/juce_core.h>

#include <cstdint>

class IPresetManager;
class IMidiManager;
class CVPreset;

class IVelmoraInstrument
{
public:
    virtual IPresetManager* getPresetManager() = 0;
    virtual IMidiManager* getMidiManager() = 0;

    // Forwarded to the host side when one is attached; nothing otherwise.
    virtual void beginParameterGesture(int32_t index) = 0;
    virtual void endParameterGesture(int32_t index) = 0;

    // Once the player is initialised, changes of parameters 0 to 16 go through the host
    // (which sets them back); everything else is set directly. Any thread.
    virtual void setParameterNotifyingHost(int32_t index, float value) = 0;
    // The player parameter's value (the filter's getParameter). Any thread.
    virtual float getParameter(int32_t index) = 0;

    virtual int32_t getNumEngineParameters() = 0;
    virtual int32_t getEngineFlag() = 0;
    // direct: index is an engine parameter; otherwise a performance parameter 0 to 16,
    // named after the engine parameter it is mapped to ("none" when unmapped).
    virtual juce::String getParameterShortName(int32_t index, bool direct) = 0;
    virtual juce::String getParameterLongName(int32_t index, bool direct) = 0;
    virtual void assignPerformanceParameter(int32_t performanceIndex, int32_t engineParameter) = 0;

    virtual void selectPreset(CVPreset* preset) = 0;
    virtual CVPreset* getCurrentPreset() = 0;
    virtual void nextPreset(bool asynchronous) = 0;
    virtual void previousPreset(bool asynchronous) = 0;
    virtual void storeCurrentAsPreset() = 0;
    virtual void deleteCurrentPreset() = 0;
    virtual void updateCurrentUserPreset() = 0;

    // Both outputs are left untouched while no engine is current.
    virtual void getVoiceMode(int32_t* voiceCount, bool* unison) = 0;

    virtual void importBank() = 0;
    virtual void exportPresetList() = 0;

    // slot 0 to 7; asynchronous posts the request to the message thread.
    virtual void saveSnapshot(int32_t slot, bool asynchronous) = 0;
    virtual void recallSnapshot(int32_t slot, bool asynchronous) = 0;

    virtual int32_t reservedQuery() = 0;
    virtual int32_t reservedQueryWithArgument(int32_t argument) = 0;

    // The tempo the engines are told through the engine host callback, in beats per minute.
    virtual void setTempo(double beatsPerMinute) = 0;

    // User-interface preferences; the setters only store ("plugin.prefs" is written at
    // teardown).
    virtual void setLcdColour(int32_t index) = 0;
    virtual void setPopupOnMouseOver(int32_t value) = 0;
    virtual void setPopupOnClick(int32_t value) = 0;
    virtual void setShowAssignments(int32_t value) = 0;
    virtual int32_t getPopupOnMouseOver() = 0;
    virtual int32_t getPopupOnClick() = 0;
    virtual int32_t getShowAssignments() = 0;
    virtual int32_t getShowAnimation() = 0;
    virtual void setShowAnimation(int32_t value) = 0;

    virtual bool isFullPlugin() = 0;
    virtual void reservedHook() = 0;

    // The current engine's performance settings (types 1 to 5).
    virtual int32_t getPerfParamInfo(int32_t type) = 0;
    virtual int32_t getPerfParam(int32_t type) = 0;
    virtual void setPerfParam(int32_t type, int32_t value) = 0;

protected:
    // Not deleted through this face: the player is owned by its host side.
    ~IVelmoraInstrument() = default;
};
