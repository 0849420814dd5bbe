/*
 * Builds the playing surface at fixed pixel positions: pads, keyboard, knobs, sliders, wheels,
 * octave buttons, logo and the strip of assignment displays. The knobs, sliders and displays are
 * each bound to a parameter index and work with the player and editor themselves. The panel itself
 * handles only the buttons and the octave shift: a click sends a parameter to the player, while
 * the lights and the keyboard follow the shift reported through parameterChanged.
 */
#include "player_ui/CControlPanel.h"

#include "player/IVelmoraInstrument.h"
#include "player/PlayerParameterNames.h"
#include "player_ui/SkinImages.h"

// ---- light button -----------------------------------------------------------------------

CLightButton::CLightButton(const juce::Image& normal, const juce::Image& pressed)
    : juce::ImageButton(juce::String())
    , normalImage(normal)
    , pressedImage(pressed)
{
    // This call gives the button the size of the normal image; the drawing is done by paintButton
    // from the stored images.
    setImages(true, false, true, normal, 1.0f, {}, {}, 1.0f, {}, pressed, 1.0f, {});
}

// Yellow, orange and red for levels 0, 1 and 2; a level outside that range takes the nearest.
juce::Colour CLightButton::lightColour(int32_t level)
{
    static const juce::Colour colours[3] = {juce::Colour(255, 255, 0), juce::Colour(255, 150, 0),
                                            juce::Colour(255, 0, 0)};
    return colours[juce::jlimit(0, 2, static_cast<int>(level))];
}

void CLightButton::setLight(bool on, int32_t newLevel)
{
    lit = on;
    level = juce::jlimit(0, 2, static_cast<int>(newLevel));
    repaint();
}

void CLightButton::paintButton(juce::Graphics& g, bool, bool isButtonDown)
{
    // The light is painted before the image, so it shows only where the image lets it through.
    if (lit)
    {
        g.setColour(lightColour(level));
        g.fillRect(4, 3, 24, 9);
    }
    const auto& image = isButtonDown ? pressedImage : normalImage;
    if (image.isValid())
        g.drawImageAt(image, 0, 0);
}

// ---- control panel ----------------------------------------------------------------------

namespace
{
// The constructor reads the table by position, entries 0 to 10 as knobs and 11 and 12 as wheels,
// so a new entry also means changing its loop bounds.
struct KnobPlace
{
    int32_t parameter;
    int x, y;
};
// Knobs 0 to 10, then the pitch and modulation wheels.
constexpr KnobPlace kKnobs[] = {{0, 55, 61},  {1, 131, 61}, {2, 173, 61},  {3, 235, 61},
                                {4, 276, 61}, {5, 349, 61}, {6, 391, 61},  {7, 434, 61},
                                {8, 477, 61}, {9, 550, 61}, {10, 593, 61}, {16, 48, 198},
                                {15, 86, 198}};
// Slider k drives parameter 11 + k, so these four places belong to parameters 11 to 14.
constexpr int kSliderX[] = {659, 684, 707, 731};
constexpr int kSliderY = 55;
constexpr int kLcdX[] = {161, 323, 489, 649};

juce::Image knobStrip(int32_t parameter)
{
    switch (parameter)
    {
    case 0:
        return SKIN_IMAGE(knob_level);
    case 1:
        return SKIN_IMAGE(knob_cutoff);
    case 2:
        return SKIN_IMAGE(knob_resonance);
    case 3:
        return SKIN_IMAGE(knob_lfo_rate);
    case 4:
        return SKIN_IMAGE(knob_lfo_amount);
    case 5:
        return SKIN_IMAGE(knob_param1);
    case 6:
        return SKIN_IMAGE(knob_param2);
    case 7:
        return SKIN_IMAGE(knob_param3);
    case 8:
        return SKIN_IMAGE(knob_param4);
    case 9:
        return SKIN_IMAGE(knob_chorus);
    case 10:
        return SKIN_IMAGE(knob_delay);
    case 15:
        return SKIN_IMAGE(wheel_mod);
    // Parameter 16 comes here, and so would an index without a case of its own: a new knob needs
    // one or it wears the pitch wheel's picture.
    default:
        return SKIN_IMAGE(wheel_pitch);
    }
}
} // namespace

CControlPanel::CControlPanel(IVelmoraInstrument* p, IVelmoraEditor* e, CVLookAndFeel* lf)
    : player(p)
    , editor(e)
    , lookAndFeel(lf)
{
    // Children added later lie in front. The pads' area spans the knobs' places, so the pads go in
    // first; otherwise they would cover the knobs and take their clicks.
    padPanel = std::make_unique<CPadPanel>(player, editor);
    padPanel->setBounds(0, 0, 700, 150);
    addAndMakeVisible(*padPanel);

    keyboard = std::make_unique<CKeyboard>(player, editor);
    keyboard->setBounds(133, 163, 624, 170);
    addAndMakeVisible(*keyboard);

    octaveDown =
        std::make_unique<CLightButton>(SKIN_IMAGE(octave_down), SKIN_IMAGE(octave_down_pressed));
    octaveDown->setBounds(42, 118, 37, 21);
    addAndMakeVisible(*octaveDown);
    octaveUp = std::make_unique<CLightButton>(SKIN_IMAGE(octave_up), SKIN_IMAGE(octave_up_pressed));
    octaveUp->setBounds(77, 118, 37, 21);
    addAndMakeVisible(*octaveUp);
    octaveDown->addListener(this);
    octaveUp->addListener(this);

    logo = std::make_unique<juce::ImageButton>();
    const auto logoImage = SKIN_IMAGE(keyboard_logo);
    // The logo is drawn at half opacity with a faint white tint under the mouse and at full
    // opacity otherwise. The call also sizes the button, which is why only its position is set
    // afterwards.
    logo->setImages(true, false, true, logoImage, 1.0f, {}, logoImage, 0.5f,
                    juce::Colours::white.withAlpha(static_cast<juce::uint8>(0x20)), logoImage, 1.0f,
                    {});
    logo->setTopLeftPosition(542, 114);
    addAndMakeVisible(*logo);
    logo->addListener(this);

    // The index is not checked, so a parameter given a control here must have an entry in the name
    // table.
    auto name = [](int32_t parameter)
    { return juce::String(PlayerParameterNames::names[parameter]); };
    for (int k = 0; k < 11; ++k)
    {
        const auto& place = kKnobs[k];
        knobs.push_back(std::make_unique<CVKnob>(name(place.parameter), player, editor,
                                                 place.parameter, knobStrip(place.parameter)));
        knobs.back()->setTopLeftPosition(place.x, place.y);
        addAndMakeVisible(*knobs.back());
    }
    for (int k = 0; k < 4; ++k)
    {
        const int32_t parameter = 11 + k;
        sliders.push_back(std::make_unique<CVSlider>(name(parameter), player, editor, parameter));
        sliders.back()->setBounds(kSliderX[k], kSliderY, CVSlider::kWidth, CVSlider::kHeight);
        addAndMakeVisible(*sliders.back());
    }
    // The wheels join the same vector as the knobs, so getKnob finds them too.
    for (int k = 11; k < 13; ++k)
    {
        const auto& place = kKnobs[k];
        knobs.push_back(std::make_unique<CVKnob>(name(place.parameter), player, editor,
                                                 place.parameter, knobStrip(place.parameter)));
        knobs.back()->setTopLeftPosition(place.x, place.y);
        if (place.parameter == kPitchWheel)
            knobs.back()->setSpringBack(true);
        addAndMakeVisible(*knobs.back());
    }
    lcdBackdrop = CPanel::createAssignmentBackdrop();
    lcdBackdrop->setBounds(129, kBackdropY, 619, 19);
    addAndMakeVisible(*lcdBackdrop);
    // The displays show parameters 5 to 8, the same ones that the knobs with the param1 to param4
    // strips drive. They are added after the backdrop so that they lie on top of it.
    for (int k = 0; k < 4; ++k)
    {
        paramLcds[k] = std::make_unique<CParamLCD>(player, editor, 5 + k, lookAndFeel);
        paramLcds[k]->setBounds(kLcdX[k], kBackdropY + kLcdInBackdrop, 89, 12);
        addAndMakeVisible(*paramLcds[k]);
    }

    editor->addParameterListener(kOctaveShift, this);
    // Brings the lights and the keyboard to the current shift without waiting for a change. It
    // uses both octave buttons and the keyboard, so it must come after they are made.
    parameterChanged(kOctaveShift, player->getParameter(kOctaveShift));
}

CControlPanel::~CControlPanel()
{
    // The editor must still exist here; unregistering keeps it from calling a panel that is gone.
    editor->removeParameterListener(kOctaveShift, this);
    removeAllChildren();
}

// Null when no knob or wheel has the parameter, as for 11 to 14, which are sliders. The panel
// keeps ownership of the result.
CVKnob* CControlPanel::getKnob(int32_t parameter) const
{
    for (const auto& knob : knobs)
        if (knob->getParameterIndex() == parameter)
            return knob.get();
    return nullptr;
}

CVSlider* CControlPanel::getSlider(int32_t parameter) const
{
    for (const auto& slider : sliders)
        if (slider->getParameterIndex() == parameter)
            return slider.get();
    return nullptr;
}

void CControlPanel::showAssignationLcds(bool show)
{
    // The displays are children of the panel, not of the backdrop, so hiding the backdrop alone
    // would leave them showing.
    lcdBackdrop->setVisible(show);
    for (auto& lcd : paramLcds)
        lcd->setVisible(show);
}

void CControlPanel::parameterChanged(int32_t index, float value)
{
    if (index != kOctaveShift)
        return;
    // The cast cuts towards zero. A shift of 2 lights the up button at level 1 (orange), -3 lights
    // the down button at level -1 + 3 = 2 (red), and 0 puts both out. Larger shifts stay red, as
    // setLight limits the level.
    const auto k = static_cast<int32_t>(value);
    if (value > 0.0f)
        octaveUp->setLight(true, k - 1);
    else
        octaveUp->setLight(false, 0);
    if (value < 0.0f)
        octaveDown->setLight(true, -1 - k);
    else
        octaveDown->setLight(false, 0);
    keyboard->setOctaveShift(k);
}

void CControlPanel::buttonClicked(juce::Button* button)
{
    // The lights are left alone here: they change when the player's new shift arrives in
    // parameterChanged, so they show the same state whether the change came from a click or from
    // elsewhere.
    if (button == octaveUp.get())
        player->setParameterNotifyingHost(kOctaveUp, 1.0f);
    else if (button == octaveDown.get())
        player->setParameterNotifyingHost(kOctaveDown, 1.0f);
    else if (button == logo.get())
        editor->toggleAbout(0);
}
