/*
 * Saves text and XML so that the previous file survives a save that fails. The new content goes
 * into a temporary file beside the target, which is then renamed over it; a save killed in between
 * leaves that file behind for removeLeftovers or the next save to delete. writeXml also holds the
 * tree to the limits that CheckedXml applies when reading, and refuses one that could not be read
 * back.
 */
#include "platform/SafeFileWriter.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

TEST(SafeFileWriter, ReplacesTheOldContent)
{
    ScopedTestEnvironment env;
    const auto file = env.root().getChildFile("a.prefs");
    ASSERT_TRUE(SafeFileWriter::writeText(file, "first"));
    ASSERT_TRUE(SafeFileWriter::writeText(file, "second"));
    EXPECT_EQ(file.loadFileAsString(), "second");
    // No temporary file is left beside it.
    EXPECT_EQ(env.root().getNumberOfChildFiles(juce::File::findFilesAndDirectories, "*"), 1);
}

TEST(SafeFileWriter, AnUnwritableFolderLeavesThePreviousFile)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    ScopedTestEnvironment env;
    const auto folder = env.root().getChildFile("ro");
    folder.createDirectory();
    const auto file = folder.getChildFile("a.prefs");
    ASSERT_TRUE(SafeFileWriter::writeText(file, "keep me"));
    // Only the folder loses its write permission, not the file in it. Writing straight into the
    // file would still work, so the refusal below comes from the folder taking no new entry.
    folder.setReadOnly(true);
    EXPECT_FALSE(SafeFileWriter::writeText(file, "lost"));
    // Nothing inside the folder can be deleted until it is writable again.
    folder.setReadOnly(false);
    EXPECT_EQ(file.loadFileAsString(), "keep me");
}

TEST(SafeFileWriter, AMissingFolderFails)
{
    ScopedTestEnvironment env;
    // The writer does not create the folder a file is meant to go into.
    EXPECT_FALSE(SafeFileWriter::writeText(env.root().getChildFile("none/a.prefs"), "x"));
}

// A save killed before its rename leaves its temporary file; the next save of the same file
// and the owner's start-up clean-up remove those that no save can still be writing.
TEST(SafeFileWriter, LeftoversOfKilledSavesAreRemovedOnceOld)
{
    ScopedTestEnvironment env;
    const auto target = env.root().getChildFile("user_presets.prefs");
    ASSERT_TRUE(target.replaceWithText("kept"));
    // Five seconds past the age limit, so the files stamped with it clearly count as old.
    const auto old = juce::Time::getCurrentTime() -
                     juce::RelativeTime::seconds(SafeFileWriter::leftoverAgeSeconds + 5);
    struct Leftover
    {
        const char* name;
        bool old;
        bool removed;
    };
    // To be removed, a file needs a leading dot, the target's own name, _temp, hexadecimal digits
    // with perhaps a number in brackets, the target's extension, and enough age. Each entry that
    // stays misses one of these: the third is too young, "notours" is not hexadecimal, the fifth
    // belongs to another target and the last has no dot.
    const Leftover leftovers[] = {
        {".user_presets_temp1a2b3c4d.prefs", true, true},
        {".user_presets_tempFFFFFFFF(2).prefs", true, true},
        {".user_presets_temp0.prefs", false, false}, // a save may still be writing it
        {".user_presets_tempnotours.prefs", true, false},
        {".plugin_temp1a2b.prefs", true, false}, // another file's
        {"user_presets_temp1a2b.prefs", true, false},
    };
    for (const auto& l : leftovers)
    {
        const auto file = env.root().getChildFile(l.name);
        ASSERT_TRUE(file.replaceWithText("part of a save"));
        if (l.old)
        {
            ASSERT_TRUE(file.setLastModificationTime(old));
        }
    }

    // The answer is the number of files removed, here the first two entries.
    EXPECT_EQ(SafeFileWriter::removeLeftovers(target), 2);
    for (const auto& l : leftovers)
        EXPECT_EQ(env.root().getChildFile(l.name).exists(), !l.removed) << l.name;
    EXPECT_EQ(target.loadFileAsString(), "kept");

    // A save cleans up too.
    const auto again = env.root().getChildFile(".user_presets_temp99.prefs");
    ASSERT_TRUE(again.replaceWithText("part of a save"));
    ASSERT_TRUE(again.setLastModificationTime(old));
    ASSERT_TRUE(SafeFileWriter::writeText(target, "new"));
    EXPECT_FALSE(again.exists());
    EXPECT_EQ(target.loadFileAsString(), "new");
}

TEST(SafeFileWriter, XmlIsWrittenOnlyWhenItReadsBack)
{
    ScopedTestEnvironment env;
    const auto file = env.root().getChildFile("a.prefs");
    constexpr CheckedXml::Limits limits{4096, 4, 8, 64, 4};
    juce::XmlElement root("r");
    // Seven children and the root make 8 elements, exactly the limit. The characters <&> in the
    // names have to be escaped on writing, or the file would not read back.
    for (int i = 0; i < 7; ++i)
        root.createNewChildElement("c")->setAttribute("name", juce::String(i) + "<&>");
    ASSERT_TRUE(SafeFileWriter::writeXml(file, root, limits).wasOk());
    std::unique_ptr<juce::XmlElement> back;
    ASSERT_TRUE(CheckedXml::readFile(file, limits, "r", back).wasOk());
    EXPECT_TRUE(back->isEquivalentTo(&root, false));

    // The ninth element. The refusal has to come before the file is touched, which the read below
    // confirms by finding the seven children.
    root.createNewChildElement("c");
    const auto refused = SafeFileWriter::writeXml(file, root, limits);
    EXPECT_TRUE(refused.getErrorMessage().contains("more than 8 elements"))
        << refused.getErrorMessage();
    ASSERT_TRUE(CheckedXml::readFile(file, limits, "r", back).wasOk()) << "the old file stays";
    EXPECT_EQ(back->getNumChildElements(), 7);
}
