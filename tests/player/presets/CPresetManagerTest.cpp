/*
 * Exercises CPresetManager through its public calls and the messages it posts, using small
 * hand-made libraries. A test adds presets, changes sorting, filters, attributes or banks, and
 * then reads the list back, mostly as identifiers in list order. Changes are announced by posted
 * messages, so a test that checks them first lets the queue run and then compares the recorded
 * tuples with the calls it made. Ownership matters throughout: the manager holds what is added,
 * and a record taken out belongs to the caller. The last part applies random edits and compares
 * the index updated step by step with one built from scratch.
 */
#include "player/presets/CPresetManager.h"
#include "tests/player/presets/PresetTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace
{
using Ids = std::vector<std::string>;

// GoogleTest constructs a new fixture object for each TEST_F, so sorting, filters, favourites and
// unread messages do not carry over from one test to the next.
class PresetManagerTest : public ::testing::Test
{
protected:
    void SetUp() override { manager.addListener(&listener); }
    // The listener is declared after the manager and is therefore destroyed first; taking it out
    // here leaves the manager no pointer to a dead listener.
    void TearDown() override { manager.removeListener(&listener); }

    // Returns the record the manager holds, which a test may keep using until it removes the
    // preset.
    CVPreset* add(const PresetSketch& sketch, bool isUser = false)
    {
        // The false suppresses the "added" message, so the expected message lists start with the
        // first change the test itself makes.
        return manager.addPreset(makePreset(sketch, isUser), false);
    }

    // Basses, pads and a lead of three engines, with characteristics.
    void addLibrary()
    {
        // A sketch reads identifier, name, instrument, type, characteristics and, where given, the
        // favourite value.
        add({"A", "Sub", "DOVREL", "Bass", {"Dark"}});
        add({"B", "Warm", "BREX", "Pad", {"Soft"}});
        add({"C", "Grit", "DOVREL", "Bass", {"Aggressive", "Dark"}});
        add({"D", "Glass", "SOLVANE", "Pad", {"Dark", "Bright"}});
        add({"E", "Saw", "BREX", "Lead", {"Dark"}});
    }

    // Hands over what the listener got and clears it, so a second call in the same test shows only
    // what came after the first. The first number is the message code: here 0 goes with filters, 1
    // with attributes and favourites, 2 with sorting, 3 with the current preset, 4 with an added
    // preset, 5 with a removed one and 8 with an imported bank.
    std::vector<Delivered> delivered()
    {
        // Notifications wait in the message queue; without this step the list would still be
        // empty.
        deliverPostedMessages();
        auto result = listener.received;
        listener.received.clear();
        return result;
    }

    CPresetManager manager;
    RecordingListener listener;
};
} // namespace

// The presets go in out of order on purpose. "Alpha" and "alpha" tie once case is ignored, so the
// identifier puts A before B, and the empty name comes ahead of both.
TEST_F(PresetManagerTest, InitialListIsByNameAscendingIgnoringCaseThenById)
{
    add({"C", "beta"});
    add({"B", "Alpha"});
    add({"A", "alpha"});
    add({"D", ""});
    EXPECT_EQ(listedIds(manager), (Ids{"D", "A", "B", "C"}));
    // Column 3 is the name and the direction starts at 1, so the code is 1 * 3 = 3.
    EXPECT_EQ(manager.getSortCode(), 3);
}

// Choosing the current sort column again turns its direction, while choosing another column starts
// it ascending.
TEST_F(PresetManagerTest, SortByTogglesDirectionAndSortCodeIsDirectionTimesColumn)
{
    add({"A", "aa", "SOLVANE"});
    add({"B", "bb", "BREX"});
    add({"C", "cc", "HL-70"});

    // A new manager already sorts by column 3 ascending, so this call turns it round: the code
    // goes from 3 to -3 and the names run cc, bb, aa.
    manager.sortBy(3);
    EXPECT_EQ(listedIds(manager), (Ids{"C", "B", "A"}));
    EXPECT_EQ(manager.getSortCode(), -3);

    // The instrument column starts ascending although the name column was left descending: BREX,
    // HL-70, SOLVANE gives B, C, A. The code is 1 * 0 = 0 now and -1 * 0 = 0 after the next call.
    manager.sortBy(0);
    EXPECT_EQ(listedIds(manager), (Ids{"B", "C", "A"}));
    EXPECT_EQ(manager.getSortCode(), 0);
    EXPECT_EQ(manager.getSortDirection(), 1);
    manager.sortBy(0);
    EXPECT_EQ(listedIds(manager), (Ids{"A", "C", "B"}));
    EXPECT_EQ(manager.getSortCode(), 0);
    // The sort code cannot tell column 0's direction; the direction getter can.
    EXPECT_EQ(manager.getSortDirection(), -1);

    // setSortColumn toggles just as sortBy does, and getSortKey gives the signed product too, so
    // column 1 goes from 1 to -1.
    manager.sortBy(1);
    EXPECT_EQ(manager.getSortCode(), 1);
    manager.setSortColumn(1);
    EXPECT_EQ(manager.getSortKey(), -1);

    // Key-less columns are not sort columns.
    manager.sortBy(15);
    // The refused column leaves both the column and the direction as they were.
    EXPECT_EQ(manager.getSortCode(), -1);

    // Six sort calls give five messages, because the refused column 15 posts none. Column and
    // direction travel as separate numbers, so a listener can tell the two directions of column 0
    // apart.
    const std::vector<Delivered> expected = {{2, 3, -1, nullptr},
                                             {2, 0, 1, nullptr},
                                             {2, 0, -1, nullptr},
                                             {2, 1, 1, nullptr},
                                             {2, 1, -1, nullptr}};
    EXPECT_EQ(delivered(), expected);
}

// The order is by rank and not alphabetical, which would put "no" before "yes". C and D share a
// value and keep their order in both directions: descending reverses the groups but not the ties
// within them.
TEST_F(PresetManagerTest, FavouriteColumnAscendingListsYesThenNoThenNothing)
{
    add({"A", "1", "DOVREL", "Bass", {}, ""});
    add({"B", "2", "DOVREL", "Bass", {}, "no"});
    add({"C", "3", "DOVREL", "Bass", {}, "yes"});
    add({"D", "4", "DOVREL", "Bass", {}, "yes"});
    manager.sortBy(5);
    EXPECT_EQ(listedIds(manager), (Ids{"C", "D", "B", "A"}));
    manager.sortBy(5);
    EXPECT_EQ(listedIds(manager), (Ids{"A", "B", "C", "D"}));
}

// Takes one library through several filter sets. With Bass or Pad, and Dark, the types admit A, B,
// C and D, and Dark then drops B, which is Soft; E is Dark but a Lead. A filter on an unknown key
// restricts nothing, while an unknown value of a known key matches no record.
TEST_F(PresetManagerTest, FiltersAreOrWithinAKeyAndAndAcrossKeys)
{
    addLibrary();
    struct Case
    {
        std::vector<std::pair<const char*, const char*>> filters;
        Ids listed; // by name: Glass D, Grit C, Saw E, Sub A, Warm B
    };
    const Case cases[] = {
        {{}, {"D", "C", "E", "A", "B"}},
        {{{"preset_type", "Bass"}}, {"C", "A"}},
        {{{"preset_type", "Bass"}, {"preset_type", "Pad"}}, {"D", "C", "A", "B"}},
        {{{"preset_type", "Bass"}, {"preset_type", "Pad"}, {"preset_cat", "Dark"}},
         {"D", "C", "A"}},
        {{{"preset_cat", "Dark"}, {"instrument_name", "BREX"}}, {"E"}},
        {{{"preset_cat", "Dark"}, {"preset_cat", "Soft"}}, {"D", "C", "E", "A", "B"}},
        {{{"preset_type", "Organ"}}, {}},
        {{{"preset_type", "bass"}}, {}}, // values compare exactly
        {{{"no_such_key", "x"}}, {"D", "C", "E", "A", "B"}},
    };
    for (const auto& c : cases)
    {
        // The cases share one manager, so the filters of the previous case have to go first.
        manager.clearFilters();
        for (const auto& [key, value] : c.filters)
            manager.setFilter(key, value, true);
        EXPECT_EQ(listedIds(manager), c.listed) << c.filters.size();
    }
}

// Switching a value off removes it however often it was switched on, and leaves the manager in a
// filtering state with nothing selected. That state differs from the one after clearFilters, as
// the availability checks show.
TEST_F(PresetManagerTest, SwitchingTheLastFilterOffListsEverything)
{
    addLibrary();
    manager.setFilter("preset_type", "Bass", true);
    manager.setFilter("preset_type", "Bass", true); // twice: two entries
    EXPECT_TRUE(manager.hasFilter("preset_type", "Bass"));
    EXPECT_TRUE(manager.isFilterActive("preset_type", "Bass"));
    EXPECT_EQ(manager.getNumPresets(), 2);
    // This one call undoes both calls above; if it took away a single entry, hasFilter would still
    // be true and the list would stay at two.
    manager.setFilter("preset_type", "Bass", false);
    EXPECT_FALSE(manager.hasFilter("preset_type", "Bass"));
    EXPECT_EQ(manager.getNumPresets(), 5);
    // Still filtering: available exactly for values some record has.
    EXPECT_TRUE(manager.isValueAvailable("preset_type", "Lead"));
    EXPECT_TRUE(manager.isValueAvailable("preset_cat", "Bright"));
    EXPECT_FALSE(manager.isValueAvailable("preset_type", "Organ"));
    EXPECT_FALSE(manager.isValueAvailable("no_such_key", "Lead"));
}

// With no filter active even a value that no record has counts as available. Once a filter is set,
// a value must occur in a record that passes it: BREX leaves B and E, so Pad and Lead are
// available, but Bass and Bright are not.
TEST_F(PresetManagerTest, ValueAvailabilityFollowsTheFilteredRecords)
{
    addLibrary();
    EXPECT_TRUE(manager.isValueAvailable("preset_type", "Organ")); // no filter active
    manager.setFilter("instrument_name", "BREX", true);
    EXPECT_TRUE(manager.isValueAvailable("preset_type", "Pad"));
    EXPECT_TRUE(manager.isValueAvailable("preset_type", "Lead"));
    EXPECT_FALSE(manager.isValueAvailable("preset_type", "Bass"));
    EXPECT_FALSE(manager.isValueAvailable("preset_cat", "Bright"));
    manager.clearFilters();
    // clearFilters returns to the unfiltered state, in which Organ is available again.
    EXPECT_TRUE(manager.isValueAvailable("preset_type", "Organ"));
}

// The values come sorted and without repeats, although Dark occurs in four records, and they
// ignore the Lead filter, which lists E alone.
TEST_F(PresetManagerTest, AttributeValuesCoverAllRecordsRegardlessOfFilters)
{
    addLibrary();
    manager.setFilter("preset_type", "Lead", true);
    const auto values = manager.getAttributeValues("preset_cat");
    EXPECT_EQ(std::vector<juce::String>(values.begin(), values.end()),
              (std::vector<juce::String>{"Aggressive", "Bright", "Dark", "Soft"}));
    EXPECT_TRUE(manager.getAttributeValues("no_such_key").empty());
    // The five presets were added with the same user flag, so this key has a single value.
    EXPECT_EQ(manager.getAttributeValues("preset_user").size(), 1u);
}

// Key 2 collects values, so Dark and Soft stand side by side, while key 1 holds a single value and
// Lead replaces Pad. Both kinds go through the same setAttribute call; the key decides.
TEST_F(PresetManagerTest, SettingSingleAndMultiValuedKeys)
{
    auto* p = add({"A", "x"});
    manager.setAttribute(p, 2, "Dark");
    manager.setAttribute(p, 2, "Soft");
    EXPECT_EQ(p->getAttributes("preset_cat").joinIntoString(","), "Dark,Soft");
    manager.setAttribute(p, 1, "Pad");
    manager.setAttribute(p, 1, "Lead");
    EXPECT_EQ(p->getAttributes("preset_type").joinIntoString(","), "Lead");
    // Filtering by the new type checks that the edit reached the index as well as the record.
    manager.setFilter("preset_type", "Lead", true);
    EXPECT_EQ(listedIds(manager), (Ids{"A"}));
    manager.removeAttributeValue(p, 2, "Dark");
    EXPECT_EQ(p->getAttributes("preset_cat").joinIntoString(","), "Soft");
    // Called without a particular value, the removal clears what the key still holds.
    manager.removeAttributeValue(p, 2, {});
    EXPECT_TRUE(p->getAttributes("preset_cat").isEmpty());
    manager.setAttribute(nullptr, 1, "Pad"); // ignored
    manager.setAttribute(p, 14, "x");        // no such key: ignored

    // A message about an attribute carries the key index as its third entry and the record as its
    // last. The filter change sits between the edits in call order, and the two ignored calls at
    // the end post nothing.
    const std::vector<Delivered> expected = {{1, 0, 2, p}, {1, 0, 2, p},       {1, 0, 1, p},
                                             {1, 0, 1, p}, {0, 0, 0, nullptr}, {1, 0, 2, p},
                                             {1, 0, 2, p}};
    EXPECT_EQ(delivered(), expected);
}

// The set of favourite identifiers follows the values written to key 5: "yes" puts an identifier
// in and "no" takes it out. Removing the attribute value leaves the set as it was, so A is still
// written to the XML.
TEST_F(PresetManagerTest, FavouriteAttributeAndFavouriteIds)
{
    auto* a = add({"A", "a"});
    auto* b = add({"B", "b"});
    manager.setAttribute(a, 5, "yes");
    manager.setAttribute(b, 5, "yes");
    EXPECT_EQ(manager.getFavouriteIds(), (std::set<std::string>{"A", "B"}));
    manager.setAttribute(b, 5, "no");
    EXPECT_EQ(manager.getFavouriteIds(), (std::set<std::string>{"A"}));
    manager.removeAttributeValue(a, 5, {});
    EXPECT_EQ(manager.getFavouriteIds(), (std::set<std::string>{"A"}));

    auto xml = manager.favouritesToXml();
    EXPECT_TRUE(xml->hasTagName("FavPreset"));
    ASSERT_EQ(xml->getNumAttributes(), 1);
    // The attribute name is the position in the set and the value is the identifier.
    EXPECT_EQ(xml->getAttributeName(0), "0");
    EXPECT_EQ(xml->getAttributeValue(0), "A");
}

// Reading goes by attribute values, so the names zz, a and q do not matter. GONE belongs to no
// held preset and is dropped, which means presets must be loaded before their favourites.
TEST_F(PresetManagerTest, FavouritesAreReadByValueWhateverTheirNames)
{
    addLibrary();
    auto xml = juce::parseXML(R"(<FavPreset zz="C" a="A" q="GONE"/>)");
    manager.getNumPresets(); // the list is built before the favourites arrive
    manager.addFavourite(xml.get());
    EXPECT_EQ(manager.getFavouriteIds(), (std::set<std::string>{"A", "C"}));
    EXPECT_EQ(manager.getPresetById("C")->getAttribute("favourite"), "yes");
    // The filter finds the favourites although the index was built before they were read, so
    // addFavourite must make the index follow.
    manager.setFilter("favourite", "yes", true);
    EXPECT_EQ(listedIds(manager), (Ids{"C", "A"}));

    auto other = juce::parseXML("<Other a=\"B\"/>");
    // An element with another tag adds nothing, even though B is a held preset.
    manager.addFavourite(other.get());
    manager.addFavourite(nullptr);
    EXPECT_EQ(manager.getFavouriteIds().size(), 2u);

    auto written = manager.favouritesToXml();
    // The set is ordered, so A is written under "0" and C under "1".
    EXPECT_EQ(written->getAttributeName(1), "1");
    CPresetManager second;
    second.addPreset(makePreset({"A", "a"}), false);
    second.addPreset(makePreset({"C", "c"}), false);
    second.addFavourite(written.get());
    EXPECT_EQ(second.getFavouriteIds(), manager.getFavouriteIds());
    // Positions as attribute names survive the written text too.
    CPresetManager third;
    // The third manager holds C alone, so A from the written text is dropped there.
    third.addPreset(makePreset({"C", "c"}), false);
    third.addFavourite(juce::parseXML(written->toString()).get());
    EXPECT_EQ(third.getFavouriteIds(), (std::set<std::string>{"C"}));

    // addFavourite posts its message even when the element is null or has the wrong tag: the
    // filter change is followed by two more messages with code 1.
    const std::vector<Delivered> expected = {
        {1, 0, 0, nullptr}, {0, 0, 0, nullptr}, {1, 0, 0, nullptr}, {1, 0, 0, nullptr}};
    EXPECT_EQ(delivered(), expected);
}

// A user preset's edit is written through to its XML element, which is what gets saved. A factory
// preset changes only in memory, and its element keeps the name it was loaded with.
TEST_F(PresetManagerTest, RenamingAUserPresetReachesItsElement)
{
    auto* user = add({"U1", "Old"}, true);
    auto* factory = add({"F1", "Fact"}, false);
    // By name the list is Fact, Old, so the positions are 1 and 0. Both stay right through the
    // first rename, because "New" still sorts after "Fact"; a name that sorted earlier could move
    // the records.
    const int userPos = manager.getPresetIndex(user);
    const int factoryPos = manager.indexOf(factory);
    manager.setAttributeAt(userPos, 3, "New");
    manager.setAttributeAt(factoryPos, 3, "Renamed");
    // A position beyond the list is ignored.
    manager.setAttributeAt(99, 3, "Nobody");
    EXPECT_EQ(CVPreset(*user->element, true).getAttribute("preset_name"), "New");
    EXPECT_EQ(factory->getAttribute("preset_name"), "Renamed");
    EXPECT_EQ(CVPreset(*factory->element, false).getAttribute("preset_name"), "Fact");

    // Only the user preset is written, so the renamed factory preset does not appear in the saved
    // file.
    auto saved = manager.userPresetsToXml();
    EXPECT_TRUE(saved->hasTagName("WavoriumUserPresets"));
    ASSERT_EQ(saved->getNumChildElements(), 1);
    EXPECT_EQ(CVPreset(*saved->getChildElement(0), true).getAttribute("preset_name"), "New");
}

// Positions run from 0 to 4 for five presets. Outside that range a record reads as null, an
// attribute as empty and a value test as false, so callers can pass a position on without checking
// it first.
TEST_F(PresetManagerTest, PositionsOutsideTheList)
{
    addLibrary();
    EXPECT_EQ(manager.getPreset(16842754), nullptr);
    EXPECT_EQ(manager.getPreset(-1), nullptr);
    EXPECT_EQ(manager.getPreset(5), nullptr);
    EXPECT_NE(manager.getPreset(4), nullptr);
    EXPECT_EQ(manager.getAttributeAt(16842754, 3), "");
    EXPECT_EQ(manager.getAttributeAt(0, 3), "Glass");
    EXPECT_EQ(manager.getAttributeAt(0, 99), "");
    EXPECT_FALSE(manager.hasAttributeValueAt(-1, "preset_type", "Pad"));
    EXPECT_TRUE(manager.hasAttributeValueAt(0, "preset_type", "Pad"));
    EXPECT_EQ(manager.getPresetIndex(nullptr), -1);
    // This record was never added, so it has no position, just like null.
    CVPreset stranger(*makePresetElement({"Z", "z"}), false);
    EXPECT_EQ(manager.getPresetIndex(&stranger), -1);
    EXPECT_EQ(manager.getPresetById("nope"), nullptr);
}

// Lookup by identifier goes to the held records and not to the filtered list, so A is found
// although only E is listed.
TEST_F(PresetManagerTest, GetPresetByIdSeesFilteredOutRecords)
{
    addLibrary();
    manager.setFilter("preset_type", "Lead", true);
    EXPECT_EQ(manager.getNumPresets(), 1);
    ASSERT_NE(manager.getPresetById("A"), nullptr);
    EXPECT_EQ(manager.getPresetById("A")->getAttribute("preset_name"), "Sub");
}

// No listener is called inside the manager's own methods; the calls return first and the messages
// arrive in call order once the queue runs. Listener code therefore sees the state at delivery,
// not the state at the time of the call.
TEST_F(PresetManagerTest, NotificationsArePostedNotCalled)
{
    CVPreset* p = manager.addPreset(makePreset({"A", "a"}), true);
    manager.setCurrentPreset(p);
    manager.setCurrentPreset(nullptr);
    manager.postNotification(7, 0, 0, p);
    manager.setFilter("preset_type", "Bass", true);
    manager.clearFilters();
    EXPECT_TRUE(listener.received.empty());

    // The "added" message names no record. The others carry p because it is still held when they
    // are delivered.
    const std::vector<Delivered> expected = {{4, 0, 0, nullptr}, {3, 0, 0, p},
                                             {3, 0, 0, nullptr}, {7, 0, 0, p},
                                             {0, 0, 0, nullptr}, {0, 0, 0, nullptr}};
    EXPECT_EQ(delivered(), expected);

    // After removal the record belongs to the test, and adding it again hands it back. Reading the
    // messages in between is not needed, since a silent add leaves just the one for the removal.
    manager.removePreset(p, true);
    manager.addPreset(p, false); // back again, silently
    EXPECT_EQ(delivered(), (std::vector<Delivered>{{5, 0, 0, nullptr}}));
}

// The recipients are settled when a message is delivered, not when it is posted: late was added
// after sortBy and still hears it, leaving was removed and does not. A second registration of the
// same listener has no effect, so late is called once.
TEST_F(PresetManagerTest, ListenersRegisteredAtDeliveryTimeAreCalled)
{
    RecordingListener late, leaving;
    manager.addListener(&leaving);
    manager.sortBy(0);
    manager.addListener(&late);
    manager.addListener(&late); // held once
    manager.removeListener(&leaving);
    deliverPostedMessages();
    EXPECT_EQ(late.received.size(), 1u);
    EXPECT_TRUE(leaving.received.empty());
    // The fixture's manager outlives this local listener, so it has to be taken out before the
    // scope ends.
    manager.removeListener(&late);
}

// A message may outlive the record it names. The pointer is replaced by null if the manager no
// longer holds the record at delivery, so a listener must be ready for null even after an
// attribute change.
TEST_F(PresetManagerTest, ARecordTakenOutBeforeDeliveryIsPassedAsNull)
{
    auto* p = add({"A", "a"});
    manager.setAttribute(p, 1, "Pad");
    manager.removePreset(p, false);
    delete p;
    EXPECT_EQ(delivered(), (std::vector<Delivered>{{1, 0, 1, nullptr}}));
    EXPECT_EQ(manager.getNumPresets(), 0);
}

// The message is still in the queue when its manager goes. Delivering it must neither touch the
// destroyed object nor reach its listener.
TEST_F(PresetManagerTest, NoMessageReachesADestroyedManager)
{
    auto second = std::make_unique<CPresetManager>();
    RecordingListener other;
    second->addListener(&other);
    second->sortBy(0);
    second.reset();
    deliverPostedMessages();
    EXPECT_TRUE(other.received.empty());
}

// The list keeps positions to records, so a removal has to drop the entry at once. After b goes, c
// moves from position 1's successor to position 1, and position 2 is outside the list. A stale
// entry would lead to freed memory here.
TEST_F(PresetManagerTest, PositionsNeverReachARemovedAndDestroyedRecord)
{
    add({"U1", "a"}, true);
    add({"U2", "b"}, true);
    add({"U3", "c"}, true);
    // Counting the presets builds the list that the positional calls below then read.
    ASSERT_EQ(manager.getNumPresets(), 3);
    auto* middle = manager.getPreset(1);
    manager.removePreset(middle, true);
    delete middle;
    // No rebuild in between: the positional operations read the list as last built.
    EXPECT_EQ(manager.getAttributeAt(0, 3), "a");
    EXPECT_EQ(manager.getAttributeAt(1, 3), "c");
    EXPECT_EQ(manager.getAttributeAt(2, 3), "");
    EXPECT_FALSE(manager.hasAttributeValueAt(2, "preset_name", "b"));
    manager.setAttributeAt(2, 3, "nobody");
    auto bank = manager.exportBank();
    ASSERT_NE(bank, nullptr);
    EXPECT_EQ(bank->getNumChildElements(), 2);
    EXPECT_EQ(listedIds(manager), (Ids{"U1", "U3"}));
}

// Removal takes the record out of the list and the lookup but leaves its identifier among the
// favourites. The caller must delete the record, as the end of the test does.
TEST_F(PresetManagerTest, RemovedRecordsLeaveTheListAndBelongToTheCaller)
{
    addLibrary();
    auto* c = manager.getPresetById("C");
    manager.setAttribute(c, 5, "yes");
    manager.removePreset(c, false);
    EXPECT_EQ(manager.getPresetById("C"), nullptr);
    EXPECT_EQ(manager.getNumPresets(), 4);
    EXPECT_EQ(manager.getFavouriteIds().count("C"), 1u); // favourites untouched
    EXPECT_EQ(manager.getNumHeldPresets(), 4);
    delete c;
}

// The root tag decides what is loaded: PresetList gives factory presets, WavoriumUserPresets gives
// user presets, and another tag or null gives nothing. Loading posts no messages.
TEST_F(PresetManagerTest, LoadingDatabasesAndUserPresets)
{
    juce::XmlElement factoryDb("PresetList");
    // addChildElement takes ownership of the raw pointer, hence the release.
    factoryDb.addChildElement(makePresetElement({"F1", "one"}).release());
    auto bad = makePresetElement({"F2", "bad"});
    // This parameter makes F2 fail to load. The error is printed and loading goes on, so F3 after
    // it still arrives.
    bad->createNewChildElement("Parameter")->setAttribute("param2", 3);
    factoryDb.addChildElement(bad.release());
    factoryDb.createNewChildElement("Ignored");
    factoryDb.addChildElement(makePresetElement({"F3", "three"}).release());

    testing::internal::CaptureStdout();
    CPresetManager::loadPresetList(&factoryDb, manager);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error -5 loading preset \n");
    EXPECT_EQ(listedIds(manager), (Ids{"F1", "F3"}));
    EXPECT_FALSE(manager.getPresetById("F1")->isUser);

    juce::XmlElement userFile("WavoriumUserPresets");
    userFile.addChildElement(makePresetElement({"U1", "mine"}).release());
    CPresetManager::loadPresetList(&userFile, manager);
    ASSERT_NE(manager.getPresetById("U1"), nullptr);
    EXPECT_TRUE(manager.getPresetById("U1")->isUser);

    juce::XmlElement other("Something");
    other.addChildElement(makePresetElement({"X1", "x"}).release());
    CPresetManager::loadPresetList(&other, manager);
    CPresetManager::loadPresetList(nullptr, manager);
    // F1, F3 and U1; neither F2 nor X1 was taken.
    EXPECT_EQ(manager.getNumHeldPresets(), 3);
    EXPECT_TRUE(delivered().empty());
}

// Loading a known identifier copies the new content into the held record instead of exchanging the
// object, so pointers taken before the second load stay usable and show the new name.
TEST_F(PresetManagerTest, TheDatabaseReadLastWinsAndTheHeldRecordStaysValid)
{
    juce::XmlElement first("PresetList"), second("PresetList");
    first.addChildElement(makePresetElement({"F1", "first"}).release());
    second.addChildElement(makePresetElement({"F1", "second"}).release());
    CPresetManager::loadPresetList(&first, manager);
    auto* held = manager.getPresetById("F1");
    CPresetManager::loadPresetList(&second, manager);
    EXPECT_EQ(manager.getNumHeldPresets(), 1);
    EXPECT_EQ(manager.getPresetById("F1"), held);
    EXPECT_EQ(held->getAttribute("preset_name"), "second");
}

// The order is by identifier, not by insertion or name. With no user presets the result is an
// element without children, whereas exportBank returns null when it has nothing to write.
TEST_F(PresetManagerTest, UserPresetsToXmlHoldsOnlyUserPresetsInIdOrder)
{
    EXPECT_EQ(manager.userPresetsToXml()->getNumChildElements(), 0);
    add({"U2", "b"}, true);
    add({"F1", "f"}, false);
    add({"U1", "a"}, true);
    auto xml = manager.userPresetsToXml();
    ASSERT_EQ(xml->getNumChildElements(), 2);
    EXPECT_EQ(CVPreset(*xml->getChildElement(0), true).ids, "U1");
    EXPECT_EQ(CVPreset(*xml->getChildElement(1), true).ids, "U2");
}

//==============================================================================
// Banks

namespace
{
// Builds a bank as importBank expects it: the WavoriumBank root with the presets as direct
// children. The caller owns the result.
std::unique_ptr<juce::XmlElement> makeBank(const std::vector<PresetSketch>& sketches)
{
    auto bank = std::make_unique<juce::XmlElement>("WavoriumBank");
    for (const auto& sketch : sketches)
        bank->addChildElement(makePresetElement(sketch).release());
    return bank;
}
} // namespace

// The list holds five factory presets, and a bank takes user presets only, so null is returned
// instead of an empty bank.
TEST_F(PresetManagerTest, ExportingOnlyFactoryPresetsGivesNothing)
{
    addLibrary();
    manager.getNumPresets();
    EXPECT_EQ(manager.exportBank(), nullptr);
}

// By name the filtered list is F1, U3, U1. F1 is left out as a factory preset and U2 was filtered
// out as a Pad, which leaves U3 before U1.
TEST_F(PresetManagerTest, ExportTakesTheUserPresetsOfTheListInListOrder)
{
    add({"U1", "zz", "DOVREL", "Bass"}, true);
    add({"U2", "aa", "DOVREL", "Pad"}, true);
    add({"U3", "mm", "DOVREL", "Bass"}, true);
    add({"F1", "bb", "DOVREL", "Bass"}, false);
    manager.setFilter("preset_type", "Bass", true);
    // Brings the list up to date with the filter just set, because the export works from the list
    // as last built.
    manager.getNumPresets();
    auto bank = manager.exportBank();
    ASSERT_NE(bank, nullptr);
    EXPECT_TRUE(bank->hasTagName("WavoriumBank"));
    ASSERT_EQ(bank->getNumChildElements(), 2);
    EXPECT_EQ(CVPreset(*bank->getChildElement(0), true).ids, "U3");
    EXPECT_EQ(CVPreset(*bank->getChildElement(1), true).ids, "U1");
}

// Null and a wrong root tag are refused with -1 before the user is asked or a message is posted.
TEST_F(PresetManagerTest, ImportRefusesWhatIsNoBank)
{
    int asked = 0;
    manager.setImportAsker(
        [&]
        {
            ++asked;
            return PresetImportChoice::skip;
        });
    EXPECT_EQ(manager.importBank(nullptr), -1);
    juce::XmlElement other("PresetList");
    EXPECT_EQ(manager.importBank(&other), -1);
    EXPECT_TRUE(delivered().empty());
    EXPECT_EQ(asked, 0);
}

// Lists, banks and their presets go by their exact names: the same words in other letters
// are no list, bank or preset.
TEST_F(PresetManagerTest, ListsBanksAndPresetsGoByTheirExactNames)
{
    const struct
    {
        const char* root;
        const char* child;
        bool bank; // imported as a bank, else read as a list
        int held;  // presets held afterwards
    } cases[] = {
        {"PresetList", "Preset", false, 1},          {"presetlist", "Preset", false, 0},
        {"PRESETLIST", "Preset", false, 0},          {"PresetList", "preset", false, 0},
        {"WavoriumUserPresets", "Preset", false, 1}, {"wavoriumuserpresets", "Preset", false, 0},
        {"WavoriumBank", "Preset", true, 1},         {"wavoriumbank", "Preset", true, 0},
        {"WavoriumBank", "PRESET", true, 0},
    };
    // Each case gets its own manager, since the identifier P1 is the same throughout and the count
    // must start from zero.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.root) + " " + c.child);
        CPresetManager fresh;
        juce::XmlElement root(c.root);
        auto preset = makePresetElement({"P1", "one"});
        preset->setTagName(c.child);
        root.addChildElement(preset.release());
        if (c.bank)
        {
            // The result depends on the root alone: a bank whose only child is PRESET still
            // returns 0, though nothing is imported.
            EXPECT_EQ(fresh.importBank(&root), juce::String(c.root) == "WavoriumBank" ? 0 : -1);
        }
        else
        {
            CPresetManager::loadPresetList(&root, fresh);
        }
        EXPECT_EQ(fresh.getNumHeldPresets(), c.held);
    }
}

// Without a clash of identifiers the asker is not called. A preset that cannot be read is reported
// and left out; the import still returns 0 and keeps the others, so F1, U1 and U2 make three.
TEST_F(PresetManagerTest, ImportOfNewPresetsAsksNothing)
{
    int asked = 0;
    manager.setImportAsker(
        [&]
        {
            ++asked;
            return PresetImportChoice::skip;
        });
    add({"F1", "factory"});
    auto bank = makeBank({{"U1", "one"}, {"U2", "two"}});
    auto bad = makePresetElement({"U3", "bad"});
    bad->createNewChildElement("Parameter")->setAttribute("param1", -1);
    bank->addChildElement(bad.release());
    testing::internal::CaptureStdout();
    EXPECT_EQ(manager.importBank(bank.get()), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error -5 importing preset \n");
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(manager.getNumHeldPresets(), 3);
    EXPECT_TRUE(manager.getPresetById("U1")->isUser);
    EXPECT_EQ(delivered(), (std::vector<Delivered>{{8, 0, 0, nullptr}}));
}

// The first clash asks, and the answer then holds for the rest of the bank. N1 is new and comes in
// under each choice, so skip and replace end at 3 + 1 = 4 presets, and duplicate at 3 + 1 + 3 = 7.
TEST_F(PresetManagerTest, ImportOfThreeKnownPresetsAsksOnceForAll)
{
    struct Case
    {
        PresetImportChoice choice;
        int held;
        const char* nameOfU1;
    };
    const Case cases[] = {{PresetImportChoice::skip, 4, "old1"},
                          {PresetImportChoice::replace, 4, "new1"},
                          {PresetImportChoice::duplicate, 7, "old1"}};
    for (const auto& c : cases)
    {
        CPresetManager m;
        RecordingListener l;
        m.addListener(&l);
        CVPreset* u1 = m.addPreset(makePreset({"U1", "old1"}, true), false);
        m.addPreset(makePreset({"U2", "old2"}, true), false);
        m.addPreset(makePreset({"U3", "old3"}, true), false);
        int asked = 0;
        m.setImportAsker(
            [&]
            {
                ++asked;
                return c.choice;
            });
        // N1 stands between the known presets, so the answer must also survive a preset that needs
        // none.
        auto bank = makeBank({{"U1", "new1"}, {"U2", "new2"}, {"N1", "fresh"}, {"U3", "new3"}});
        EXPECT_EQ(m.importBank(bank.get()), 0);
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(m.getNumHeldPresets(), c.held);
        // The held record stays the same object under each choice; replace only changes its
        // content.
        ASSERT_EQ(m.getPresetById("U1"), u1);
        EXPECT_EQ(u1->getAttribute("preset_name"), c.nameOfU1);
        if (c.choice == PresetImportChoice::duplicate)
        {
            int dups = 0;
            for (int i = 0; i < m.getNumPresets(); ++i)
            {
                auto* p = m.getPreset(i);
                // A duplicate is recognised by the " dup" added to its name.
                if (p->getAttribute("preset_name").endsWith(" dup"))
                {
                    ++dups;
                    EXPECT_EQ(p->ids[0], 'U');
                    // The new identifier must be in the element too, or the duplicate would come
                    // back under the old one once saved and loaded.
                    EXPECT_EQ(CVPreset(*p->element, true).ids, p->ids);
                }
            }
            EXPECT_EQ(dups, 3);
        }
        deliverPostedMessages();
        // One message covers the whole bank, however many presets came in.
        EXPECT_EQ(l.received, (std::vector<Delivered>{{8, 0, 0, nullptr}}));
        m.removeListener(&l);
    }
}

TEST_F(PresetManagerTest, WithoutADisplayTheImportQuestionAnswersSkip)
{
    // The test main sets VELMORA_NONINTERACTIVE: the default question must not block.
    add({"U1", "old"}, true);
    auto bank = makeBank({{"U1", "new"}});
    testing::internal::CaptureStdout();
    EXPECT_EQ(manager.importBank(bank.get()), 0);
    const auto out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Import presets: Some presets already exists in the database. What would "
                       "you like to do with them ? "),
              std::string::npos)
        << out;
    EXPECT_EQ(manager.getPresetById("U1")->getAttribute("preset_name"), "old");
}

//==============================================================================
// Mended faults

TEST_F(PresetManagerTest, ReplacingTheCurrentPresetKeepsItsEditsSaved)
{
    // Stands for the preset the player has open: the test keeps this pointer across the import, as
    // the player would.
    CVPreset* current = add({"U1", "before"}, true);
    manager.setAttribute(current, 5, "yes");
    manager.setImportAsker([] { return PresetImportChoice::replace; });
    // The imported element says nothing about favourites, so the "yes" checked below has to come
    // from the manager.
    auto bank = makeBank({{"U1", "imported", "BREX", "Lead"}});
    ASSERT_EQ(manager.importBank(bank.get()), 0);

    // The player's pointer still names the held record, which now has the imported content
    // and stays a favourite.
    ASSERT_EQ(manager.getPresetById("U1"), current);
    EXPECT_EQ(current->getAttribute("preset_name"), "imported");
    EXPECT_EQ(current->getAttribute("instrument_name"), "BREX");
    EXPECT_EQ(current->getAttribute("favourite"), "yes");
    EXPECT_EQ(manager.getNumHeldPresets(), 1);

    // A later edit of the current preset reaches the saved user presets.
    manager.setAttribute(current, 3, "edited");
    auto saved = manager.userPresetsToXml();
    ASSERT_EQ(saved->getNumChildElements(), 1);
    EXPECT_EQ(CVPreset(*saved->getChildElement(0), true).getAttribute("preset_name"), "edited");
}

// An add may return a record other than the one passed in, so callers must go on with the returned
// pointer. The name changes to "second" while the address and the count stay the same.
TEST_F(PresetManagerTest, AddingAKnownIdentifierReplacesInPlace)
{
    CVPreset* held = add({"A", "first"});
    CVPreset* result = manager.addPreset(makePreset({"A", "second"}), true);
    EXPECT_EQ(result, held);
    EXPECT_EQ(manager.getPresetById("A"), held);
    EXPECT_EQ(held->getAttribute("preset_name"), "second");
    EXPECT_EQ(manager.getNumPresets(), 1);
    // Adding the held record itself again changes nothing.
    EXPECT_EQ(manager.addPreset(held, false), held);
    EXPECT_EQ(manager.getNumHeldPresets(), 1);
}

// Copying a preset gives it a new identifier. The loop makes 50 copies far faster than a clock in
// milliseconds moves, and two equal identifiers would let one copy replace another; 50 copies and
// the source make 51.
TEST_F(PresetManagerTest, UserPresetsStoredInOneMillisecondAreAllKept)
{
    CVPreset* source = add({"F1", "Bass"});
    std::vector<CVPreset*> stored;
    for (int i = 0; i < 50; ++i)
        stored.push_back(manager.addPreset(new CVPreset(*source), true));
    EXPECT_EQ(manager.getNumHeldPresets(), 51);
    std::set<std::string> ids;
    for (auto* p : stored)
        ids.insert(p->ids);
    EXPECT_EQ(ids.size(), 50u);
}

// A clash is resolved differently for a copy than for a preset read from an element: the copy is a
// new preset, so it gets another identifier and older keeps its content. The element is updated
// along with it, since that is what gets saved.
TEST_F(PresetManagerTest, AGeneratedIdentifierThatCollidesTakesAnotherOne)
{
    CVPreset* older = add({"U11234", "older"}, true);
    auto* fresh = new CVPreset(*older);
    fresh->ids = older->ids; // as after the clock was set back
    CVPreset* held = manager.addPreset(fresh, false);
    EXPECT_EQ(held, fresh);
    EXPECT_NE(fresh->ids, older->ids);
    EXPECT_EQ(manager.getNumHeldPresets(), 2);
    EXPECT_EQ(older->getAttribute("preset_name"), "older");
    EXPECT_EQ(CVPreset(*fresh->element, true).ids, fresh->ids);
}

//==============================================================================
// The index kept up to date record by record must equal a full rebuild.

namespace
{
// What a caller can see of the index: the listed identifiers, the values per key and the
// availability answers, in the fixed order in which observe collects them.
struct Observation
{
    std::vector<Ids> lists;
    std::vector<std::vector<juce::String>> values;
    std::vector<bool> available;
    bool operator==(const Observation& o) const
    {
        return lists == o.lists && values == o.values && available == o.available;
    }
};

// Reads the manager through its public calls under five filter sets and six sort steps, which
// gives 30 lists. It changes filters and sorting as it goes and ends with no filter and the name
// ascending, so two calls in a row are comparable.
Observation observe(CPresetManager& m)
{
    Observation o;
    const std::vector<std::vector<std::pair<const char*, const char*>>> filterSets = {
        {},
        {{"preset_type", "Bass"}},
        {{"preset_cat", "Dark"}, {"preset_cat", "Soft"}},
        {{"favourite", "yes"}},
        {{"instrument_name", "BREX"}, {"preset_cat", "Dark"}}};
    for (const auto& filters : filterSets)
    {
        m.clearFilters();
        for (const auto& [k, v] : filters)
            m.setFilter(k, v, true);
        // Going through column 1 makes column 3 a newly chosen one, which starts ascending. A
        // direct sortBy(3) would turn the direction if the name column were already current.
        m.sortBy(1);
        m.sortBy(3); // from any state: name ascending
        // Column 5 comes twice in a row so that its descending order is read as well.
        for (int column : {0, 1, 7, 5, 5, 3})
        {
            m.sortBy(column);
            o.lists.push_back(listedIds(m));
        }
        for (int t = 1; t < numPresetTypes; ++t)
            o.available.push_back(m.isValueAvailable("preset_type", presetTypes[t]));
        for (int c = 1; c < numPresetCharacteristics; ++c)
            o.available.push_back(m.isValueAvailable("preset_cat", presetCharacteristics[c]));
    }
    // Attribute values do not depend on filters, so one pass outside the filter loop is enough.
    for (int k = 0; k < numPresetAttributeKeys; ++k)
    {
        const auto set = m.getAttributeValues(presetAttributeKeys[k]);
        o.values.emplace_back(set.begin(), set.end());
    }
    m.clearFilters();
    return o;
}
} // namespace

// Mixes edits, copies, removals and replacements at random, and at intervals compares the updated
// index with a rebuilt one. A difference means that one of these operations left the index out of
// step with the records.
TEST_F(PresetManagerTest, IncrementalIndexMatchesAFullRebuild)
{
    // The fixed seed makes a failure repeatable with the same build. The standard leaves the
    // output of uniform_int_distribution to the library, so another toolchain may take other
    // steps.
    constexpr unsigned seed = 1215;
    std::mt19937 rng(seed);
    SCOPED_TRACE("seed " + std::to_string(seed));
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    // Random identifiers may coincide, in which case the later preset replaces the earlier one, so
    // there can be fewer than 60.
    for (int i = 0; i < 60; ++i)
        add({"F" + std::to_string(1000 + pick(9000)),
             presetTypes[1 + pick(12)] + " " + juce::String(pick(50)),
             instrumentNames[pick(7)],
             presetTypes[1 + pick(12)],
             {presetCharacteristics[1 + pick(18)]}});
    manager.getNumPresets(); // the index is current from here on

    std::vector<CVPreset*> removed;
    for (int step = 0; step < 300; ++step)
    {
        const int n = manager.getNumPresets();
        // The list may run empty through removals. Cases 4 to 6 read or remove the record itself
        // and therefore check for null.
        CVPreset* p = n > 0 ? manager.getPreset(pick(n)) : nullptr;
        switch (pick(7))
        {
        case 0:
            // Keys 0 to 13 exist, 14 does not, so this reaches single-valued and multi-valued keys
            // alike.
            manager.setAttribute(p, pick(14), presetCharacteristics[1 + pick(18)]);
            break;
        case 1:
            manager.setAttribute(p, 2, presetCharacteristics[1 + pick(18)]);
            break;
        case 2:
            manager.setAttribute(p, 5, pick(2) ? "yes" : "no");
            break;
        case 3:
            manager.removeAttributeValue(p, pick(3), pick(2) ? juce::String() : "Dark");
            break;
        case 4:
            if (p != nullptr)
                manager.addPreset(new CVPreset(*p), false);
            break;
        case 5:
            if (p != nullptr)
            {
                manager.removePreset(p, false);
                // The record now belongs to the test and is deleted after the loop.
                removed.push_back(p);
            }
            break;
        case 6:
            if (p != nullptr) // a known identifier: replaced in place
                manager.addPreset(makePreset({p->ids, "replaced", "HL-70", "Pad", {"Soft"}}),
                                  false);
            break;
        }
        // True at steps 49, 99 and so on up to 299, which makes six comparisons.
        if (step % 50 == 49)
        {
            // This must come before addFavourite: it reads the index as the steps left it, while
            // the second observe reads the rebuilt one.
            const auto incremental = observe(manager);
            juce::XmlElement none("FavPreset");
            manager.addFavourite(&none); // marks everything: the next read rebuilds
            EXPECT_TRUE(observe(manager) == incremental) << "step " << step;
        }
    }
    for (auto* p : removed)
        delete p;
    // Drains the queue after the removed records are gone, so messages that named them are
    // delivered with null in their place.
    deliverPostedMessages();
}
