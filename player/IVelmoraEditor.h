#pragma once

// The editor as the player and the widgets see it, and the two interfaces the widgets
// implement. The player reaches the editor through its active editor (a dynamic cast);
// with no editor, or one that does not offer it, the player skips every editor call.
//
// Everything runs on the message thread, except parameterChanged, browseFilter and
// activateFilter, which any thread may call (the editor hands them to the message thread).

#include <cstdint>

namespace juce
{
class Component;
}
class CVLookAndFeel;

// Observer of one player parameter, registered with the editor under its index.
class IParameterListener
{
public:
    // The parameter's new value.
    virtual void parameterChanged(int32_t index, float value) = 0;
    // Where the keyboard's control assigned to the parameter stands, 0 to 1.
    virtual void hardwarePositionChanged(int32_t index, float position) = 0;
    // The host's highlight of the control: -1 none, 0 red, 1 yellow, 2 green, 3 blue.
    virtual void highlightChanged(int32_t index, float highlight) = 0;

protected:
    ~IParameterListener() = default;
};

// An item of the list the keyboard's search knob steps through (parameters 37 and 38).
class Browsable
{
public:
    virtual void setBrowsed(bool on) = 0;
    // Triggers the item as a click would.
    virtual void activate() = 0;

protected:
    ~Browsable() = default;
};

class IVelmoraEditor
{
public:
    // Notification index space: below 100000 a parameter's value; 100000 + p the host's
    // highlight of parameter p; 200000 + p the keyboard position for parameter p.
    static constexpr int32_t highlightIndexOffset = 100000;
    static constexpr int32_t hardwarePositionOffset = 200000;

    // Routes a notification to the listeners of its parameter. Any thread.
    virtual void parameterChanged(int32_t index, float value) = 0;
    // A listener may be registered twice (and is then notified twice).
    virtual void addParameterListener(int32_t index, IParameterListener* listener) = 0;
    // Removes one registration; nothing when absent.
    virtual void removeParameterListener(int32_t index, IParameterListener* listener) = 0;
    // Hiding also commits the current user preset.
    virtual void showPresetEditor(bool show) = 0;
    // Stores the look-and-feel's LCD scheme and recolours the window.
    virtual void refresh() = 0;
    // 0 controls, 1 browser, 2 full; other values do nothing.
    virtual void showPanel(int32_t mode) = 0;
    virtual void assignationLcdsChanged() = 0;
    virtual void showParameterBubble(int32_t index, juce::Component* near) = 0;
    virtual void hideParameterBubble() = 0;
    virtual void showMidiBubble(int32_t index, juce::Component* near, int32_t kind) = 0;
    virtual void resetMidiBubble() = 0;
    // Centres the about page on the editor and flips its visibility.
    virtual void toggleAbout(int32_t ignored) = 0;
    virtual CVLookAndFeel* getPlayerLookAndFeel() = 0;
    virtual void addBrowsable(Browsable* item) = 0;
    // Removes the item's first occurrence; null empties the list.
    virtual void removeBrowsable(Browsable* item) = 0;
    // Moves the browse highlight by step places, wrapping around. Any thread.
    virtual void browseFilter(int32_t step) = 0;
    // Activates the highlighted item. Any thread.
    virtual void activateFilter() = 0;

protected:
    ~IVelmoraEditor() = default;
};
