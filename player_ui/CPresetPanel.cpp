/*
 * Builds the browser page's widgets, places them at fixed coordinates and keeps the EDIT button,
 * the editor's visibility and the entry count in step with the manager's notifications. The list
 * and its header listen to the manager themselves. Both resized and presetManagerChanged rely on
 * the widgets, so these are built before the first layout and destroyed after the panel has
 * unregistered.
 */
#include "player_ui/CPresetPanel.h"

#include "player/IVelmoraInstrument.h"
#include "player_ui/SkinImages.h"

CPresetPanel::CPresetPanel(IVelmoraInstrument& p, IVelmoraEditor* ed, IPresetManager& manager,
                           CVLookAndFeel* lnf)
    : player(p)
    , editor(ed)
    , presetManager(manager)
    , lcdLookAndFeel(lnf)
{
    skin = SKIN_IMAGE(background2);
    // Notifications are posted, so none arrives before the widgets below exist.
    presetManager.addListener(this);

    filterBar = std::make_unique<CPresetFilter>(presetManager, editor, lnf);
    addAndMakeVisible(*filterBar);

    entryCount = std::make_unique<CVLcdLabel>(lnf);
    showEntryCount();
    addAndMakeVisible(*entryCount);

    auto newHeader = std::make_unique<CPresetHeader>(presetManager, lnf);
    // Taken before the move, which leaves newHeader empty.
    header = newHeader.get();
    list = std::make_unique<CPresetList>("PresetList", player, presetManager, lnf);
    list->setPresetHeader(std::move(newHeader));
    addAndMakeVisible(*list);
    list->refresh();

    idCard = std::make_unique<CPresetIdCard>(player, lnf);
    addAndMakeVisible(*idCard);

    editButton = std::make_unique<CLcdButton>("EDIT");
    editButton->lcdLookAndFeel = lnf;
    editButton->addListener(this);
    editButton->setEnabled(player.getCurrentPreset() != nullptr);
    addAndMakeVisible(*editButton);

    presetEdit = std::make_unique<CPresetEdit>(player, editor, lnf);
    // Added hidden, and after the list, so that it covers the list when shown.
    addChildComponent(*presetEdit);

    setSize(kWidth, kHeight);
    // setSize lays out only when the size really changes, so the layout is also run directly.
    resized();
}

CPresetPanel::~CPresetPanel()
{
    presetManager.removeListener(this);
    removeAllChildren();
    presetEdit.reset();
    editButton.reset();
    idCard.reset();
    // The list owns the header, so this pointer would dangle once the list is gone.
    header = nullptr;
    list.reset();
    entryCount.reset();
    filterBar.reset();
}

void CPresetPanel::showEntryCount()
{
    entryCount->setText("ENTRIES FOUND : " + juce::String(presetManager.getNumPresets()),
                        juce::dontSendNotification);
}

void CPresetPanel::presetManagerChanged(int code, int, int, CVPreset* preset)
{
    // Code 3 carries the preset that decides whether editing is possible; null disables the
    // button. Code 4 opens the editor but never closes it.
    if (code == 3)
        editButton->setEnabled(preset != nullptr);
    else if (code == 4)
        presetEdit->setVisible(true);
    showEntryCount();
}

void CPresetPanel::paint(juce::Graphics& g)
{
    if (lcdLookAndFeel == nullptr)
        return;
    g.setColour(lcdLookAndFeel->getLcdBackground());
    g.fillRect(kLcdArea);
}

void CPresetPanel::paintOverChildren(juce::Graphics& g)
{
    // The skin is painted, not a component, so clicks still reach the widgets under it.
    if (skin.isValid())
        g.drawImage(skin, 0, 0, getWidth(), getHeight(), 0, kSkinTop, getWidth(), getHeight());
}

void CPresetPanel::resized()
{
    filterBar->setBounds(55, 38, 185, 240);
    entryCount->setBounds(55, 276, 185, 12);
    // Below the 15-pixel header 225 pixels remain, exactly fifteen rows, so the list also ends on
    // a whole row when scrolled to the bottom.
    list->setBounds(260, 38, 350, 240);
    presetEdit->setBounds(260, 38, 350, 240);
    idCard->setBounds(615, 38, 130, 220);
    editButton->setBounds(650, 263, 50, 15);
}

void CPresetPanel::buttonClicked(juce::Button* button)
{
    if (button == editButton.get())
        presetEdit->setVisible(!presetEdit->isVisible());
}
