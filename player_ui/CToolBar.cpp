/*
 * Builds the bar's children, turns button clicks into calls on the player or the editor, and keeps
 * the labels and the save and delete buttons in step with the current preset. Clicks go outward
 * through buttonClicked; changes come back through the preset and MIDI manager callbacks, so a
 * click handler updates no label itself. The constructor reads the current preset once for the
 * first display, then registers as listener, and the destructor takes both registrations back. The
 * player and the two managers may each be null while the bar is built and destroyed.
 */
#include "player_ui/CToolBar.h"

#include "player/IVelmoraInstrument.h"
#include "player/midi/IMidiManager.h"
#include "player/presets/CVPreset.h"
#include "player/presets/IPresetManager.h"
#include "player/presets/PresetVocabulary.h"
#include "player_ui/SkinImages.h"

namespace
{
// Ties a button to its ButtonId: the constructor writes it, buttonClicked and getButton read it. A
// child without it reads as 0, which no ButtonId uses.
const juce::Identifier idProperty("velmora_id");

void configureLabel(juce::Label& label)
{
    label.setColour(juce::Label::textColourId, juce::Colours::white);
    label.setFont(juce::Font(10.0f, juce::Font::plain));
    // Neither the label nor its children take the mouse, so a click on the text goes to the bar
    // beneath.
    label.setInterceptsMouseClicks(false, false);
}
} // namespace

CToolBar::CToolBar(IVelmoraInstrument* playerInterface, IVelmoraEditor* editorInterface,
                   CVLookAndFeel* lnf)
    : background(SKIN_IMAGE(toolbar))
    , player(playerInterface)
    , editor(editorInterface)
    , storeButton(lnf, false)
    , saveButton(lnf, false)
    , deleteButton(lnf, false)
    , previousButton(playerInterface, editorInterface, kPreviousPresetParameter, lnf)
    , nextButton(playerInterface, editorInterface, kNextPresetParameter, lnf)
    , importButton(lnf, false)
    , exportButton(lnf, false)
    , midiChannel(playerInterface)
    , fullViewButton(lnf, false)
    , controlsViewButton(lnf, false)
    , browserViewButton(lnf, false)
    , lookAndFeel(lnf)
{
    storeButton.setDownImages(SKIN_IMAGE(store), SKIN_IMAGE(store_down));
    // Delete and save alone get a disabled image, because they are the two buttons this class ever
    // disables.
    deleteButton.setDownAndDisabledImages(SKIN_IMAGE(delete), SKIN_IMAGE(delete_down),
                                          SKIN_IMAGE(delete_disabled));
    saveButton.setDownAndDisabledImages(SKIN_IMAGE(save), SKIN_IMAGE(save_down),
                                        SKIN_IMAGE(save_disabled));
    previousButton.setDownImages(SKIN_IMAGE(previous), SKIN_IMAGE(previous_down));
    nextButton.setDownImages(SKIN_IMAGE(next), SKIN_IMAGE(next_down));
    importButton.setDownImages(SKIN_IMAGE(import), SKIN_IMAGE(import_down));
    exportButton.setDownImages(SKIN_IMAGE(export), SKIN_IMAGE(export_down));
    fullViewButton.setDownImages(SKIN_IMAGE(view_full), SKIN_IMAGE(view_full_down));
    controlsViewButton.setDownImages(SKIN_IMAGE(view_controls), SKIN_IMAGE(view_controls_down));
    browserViewButton.setDownImages(SKIN_IMAGE(view_browser), SKIN_IMAGE(view_browser_down));

    // One row per button, so that a new button needs its id, place and tip here and a case in
    // buttonClicked. The loop below sets positions but no sizes.
    struct Placed
    {
        CImageButton* button;
        int id, x, y;
        const char* tip;
    };
    const Placed buttons[] = {
        {&storeButton, storeId, 263, 1, "Store the current sound as a new user preset"},
        {&deleteButton, deleteId, 361, 1, "Delete the current user preset"},
        {&saveButton, saveId, 312, 1, "Save the current user preset"},
        {&previousButton, previousId, 2, 1, "Previous preset"},
        {&nextButton, nextId, 2, 15, "Next preset"},
        {&importButton, importId, 410, 1, "Import a preset bank"},
        {&exportButton, exportId, 459, 1, "Export the preset list"},
        {&fullViewButton, fullViewId, 655, 1, "Browser and controls"},
        {&controlsViewButton, controlsViewId, 704, 1, "Controls only"},
        {&browserViewButton, browserViewId, 753, 1, "Browser only"},
    };
    for (const auto& b : buttons)
    {
        // Must match the case labels in buttonClicked, since the click handler identifies a button
        // by this value and not by its address.
        b.button->getProperties().set(idProperty, b.id);
        b.button->setTooltip(b.tip);
        b.button->addListener(this);
        addAndMakeVisible(b.button);
        b.button->setTopLeftPosition(b.x, b.y);
    }
    for (auto* label : {&presetName, &instrument, &type})
    {
        configureLabel(*label);
        addAndMakeVisible(label);
    }
    // A preset name too long for its field ends in an ellipsis at its size, as in the list
    // and on the identity card. The type and instrument words keep the library's squeeze: the
    // longest, "PERCUSSIVE", is 58 pixels at the bar's 10 points, in a 55-pixel field.
    presetName.setMinimumHorizontalScale(1.0f);
    // The three fields touch: the name runs from x = 22 to 138, the instrument to 203 and the type
    // to 258, which leaves 5 pixels before the store button at 263. Widening one means moving its
    // neighbours.
    presetName.setBounds(22, 13, 116, 15);
    instrument.setBounds(138, 13, 65, 15);
    type.setBounds(203, 13, 55, 15);
    addAndMakeVisible(midiChannel);
    midiChannel.setColour(juce::Label::textColourId, juce::Colours::white);
    midiChannel.setBounds(561, 14, 33, 14);
    addAndMakeVisible(midiLed);
    midiLed.setTopLeftPosition(524, 13);
    // The knob's constructor reads the parameter from the player and registers with the editor at
    // once, so it can be built only when both exist.
    if (player != nullptr && editor != nullptr)
    {
        tuneKnob = std::make_unique<CVKnob>("General tune", player, editor, kGeneralTuneParameter,
                                            SKIN_IMAGE(knob_tune));
        tuneKnob->setTopLeftPosition(619, 11);
        addAndMakeVisible(*tuneKnob);
    }

    // The listener callbacks report changes only, so the state at opening is read here. Without a
    // player or a current preset both buttons start disabled and the labels stay empty.
    CVPreset* current = player != nullptr ? player->getCurrentPreset() : nullptr;
    const bool user = current != nullptr && current->isUser;
    // Saving needs a user preset that has been modified; deleting needs only a user preset.
    saveButton.setEnabled(user && current->modified);
    deleteButton.setEnabled(user);
    if (current != nullptr)
        showPreset(*current);

    if (player != nullptr)
    {
        // Registered last, when the labels and buttons that the callbacks touch are set up.
        if (auto* presets = player->getPresetManager())
            presets->addListener(this);
        if (auto* midi = player->getMidiManager())
            midi->addListener(this);
    }
}

CToolBar::~CToolBar()
{
    // Runs before the members are destroyed, so no manager is left holding a pointer to a bar
    // whose labels are gone.
    if (player != nullptr)
    {
        if (auto* presets = player->getPresetManager())
            presets->removeListener(this);
        if (auto* midi = player->getMidiManager())
            midi->removeListener(this);
    }
}

CImageButton* CToolBar::getButton(int id) const
{
    for (auto* child : getChildren())
        if (static_cast<int>(child->getProperties().getWithDefault(idProperty, 0)) == id)
            return dynamic_cast<CImageButton*>(child);
    return nullptr;
}

// Copies three attributes into the labels in upper case. No label listener is told, as this is
// display and not an edit.
void CToolBar::showPreset(const CVPreset& preset)
{
    instrument.setText(preset.getAttribute(presetAttributeKeys[instrumentNameKey]).toUpperCase(),
                       juce::dontSendNotification);
    type.setText(preset.getAttribute(presetAttributeKeys[presetTypeKey]).toUpperCase(),
                 juce::dontSendNotification);
    presetName.setText(preset.getAttribute(presetAttributeKeys[presetNameKey]).toUpperCase(),
                       juce::dontSendNotification);
}

void CToolBar::confirmDeletion()
{
    // With a callback the box returns at once and the answer arrives later from the message loop.
    // The bar may be gone by then, for instance when the editor was closed, so the callback holds
    // a SafePointer, which turns null when the bar is deleted.
    juce::AlertWindow::showOkCancelBox(
        juce::MessageBoxIconType::QuestionIcon, "Delete preset",
        "Delete the user preset \"" + presetName.getText() + "\"?", "Delete", "Cancel", this,
        juce::ModalCallbackFunction::create(
            [bar = juce::Component::SafePointer<CToolBar>(this)](int answer)
            {
                // Cancel answers 0.
                if (answer != 0 && bar != nullptr)
                    bar->player->deleteCurrentPreset();
            }));
}

void CToolBar::buttonClicked(juce::Button* button)
{
    const int id = button->getProperties().getWithDefault(idProperty, 0);
    switch (id)
    {
    case storeId:
        player->storeCurrentAsPreset();
        break;
    case deleteId:
        confirmDeletion();
        break;
    case saveId:
        player->updateCurrentUserPreset();
        break;
    case importId:
        player->importBank();
        break;
    case exportId:
        player->exportPresetList();
        break;
    case previousId:
        player->previousPreset(false);
        break;
    case nextId:
        player->nextPreset(false);
        break;
    case fullViewId:
        // The panel numbers do not follow the order of the buttons: 2 is the full view, 0 the
        // controls and 1 the browser.
        editor->showPanel(2);
        break;
    case controlsViewId:
        editor->showPanel(0);
        break;
    case browserViewId:
        editor->showPanel(1);
        break;
    default:
        break;
    }
}

// Acts on codes 1 and 3 and ignores the rest. Code 1 leaves the delete button alone and touches
// the labels only for the preset on show; code 3 shows whichever preset it is given.
void CToolBar::presetManagerChanged(int code, int, int, CVPreset* preset)
{
    const bool user = preset != nullptr && preset->isUser;
    if (code == 1)
    {
        saveButton.setEnabled(user);
        // A rename (or a new type) of the preset on show: the labels must not keep a name
        // the preset no longer has.
        if (preset != nullptr && player != nullptr && preset == player->getCurrentPreset())
            showPreset(*preset);
    }
    else if (code == 3)
    {
        // A null preset leaves the old words in the labels but disables both buttons below.
        if (preset != nullptr)
            showPreset(*preset);
        saveButton.setEnabled(user);
        deleteButton.setEnabled(user);
    }
}

void CToolBar::midiActivity()
{
    midiLed.light();
}

void CToolBar::paint(juce::Graphics& g)
{
    // Black goes under the image, so the bar is still filled when the image is missing. The image
    // is stretched to the bar's bounds.
    g.fillAll(juce::Colours::black);
    if (background.isValid())
        g.drawImage(background, getLocalBounds().toFloat());
}
