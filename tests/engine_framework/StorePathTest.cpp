/*
 * Runs tables of names through the text helpers behind store paths: relative names are cleaned or
 * refused, a folder and name from a dialog are judged, and preset paths are split and joined. The
 * tests compare strings and lay out no store.
 */
#include "engine_framework/StorePath.h"
#include "engine_framework/PresetPath.h"

#include <gtest/gtest.h>

TEST(StorePath, RelativeNamesAreCleanedOrRefused)
{
    struct Case
    {
        const char* name;
        const char* clean; // nullptr: refused
    };
    // Backslashes divide like slashes, and empty or "." parts drop out. A ".." part refuses the
    // name even where the result would stay inside, as in save\..\x, while "..a" is an ordinary
    // name.
    const Case cases[] = {
        {"save/controlMidi", "save/controlMidi"},
        {"save\\P1\\NomPreset", "save/P1/NomPreset"},
        {"./save//P1/./x", "save/P1/x"},
        {"a/b/", "a/b"},
        {"", nullptr},
        {"/etc/passwd", nullptr},
        {"\\etc\\passwd", nullptr},
        {"..", nullptr},
        {"save/../../x", nullptr},
        {"save\\..\\x", nullptr},
        {".", nullptr},
        {"./", nullptr},
        {"..a/b", "..a/b"},
    };
    for (const auto& c : cases)
    {
        const auto clean = StorePath::cleanRelative(c.name);
        if (c.clean == nullptr)
            EXPECT_FALSE(clean.has_value()) << '"' << c.name << '"';
        else
            EXPECT_EQ(clean.value_or("<refused>"), c.clean) << '"' << c.name << '"';
    }
}

TEST(StorePath, FullPathsAndDialogChoices)
{
    EXPECT_TRUE(StorePath::isFullPath("/tmp/x"));
    EXPECT_FALSE(StorePath::isFullPath("tmp/x"));
    EXPECT_FALSE(StorePath::isFullPath(""));

    struct Case
    {
        const char* folder;
        const char* name;
        bool plain;
    };
    // A plain choice needs a full folder path and a single name that is neither empty nor a dot
    // name.
    const Case cases[] = {
        {"/home/u", "bank.dovbank", true},
        {"home/u", "bank.dovbank", false},
        {"/home/u", "", false},
        {"/home/u", ".", false},
        {"/home/u", "..", false},
        {"/home/u", "sub/bank.dovbank", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StorePath::isPlainChoice(c.folder, c.name), c.plain)
            << c.folder << " + " << c.name;
}

TEST(StorePath, JoinKeepsOneSeparator)
{
    EXPECT_EQ(StorePath::join("/a/b//", "c"), "/a/b/c");
    EXPECT_EQ(StorePath::join("/", "c"), "//c");
    // An empty name adds no separator, and the folder loses its own.
    EXPECT_EQ(StorePath::join("/a/", ""), "/a");
}

TEST(PresetPath, SplitsIntoThreeNamesCutToTheirBuffers)
{
    struct Case
    {
        const char* path;
        const char* bank;
        const char* subBank;
        const char* preset;
    };
    const Case cases[] = {
        {"Factory/Leads/Bright", "Factory", "Leads", "Bright"},
        {"Factory/Leads/A/B", "Factory", "Leads", "A/B"},
        {"Factory/Leads", "Factory", "Leads", ""},
        {"Factory", "Factory", "", ""},
        {"", "", "", ""},
        {"//", "", "", ""},
        {"abcdefghijklmn/x/y", "abcdefghij", "x", "y"},
    };
    for (const auto& c : cases)
    {
        // The size 11 includes the terminator, so ten characters remain: "abcdefghijklmn" becomes
        // "abcdefghij". Only the first two slashes divide; the third name keeps the rest, as in
        // "A/B".
        const auto parts = PresetPath::split(c.path, 11);
        EXPECT_EQ(parts.bank, c.bank) << c.path;
        EXPECT_EQ(parts.subBank, c.subBank) << c.path;
        EXPECT_EQ(parts.preset, c.preset) << c.path;
    }
    EXPECT_EQ(PresetPath::join("a", "b", "c"), "a/b/c");
}
