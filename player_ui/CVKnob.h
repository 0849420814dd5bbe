#pragma once

// The window's parameter-bound controls: a rotary knob drawn from a 64-frame film strip and
// a vertical slider drawn as one handle on the panel's track. Both send every user change to
// the player, follow every change the player reports (without sending it back), show the
// value bubble on click or after the pointer rests on them for a second, open the MIDI
// assignment bubble on Ctrl-click and bracket each press as a host edit gesture. A gesture
// ends only when one began, so a host never sees an end-edit without its begin-edit.
//
// Message thread only.

#include "player/IVelmoraEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class IVelmoraInstrument;

// The millisecond tick the hover timing reads; tests install a fake one.
using TickSource = std::function<uint32_t()>;

// What the knob and the slider share: the bound parameter and its listener registration,
// the user's changes sent to the player, the press bracketed as a gesture, the bubbles and
// the highlight code.
class CVParameterControl : public juce::Slider, public IParameterListener, public juce::Timer
{
public:
    static constexpr int kTickMs = 100;
    static constexpr uint32_t kRestMs = 1000;

    ~CVParameterControl() override;

    int32_t getParameterIndex() const noexcept { return parameterIndex; }
    int32_t getHighlight() const noexcept { return highlight; }
    void setTickSource(TickSource source) { tick = std::move(source); }

    void highlightChanged(int32_t index, float highlight) override;

    void valueChanged() override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    // Ends the press's gesture, if the press began one (a Ctrl-click begins none).
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;

protected:
    // Neither pointer is owned; both outlive the control.
    CVParameterControl(const juce::String& name, IVelmoraInstrument* player, IVelmoraEditor* editor,
                       int32_t parameterIndex, SliderStyle style);

    // Shows the value bubble once the pointer has rested for kRestMs since it entered.
    void showBubbleAfterRest();

    IVelmoraInstrument* player;
    IVelmoraEditor* editor;
    const int32_t parameterIndex;
    // Set by a press that began a gesture (not by a Ctrl-click).
    bool mouseIsDown = false;
    // The tick the pointer entered at; 0 when no rest bubble is pending.
    uint32_t hoverStart = 0;
    int32_t highlight = -1;

private:
    uint32_t now() const { return tick ? tick() : juce::Time::getMillisecondCounter(); }

    TickSource tick;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CVParameterControl)
};

class CVKnob : public CVParameterControl
{
public:
    static constexpr int kFrames = 64;

    // Neither pointer is owned; both outlive the knob. The strip holds 64 frames stacked
    // vertically; the knob takes one frame's size.
    CVKnob(const juce::String& name, IVelmoraInstrument* player, IVelmoraEditor* editor,
           int32_t parameterIndex, const juce::Image& strip);

    // The pitch wheel returns to its centre when released.
    void setSpringBack(bool on) noexcept { springBack = on; }
    // The strip frame the current value shows: trunc(value x 63).
    int getFrame() const noexcept;

    void parameterChanged(int32_t index, float value) override;
    void hardwarePositionChanged(int32_t, float) override {}

    void mouseUp(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    // Every 100 ms while hovering (rest bubble) or springing back.
    void timerCallback() override;

private:
    juce::Image strip;
    bool springBack = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CVKnob)
};

class CVSlider : public CVParameterControl
{
public:
    static constexpr int kWidth = 34;
    static constexpr int kHeight = 74;
    // The keyboard's physical slider counts as caught within one MIDI step.
    static constexpr float kCatchDistance = 1.0f / 127.0f;

    CVSlider(const juce::String& name, IVelmoraInstrument* player, IVelmoraEditor* editor,
             int32_t parameterIndex);

    bool isOutOfSync() const noexcept { return outOfSync; }
    // The handle's top edge for a value: trunc((1 - value) x travel).
    int handleY(double value) const noexcept;

    void parameterChanged(int32_t index, float value) override;
    void hardwarePositionChanged(int32_t index, float position) override;

    void mouseExit(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void timerCallback() override;

private:
    juce::Image handle;
    juce::Image ghost; // the handle, faded: made when first painted
    bool outOfSync = false;
    float hardwarePosition = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CVSlider)
};
