// Only regular files are read: a FIFO, a device, a folder or a socket in a file's place is
// refused at once, with what it is, by every reader of the system (they all read through
// RegularFile, CheckedXml::readFile among them); and a read is bounded by the bytes it
// got, not by the size the file system reports.

#include "platform/RegularFile.h"
#include "platform/CheckedXml.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>

namespace
{
// One thing that can stand in a file's place: make puts it at the given path and tells whether
// that worked, and reason is the part of the refusal that every reader must give for it.
struct SpecialFile
{
    const char* what;
    std::function<bool(const juce::File&)> make;
    const char* reason;
};

bool makeSocket(const juce::File& file)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const auto path = file.getFullPathName().toStdString();
    // The path needs room for its closing null in sun_path, so a length equal to the array is
    // already too long.
    if (fd < 0 || path.size() >= sizeof(address.sun_path))
        return false;
    std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", path.c_str());
    // Binding is what creates the socket's entry in the file system. The entry outlives the
    // descriptor, so the file is still there for the readers after the close.
    const bool made = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return made;
}

// The links show that a link is judged by what it leads to. /dev/zero would deliver bytes without
// end, while /dev/null would pass for an empty file if its kind were not checked. The last entry
// creates nothing and reports success, which leaves the path missing.
const SpecialFile kSpecialFiles[] = {
    {"a FIFO",
     [](const juce::File& f) { return ::mkfifo(f.getFullPathName().toRawUTF8(), 0600) == 0; },
     "is a FIFO"},
    {"a link to /dev/zero",
     [](const juce::File& f) { return juce::File("/dev/zero").createSymbolicLink(f, true); },
     "is a device"},
    {"a link to /dev/null",
     [](const juce::File& f) { return juce::File("/dev/null").createSymbolicLink(f, true); },
     "is a device"},
    {"a folder", [](const juce::File& f) { return f.createDirectory().wasOk(); }, "is a folder"},
    {"a socket", makeSocket, "is a socket"},
    {"nothing", [](const juce::File&) { return true; }, "does not exist"},
};

TEST(RegularFile, EveryReaderRefusesWhatIsNoRegularFileAtOnce)
{
    ScopedTestEnvironment env;
    for (const auto& special : kSpecialFiles)
    {
        const auto file = env.root().getChildFile("s.prefs");
        std::error_code ignored;
        // All kinds use the same path in turn, so whatever is there goes first. remove_all takes
        // away a link and not its target, and the error code keeps a failure from throwing.
        std::filesystem::remove_all(file.getFullPathName().toStdString(), ignored);
        ASSERT_TRUE(special.make(file)) << special.what;
        // Taken after the special file is made, so the limit of one second covers the three
        // readers and not the set-up.
        const auto start = std::chrono::steady_clock::now();

        juce::MemoryBlock bytes;
        const auto read = RegularFile::read(file, 1 << 20, bytes);
        EXPECT_TRUE(read.getErrorMessage().contains(special.reason))
            << special.what << ": " << read.getErrorMessage();
        EXPECT_EQ(bytes.getSize(), 0u) << special.what;

        std::unique_ptr<juce::XmlElement> root;
        // The XML reader has to pass the reason on instead of reporting a parse error.
        const auto checked = CheckedXml::readFile(file, CheckedXml::fileLimits, "r", root);
        EXPECT_TRUE(checked.getErrorMessage().contains(special.reason))
            << special.what << ": " << checked.getErrorMessage();

        juce::String why;
        // The stream reader has no result object: it returns null and puts the reason into the
        // string it was given.
        EXPECT_EQ(RegularFile::openStream(file.getFullPathName().toStdString(), "rb", &why),
                  nullptr)
            << special.what;
        EXPECT_TRUE(why.contains(special.reason)) << special.what << ": " << why;

        // Nothing waited for a writer or read an endless device.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1))
            << special.what;
        std::filesystem::remove_all(file.getFullPathName().toStdString(), ignored);
    }
}

TEST(RegularFile, ReadsRegularFilesAndLinksToThemUpToTheCap)
{
    ScopedTestEnvironment env;
    const auto file = env.root().getChildFile("r.prefs");
    ASSERT_TRUE(file.replaceWithText("<r a=\"1\"/>"));
    const auto link = env.root().getChildFile("link.prefs");
    ASSERT_TRUE(file.createSymbolicLink(link, true));

    // The text is 10 bytes long. A cap of 10 lets it through and a cap of 9 refuses it, so the cap
    // is the largest size allowed.
    for (const auto& f : {file, link})
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE(RegularFile::read(f, 10, bytes).wasOk());
        EXPECT_EQ(bytes.toString(), "<r a=\"1\"/>");
        const auto over = RegularFile::read(f, 9, bytes);
        EXPECT_TRUE(over.getErrorMessage().contains("is larger than 9 bytes"))
            << over.getErrorMessage();
        // The block still held the 10 bytes of the read before; a refused read must empty it, so
        // that a caller cannot mistake old content for new.
        EXPECT_EQ(bytes.getSize(), 0u);
        std::unique_ptr<juce::XmlElement> root;
        EXPECT_TRUE(CheckedXml::readFile(f, CheckedXml::fileLimits, "r", root).wasOk());
    }

    // An empty file is read as empty, and streams read and update regular files.
    const auto empty = env.root().getChildFile("empty");
    ASSERT_TRUE(empty.create().wasOk());
    juce::MemoryBlock bytes;
    // Success with no bytes: an empty file is not an error, unlike a missing one.
    EXPECT_TRUE(RegularFile::read(empty, 10, bytes).wasOk());
    EXPECT_EQ(bytes.getSize(), 0u);
    for (const char* mode : {"r", "rb", "r+"})
    {
        // The reason is optional and left out here. The caller owns the stream and has to close
        // it.
        std::FILE* stream = RegularFile::openStream(file.getFullPathName().toStdString(), mode);
        ASSERT_NE(stream, nullptr) << mode;
        char first = 0;
        EXPECT_EQ(std::fread(&first, 1, 1, stream), 1u) << mode;
        EXPECT_EQ(first, '<') << mode;
        std::fclose(stream);
    }
}
} // namespace
