// Engine F's filter managers: criteria, sorting, selection, unique names, the multi's
// binding to its two programs, and the state record.

#include "engines/meridan/plugin/MeridanMultiFilterManager.h"
#include "engines/meridan/plugin/MeridanMultiManager.h"
#include "tests/engines/meridan/plugin/PresetTreeSupport.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <memory>

using namespace meridan;
using namespace preset_tests;

namespace
{
// Three filter managers are driven here over real preset files: one for the lower program, one for
// the upper and one for the multis, which is built on the other two. The fixture writes four
// programs and five multis before a test body runs, and the body then builds a PresetSet, so files
// a test adds must be on disk before that point. Selecting a multi reaches the two program filters
// at once, while a program picked or modified on its own reaches the multi through posted
// messages. Tests therefore call deliverMessages() before they check that direction. Handlers
// passed to a PresetSet record the sounds each manager loads.
class FilterCodes final : public VelmoraPresetFilterManagerListener
{
public:
    void presetFilterChanged(int code, int a, int, VelmoraPreset*) override
    {
        codes.emplace_back(code, a);
    }
    std::vector<std::pair<int, int>> codes;
};

// The filter's set: both managers and the three filter managers, attached as the plug-in
// filter attaches them, over a tree of programs and multis.
struct PresetSet
{
    explicit PresetSet(RecordingChunk* lowerChunk = nullptr, RecordingChunk* upperChunk = nullptr,
                       RecordingChunk* multiChunk = nullptr)
        : folder("Meridan-6")
        , programs(folder)
        , multis(folder, programs)
    {
        // A null handler is allowed: the tests that only look at lists and attributes attach none.
        lower.attach(lowerChunk, &programs, 0);
        upper.attach(upperChunk, &programs, 1);
        // Lower and upper are attached before the multi's filter manager is built from them.
        multiFilter = std::make_unique<MeridanMultiFilterManager>(lower, upper);
        multiFilter->attach(multiChunk, &multis, 2);
    }
    // The multi's filter manager was built on lower and upper, so it goes first, while both still
    // exist.
    ~PresetSet() { multiFilter.reset(); }

    // Declaration order is construction order: multis takes folder and programs, so both must
    // stand above it.
    VelmoraFindFolder folder;
    MeridanProgramManager programs;
    MeridanMultiManager multis;
    MeridanProgramFilterManager lower, upper;
    std::unique_ptr<MeridanMultiFilterManager> multiFilter;
};

class PresetFilterTest : public PresetTreeTest
{
protected:
    // The base class has already made the private installation folder, so at() is usable here.
    PresetFilterTest()
    {
        // The lower-case name tests the sort: compared by case it would come after "Pad Dark", not
        // second.
        writeProgram(at("Factory/Bass/dark.mdp"), "BD", "bass dark",
                     {{"Type", "Bass"}, {"Characteristics", "Dark"}});
        writeProgram(at("Factory/Bass/bright.mdp"), "BB", "Bass Bright",
                     {{"Type", "Bass"}, {"Characteristics", "Bright"}});
        // Characteristics is written twice in this header; the criteria test finds the program by
        // the second value, "Dark".
        writeProgram(at("Factory/Lead/dark.mdp"), "LD", "Lead Dark",
                     {{"Type", "Lead"}, {"Characteristics", "Hard"}, {"Characteristics", "Dark"}});
        writeProgram(at("Factory/Pad/dark.mdp"), "PD", "Pad Dark",
                     {{"Type", "Pad"}, {"Characteristics", "Dark"}});
        writeMulti(
            at("Factory/Multis/a.mdm"), "M1", "Zeta",
            {{"Mode", "Dual"}, {"Program1", "LD"}, {"Program2", "BD"}, {"Project", "Night"}});
        writeMulti(at("Factory/Multis/b.mdm"), "M2", "Alpha",
                   {{"Mode", "Whole"}, {"Program1", "BB"}, {"Program2", "PD"}});
        writeMulti(at("Factory/Multis/c.mdm"), "M3", "Beta",
                   {{"Mode", "Split"}, {"Program1", "PD"}, {"Program2", "BB"}});
        // Neither a mode nor a second program is given, which puts this multi in the group without
        // a prefix.
        writeMulti(at("Factory/Multis/d.mdm"), "M4", "Gamma", {{"Program1", "BB"}});
        writeMulti(at("Factory/Multis/e.mdm"), "M5", "delta",
                   {{"Mode", "Whole"}, {"Program1", "PD"}, {"Program2", "PD"}});
    }
    // Returns the names in the manager's display order, as a vector that EXPECT_EQ can compare and
    // print.
    static std::vector<juce::String> names(VelmoraPresetFilterManager& filter)
    {
        juce::StringArray list;
        filter.getPresetNames(list);
        return std::vector<juce::String>(list.begin(), list.end());
    }
};
} // namespace

TEST_F(PresetFilterTest, CriteriaOrWithinAKeyAndAcrossKeys)
{
    PresetSet set;
    auto& filter = set.upper;
    // Four files give five names: the default program is listed although no file holds it.
    EXPECT_EQ(names(filter), (std::vector<juce::String>{"Bass Bright", "bass dark", "Default",
                                                        "Lead Dark", "Pad Dark"}));
    filter.setFilter("Type", "Bass", true);
    filter.setFilter("Type", "Lead", true);
    EXPECT_EQ(names(filter), (std::vector<juce::String>{"Bass Bright", "bass dark", "Lead Dark"}));
    // Values of one key widen the list and a second key narrows it: Bass or Lead, and also Dark,
    // so "Bass Bright" drops out.
    filter.setFilter("Characteristics", "Dark", true);
    EXPECT_EQ(names(filter), (std::vector<juce::String>{"bass dark", "Lead Dark"}));
    EXPECT_TRUE(filter.hasPresetsFor("Type", "Lead"));
    // The answer depends on the criteria in force: "Pad Dark" exists and is Dark, but Type admits
    // only Bass and Lead.
    EXPECT_FALSE(filter.hasPresetsFor("Type", "Pad"));
    filter.setFilter("Colour", "Red", true);
    EXPECT_EQ(filter.getNumPresets(), 2) << "an unknown key is ignored";

    // Lead is now set twice, and the single removal below has to clear both.
    filter.setFilter("Type", "Lead", true);
    filter.setFilter("Type", "Lead", false);
    EXPECT_FALSE(filter.isFilterSet("Type", "Lead")) << "both copies removed";
    EXPECT_EQ(names(filter), std::vector<juce::String>{"bass dark"});
    filter.setFilter("Type", "Bass", false);
    filter.setFilter("Characteristics", "Dark", false);
    // Colour=Red from above is still set, so the filter counts as active while all five programs
    // are listed.
    EXPECT_TRUE(filter.isFilterActive());
    EXPECT_EQ(filter.getNumPresets(), 5);
    filter.clearFilters();
    // With no criteria left the answer is yes, even for a value that no program has.
    EXPECT_TRUE(filter.hasPresetsFor("Type", "Nothing"));
    // Five presets have indices 0 to 4, so 5 is the first one past the end.
    EXPECT_EQ(filter.getPresetAt(5), nullptr);
    EXPECT_EQ(filter.getPresetAt(-1), nullptr);
    EXPECT_EQ(filter.indexOf(nullptr), -1);
    EXPECT_EQ(filter.indexOf(set.programs.findPreset("LD")), 3);
}

TEST_F(PresetFilterTest, MultisSortByModeThenName)
{
    PresetSet set;
    // Modes come in the order Whole, Split, Dual, then none. Within a mode names sort without
    // regard to case, so "Alpha" stands before "delta".
    EXPECT_EQ(names(*set.multiFilter), (std::vector<juce::String>{"w: Alpha", "w: delta", "s: Beta",
                                                                  "d: Zeta", "Default", "Gamma"}))
        << "the default multi has no file: once loaded it has no mode";
    // These multis have no Type of their own; the match comes from their programs. "delta" plays
    // PD twice and drops out, as does the default multi.
    set.multiFilter->setFilter("Type", "Bass", true);
    // Alpha and Gamma play BB upper; Zeta BD lower (Dual); Beta BB lower (Split).
    EXPECT_EQ(names(*set.multiFilter),
              (std::vector<juce::String>{"w: Alpha", "s: Beta", "d: Zeta", "Gamma"}));
}

// A free name stays as it is, as "Organ" does. "Bass" is taken and so is "Bass_2", which gives
// "Bass_3". A number at the end is split off first: "Lead_7" becomes "Lead", which is free, while
// "Bass_7" counts on to "Bass_8" because "Bass" is taken. A zero is not such a number, so the
// taken "X_0" gets a suffix of its own, "X_0_2".
TEST_F(PresetFilterTest, UniqueNames)
{
    writeProgram(at("User/x1.mdp"), "U1", "Bass");
    writeProgram(at("User/x2.mdp"), "U2", "Bass_2");
    writeProgram(at("User/x3.mdp"), "U3", "Lead_7");
    writeProgram(at("User/x4.mdp"), "U4", "X_0");
    PresetSet set;
    struct Case
    {
        const char *name, *unique;
    };
    for (const auto& c :
         {Case{"Bass", "Bass_3"}, Case{"Organ", "Organ"}, Case{"Lead_7", "Lead"},
          Case{"Bass_7", "Bass_8"}, Case{"X_0", "X_0_2"}, Case{"Y_0", "Y_0"}, Case{"Pad_", "Pad_"}})
        EXPECT_EQ(set.upper.makeUniqueName(c.name), c.unique) << c.name;
}

TEST_F(PresetFilterTest, UniqueNameOfATakenName)
{
    writeProgram(at("User/x1.mdp"), "U1", "Bass");
    PresetSet set;
    // Numbering starts at 2, the unnumbered preset being the first.
    EXPECT_EQ(set.upper.makeUniqueName("Bass"), "Bass_2");
}

TEST_F(PresetFilterTest, MultiSelectsItsProgramsAndFollowsThem)
{
    // Declared before the set so that the handlers outlive the managers that hold pointers to
    // them.
    RecordingChunk lowerChunk, upperChunk, multiChunk;
    PresetSet set(&lowerChunk, &upperChunk, &multiChunk);
    deliverMessages();
    auto* zeta = set.multiFilter->getPresetById("M1");
    set.multiFilter->selectPreset(zeta, false);
    // Program1 goes to the upper manager and Program2 to the lower, before any message is
    // delivered.
    EXPECT_EQ(set.upper.getCurrentPreset()->getPresetId(), "LD");
    EXPECT_EQ(set.lower.getCurrentPreset()->getPresetId(), "BD");
    // "sound" and "multi" are the default payloads of writeProgram and writeMulti, so each handler
    // got its own file's bytes.
    EXPECT_EQ(upperChunk.lastRead, "sound");
    EXPECT_EQ(multiChunk.lastRead, "multi");
    deliverMessages();
    EXPECT_EQ(zeta->getAttribute("Program1"), "LD");
    EXPECT_EQ(zeta->getAttribute("Program2"), "BD");
    // Programs selected by the multi itself are not an edit: once the messages are through it is
    // still unmodified.
    EXPECT_FALSE(zeta->isModified());

    auto* pad = set.upper.getPresetById("PD");
    set.upper.selectPreset(pad, false);
    deliverMessages();
    // A program chosen directly is written back into the current multi, and that does count as a
    // change.
    EXPECT_EQ(zeta->getAttribute("Program1"), "PD");
    EXPECT_TRUE(zeta->isModified());
    // The star marks the modification; Zeta keeps its place, index 3, behind Alpha, delta and
    // Beta.
    EXPECT_EQ(names(*set.multiFilter)[3], "d: Zeta*");

    // Re-selecting the multi reloads both programs, not the multi.
    const int multiReads = multiChunk.reads, upperReads = upperChunk.reads;
    set.multiFilter->selectPreset(zeta, false);
    EXPECT_EQ(multiChunk.reads, multiReads);
    EXPECT_EQ(upperChunk.reads, upperReads + 1);

    // Parameter 971 sets the mode of the current multi at once, without a message: 0 is Whole, 0.5
    // Dual and 1 Split.
    set.multiFilter->parameterChanged(971, 0.5f);
    EXPECT_EQ(zeta->getAttribute("Mode"), "Dual");
    set.multiFilter->parameterChanged(971, 1.0f);
    EXPECT_EQ(zeta->getAttribute("Mode"), "Split");
    set.multiFilter->parameterChanged(971, 0.0f);
    EXPECT_EQ(zeta->getAttribute("Mode"), "Whole");
    // A host's value far outside 0..1 is the last or the first mode.
    set.multiFilter->parameterChanged(971, 1e30f);
    EXPECT_EQ(zeta->getAttribute("Mode"), "Split");
    set.multiFilter->parameterChanged(971, -1e30f);
    EXPECT_EQ(zeta->getAttribute("Mode"), "Whole");
}

// A program file whose header reads but whose payload is cut short plays the engine's
// default program (the sound the handler held before any load), not the sound of the
// program before it, and the file is kept beside itself.
TEST_F(PresetFilterTest, ADamagedProgramFilePlaysTheDefaultProgram)
{
    auto whole = presetBytes(headerXml("MeridanProgram", "LC", "Lead Cut", {{"Type", "Lead"}}),
                             std::string(200, 's'), 1);
    const auto cut = at("Factory/Lead/cut.mdp");
    // The header comes first in the file, so it survives the loss of the last 20 bytes.
    writeBytes(cut, juce::MemoryBlock(whole.getData(), whole.getSize() - 20));
    RecordingChunk lowerChunk, upperChunk, multiChunk;
    // Set before anything is loaded, because the sound the handler holds then is the one that
    // later serves as the default.
    upperChunk.sound = "default";
    PresetSet set(&lowerChunk, &upperChunk, &multiChunk);
    deliverMessages();

    // BD's payload is the bare bytes "sound" with no length in front, so framed has to be false
    // until it is loaded.
    set.upper.selectPreset(set.upper.getPresetById("BD"), false);
    EXPECT_EQ(upperChunk.lastRead, "sound");
    const int reads = upperChunk.reads;
    auto* damaged = set.upper.getPresetById("LC");
    ASSERT_EQ(damaged->getPresetId(), "LC") << "the header reads: the program is listed";
    upperChunk.framed = true; // the default sound comes back as the handler wrote it
    set.upper.selectPreset(damaged, false);
    // Exactly one read: nothing of the damaged payload reaches the handler, only the default
    // sound.
    EXPECT_EQ(upperChunk.reads, reads + 1);
    EXPECT_EQ(upperChunk.lastRead, "default");
    EXPECT_TRUE(cut.getSiblingFile("cut.mdp.damaged-1").existsAsFile());
    // The damaged program still becomes the current one; only its sound is replaced.
    EXPECT_EQ(set.upper.getCurrentPreset(), damaged);
}

TEST_F(PresetFilterTest, ModifiedProgramMarksTheMulti)
{
    PresetSet set;
    auto* alpha = set.multiFilter->getPresetById("M2");
    set.multiFilter->selectPreset(alpha, false);
    deliverMessages();
    ASSERT_FALSE(alpha->isModified());
    // PD is the lower program of Alpha, whose mode is Whole; a change to it marks the multi all
    // the same.
    set.lower.setModified(set.lower.getCurrentPreset(), true, true);
    deliverMessages();
    // The second round leaves room for messages posted while the first was being handled.
    deliverMessages();
    EXPECT_TRUE(alpha->isModified());
}

TEST_F(PresetFilterTest, StateSavedAndRestored)
{
    juce::MemoryOutputStream record;
    {
        RecordingChunk lowerChunk, upperChunk, multiChunk;
        // Three different sounds show on restoring that each handler gets its own part of the
        // record.
        lowerChunk.sound = "low sound";
        upperChunk.sound = "up sound";
        multiChunk.sound = "multi sound";
        PresetSet set(&lowerChunk, &upperChunk, &multiChunk);
        set.multiFilter->selectPreset(set.multiFilter->getPresetById("M3"), false);
        // M3 names PD as its upper program, so LD can come back only from the record.
        set.upper.selectPreset(set.upper.getPresetById("LD"), false);
        set.multiFilter->setSlotKey(0, "Type");
        set.multiFilter->setSlotValues(0, juce::StringArray("Bass", "Lead"));
        set.upper.setSlotKey(2, "Characteristics");
        set.upper.setSlotValues(2, juce::StringArray("Dark"));
        deliverMessages();
        set.multiFilter->saveState(record);
    }

    RecordingChunk lowerChunk, upperChunk, multiChunk;
    PresetSet restored(&lowerChunk, &upperChunk, &multiChunk);
    // The record holds each sound with its length in front and more data behind it; an unframed
    // read would swallow the rest.
    for (auto* c : {&lowerChunk, &upperChunk, &multiChunk})
        c->framed = true;
    juce::MemoryInputStream in(record.getData(), record.getDataSize(), false);
    restored.multiFilter->restoreState(in);
    EXPECT_TRUE(in.isExhausted()) << "the reader reads exactly what the writer wrote";
    EXPECT_EQ(restored.multiFilter->getCurrentPreset()->getPresetId(), "M3");
    EXPECT_EQ(restored.lower.getCurrentPreset()->getPresetId(), "BB");
    EXPECT_EQ(restored.upper.getCurrentPreset()->getPresetId(), "LD");
    // These are the sounds the handlers wrote, not the "multi" and "sound" payloads of the preset
    // files.
    EXPECT_EQ(multiChunk.lastRead, "multi sound");
    EXPECT_EQ(lowerChunk.lastRead, "low sound");
    EXPECT_EQ(upperChunk.lastRead, "up sound");
    // Slot values work as criteria: both values given to slot 0 are set again.
    EXPECT_TRUE(restored.multiFilter->isFilterSet("Type", "Bass"));
    EXPECT_TRUE(restored.multiFilter->isFilterSet("Type", "Lead"));
    EXPECT_TRUE(restored.upper.isFilterSet("Characteristics", "Dark"));
    EXPECT_FALSE(restored.lower.isFilterActive());
    EXPECT_EQ(restored.upper.getSlots().at(2).key, "Characteristics");
    deliverMessages();
    EXPECT_EQ(restored.multiFilter->getCurrentPreset()->getAttribute("Program1"), "LD")
        << "the saved upper program is the multi's again";
}

// A record from outside: cut anywhere or with absurd counts, it is read up to its end and
// no further.
TEST_F(PresetFilterTest, DamagedStateRecords)
{
    juce::MemoryOutputStream good;
    {
        PresetSet set;
        set.multiFilter->setSlotKey(1, "Type");
        set.multiFilter->setSlotValues(1, juce::StringArray("Bass"));
        set.multiFilter->saveState(good);
    }
    PresetSet set;
    // Each cut is restored into the same set, so a record also meets whatever the shorter ones
    // left behind. Nothing is compared; the reader only has to come back from every length.
    for (size_t cut = 0; cut < good.getDataSize(); ++cut)
    {
        juce::MemoryInputStream in(good.getData(), cut, false);
        set.multiFilter->restoreState(in);
    }
    juce::MemoryOutputStream huge;
    huge.writeString("M1");
    // Only 18 bytes follow this count of 2147483647.
    huge.writeInt(0x7fffffff);
    huge.writeInt(3);
    huge.writeString("Type");
    huge.writeInt(0x7fffffff);
    huge.writeString("Bass");
    juce::MemoryInputStream in(huge.getData(), huge.getDataSize(), false);
    set.multiFilter->restoreState(in);
    // The preset is selected; a slot count the bytes left cannot hold is refused whole.
    EXPECT_EQ(set.multiFilter->getCurrentPreset()->getPresetId(), "M1");
    // Key and value do stand in the bytes, yet nothing of them is applied.
    EXPECT_FALSE(set.multiFilter->isFilterSet("Type", "Bass"));
    deliverMessages();
}
