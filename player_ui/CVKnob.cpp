#include "player_ui/CVKnob.h"

#include "player/IVelmoraInstrument.h"
#include "player_ui/CVLookAndFeel.h"
#include "player_ui/SkinImages.h"

#include <cmath>

namespace
{
// Strictly less than one MIDI step apart. Positions are 7-bit values carried as floats, so
// a distance of exactly one step may come out a rounding error short of 1/127: it still
// counts as a step.
bool withinOneStep(double a, double b)
{
    return std::abs(a - b) < CVSlider::kCatchDistance - 1.0e-6;
}
} // namespace

// ---- shared ------------------------------------------------------------------------------

CVParameterControl::CVParameterControl(const juce::String& name, IVelmoraInstrument* p,
                                       IVelmoraEditor* e, int32_t index, SliderStyle style)
    : juce::Slider(name)
    , player(p)
    , editor(e)
    , parameterIndex(index)
{
    setSliderStyle(style);
    setTextBoxStyle(juce::Slider::NoTextBox, true, 0, 0);
    setRange(0.0, 1.0, 0.001);
    setValue(player->getParameter(parameterIndex), juce::dontSendNotification);
    // The editor only stores the listener here; it calls back from the message loop later.
    editor->addParameterListener(parameterIndex, this);
}

CVParameterControl::~CVParameterControl()
{
    stopTimer();
    editor->removeParameterListener(parameterIndex, this);
}

void CVParameterControl::highlightChanged(int32_t index, float value)
{
    if (index != parameterIndex)
        return;
    const auto code = static_cast<int32_t>(value);
    if (code != highlight)
    {
        highlight = code;
        repaint();
    }
}

void CVParameterControl::valueChanged()
{
    player->setParameterNotifyingHost(parameterIndex, static_cast<float>(getValue()));
}

void CVParameterControl::mouseDown(const juce::MouseEvent& e)
{
    if (e.mods.isCtrlDown())
    {
        editor->showMidiBubble(parameterIndex, this, -1);
        return;
    }
    mouseIsDown = true;
    if (player->getPopupOnClick() != 0)
        editor->showParameterBubble(parameterIndex, this);
    player->beginParameterGesture(parameterIndex);
    juce::Slider::mouseDown(e);
}

void CVParameterControl::mouseDrag(const juce::MouseEvent& e)
{
    // A Ctrl-click started no drag: the control must not jump from a stale start.
    if (mouseIsDown)
        juce::Slider::mouseDrag(e);
}

void CVParameterControl::mouseUp(const juce::MouseEvent& e)
{
    editor->hideParameterBubble();
    // A Ctrl-click began no gesture, so it ends none.
    if (!mouseIsDown)
        return;
    mouseIsDown = false;
    juce::Slider::mouseUp(e);
    player->endParameterGesture(parameterIndex);
}

void CVParameterControl::mouseEnter(const juce::MouseEvent& e)
{
    juce::Slider::mouseEnter(e);
    if (player->getPopupOnMouseOver() != 0)
    {
        // 0 means "none pending", so a tick of exactly 0 counts as 1.
        hoverStart = juce::jmax(1u, now());
        startTimer(kTickMs);
    }
}

void CVParameterControl::mouseExit(const juce::MouseEvent& e)
{
    juce::Slider::mouseExit(e);
    hoverStart = 0;
    editor->hideParameterBubble();
}

void CVParameterControl::showBubbleAfterRest()
{
    if (hoverStart != 0 && static_cast<uint32_t>(now() - hoverStart) > kRestMs)
    {
        editor->showParameterBubble(parameterIndex, this);
        hoverStart = 0;
    }
}

// ---- knob -------------------------------------------------------------------------------

CVKnob::CVKnob(const juce::String& name, IVelmoraInstrument* p, IVelmoraEditor* e, int32_t index,
               const juce::Image& filmStrip)
    : CVParameterControl(name, p, e, index, RotaryVerticalDrag)
    , strip(filmStrip)
{
    if (strip.isValid())
        setSize(strip.getWidth(), strip.getHeight() / kFrames);
}

int CVKnob::getFrame() const noexcept
{
    return juce::jlimit(0, kFrames - 1, static_cast<int>(getValue() * (kFrames - 1)));
}

void CVKnob::parameterChanged(int32_t, float value)
{
    // Not sent back: the player already holds it.
    setValue(value, juce::dontSendNotification);
    repaint();
}

void CVKnob::mouseUp(const juce::MouseEvent& e)
{
    CVParameterControl::mouseUp(e);
    // The spring's steps run from the message loop, after this release.
    if (springBack)
        startTimer(kTickMs);
}

void CVKnob::timerCallback()
{
    showBubbleAfterRest();
    if (!springBack)
    {
        // Nothing left to wait for once the bubble is shown or the pointer has left.
        if (hoverStart == 0)
            stopTimer();
        return;
    }
    if (mouseIsDown)
    {
        stopTimer();
        return;
    }
    double v = getValue();
    v -= (v - 0.5) * 0.5;
    if (std::abs(v - 0.5) < 0.05)
        v = 0.5;
    // Each step reaches the player through valueChanged, as a drag's would.
    setValue(v, juce::sendNotificationSync);
    if (v == 0.5)
        stopTimer();
}

void CVKnob::paint(juce::Graphics& g)
{
    if (!strip.isValid())
        return;
    const int frameHeight = strip.getHeight() / kFrames;
    g.drawImage(strip, 0, 0, strip.getWidth(), frameHeight, 0, getFrame() * frameHeight,
                strip.getWidth(), frameHeight);
    if (highlight != -1)
        editor->getPlayerLookAndFeel()->drawFrame(
            g, highlight, 0, 0, juce::jmin(getWidth() - 1, getHeight() - 1), getHeight() - 1);
}

// ---- slider -----------------------------------------------------------------------------

CVSlider::CVSlider(const juce::String& name, IVelmoraInstrument* p, IVelmoraEditor* e,
                   int32_t index)
    : CVParameterControl(name, p, e, index, LinearVertical)
    , handle(SKIN_IMAGE(slider_handle))
{
}

int CVSlider::handleY(double value) const noexcept
{
    const int travel = getHeight() - (handle.isValid() ? handle.getHeight() : 0);
    return static_cast<int>((1.0 - value) * travel);
}

void CVSlider::parameterChanged(int32_t, float value)
{
    if (outOfSync && withinOneStep(getValue(), hardwarePosition))
        outOfSync = false;
    setValue(value, juce::dontSendNotification);
    repaint();
}

void CVSlider::hardwarePositionChanged(int32_t, float position)
{
    hardwarePosition = position;
    outOfSync = !withinOneStep(getValue(), position);
    repaint();
}

void CVSlider::mouseExit(const juce::MouseEvent& e)
{
    // Nothing else runs on the slider's timer.
    stopTimer();
    CVParameterControl::mouseExit(e);
}

void CVSlider::timerCallback()
{
    showBubbleAfterRest();
}

void CVSlider::paint(juce::Graphics& g)
{
    if (!handle.isValid())
        return;
    g.drawImageAt(handle, 0, handleY(getValue()));
    if (outOfSync)
    {
        // Made when first shown, so that building the slider decodes no image.
        if (!ghost.isValid())
        {
            ghost = handle.createCopy();
            ghost.multiplyAllAlphas(0.35f);
        }
        g.drawImageAt(ghost, 0, handleY(hardwarePosition));
    }
    if (highlight != -1)
        editor->getPlayerLookAndFeel()->drawFrame(g, highlight, 2, 0, getWidth() - 13,
                                                  getHeight() - 1);
}
