#pragma once

// The browser page of the player window, 800 x 330 at (0, 30): the filter bar, the preset
// list with its column header, the preset editor over the list, the identity card, the
// "EDIT" button and the count of listed presets. It wires the parts together, paints the
// LCD area behind them and lays the window's skin over them, so the skin's opaque parts
// frame the widgets and its clear window shows the LCD. Message thread only.

#include "player/IVelmoraEditor.h"
#include "player/presets/IPresetManager.h"
#include "player/presets/PresetManagerListener.h"
#include "player_ui/CPanel.h"
#include "player_ui/CPresetEdit.h"
#include "player_ui/CPresetFilter.h"
#include "player_ui/CPresetIdCard.h"
#include "player_ui/CPresetList.h"
#include "player_ui/CVLcdLabel.h"

#include <memory>

class IVelmoraInstrument;

class CPresetPanel : public CPanel, public PresetManagerListener, private juce::Button::Listener
{
public:
    static constexpr int kWidth = 800;
    static constexpr int kHeight = 330;
    // Where the panel sits in the full-size skin picture.
    static constexpr int kSkinTop = 30;
    static inline const juce::Rectangle<int> kLcdArea{40, 25, 720, 280};

    CPresetPanel(IVelmoraInstrument& player, IVelmoraEditor* editor, IPresetManager& manager,
                 CVLookAndFeel* lookAndFeel);
    ~CPresetPanel() override;

    CPresetFilter& getFilterBar() noexcept { return *filterBar; }
    CPresetList& getList() noexcept { return *list; }
    CPresetHeader& getHeader() noexcept { return *header; }
    CPresetEdit& getPresetEdit() noexcept { return *presetEdit; }
    CPresetIdCard& getIdCard() noexcept { return *idCard; }
    CLcdButton& getEditButton() noexcept { return *editButton; }
    CVLcdLabel& getEntryCount() noexcept { return *entryCount; }

    void presetManagerChanged(int code, int a, int b, CVPreset* preset) override;
    void paint(juce::Graphics& g) override;
    void paintOverChildren(juce::Graphics& g) override;
    void resized() override;
    void buttonClicked(juce::Button* button) override;

private:
    void showEntryCount();

    IVelmoraInstrument& player;
    IVelmoraEditor* editor;
    IPresetManager& presetManager;
    CVLookAndFeel* lcdLookAndFeel;
    juce::Image skin;
    std::unique_ptr<CPresetFilter> filterBar;
    std::unique_ptr<CVLcdLabel> entryCount;
    CPresetHeader* header = nullptr; // owned by the list
    std::unique_ptr<CPresetList> list;
    std::unique_ptr<CPresetIdCard> idCard;
    std::unique_ptr<CLcdButton> editButton;
    std::unique_ptr<CPresetEdit> presetEdit;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CPresetPanel)
};
