/*
 * Shows a preset as a card: an engine picture at the top and three centred text lines at the
 * bottom. showPreset() gathers the texts and the picture index, then has resized() place
 * everything; paint() draws only the picture, as the lines are child components. The manager
 * refreshes the card through code 3, or through code 1 when the current preset's name changes.
 */
#include "player_ui/CPresetIdCard.h"

#include "player/IVelmoraInstrument.h"
#include "player/Tonedeck.h"
#include "player/presets/CVPreset.h"
#include "player/presets/PresetVocabulary.h"
#include "player_ui/SkinImages.h"

CPresetIdCard::CPresetIdCard(IVelmoraInstrument& p, CVLookAndFeel* lnf)
    : player(p)
    , presetManager(p.getPresetManager())
    , lcdLookAndFeel(lnf)
    , presetLine(lnf)
    , authorLine(lnf)
    , polyphonyLine(lnf)
{
    if (presetManager != nullptr)
        presetManager->addListener(this);
    for (auto* line : {&presetLine, &authorLine, &polyphonyLine})
    {
        line->setJustificationType(juce::Justification::centred);
        line->showsNames();
        addAndMakeVisible(*line);
    }
    // Loaded before the showPreset() call below, which ends in resized() and measures the chosen
    // engine's picture.
    pictures = {SKIN_IMAGE(engine0), SKIN_IMAGE(engine1), SKIN_IMAGE(engine2), SKIN_IMAGE(engine3),
                SKIN_IMAGE(engine4), SKIN_IMAGE(engine5), SKIN_IMAGE(engine6)};
    showPreset(player.getCurrentPreset());
}

CPresetIdCard::~CPresetIdCard()
{
    if (presetManager != nullptr)
        presetManager->removeListener(this);
}

void CPresetIdCard::showPreset(CVPreset* preset)
{
    if (preset == nullptr)
        return;
    // The voice count comes from the player's present voice mode, not from the preset's stored
    // settings.
    int32_t voices = 1;
    bool unison = false;
    player.getVoiceMode(&voices, &unison);
    // The engine that selecting the preset chooses; unknown engines show a neighbour's picture.
    engineId = juce::jlimit(0, kNumEngines - 1, static_cast<int>(Tonedeck::engineIdOf(*preset)));
    presetLine.setText("PRESET : " +
                           preset->getAttribute(presetAttributeKeys[presetNameKey]).toUpperCase(),
                       juce::dontSendNotification);
    polyphonyLine.setText("POLYPHONY : " + juce::String(voices) + (unison ? " UNISON" : ""),
                          juce::dontSendNotification);
    authorLine.setText(presetColumnTitles[presetAuthorKey] + " : " +
                           preset->getAttribute(presetAttributeKeys[presetAuthorKey]).toUpperCase(),
                       juce::dontSendNotification);
    // Called by hand: another engine's picture may have a different width and must be centred
    // again although the card's own size is unchanged.
    resized();
    repaint();
}

void CPresetIdCard::presetManagerChanged(int code, int, int attributeIndex, CVPreset* preset)
{
    // A rename shows only when it is the current preset's: the card shows who sounds.
    if (code == 1 && attributeIndex == presetNameKey && preset == player.getCurrentPreset())
        showPreset(preset);
    else if (code == 3)
        showPreset(preset);
}

void CPresetIdCard::resized()
{
    const int w = getWidth(), h = getHeight();
    presetLine.setBounds(0, h - 36, w, 12);
    polyphonyLine.setBounds(0, h - 24, w, 12);
    authorLine.setBounds(0, h - 12, w, 12);
    // A card 200 wide with a picture 120 wide gives 40. A wider picture gets a negative offset and
    // loses about the same amount on both sides.
    pictureX = (w - pictures[static_cast<size_t>(engineId)].getWidth()) / 2;
    pictureY = 0;
}

void CPresetIdCard::paint(juce::Graphics& g)
{
    if (lcdLookAndFeel == nullptr)
        return;
    // The picture is used as a stencil: drawImageAt()'s last argument fills its opaque parts with
    // this colour and ignores the picture's own colours.
    g.setColour(lcdLookAndFeel->getLcdText());
    const auto& picture = pictures[static_cast<size_t>(engineId)];
    if (picture.isValid())
        g.drawImageAt(picture, pictureX, pictureY, true);
}
