/*
 * Checks that the app data path follows the environment, that asking for the player's folder
 * creates it, and where the limit on path length lies.
 */
#include "platform/Folders.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

TEST(Folders, PlayerFolderIsCreatedUnderTheAppDataFolder)
{
    ScopedTestEnvironment env;
    EXPECT_EQ(Folders::allUsersAppData(), env.appDataFolder());
    // Must come before the call below, which creates the folder.
    EXPECT_FALSE(env.playerDataFolder().exists());
    const auto folder = Folders::playerDataFolder();
    EXPECT_EQ(folder, env.playerDataFolder());
    EXPECT_TRUE(folder.isDirectory());
    EXPECT_TRUE(folder.getFullPathName().endsWith("Velmora/Wavorium"));
}

TEST(Folders, FallsBackToXdgDataHome)
{
    ScopedTestEnvironment env;
    // With this unset, XDG_DATA_HOME is taken as it stands, with no subfolder added.
    unsetenv("VELMORA_APPDATA");
    setenv("XDG_DATA_HOME", env.root().getChildFile("xdg").getFullPathName().toRawUTF8(), 1);
    EXPECT_EQ(Folders::allUsersAppData(), env.root().getChildFile("xdg"));
    unsetenv("XDG_DATA_HOME");
}

TEST(Folders, PathBufferLimit)
{
    EXPECT_TRUE(Folders::fitsPathBuffer(juce::String::repeatedString("a", 259)));
    EXPECT_FALSE(Folders::fitsPathBuffer(juce::String::repeatedString("a", 260)));
}
