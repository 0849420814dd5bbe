// Engine F's preset managers: the scan, identifiers, the default presets, the preferred
// preset, the category index and the multis' program rules.

#include "engines/meridan/plugin/MeridanMultiManager.h"
#include "tests/engines/meridan/plugin/PresetTreeSupport.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <memory>

using namespace meridan;
using namespace preset_tests;

namespace
{
// The preset managers are tested over small trees of files in a private installation folder. A
// manager scans the tree while it is constructed, so each test writes its files first and calls
// makePrograms() afterwards. A multi manager is then built on the same folder and on the program
// manager, which it uses to find the programs its multis play and to add the default one.
// Listeners hear of changes only when deliverMessages() runs the message loop.
class CodeRecorder final : public VelmoraPresetManagerListener
{
public:
    void presetManagerChanged(int code, int, int, VelmoraPreset*) override
    {
        codes.push_back(code);
    }
    std::vector<int> codes;
};

class PresetManagerTest : public PresetTreeTest
{
protected:
    // Each record is a four-byte little-endian position followed by the identifier and its zero
    // byte. Kind 0 is the file the program manager reads, kind 1 the multi manager's.
    void writePreferred(int kind, std::initializer_list<std::pair<int32_t, const char*>> records)
    {
        juce::MemoryBlock b;
        for (const auto& [position, id] : records)
        {
            appendInt(b, position);
            // The extra byte is the terminating zero, which separates this identifier from the
            // next record.
            b.append(id, std::strlen(id) + 1);
        }
        writeBytes(at("prefered_preset_" + std::to_string(kind) + ".prefs"), b);
    }
    // Call it once per test: a second call replaces the folder that the first manager was built
    // on.
    std::unique_ptr<MeridanProgramManager> makePrograms()
    {
        folder = std::make_unique<VelmoraFindFolder>("Meridan-6");
        return std::make_unique<MeridanProgramManager>(*folder);
    }
    std::vector<juce::String> listed(const VelmoraPresetManager& manager)
    {
        std::vector<juce::String> ids;
        for (const auto& [id, preset] : manager.getListedPresets())
            ids.push_back(id);
        return ids;
    }

    // Kept in the fixture so that it outlives the managers, which are locals of the test bodies,
    // and can be passed to a multi manager too.
    std::unique_ptr<VelmoraFindFolder> folder;
};
} // namespace

TEST_F(PresetManagerTest, ScanListsSoundFilesWithTheExtension)
{
    writeProgram(at("Factory/Bass/a.mdp"), "A", "Alpha", {{"Type", "Bass"}});
    // The extension is matched by case, so .MDP is not taken for a program.
    writeProgram(at("Factory/Bass/A.MDP"), "UPPER", "Upper case");
    // Folders are searched at any depth: this file lies two levels below User.
    writeProgram(at("User/deep/er/b.mdp"), "B", "Beta");
    writeMulti(at("User/m.mdm"), "M", "Multi");
    writeMulti(at("User/wrong.mdp"), "W", "A multi named .mdp");
    writeProgram(at("User/noid.mdp"), "", "");
    // Eight bytes in all: the "XML" mark with its zero, then the length ff ff 00 00, little-endian
    // 65535, with no header behind it.
    writeBytes(at("User/cut.mdp"), juce::MemoryBlock("XML\0\xff\xff\x00\x00", 8));
    // The capture has to enclose the construction, since that is when the scan prints what it
    // skips.
    testing::internal::CaptureStdout();
    auto programs = makePrograms();
    const auto said = testing::internal::GetCapturedStdout();
    EXPECT_EQ(listed(*programs), (std::vector<juce::String>{"A", "B"}));
    // Each file left out is named with its reason.
    for (const char* line :
         {"skipped ", "wrong.mdp : the header is a <MeridanMulti>, not a <MeridanProgram>",
          "noid.mdp : the header gives no identifier",
          "cut.mdp : header length 65535 runs past the end of the file (8 bytes)"})
        EXPECT_NE(said.find(line), std::string::npos) << line << "\n" << said;
    // No header contains this attribute; it follows from the top folder the file lies in, Factory
    // or User.
    EXPECT_EQ(programs->getPreset("A")->getAttribute("Fact_User"), "Factory");
    // The root is the installation folder, not the nested folder that holds the file.
    EXPECT_EQ(programs->getPreset("B")->getRoot(), install);
    // Characteristics and Demo are keys of the table although no listed file has them.
    EXPECT_EQ(programs->getTable().getKeys().joinIntoString(","),
              "Characteristics,Demo,Fact_User,Type");
    EXPECT_EQ(programs->getColumnKey(0), "Type");
    EXPECT_EQ(programs->getColumnKey(1), "Characteristics");
    EXPECT_EQ(programs->getColumnKey(2), "");
}

// Two files with one identifier: the later in the scan is listed, the earlier stays owned
// by the manager (the sanitizer build checks that nothing leaks).
TEST_F(PresetManagerTest, DuplicateIdentifierListsTheLaterFile)
{
    writeProgram(at("User/a.mdp"), "SAME", "First");
    writeProgram(at("User/b.mdp"), "SAME", "Second");
    auto programs = makePrograms();
    EXPECT_EQ(listed(*programs), std::vector<juce::String>{"SAME"});
    // Only the names tell the two files apart, so the name shows which one is listed.
    EXPECT_EQ(programs->getPreset("SAME")->getName(), "Second");
}

TEST_F(PresetManagerTest, PreferredPresetFile)
{
    writeProgram(at("User/a.mdp"), "A", "A");
    writeProgram(at("User/b.mdp"), "B", "B");
    // Records are inserted one after another at their position: B goes to 0, then A to 0 in front
    // of it, so A comes first.
    writePreferred(0, {{0, "B"}, {0, "A"}});
    // B at 5 lies past the end of an empty list and is appended, A goes in front of it, and C at
    // -1 goes to the end, which gives A,B,C.
    writePreferred(1, {{5, "B"}, {0, "A"}, {-1, "C"}});
    auto programs = makePrograms();
    EXPECT_EQ(programs->getPreferredPreset()->getPresetId(), "A");
    MeridanMultiManager multis(*folder, *programs);
    EXPECT_EQ(multis.getPreferred().getIds().joinIntoString(","), "A,B,C");
    // The first identifier belongs to a program, so the multi manager falls back to its default
    // multi.
    EXPECT_EQ(multis.getPreferredPreset()->getPresetId(), "Default") << "A is no multi";
}

TEST_F(PresetManagerTest, DefaultMultiMakesTheDefaultProgramInMemory)
{
    auto programs = makePrograms();
    MeridanMultiManager multis(*folder, *programs);
    CodeRecorder heard;
    programs->addListener(&heard);
    // A lookup that finds nothing creates the default multi, and the default program along with
    // it.
    auto* multi = multis.getPreset("");
    ASSERT_NE(multi, nullptr);
    EXPECT_EQ(multis.getPreset("nothing"), multi) << "created once";
    auto* program = programs->findPreset("Default");
    // findPreset can return null, so the loop below must not run without this check.
    ASSERT_NE(program, nullptr);
    for (const auto* p : {multi, program})
    {
        EXPECT_EQ(p->getPresetId(), "Default");
        EXPECT_EQ(p->getName(), "Default");
        EXPECT_EQ(p->getAttribute("Demo"), "True");
        EXPECT_EQ(p->getAttribute("Fact_User"), "Factory");
    }
    EXPECT_EQ(multi->getAttribute("Program1"), "Default");
    EXPECT_EQ(multi->getAttribute("Program2"), "Default");
    EXPECT_EQ(multi->getAttribute("Mode"), "Whole");
    // The multi has a path under Factory/Demo, but nothing is written there.
    EXPECT_EQ(multi->getFile().getParentDirectory(), at("Factory/Demo"));
    EXPECT_FALSE(install.exists()) << "no folder is created";
    EXPECT_TRUE(heard.codes.empty()) << "messages arrive later";
    deliverMessages();
    // The order of the codes is checked too, not just their number.
    EXPECT_EQ(heard.codes, (std::vector<int>{2, 2, 1, 5}));
    // The recorder is declared after the manager and is destroyed before it, so it must be taken
    // off the list first.
    programs->removeListener(&heard);
}

TEST_F(PresetManagerTest, CategoryValuesAndKeys)
{
    writeProgram(at("User/a.mdp"), "A", "A", {{"Type", "Lead"}});
    writeProgram(at("User/b.mdp"), "B", "B", {{"Type", "lead"}, {"Characteristics", "Dark"}});
    auto programs = makePrograms();
    juce::StringArray values;
    programs->getCategoryValues("Type", values);
    // "Lead" and "lead" count as one value, shown in the spelling of the first file.
    EXPECT_EQ(values.joinIntoString(","), "Lead");
    // The switch takes effect on the next query, with no rebuild in between.
    programs->setValuesIgnoreCase(false);
    values.clear();
    programs->getCategoryValues("Type", values);
    EXPECT_EQ(values.joinIntoString(","), "Lead,lead");
    values.clear();
    // Even this unsuccessful query leaves a trace: the key asked for joins the list of keys.
    programs->getCategoryValues("Colour", values);
    EXPECT_TRUE(values.isEmpty());
    juce::StringArray keys;
    programs->getCategoryKeys(keys);
    EXPECT_TRUE(keys.contains("Colour")) << "asked-for keys appear until the next rebuild";
    programs->rebuildIndex();
    keys.clear();
    programs->getCategoryKeys(keys);
    EXPECT_EQ(keys.joinIntoString(","), "Characteristics,Demo,Fact_User,Type");
}

// A Dual or Split multi is found through both of its programs, a Whole one only through Program1.
// All three multis here play PS as Program1 and PD as Program2, so just the mode makes the
// difference.
TEST_F(PresetManagerTest, MultisAreFoundThroughTheProgramsThatSound)
{
    writeProgram(at("User/dark.mdp"), "PD", "Dark bass",
                 {{"Type", "Bass"}, {"Characteristics", "Dark"}});
    writeProgram(at("User/soft.mdp"), "PS", "Soft lead",
                 {{"Type", "Lead"}, {"Characteristics", "Soft"}});
    writeMulti(at("User/dual.mdm"), "MD", "Dual",
               {{"Mode", "Dual"}, {"Program1", "PS"}, {"Program2", "PD"}});
    writeMulti(
        at("User/whole.mdm"), "MW", "Whole",
        {{"Mode", "Whole"}, {"Program1", "PS"}, {"Program2", "PD"}, {"Characteristics", "Long"}});
    writeMulti(at("User/split.mdm"), "MS", "Split",
               {{"Mode", "Split"}, {"Program1", "PS"}, {"Program2", "PD"}});
    auto programs = makePrograms();
    MeridanMultiManager multis(*folder, *programs);
    multis.rebuildIndex();
    // The set puts the identifiers in order, so the expected lists are alphabetical whatever order
    // the files were scanned in.
    auto idsFor = [&](const char* key, const char* value)
    {
        std::set<juce::String> ids;
        multis.getPresetIdsFor(key, value, ids);
        return std::vector<juce::String>(ids.begin(), ids.end());
    };
    // MW is absent: only its second program is Dark, and in Whole mode that one does not count.
    EXPECT_EQ(idsFor("Characteristics", "Dark"), (std::vector<juce::String>{"MD", "MS"}));
    EXPECT_EQ(idsFor("Characteristics", "Soft"), (std::vector<juce::String>{"MD", "MS", "MW"}));
    // A multi's own attributes count beside those of its programs; no program here is Long.
    EXPECT_EQ(idsFor("Characteristics", "Long"), std::vector<juce::String>{"MW"});
    EXPECT_EQ(idsFor("Type", "Bass"), (std::vector<juce::String>{"MD", "MS"}));
    EXPECT_EQ(idsFor("Fact_User", "User"), (std::vector<juce::String>{"MD", "MS", "MW"}));

    juce::StringArray keys;
    multis.getCategoryKeys(keys);
    int characteristics = 0;
    for (const auto& k : keys)
        characteristics += k == "Characteristics" ? 1 : 0;
    // One entry comes from MW's own attribute and one from the programs, and the two are not
    // merged, so a caller that needs unique keys has to remove the repeats.
    EXPECT_EQ(characteristics, 2) << "both managers index it";
}
