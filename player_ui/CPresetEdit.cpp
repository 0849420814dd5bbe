/*
 * Fills a form from a preset and sends each edit straight to the preset manager, with performance
 * settings going to the player first. showPreset() loads the widgets without notifications, so
 * loading never triggers a write-back. The combo boxes hold one-based item ids while the engine
 * and the preset hold zero-based positions; fillPerformanceItems(), showPreset() and
 * comboBoxChanged() must agree on that offset. Preset writes go through heldEditedPreset(),
 * because the record behind the kept pointer can vanish while the form exists.
 */
#include "player_ui/CPresetEdit.h"

#include "player/IVelmoraInstrument.h"
#include "player/presets/CVPreset.h"
#include "player/presets/PresetVocabulary.h"

namespace
{
constexpr int kRowHeight = 15;
constexpr int kCaptionWidth = 80;
// Captions span x 10 to 90, which leaves 10 pixels before the widgets' column.
constexpr int kWidgetX = 100;
// Lies outside 1 to 18, the ids of the characteristic toggles, so it cannot be taken for one of
// them.
constexpr int kOkId = -1;

// Attribute index of each performance type 1 to 5.
constexpr int32_t attributeOfType(int32_t type) noexcept
{
    // The two numberings differ in order: type 2 (poly mode) maps to attribute 11 and type 3
    // (polyphony) to 10, so adding a constant to the type would not do. Other values fall to 13,
    // the sync setting.
    switch (type)
    {
    case CPresetEdit::rangeType:
        return 9;
    case CPresetEdit::polyphonyType:
        return 10;
    case CPresetEdit::polyModeType:
        return 11;
    case CPresetEdit::stepType:
        return 12;
    default:
        return 13;
    }
}
// Sits just above the two bytes that fillPerformanceItems() reads as the lowest and highest range.
constexpr int32_t kRangeLinearBit = 1 << 16;
} // namespace

CPresetEdit::CPresetEdit(IVelmoraInstrument& p, IVelmoraEditor* ed, CVLookAndFeel* lnf)
    : lcdLookAndFeel(lnf)
    , player(p)
    , editor(ed)
    , presetManager(p.getPresetManager())
    , nameLabel(lnf)
{
    // Each entry is a row's top and its attribute's index in the column titles. Poly mode (11) has
    // none, since its box shares the polyphony row at y 170.
    struct Caption
    {
        int y, attribute;
    };
    for (const Caption c : {Caption{10, 3}, Caption{30, 1}, Caption{50, 2}, Caption{150, 9},
                            Caption{170, 10}, Caption{190, 12}, Caption{210, 13}})
    {
        auto caption = std::make_unique<CVLcdLabel>(presetColumnTitles[c.attribute], lnf);
        // One size for all seven, the one at which the longest fits its 80 pixels (the left
        // margin of right-aligned text is the longest's only).
        caption->small = true;
        caption->lookAndFeelChanged();
        caption->setBorderSize({1, 1, 1, 5});
        caption->setJustificationType(juce::Justification::centredRight);
        caption->setBounds(10, c.y, kCaptionWidth, kRowHeight);
        addAndMakeVisible(*caption);
        captions.push_back(std::move(caption));
    }

    nameLabel.outline = true;
    nameLabel.lookAndFeelChanged();
    // One click opens the editor, and losing focus keeps the typed text instead of discarding it.
    nameLabel.setEditable(true, false, false);
    nameLabel.addListener(this);
    nameLabel.setBounds(kWidgetX, 10, 150, kRowHeight);
    addAndMakeVisible(nameLabel);

    typeBox.setName(presetAttributeKeys[1]);
    // Item ids equal indices into presetTypes, which comboBoxChanged() relies on. Index 0 is left
    // out because a combo box reserves id 0 for "nothing selected".
    for (int t = 1; t < numPresetTypes; ++t)
        typeBox.addItem(presetTypes[t], t);
    typeBox.setBounds(kWidgetX, 30, 80, kRowHeight);

    // Six toggles to a column, columns 60 pixels apart: n = 1 lands at (100, 50), n = 6 at (100,
    // 125), n = 7 at (160, 50) and n = 18 at (220, 125). Slot 0 of the array stays null.
    for (int n = 1; n < numPresetCharacteristics; ++n)
    {
        auto toggle = std::make_unique<juce::ToggleButton>(presetCharacteristics[n]);
        toggle->getProperties().set(widgetIdPropertyKey, n);
        toggle->setBounds(kWidgetX + 60 * ((n - 1) / 6), 50 + kRowHeight * ((n - 1) % 6), 80,
                          kRowHeight);
        toggle->addListener(this);
        addAndMakeVisible(*toggle);
        characteristics[static_cast<size_t>(n)] = std::move(toggle);
    }

    rangeBox.setName(presetAttributeKeys[9]);
    rangeBox.setBounds(kWidgetX, 150, 80, kRowHeight);
    polyphonyBox.setName(presetAttributeKeys[10]);
    polyphonyBox.setBounds(kWidgetX, 170, 80, kRowHeight);
    polyModeBox.setName(presetAttributeKeys[11]);
    polyModeBox.setBounds(200, 170, 80, kRowHeight);
    stepBox.setName(presetAttributeKeys[12]);
    stepBox.setBounds(kWidgetX, 190, 80, kRowHeight);
    // Placeholders until the first preset is shown.
    for (int v = 2; v <= 12; ++v)
        rangeBox.addItem(juce::String(v), v - 1);
    for (int v = 1; v <= 3; ++v)
        polyphonyBox.addItem(juce::String(v), v);
    polyModeBox.addItem(polyModeNames[0], 1);
    polyModeBox.addItem(polyModeNames[1], 2);
    for (int v = 0; v < 3; ++v)
        stepBox.addItem(syncDivisionNames[v], v + 1);
    for (auto* box : {&typeBox, &rangeBox, &polyphonyBox, &polyModeBox, &stepBox})
    {
        box->addListener(this);
        addAndMakeVisible(*box);
    }

    syncToggle.setBounds(kWidgetX, 210, 80, kRowHeight);
    syncToggle.addListener(this);
    addAndMakeVisible(syncToggle);

    okButton.lcdLookAndFeel = lnf;
    okButton.getProperties().set(widgetIdPropertyKey, kOkId);
    okButton.addListener(this);
    addAndMakeVisible(okButton);

    if (presetManager != nullptr)
        presetManager->addListener(this);
    // Comes last because it dereferences the characteristic toggles and refills the boxes. With no
    // current preset the placeholder items above stay.
    showPreset(player.getCurrentPreset());
}

CPresetEdit::~CPresetEdit()
{
    // Ends the manager's callbacks before the widgets they write to are destroyed.
    if (presetManager != nullptr)
        presetManager->removeListener(this);
}

juce::ComboBox& CPresetEdit::getPerformanceBox(int32_t type) noexcept
{
    switch (type)
    {
    case rangeType:
        return rangeBox;
    case polyModeType:
        return polyModeBox;
    case polyphonyType:
        return polyphonyBox;
    // Step and unknown types share this fallback, so there is a box to return for any input. Sync
    // has no box of its own and should not be asked for here.
    default:
        return stepBox;
    }
}

void CPresetEdit::fillPerformanceItems(juce::ComboBox& box, int32_t type, int32_t info)
{
    box.clear(juce::dontSendNotification);
    // Ids run on over the items actually offered, so an item's value is its place in the list, not
    // its number or bit. With poly mode bits 0 and 2 set, the ids are 1 and 2, and choosing the
    // second sends 1.
    int id = 1;
    switch (type)
    {
    case rangeType:
    {
        // For example, 0x10C02 has the linear bit, lowest 2 and highest 12: "Linear" gets id 1,
        // then "2" to "12" get ids 2 to 12. A highest below the lowest adds no numbers.
        if ((info & kRangeLinearBit) != 0)
            box.addItem("Linear", id++);
        const int lowest = info & 0xff, highest = (info >> 8) & 0xff;
        for (int v = lowest; v <= highest; ++v)
            box.addItem(juce::String(v), id++);
        break;
    }
    case polyModeType:
        for (int bit = 0; bit < numPolyModeNames; ++bit)
            if ((info & (1 << bit)) != 0)
                box.addItem(polyModeNames[bit], id++);
        break;
    case polyphonyType:
        // Tested as unsigned because bit 31, the item "32", is the sign bit of info. Bits 0, 1 and
        // 3 alone would offer "1", "2" and "4".
        for (int bit = 0; bit < 32; ++bit)
            if ((static_cast<uint32_t>(info) & (1u << bit)) != 0)
                box.addItem(juce::String(bit + 1), id++);
        break;
    default:
        // Bit 31 names no division.
        for (int bit = 0; bit < numSyncDivisionNames; ++bit)
            if ((info & (1 << bit)) != 0)
                box.addItem(syncDivisionNames[bit], id++);
        break;
    }
}

CVPreset* CPresetEdit::heldEditedPreset() const
{
    if (editedPreset == nullptr || presetManager == nullptr)
        return nullptr;
    // The address must match as well as the identifier: if another record now answers to the same
    // identifier, the result is null and the edit does not land on a preset the form is not
    // showing.
    return presetManager->getPresetById(editedIds) == editedPreset ? editedPreset : nullptr;
}

void CPresetEdit::showPreset(CVPreset* preset)
{
    // Set before the early return: after a null preset, name and type edits find nothing to write
    // to, while performance changes still reach the engine. The widgets keep their last contents.
    editedPreset = preset;
    if (preset == nullptr)
        return;
    // A copy, so the identifier outlives the record it came from.
    editedIds = preset->ids;
    const bool user = preset->isUser;
    nameLabel.setText(preset->getAttribute(presetAttributeKeys[presetNameKey]),
                      juce::dontSendNotification);
    nameLabel.setEnabled(user);

    // Cleared first, so the box stays empty when the preset's type matches none of the items.
    typeBox.setSelectedId(0, juce::dontSendNotification);
    const auto& type = preset->getAttribute(presetAttributeKeys[presetTypeKey]);
    for (int i = 0; i < typeBox.getNumItems(); ++i)
        if (typeBox.getItemText(i) == type)
        {
            typeBox.setSelectedItemIndex(i, juce::dontSendNotification);
            break;
        }
    typeBox.setEnabled(user);

    for (int n = 1; n < numPresetCharacteristics; ++n)
    {
        auto& toggle = *characteristics[static_cast<size_t>(n)];
        toggle.setToggleState(
            preset->hasAttributeValue(presetAttributeKeys[presetCatKey], presetCharacteristics[n]),
            juce::dontSendNotification);
        toggle.setEnabled(user);
    }

    // What these boxes offer depends on the current engine, so the lists are made anew at each
    // showing.
    for (const int32_t t : {rangeType, polyphonyType, polyModeType, stepType})
    {
        auto& box = getPerformanceBox(t);
        fillPerformanceItems(box, t, player.getPerfParamInfo(t));
        // A setting the engine offers nothing for cannot be chosen, as the sync toggle.
        box.setEnabled(box.getNumItems() > 0);
        // Separates a stored value from the engine's own reading, since readPerformance() returns
        // both as a plain number. A stored value beyond the list leaves the box empty; an engine
        // reading of 25 against 25 items is clamped to index 24.
        const bool stored = storedPerformance(attributeOfType(t)).isNotEmpty();
        const int32_t value = readPerformance(attributeOfType(t), t);
        box.setSelectedId(0, juce::dontSendNotification);
        if (box.indexOfItemId(value + 1) >= 0)
            box.setSelectedId(value + 1, juce::dontSendNotification);
        else if (!stored && box.getNumItems() > 0)
            // An engine's own reading may lie past the positions it offers (engine F reads
            // a bend range of 25 where it lists 0 to 24): its nearest item is shown, not
            // an empty box.
            box.setSelectedItemIndex(juce::jlimit(0, box.getNumItems() - 1, value),
                                     juce::dontSendNotification);
    }

    syncToggle.setEnabled(player.getPerfParamInfo(syncType) != 0);
    // Any non-zero reading counts as on, because buttonClicked() writes -1 for on and 0 for off.
    syncToggle.setToggleState(readPerformance(attributeOfType(syncType), syncType) != 0,
                              juce::dontSendNotification);
}

juce::String CPresetEdit::storedPerformance(int32_t attributeIndex) const
{
    if (auto* preset = heldEditedPreset())
        return preset->getAttribute(presetAttributeKeys[attributeIndex]);
    return {};
}

int32_t CPresetEdit::readPerformance(int32_t attributeIndex, int32_t type)
{
    const auto stored = storedPerformance(attributeIndex);
    // Tests for empty text rather than zero, since a stored "0" is a real setting, the first item.
    // Text that does not start with a number reads as 0.
    if (stored.isNotEmpty())
        return stored.getIntValue();
    return player.getPerfParam(type);
}

void CPresetEdit::setPerformance(int32_t type, int32_t value, int32_t attributeIndex)
{
    player.setPerfParam(type, value);
    // Looked up only after the call into the player, so the check is fresh when the pointer is
    // used.
    auto* preset = heldEditedPreset();
    if (preset != nullptr && preset->isUser)
        presetManager->setAttribute(preset, attributeIndex, juce::String(value));
}

void CPresetEdit::presetManagerChanged(int code, int, int, CVPreset* preset)
{
    // Code 3 carries the preset to show; other codes leave the form as it is.
    if (code == 3)
        showPreset(preset);
}

void CPresetEdit::paint(juce::Graphics& g)
{
    if (lcdLookAndFeel == nullptr)
        return;
    g.fillAll(lcdLookAndFeel->getLcdBackground());
    g.setColour(lcdLookAndFeel->getLcdText());
    g.drawRect(getLocalBounds(), 1);
}

void CPresetEdit::resized()
{
    // Keeps the 50 by 15 button 10 pixels clear of the right and bottom edges.
    okButton.setBounds(getWidth() - 60, getHeight() - 25, 50, kRowHeight);
}

void CPresetEdit::labelTextChanged(juce::Label* label)
{
    // There is no user-preset test here, nor in the type and characteristic handlers: they rely on
    // showPreset() having disabled those widgets for other presets.
    if (auto* preset = heldEditedPreset(); label == &nameLabel && preset != nullptr)
        presetManager->setAttribute(preset, presetNameKey, nameLabel.getText());
}

void CPresetEdit::comboBoxChanged(juce::ComboBox* box)
{
    const int id = box->getSelectedId();
    if (box == &typeBox)
    {
        if (auto* preset = heldEditedPreset(); preset != nullptr && id > 0 && id < numPresetTypes)
            presetManager->setAttribute(preset, presetTypeKey, presetTypes[id]);
        return;
    }
    // An empty selection has id 0, which would otherwise be sent on as position -1.
    if (id <= 0)
        return;
    for (const int32_t t : {rangeType, polyphonyType, polyModeType, stepType})
        if (box == &getPerformanceBox(t))
            setPerformance(t, id - 1, attributeOfType(t));
}

void CPresetEdit::buttonClicked(juce::Button* button)
{
    if (button == &syncToggle)
    {
        // The toggle has already flipped when the click arrives, so its state is the new one.
        setPerformance(syncType, syncToggle.getToggleState() ? -1 : 0, attributeOfType(syncType));
        return;
    }
    if (button == &okButton)
    {
        if (nameLabel.isBeingEdited())
        {
            // Keeps the typed text (its change notification stores it too).
            nameLabel.hideEditor(false);
            if (auto* preset = heldEditedPreset())
                presetManager->setAttribute(preset, presetNameKey, nameLabel.getText());
        }
        if (editor != nullptr)
            editor->showPresetEditor(false);
        else
            setVisible(false);
        return;
    }
    // A button without the property reads as 0 and is dropped by the range test below.
    const int n = button->getProperties().getWithDefault(widgetIdPropertyKey, 0);
    auto* preset = heldEditedPreset();
    if (n < 1 || n >= numPresetCharacteristics || preset == nullptr)
        return;
    // A preset can hold several characteristics, so switching one off names the value to remove
    // instead of overwriting the attribute.
    if (button->getToggleState())
        presetManager->setAttribute(preset, presetCatKey, presetCharacteristics[n]);
    else
        presetManager->removeAttributeValue(preset, presetCatKey, presetCharacteristics[n]);
}
