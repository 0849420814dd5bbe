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
    folder.setReadOnly(true);
    EXPECT_FALSE(SafeFileWriter::writeText(file, "lost"));
    folder.setReadOnly(false);
    EXPECT_EQ(file.loadFileAsString(), "keep me");
}

TEST(SafeFileWriter, AMissingFolderFails)
{
    ScopedTestEnvironment env;
    EXPECT_FALSE(SafeFileWriter::writeText(env.root().getChildFile("none/a.prefs"), "x"));
}
