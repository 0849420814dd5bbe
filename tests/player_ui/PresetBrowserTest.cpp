// The preset browser over the real preset manager: the list, its header and sort, the
// filter bar, the preset editor, the identity card and the panel that holds them, built by
// the real editor for a player face with a 20-preset library.

#include "player/CPluginTraits.h"
#include "player/presets/CPresetManager.h"
#include "player_ui/CPresetPanel.h"
#include "player_ui/TonedeckEditor.h"
#include "tests/player_ui/FakePlayer.h"
#include "tests/player_ui/KeptScreenshots.h"
#include "tests/player_ui/PlayerUiTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <vector>

namespace
{
// Changes in the preset manager and clicks made with triggerClick reach the components as posted
// messages, so a check made straight after a change would still see the old state. Tests run the
// loop between the change and the check.
void pumpMessages(int ms = 30)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(ms);
}

// One preset in short form. Fields left at their defaults end up as absent attributes, because
// makePreset skips empty values.
struct Sketch
{
    const char* ids;
    const char* name;
    const char* instrument;
    const char* type;
    std::vector<const char*> cats;
    bool favourite = false;
    bool user = false;
    const char* cpu = "";
    const char* author = "";
};

// Builds the XML that the CVPreset constructor takes and returns a new preset that the caller must
// hand on or delete. Every value gets a PresetAttributes element of its own, so the two
// characteristics of F02 become two elements with the key preset_cat.
CVPreset* makePreset(const Sketch& s)
{
    juce::XmlElement preset("Preset");
    auto* id = preset.createNewChildElement("PresetId");
    id->setAttribute("id1", 0);
    id->setAttribute("id2", 0);
    id->setAttribute("ids", s.ids);
    auto add = [&](const char* key, const juce::String& value)
    {
        // An empty value leaves the attribute out instead of storing an empty text. A preset that
        // is no favourite therefore has no "favourite" attribute at all, and its row still has to
        // show "no".
        if (value.isNotEmpty())
            preset.createNewChildElement("PresetAttributes")->setAttribute(key, value);
    };
    add("instrument_name", s.instrument);
    add("preset_type", s.type);
    add("preset_name", s.name);
    for (const auto* c : s.cats)
        add("preset_cat", c);
    add("favourite", s.favourite ? "yes" : "");
    add("preset_user", s.user ? "yes" : "");
    add("cpu_usage", s.cpu);
    add("preset_sdesigner", s.author);
    // The user flag goes in twice, as the preset_user attribute and as the constructor's argument.
    return new CVPreset(preset, s.user);
}

// Twenty presets: seven DOVREL, seven BREX, six SOLVANE; three favourites, four user presets.
const std::vector<Sketch> kLibrary = {
    {"F01", "amber bass", "DOVREL", "Bass", {"Dark"}, false, false, "2", "ann"},
    {"F02", "Bright Lead", "DOVREL", "Lead", {"Bright", "Hard"}, true},
    {"F03", "Cloud Pad", "DOVREL", "Pad", {"Soft", "Ambient"}},
    {"F04", "Deep Sub", "DOVREL", "Bass", {"Dark", "Quiet"}},
    {"F05", "Echo Keys", "DOVREL", "Organ", {}},
    {"F06", "Funky Clav", "DOVREL", "Lead", {"Funky"}},
    {"U07", "Glass Bell", "DOVREL", "FM", {"Bright"}, true, true},
    {"F08", "Hollow Wind", "BREX", "Pad", {"Soft"}},
    {"F09", "Iron Bass", "BREX", "Bass", {"Hard", "Aggressive"}},
    {"F10", "Jet Sweep", "BREX", "EFX", {"Noise"}},
    {"F11", "Kinetic Seq", "BREX", "Sequence", {"Digital"}},
    {"U12", "Low Drone", "BREX", "Pad", {"Dark", "Long"}, false, true},
    {"F13", "Metal Hit", "BREX", "Percussive", {"Short"}},
    {"F14", "Night Strings", "BREX", "Strings", {"Ensemble"}, true},
    {"F15", "Orbit Lead", "SOLVANE", "Lead", {"Acid"}},
    {"F16", "Pulse Bass", "SOLVANE", "Bass", {"Simple"}},
    {"U17", "Quartz Pad", "SOLVANE", "Pad", {"Complex"}, false, true},
    {"F18", "Rain Bells", "SOLVANE", "FM", {"Bizarre"}},
    {"F19", "Solar Brass", "SOLVANE", "Brass", {"Bright"}},
    {"U20", "Tide Piano", "SOLVANE", "Piano", {"Soundtrack"}, false, true},
};

// The player face the browser sees: the real preset manager, a current preset, and an
// engine whose performance settings are scripted per type.
class BrowserPlayer : public FakePlayer
{
public:
    BrowserPlayer()
    {
        for (const auto& s : kLibrary)
            manager.addPreset(makePreset(s), false);
        // Delivers the messages caused by the twenty additions now, before an editor exists to
        // receive them.
        pumpMessages();
    }
    IPresetManager* getPresetManager() override { return &manager; }
    void selectPreset(CVPreset* preset) override
    {
        // Null and the preset already current are ignored, so the counter below counts real
        // changes.
        if (preset == nullptr || preset == current)
            return;
        // The new preset is in place before the manager is told, so whoever asks the player during
        // that call already gets the new one.
        current = preset;
        ++selections;
        manager.setCurrentPreset(preset);
    }
    CVPreset* getCurrentPreset() override { return current; }
    void getVoiceMode(int32_t* v, bool* u) override
    {
        // Without an engine the caller's variables are left untouched.
        if (!engine)
            return;
        *v = voices;
        *u = unison;
    }
    // The map's index operator adds a zero for a type it does not hold, so an unscripted type
    // answers 0, and so does an unset value in getPerfParam.
    int32_t getPerfParamInfo(int32_t type) override { return info[type]; }
    int32_t getPerfParam(int32_t type) override { return values[type]; }
    void setPerfParam(int32_t type, int32_t value) override
    {
        values[type] = value;
        // Keeps the order of the calls as well as the latest value, so a test can tell that the
        // form sent nothing from its having sent the same value again.
        sent.push_back({type, value});
    }
    void storeCurrentAsPreset() override
    {
        // Copies the current preset, so there must be one. What gets selected is the pointer the
        // manager hands back, not the copy passed in.
        auto* held = manager.addPreset(new CVPreset(*current), true);
        selectPreset(held);
    }

    CVPreset* byId(const char* ids) { return manager.getPresetById(ids); }

    CPresetManager manager;
    CVPreset* current = nullptr;
    // Accepted selections so far. The fixture's SetUp accounts for the first one.
    int selections = 0;
    bool engine = true;
    int32_t voices = 8;
    bool unison = false;
    // What the engine offers, by setting type. For types 2 and 3 each set bit is one item in the
    // form's box: 7 gives three items and 0xff gives eight. Type 1 is the range and type 5 the
    // sync switch.
    std::map<int32_t, int32_t> info{{1, 0x0c02}, {2, 7}, {3, 0xff}, {4, 0x7ffff}, {5, 1}};
    std::map<int32_t, int32_t> values;
    std::vector<std::pair<int32_t, int32_t>> sent;
};

// Puts a real TonedeckEditor over the scripted player, with F03, a factory preset, as the current
// one. Tests change the manager, the player or a component, run the message loop and then read the
// other components. The player is declared before the editor because the editor holds on to it.
class PresetBrowserTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Selected before the editor is built, so the browser has to pick up an existing current
        // preset rather than hear of a change.
        player.selectPreset(player.byId("F03"));
        editor = std::make_unique<TonedeckEditor>(player, 0);
        pumpMessages();
        // A fatal failure in SetUp keeps the test body from running, so the accessors below can
        // dereference the browser.
        ASSERT_NE(editor->getPresetBrowser(), nullptr);
    }
    void TearDown() override
    {
        editor.reset();
        // The modifier state is global in JUCE. It is cleared here too, in case a test that holds
        // ctrl down ends early.
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
    }

    CPresetPanel& panel() { return *editor->getPresetBrowser(); }
    CPresetList& list() { return panel().getList(); }
    CPresetFilter& bar() { return panel().getFilterBar(); }
    CPresetEdit& form() { return panel().getPresetEdit(); }

    // Finds a button by the filter value it stands for and returns null when the bar has none.
    // Look it up again after a change to the presets, since the bar's set of buttons follows the
    // values in use.
    CFilterButton* button(const juce::String& value)
    {
        for (auto* b : bar().getButtons())
            if (b->valueText == value)
                return b;
        return nullptr;
    }
    // Calls the bar's handler directly, so the button does not toggle itself and the state seen
    // afterwards is what the bar has set. The assertion leaves this helper, not the calling test.
    void click(const juce::String& value)
    {
        auto* b = button(value);
        ASSERT_NE(b, nullptr) << value;
        bar().buttonClicked(b);
        pumpMessages();
    }
    // Null for a row that is scrolled out of view, since the list box keeps components just for
    // rows on screen. Scroll to a row before asking for it.
    CPresetRow* row(int n) { return dynamic_cast<CPresetRow*>(list().getComponentForRowNumber(n)); }
    juce::StringArray names()
    {
        juce::StringArray out;
        for (int i = 0; i < player.manager.getNumPresets(); ++i)
            out.add(player.manager.getPreset(i)->getAttribute("preset_name"));
        return out;
    }

    BrowserPlayer player;
    std::unique_ptr<TonedeckEditor> editor;
};
} // namespace

// ---- list -------------------------------------------------------------------------------

TEST(PresetColumns, WidthsAreThirteenthsTruncatedLeavingUpToFourPixelsAtTheRight)
{
    // A row width, the five column widths expected for it, and the pixels left over at the right.
    struct Case
    {
        int rowWidth;
        int widths[5];
        int unused;
    };
    // The columns take 5, 3, 3, 1 and 1 thirteenths. For 336 that is 129.2, 77.5, 77.5, 25.8 and
    // 25.8, cut to 129, 77, 77, 25 and 25; they add up to 333 and leave 3 unused.
    const Case cases[] = {
        {338, {130, 78, 78, 26, 26}, 0},
        {336, {129, 77, 77, 25, 25}, 3},
        {350, {134, 80, 80, 26, 26}, 4},
        {13, {5, 3, 3, 1, 1}, 0},
    };
    for (const auto& c : cases)
    {
        // Summed from the function's expected results, so a case whose own numbers disagree fails
        // as well.
        int sum = 0;
        for (int col = 0; col < 5; ++col)
        {
            EXPECT_EQ(presetColumnWidth(col, c.rowWidth), c.widths[col]) << c.rowWidth;
            sum += c.widths[col];
        }
        EXPECT_EQ(c.rowWidth - sum, c.unused) << c.rowWidth;
    }
}

TEST_F(PresetBrowserTest, RowsShowTheManagersListAndTheCurrentPresetsRowIsSelected)
{
    EXPECT_EQ(list().getNumRows(), 20);
    // The index is asked of the manager instead of written out, so the check does not depend on
    // the sort order.
    EXPECT_EQ(list().getCurrentIndex(), player.manager.indexOf(player.byId("F03")));
    EXPECT_EQ(list().getSelectedRow(), list().getCurrentIndex());

    // Initial sort: name ascending, lower-cased, so "amber bass" leads.
    auto* first = row(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getCellText(0), "AMBER BASS") << "names upper-cased";
    EXPECT_EQ(first->getCellText(1), "DOVREL") << "instrument as stored";
    EXPECT_EQ(first->getCellText(2), "BASS");
    EXPECT_EQ(first->getCellText(3), "2");
    EXPECT_EQ(row(1)->getCellText(3), "1") << "an empty CPU shows 1";
    EXPECT_EQ(row(1)->getCellText(4), "yes") << "Bright Lead is a favourite";

    // Only visible rows exist: 225 pixels of rows under the 15-pixel header.
    int rows = 0;
    for (int i = 0; i < 20; ++i)
        rows += row(i) != nullptr ? 1 : 0;
    // The bound is 19, one below the library's 20, so a list that created a component for each
    // preset would fail.
    EXPECT_LE(rows, 240 / 15 + 3);
}

TEST_F(PresetBrowserTest, RowCellsHeaderTitlesAndSeparatorsLineUp)
{
    // The header may hang in the list or in the panel; the alignment must hold in either place.
    auto& header = list().getPresetHeader() ? *list().getPresetHeader() : panel().getHeader();
    // This width leaves out the scroll bar. Header and rows have to divide this same width or
    // their separators drift apart.
    const int rowWidth = list().getVisibleRowWidth();
    auto* r = row(0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->getWidth(), rowWidth);
    // Adds up the truncated widths, so a title must start where the previous column really ends,
    // not at its own rounded share of the width.
    int x = 0;
    for (int c = 0; c < 5; ++c)
    {
        EXPECT_EQ(header.getTitle(c).getX(), x) << c;
        EXPECT_EQ(header.getTitle(c).getWidth(), presetColumnWidth(c, rowWidth)) << c;
        x += presetColumnWidth(c, rowWidth);
    }
    EXPECT_EQ(header.getHeight(), 15);
    EXPECT_EQ(r->getHeight(), 15);
}

TEST_F(PresetBrowserTest, TitlesSortAndShowTheirArrows)
{
    auto& header = panel().getHeader();
    // A title's sortState is 1 for ascending, -1 for descending and 0 when the list is sorted by
    // another column.
    EXPECT_EQ(header.getTitle(0).sortState, 1) << "name ascending from the start";

    // The first click on PRESET NAME sorts descending.
    header.getTitle(0).mouseDown(pressOn(header.getTitle(0)));
    pumpMessages();
    EXPECT_EQ(header.getTitle(0).sortState, -1);
    // Reversing the order moves F03 from row 2 to row 17, and a list that follows its selection
    // may have scrolled down. Row 0 must be on screen before its component is read.
    list().scrollToEnsureRowIsOnscreen(0);
    ASSERT_NE(row(0), nullptr);
    EXPECT_EQ(row(0)->getCellText(0), "TIDE PIANO");
    EXPECT_EQ(list().getSelectedRow(), player.manager.indexOf(player.byId("F03")))
        << "the selection follows the current preset";

    // FAV. ascending lists the favourites first.
    header.getTitle(4).mouseDown(pressOn(header.getTitle(4)));
    pumpMessages();
    EXPECT_EQ(header.getTitle(0).sortState, 0);
    EXPECT_EQ(header.getTitle(4).sortState, 1);
    list().scrollToEnsureRowIsOnscreen(0);
    // The library has three favourites, so rows 0 to 2 show "yes" and row 3 is the first "no".
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(row(i)->getCellText(4), "yes") << i;
    EXPECT_EQ(row(3)->getCellText(4), "no");
}

TEST_F(PresetBrowserTest, AHeaderBuiltWhileDescendingShowsTheDownArrowColumnZeroIncluded)
{
    // These are the manager's attribute indices, not title positions; presetColumns maps one to
    // the other in the check below.
    for (const int column : {0, 1, 3})
    {
        player.manager.setSortColumn(column);
        // Choosing the column already in use reverses it. Column 0 starts out ascending, so the
        // first call turns it to descending and this second call is skipped; a column that comes
        // up ascending needs it.
        if (player.manager.getSortDirection() > 0)
            player.manager.setSortColumn(column);
        pumpMessages();
        ASSERT_EQ(player.manager.getSortDirection(), -1);
        // Built after the sort was set and its messages were delivered, so this header must read
        // the direction from the manager in its constructor.
        CPresetHeader header(player.manager, editor->getPlayerLookAndFeel());
        for (int c = 0; c < 5; ++c)
            EXPECT_EQ(header.getTitle(c).sortState,
                      presetColumns[c].attributeIndex == column ? -1 : 0)
                << "column " << column << " title " << c;
    }
}

TEST_F(PresetBrowserTest, AFavouriteToggleMarksTheShownPresetAndKeepsTheSelection)
{
    const int selected = list().getSelectedRow();
    auto* other = row(0); // "amber bass", not current
    ASSERT_NE(other, nullptr);
    // F03 stands at row 2, so row 0 is sure to be a preset that is not current.
    ASSERT_NE(selected, 0);
    // Keep the preset, not the row: row components are reused and may show another preset after an
    // update.
    auto* amber = other->getShownPreset();
    // JUCE posts this click instead of running it at once, so it takes effect during the next
    // pumpMessages.
    other->getFavouriteButton().triggerClick();
    pumpMessages();
    EXPECT_EQ(amber->getAttribute("favourite"), "yes");
    EXPECT_EQ(player.current, player.byId("F03"));
    EXPECT_EQ(list().getSelectedRow(), selected);
    EXPECT_EQ(player.selections, 1) << "only the fixture's own selection";

    // The manager's list is rebuilt (a new sort) before the list has heard of it: the row
    // still marks the preset it shows, not the one now at its row number.
    auto* second = row(1);
    auto* shown = second->getShownPreset();
    // The message loop is deliberately not run here. The manager already has the new order while
    // the row component still shows the old one.
    player.manager.setSortColumn(3);
    // If both orders had the same preset at row 1, the checks below could not tell the two apart.
    ASSERT_NE(player.manager.getPreset(1), shown);
    auto* atRowNow = player.manager.getPreset(1);
    const bool wasFavourite = shown->getAttribute("favourite") == "yes";
    const auto otherBefore = atRowNow->getAttribute("favourite");
    auto& tick = second->getFavouriteButton();
    // The synchronous notification runs the row's handler inside this call, before the list can
    // catch up with the new order.
    tick.setToggleState(!tick.getToggleState(), juce::sendNotificationSync);
    pumpMessages();
    EXPECT_EQ(shown->getAttribute("favourite"), wasFavourite ? "no" : "yes");
    EXPECT_EQ(atRowNow->getAttribute("favourite"), otherBefore) << "the other preset is untouched";
}

TEST_F(PresetBrowserTest, AClickOnARowSelectsItsPresetOnceAndAgainDoesNothing)
{
    auto* r = row(0);
    ASSERT_NE(r, nullptr);
    r->mouseDown(pressOn(*r));
    pumpMessages();
    EXPECT_EQ(player.current, player.byId("F01"));
    EXPECT_EQ(player.selections, 2);
    EXPECT_EQ(list().getSelectedRow(), 0);
    // The second press is on the preset that is now current, which the player's selectPreset
    // ignores, so the count stays at 2.
    r->mouseDown(pressOn(*r));
    pumpMessages();
    EXPECT_EQ(player.selections, 2);
}

TEST_F(PresetBrowserTest, ADraggedThumbStopsTheListOnAWholeRow)
{
    ASSERT_GE(player.manager.getNumPresets(), 20);
    editor->showPanel(TonedeckEditor::browserView);
    pumpMessages();
    auto& bar = list().getVerticalScrollBar();
    auto* viewport = list().getViewport();
    ASSERT_NE(viewport, nullptr);
    // What the thumb's drag sets, pixel by pixel, and the bottom of the range.
    struct Case
    {
        double dragged;
        int shown;
    };
    // The view goes to the nearest multiple of the 15-pixel row: 37 is 2.47 rows and gives 30, 53
    // is 3.53 rows and gives 60, 7 falls back to 0 and 8 moves up to 15.
    for (const auto c : {Case{37.0, 30}, Case{53.0, 60}, Case{7.0, 0}, Case{8.0, 15}})
    {
        bar.setCurrentRangeStart(c.dragged);
        pumpMessages(); // the bar tells its listeners asynchronously
        EXPECT_EQ(viewport->getViewPositionY(), c.shown) << c.dragged;
    }
    // The bar limits this to the last start at which the view still fits, a position that depends
    // on the list's height and has to be a whole row too.
    bar.setCurrentRangeStart(bar.getMaximumRangeLimit());
    pumpMessages();
    EXPECT_EQ(viewport->getViewPositionY() % CPresetList::kRowHeight, 0) << "at the end";
}

TEST_F(PresetBrowserTest, AnEmptyListSelectsNothingAndStillShowsTheArrow)
{
    // Filters on different attributes must both match. The library has BREX presets and one piano,
    // but the piano is a SOLVANE, so nothing is left.
    player.manager.setFilter("instrument_name", "BREX", true);
    player.manager.setFilter("preset_type", "Piano", true); // no BREX piano
    pumpMessages();
    EXPECT_EQ(list().getNumRows(), 0);
    EXPECT_EQ(list().getSelectedRow(), -1);
    EXPECT_EQ(list().getCurrentIndex(), -1);
    EXPECT_EQ(panel().getHeader().getTitle(0).sortState, 1);
    // Filtering changes what is listed, not what is playing: the list has no selected row while
    // the player keeps its preset.
    EXPECT_EQ(player.current, player.byId("F03")) << "the current preset stays";
    EXPECT_EQ(panel().getEntryCount().getText(), "ENTRIES FOUND : 0");
}

// ---- filter bar -------------------------------------------------------------------------

TEST_F(PresetBrowserTest, TheFilterBarLaysOutItsButtonsByTheTable)
{
    // The positions below depend on this width. Columns stand 60 pixels apart from x = 3, and a
    // fourth one at 183 would run past the right edge.
    ASSERT_EQ(bar().getWidth(), 185);
    struct Case
    {
        const char* value;
        int x, y;
    };
    // Instruments BREX, DOVREL, SOLVANE on the row below the label at 19; the types start 19
    // below it, wrapping after three buttons.
    const Case cases[] = {
        {"Reset", 3, 3},    {"Favorites", 63, 3}, {"User presets", 123, 3}, {"BREX", 3, 34},
        {"DOVREL", 63, 34}, {"SOLVANE", 123, 34}, {"Bass", 3, 34 + 31},     {"Brass", 63, 65},
        {"EFX", 123, 65},   {"FM", 3, 65 + 13},
    };
    for (const auto& c : cases)
    {
        auto* b = button(c.value);
        ASSERT_NE(b, nullptr) << c.value;
        EXPECT_EQ(b->getBounds(), juce::Rectangle<int>(c.x, c.y, 55, 8)) << c.value;
        EXPECT_EQ(b->getButtonText(), juce::String(c.value).toUpperCase());
    }
    // Frames: white one-pixel rectangles 61 x 14 around each button.
    const auto& frames = bar().getFramesImage();
    // The frame leaves 3 pixels around the 55 x 8 button, which makes 61 x 14. The first two
    // points are opposite corners of the first frame, and the third lies inside it, where the
    // image must stay transparent.
    EXPECT_EQ(frames.getPixelAt(0, 0).getAlpha(), 255);
    EXPECT_EQ(frames.getPixelAt(60, 13).getAlpha(), 255);
    EXPECT_EQ(frames.getPixelAt(30, 6).getAlpha(), 0);
    // Browse order: the three fixed buttons, then the sections in value order.
    EXPECT_EQ(editor->getNumBrowsables(), static_cast<int>(bar().getButtons().size()));
}

TEST_F(PresetBrowserTest, ANarrowBarGivesEveryButtonItsOwnRowTheFirstOneRowLower)
{
    // At 50 pixels not even one 55-pixel button fits, so the bar wraps before the first button as
    // well: BREX drops from 34 to 47 and DOVREL follows at 60.
    bar().setSize(50, 240);
    auto* brex = button("BREX");
    auto* dovrel = button("DOVREL");
    ASSERT_NE(brex, nullptr);
    EXPECT_EQ(brex->getY(), 34 + 13);
    EXPECT_EQ(dovrel->getY(), 34 + 26);
    EXPECT_EQ(dovrel->getX(), 3);
}

TEST_F(PresetBrowserTest, ValuesOfOneKeyWidenDifferentKeysNarrow)
{
    struct Step
    {
        const char* value;
        int rows;
    };
    // BREX lists 7, SOLVANE adds 6 for 13, and Bass narrows them to Iron Bass and Pulse Bass. Pad
    // adds three pads for 5, and a second click on Pad takes them away again. After Reset, Bright
    // finds 3, and Dark, another value of the same key, brings it to 6.
    const Step steps[] = {{"BREX", 7}, {"SOLVANE", 13}, {"Bass", 2},   {"Pad", 5},
                          {"Pad", 2},  {"Reset", 20},   {"Bright", 3}, {"Dark", 6}};
    for (const auto& s : steps)
    {
        click(s.value);
        EXPECT_EQ(list().getNumRows(), s.rows) << s.value;
        EXPECT_EQ(panel().getEntryCount().getText(), "ENTRIES FOUND : " + juce::String(s.rows));
        // Reset clears the filters and is not one itself, so it has no state in the manager to
        // compare with.
        if (juce::String(s.value) != "Reset")
        {
            EXPECT_EQ(button(s.value)->getToggleState(),
                      player.manager.isFilterActive(button(s.value)->key, s.value));
        }
    }
    click("Reset");
    for (auto* b : bar().getButtons())
        EXPECT_FALSE(b->getToggleState()) << b->valueText;
}

TEST_F(PresetBrowserTest, FavoritesWithUserPresetsListsUserFavouritesOnly)
{
    // The favourites are Bright Lead, Glass Bell and Night Strings. Of these just Glass Bell is a
    // user preset, so the second click leaves one row.
    click("Favorites");
    EXPECT_EQ(list().getNumRows(), 3);
    click("User presets");
    EXPECT_EQ(list().getNumRows(), 1);
    EXPECT_EQ(row(0)->getCellText(0), "GLASS BELL");
    EXPECT_TRUE(button("Favorites")->getToggleState());
    EXPECT_TRUE(button("User presets")->getToggleState());
}

TEST_F(PresetBrowserTest, ANewTypeValueGainsAButton)
{
    EXPECT_EQ(button("Guitar"), nullptr);
    // Attribute index 1 is the preset type. No preset in the library is a "Guitar", so the value
    // is new to the bar.
    player.manager.setAttribute(player.byId("U12"), 1, "Guitar");
    pumpMessages();
    auto* guitar = button("Guitar");
    ASSERT_NE(guitar, nullptr);
    EXPECT_EQ(guitar->key, "preset_type");
    // Browsing has to cover the added button too, so the editor's count is compared with the bar
    // again.
    EXPECT_EQ(editor->getNumBrowsables(), static_cast<int>(bar().getButtons().size()));
}

TEST_F(PresetBrowserTest, CtrlClickOpensTheMidiBubbleAndLeavesTheFilter)
{
    // The click goes straight to the handler and carries no mouse event, so ctrl is set in JUCE's
    // global modifier state and released again right after.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys(juce::ModifierKeys::ctrlModifier);
    click("BREX");
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
    EXPECT_EQ(editor->getMidiBubbleIndex(), 37);
    EXPECT_EQ(editor->getMidiBubbleKind(), 38);
    EXPECT_FALSE(player.manager.isFilterActive("instrument_name", "BREX"));
    EXPECT_FALSE(button("BREX")->getToggleState());
    EXPECT_EQ(list().getNumRows(), 20);
}

// A MIDI bubble left open describes the preset on show and holds the value bubbles back: a
// preset change closes it, and a click on a knob shows the knob's value bubble again. The
// screenshots before and after the change are kept.
TEST_F(PresetBrowserTest, APresetChangeClosesTheMidiBubbleAndTheKnobsBubbleShowsAgain)
{
    auto& knob = *editor->getControlPanel().getKnob(1);
    const auto at = juce::Point<float>(5.0f, 5.0f);
    const auto ctrl = juce::ModifierKeys(juce::ModifierKeys::ctrlModifier);
    const auto event = [&](juce::ModifierKeys mods)
    {
        return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), at, mods, 1.0f,
                                0.0f, 0.0f, 0.0f, 0.0f, &knob, &knob, juce::Time(), at,
                                juce::Time(), 1, false);
    };
    knob.mouseDown(event(ctrl));
    knob.mouseUp(event(ctrl));
    auto& bubble = editor->getMidiBubble();
    ASSERT_TRUE(bubble.isVisible());
    // The body is given in the bubble's own coordinates, while the snapshots are of the whole
    // editor, so it is moved by the bubble's position.
    const auto body = bubble.getBody().translated(bubble.getX(), bubble.getY());
    const auto background = editor->getPlayerLookAndFeel()->getLcdBackground();
    // The share of the body's inner strip (below the learn button) in the display colour.
    const auto bodyShare = [&](const juce::Image& shot)
    {
        int matching = 0, all = 0;
        // Eight pixel rows near the bottom of the body, six pixels in from its sides, so the
        // outline and the text above stay out of the count.
        for (int y = body.getBottom() - 12; y < body.getBottom() - 4; ++y)
            for (int x = body.getX() + 6; x < body.getRight() - 6; ++x, ++all)
                matching += shot.getPixelAt(x, y) == background ? 1 : 0;
        return static_cast<double>(matching) / all;
    };
    const auto open = editor->createComponentSnapshot(editor->getLocalBounds());
    keepShot(open, "midi-bubble-open.png");
    // With the bubble open the strip is plain display colour throughout, which proves that it was
    // measured in the right place before the second snapshot relies on it.
    EXPECT_EQ(bodyShare(open), 1.0);

    player.selectPreset(player.byId("F08"));
    pumpMessages();
    const auto changed = editor->createComponentSnapshot(editor->getLocalBounds());
    keepShot(changed, "midi-bubble-after-preset-change.png");
    EXPECT_FALSE(bubble.isVisible());
    EXPECT_EQ(editor->getMidiBubbleIndex(), -1);
    // Below one half rather than zero, because what lies under the bubble may hold some pixels of
    // the same colour.
    EXPECT_LT(bodyShare(changed), 0.5) << "the bubble's body is still on screen";

    // A press without ctrl asks for the value bubble, which an open MIDI bubble would hold back.
    knob.mouseDown(event({}));
    EXPECT_EQ(editor->getParameterBubbleIndex(), 1);
    EXPECT_TRUE(editor->getParameterBubble().isVisible());
    knob.mouseUp(event({}));
}

TEST_F(PresetBrowserTest, BrowsingPastTheLastButtonWrapsToResetAndActivateClicks)
{
    const int count = editor->getNumBrowsables();
    ASSERT_GT(count, 10);
    editor->browseFilter(1);
    // The first step from no browsed button lands on button 0, which is Reset.
    EXPECT_TRUE(bar().getButtons()[0]->isBrowsed());
    // Three steps on from Reset pass Favorites and User presets and reach BREX, the first
    // instrument.
    editor->browseFilter(3); // BREX
    EXPECT_TRUE(button("BREX")->isBrowsed());
    editor->activateFilter();
    pumpMessages(60);
    EXPECT_TRUE(player.manager.isFilterActive("instrument_name", "BREX"));
    EXPECT_EQ(list().getNumRows(), 7);
    // From index 3, a further count - 3 steps arrive at count, one past the last button, which
    // wraps to 0.
    editor->browseFilter(count - 3); // past the last one
    EXPECT_EQ(editor->getBrowseIndex(), 0);
    EXPECT_TRUE(bar().getButtons()[0]->isBrowsed());
}

// ---- preset editor ----------------------------------------------------------------------

TEST_F(PresetBrowserTest, AFactoryPresetLocksItsTextButItsRangeStillReachesTheEngine)
{
    EXPECT_EQ(form().getEditedPreset(), player.byId("F03"));
    EXPECT_FALSE(form().getNameLabel().isEnabled());
    EXPECT_FALSE(form().getTypeBox().isEnabled());
    EXPECT_FALSE(form().getCharacteristicToggle(6).isEnabled());
    EXPECT_TRUE(form().getCharacteristicToggle(6).getToggleState()) << "Soft";
    EXPECT_EQ(form().getTypeBox().getText(), "Pad");
    // Box 1 is the range. It stays enabled because it sets the engine and need not change the
    // preset.
    auto& range = form().getPerformanceBox(1);
    EXPECT_TRUE(range.isEnabled());
    player.sent.clear();
    // Item ids are one above the value, since JUCE keeps id 0 for "nothing selected". Id 4
    // therefore sends the value 3.
    range.setSelectedId(4, juce::sendNotificationSync);
    ASSERT_EQ(player.sent.size(), 1u);
    EXPECT_EQ(player.sent[0], std::make_pair(1, 3));
    EXPECT_TRUE(player.byId("F03")->getAttribute("preset_range").isEmpty())
        << "a factory preset's attributes stay";
}

TEST_F(PresetBrowserTest, PerformanceItemsComeFromTheEnginesAnswers)
{
    player.info[1] = 0x11801;
    player.info[4] = static_cast<int32_t>(0xffffffffu);
    // The form reads the engine's answers when it shows a preset, so the new answers need a change
    // of preset. U12 is a user preset, which lets the second half check what is stored.
    player.selectPreset(player.byId("U12"));
    pumpMessages();
    auto& range = form().getPerformanceBox(1);
    ASSERT_EQ(range.getNumItems(), 25);
    EXPECT_EQ(range.getItemText(0), "Linear");
    EXPECT_EQ(range.getItemText(1), "1");
    EXPECT_EQ(range.getItemText(24), "24");
    // With all 32 bits set, the box lists the 31 items of bits 0 to 30.
    EXPECT_EQ(form().getPerformanceBox(4).getNumItems(), 31) << "bit 31 names nothing";
    EXPECT_EQ(form().getPerformanceBox(2).getNumItems(), 3);
    EXPECT_EQ(form().getPerformanceBox(3).getNumItems(), 8);

    auto* user = player.byId("U12");
    range.setSelectedItemIndex(1, juce::sendNotificationSync);
    EXPECT_EQ(user->getAttribute("preset_range"), "1");
    // "Linear" is stored as 0, and the numbered items are stored as their own number.
    range.setSelectedItemIndex(0, juce::sendNotificationSync);
    EXPECT_EQ(user->getAttribute("preset_range"), "0");

    form().getSyncToggle().setToggleState(true, juce::dontSendNotification);
    // The state was set silently, so this direct call is the single time the handler runs.
    // Switched on, sync is written as -1 to both the preset and the engine.
    form().buttonClicked(&form().getSyncToggle());
    EXPECT_EQ(user->getAttribute("preset_sync"), "-1");
    EXPECT_EQ(player.values[5], -1);
}

// A setting the engine offers nothing for (engine C's polyphony and poly mode, a step size
// without a sequencer) cannot be opened on an empty list; offered, it can, for a factory
// preset too.
TEST_F(PresetBrowserTest, ASettingWithNoChoicesIsDisabled)
{
    player.info[1] = 0x1800;
    // No bits set means no items, and a box without items must be disabled. The range keeps its
    // items and so stays open.
    player.info[2] = 0;
    player.info[3] = 0;
    player.info[4] = 0;
    player.selectPreset(player.byId("U12"));
    pumpMessages();
    EXPECT_TRUE(form().getPerformanceBox(1).isEnabled());
    for (int32_t type : {2, 3, 4})
    {
        EXPECT_EQ(form().getPerformanceBox(type).getNumItems(), 0) << type;
        EXPECT_FALSE(form().getPerformanceBox(type).isEnabled()) << type;
    }
    player.info[4] = 0x7;
    // F03 is a factory preset: its box opens because there are items to choose from, whether or
    // not its texts are locked.
    player.selectPreset(player.byId("F03"));
    pumpMessages();
    EXPECT_TRUE(form().getPerformanceBox(4).isEnabled());
}

// The engines' own answers: engine C offers no polyphony and no poly mode (its card reads
// its fixed 16 voices), engines E and F no step size; those boxes cannot be opened.
TEST_F(PresetBrowserTest, TheEnginesWithoutAChoiceLeaveTheirBoxesDisabled)
{
    struct Case
    {
        const char* engine;
        // Indexed by setting type, like the player's info map. Slot 0 is not used here.
        std::array<int32_t, 5> info;
        std::vector<int32_t> disabled;
    };
    // The answers come from the engines' own traits, so a change to a traits table that gives or
    // takes a choice shows up here.
    const Case cases[] = {{"HL-70", CPluginTraits<1>::perfInfo, {2, 3}},
                          {"DOVREL QX", CPluginTraits<4>::perfInfo, {4}},
                          {"DOVREL", CPluginTraits<5>::perfInfo, {4}},
                          {"MERIDAN-6", CPluginTraits<6>::perfInfo, {4}}};
    // Two presets taken in turn are enough: the player ignores a selection of the current preset,
    // so what matters is that each case picks the other one.
    const char* const presets[] = {"U12", "U17"};
    int next = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.engine);
        for (int32_t t = 1; t <= 4; ++t)
            player.info[t] = c.info[static_cast<size_t>(t)];
        // Another preset each time, so that the form shows the new answers.
        player.selectPreset(player.byId(presets[next++ % 2]));
        pumpMessages();
        for (int32_t t = 1; t <= 4; ++t)
        {
            const bool none =
                std::find(c.disabled.begin(), c.disabled.end(), t) != c.disabled.end();
            EXPECT_EQ(form().getPerformanceBox(t).isEnabled(), !none) << t;
        }
    }
}

TEST_F(PresetBrowserTest, AnEnginesReadingPastItsListShowsTheNearestItemAStoredOneNothing)
{
    // Engine F offers 0 to 24 and reads 25 for its bend range at full scale.
    player.info[1] = 0x1800;
    // The items run from 0 to 24, so the reading 25 is shown as 24, and the -3 further down is
    // shown as 0.
    player.values[1] = 25;
    player.selectPreset(player.byId("F01"));
    pumpMessages();
    auto& range = form().getPerformanceBox(1);
    ASSERT_EQ(range.getNumItems(), 25);
    EXPECT_EQ(range.getText(), "24");
    player.values[1] = -3;
    player.selectPreset(player.byId("F02"));
    pumpMessages();
    EXPECT_EQ(range.getText(), "0");
    // Moving a reading to the nearest item is for display; sending it back would change the
    // engine's setting.
    EXPECT_TRUE(player.sent.empty()) << "showing sends nothing to the engine";

    auto* user = player.byId("U12");
    // Attribute index 9 is the stored range. Unlike an engine reading, a stored 30 is not moved to
    // the nearest item: the box is left without a selection.
    player.manager.setAttribute(user, 9, "30");
    pumpMessages();
    player.selectPreset(user);
    pumpMessages();
    EXPECT_EQ(range.getSelectedId(), 0) << "a stored value outside the list selects nothing";
}

TEST_F(PresetBrowserTest, ShowingAPresetOnlyShowsItsStoredSettings)
{
    auto* user = player.byId("U12");
    player.manager.setAttribute(user, 9, "5");
    pumpMessages();
    // Cleared just before the selection, so that anything recorded afterwards comes from showing
    // the preset.
    player.sent.clear();
    player.selectPreset(user);
    pumpMessages();
    EXPECT_TRUE(player.sent.empty()) << "the player applies stored settings, not the form";
    // The stored value 5 has item id 6, one above the value.
    EXPECT_EQ(form().getPerformanceBox(1).getSelectedId(), 6);
}

TEST_F(PresetBrowserTest, CharacteristicsAddAndRemoveExactlyOneValue)
{
    auto* user = player.byId("U12");
    player.selectPreset(user);
    pumpMessages();
    auto& acid = form().getCharacteristicToggle(12);
    ASSERT_TRUE(acid.isEnabled());
    // The toggle is set silently and the handler is then called once by hand, the same way a click
    // would leave the button before its listener runs.
    acid.setToggleState(true, juce::dontSendNotification);
    form().buttonClicked(&acid);
    // The joined text also checks the order and that nothing is doubled: a new value goes to the
    // end, and removing "Dark" leaves the others as they were.
    EXPECT_EQ(user->getAttributes("preset_cat").joinIntoString(","), "Dark,Long,Acid");
    auto& dark = form().getCharacteristicToggle(2);
    dark.setToggleState(false, juce::dontSendNotification);
    form().buttonClicked(&dark);
    EXPECT_EQ(user->getAttributes("preset_cat").joinIntoString(","), "Long,Acid");
}

TEST_F(PresetBrowserTest, OkWhileTypingKeepsTheNameAndARenameReachesRowCardAndToolBar)
{
    auto* user = player.byId("U12");
    player.selectPreset(user);
    pumpMessages();
    panel().getEditButton().triggerClick();
    pumpMessages();
    ASSERT_TRUE(form().isVisible());
    auto& name = form().getNameLabel();
    name.showEditor();
    ASSERT_NE(name.getCurrentTextEditor(), nullptr);
    // Set without a notification, the new name exists just in the open text editor. OK has to take
    // it from there before the form closes.
    name.getCurrentTextEditor()->setText("Zulu Drone", false);
    // Cleared here so that the "update" found below must come from OK.
    player.calls.clear();
    form().buttonClicked(&form().getOkButton());
    pumpMessages();
    EXPECT_EQ(user->getAttribute("preset_name"), "Zulu Drone");
    EXPECT_FALSE(form().isVisible());
    EXPECT_TRUE(player.calls.contains("update"));
    EXPECT_EQ(panel().getIdCard().getPresetLine().getText(), "PRESET : ZULU DRONE");
    EXPECT_EQ(editor->getToolBar().getPresetNameLabel().getText(), "ZULU DRONE")
        << "the tool bar follows a rename of the current preset";
    // Looked up after the rename, because the new name moves the preset behind "Tide Piano" to the
    // last of the 20 places.
    const int index = player.manager.indexOf(user);
    EXPECT_EQ(index, 19) << "sorted by name";
    list().scrollToEnsureRowIsOnscreen(index);
    ASSERT_NE(row(index), nullptr);
    EXPECT_EQ(row(index)->getCellText(0), "ZULU DRONE");
    EXPECT_EQ(list().getSelectedRow(), index);
}

TEST_F(PresetBrowserTest, TheCaptionsShareOneUnsqueezedSizeAndTheNameKeepsItsOutlineWhileEdited)
{
    player.selectPreset(player.byId("U12"));
    pumpMessages();
    panel().getEditButton().triggerClick();
    pumpMessages();
    ASSERT_TRUE(form().isVisible());
    const auto& captions = form().getCaptions();
    ASSERT_EQ(captions.size(), 7u);
    for (const auto& caption : captions)
    {
        SCOPED_TRACE(caption->getText().toStdString());
        EXPECT_FLOAT_EQ(caption->getFont().getHeight(), captions[0]->getFont().getHeight());
        // The room for the text is the label's area less its border.
        const auto room = caption->getBorderSize().subtractedFrom(caption->getLocalBounds());
        // JUCE narrows a label's text when it does not fit, so a text wider than its room would
        // look squeezed even at the common font height.
        EXPECT_LE(caption->getFont().getStringWidthFloat(caption->getText()),
                  static_cast<float>(room.getWidth()))
            << "drawn at its size, not squeezed";
    }

    auto& name = form().getNameLabel();
    const auto ink = editor->getPlayerLookAndFeel()->getLcdText();
    // Samples the middle of each of the four edges, so the outline must be there on every side of
    // the label.
    const auto outlined = [&]
    {
        const auto shot = name.createComponentSnapshot(name.getLocalBounds());
        const int midY = shot.getHeight() / 2, midX = shot.getWidth() / 2;
        return shot.getPixelAt(0, midY) == ink &&
               shot.getPixelAt(shot.getWidth() - 1, midY) == ink &&
               shot.getPixelAt(midX, 0) == ink &&
               shot.getPixelAt(midX, shot.getHeight() - 1) == ink;
    };
    EXPECT_TRUE(outlined()) << "shown";
    name.showEditor();
    ASSERT_NE(name.getCurrentTextEditor(), nullptr);
    pumpMessages();
    // The text editor opens on top of the label and must leave the label's outline uncovered.
    EXPECT_TRUE(outlined()) << "edited";
    // Closes the editor and throws away its content, so the name is not changed.
    name.hideEditor(true);
}

// ---- identity card and panel ------------------------------------------------------------

TEST_F(PresetBrowserTest, TheCardShowsVoicesUnisonEngineAndAuthor)
{
    // Set before the selection, because the card asks for the voices when the current preset
    // changes.
    player.voices = 4;
    player.unison = true;
    player.selectPreset(player.byId("F01"));
    pumpMessages();
    auto& card = panel().getIdCard();
    EXPECT_EQ(card.getPolyphonyLine().getText(), "POLYPHONY : 4 UNISON");
    EXPECT_EQ(card.getPresetLine().getText(), "PRESET : AMBER BASS");
    EXPECT_EQ(card.getAuthorLine().getText(), "AUTHOR : ANN");
    EXPECT_EQ(card.getEngineId(), 5) << "DOVREL";

    player.unison = false;
    player.selectPreset(player.byId("F15"));
    pumpMessages();
    EXPECT_EQ(card.getPolyphonyLine().getText(), "POLYPHONY : 4");
    EXPECT_EQ(card.getEngineId(), 0) << "SOLVANE";
    // The picture is centred in 130 pixels; the integer division turns 2.5 into 2.
    EXPECT_EQ(card.getPicturePosition(), juce::Point<int>((130 - 125) / 2, 0));
    EXPECT_EQ(card.getAuthorLine().getText(), "AUTHOR : ");

    // Another attribute of the current preset leaves the card alone.
    player.manager.setAttribute(player.current, 4, "someone");
    pumpMessages();
    EXPECT_EQ(card.getAuthorLine().getText(), "AUTHOR : ");
}

TEST_F(PresetBrowserTest, StoringTheSoundOpensTheEditorOnTheNewPresetAndEditTogglesIt)
{
    EXPECT_TRUE(panel().getEditButton().isEnabled());
    panel().getEditButton().triggerClick();
    pumpMessages();
    EXPECT_TRUE(form().isVisible());
    // The second click closes the form again. Neither click may select or store anything, which
    // the next two checks cover.
    panel().getEditButton().triggerClick();
    pumpMessages();
    EXPECT_FALSE(form().isVisible());
    EXPECT_EQ(player.current, player.byId("F03")) << "EDIT changes no preset";
    EXPECT_FALSE(player.calls.contains("update")) << "EDIT stores nothing";

    // Unlike the EDIT button, this adds a copy of F03 and selects it, and the form must open by
    // itself. The copy of a factory preset is a user preset, so its name can be edited.
    player.storeCurrentAsPreset();
    pumpMessages();
    EXPECT_TRUE(form().isVisible());
    EXPECT_EQ(form().getEditedPreset(), player.current);
    EXPECT_TRUE(player.current->isUser);
    EXPECT_TRUE(form().getNameLabel().isEnabled());
    EXPECT_EQ(panel().getEntryCount().getText(), "ENTRIES FOUND : 21");
}

TEST_F(PresetBrowserTest, AFilterLeavingThreePresetsShowsThreeRowsAndTheCount)
{
    click("Favorites");
    EXPECT_EQ(panel().getEntryCount().getText(), "ENTRIES FOUND : 3");
    EXPECT_EQ(list().getNumRows(), 3);
    // Three rows carry text; below them the list is blank.
    auto& lnf = *editor->getPlayerLookAndFeel();
    const auto shot = list().createComponentSnapshot(list().getLocalBounds());
    // Counts pixels that differ from the background inside one row of the name column. The 15
    // skips the header, and the margins keep clear of the row's edges: row 3 is sampled from y =
    // 63.
    auto inkedRow = [&](int r)
    {
        int inked = 0;
        for (int x = 4; x < 120; ++x)
            for (int y = 3; y < 12; ++y)
                if (shot.getPixelAt(x, 15 + r * 15 + y) != lnf.getLcdBackground())
                    ++inked;
        return inked;
    };
    for (int r = 0; r < 3; ++r)
        EXPECT_GT(inkedRow(r), 10) << r;
    // Row 13 is the last one tested and ends at 225, still inside the list's height.
    for (int r = 3; r < 14; ++r)
        EXPECT_EQ(inkedRow(r), 0) << r;
}

TEST_F(PresetBrowserTest, TheBrowserViewPaintsRowsSelectionAndSkin)
{
    editor->showPanel(TonedeckEditor::browserView);
    juce::Component::SafePointer<TonedeckEditor> safe(editor.get());
    auto snapshot = editor->createComponentSnapshot(editor->getLocalBounds());
    auto& lnf = *editor->getPlayerLookAndFeel();
    // A point of the list's LCD between rows and the skin's frame outside the LCD area.
    const auto listTopLeft = list().getScreenPosition() - editor->getScreenPosition();
    // The middle of the selected row: 15 for the header, 15 for each row above, and 7 down into
    // the row. F03 at row 2 gives 52 below the top of the list.
    const int selectedY = listTopLeft.y + 15 + list().getSelectedRow() * 15 + 7;
    const auto highlight = LcdShading::shadeByBrightness(lnf.getLcdBackground(), 0.2f);
    const auto atSelected = snapshot.getPixelAt(listTopLeft.x + 330, selectedY);
    EXPECT_EQ(atSelected, highlight) << "the selected row's favourite cell is highlighted";
    // One row further down at the same x lies an unselected row, so the highlight must have ended.
    const auto beside = snapshot.getPixelAt(listTopLeft.x + 330, selectedY + 15);
    EXPECT_EQ(beside, lnf.getLcdBackground());
    // Text pixels: some of the name cell of row 0 carries the text colour.
    int inked = 0;
    for (int x = 2; x < 120; ++x)
        for (int y = 2; y < 13; ++y)
            if (snapshot.getPixelAt(listTopLeft.x + x, listTopLeft.y + 15 + y) !=
                lnf.getLcdBackground())
                ++inked;
    EXPECT_GT(inked, 20);
    // The panel's skin covers its edge: not the LCD colour at (10, 40).
    EXPECT_NE(snapshot.getPixelAt(10, 40), lnf.getLcdBackground());
}

TEST_F(PresetBrowserTest, APresetTakenOutOfTheManagerIsNoLongerWrittenByTheFormOrItsRow)
{
    auto* user = player.byId("U12");
    player.selectPreset(user);
    pumpMessages();
    list().scrollToEnsureRowIsOnscreen(player.manager.indexOf(user));
    auto* shownRow = row(player.manager.indexOf(user));
    ASSERT_NE(shownRow, nullptr);
    // Taken out before any notification is delivered: the form and the row still point at it.
    player.manager.removePreset(user, true);
    // Removal leaves the object alive and the test takes it over. That lets the checks read it
    // afterwards, and the form and the row still point at valid memory while their handlers run.
    std::unique_ptr<CVPreset> removed(user);
    auto& acid = form().getCharacteristicToggle(12);
    acid.setToggleState(true, juce::dontSendNotification);
    // The form must notice that its preset has left the manager and write nothing; the name and
    // the favourite tick below are put to the same test.
    form().buttonClicked(&acid);
    form().getNameLabel().setText("Gone", juce::sendNotificationSync);
    auto& tick = shownRow->getFavouriteButton();
    tick.setToggleState(true, juce::sendNotificationSync);
    EXPECT_EQ(removed->getAttributes("preset_cat").joinIntoString(","), "Dark,Long");
    EXPECT_EQ(removed->getAttribute("preset_name"), "Low Drone");
    EXPECT_TRUE(removed->getAttribute("favourite").isEmpty());
    EXPECT_FALSE(tick.getToggleState()) << "the tick falls back";
    // Clears the player's pointer before the pending messages are delivered, so that components
    // updating themselves do not get the removed preset as the current one.
    player.current = nullptr;
    pumpMessages();
    EXPECT_EQ(list().getNumRows(), 19);
}

TEST_F(PresetBrowserTest, ASchemeChangeRecoloursTheList)
{
    auto& lnf = *editor->getPlayerLookAndFeel();
    lnf.setLcdScheme(2);
    // The scheme is set on the look-and-feel first; refresh then has the components take over the
    // new colours.
    editor->refresh();
    EXPECT_EQ(list().findColour(juce::ListBox::backgroundColourId), lnf.getLcdBackground());
    const auto shot = list().createComponentSnapshot(list().getLocalBounds());
    // A point on the list's left edge, well below the header, where the outline is drawn in the
    // new text colour.
    EXPECT_EQ(shot.getPixelAt(0, 100), lnf.getLcdText()) << "the outline";
}
