/*
 * Builds the settings page, starts the keyboard search and keeps the widgets in step with the
 * manager, which holds the values. Manager events are moved to the message thread, where
 * readingStep() answers each reply with the next request until the reading is done.
 * handleAsyncUpdate() then copies the manager's values into the combos, or reports a failed
 * search. In the other direction, combo changes go straight into the manager, and the send button
 * passes them all on. The picked control links the picture, the name field and the controller
 * list: selectedControl says which assignment the list shows and edits.
 */
#include "keyboard/ui/KbdSettingComponent.h"

#include "keyboard/JuceMidiPorts.h"
#include "keyboard/StandaloneFlag.h"
#include "keyboard/ui/KeyboardSkin.h"
#include "platform/gui/AlertWindowHandler.h"

namespace
{
struct ControlName
{
    int id;
    const char* name;
};

// These ids are the keys that the picker's announced texts are parsed into. An id that is neither
// here nor in the snapshot ranges below cannot be selected on the page.
constexpr ControlName fixedControlNames[] = {
    {0x01, "Filter Cutoff"},
    {0x02, "Filter Resonance"},
    {0x03, "LFO Rate"},
    {0x04, "LFO Amount"},
    {0x05, "Key Parameter #1"},
    {0x06, "Key Parameter #2"},
    {0x07, "Key Parameter #3"},
    {0x08, "Key Parameter #4"},
    {0x09, "FX Mix Chorus"},
    {0x0A, "FX Mix Delay"},
    {0x0B, "Envelope A"},
    {0x0C, "Envelope D"},
    {0x0D, "Envelope S"},
    {0x0E, "Envelope R"},
    {0x10, "Octave - (Not assignable)"},
    {0x11, "Octave + (Not assignable)"},
    {0x20, "Preset -"},
    {0x21, "Preset +"},
    {0x30, "Level"},
    {0x31, "Search Knob"},
    {0x32, "Search Push"},
    {0x40, "Modulation Wheel"},
    {0x41, "Pitch Wheel"},
    {0x42, "Joystick Down / Extra Wheel"},
    {0x50, "Sustain Pedal"},
    {0x51, "Expression Pedal"},
};
// The eight ids from each start are 0x12 to 0x19 and 0x22 to 0x29. They fall into gaps of the
// table above, so buildControlNames() overwrites none of its names.
constexpr int firstSnapshotId = 0x12;
constexpr int firstSaveSnapshotId = 0x22;
constexpr int numSnapshots = 8;

struct ControllerName
{
    int number;
    const char* name;
};

// The MIDI 1.0 names; every number not listed is "Undefined".
constexpr ControllerName controllerNames[] = {
    {0, "Bank Select MSB"},
    {1, "Modulation Wheel"},
    {2, "Breath Controller"},
    {4, "Foot Controller"},
    {5, "Portamento Time"},
    {6, "Data Entry MSB"},
    {7, "Channel Volume"},
    {8, "Balance"},
    {10, "Pan"},
    {11, "Expression Controller"},
    {12, "Effect Control 1"},
    {13, "Effect Control 2"},
    {16, "General Purpose Controller 1"},
    {17, "General Purpose Controller 2"},
    {18, "General Purpose Controller 3"},
    {19, "General Purpose Controller 4"},
    {32, "Bank Select LSB"},
    {33, "Modulation Wheel LSB"},
    {34, "Breath Controller LSB"},
    {36, "Foot Controller LSB"},
    {37, "Portamento Time LSB"},
    {38, "Data Entry LSB"},
    {39, "Channel Volume LSB"},
    {40, "Balance LSB"},
    {42, "Pan LSB"},
    {43, "Expression Controller LSB"},
    {44, "Effect Control 1 LSB"},
    {45, "Effect Control 2 LSB"},
    {48, "General Purpose Controller 1 LSB"},
    {49, "General Purpose Controller 2 LSB"},
    {50, "General Purpose Controller 3 LSB"},
    {51, "General Purpose Controller 4 LSB"},
    {64, "Sustain"},
    {65, "Portamento On/Off"},
    {66, "Sostenuto On/Off"},
    {67, "Soft Pedal On/Off"},
    {68, "Legato Footswitch"},
    {69, "Hold 2"},
    {70, "Sound Variation"},
    {71, "Timbre/Harmonic Intens."},
    {72, "Release Time"},
    {73, "Attack Time"},
    {74, "Brightness"},
    {75, "Decay Time"},
    {76, "Vibrato Rate"},
    {77, "Vibrato Depth"},
    {78, "Vibrato Delay"},
    {79, "Sound Controller 10"},
    {80, "General Purpose Controller 5"},
    {81, "General Purpose Controller 6"},
    {82, "General Purpose Controller 7"},
    {83, "General Purpose Controller 8"},
    {84, "Portamento Control"},
    {91, "Reverb Send Level"},
    {92, "Tremolo Depth"},
    {93, "Chorus Send Level"},
    {94, "Celeste Depth"},
    {95, "Phaser Depth"},
    {96, "Data Increment"},
    {97, "Data Decrement"},
    {98, "NRPN - LSB"},
    {99, "NRPN - MSB"},
    {100, "RPN - LSB"},
    {101, "RPN - MSB"},
    {120, "All Sound Off"},
    {121, "Reset All Controllers"},
    {122, "Local Control On/Off"},
    {123, "All Notes Off"},
    {124, "Omni Mode Off"},
    {125, "Omni Mode On"},
    {126, "Mono Mode On"},
    {127, "Poly Mode On"},
};

constexpr int numChannels = 16;
constexpr int numControllers = 128;
constexpr float labelFontHeight = 15.0f;
// The colours are ARGB with alpha first. This one has alpha 0x60, 96 of 255, so the page's
// gradient shows through the name field.
constexpr juce::uint32 nameFieldColour = 0x60FF8080;
constexpr juce::uint32 gradientTop = 0xFFFCFCFC;
constexpr juce::uint32 gradientBottom = 0xFFDBDBDB;
constexpr juce::uint32 frameColour = 0xFF69686C;

std::unique_ptr<juce::Label> makeLabel(const juce::String& name, const juce::String& text)
{
    auto label = std::make_unique<juce::Label>(name, text);
    label->setFont(juce::Font(labelFontHeight, juce::Font::plain));
    label->setJustificationType(juce::Justification::centredLeft);
    label->setEditable(false, false, false);
    return label;
}

std::unique_ptr<juce::ComboBox> makeCombo(const juce::String& name)
{
    auto combo = std::make_unique<juce::ComboBox>(name);
    combo->setEditableText(false);
    combo->setJustificationType(juce::Justification::centredLeft);
    combo->setTextWhenNothingSelected({});
    combo->setTextWhenNoChoicesAvailable("(no choices)");
    return combo;
}

std::unique_ptr<juce::ImageButton> makeImageButton(juce::Image (*image)(KeyboardSkin::ButtonState))
{
    auto button = std::make_unique<juce::ImageButton>("new button");
    const juce::Colour none = juce::Colours::transparentBlack;
    // The three flags mean: do not take the size from the image, rescale when the button's size
    // changes, keep the proportions. The size therefore comes from resized().
    button->setImages(false, true, true, image(KeyboardSkin::ButtonState::normal), 1.0f, none,
                      image(KeyboardSkin::ButtonState::over), 1.0f, none,
                      image(KeyboardSkin::ButtonState::pressed), 1.0f, none);
    return button;
}
} // namespace

// The number is not range-checked: one outside the table, even above 127, gives "Undefined".
juce::String KbdSettingComponent::controllerText(int controller)
{
    for (const auto& row : controllerNames)
        if (row.number == controller)
            return juce::String(controller) + " - " + row.name;
    return juce::String(controller) + " - Undefined";
}

// The receiver lambda uses the manager, which is constructed after the keeper. That works because
// the keeper calls it just for a kept input, and keepInput() is first called from readingStep(),
// when the manager exists.
KbdSettingComponent::KbdSettingComponent(TcxMidiPorts* ports)
    : inputKeeper(std::make_unique<KbdInputKeeper>(
          ports != nullptr ? *ports : JuceMidiPorts::shared(),
          [this](TcxMidiInput* source, const juce::MidiMessage& message)
          { manager.handleKeyboardMessage(message, source); }))
    , manager(inputKeeper.get())
    , presenter([](const juce::String& title, const juce::String& text)
                { showInformationBox(title, text, problemButtonText); })
{
    globalGroup = std::make_unique<juce::GroupComponent>("global group", "Global");
    addAndMakeVisible(*globalGroup);

    channelLabel = makeLabel("channel label", "Midi channel:");
    addAndMakeVisible(*channelLabel);
    channelCombo = makeCombo("midi channel combo");
    // Item ids start at 1 because a combo box uses id 0 for "nothing selected". The manager is
    // given the item index instead, so channel 10 has id 10 and is passed on as 9.
    for (int channel = 1; channel <= numChannels; ++channel)
        channelCombo->addItem(juce::String(channel), channel);
    channelCombo->addListener(this);
    addAndMakeVisible(*channelCombo);

    knobModeLabel = makeLabel("knob mode label", "Knob mode:");
    addAndMakeVisible(*knobModeLabel);
    knobModeCombo = makeCombo("knob mode combo");
    // The order matters: comboBoxChanged() takes index 1 as relative, and handleAsyncUpdate()
    // selects by the same rule.
    knobModeCombo->addItem("Absolute", 1);
    knobModeCombo->addItem("Relative", 2);
    knobModeCombo->addListener(this);
    addAndMakeVisible(*knobModeCombo);

    resetButton = makeImageButton(&KeyboardSkin::resetButton);
    resetButton->addListener(this);
    addAndMakeVisible(*resetButton);

    firstModelPicker = std::make_unique<KBTCtrlPickerComponent>();
    addAndMakeVisible(*firstModelPicker);
    secondModelPicker = std::make_unique<KBQCtrlPickerComponent>();
    addAndMakeVisible(*secondModelPicker);

    controlGroup = std::make_unique<juce::GroupComponent>("new group", "Selected Control");
    addAndMakeVisible(*controlGroup);

    nameLabel = makeLabel("new label", "Name:");
    addAndMakeVisible(*nameLabel);
    nameField = std::make_unique<juce::TextEditor>("new text editor");
    nameField->setMultiLine(false);
    nameField->setReturnKeyStartsNewLine(false);
    nameField->setReadOnly(true);
    nameField->setScrollbarsShown(false);
    nameField->setCaretVisible(false);
    nameField->setPopupMenuEnabled(false);
    nameField->setColour(juce::TextEditor::backgroundColourId, juce::Colour(nameFieldColour));
    nameField->setText("LFO Rate Knob", false);
    addAndMakeVisible(*nameField);

    ccLabel = makeLabel("new label", "CC number:");
    addAndMakeVisible(*ccLabel);
    ccCombo = makeCombo("CC number combo");
    // Eight groups result; the last starts at 112 and ends at min(128, 128) - 1 = 127. Item ids
    // are the controller number plus one, as 0 is not a usable id: controller 64 has id 65 in "64
    // to 79".
    for (int first = 0; first < numControllers; first += controllersPerGroup)
    {
        juce::PopupMenu group;
        const int last = juce::jmin(numControllers, first + controllersPerGroup) - 1;
        for (int controller = first; controller <= last; ++controller)
            group.addItem(controller + 1, controllerText(controller));
        // The submenu headings carry no item id, and the combo box counts just items with an id,
        // through all submenus. The item index is therefore the controller number itself, which
        // the rest of the page relies on when it reads or sets the selection.
        ccCombo->getRootMenu()->addSubMenu(juce::String(first) + " to " + juce::String(last),
                                           group);
    }
    ccCombo->addListener(this);
    addAndMakeVisible(*ccCombo);

    sendButton = makeImageButton(&KeyboardSkin::sendButton);
    sendButton->addListener(this);
    addAndMakeVisible(*sendButton);

    secondModelPicker->setVisible(false);
    // Has to follow the creation of every child: the new size calls resized(), which dereferences
    // them all.
    setSize(pageWidth, pageHeight);
    selectedControl = -1;
    // Registered before the pick below, since a broadcast goes to the listeners present when it is
    // sent. Delivery is posted, so selectedControl is still -1 when the constructor returns and is
    // set once the message loop runs.
    firstModelPicker->addActionListener(this);
    buildControlNames();
    // The page opens on the LFO rate knob: picked, so that the name shown is the control the
    // controller list edits (its number shows once the keyboard has been read).
    if (auto* lfoRate = firstModelPicker->findButtonByTooltip("LFO Rate Knob Setting"))
        firstModelPicker->buttonClicked(lfoRate);
    // Nothing to set before a keyboard has been read.
    channelCombo->setEnabled(false);
    knobModeCombo->setEnabled(false);

    // Made here, so that the MIDI thread only ever copies it (tcxManagerEvent).
    selfReference = this;

    Standalone::setIsStandalone(true);
    // Registered before the search starts, so that an event raised while it starts already reaches
    // the page.
    manager.addListener(this);
    manager.startKeyboardSearch();
    // Without any MIDI output the search neither starts nor ends: say so as a failed
    // search would.
    if (!manager.isSearching() && !manager.isConnected())
        triggerAsyncUpdate();
}

KbdSettingComponent::~KbdSettingComponent()
{
    // Drops a refresh that is still posted. A MIDI callback cannot set a new one after this,
    // because triggerAsyncUpdate() is called just from the constructor and from readingStep(),
    // which runs on the message thread.
    cancelPendingUpdate();
    // No message of the keyboard may reach the manager, nor its events the page, once the
    // page is going (a callback under way is waited for).
    inputKeeper->silenceAll();
    manager.removeListener(this);
    // An announcement posted but not yet delivered is dropped too, as the broadcaster checks its
    // listeners again on delivery.
    firstModelPicker->removeActionListener(this);
}

// A failed first search is reported through a posted update, so a presenter set right after
// construction still receives it. An empty presenter is allowed and silences all messages.
void KbdSettingComponent::setMessagePresenter(MessagePresenter newPresenter)
{
    presenter = std::move(newPresenter);
}

void KbdSettingComponent::buildControlNames()
{
    controlNames.clear();
    for (const auto& row : fixedControlNames)
        controlNames[static_cast<int16_t>(row.id)] = row.name;
    // For n = 0 this names 0x12 "Snapshot #1" and 0x22 "Save Snapshot #1"; for n = 7 it names 0x19
    // and 0x29 as number 8.
    for (int n = 0; n < numSnapshots; ++n)
    {
        controlNames[static_cast<int16_t>(firstSnapshotId + n)] =
            "Snapshot #" + juce::String(n + 1);
        controlNames[static_cast<int16_t>(firstSaveSnapshotId + n)] =
            "Save Snapshot #" + juce::String(n + 1);
    }
}

// ---- painting and layout -----------------------------------------------------------------

void KbdSettingComponent::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colours::white);
    g.setGradientFill(juce::ColourGradient(juce::Colour(gradientTop), 328.0f, 8.0f,
                                           juce::Colour(gradientBottom), 336.0f, 328.0f, false));
    // Reaches from -4 to 720 across and from -4 to 376 down, more than the 680 by 328 page, so the
    // gradient leaves no white edge.
    g.fillRect(-4, -4, 724, 380);
    g.setColour(juce::Colour(frameColour));
    // The frame is 2 thick, so its inside starts at 16, 144, which is where resized() puts the
    // pickers.
    g.drawRect(14, 142, 650, 138, 2);
}

void KbdSettingComponent::resized()
{
    globalGroup->setBounds(13, 8, 259, 128);
    channelLabel->setBounds(32, 32, 88, 24);
    channelCombo->setBounds(136, 32, 88, 24);
    knobModeLabel->setBounds(32, 64, 88, 24);
    knobModeCombo->setBounds(136, 64, 88, 24);
    resetButton->setBounds(136, 96, 88, 24);
    controlGroup->setBounds(288, 8, 378, 128);
    nameLabel->setBounds(304, 32, 80, 24);
    nameField->setBounds(400, 32, 240, 24);
    ccLabel->setBounds(304, 64, 80, 24);
    ccCombo->setBounds(400, 64, 240, 24);
    // Both pickers take the same place, the size of their picture; the constructor hides the
    // second one.
    firstModelPicker->setBounds(16, 144, 645, 134);
    secondModelPicker->setBounds(16, 144, 645, 134);
    sendButton->setBounds(560, 288, 102, 24);
}

// ---- user actions --------------------------------------------------------------------------

void KbdSettingComponent::comboBoxChanged(juce::ComboBox* combo)
{
    // The index is -1 when nothing is selected, which the branches below ignore. The page's own
    // updates of the combos use dontSendNotification, so they do not come back here as if the user
    // had made a choice.
    const int index = combo->getSelectedItemIndex();
    if (combo == channelCombo.get())
    {
        if (index >= 0)
            manager.setGlobalChannel(index);
    }
    else if (combo == knobModeCombo.get())
    {
        if (index >= 0)
            manager.setRelativeKnobs(index == 1);
    }
    else if (combo == ccCombo.get())
    {
        // Only a picked control that the keyboard lets be assigned takes a controller.
        if (selectedControl >= 0 && index >= 0 && TcxManager::isKnownControl(selectedControl))
            manager.setControlCc(selectedControl, index);
    }
}

void KbdSettingComponent::buttonClicked(juce::Button* button)
{
    if (button == resetButton.get())
    {
        // The manager's values are set directly, and the combos are then moved to match without
        // notification. Index 0 stands for channel 1 and for "Absolute".
        manager.resetToDefaults();
        manager.setGlobalChannel(0);
        manager.setRelativeKnobs(false);
        channelCombo->setSelectedItemIndex(0, juce::dontSendNotification);
        knobModeCombo->setSelectedItemIndex(0, juce::dontSendNotification);
        // The reset may have changed the picked control's assignment, so it is read again. A
        // negative number means there is none to show, and selecting id 0 blanks the list.
        if (selectedControl >= 0)
        {
            const int cc = manager.getControlCc(selectedControl);
            if (cc >= 0)
                ccCombo->setSelectedItemIndex(cc, juce::dontSendNotification);
            else
                ccCombo->setSelectedId(0, juce::dontSendNotification);
        }
    }
    else if (button == sendButton.get())
    {
        // The problem is told first and the new search starts afterwards. While a search is
        // already running no second one is started and searchingAgain is left as it is, so a first
        // search that then fails is still reported.
        if (!manager.isConnected())
        {
            showProblem(cannotSetText);
            // "Try again": the keyboard may be plugged in by now, so a send without one
            // searches again, and a keyboard found is read as at the start.
            if (!manager.isSearching())
            {
                // Holds until the next handleAsyncUpdate(), which reads it to keep quiet about a
                // failure and then clears it.
                searchingAgain = true;
                manager.startKeyboardSearch();
            }
            return;
        }
        // The wait cursor covers just the sending. It is taken away before the presenter runs, as
        // the default one may open a box the user has to click.
        juce::MouseCursor::showWaitCursor();
        manager.sendAllSettings();
        juce::MouseCursor::hideWaitCursor();
        if (presenter)
            presenter(sentTitle, sentText);
    }
}

void KbdSettingComponent::actionListenerCallback(const juce::String& message)
{
    // Hex digits of the text, other characters skipped ("0x40" gives 40).
    const auto id = static_cast<int16_t>(message.getHexValue32());
    // An id without a name leaves the previous selection, name and controller untouched.
    const auto found = controlNames.find(id);
    if (found == controlNames.end())
        return;
    selectedControl = id;
    nameField->setText(found->second, false);
    // The text "0x40" leads to id 64 and the name "Modulation Wheel"; if its controller is 1,
    // index 1 shows "1 - Modulation Wheel". Without a number in 0 to 127 the list goes blank
    // rather than keep the previous control's number.
    const int cc = manager.getControlCc(id);
    if (cc >= 0 && cc < numControllers)
        ccCombo->setSelectedItemIndex(cc, juce::dontSendNotification);
    else
        ccCombo->setSelectedId(0, juce::dontSendNotification);
    // Having a name is not enough to be editable: a control the manager does not know is shown by
    // name with the list disabled. comboBoxChanged() checks the same condition again before it
    // writes.
    ccCombo->setEnabled(TcxManager::isKnownControl(id));
}

// ---- the keyboard ----------------------------------------------------------------------------

void KbdSettingComponent::tcxManagerEvent(int32_t event, int32_t, int32_t, int32_t)
{
    // Just the kind of event is used from here on; its other arguments are dropped, and the values
    // are read from the manager when the step runs.
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        readingStep(event);
        return;
    }
    // Posted in arrival order; a page that has gone by then drops the step.
    juce::WeakReference<KbdSettingComponent> page(selfReference);
    juce::MessageManager::callAsync(
        [page, event]
        {
            if (auto* p = page.get())
                p->readingStep(event);
        });
}

// Runs the reading as a chain in which each reply sends the next request: connected, assignments,
// global channel, knob mode where the model has it, then group 04 up to the octave event. A new
// request belongs in this chain, or the steps after it are never reached.
void KbdSettingComponent::readingStep(int32_t event)
{
    if (event == TcxEvent::connected)
    {
        // The input is kept before the first request goes out, so that its reply finds the device
        // open even if the search has closed its inputs by then.
        inputKeeper->keepInput(manager.getKeyboardInputName());
        reading = true;
        manager.requestControlAssignments();
        return;
    }
    // Handled before the check of the reading flag, because a search that finds nothing never sets
    // it.
    if (event == TcxEvent::notFound)
    {
        triggerAsyncUpdate();
        return;
    }
    // Without this check, a channel or knob mode event that arrives after the reading has ended
    // would send requests again and run the rest of the chain a second time.
    if (!reading)
        return;

    switch (event)
    {
    case TcxEvent::assignmentsReceived:
        manager.requestGlobalChannel();
        break;
    case TcxEvent::globalChannel:
        // A model code of 256 skips the knob mode request and goes straight on to group 04; 257
        // asks for it first. In both cases the combos are refreshed as soon as the values they
        // show are known, without waiting for the octave.
        if (manager.getModelCode() >= knobModeMinimumModel)
        {
            manager.requestKnobMode();
        }
        else
        {
            triggerAsyncUpdate();
            manager.requestGroup04();
        }
        break;
    case TcxEvent::knobMode:
        triggerAsyncUpdate();
        manager.requestGroup04();
        break;
    // The octave event ends the chain. Indicators 0x63 to 0x6A are sent the value 0, and with the
    // flag cleared later replies start nothing until the next connection.
    case TcxEvent::octave:
        for (int n = 0; n < numIndicators; ++n)
            manager.sendIndicator(firstIndicatorId + n, 0);
        reading = false;
        break;
    default:
        break;
    }
}

// Serves both outcomes, told apart by the connection state at the time it runs. Several triggers
// before that are merged into one call.
void KbdSettingComponent::handleAsyncUpdate()
{
    if (manager.isConnected())
    {
        channelCombo->setSelectedItemIndex(manager.getGlobalChannel(), juce::dontSendNotification);
        knobModeCombo->setSelectedItemIndex(manager.getRelativeKnobs() ? 1 : 0,
                                            juce::dontSendNotification);
        // Repeats the model check of readingStep(): where the knob mode was not asked for, it
        // cannot be changed either.
        knobModeCombo->setEnabled(manager.getModelCode() >= knobModeMinimumModel);
        channelCombo->setEnabled(true);
        // The picked control's number, now that the assignments are known.
        if (selectedControl >= 0)
        {
            const int cc = manager.getControlCc(selectedControl);
            if (cc >= 0 && cc < numControllers)
                ccCombo->setSelectedItemIndex(cc, juce::dontSendNotification);
        }
    }
    else if (!searchingAgain)
    {
        showProblem(notDetectedText);
    }
    // Cleared after success as well as failure, so the silence covers one search and a later
    // failure is reported again.
    searchingAgain = false;
}

void KbdSettingComponent::showProblem(const juce::String& text)
{
    if (presenter)
        presenter(problemTitle, text);
}
