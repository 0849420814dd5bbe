#pragma once

// The two speech bubbles that float over the window, each pointing at its control: the MIDI
// assignment bubble (which controller drives a parameter: picked from a menu or learnt) and
// the value bubble (a performance parameter's mapped name and value, or the general tune in
// semitones). The editor owns one of each, places them and hides them. A bubble placed
// near the window's top is pushed down inside it; its arrow still meets the control (the
// bubble keeps its own arrow tip for that, the library's being out of reach). When the push
// leaves the control above the reach of a side arrow, the bubble goes below the control.
//
// Message thread only.

#include "player/IVelmoraEditor.h"
#include "player/midi/IMidiManagerListener.h"
#include "player_ui/CVLcdLabel.h"

class IVelmoraInstrument;

// A bubble that keeps its body inside its parent and draws its arrow at its own tip.
class CPlacedBubble : public juce::BubbleComponent
{
public:
    static constexpr int kArrowLength = 10;
    static constexpr float kCorner = 5.0f;

    // The sides the library may place the bubble on (BubblePlacement flags).
    void allowSides(int placement);
    // Places the bubble beside the target (in the parent's coordinates when it has one).
    void pointAt(juce::Component& target);
    juce::Point<int> getArrowTip() const noexcept { return arrowTip; }
    // The body's rectangle in the bubble's coordinates.
    juce::Rectangle<int> getBody() const noexcept { return body; }

    void paint(juce::Graphics& g) override;

private:
    // The library's placement with the body at distance from the bubble's edges.
    void place(juce::Component& target, int distance);
    // Whether the arrow meets its tip square to a side of the body, between the rounded
    // corners (as the library's bubble draws it).
    bool sideArrowMeetsTip() const noexcept;
    // Half the arrow's base, as the library's bubble has it: a fifth of the body, 15 at most.
    float arrowHalfBase() const noexcept;

    int sides = above | below | left | right;
    juce::Point<int> arrowTip;
    juce::Rectangle<int> body;
};

class CCCSelect : public CVLcdLabel
{
public:
    CCCSelect(IVelmoraInstrument* player, CVLookAndFeel* lookAndFeel);

    void setParameterIndex(int32_t index) noexcept { parameterIndex = index; }
    // Opens the MIDI manager's controller menu for the parameter.
    void mouseDown(const juce::MouseEvent& e) override;

private:
    IVelmoraInstrument* player;
    int32_t parameterIndex = -1;
};

class CBubbleMidiSetting : public CPlacedBubble,
                           public IMidiManagerListener,
                           public juce::Button::Listener
{
public:
    static constexpr int kWidth = 130;
    static constexpr int kHeight = 100;

    // None of the pointers is owned; all outlive the bubble.
    CBubbleMidiSetting(IVelmoraInstrument* player, IVelmoraEditor* editor,
                       CVLookAndFeel* lookAndFeel);
    ~CBubbleMidiSetting() override;

    // -1 unbinds (empty name). Keeps the learn button's state.
    void setParameter(int32_t index);
    int32_t getParameter() const noexcept { return parameterIndex; }

    void buttonClicked(juce::Button* button) override;

    void midiActivity() override {}
    void controllerAssigned(int32_t parameter, int32_t controller) override;
    void noteDisplayed(int32_t, bool) override {}
    void assignmentsChanged() override {}

    void getContentSize(int& width, int& height) override;
    void paintContent(juce::Graphics&, int, int) override {}
    void moved() override;
    void resized() override { moved(); }

    CVLcdLabel& getNameField() noexcept { return nameField; }
    CVLcdLabel& getParameterCaption() noexcept { return parameterCaption; }
    CCCSelect& getControllerField() noexcept { return controllerField; }
    CLcdButton& getLearnButton() noexcept { return learnButton; }
    CLcdCloseButton& getCloseButton() noexcept { return closeButton; }

private:
    void stopLearning();

    int32_t parameterIndex = -1;
    IVelmoraInstrument* player;
    IVelmoraEditor* editor;
    CVLcdLabel parameterCaption;
    CVLcdLabel controllerCaption;
    CVLcdLabel nameField;
    CCCSelect controllerField;
    CLcdButton learnButton{"Learn"};
    CLcdCloseButton closeButton;
    CVLookAndFeel* lookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CBubbleMidiSetting)
};

class CBubbleParamComponent : public CPlacedBubble, public IParameterListener
{
public:
    CBubbleParamComponent(IVelmoraInstrument* player, IVelmoraEditor* editor);
    ~CBubbleParamComponent() override;

    // Registers for the index (unregistering from the previous one); -1 binds none.
    void setParameter(int32_t index);
    int32_t getParameter() const noexcept { return parameterIndex; }
    // The two lines shown, joined by " \n".
    const juce::String& getText() const noexcept { return text; }

    void parameterChanged(int32_t index, float value) override;
    void hardwarePositionChanged(int32_t, float) override {}
    void highlightChanged(int32_t, float) override {}

    void getContentSize(int& width, int& height) override;
    void paintContent(juce::Graphics& g, int width, int height) override;

private:
    int32_t parameterIndex = -1;
    IVelmoraInstrument* player;
    IVelmoraEditor* editor;
    juce::String text;
    juce::TextLayout layout;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CBubbleParamComponent)
};
