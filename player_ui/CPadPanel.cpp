/*
 * Implements the snapshot pads, the panel that places them and the parameter name displays. A pad
 * listens to its recall parameter through the editor, which drives its lamp and highlight frame,
 * and sends clicks to the player or the editor according to the modifiers. The displays are
 * independent of the pads: they cache a name from the player and read it again when the preset
 * manager reports a change.
 */
#include "player_ui/CPadPanel.h"

#include "player/IVelmoraInstrument.h"
#include "player/presets/IPresetManager.h"
#include "player_ui/SkinImages.h"

namespace
{
const juce::Colour kLedLit(232, 243, 255);
const juce::Colour kLedDark(76, 81, 95);
const juce::Rectangle<int> kLedStrip(9, 4, 17, 7);
constexpr int kPadX[CPadPanel::kPads] = {235, 272, 307, 342, 377, 412, 446, 481};
constexpr int kPadY = 118;
} // namespace

// ---- pad --------------------------------------------------------------------------------

CPadButton::CPadButton(IVelmoraInstrument* p, IVelmoraEditor* e, int32_t index)
    : juce::ImageButton(juce::String())
    , player(p)
    , editor(e)
    , parameter(index)
{
    editor->addParameterListener(parameter, this);
    // The pad is its own click listener, so buttonClicked() below handles its clicks.
    addListener(this);
}

CPadButton::~CPadButton()
{
    editor->removeParameterListener(parameter, this);
}

void CPadButton::parameterChanged(int32_t, float value)
{
    const bool on = value > 0.5f;
    if (on != lit)
    {
        lit = on;
        repaint();
    }
}

void CPadButton::highlightChanged(int32_t index, float value)
{
    if (index != parameter)
        return;
    const auto code = static_cast<int32_t>(value);
    if (code != highlight)
    {
        highlight = code;
        repaint();
    }
}

// JUCE calls clicked() before the button listeners, so buttonClicked(), which gets no modifiers,
// finds those of the same click here.
void CPadButton::clicked(const juce::ModifierKeys& modifiers)
{
    clickModifiers = modifiers;
}

void CPadButton::buttonClicked(juce::Button*)
{
    const bool ctrl = clickModifiers.isCtrlDown();
    const bool shift = clickModifiers.isShiftDown();
    // Ctrl is tested first, so Ctrl+Shift opens the bubble and saves nothing. For the pad with
    // parameter 20: a click recalls 20, Shift saves snapshot 20 - 18 = 2, Ctrl assigns 20 and
    // Ctrl+Shift assigns 20 + 9 = 29.
    if (ctrl)
        editor->showMidiBubble(shift ? parameter + kSaveOffset : parameter, this, -1);
    else if (shift)
        player->saveSnapshot(parameter - kFirstRecallParameter, false);
    else
        player->setParameterNotifyingHost(parameter, 1.0f);
}

void CPadButton::paintButton(juce::Graphics& g, bool isMouseOver, bool isButtonDown)
{
    // The lamp goes under the image and shows only where the image is see-through, so it must be
    // painted first.
    g.setColour(lit ? kLedLit : kLedDark);
    g.fillRect(kLedStrip);
    juce::ImageButton::paintButton(g, isMouseOver, isButtonDown);
    // Other codes, such as the initial -1, draw no frame.
    if (highlight >= 0 && highlight <= 3)
    {
        g.setColour(editor->getPlayerLookAndFeel()->frameColour(highlight));
        g.drawRect(0, 0, getWidth() - 1, getHeight() - 1, 1);
    }
}

// ---- pad panel --------------------------------------------------------------------------

CPadPanel::CPadPanel(IVelmoraInstrument* player, IVelmoraEditor* editor)
{
    const juce::Image normal[kPads] = {SKIN_IMAGE(pad0), SKIN_IMAGE(pad1), SKIN_IMAGE(pad2),
                                       SKIN_IMAGE(pad3), SKIN_IMAGE(pad4), SKIN_IMAGE(pad5),
                                       SKIN_IMAGE(pad6), SKIN_IMAGE(pad7)};
    const juce::Image down[kPads] = {
        SKIN_IMAGE(pad0_down), SKIN_IMAGE(pad1_down), SKIN_IMAGE(pad2_down), SKIN_IMAGE(pad3_down),
        SKIN_IMAGE(pad4_down), SKIN_IMAGE(pad5_down), SKIN_IMAGE(pad6_down), SKIN_IMAGE(pad7_down)};
    for (int k = 0; k < kPads; ++k)
    {
        pads[k] =
            std::make_unique<CPadButton>(player, editor, CPadButton::kFirstRecallParameter + k);
        // The first flag sizes the pad to its normal image, so only the position is set below.
        // With no hover image, JUCE falls back to the normal one.
        pads[k]->setImages(true, true, true, normal[k], 1.0f, {}, {}, 1.0f, {}, down[k], 1.0f, {});
        pads[k]->setTopLeftPosition(kPadX[k], kPadY);
        addAndMakeVisible(*pads[k]);
    }
}

// ---- parameter display ------------------------------------------------------------------

CParamLCD::CParamLCD(IVelmoraInstrument* p, IVelmoraEditor* e, int32_t index, CVLookAndFeel* lf)
    : player(p)
    , editor(e)
    , lookAndFeel(lf)
    , performanceIndex(index)
{
    setInterceptsMouseClicks(false, false);
    if (auto* presets = player->getPresetManager())
        presets->addListener(this);
    // Gives the display its first text, before any preset notification arrives.
    refresh();
}

CParamLCD::~CParamLCD()
{
    if (auto* presets = player->getPresetManager())
        presets->removeListener(this);
}

void CParamLCD::refresh()
{
    text = player->getParameterLongName(performanceIndex, false);
}

void CParamLCD::presetManagerChanged(int code, int, int, CVPreset*)
{
    // Only code 3 makes the display read its name again.
    if (code != 3)
        return;
    refresh();
    repaint();
}

void CParamLCD::paint(juce::Graphics& g)
{
    g.setColour(juce::Colours::white.withAlpha(0.8f));
    g.setFont(juce::Font(12.0f));
    g.drawText(text, getLocalBounds(), juce::Justification::topLeft, true);
}
