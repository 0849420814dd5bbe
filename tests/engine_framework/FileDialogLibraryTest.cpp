/*
 * Checks the file object's calls that depend on a separate dialog library: counting, listing,
 * removing folders, and the open and save dialogs. A test lays out a temporary installation,
 * installs the library or leaves it out, and then calls the file object. The dialogs take their
 * answer from an environment variable, so no window needs a user. A missing library, a cancelled
 * dialog and an unusable folder share the code -21, and the recorded notices tell the first from
 * the others.
 */
#include "engine_framework/CWinFileIO.h"
#include "platform/Registry.h"
#include "platform/filedialog/VelWvrmApi.h"
#include "tests/engine_framework/FrameworkTestStore.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
// Sets the dialog's answer for one scope. The environment belongs to the whole process and the
// destructor removes the variable outright, so two of these must not overlap.
class ScopedDialogAnswer
{
public:
    explicit ScopedDialogAnswer(const std::string& answer)
    {
        // The last argument makes setenv replace a value that is already there.
        setenv(velwvrmAnswerVariable, answer.c_str(), 1);
    }
    ~ScopedDialogAnswer() { unsetenv(velwvrmAnswerVariable); }
};

// Supplies the array of writable name buffers that the listing calls fill, each listNameSize
// characters long.
struct NameArray
{
    explicit NameArray(int n)
        : storage(static_cast<size_t>(n))
        , pointers(static_cast<size_t>(n))
    {
        // The pointers refer into storage, so storage must keep its size from here on; growing it
        // would leave them dangling.
        for (size_t i = 0; i < storage.size(); ++i)
            pointers[i] = storage[i].data();
    }
    std::vector<std::array<char, CCPFileIO::listNameSize>> storage;
    std::vector<char*> pointers;
};

// Gives save/P0 two files and two folders. B1 is created before B0 so that a listing in creation
// order would not pass for a sorted one.
void layOutFolder(const FrameworkTestStore& store)
{
    store.writeText("save/P0/NomPreset", "Classics FACTORY");
    store.writeText("save/P0/zeta", "z");
    store.file("save/P0/B1").createDirectory();
    store.file("save/P0/B0").createDirectory();
}
} // namespace

TEST(FileDialogLibrary, MissingLibraryGivesMinus21WithItsNoticeAtEachCall)
{
    // No installDialogLibrary call follows, which is the condition under test.
    FrameworkTestStore store;
    layOutFolder(store);
    auto file = CWinFileIO::create(store.paths());
    NameArray names(4);
    std::string chosen = "unchanged";
    EXPECT_EQ(file->countFiles("save\\P0"), -21);
    EXPECT_EQ(file->countFolders("save\\P0"), -21);
    EXPECT_EQ(file->listFiles("save\\P0", names.pointers.data(), 4), -21);
    EXPECT_EQ(file->listFolders("save\\P0", names.pointers.data(), 4), -21);
    EXPECT_EQ(file->listAll("save\\P0", names.pointers.data(), 4), -21);
    EXPECT_EQ(file->removeFolder("save\\P0"), -21);
    EXPECT_EQ(file->showOpenDialog(nullptr, nullptr, &chosen), -21);
    EXPECT_EQ(file->showSaveDialog(nullptr, nullptr), -21);
    // One notice for each of the eight calls above: the failure is announced anew and not just the
    // first time.
    ASSERT_EQ(FrameworkTestStore::notices().size(), 8u);
    for (const auto& [title, text] : FrameworkTestStore::notices())
    {
        EXPECT_EQ(title, "Alert !");
        EXPECT_EQ(text, "Impossible to find VelWvrm.dll");
    }
    // A failed dialog must leave the caller's string as it was.
    EXPECT_EQ(chosen, "unchanged");
    EXPECT_EQ(file->getState(), CCPFileIO::stateClosed);
    EXPECT_TRUE(store.file("save/P0").isDirectory());

    // Stream and folder operations do not need the library.
    EXPECT_EQ(file->openInInstallFolder("save\\P0\\NomPreset", "rb"), 0);
    EXPECT_EQ(file->close(), 0);
    EXPECT_EQ(file->createFolder("save", "P1"), 0);
    // Still the eight from before, so opening, closing and creating a folder added none.
    EXPECT_EQ(FrameworkTestStore::notices().size(), 8u);
}

TEST(FileDialogLibrary, CountsAndListsInByteOrder)
{
    FrameworkTestStore store;
    ASSERT_TRUE(store.installDialogLibrary());
    layOutFolder(store);
    auto file = CWinFileIO::create(store.paths());
    EXPECT_EQ(file->countFiles("save\\P0"), 2);
    EXPECT_EQ(file->countFolders("save\\P0"), 2);
    EXPECT_EQ(file->countFolders(""), 1); // the installation folder itself: "save"

    NameArray names(8);
    ASSERT_EQ(file->listFiles("save\\P0", names.pointers.data(), 8), 2);
    // In byte order the capital N comes before the small z.
    EXPECT_STREQ(names.pointers[0], "NomPreset");
    EXPECT_STREQ(names.pointers[1], "zeta");
    ASSERT_EQ(file->listFolders("save\\P0", names.pointers.data(), 8), 2);
    EXPECT_STREQ(names.pointers[0], "B0");
    EXPECT_STREQ(names.pointers[1], "B1");
    // The folder holds B0, B1, NomPreset and zeta; with room for three, zeta is left out and the
    // result is the number of names written, not the number present.
    ASSERT_EQ(file->listAll("save\\P0", names.pointers.data(), 3), 3); // capacity respected
    EXPECT_STREQ(names.pointers[0], "B0");
    EXPECT_STREQ(names.pointers[2], "NomPreset");
    EXPECT_EQ(file->listAll("save\\P0", nullptr, 3), -14);

    // An absent folder and a path that climbs out of the installation give the same -21 as a
    // missing library, but without a notice, as the last check shows.
    EXPECT_EQ(file->countFiles("save\\absent"), -21);
    EXPECT_EQ(file->countFiles("..\\.."), -21);
    EXPECT_TRUE(FrameworkTestStore::notices().empty());
}

TEST(FileDialogLibrary, RemovesAFolderWithEverythingInIt)
{
    FrameworkTestStore store;
    ASSERT_TRUE(store.installDialogLibrary());
    layOutFolder(store);
    auto file = CWinFileIO::create(store.paths());
    EXPECT_EQ(file->removeFolder("save\\P0"), 0);
    EXPECT_FALSE(store.file("save/P0").exists());
    // The folder is already gone, so a repeated removal is an error, unlike removeFile, which
    // reports success for an absent file.
    EXPECT_EQ(file->removeFolder("save\\P0"), -21);
    EXPECT_EQ(file->removeFolder(".."), -21); // never outside the installation folder
    EXPECT_EQ(file->removeFolder(""), -21);   // nor the installation folder itself
    EXPECT_TRUE(store.installFolder().isDirectory());
}

TEST(FileDialogLibrary, LibraryCallsReportAMissingInstallation)
{
    FrameworkTestStore store;
    // This first store just provides the library; the file object below works with the paths of
    // the second.
    ASSERT_TRUE(store.installDialogLibrary());
    // The product's own key leads to the library; the engine's key is missing.
    FrameworkTestStore orphan(false);
    Registry::writeString(RegistryHive::LocalMachine, CWinFileIO::productRegistryKey, "installdir",
                          store.installFolder().getFullPathName().toStdString());
    auto file = CWinFileIO::create(orphan.paths());
    // With the library found, the call gets as far as the engine's own installation folder, and
    // that failure has its own code and notice title.
    EXPECT_EQ(file->countFiles("save"), -28);
    ASSERT_EQ(FrameworkTestStore::notices().size(), 1u);
    EXPECT_EQ(FrameworkTestStore::notices()[0].first, "Alert");
}

TEST(FileDialogLibrary, OpenDialogOpensTheChosenFile)
{
    FrameworkTestStore store;
    ASSERT_TRUE(store.installDialogLibrary());
    store.writeText("export/mine.dovbank", "BANK");
    // The answer is a full path, as a dialog would return it.
    ScopedDialogAnswer answer(store.file("export/mine.dovbank").getFullPathName().toStdString());

    auto file = CWinFileIO::create(store.paths());
    std::string chosen;
    ASSERT_EQ(file->showOpenDialog(nullptr, nullptr, &chosen), 0);
    // The caller receives the bare file name without its folder.
    EXPECT_EQ(chosen, "mine.dovbank");
    EXPECT_EQ(file->getState(), CCPFileIO::stateOpen);
    char bytes[4];
    // A successful read returns the number of items, here 4, whereas a successful write returns 0.
    EXPECT_EQ(file->read(bytes, 1, 4), 4);
    EXPECT_EQ(std::string(bytes, 4), "BANK");
    EXPECT_EQ(file->close(), 0);
}

TEST(FileDialogLibrary, OpenDialogOnAMissingFileCopiesTheNameAndFails)
{
    FrameworkTestStore store;
    ASSERT_TRUE(store.installDialogLibrary());
    // The file is never created, so the dialog itself succeeds and the opening after it fails.
    ScopedDialogAnswer answer(store.file("absent.dovbank").getFullPathName().toStdString());
    auto file = CWinFileIO::create(store.paths());
    std::string chosen;
    EXPECT_EQ(
        file->showOpenDialog(".dovbank", "Dovrel Preset File (*.dovbank)|*.dovbank||", &chosen),
        -1);
    // The name is handed over even though the result is -1, so a filled string is no sign of an
    // open file.
    EXPECT_EQ(chosen, "absent.dovbank");
    EXPECT_EQ(file->getState(), CCPFileIO::stateClosed);
}

TEST(FileDialogLibrary, CancellingGivesMinus21AndStaysClosed)
{
    FrameworkTestStore store;
    ASSERT_TRUE(store.installDialogLibrary());
    ScopedDialogAnswer answer("");
    auto file = CWinFileIO::create(store.paths());
    std::string chosen = "unchanged";
    // The code equals the one for a missing library; the empty notice list checked at the end is
    // what sets cancelling apart.
    EXPECT_EQ(file->showOpenDialog(nullptr, nullptr, &chosen), -21);
    EXPECT_EQ(file->showSaveDialog(nullptr, nullptr), -21);
    EXPECT_EQ(chosen, "unchanged");
    EXPECT_EQ(file->getState(), CCPFileIO::stateClosed);
    EXPECT_TRUE(FrameworkTestStore::notices().empty());
}

TEST(FileDialogLibrary, SaveDialogWritesTheChosenFile)
{
    FrameworkTestStore store;
    ASSERT_TRUE(store.installDialogLibrary());
    const auto target = store.file("out.dovbank");
    ScopedDialogAnswer answer(target.getFullPathName().toStdString());
    auto file = CWinFileIO::create(store.paths());
    // Success leaves the object open for writing, so the write below needs no further open call.
    ASSERT_EQ(file->showSaveDialog(nullptr, nullptr), 0);
    EXPECT_EQ(file->write("DOVR", 1, 4), 0);
    EXPECT_EQ(file->close(), 0);
    // The content is compared after close, since written data need not be in the target file
    // before that.
    EXPECT_EQ(target.loadFileAsString(), "DOVR");
}
