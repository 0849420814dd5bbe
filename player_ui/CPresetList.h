#pragma once

// The preset browser's table: one row per preset of the preset manager's current list, five
// columns, a header whose titles choose the sort, a favourite tick per row, and a selection
// that makes the selected row's preset the player's current preset.
//
// The list never filters or sorts by itself and keeps no copy of the manager's list: the row
// count and the presets are read from the manager whenever the list box asks, and only the
// visible rows exist as components (the list box recycles them). Every change arrives as a
// posted manager notification, after which the list rebuilds. Message thread only.

#include "player/presets/IPresetManager.h"
#include "player/presets/PresetManagerListener.h"
#include "player_ui/CVLcdLabel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class IVelmoraInstrument;
class CVPreset;
class CPresetList;

// One column of the table: the attribute it shows and its width in thirteenths of the row.
struct PresetColumn
{
    int32_t attributeIndex;
    int32_t thirteenths;
};
inline constexpr int numPresetColumns = 5;
inline constexpr PresetColumn presetColumns[numPresetColumns] = {
    {3, 5}, // "preset_name", upper-cased
    {0, 3}, // "instrument_name", as stored
    {1, 3}, // "preset_type", upper-cased
    {7, 1}, // "cpu_usage", "1" when empty
    {5, 1}, // "favourite", a toggle
};

// Pixel width of a column for a row width: truncated, so up to 4 pixels stay empty at the
// right of a width that is not a multiple of 13.
inline int presetColumnWidth(int column, int rowWidth) noexcept
{
    return presetColumns[column].thirteenths * rowWidth / 13;
}

class CPresetRow : public juce::Component, private juce::Button::Listener
{
public:
    class RowLabel : public CVLcdLabel
    {
    public:
        RowLabel(CPresetRow& owner, CVLookAndFeel* lookAndFeel);
        // A press on a text cell selects the row.
        void mouseDown(const juce::MouseEvent& e) override;

    private:
        CPresetRow& row;
    };

    class RowButton : public juce::ToggleButton
    {
    public:
        RowButton(CPresetRow& owner, CVLookAndFeel* lookAndFeel);
        void paintButton(juce::Graphics& g, bool mouseOver, bool buttonDown) override;

        bool selected = false;

    private:
        CPresetRow& row;
        CVLookAndFeel* lcdLookAndFeel;
    };

    CPresetRow(CPresetList& owner, IPresetManager& manager, CVLookAndFeel* lookAndFeel);
    ~CPresetRow() override;

    // A null preset leaves the row as it was.
    void showPreset(CVPreset* preset);
    void setSelected(bool selected);
    void setRowIndex(int32_t row) noexcept { rowIndex = row; }
    int32_t getRowIndex() const noexcept { return rowIndex; }
    // The preset the row shows now (null before the first), which a click on its favourite
    // tick or on its text marks or selects, whatever the manager's list holds at that row.
    CVPreset* getShownPreset() const noexcept { return shownPreset; }
    // The shown preset when the manager still holds it, null otherwise.
    CVPreset* getHeldShownPreset() const;
    juce::String getCellText(int column) const;
    RowButton& getFavouriteButton() noexcept { return favourite; }

    void mouseDown(const juce::MouseEvent& e) override;
    void resized() override;

private:
    void buttonClicked(juce::Button* button) override;

    CPresetList& list;
    IPresetManager& presetManager;
    CVLookAndFeel* lcdLookAndFeel;
    RowLabel name, instrument, type, cpu;
    RowButton favourite;
    std::array<juce::Component*, numPresetColumns> cells;
    int32_t rowIndex = 0;
    CVPreset* shownPreset = nullptr;
    // The shown preset's identifier: the manager still holds that very record when it
    // answers this identifier with the same pointer (a removed one is never dereferenced).
    std::string shownIds;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CPresetRow)
};

class CPresetHeader : public juce::Component, public PresetManagerListener
{
public:
    class RowTitle : public CVLcdLabel
    {
    public:
        RowTitle(CPresetHeader& owner, int32_t attributeIndex, CVLookAndFeel* lookAndFeel);
        // Sorts by the title's column (the same column again flips the direction).
        void mouseDown(const juce::MouseEvent& e) override;
        void paint(juce::Graphics& g) override;

        const int32_t attributeIndex;
        // 0 no arrow, 1 ascending (up), -1 descending (down).
        int32_t sortState = 0;

    private:
        CPresetHeader& header;
    };

    static constexpr int kHeight = 15;

    CPresetHeader(IPresetManager& manager, CVLookAndFeel* lookAndFeel);
    ~CPresetHeader() override;

    void setList(CPresetList* owner) noexcept { list = owner; }
    RowTitle& getTitle(int column) noexcept { return *titles[static_cast<size_t>(column)]; }

    void presetManagerChanged(int code, int a, int b, CVPreset* preset) override;
    void resized() override;
    void paint(juce::Graphics& g) override;

private:
    int rowWidth() const;

    CPresetList* list = nullptr;
    CVLookAndFeel* lcdLookAndFeel;
    std::vector<std::unique_ptr<RowTitle>> titles;
    IPresetManager& presetManager;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CPresetHeader)
};

class CPresetList : public juce::ListBox,
                    public PresetManagerListener,
                    private juce::Timer,
                    private juce::ScrollBar::Listener,
                    private juce::AsyncUpdater,
                    public juce::ListBoxModel
{
public:
    static constexpr int kRowHeight = 15;
    static constexpr int kCatchUpMs = 250;

    CPresetList(const juce::String& name, IVelmoraInstrument& player, IPresetManager& manager,
                CVLookAndFeel* lookAndFeel);
    ~CPresetList() override;

    // Installs the header as the list box's header component; the list box owns it.
    void setPresetHeader(std::unique_ptr<CPresetHeader> header);
    CPresetHeader* getPresetHeader() const noexcept { return presetHeader; }

    // The rebuild after any change of the manager's list: finds the current preset's row,
    // re-reads the rows and selects that row (none when the preset is not listed).
    void refresh();
    int32_t getCurrentIndex() const noexcept { return currentIndex; }

    virtual CPresetRow* createRow();
    virtual void updateRow(CPresetRow& row, int rowNumber, bool isSelected);

    // ListBoxModel
    int getNumRows() override;
    void paintListBoxItem(int, juce::Graphics&, int, int, bool) override {}
    juce::Component* refreshComponentForRow(int rowNumber, bool isRowSelected,
                                            juce::Component* existing) override;
    void selectedRowsChanged(int lastRow) override;

    void presetManagerChanged(int code, int a, int b, CVPreset* preset) override;
    void lookAndFeelChanged() override;
    void paintOverChildren(juce::Graphics& g) override;
    void resized() override;

private:
    void timerCallback() override;
    void scrollBarMoved(juce::ScrollBar* bar, double newRangeStart) override;
    void handleAsyncUpdate() override;

    CVLookAndFeel* lcdLookAndFeel;
    IVelmoraInstrument& player;
    IPresetManager& presetManager;
    int32_t currentIndex = -1;
    CPresetHeader* presetHeader = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CPresetList)
};
