/*
 * Turns a table of rectangles into clickable areas over a picture, and clicks on them into ids
 * sent as action messages. The constructor makes one button per row in table order, so resized()
 * can pair button and row by index. A click on a control stores it as the selected one; a click on
 * Shift flips its state and clicks the stored control again, so both paths end in announcedId().
 */
#include "keyboard/ui/KbdCtrlPicker.h"

namespace
{
constexpr const char* shiftText = "Shift";
}

// The table is kept as a pointer, so it must outlive the picker.
KbdCtrlPicker::KbdCtrlPicker(const ButtonSpec* specs, int numSpecs, juce::Image image)
    : table(specs)
    , picture(std::move(image))
{
    for (int i = 0; i < numSpecs; ++i)
    {
        const auto& spec = specs[i];
        auto button = std::make_unique<KvxCtrlPickerButton>(spec.tooltip);
        button->setTooltip(spec.tooltip);
        button->setButtonText(spec.text);
        button->setConnectedEdges(juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight |
                                  juce::Button::ConnectedOnTop | juce::Button::ConnectedOnBottom);
        // Shift stays out of the radio group, as picking a control would otherwise switch it off.
        if (juce::String(spec.text) == shiftText)
            shift = button.get();
        else
            button->setRadioGroupId(controlRadioGroup);
        button->addListener(this);
        addAndMakeVisible(*button);
        buttons.push_back(std::move(button));
    }
    // Comes after the loop because a change of size calls resized(), which places just the buttons
    // already made.
    setSize(pictureWidth, pictureHeight);
}

KbdCtrlPicker::~KbdCtrlPicker()
{
    for (auto& button : buttons)
        button->removeListener(this);
}

KvxCtrlPickerButton* KbdCtrlPicker::getButton(int index) const
{
    return index >= 0 && index < getNumButtons() ? buttons[static_cast<size_t>(index)].get()
                                                 : nullptr;
}

KvxCtrlPickerButton* KbdCtrlPicker::findButtonByTooltip(const juce::String& tooltip) const
{
    for (const auto& button : buttons)
        if (button->getTooltip() == tooltip)
            return button.get();
    return nullptr;
}

void KbdCtrlPicker::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colours::white);
    if (picture.isValid())
        g.drawImage(picture, 0, 0, pictureWidth, pictureHeight, 0, 0, picture.getWidth(),
                    picture.getHeight());
}

void KbdCtrlPicker::resized()
{
    for (size_t i = 0; i < buttons.size(); ++i)
    {
        const auto& spec = table[i];
        buttons[i]->setBounds(spec.x, spec.y, spec.width, spec.height);
    }
}

juce::String KbdCtrlPicker::announcedId(const juce::String& text, bool shiftOn)
{
    if (!text.containsChar('-'))
        return text;
    // "0x10-0x20" gives "0x10" with Shift off and "0x20" with it on.
    return shiftOn ? text.fromFirstOccurrenceOf("-", false, false)
                   : text.upToFirstOccurrenceOf("-", false, false);
}

void KbdCtrlPicker::buttonClicked(juce::Button* button)
{
    if (button == shift)
    {
        shift->setToggleState(!shift->getToggleState(), juce::dontSendNotification);
        // Announced again under the new Shift state, once this click has finished.
        if (selected != nullptr)
            selected->triggerClick();
        return;
    }

    auto* picked = dynamic_cast<KvxCtrlPickerButton*>(button);
    if (picked == nullptr)
        return;
    selected = picked;
    // Through the radio group this also switches off the control picked before.
    picked->setToggleState(true, juce::dontSendNotification);

    const bool shiftOn = shift != nullptr && shift->getToggleState();
    sendActionMessage(announcedId(picked->getButtonText(), shiftOn));
}
