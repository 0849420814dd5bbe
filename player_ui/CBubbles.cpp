#include "player_ui/CBubbles.h"

#include "player/IVelmoraInstrument.h"
#include "player/PlayerParameterNames.h"
#include "player/midi/IMidiManager.h"

namespace
{
juce::String controllerText(int32_t controller)
{
    return controller >= 0 ? juce::String(controller) : juce::String("none");
}
} // namespace

// ---- placement --------------------------------------------------------------------------

void CPlacedBubble::allowSides(int placement)
{
    sides = placement;
    setAllowedPlacement(placement);
}

void CPlacedBubble::pointAt(juce::Component& target)
{
    place(target, kArrowLength);
    // A bubble beside a control at the window's top, pushed down, would lose its arrow and
    // cover what lies beside the control (the preset step buttons' covered the preset name):
    // it goes below the control, its arrow long enough to clear the row of controls there.
    if (!sideArrowMeetsTip() && (sides & below) == 0)
    {
        setAllowedPlacement(below);
        place(target, 2 * kArrowLength);
        setAllowedPlacement(sides);
    }
}

bool CPlacedBubble::sideArrowMeetsTip() const noexcept
{
    if (arrowTip.x >= body.getX() && arrowTip.x < body.getRight())
        return true; // above or below the body: not a side arrow
    const int reach = static_cast<int>(kCorner + arrowHalfBase());
    return arrowTip.y >= body.getY() + reach && arrowTip.y <= body.getBottom() - reach;
}

float CPlacedBubble::arrowHalfBase() const noexcept
{
    return juce::jmin(15.0f, static_cast<float>(body.getWidth()) * 0.2f,
                      static_cast<float>(body.getHeight()) * 0.2f);
}

void CPlacedBubble::place(juce::Component& target, int distance)
{
    setPosition(&target, distance, distance);
    const auto* parent = getParentComponent();
    const auto area = parent != nullptr ? parent->getLocalArea(&target, target.getLocalBounds())
                                        : target.getScreenBounds();
    // Where the library pointed the arrow, by the side it chose.
    const auto b = getBounds();
    juce::Point<int> tip;
    if (b.getX() >= area.getRight())
        tip = {area.getRight(), area.getCentreY()};
    else if (b.getRight() <= area.getX())
        tip = {area.getX(), area.getCentreY()};
    else if (b.getY() >= area.getBottom())
        tip = {area.getCentreX(), area.getBottom()};
    else
        tip = {area.getCentreX(), area.getY()};
    int w = 0, h = 0;
    getContentSize(w, h);
    body = {distance, distance, w, h};
    if (parent != nullptr)
    {
        // The body stays inside the window; the margin around it may not.
        const int x = juce::jlimit(-distance, parent->getWidth() - w - distance, b.getX());
        setTopLeftPosition(x, juce::jmax(0, b.getY()));
    }
    arrowTip = tip - getPosition();
    moved();
    repaint();
}

void CPlacedBubble::paint(juce::Graphics& g)
{
    // The library's bubble draws its arrow only where the tip lies square to a side of the
    // body, between its corners. A control at the window's edge can lie beyond that: the
    // arrow's base then slides along the side as far as it may, and the arrow leans.
    const auto area = body.toFloat().reduced(0.5f);
    const auto tip = arrowTip.toFloat();
    const float half = arrowHalfBase();
    // The base lies on the side that faces the tip, centred on the tip as far as it may.
    const auto along = [&](float low, float high, float at)
    { return juce::jlimit(low + kCorner + half, high - kCorner - half, at); };
    juce::Point<float> from, to;
    bool hasArrow = true;
    if (tip.y < area.getY() || tip.y > area.getBottom())
    {
        const float x = along(area.getX(), area.getRight(), tip.x);
        const float y = tip.y < area.getY() ? area.getY() : area.getBottom();
        from = {x - half, y};
        to = {x + half, y};
    }
    else if (tip.x < area.getX() || tip.x > area.getRight())
    {
        const float y = along(area.getY(), area.getBottom(), tip.y);
        const float x = tip.x < area.getX() ? area.getX() : area.getRight();
        from = {x, y - half};
        to = {x, y + half};
    }
    else
    {
        hasArrow = false;
    }

    juce::Path shape;
    shape.addRoundedRectangle(area, kCorner);
    const auto fill = findColour(backgroundColourId);
    g.setColour(fill);
    g.fillPath(shape);
    g.setColour(findColour(outlineColourId));
    g.strokePath(shape, juce::PathStrokeType(1.0f));
    if (hasArrow)
    {
        juce::Path arrow;
        arrow.addTriangle(from, tip, to);
        g.setColour(fill);
        g.fillPath(arrow);
        // The body's edge under the arrow's base is covered, so body and arrow are one shape.
        g.drawLine({from, to}, 2.0f);
        juce::Path edges;
        edges.startNewSubPath(from);
        edges.lineTo(tip);
        edges.lineTo(to);
        g.setColour(findColour(outlineColourId));
        g.strokePath(edges, juce::PathStrokeType(1.0f));
    }
    g.reduceClipRegion(body);
    g.setOrigin(body.getPosition());
    paintContent(g, body.getWidth(), body.getHeight());
}

// ---- controller field -------------------------------------------------------------------

CCCSelect::CCCSelect(IVelmoraInstrument* p, CVLookAndFeel* lf)
    : CVLcdLabel(lf)
    , player(p)
{
    transparent = true;
    setJustificationType(juce::Justification::centred);
    lookAndFeelChanged();
}

void CCCSelect::mouseDown(const juce::MouseEvent&)
{
    // The manager reports the choice with controllerAssigned, which updates this field.
    player->getMidiManager()->showControllerMenu(parameterIndex, lcdLookAndFeel);
}

// ---- MIDI bubble ------------------------------------------------------------------------

CBubbleMidiSetting::CBubbleMidiSetting(IVelmoraInstrument* p, IVelmoraEditor* e, CVLookAndFeel* lf)
    : player(p)
    , editor(e)
    , parameterCaption("Parameter: ", lf)
    , controllerCaption("Midi CC: ", lf)
    , nameField(lf)
    , controllerField(p, lf)
    , closeButton(lf)
    , lookAndFeel(lf)
{
    allowSides(left | right);
    // The bubble itself takes clicks so its buttons and the controller field work.
    setInterceptsMouseClicks(true, true);
    for (auto* label : {&parameterCaption, &controllerCaption})
        label->setJustificationType(juce::Justification::topRight);
    for (auto* label : {&parameterCaption, &controllerCaption, &nameField})
    {
        label->transparent = true;
        label->lookAndFeelChanged();
    }
    learnButton.lcdLookAndFeel = lf;
    learnButton.getProperties().set("velmora_id", 0);
    closeButton.getProperties().set("velmora_id", 3);
    for (juce::Component* c :
         std::initializer_list<juce::Component*>{&parameterCaption, &controllerCaption, &nameField,
                                                 &controllerField, &learnButton, &closeButton})
        addAndMakeVisible(c);
    learnButton.addListener(this);
    closeButton.addListener(this);
    player->getMidiManager()->addListener(this);
}

CBubbleMidiSetting::~CBubbleMidiSetting()
{
    player->getMidiManager()->removeListener(this);
}

void CBubbleMidiSetting::setParameter(int32_t index)
{
    parameterIndex = index;
    const auto controller =
        index >= 0 ? player->getMidiManager()->getAssignedController(index) : -1;
    nameField.setText(index >= 0 && index < PlayerParameterNames::count
                          ? juce::String(PlayerParameterNames::names[index])
                          : juce::String(),
                      juce::dontSendNotification);
    controllerField.setText(controllerText(controller), juce::dontSendNotification);
    controllerField.setParameterIndex(index);
}

void CBubbleMidiSetting::stopLearning()
{
    learnButton.setToggleState(false, juce::dontSendNotification);
    learnButton.setButtonText("Learn");
}

void CBubbleMidiSetting::buttonClicked(juce::Button* button)
{
    auto* midi = player->getMidiManager();
    if (button == &learnButton)
    {
        if (learnButton.getToggleState())
        {
            stopLearning();
            midi->cancelLearn();
        }
        else
        {
            learnButton.setToggleState(true, juce::dontSendNotification);
            learnButton.setButtonText("Learning ...");
            midi->startLearn(parameterIndex);
        }
    }
    else if (button == &closeButton)
    {
        stopLearning();
        midi->cancelLearn();
        editor->resetMidiBubble();
    }
}

void CBubbleMidiSetting::controllerAssigned(int32_t parameter, int32_t controller)
{
    if (parameter != parameterIndex)
        return;
    controllerField.setText(controllerText(controller), juce::dontSendNotification);
    stopLearning();
    repaint();
}

void CBubbleMidiSetting::getContentSize(int& width, int& height)
{
    width = kWidth;
    height = kHeight;
}

void CBubbleMidiSetting::moved()
{
    const int x = getBody().getX(), y = getBody().getY();
    parameterCaption.setBounds(x + 8, y + 23, 50, 15);
    nameField.setBounds(x + 61, y + 23, 70, 15);
    controllerCaption.setBounds(x + 8, y + 43, 50, 15);
    controllerField.setBounds(x + 61, y + 43, 70, 15);
    learnButton.setBounds(x + 33, y + 68, 60, 15);
    closeButton.setTopRightPosition(x + kWidth - 7, y + 8);
}

// ---- value bubble -----------------------------------------------------------------------

CBubbleParamComponent::CBubbleParamComponent(IVelmoraInstrument* p, IVelmoraEditor* e)
    : player(p)
    , editor(e)
{
    allowSides(left | right);
}

CBubbleParamComponent::~CBubbleParamComponent()
{
    if (parameterIndex >= 0)
        editor->removeParameterListener(parameterIndex, this);
}

void CBubbleParamComponent::setParameter(int32_t index)
{
    if (parameterIndex >= 0)
        editor->removeParameterListener(parameterIndex, this);
    parameterIndex = index;
    if (parameterIndex >= 0)
    {
        editor->addParameterListener(parameterIndex, this);
        parameterChanged(parameterIndex, player->getParameter(parameterIndex));
    }
}

void CBubbleParamComponent::parameterChanged(int32_t index, float value)
{
    if (index != parameterIndex)
        return;
    juce::String name, shown;
    if (index == 26)
    {
        // The general tune spans one semitone either way of 0.5.
        name = "General Tune";
        shown = value > 0.4995f && value < 0.5005f
                    ? juce::String("Tuned")
                    : juce::String::formatted("%+.2f semi-tone", value * 2.0 - 1.0);
    }
    else
    {
        name = player->getParameterLongName(index, false);
        // An engine parameter without a name (engine F's effect slot that holds no effect)
        // would leave a bare number: the control's own name stands in.
        if (name.isEmpty() && index >= 0 && index < PlayerParameterNames::count)
            name = PlayerParameterNames::names[index];
        shown = juce::String::formatted("%.2f", static_cast<double>(value));
    }
    text = name + " \n" + shown;
    juce::AttributedString s;
    s.setJustification(juce::Justification::centredLeft);
    s.append(text, juce::Font(12.0f));
    layout.createLayout(s, 256.0f);
    repaint();
}

void CBubbleParamComponent::getContentSize(int& width, int& height)
{
    width = static_cast<int>(layout.getWidth()) + 26;
    height = static_cast<int>(layout.getHeight()) + 16;
}

void CBubbleParamComponent::paintContent(juce::Graphics& g, int width, int height)
{
    // The tooltip text colour is the scheme's LCD text colour.
    g.setColour(findColour(juce::TooltipWindow::textColourId));
    layout.draw(
        g, juce::Rectangle<float>(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height))
               .withSizeKeepingCentre(layout.getWidth(), layout.getHeight()));
}
