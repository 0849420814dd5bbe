/*
 * Turns the preset database's values into a wrapped grid of buttons and passes clicks to the
 * preset manager as filter changes. resized() and manager codes 1 and 8 lead to rebuild(), which
 * discards the buttons and lays them out again; code 0 leads to updateButtons(), which only
 * re-reads their on states. children owns the components while buttons points into it in browse
 * order, so the two must be filled and emptied together. The button frames are drawn once per
 * rebuild into an image that paint() then tints.
 */
#include "player_ui/CPresetFilter.h"

#include "player/presets/PresetVocabulary.h"

namespace
{
const juce::String resetKey = "Reset";
const juce::String favouriteFilterKey = presetAttributeKeys[favouriteKey];
const juce::String userFilterKey = presetAttributeKeys[presetUserKey];

// The player's parameters that browse the filter buttons and click the browsed one.
constexpr int32_t kFilterBrowseParameter = 37;
constexpr int32_t kFilterActivateParameter = 38;

// The value sections, in browse order: instrument, type, characteristics.
constexpr int kSectionKeys[] = {instrumentNameKey, presetTypeKey, presetCatKey};

bool isYesKey(const juce::String& key)
{
    // These two filter on yesValue, because their captions "Favorites" and "User presets" are
    // labels and not the value to match.
    return key == favouriteFilterKey || key == userFilterKey;
}
} // namespace

// ---- button -----------------------------------------------------------------------------

CFilterButton::CFilterButton(const juce::String& k, const juce::String& value, CVLookAndFeel* lnf)
    : juce::TextButton(value.toUpperCase())
    , key(k)
    , valueText(value)
    , lcdLookAndFeel(lnf)
{
    // buttonClicked() derives the new state from the present one and sets it itself. A button that
    // flipped on its own first would make it ask for the old state again.
    setClickingTogglesState(false);
}

void CFilterButton::setBrowsed(bool on)
{
    browsed = on;
    repaint();
}

void CFilterButton::activate()
{
    triggerClick();
}

void CFilterButton::paintButton(juce::Graphics& g, bool mouseOver, bool)
{
    if (lcdLookAndFeel == nullptr)
        return;
    auto background = lcdLookAndFeel->getLcdBackground();
    auto ink = lcdLookAndFeel->getLcdText();
    // Swapped before the shading below, so hover and browsing tint a lit button's background too.
    // The two shades add up when both apply.
    if (getToggleState())
        std::swap(background, ink);
    if (mouseOver)
        background = LcdShading::shadeByBrightness(background, 0.1f);
    if (browsed)
        background = LcdShading::shadeByBrightness(background, 0.2f);
    g.fillAll(background);
    g.setColour(ink);
    g.setFont(lcdLookAndFeel->getSmallLcdFont());
    g.drawFittedText(getButtonText(), getLocalBounds().reduced(2), juce::Justification::centred, 1);
}

// ---- bar --------------------------------------------------------------------------------

CPresetFilter::CPresetFilter(IPresetManager& manager, IVelmoraEditor* ed, CVLookAndFeel* lnf)
    : presetManager(manager)
    , editor(ed)
    , lcdLookAndFeel(lnf)
{
    // No buttons exist yet: they come with the first resized(), when the width that decides the
    // wrapping is known.
    presetManager.addListener(this);
}

CPresetFilter::~CPresetFilter()
{
    presetManager.removeListener(this);
    // The editor must not keep stepping through buttons that are gone.
    if (editor != nullptr && !buttons.empty())
        editor->removeBrowsable(nullptr);
    // buttons holds plain pointers into children, so it is emptied before the components are
    // destroyed.
    buttons.clear();
    children.clear();
}

CFilterButton* CPresetFilter::addButton(const juce::String& key, const juce::String& valueText,
                                        bool on, int frameX, int frameY, juce::Graphics& fg)
{
    auto button = std::make_unique<CFilterButton>(key, valueText, lcdLookAndFeel);
    auto* b = button.get();
    b->setToggleState(on, juce::dontSendNotification);
    b->setEnabled(true);
    // The 61 by 14 frame leaves 3 pixels on each side of the 55 by 8 button. Frames stand 60
    // across and 13 down from each other, so neighbours share a one-pixel line instead of doubling
    // it.
    b->setBounds(frameX + 3, frameY + 3, kButtonWidth, kButtonHeight);
    b->addListener(this);
    addAndMakeVisible(*b);
    if (editor != nullptr)
        editor->addBrowsable(b);
    fg.drawRect(frameX, frameY, kFrameWidth, kFrameHeight, 1);
    buttons.push_back(b);
    children.push_back(std::move(button));
    return b;
}

void CPresetFilter::rebuild()
{
    const int width = getWidth();
    frames = juce::Image();
    if (width > 0 && getHeight() > 0)
        frames = juce::Image(juce::Image::ARGB, width, getHeight(), true);
    // A bar without area gets no frame image but still gets its buttons, so addButton() then draws
    // their frames into this throwaway pixel.
    juce::Image scratch(juce::Image::ARGB, 1, 1, true);
    // juce::Image is a handle to shared pixels, so drawing through fg lands in frames itself.
    // White serves only as opacity here, as paint() supplies the colour.
    juce::Graphics fg(frames.isValid() ? frames : scratch);
    fg.setColour(juce::Colours::white);

    buttons.clear();
    children.clear();
    if (editor != nullptr)
        editor->removeBrowsable(nullptr);

    addButton(resetKey, resetKey, false, 0, 0, fg);
    addButton(favouriteFilterKey, "Favorites",
              presetManager.isFilterActive(favouriteFilterKey, yesValue), 60, 0, fg);
    addButton(userFilterKey, "User presets", presetManager.isFilterActive(userFilterKey, yesValue),
              120, 0, fg);

    // A section is its label, the first buttons 12 pixels lower, and the next label 19 below the
    // last row. With one row in each section the labels stand at 19, 50 and 81.
    int y = 19, x = 0;
    for (const int keyIndex : kSectionKeys)
    {
        const auto& key = presetAttributeKeys[keyIndex];
        const auto values = presetManager.getAttributeValues(key);
        auto label =
            std::make_unique<CVLcdLabel>(presetColumnTitles[keyIndex] + " :", lcdLookAndFeel);
        label->setBounds(0, y, width, kLabelHeight);
        addAndMakeVisible(*label);
        children.push_back(std::move(label));
        y += 12;
        for (const auto& value : values)
        {
            // Tested before placing, so an exactly full last row leaves no blank one behind. At
            // width 200 the buttons start at 0, 60 and 120; a fourth would reach 240 and moves to
            // the next row.
            if (x + kPitchX > width)
            {
                y += kPitchY;
                x = 0;
            }
            addButton(key, value, presetManager.isFilterActive(key, value), x, y, fg);
            x += kPitchX;
        }
        y += 19;
        x = 0;
    }
    repaint();
}

void CPresetFilter::updateButtons()
{
    for (auto* b : buttons)
    {
        // Asked from the manager instead of kept here, so filters changed elsewhere show as well.
        const bool on = isYesKey(b->key) ? presetManager.isFilterActive(b->key, yesValue)
                                         : presetManager.isFilterActive(b->key, b->valueText);
        b->setToggleState(on, juce::dontSendNotification);
        b->setEnabled(true);
    }
}

void CPresetFilter::paint(juce::Graphics& g)
{
    if (!frames.isValid() || lcdLookAndFeel == nullptr)
        return;
    const auto text = lcdLookAndFeel->getLcdText();
    // The frames are drawn twice as a mask: first shaded and shifted one pixel right and down,
    // then in the text colour on top, which sets the lines in relief. The shifted copy leaves out
    // the last column and row, so it keeps its scale and stays inside the bar.
    g.setColour(LcdShading::shadeByBrightness(text, 0.4f));
    g.drawImage(frames, 1, 1, frames.getWidth() - 1, frames.getHeight() - 1, 0, 0,
                frames.getWidth() - 1, frames.getHeight() - 1, true);
    g.setColour(text);
    g.drawImageAt(frames, 0, 0, true);
}

void CPresetFilter::buttonClicked(juce::Button* button)
{
    auto* b = dynamic_cast<CFilterButton*>(button);
    if (b == nullptr)
        return;
    // Checked before the filter handling, so a Ctrl click changes no filter, even on "Reset" or
    // without an editor.
    if (juce::ModifierKeys::getCurrentModifiers().isCtrlDown())
    {
        // One bubble for the pair: the browse parameter, with the activate parameter as its
        // kind (the bubble holds one index and one kind).
        if (editor != nullptr)
            editor->showMidiBubble(kFilterBrowseParameter, this, kFilterActivateParameter);
        return;
    }
    if (b->key == resetKey)
    {
        presetManager.clearFilters();
        updateButtons();
        return;
    }
    const bool on = !b->getToggleState();
    if (isYesKey(b->key))
    {
        b->setToggleState(on, juce::dontSendNotification);
        presetManager.setFilter(b->key, yesValue, on);
        return;
    }
    // The click's own handling ends here; the manager's code 0 confirms the state later.
    presetManager.setFilter(b->key, b->valueText, on);
    b->setToggleState(on, juce::dontSendNotification);
}

void CPresetFilter::presetManagerChanged(int code, int, int, CVPreset*)
{
    // Code 0 keeps the buttons and their places in the browse list. Codes 1 and 8 fetch the values
    // again, since the set of buttons and so the whole layout may differ.
    if (code == 0)
        updateButtons();
    else if (code == 1 || code == 8)
        rebuild();
}
