/*
 * Drives a registry kept in one XML file: writeString stores a named value under a key of a hive,
 * and readString brings it back or answers with nothing. Each test makes its ScopedTestEnvironment
 * before touching the registry, so that the store path leads to a file of its own. Several tests
 * then change that file behind the registry's back, with hand-written XML, damage, a FIFO or a new
 * time stamp, and check that the next look-up goes by what is on disk.
 */
#include "platform/Registry.h"
#include "tests/support/DamagedContent.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
// The hive is not part of the key here; it is a separate argument, and in the file it becomes the
// front of the path, as in HKEY_LOCAL_MACHINE\SOFTWARE.
const std::string productKey = "SOFTWARE\\Velmora\\Wavorium";
}

TEST(Registry, MissingFileReadsAsMissingValue)
{
    ScopedTestEnvironment env;
    EXPECT_FALSE(env.registryFile().exists());
    EXPECT_FALSE(Registry::readString(RegistryHive::LocalMachine, productKey, "installdir"));
}

TEST(Registry, FollowsTheEnvironmentVariable)
{
    ScopedTestEnvironment env;
    EXPECT_EQ(Registry::storeFilePath(), env.registryFile().getFullPathName().toStdString());
}

TEST(Registry, WritesAndReadsBackCaseInsensitiveKeys)
{
    ScopedTestEnvironment env;
    ASSERT_TRUE(
        Registry::writeString(RegistryHive::LocalMachine, productKey, "installdir", "/opt/w/"));
    // Written as SOFTWARE and asked for as Software: the case of a key must not matter.
    EXPECT_EQ(Registry::readString(RegistryHive::LocalMachine, "Software\\Velmora\\Wavorium",
                                   "installdir"),
              "/opt/w/");
    // Hives are apart: the same key under HKCU is another key.
    EXPECT_FALSE(Registry::readString(RegistryHive::CurrentUser, productKey, "installdir"));
    // A second value and an overwrite keep one key element.
    ASSERT_TRUE(Registry::writeString(RegistryHive::LocalMachine, productKey, "other", "x"));
    ASSERT_TRUE(Registry::writeString(RegistryHive::LocalMachine, productKey, "installdir", "/b/"));
    EXPECT_EQ(Registry::readString(RegistryHive::LocalMachine, productKey, "installdir"), "/b/");
    EXPECT_EQ(Registry::readString(RegistryHive::LocalMachine, productKey, "other"), "x");
    // Parses the file itself, since look-ups alone would not show a duplicate key. Three writes to
    // one key must leave a single child under the root.
    auto xml = juce::XmlDocument::parse(env.registryFile());
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getNumChildElements(), 1);
}

TEST(Registry, ReadsAHandWrittenFile)
{
    ScopedTestEnvironment env;
    env.registryFile().replaceWithText(
        "<registry>\n"
        "  <key path=\"HKEY_LOCAL_MACHINE\\SOFTWARE\\Velmora\\Wavorium\\Dovrel3\">\n"
        "    <value name=\"installdir\">/opt/wavorium/dovrel3/</value>\n"
        "  </key>\n"
        "</registry>\n");
    // Here the value's name differs in case too: installdir in the file, InstallDir in the call.
    EXPECT_EQ(Registry::readString(RegistryHive::LocalMachine,
                                   "Software\\Velmora\\Wavorium\\Dovrel3", "InstallDir"),
              "/opt/wavorium/dovrel3/");
    // A key that exists only as the parent in another key's path has no values of its own.
    EXPECT_FALSE(Registry::readString(RegistryHive::LocalMachine, productKey, "installdir"));
}

TEST(Registry, DamagedOrForeignFileReadsAsMissing)
{
    ScopedTestEnvironment env;
    // The content with the root "other" is well-formed XML and even holds a key element, so
    // parsing alone is not enough: the root has to be the right one as well.
    for (const char* content : {"", "<registry", "<other><key path=\"x\"/></other>", "\x01\x02"})
    {
        env.registryFile().replaceWithText(content);
        EXPECT_FALSE(Registry::readString(RegistryHive::LocalMachine, productKey, "installdir"))
            << content;
    }
}

// A damaged store reads as missing keys, said once on the standard output; writing into it
// first keeps it aside, byte for byte, and starts a new store.
TEST(Registry, ADamagedStoreIsRefusedAndKeptAsideBeforeAWrite)
{
    for (const auto& kind : DamagedContent::kinds())
    {
        if (kind.stateOnly)
            continue;
        SCOPED_TRACE(kind.name);
        // A new environment for each kind starts without files kept aside earlier, which is why
        // the name checked below ends in .damaged-1 every time.
        ScopedTestEnvironment env;
        ASSERT_TRUE(
            Registry::writeString(RegistryHive::LocalMachine, productKey, "installdir", "/opt/w/"));
        const auto file = env.registryFile();
        juce::MemoryBlock good;
        ASSERT_TRUE(file.loadFileAsData(good));
        // The damage is worked into the bytes of a store that was just written and holds the
        // value, so a look-up that finds nothing can only be due to the damage.
        const auto damaged = kind.make(good, "registry", DamagedContent::Container::plainXml);
        ASSERT_TRUE(file.replaceWithData(damaged.getData(), damaged.getSize()));

        testing::internal::CaptureStdout();
        // Two look-ups in a row, to show that the second one does not repeat the notice.
        EXPECT_FALSE(Registry::readString(RegistryHive::LocalMachine, productKey, "installdir"));
        EXPECT_FALSE(Registry::readString(RegistryHive::LocalMachine, productKey, "installdir"));
        const auto said = testing::internal::GetCapturedStdout();
        const std::string notice =
            "Ignoring unreadable registry store " + file.getFullPathName().toStdString() + ": it ";
        EXPECT_NE(said.find(notice), std::string::npos) << said;
        // The first and the last place of the notice are the same only if it occurs once.
        EXPECT_EQ(said.find(notice), said.rfind(notice)) << "said once";

        // Captured only to keep the test's output quiet; what the write says is not checked.
        testing::internal::CaptureStdout();
        ASSERT_TRUE(Registry::writeString(RegistryHive::LocalMachine, productKey, "other", "x"));
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(Registry::readString(RegistryHive::LocalMachine, productKey, "other"), "x");
        const auto kept = file.getSiblingFile(file.getFileName() + ".damaged-1");
        juce::MemoryBlock held;
        ASSERT_TRUE(kept.loadFileAsData(held));
        EXPECT_EQ(held, damaged);
    }
}

// The store is read once and kept; a store changed since, in any way (rewritten in place
// at the same size, replaced, removed), is read again at the next look-up.
TEST(Registry, AChangedStoreIsReadAgainHoweverItChanged)
{
    ScopedTestEnvironment env;
    // Builds a whole store around the folder. Names of equal length, such as /opt/a/ and /opt/b/,
    // give files of equal size, so the size cannot give the change away.
    const auto store = [](const char* folder)
    {
        return juce::String(
                   "<registry><key path=\"HKEY_LOCAL_MACHINE\\SOFTWARE\\Velmora\\Wavorium\">"
                   "<value name=\"installdir\">") +
               folder + "</value></key></registry>";
    };
    const auto read = []
    { return Registry::readString(RegistryHive::LocalMachine, productKey, "installdir"); };

    ASSERT_TRUE(env.registryFile().replaceWithText(store("/opt/a/")));
    EXPECT_EQ(read(), "/opt/a/");
    EXPECT_EQ(read(), "/opt/a/");
    {
        // In place, same size, within the same moment.
        juce::FileOutputStream out(env.registryFile());
        ASSERT_TRUE(out.openedOk());
        // The stream opens an existing file at its end, so it has to go back to the start and cut
        // the old text off; otherwise the new store would be appended. The file stays the same one
        // on disk, and leaving the block flushes and closes it before the next read.
        out.setPosition(0);
        out.truncate();
        out << store("/opt/b/");
    }
    EXPECT_EQ(read(), "/opt/b/");

    // Settled: an old store is kept between look-ups and still seen replaced.
    const auto old = juce::Time::getCurrentTime() - juce::RelativeTime::minutes(5);
    ASSERT_TRUE(env.registryFile().setLastModificationTime(old));
    EXPECT_EQ(read(), "/opt/b/");
    ASSERT_TRUE(Registry::writeString(RegistryHive::LocalMachine, productKey, "installdir", "/c/"));
    // Sets the same time stamp as before the write, so the modification time alone cannot show
    // that the store was replaced.
    ASSERT_TRUE(env.registryFile().setLastModificationTime(old));
    EXPECT_EQ(read(), "/c/");
    ASSERT_TRUE(env.registryFile().deleteFile());
    EXPECT_FALSE(read());
}

TEST(Registry, AStoreThatIsNoRegularFileReadsAsMissingAtOnce)
{
    ScopedTestEnvironment env;
    // A plain open for reading on a FIFO waits until someone opens it for writing, and nobody does
    // here: a reader that did not look at the kind of file first would hang the test.
    ASSERT_EQ(::mkfifo(env.registryFile().getFullPathName().toRawUTF8(), 0600), 0);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(Registry::readString(RegistryHive::LocalMachine, productKey, "installdir"));
    const auto told = testing::internal::GetCapturedStdout();
    EXPECT_NE(told.find("is a FIFO"), std::string::npos) << told;
}
