/*
 * Checks the file object through which text and binary files of an installation are opened, read,
 * written and managed. A test builds a temporary installation, creates the object from its paths,
 * opens a file by a name relative to the install folder and follows the results of the calls.
 * Formatted reads share one position in the file, so the order of calls within a test matters.
 * Results are 0 or a count on success and negative on failure, with separate codes for a missing
 * installation, a short read and a closed object.
 */
#include "engine_framework/CWinFileIO.h"
#include "platform/Registry.h"
#include "tests/engine_framework/CommaLocale.h"
#include "tests/engine_framework/FrameworkTestStore.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>

namespace
{
// Writes the text to data.txt and opens that file. The name is fixed, so a second call in the same
// test replaces the content on disk.
std::unique_ptr<CWinFileIO> openText(const FrameworkTestStore& store, const std::string& text,
                                     const char* mode = "rb")
{
    store.writeText("data.txt", text);
    auto file = CWinFileIO::create(store.paths());
    EXPECT_EQ(file->openInInstallFolder("data.txt", mode), 0);
    return file;
}
} // namespace

TEST(FileIO, MissingFileGivesMinusOneAndStaysClosed)
{
    FrameworkTestStore store;
    auto file = CWinFileIO::create(store.paths());
    EXPECT_EQ(file->openInInstallFolder("kzwt.dat", "rb"), -1);
    EXPECT_EQ(file->getState(), CCPFileIO::stateClosed);
    EXPECT_TRUE(FrameworkTestStore::notices().empty());
}

TEST(FileIO, MissingRegistryKeyGivesMinus28WithOneNoticePerOpen)
{
    // The argument false leaves out the registry key that names the install folder.
    FrameworkTestStore store(false);
    auto file = CWinFileIO::create(store.paths());
    EXPECT_EQ(file->openInInstallFolder("kzwt.dat", "rb"), -28);
    ASSERT_EQ(FrameworkTestStore::notices().size(), 1u);
    EXPECT_EQ(FrameworkTestStore::notices()[0].first, "Alert");
    EXPECT_EQ(FrameworkTestStore::notices()[0].second, "Your Dovrel is not correcty installed");
    // The lookup is made again for the next open, so the user is told again and the count rises to
    // 2.
    EXPECT_EQ(file->openInInstallFolder("kzwt.dat", "rb"), -28);
    EXPECT_EQ(FrameworkTestStore::notices().size(), 2u);
    EXPECT_EQ(file->getState(), CCPFileIO::stateClosed);
}

TEST(FileIO, KeyWithoutInstallDirValueIsNotInstalled)
{
    FrameworkTestStore store(false);
    // Writing another value makes the key itself exist, so the test covers a missing value and not
    // a missing key.
    Registry::writeString(RegistryHive::LocalMachine, FrameworkTestStore::registryKey, "other",
                          "x");
    auto file = CWinFileIO::create(store.paths());
    EXPECT_EQ(file->openInInstallFolder("kzwt.dat", "rb"), -28);
    EXPECT_EQ(FrameworkTestStore::notices().size(), 1u);
}

TEST(FileIO, InstallFolderTooLongForItsBufferIsNotInstalled)
{
    FrameworkTestStore store(false);
    Registry::writeString(RegistryHive::LocalMachine, FrameworkTestStore::registryKey, "installdir",
                          "/" + std::string(300, 'a'));
    auto file = CWinFileIO::create(store.paths());
    char folder[CWinFileIO::folderBufferSize];
    // The 301-character path does not fit the caller's buffer and is treated as no installation at
    // all, not cut short.
    EXPECT_EQ(file->lookUpInstallFolder(folder), -28);
    EXPECT_EQ(file->lookUpInstallFolder(nullptr), -14);
    // Just the first lookup gave a notice; the null buffer is a caller's error and is refused
    // silently.
    EXPECT_EQ(FrameworkTestStore::notices().size(), 1u);
}

TEST(FileIO, PathsOverTheBufferOrOutsideTheFolderAreRefused)
{
    FrameworkTestStore store;
    auto file = CWinFileIO::create(store.paths());
    const std::string longName(300, 'n');
    EXPECT_EQ(file->openInInstallFolder(longName.c_str(), "wb"), -1);
    EXPECT_EQ(file->openInInstallFolder("..\\escape.txt", "wb"), -1);
    // The path enters save, returns to the install folder and then climbs one level above it, so a
    // check of the first component alone would miss it.
    EXPECT_EQ(file->openInInstallFolder("save/../../escape.txt", "wb"), -1);
    EXPECT_EQ(file->openInInstallFolder("/etc/passwd", "rb"), -1);
    EXPECT_EQ(file->openInInstallFolder("data.txt", "q"), -1);
    EXPECT_EQ(file->open("relative.txt", "rb"), -1);
    // The mode wb would have created the file, so its absence shows that the refusal came before
    // the opening.
    EXPECT_FALSE(store.installFolder().getParentDirectory().getChildFile("escape.txt").exists());
    EXPECT_EQ(file->getState(), CCPFileIO::stateClosed);
}

TEST(FileIO, CurrentFolderNeverChanges)
{
    FrameworkTestStore store;
    // The current folder is shared by the whole process, so a change here would affect unrelated
    // code that uses relative paths.
    const auto before = std::filesystem::current_path();
    store.writeText("save/P0/NomPreset", "Classics");
    auto file = CWinFileIO::create(store.paths());
    EXPECT_EQ(file->openInInstallFolder("save\\P0\\NomPreset", "rb"), 0);
    EXPECT_EQ(file->close(), 0);
    EXPECT_EQ(file->createFolder("save", "P1"), 0);
    EXPECT_EQ(std::filesystem::current_path(), before);
}

TEST(FileIO, ShortReadGivesMinus27)
{
    FrameworkTestStore store;
    auto file = openText(store, "ab");
    char buffer[4];
    // Two bytes are there and four are asked for: the result is the error code and not the partial
    // count 2.
    EXPECT_EQ(file->read(buffer, 1, 4), -27);
    EXPECT_NE(file->isAtEnd(), 0);
    EXPECT_EQ(file->close(), 0);
    // Reading from a closed object gives -14, while writing to one gives -21, as the next test
    // shows.
    EXPECT_EQ(file->read(buffer, 1, 1), -14);
}

TEST(FileIO, CloseTwiceGivesMinus20)
{
    FrameworkTestStore store;
    auto file = openText(store, "x");
    EXPECT_EQ(file->close(), 0);
    EXPECT_EQ(file->close(), -20);
    EXPECT_EQ(file->write("x", 1, 1), -21);
}

TEST(FileIO, ReadFloatIsLocaleIndependent)
{
    struct Case
    {
        const char* text;
        int32_t result;
        float value;
    };
    // Where the result is -27 the value stays at the start value -1; where text is present but
    // holds no usable number, the result is 0 and the value becomes 0.
    const Case cases[] = {
        {"0.75\n", 0, 0.75f},                           // point: the value on every locale
        {"0,75\n", 0, 0.0f},                            // comma: the conversion stops at it
        {"  -1.5e2 x", 0, -150.0f}, {"abc 1", 0, 0.0f}, // a word that is no number reads 0
        {"{0.5}", 0, 0.5f},                             // braces separate number words
        {"1e99", 0, 0.0f},                              // out of a float's range: no infinity
        {"", -27, -1.0f},           {"   \n", -27, -1.0f},
    };
    // The locale is switched before any number is read, so a conversion that follows the locale
    // would fail on the first case.
    ScopedCommaLocale german;
    // Without a matching locale on the machine the C functions still use the point, so this check
    // would not hold there.
    if (german.usesCLocale())
    {
        // The locale really reads commas: a C conversion would stop at the point.
        EXPECT_EQ(std::strtod("0.75", nullptr), 0.0);
    }
    FrameworkTestStore store;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        auto file = openText(store, c.text);
        float value = -1.0f;
        EXPECT_EQ(file->readFloat(&value), c.result);
        EXPECT_EQ(value, c.value); // exact: these decimal texts convert exactly to a float
        file->close();
    }
}

TEST(FileIO, LastNumberWithoutLineEndIsAcceptedAndEndFollows)
{
    FrameworkTestStore store;
    // The missing line end means the number is ended by the end of the file, which must not count
    // as a failure.
    auto file = openText(store, "CUTOFF 0.62");
    char word[64];
    EXPECT_EQ(file->readWord(word, sizeof(word)), 0);
    EXPECT_STREQ(word, "CUTOFF");
    float value = 0.0f;
    EXPECT_EQ(file->readFloat(&value), 0);
    EXPECT_EQ(value, 0.62f);
    value = -1.0f;
    EXPECT_EQ(file->readFloat(&value), -27);
    // The output keeps its value when nothing is left to read.
    EXPECT_EQ(value, -1.0f);

    auto numbers = openText(store, "12 34");
    int32_t n = 0;
    EXPECT_EQ(numbers->readInt(&n), 0);
    EXPECT_EQ(numbers->readInt(&n), 0);
    EXPECT_EQ(n, 34);
    EXPECT_EQ(numbers->readInt(&n), -27);
}

TEST(FileIO, ReadIntLeavesLettersUnread)
{
    FrameworkTestStore store;
    // One text serves a chain of reads, each starting where the previous one stopped: a word, then
    // 7, -12, 5, a number too large for 32 bits and a lone sign.
    auto file = openText(store, "  abc 7\n-12 +5 99999999999 -");
    int32_t n = 42;
    EXPECT_EQ(file->readInt(&n), 0);
    // The result is 0 although no number was found, so a caller that must know has to preset the
    // output. The letters stay in the file, and readWord below gets them whole.
    EXPECT_EQ(n, 42);
    char word[16];
    EXPECT_EQ(file->readWord(word, sizeof(word)), 0);
    EXPECT_STREQ(word, "abc");
    EXPECT_EQ(file->readInt(&n), 0);
    EXPECT_EQ(n, 7);
    EXPECT_EQ(file->readIntAlt(&n), 0);
    EXPECT_EQ(n, -12);
    EXPECT_EQ(file->readInt(&n), 0);
    EXPECT_EQ(n, 5);
    EXPECT_EQ(file->readInt(&n), 0);
    // 99999999999 is above the largest 32-bit value 2147483647, which is stored in its place.
    EXPECT_EQ(n, INT32_MAX); // saturates instead of overflowing
    n = 1;
    EXPECT_EQ(file->readInt(&n), 0); // a lone sign is no number
    EXPECT_EQ(n, 1);
}

TEST(FileIO, FormattedReadsNeedAnOpenObjectAndAnOutput)
{
    FrameworkTestStore store;
    auto file = CWinFileIO::create(store.paths());
    int32_t n = 0;
    float f = 0.0f;
    char word[8];
    EXPECT_EQ(file->readInt(&n), -21);
    EXPECT_EQ(file->readFloat(&f), -21);
    EXPECT_EQ(file->readWord(word, sizeof(word)), -21);
    // The code for a closed object differs here from the other formatted reads, and the size comes
    // before the buffer.
    EXPECT_EQ(file->readLine(8, word), -14);
    auto open = openText(store, "x");
    // A null output on an open object gives the same codes as a closed object, so the code does
    // not tell the two apart.
    EXPECT_EQ(open->readInt(nullptr), -21);
    EXPECT_EQ(open->readFloat(nullptr), -21);
    EXPECT_EQ(open->readWord(nullptr, 8), -21);
    EXPECT_EQ(open->readLine(8, nullptr), -14);
}

TEST(FileIO, WordsAreCutAtTheirBuffer)
{
    FrameworkTestStore store;
    auto file = openText(store, "ABCDEFGHIJ next");
    char word[5];
    EXPECT_EQ(file->readWord(word, sizeof(word)), 0);
    // Five bytes hold four characters and the terminator. The rest of the long word is skipped, so
    // the next read gives "next" and not "EFGHIJ".
    EXPECT_STREQ(word, "ABCD");
    EXPECT_EQ(file->readWord(word, sizeof(word)), 0);
    EXPECT_STREQ(word, "next");
    EXPECT_EQ(file->readWord(word, sizeof(word)), -27);
    // At the end of the file the buffer is emptied, so the previous word does not linger in it.
    EXPECT_STREQ(word, "");
}

TEST(FileIO, ReadLineKeepsTheLineEndWhenItFits)
{
    FrameworkTestStore store;
    auto file = openText(store, "Nom Lead\nrest");
    char line[100];
    EXPECT_EQ(file->readLine(sizeof(line), line), 0);
    EXPECT_STREQ(line, "Nom Lead\n");
    // A size of 3 leaves room for two characters and the terminator. Unlike with words, the
    // remainder is kept for the next call, which gives "st".
    EXPECT_EQ(file->readLine(3, line), 0);
    EXPECT_STREQ(line, "re");
    EXPECT_EQ(file->readLine(sizeof(line), line), 0);
    EXPECT_STREQ(line, "st");
    EXPECT_EQ(file->readLine(sizeof(line), line), 0); // also 0 at the end of the file
    // The empty text is the sign of the end here, since the result does not change.
    EXPECT_STREQ(line, "");
}

TEST(FileIO, TellAndSeek)
{
    FrameworkTestStore store;
    auto file = openText(store, "0123456789");
    EXPECT_EQ(file->seek(4), 0);
    int64_t position = -1;
    EXPECT_EQ(file->tell(&position), 0);
    EXPECT_EQ(position, 4);
    char c = 0;
    EXPECT_EQ(file->read(&c, 1, 1), 1);
    // Offsets count from 0 at the start of the file, so the byte at offset 4 is the digit 4.
    EXPECT_EQ(c, '4');
    EXPECT_EQ(file->flush(), 0);
    // A negative offset is refused.
    EXPECT_EQ(file->seek(-1), -21);
}

TEST(FileIO, WritesReplaceTheFileOnlyWhenClosed)
{
    FrameworkTestStore store;
    store.writeText("map.txt", "old");
    auto file = CWinFileIO::create(store.paths());
    ASSERT_EQ(file->openInInstallFolder("map.txt", "w"), 0);
    EXPECT_EQ(file->write("new text", 1, 8), 0);
    // Until close the old content stays visible under the name, so a reader does not meet a
    // half-written file.
    EXPECT_EQ(store.file("map.txt").loadFileAsString(), "old");
    EXPECT_EQ(file->close(), 0);
    EXPECT_EQ(store.file("map.txt").loadFileAsString(), "new text");

    // Appending keeps the existing eight characters and adds to them.
    ASSERT_EQ(file->openInInstallFolder("map.txt", "ab"), 0);
    EXPECT_EQ(file->write("!", 1, 1), 0);
    EXPECT_EQ(file->close(), 0);
    EXPECT_EQ(store.file("map.txt").loadFileAsString(), "new text!");

    // A missing folder cannot hold the file.
    EXPECT_EQ(file->openInInstallFolder("nowhere/map.txt", "wb"), -1);
}

// Every store, controller map and preset text of the engines is opened here: a FIFO, a
// device or a folder in a file's place is refused at once, in every mode that reads.
TEST(FileIO, OnlyRegularFilesAreOpenedForReading)
{
    FrameworkTestStore store;
    const auto fifo = store.file("fifo");
    // A FIFO without a writer makes an ordinary blocking open for reading wait, so a missing check
    // would hang the test.
    ASSERT_EQ(::mkfifo(fifo.getFullPathName().toRawUTF8(), 0600), 0);
    // The device is reached through a link, so the check must look at the link's target. Reads
    // from it would never come to an end.
    ASSERT_TRUE(juce::File("/dev/zero").createSymbolicLink(store.file("zero"), true));
    ASSERT_TRUE(store.file("folder").createDirectory().wasOk());
    auto file = CWinFileIO::create(store.paths());
    const auto start = std::chrono::steady_clock::now();
    // The capture starts before the loop and is collected once after it, so it holds the messages
    // of all 21 opens, three names in seven modes.
    testing::internal::CaptureStdout();
    for (const char* name : {"fifo", "zero", "folder"})
        for (const char* mode : {"r", "rb", "rt", "r+", "w+", "a+", "ab"})
        {
            EXPECT_EQ(file->openInInstallFolder(name, mode), CCPFileIO::errorCannotOpen)
                << name << " " << mode;
            EXPECT_EQ(file->getState(), CCPFileIO::stateClosed) << name << " " << mode;
        }
    const auto said = testing::internal::GetCapturedStdout();
    // The limit covers all the opens together and shows that none of them waited.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_NE(said.find("is a FIFO"), std::string::npos) << said;
    EXPECT_NE(said.find("is a device"), std::string::npos) << said;

    // A regular file, and a link to one, read as before.
    store.writeText("data.txt", "12");
    // Links as such are allowed; what counts is the kind of file they lead to.
    ASSERT_TRUE(store.file("data.txt").createSymbolicLink(store.file("link.txt"), true));
    for (const char* name : {"data.txt", "link.txt"})
    {
        ASSERT_EQ(file->openInInstallFolder(name, "r"), 0) << name;
        int32_t value = 0;
        EXPECT_EQ(file->readInt(&value), 0);
        EXPECT_EQ(value, 12);
        EXPECT_EQ(file->close(), 0);
    }
}

TEST(FileIO, FolderOperationsInsideTheInstallation)
{
    FrameworkTestStore store;
    auto file = CWinFileIO::create(store.paths());
    // The parent comes first and the new name second; save has to exist before P0 can be created
    // in it.
    EXPECT_EQ(file->createFolder(".", "save"), 0);
    EXPECT_EQ(file->createFolder("save", "P0"), 0);
    EXPECT_EQ(file->createFolder("save", "P0"), 0); // an existing folder is no error
    EXPECT_TRUE(store.file("save/P0").isDirectory());

    store.writeText("save/P0/old", "x");
    // The folder is given once and both names are relative to it.
    EXPECT_EQ(file->renameFile("save\\P0", "old", "new"), 0);
    EXPECT_FALSE(store.file("save/P0/old").exists());
    EXPECT_TRUE(store.file("save/P0/new").existsAsFile());
    EXPECT_EQ(file->removeFile("save\\P0\\new"), 0);
    EXPECT_FALSE(store.file("save/P0/new").exists());
    EXPECT_EQ(file->removeFile("save\\P0\\absent"), 0); // reported as success all the same
}

TEST(FileIO, FolderOperationsReportAMissingInstallation)
{
    FrameworkTestStore store(false);
    auto file = CWinFileIO::create(store.paths());
    EXPECT_EQ(file->createFolder("save", "P0"), -28);
    EXPECT_EQ(file->removeFile("x"), -28);
    EXPECT_EQ(file->renameFile("save", "a", "b"), -28);
    // Each of the three operations looks the installation up for itself and gives its own notice.
    EXPECT_EQ(FrameworkTestStore::notices().size(), 3u);
}
