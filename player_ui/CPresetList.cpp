/*
 * Fills the preset table and turns clicks in it into calls on the preset manager and the player.
 * Data comes in when the list box asks for a row: refreshComponentForRow and updateRow pass the
 * manager's preset to the row's showPreset. A press goes the other way, from cell to row to
 * selectRow to selectedRowsChanged, which hands the preset to the player. Favourite ticks and
 * title presses go to the manager instead, and its notifications bring the new rows and sort
 * arrows. Cells, titles and grid lines share one column calculation and line up only while they
 * are given the same row width.
 */
#include "player_ui/CPresetList.h"

#include "player/IVelmoraInstrument.h"
#include "player/presets/CVPreset.h"
#include "player/presets/PresetVocabulary.h"

namespace
{
// The separators at the right edge of the first four columns, for a row width.
void drawColumnSeparators(juce::Graphics& g, int rowWidth, int height)
{
    int x = 0;
    for (int c = 0; c < numPresetColumns - 1; ++c)
    {
        // The widths are summed after truncation, exactly as layOutColumns does, so lines and cell
        // edges coincide. A row width of 332 gives widths 127, 76, 76 and 25, and lines at 127,
        // 203, 279 and 304.
        x += presetColumnWidth(c, rowWidth);
        g.drawVerticalLine(x, 0.0f, static_cast<float>(height));
    }
}

// Lays components out edge to edge by the column table.
template <typename Cells>
void layOutColumns(const Cells& cells, int rowWidth, int y, int height)
{
    int x = 0;
    for (int c = 0; c < numPresetColumns; ++c)
    {
        const int w = presetColumnWidth(c, rowWidth);
        cells[static_cast<size_t>(c)]->setBounds(x, y, w, height);
        x += w;
    }
}
} // namespace

// ---- row --------------------------------------------------------------------------------

CPresetRow::RowLabel::RowLabel(CPresetRow& owner, CVLookAndFeel* lnf)
    : CVLcdLabel(lnf)
    , row(owner)
{
    showsNames();
}

void CPresetRow::RowLabel::mouseDown(const juce::MouseEvent& e)
{
    // A child component takes the press for itself, so the row would not hear of it without this
    // call.
    row.mouseDown(e.getEventRelativeTo(&row));
}

CPresetRow::RowButton::RowButton(CPresetRow& owner, CVLookAndFeel* lnf)
    : juce::ToggleButton(juce::String())
    , row(owner)
    , lcdLookAndFeel(lnf)
{
}

void CPresetRow::RowButton::paintButton(juce::Graphics& g, bool mouseOver, bool pressed)
{
    // The fill has to come before the base class paints, or it would cover the tick.
    if (selected && lcdLookAndFeel != nullptr)
        g.fillAll(LcdShading::shadeByBrightness(lcdLookAndFeel->getLcdBackground(), 0.2f));
    juce::ToggleButton::paintButton(g, mouseOver, pressed);
}

CPresetRow::CPresetRow(CPresetList& owner, IPresetManager& manager, CVLookAndFeel* lnf)
    : list(owner)
    , presetManager(manager)
    , lcdLookAndFeel(lnf)
    , name(*this, lnf)
    , instrument(*this, lnf)
    , type(*this, lnf)
    , cpu(*this, lnf)
    , favourite(*this, lnf)
    , cells{&name, &instrument, &type, &cpu, &favourite}
{
    favourite.addListener(this);
    for (auto* cell : cells)
        addAndMakeVisible(*cell);
    name.setEditable(false, false);
}

CPresetRow::~CPresetRow()
{
    favourite.removeListener(this);
}

void CPresetRow::showPreset(CVPreset* preset)
{
    // Checked before anything is stored, so the shown pointer, its identifier and the texts go on
    // describing one and the same preset.
    if (preset == nullptr)
        return;
    shownPreset = preset;
    shownIds = preset->ids;
    const auto& keys = presetAttributeKeys;
    name.setText(preset->getAttribute(keys[presetNameKey]).toUpperCase(),
                 juce::dontSendNotification);
    name.setEditable(false, false);
    instrument.setText(preset->getAttribute(keys[instrumentNameKey]), juce::dontSendNotification);
    type.setText(preset->getAttribute(keys[presetTypeKey]).toUpperCase(),
                 juce::dontSendNotification);
    const auto& usage = preset->getAttribute(keys[cpuUsageKey]);
    cpu.setText(usage.isEmpty() ? juce::String("1") : usage, juce::dontSendNotification);
    // Sent without notification: otherwise filling a row would run buttonClicked and write the
    // attribute back to the manager. A value other than yesValue shows as unticked.
    favourite.setToggleState(preset->getAttribute(keys[favouriteKey]) == yesValue,
                             juce::dontSendNotification);
}

juce::String CPresetRow::getCellText(int column) const
{
    // The tick has no text, so its state is answered in the manager's own yes and no values. The
    // other columns answer what the labels display, upper-casing included, and a column outside 0
    // to 4 gives an empty string.
    if (column == 4)
        return favourite.getToggleState() ? yesValue : noValue;
    const RowLabel* labels[] = {&name, &instrument, &type, &cpu};
    return column >= 0 && column < 4 ? labels[column]->getText() : juce::String();
}

void CPresetRow::setSelected(bool on)
{
    for (auto* label : {&name, &instrument, &type, &cpu})
    {
        label->selected = on;
        label->lookAndFeelChanged();
    }
    // The button reads this flag while painting, so a repaint is enough for it.
    favourite.selected = on;
    favourite.repaint();
}

void CPresetRow::mouseDown(const juce::MouseEvent&)
{
    // The first true keeps the list from scrolling under the mouse, the second drops the earlier
    // selection. The player is reached through selectedRowsChanged, not from here.
    list.selectRow(rowIndex, true, true);
}

void CPresetRow::buttonClicked(juce::Button* button)
{
    if (button != &favourite)
        return;
    // A toggle button flips before it tells its listeners, so this is already the new value. That
    // is also why the branch for a preset no longer held flips the tick back.
    const juce::String value = favourite.getToggleState() ? yesValue : noValue;
    // The row marks the preset it shows: between a rebuild of the manager's list and the
    // list's refresh, the row number may name another preset.
    if (auto* preset = getHeldShownPreset())
        presetManager.setAttribute(preset, favouriteKey, value);
    else
        favourite.setToggleState(!favourite.getToggleState(), juce::dontSendNotification);
}

CVPreset* CPresetRow::getHeldShownPreset() const
{
    if (shownPreset == nullptr)
        return nullptr;
    // The identifier copied in showPreset is looked up and just the addresses are compared, so the
    // old pointer is not followed. A different record that now carries the same identifier also
    // gives null.
    return presetManager.getPresetById(shownIds) == shownPreset ? shownPreset : nullptr;
}

void CPresetRow::resized()
{
    layOutColumns(cells, getWidth(), 0, getHeight());
}

// ---- header -----------------------------------------------------------------------------

CPresetHeader::RowTitle::RowTitle(CPresetHeader& owner, int32_t attribute, CVLookAndFeel* lnf)
    : CVLcdLabel(lnf)
    , attributeIndex(attribute)
    , header(owner)
{
}

void CPresetHeader::RowTitle::mouseDown(const juce::MouseEvent&)
{
    // This passes the attribute index, not the position on screen: the leftmost title sends 3. The
    // arrow does not change here but when the manager's code 2 arrives.
    header.presetManager.setSortColumn(attributeIndex);
}

void CPresetHeader::RowTitle::paint(juce::Graphics& g)
{
    CVLcdLabel::paint(g);
    if (sortState == 0 || lcdLookAndFeel == nullptr)
        return;
    const float w = static_cast<float>(getWidth()), h = static_cast<float>(getHeight());
    juce::Path arrow;
    // In a title 100 wide and 14 high, the up arrow has its base from x 88 to 96 at y 8 and its
    // tip at (92, 3). The down arrow is the same shape mirrored.
    if (sortState > 0)
        arrow.addTriangle(w - 4, h - 6, w - 12, h - 6, w - 8, 3);
    else
        arrow.addTriangle(w - 4, 3, w - 12, 3, w - 8, h - 6);
    g.setColour(lcdLookAndFeel->getLcdText());
    g.fillPath(arrow);
}

CPresetHeader::CPresetHeader(IPresetManager& manager, CVLookAndFeel* lnf)
    : lcdLookAndFeel(lnf)
    , presetManager(manager)
{
    for (const auto& column : presetColumns)
    {
        auto title = std::make_unique<RowTitle>(*this, column.attributeIndex, lnf);
        // The title texts are indexed by attribute, while the titles vector is in column order, as
        // layOutColumns needs.
        title->setText(presetColumnTitles[column.attributeIndex], juce::dontSendNotification);
        addAndMakeVisible(*title);
        titles.push_back(std::move(title));
    }
    // This calls resized at once, which reaches for all five titles, so it must follow the loop.
    // The width does not matter yet, because the list box sets it and keeps the height.
    setSize(0, kHeight);
    // The sort code alone cannot tell column 0's direction; the direction getter can.
    const int code = presetManager.getSortKey();
    // Called directly to show the arrow for the sort already in force. A sort key of -3 becomes
    // column 3, and the direction getter supplies the -1 for its down arrow.
    presetManagerChanged(2, code < 0 ? -code : code, presetManager.getSortDirection(), nullptr);
    presetManager.addListener(this);
}

CPresetHeader::~CPresetHeader()
{
    // Unregistered before the titles go, because a notification walks through them.
    presetManager.removeListener(this);
    titles.clear();
}

void CPresetHeader::presetManagerChanged(int code, int column, int direction, CVPreset*)
{
    if (code != 2)
        return;
    for (auto& title : titles)
    {
        // One title at most matches the sorted attribute, and the others drop their arrow.
        title->sortState = title->attributeIndex == column ? direction : 0;
        title->repaint();
    }
    repaint();
}

int CPresetHeader::rowWidth() const
{
    // The visible row width leaves out the vertical scroll bar, so titles stay above their cells
    // when the bar appears. Without a list the header falls back on its own width.
    return list != nullptr ? list->getVisibleRowWidth() : getWidth();
}

void CPresetHeader::resized()
{
    // One pixel is left free at the bottom for the outline, which the titles would otherwise paint
    // over.
    layOutColumns(titles, rowWidth(), 0, getHeight() - 1);
}

void CPresetHeader::paint(juce::Graphics& g)
{
    if (lcdLookAndFeel == nullptr)
        return;
    g.setColour(lcdLookAndFeel->getLcdText());
    g.drawRect(getLocalBounds(), 1);
    drawColumnSeparators(g, rowWidth(), getHeight());
}

// ---- list -------------------------------------------------------------------------------

CPresetList::CPresetList(const juce::String& name, IVelmoraInstrument& playerInterface,
                         IPresetManager& manager, CVLookAndFeel* lnf)
    : juce::ListBox(name, nullptr)
    , lcdLookAndFeel(lnf)
    , player(playerInterface)
    , presetManager(manager)
{
    setRowHeight(kRowHeight);
    presetManager.addListener(this);
    // The model is set here rather than through the base constructor, because the ListBox base is
    // built before the ListBoxModel base exists.
    setModel(this);
    getVerticalScrollBar().addListener(this);
    lookAndFeelChanged();
    startTimer(kCatchUpMs);
}

CPresetList::~CPresetList()
{
    stopTimer();
    cancelPendingUpdate();
    getVerticalScrollBar().removeListener(this);
    presetManager.removeListener(this);
    // Cleared before the list box deletes the header, since resized goes through this pointer. The
    // model is detached last because the ListBox base is destroyed after the ListBoxModel base.
    presetHeader = nullptr;
    setHeaderComponent(nullptr);
    setModel(nullptr);
}

void CPresetList::scrollBarMoved(juce::ScrollBar*, double newRangeStart)
{
    // A drag of the thumb, or a wheel step (41 pixels), moves the rows by pixels and would
    // leave part of one under the header: the list stops on the nearest whole row. Not from
    // here: the bar tells its listeners the position it had when it began, so the viewport,
    // told after this list, would move the rows back (and the bar would tell us again).
    if (juce::roundToInt(newRangeStart) % kRowHeight != 0)
        triggerAsyncUpdate();
}

void CPresetList::handleAsyncUpdate()
{
    auto* rows = getViewport();
    if (rows == nullptr)
        return;
    const int y = rows->getViewPositionY();
    // A wheel step from 0 to 41 gives 41 / 15 = 2.73, rounded to row 3, so the view moves to 45.
    // The bar then reports a multiple of 15, which triggers no further update.
    const int onRow = juce::roundToInt(static_cast<double>(y) / kRowHeight) * kRowHeight;
    if (onRow != y)
        rows->setViewPosition(rows->getViewPositionX(), onRow);
}

void CPresetList::setPresetHeader(std::unique_ptr<CPresetHeader> header)
{
    presetHeader = header.get();
    if (presetHeader != nullptr)
        presetHeader->setList(this);
    // The header must know its list by now: installing it sizes it, and its layout asks the list
    // for the row width.
    setHeaderComponent(std::move(header));
}

int CPresetList::getNumRows()
{
    return presetManager.getNumPresets();
}

CPresetRow* CPresetList::createRow()
{
    // The list box takes ownership through refreshComponentForRow.
    return new CPresetRow(*this, presetManager, lcdLookAndFeel);
}

void CPresetList::updateRow(CPresetRow& row, int rowNumber, bool isSelected)
{
    row.setSelected(isSelected);
    row.setRowIndex(rowNumber);
    row.showPreset(presetManager.getPreset(rowNumber));
}

juce::Component* CPresetList::refreshComponentForRow(int rowNumber, bool isRowSelected,
                                                     juce::Component* existing)
{
    // The list box has handed over the existing component, so whatever is not returned must be
    // deleted here.
    if (getNumRows() == 0)
    {
        delete existing;
        return nullptr;
    }
    // The cast gives null both for a missing component and for one of another type; deleting null
    // does nothing, so one branch serves both.
    auto* row = dynamic_cast<CPresetRow*>(existing);
    if (row == nullptr)
    {
        delete existing;
        row = createRow();
    }
    updateRow(*row, rowNumber, isRowSelected);
    return row;
}

void CPresetList::selectedRowsChanged(int lastRow)
{
    // Clearing the selection, as refresh does, arrives with -1 and must leave the player's preset
    // alone.
    if (lastRow < 0)
        return;
    // The preset the row shows: until the refresh that a manager change brings, the row
    // numbers of the manager's rebuilt list may name other presets than the rows show.
    CVPreset* preset = nullptr;
    if (auto* row = dynamic_cast<CPresetRow*>(getComponentForRowNumber(lastRow)))
        if (row->getRowIndex() == lastRow)
            preset = row->getHeldShownPreset();
    // A row scrolled out of view has no component, so its preset is taken from the manager by
    // number.
    if (preset == nullptr)
        preset = presetManager.getPreset(lastRow);
    if (preset != nullptr)
        player.selectPreset(preset);
}

void CPresetList::refresh()
{
    // The order matters. The old selection is a row number that may now belong to another preset,
    // so it is dropped before the rows are read again. The list box must know the new row count
    // before it accepts the selection, and resized realigns the header if the scroll bar came or
    // went. The final selectRow scrolls the row into view.
    currentIndex = presetManager.indexOf(player.getCurrentPreset());
    deselectAllRows();
    updateContent();
    resized();
    if (currentIndex >= 0)
        selectRow(currentIndex, false, true);
}

void CPresetList::presetManagerChanged(int code, int, int, CVPreset*)
{
    // Codes 0 to 5 rebuild and select the current preset's row again; code 8 re-reads the rows and
    // leaves the selection as it is.
    if (code >= 0 && code <= 5)
        refresh();
    else if (code == 8)
        updateContent();
}

void CPresetList::timerCallback()
{
    // Catches up with changes made before the list first showed.
    if (!isVisible())
        return;
    // Stopped at the first tick that finds the list visible; until then the timer keeps trying.
    stopTimer();
    refresh();
}

void CPresetList::lookAndFeelChanged()
{
    juce::ListBox::lookAndFeelChanged();
    if (lcdLookAndFeel != nullptr)
        setColour(backgroundColourId, lcdLookAndFeel->getLcdBackground());
    updateContent();
}

void CPresetList::paintOverChildren(juce::Graphics& g)
{
    juce::ListBox::paintOverChildren(g);
    if (lcdLookAndFeel == nullptr)
        return;
    g.setColour(lcdLookAndFeel->getLcdText());
    g.drawRect(getLocalBounds(), 1);
    // Drawn over the children for the full height, so the lines cross the header and continue
    // through the empty space below the last row.
    drawColumnSeparators(g, getVisibleRowWidth(), getHeight());
}

void CPresetList::resized()
{
    juce::ListBox::resized();
    // The visible row width can change while the header's own bounds stay the same, and then
    // nothing else would lay its titles out again.
    if (presetHeader != nullptr)
        presetHeader->resized();
}
