// Engine F's preset file: the byte layout, header reading, folder classification, loading
// through a chunk handler, and damaged files.

#include "engines/meridan/plugin/VelmoraPreset.h"
#include "engines/meridan/plugin/VelmoraPresetFile.h"
#include "tests/engines/meridan/plugin/PresetTreeSupport.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace meridan;
using namespace preset_tests;

namespace
{
// An owner that counts what its presets tell it; "Characteristics" holds lists.
class RecordingOwner final : public VelmoraPresetManagerInterface
{
public:
    void presetAttributesChanged(VelmoraPreset*) override { ++attributeChanges; }
    void presetNameChanged(VelmoraPreset*) override { ++nameChanges; }
    void presetCode8(VelmoraPreset*) override {}
    void presetLoaded(VelmoraPreset*) override {}
    void presetModifiedChanged(VelmoraPreset*) override {}
    // Decides how setAttribute treats a key: a value for "Characteristics" is added to those
    // present, while one for any other key replaces the old value.
    bool isMultiValued(const juce::String& key) const override { return key == "Characteristics"; }
    bool getKeyFlag3(const juce::String&) const override { return true; }
    int attributeChanges = 0, nameChanges = 0;
};

// GoogleTest builds a new fixture for each test, so the owner's counters start at 0 and the files
// lie under that test's own environment root.
class PresetFileTest : public ::testing::Test
{
protected:
    juce::File at(const std::string& relative) const
    {
        return env.root().getChildFile(juce::String(relative));
    }
    ScopedTestEnvironment env;
    RecordingOwner owner;
};
} // namespace

TEST_F(PresetFileTest, FolderClassifiesWhateverTheHeaderSays)
{
    struct Case
    {
        std::string path, demo, factUser, root;
    };
    // The header claims a user preset that is no demo, so each row shows whether the folder
    // overrules it.
    const Pairs header = {{"Demo", "False"}, {"Fact_User", "User"}, {"Type", "Lead"}};
    // The root is the folder above User or Factory. In the first row that is Lib, and the Demo
    // folder below Factory sets "Demo". In the row starting with T the attributes would read the
    // same either way, so only the empty root shows that the search gave up. In the last row
    // "User" also survives, although the file lies below Factory.
    const Case cases[] = {
        {"Lib/Factory/Demo/Leads/x.mdp", "True", "Factory", "Lib"},
        {"Lib/User/x.mdp", "False", "User", "Lib"},
        {"Lib/Factory/Bass/x.mdp", "False", "Factory", "Lib"},
        {"Lib/user/x.mdp", "False", "User", ""}, // lower case: the header's values stay
        {"N/User/a/b/c/d/e/f/g/h/i/x.mdp", "False", "User", "N"},     // 9 levels up
        {"T/User/a/b/c/d/e/f/g/h/i/j/x.mdp", "False", "User", ""},    // 10: not classified
        {"F/Factory/a/b/c/d/e/f/g/h/i/j/x.mdp", "False", "User", ""}, // nor here
    };
    for (const auto& c : cases)
    {
        const auto file = writeProgram(at(c.path), "P1", "Lead One", header);
        VelmoraPreset preset("MeridanProgram", &owner, file);
        EXPECT_TRUE(preset.getLastReadResult().wasOk()) << c.path;
        EXPECT_EQ(preset.getAttribute("Demo"), juce::String(c.demo)) << c.path;
        EXPECT_EQ(preset.getAttribute("Fact_User"), juce::String(c.factUser)) << c.path;
        EXPECT_EQ(preset.getRoot(), c.root.empty() ? juce::File() : at(c.root)) << c.path;
        EXPECT_EQ(preset.getAttribute("Type"), "Lead");
        EXPECT_EQ(preset.getPresetId(), "P1");
        EXPECT_EQ(preset.getName(), "Lead One");
        EXPECT_EQ(preset.getExtension(), ".mdp");
        // Overruling the header is part of reading the file and doesn't mark the preset as
        // modified.
        EXPECT_FALSE(preset.isModified());
    }
    EXPECT_EQ(owner.attributeChanges, 0) << "classification does not notify";
}

TEST_F(PresetFileTest, HeaderRootAndAttributes)
{
    const auto lower = at("Lib/User/lower.mdp");
    // The root tag and one attribute element are in lower case and must be accepted all the same.
    // The two attribute elements are merged in file order, giving "Dark,Soft".
    writeBytes(lower, presetBytes("<meridanprogram><PresetId ids=\"L\" name=\"Low\"/>"
                                  "<presetattributes Characteristics=\"Dark\"/>"
                                  "<PresetAttributes Characteristics=\"Soft\" Type=\"Pad\"/>"
                                  "</meridanprogram>",
                                  ""));
    VelmoraPreset program("MeridanProgram", &owner, lower);
    EXPECT_EQ(program.getPresetId(), "L");
    juce::StringArray values;
    program.getAttributeValues("Characteristics", values);
    EXPECT_EQ(values.joinIntoString(","), "Dark,Soft");
    EXPECT_EQ(program.getAttribute("Type"), "Pad");

    // The same file opened as a multi fails on its root tag. None of the header's values are kept,
    // but the folder needs only the path and still applies.
    VelmoraPreset multi("MeridanMulti", &owner, lower);
    EXPECT_TRUE(multi.getLastReadResult().failed());
    EXPECT_EQ(multi.getPresetId(), "");
    EXPECT_EQ(multi.getName(), "Untitled");
    EXPECT_EQ(multi.getAttribute("Type"), "");
    EXPECT_EQ(multi.getAttribute("Fact_User"), "User") << "the folder still classifies";

    // An empty name reads as "Untitled", while an empty identifier stays empty.
    const auto anonymous = writeProgram(at("Lib/User/anon.mdp"), "", "", {{"Type", "Pad"}});
    VelmoraPreset unnamed("MeridanProgram", &owner, anonymous);
    EXPECT_EQ(unnamed.getName(), "Untitled");
    EXPECT_EQ(unnamed.getPresetId(), "");
}

TEST_F(PresetFileTest, FlagsChooseZlibOrPlainPayload)
{
    const std::string header = headerXml("MeridanProgram", "P", "P", {});
    struct Case
    {
        int32_t flags;
        const char* name;
    };
    // Bit 0 alone selects zlib. The value 6 is binary 110, so that bit is clear and the payload is
    // taken as plain.
    for (const auto& c : {Case{0, "plain"}, Case{1, "zlib"}, Case{6, "other bits ignored"}})
    {
        const auto file = at("Lib/User/p.mdp");
        writeBytes(file, presetBytes(header, "achk-payload-bytes", c.flags));
        VelmoraPreset preset("MeridanProgram", &owner, file);
        // Renaming first makes the effect of load visible: it must bring back the file's name and
        // clear the modified flag.
        preset.setName("Renamed");
        ASSERT_TRUE(preset.isModified());
        RecordingChunk chunk;
        EXPECT_TRUE(preset.load(&chunk).wasOk()) << c.name;
        EXPECT_EQ(chunk.reads, 1) << c.name;
        EXPECT_EQ(chunk.lastRead, "achk-payload-bytes") << c.name;
        EXPECT_FALSE(preset.isModified());
        EXPECT_EQ(preset.getName(), "P");
    }
}

TEST_F(PresetFileTest, DamagedFilesReachNoHandler)
{
    const std::string header = headerXml("MeridanProgram", "P", "P", {{"Type", "Bass"}});
    const auto good = presetBytes(header, "payload", 1);
    // Returns a copy of the good file with four bytes replaced. Offset 4 is the header length.
    auto withInt = [&](size_t offset, int32_t v)
    {
        auto b = good;
        juce::MemoryBlock i;
        appendInt(i, v);
        b.copyFrom(i.getData(), static_cast<int>(offset), 4);
        return b;
    };
    auto prefix = [&](size_t n) { return juce::MemoryBlock(good.getData(), n); };
    // The flags follow the 4-byte tag, the 4-byte length, the header, its closing zero and 5 bytes
    // for the DATA mark. A header of 100 bytes puts them at 114.
    const size_t flagsAt = 8 + header.size() + 1 + 5;
    auto badZlib = good;
    // Skips the 4 bytes of flags and changes the fourth byte of the compressed data, which lies
    // behind the two-byte zlib header. An XOR with a non-zero value is certain to alter it.
    static_cast<uint8_t*>(badZlib.getData())[flagsAt + 4 + 3] ^= 0x55;
    std::string deep;
    for (int i = 0; i < 5000; ++i)
        deep += "<a>";
    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
    };
    // The rows follow the reading order: tag, header length, DATA mark, flags, payload, and then
    // the XML itself. The document type row defines an entity that refers to itself. In the last
    // row a double quote follows an opening single quote and doesn't close it, and the instruction
    // behind it must still be refused.
    const Case cases[] = {
        {"empty", {}},
        {"no XML tag", juce::MemoryBlock("XMl", 4)},
        {"header length beyond the end", withInt(4, 100000)},
        {"negative header length", withInt(4, -5)},
        {"no DATA", prefix(8 + header.size() + 1)},
        {"flags cut short", prefix(flagsAt + 2)},
        {"zlib cut short", prefix(good.getSize() - 3)},
        {"zlib damaged", badZlib},
        {"not XML", presetBytes("no markup at all", "payload")},
        {"document type",
         presetBytes("<!DOCTYPE x [<!ENTITY a \"&a;\">]><MeridanProgram>&a;</MeridanProgram>",
                     "p")},
        {"nested too deep", presetBytes("<MeridanProgram>" + deep, "p")},
        {"instruction inside", presetBytes("<MeridanProgram><?x?>text</MeridanProgram>", "p")},
        {"instruction after a stray quote",
         presetBytes("<MeridanProgram><a b='x\"/><?p?>text</MeridanProgram>", "p")},
    };
    for (const auto& c : cases)
    {
        const auto file = at("Lib/User/bad.mdp");
        writeBytes(file, c.bytes);
        VelmoraPreset preset("MeridanProgram", &owner, file);
        RecordingChunk chunk;
        EXPECT_TRUE(preset.load(&chunk).failed()) << c.name;
        EXPECT_EQ(chunk.reads, 0) << c.name;
        EXPECT_FALSE(preset.isModified()) << c.name;
        // Holds even where the header is intact. The file with damaged zlib data says "Bass", yet
        // after the failed load the attribute is empty.
        EXPECT_EQ(preset.getAttribute("Type"), "") << c.name;
        EXPECT_EQ(preset.getAttribute("Fact_User"), "User") << c.name;
    }

    // A file that doesn't exist fails to read but is still classified, since that takes only its
    // path.
    VelmoraPreset missing("MeridanProgram", &owner, at("Lib/User/none.mdp"));
    EXPECT_TRUE(missing.getLastReadResult().failed());
    EXPECT_EQ(missing.getAttribute("Fact_User"), "User");
}

TEST_F(PresetFileTest, InflatedPayloadHasACeiling)
{
    // One byte above the limit, all the same letter, so it compresses to very little.
    const std::string big(VelmoraPresetFile::kMaxPayloadBytes + 1, 'z');
    const auto file = at("Lib/User/bomb.mdp");
    writeBytes(file, presetBytes(headerXml("MeridanProgram", "B", "B", {}), big, 1));
    // Makes sure the payload really was compressed; the refusal then rests on the inflated size
    // and not on the size of the file.
    ASSERT_LT(file.getSize(), 100000) << "a small file";
    VelmoraPreset preset("MeridanProgram", &owner, file);
    RecordingChunk chunk;
    EXPECT_TRUE(preset.load(&chunk).failed());
    EXPECT_EQ(chunk.reads, 0);
}

TEST_F(PresetFileTest, AttributesNotifyOnlyOnChange)
{
    VelmoraPreset preset("MeridanProgram", &owner,
                         writeProgram(at("Lib/User/a.mdp"), "A", "A", {{"Type", "Bass"}}));
    // Writing the value already present neither notifies nor marks the preset as modified.
    preset.setAttribute("Type", "Bass", true);
    EXPECT_EQ(owner.attributeChanges, 0);
    EXPECT_FALSE(preset.isModified());
    preset.setAttribute("Type", "Lead", true);
    EXPECT_EQ(owner.attributeChanges, 1);
    EXPECT_TRUE(preset.isModified());
    preset.setAttribute("Characteristics", "Dark", false);
    preset.setAttribute("Characteristics", "Dark", false);
    juce::StringArray values;
    preset.getAttributeValues("Characteristics", values);
    EXPECT_EQ(values.size(), 2) << "a multi-valued key stores the pair twice";
    // The name rule is the same as for attributes: "A" is the current name, so only "B" is
    // reported.
    preset.setName("A");
    EXPECT_EQ(owner.nameChanges, 0);
    preset.setName("B");
    EXPECT_EQ(owner.nameChanges, 1);
}

TEST_F(PresetFileTest, NewPresetLivesInMemory)
{
    const auto root = at("Lib");
    // The last argument is a time in milliseconds and becomes the identifier behind "U_". The
    // identifier in turn gives the file name inside the root's User folder.
    VelmoraPreset preset("MeridanProgram", &owner, ".mdp", root, 1700000000000LL);
    EXPECT_EQ(preset.getPresetId(), "U_1700000000000");
    EXPECT_EQ(preset.getFile(), root.getChildFile("User").getChildFile("U_1700000000000.mdp"));
    EXPECT_EQ(preset.getAttribute("Fact_User"), "User");
    EXPECT_EQ(preset.getAttribute("Demo"), "False");
    EXPECT_TRUE(preset.isModified());
    // Unlike the classification of a file that was read, setting up a new preset does notify its
    // owner.
    EXPECT_EQ(owner.attributeChanges, 2);
    EXPECT_FALSE(root.exists()) << "nothing is created on disk";
}

// A demo preset changes its path in memory: no folder is made and no file moves, even with
// a file at the source and another at the destination.
TEST_F(PresetFileTest, MakeDemoPresetTouchesNoFile)
{
    const auto source = writeProgram(at("Lib/User/Leads/x.mdp"), "X", "Source");
    const auto target = writeProgram(at("Lib/Factory/Demo/Leads/x.mdp"), "Y", "Target");
    // The path changes from Lib/User/Leads to Lib/Factory/Demo/Leads: the User folder is swapped
    // and the subfolder below it is kept.
    VelmoraPreset preset("MeridanProgram", &owner, source);
    preset.makeDemoPreset();
    EXPECT_EQ(preset.getFile(), target);
    EXPECT_EQ(preset.getAttribute("Demo"), "True");
    EXPECT_EQ(preset.getAttribute("Fact_User"), "Factory");
    EXPECT_TRUE(preset.isModified());
    EXPECT_TRUE(source.existsAsFile());
    // Reads the destination from disk again. It still carries its own name, so the preset that
    // took over its path has not overwritten it.
    EXPECT_EQ(VelmoraPreset("MeridanProgram", &owner, target).getName(), "Target");

    // A new preset has no subfolder and no file, and its root doesn't exist either. The path is
    // still worked out, from User/U_5.mdm to Factory/Demo/U_5.mdm.
    VelmoraPreset fresh("MeridanMulti", &owner, ".mdm", at("Other"), 5);
    fresh.makeDemoPreset();
    EXPECT_EQ(fresh.getFile(), at("Other/Factory/Demo/U_5.mdm"));
    EXPECT_FALSE(at("Other").exists());
}
