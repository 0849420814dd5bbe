/*
 * Checks how a BankTree is built from bank folders or from the bank file kzwt.dat, and when that
 * file is written or replaced. A typical test fills a FrameworkTestStore, constructs a tree over
 * its paths, then compares the tree's answers and the bytes on disk. The constructor does the
 * reading and writing, so folders and file must be in place before it runs. One worked example
 * exists in three forms, as folders, as file bytes and as expected answers, and a change to one
 * form must be made in the others.
 */
#include "engine_framework/BankTree.h"
#include "engine_framework/CWinFileIO.h"
#include "tests/engine_framework/FrameworkTestStore.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
// Bank 0 "Classics" (factory): sub-bank Leads with Solo and Sync; bank 1 "Mine" (user):
// sub-bank Pads with Warm.
void layOutWorkedExample(const FrameworkTestStore& store)
{
    // The first word is the name and a second word FACTORY marks the bank as factory; the line end
    // belongs to neither.
    store.addBank(0, "Classics FACTORY\n");
    store.addSubBank(0, 0, "Leads\n");
    store.addPreset(0, 0, 0, "Solo\n");
    store.addPreset(0, 0, 1, "Sync\n");
    store.addBank(1, "Mine\n");
    store.addSubBank(1, 0, "Pads\n");
    store.addPreset(1, 0, 0, "Warm\n");
}

// Joins records in the order given with nothing between them, since each record carries its own
// length.
std::vector<uint8_t> concat(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// A record is a four-byte tag, a two-byte length with the high byte first, and the text without a
// terminator. The header takes bytes 0 to 9, the bank count 10 to 17, bank 0 bytes 18 to 91 and
// bank 1 the rest, 148 bytes in all. Other tests cut or patch this array at fixed offsets, so a
// longer or shorter name here moves them.
std::vector<uint8_t> workedExampleBytes()
{
    return concat(
        {bankRecord("DOVR", "0000"), bankRecord("NBBK", "02"), bankRecord("BANK", "Classics"),
         bankRecord("TYPE", "FACTORY"), bankRecord("NBSB", "01"), bankRecord("SBNK", "Leads"),
         bankRecord("NBPR", "02"), bankRecord("PRST", "Solo"), bankRecord("PRST", "Sync"),
         bankRecord("BANK", "Mine"), bankRecord("TYPE", "USER"), bankRecord("NBSB", "01"),
         bankRecord("SBNK", "Pads"), bankRecord("NBPR", "01"), bankRecord("PRST", "Warm")});
}

void expectWorkedExampleTree(const BankTree& tree)
{
    // A failed ASSERT leaves only this helper, so the calling test still goes on to its own
    // checks.
    ASSERT_EQ(tree.getNumBanks(), 2);
    EXPECT_EQ(tree.getBankName(0), "Classics");
    EXPECT_TRUE(tree.isFactoryBank(0));
    EXPECT_EQ(tree.getBankName(1), "Mine");
    EXPECT_FALSE(tree.isFactoryBank(1));
    EXPECT_EQ(tree.getSubBankCount(0), 1);
    EXPECT_EQ(tree.getSubBankName(0, 0), "Leads");
    EXPECT_EQ(tree.getPresetCount(0, 0), 2);
    EXPECT_EQ(tree.getPresetName(0, 0, 0), "Solo");
    EXPECT_EQ(tree.getPresetName(0, 0, 1), "Sync");
    EXPECT_EQ(tree.getSubBankName(1, 0), "Pads");
    EXPECT_EQ(tree.getPresetName(1, 0, 0), "Warm");
}
} // namespace

TEST(BankTree, WorkedExampleIsWrittenByteForByte)
{
    FrameworkTestStore store;
    layOutWorkedExample(store);
    BankTree tree(store.paths());
    expectWorkedExampleTree(tree);

    // No bank file was laid out here, so these bytes are what the constructor wrote after walking
    // the folders.
    const auto bytes = store.readBytes("kzwt.dat");
    EXPECT_EQ(bytes, workedExampleBytes());
    ASSERT_GE(bytes.size(), 10u);
    // Spelled out as literal bytes so that the layout is also checked without bankRecord, which
    // builds the expected array above: "DOVR", length 0x0004, then four '0' characters.
    const std::vector<uint8_t> header = {0x44, 0x4F, 0x56, 0x52, 0x00,
                                         0x04, 0x30, 0x30, 0x30, 0x30};
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 10), header);
    const std::vector<uint8_t> nbbk = {'N', 'B', 'B', 'K', 0x00, 0x02, '0', '2'};
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 10, bytes.begin() + 18), nbbk);
    EXPECT_TRUE(FrameworkTestStore::notices().empty());
}

TEST(BankTree, BankFileIsReadWithoutTheFolders)
{
    FrameworkTestStore store;
    store.writeBytes("kzwt.dat", workedExampleBytes());
    BankTree tree(store.paths()); // no folders at all: everything comes from the file
    expectWorkedExampleTree(tree);
    EXPECT_EQ(tree.getTreeCode(), "0000");
    EXPECT_EQ(store.readBytes("kzwt.dat"), workedExampleBytes()); // not rewritten
}

TEST(BankTree, TreeCodeComesFromTheHeaderAndSurvivesARebuild)
{
    FrameworkTestStore store;
    layOutWorkedExample(store);
    // A count of 0 fails the read, so the tree is rebuilt.
    store.writeBytes("kzwt.dat", concat({bankRecord("DOVR", "1234"), bankRecord("NBBK", "00")}));
    BankTree tree(store.paths());
    // The code is taken from the header before the bad count stops the read, and the rebuild from
    // the folders must not reset it to "0000".
    EXPECT_EQ(tree.getTreeCode(), "1234");
    expectWorkedExampleTree(tree);
    const auto written = store.readBytes("kzwt.dat");
    ASSERT_GE(written.size(), 10u);
    // The text of the first record starts at byte 6, after four tag bytes and two length bytes.
    EXPECT_EQ(std::string(written.begin() + 6, written.begin() + 10), "1234");
}

TEST(BankTree, EmptyStoreWritesHeaderAndZeroCountAndRebuildsEveryTime)
{
    FrameworkTestStore store;
    const auto expected = concat({bankRecord("DOVR", "0000"), bankRecord("NBBK", "00")});
    for (int start = 0; start < 2; ++start)
    {
        SCOPED_TRACE(start);
        if (start > 0)
            store.writeBytes("kzwt.dat", {}); // shows that the second start rewrites it
        BankTree tree(store.paths());
        EXPECT_EQ(tree.getNumBanks(), 0);
        EXPECT_EQ(store.readBytes("kzwt.dat"), expected);
        // The index equal to the number of banks names the "All" bank. With no banks that is index
        // 0, and index 1 is already out of range, hence "Error" and a preset count of -1 below.
        EXPECT_EQ(tree.getBankName(0), "All");
        EXPECT_EQ(tree.getSubBankCount(0), 0);
        EXPECT_EQ(tree.getBankName(1), "Error");
        EXPECT_EQ(tree.getPresetCount(0, 0), 0);
        EXPECT_EQ(tree.getPresetCount(1, 0), -1);
    }
    // Reading that file alone fails with -5, which is why every start rebuilds.
    BankTree reader(store.paths(), BankTree::Unbuilt{});
    // The tree above is made with the Unbuilt tag so that the test can call readBankFile itself
    // and see its return code.
    auto file = CWinFileIO::create(store.paths());
    ASSERT_EQ(file->openInInstallFolder("kzwt.dat", "rb"), 0);
    EXPECT_EQ(reader.readBankFile(file.get()), -5);
}

TEST(BankTree, AGapInTheBankFoldersHidesWhatFollows)
{
    FrameworkTestStore store;
    store.addBank(0, "First");
    store.addSubBank(0, 0, "A");
    store.addPreset(0, 0, 0, "One");
    store.addBank(1, "Second");
    store.addSubBank(1, 0, "B");
    store.addPreset(1, 0, 0, "Two");
    // Index 2 is left out on purpose. The walk stops at the first missing bank folder, so bank 3
    // is not found and the count stays 2, which makes index 2 the "All" bank.
    store.addBank(3, "Hidden FACTORY");
    store.addSubBank(3, 0, "C");
    store.addPreset(3, 0, 0, "Three");
    BankTree tree(store.paths());
    EXPECT_EQ(tree.getNumBanks(), 2);
    EXPECT_EQ(tree.getBankName(1), "Second");
    EXPECT_EQ(tree.getBankName(2), "All");
    EXPECT_EQ(tree.getBankName(3), "Error");
}

TEST(BankTree, NameFilesGiveTheirFirstWordAndTheExactFactoryWord)
{
    struct Case
    {
        const char* nameFile;
        const char* name;
        bool factory;
    };
    // Space and line end both separate words, and the second word must match FACTORY in exact
    // case. A lone FACTORY is the first word, so it is a name and sets no flag.
    const Case cases[] = {
        {"Classics FACTORY", "Classics", true},
        {"Classics", "Classics", false},
        {"Classics factory", "Classics", false},
        {"Classics\nFACTORY\n", "Classics", true},
        {"FACTORY", "FACTORY", false},
        {"", "Bank?", false}, // an empty name file gives the default name
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.nameFile);
        FrameworkTestStore store;
        store.addBank(0, c.nameFile);
        store.addSubBank(0, 0, "Two words");
        store.addPreset(0, 0, 0, "Solo Lead");
        BankTree tree(store.paths());
        ASSERT_EQ(tree.getNumBanks(), 1);
        EXPECT_EQ(tree.getBankName(0), c.name);
        EXPECT_EQ(tree.isFactoryBank(0), c.factory);
        EXPECT_EQ(tree.getSubBankName(0, 0), "Two");
        EXPECT_EQ(tree.getPresetName(0, 0, 0), "Solo");

        // What was written reads back to the same tree, without the folders.
        store.file("save").deleteRecursively();
        // With the folders gone, this tree can only come from the file the first one wrote. That
        // proves the name and the factory flag both survive the round trip, the default "Bank?"
        // included.
        BankTree again(store.paths());
        ASSERT_EQ(again.getNumBanks(), 1);
        EXPECT_EQ(again.getBankName(0), c.name);
        EXPECT_EQ(again.isFactoryBank(0), c.factory);
    }
}

TEST(BankTree, CountsKeepAtLeastTwoDigits)
{
    FrameworkTestStore store;
    store.addBank(0, "Big");
    store.addSubBank(0, 0, "Many");
    for (int p = 0; p < 100; ++p)
        store.addPreset(0, 0, p, "P" + std::to_string(p));
    BankTree tree(store.paths());
    EXPECT_EQ(tree.getPresetCount(0, 0), 100);
    const auto bytes = store.readBytes("kzwt.dat");
    // Counts are padded to two digits but not cut: 1 is written "01" and 100 takes three
    // characters. The records are searched for anywhere in the file, which avoids adding up the
    // lengths of what stands before them.
    for (const auto& record : {bankRecord("NBPR", "100"), bankRecord("NBSB", "01")})
        EXPECT_NE(std::search(bytes.begin(), bytes.end(), record.begin(), record.end()),
                  bytes.end());
}

// The "All" bank sits one past the last real bank and joins sub-banks of equal name from different
// banks, comparing case.
TEST(BankTree, AllBankMergesSubBanksByExactName)
{
    FrameworkTestStore store;
    store.addBank(0, "Classics FACTORY");
    store.addSubBank(0, 0, "Leads");
    store.addPreset(0, 0, 0, "Solo", "Nom Solo\n");
    store.addPreset(0, 0, 1, "Sync", "Nom Sync\n");
    store.addSubBank(0, 1, "Pads");
    store.addPreset(0, 1, 0, "Warm", "Nom Warm\n");
    store.addBank(1, "Mine");
    store.addSubBank(1, 0, "leads"); // other case: another sub-bank
    store.addPreset(1, 0, 0, "Quiet", "Nom Quiet\n");
    store.addSubBank(1, 1, "Leads");
    store.addPreset(1, 1, 0, "Saw", "Nom Saw\n");
    BankTree tree(store.paths());

    const int all = tree.getNumBanks();
    ASSERT_EQ(all, 2);
    EXPECT_EQ(tree.getBankName(all), "All");
    EXPECT_FALSE(tree.isFactoryBank(all));
    // Four sub-banks become three, because Leads of bank 0 and Leads of bank 1 merge while "leads"
    // stays apart.
    ASSERT_EQ(tree.getSubBankCount(all), 3);
    EXPECT_EQ(tree.getSubBankName(all, 0), "Leads");
    EXPECT_EQ(tree.getSubBankName(all, 1), "Pads");
    EXPECT_EQ(tree.getSubBankName(all, 2), "leads");
    // Presets keep bank order inside the merged sub-bank: Solo and Sync from bank 0, then Saw from
    // bank 1.
    ASSERT_EQ(tree.getPresetCount(all, 0), 3);
    EXPECT_EQ(tree.getPresetName(all, 0, 0), "Solo");
    EXPECT_EQ(tree.getPresetName(all, 0, 1), "Sync");
    EXPECT_EQ(tree.getPresetName(all, 0, 2), "Saw");

    // The third preset of the merged Leads is the preset itself, with its home position.
    auto* third = tree.getPreset(all, 0, 2);
    ASSERT_NE(third, nullptr);
    // Pointer equality matters: the merged list refers to the same preset object, so its number
    // and home position are those of bank 1, sub-bank 1, preset 0, not its place 2 in the list.
    EXPECT_EQ(third, tree.getPreset(1, 1, 0));
    EXPECT_EQ(third->getNumber(), 0);
    EXPECT_EQ(third->homeBank, 1);
    EXPECT_EQ(third->homeSubBank, 1);
    EXPECT_EQ(third->homePreset, 0);
    auto file = tree.openParameterFile(third->homeBank, third->homeSubBank, third->homePreset);
    ASSERT_NE(file, nullptr);
    char word[16];
    // The parameter file holds "Nom Saw", so the first word is read past and the second shows that
    // the home position opened the right preset's file.
    EXPECT_EQ(file->readWord(word, sizeof(word)), 0);
    EXPECT_EQ(file->readWord(word, sizeof(word)), 0);
    EXPECT_STREQ(word, "Saw");
    file->close();

    EXPECT_EQ(tree.getPresetCount(all, 7), 0); // unknown sub-bank of the "All" bank
    // A missing sub-bank of a real bank gives -1, where the "All" bank above gives 0.
    EXPECT_EQ(tree.getPresetCount(0, 7), -1);
    EXPECT_EQ(tree.getPresetCount(all + 1, 0), -1);
    EXPECT_EQ(tree.getSubBankCount(-1), 0);
    EXPECT_EQ(tree.getSubBankName(0, 5), "Error");
    EXPECT_EQ(tree.getPresetName(0, 0, 9), "Error");
    EXPECT_EQ(tree.openParameterFile(0, 0, 9), nullptr);
}

TEST(BankTree, DamagedBankFilesAreRebuiltFromTheFolders)
{
    // Serves both as the source of the truncated cases and as the file each rebuild must leave
    // behind.
    const auto good = workedExampleBytes();
    auto overLongRecord = concat({bankRecord("DOVR", "0000"),
                                  bankRecord("NBBK", "01"),
                                  {'B', 'A', 'N', 'K', 0x03, 0x00}}); // 768 bytes announced
    // The announced 768 bytes are really supplied, so the read must fail on the length itself and
    // not on an early end of file.
    overLongRecord.resize(overLongRecord.size() + 768, 'A');
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // The cuts fall at different depths. Dropping two bytes leaves "Wa" of "Warm", byte 77 lies
    // inside the length field of the Solo record, and byte 92 is exactly where bank 1 would start,
    // so a whole bank has been read before the failure. In the last case the bank count is the
    // largest 32-bit int and the sub-bank count does not fit in one.
    const Case cases[] = {
        {"truncated in the last record", std::vector<uint8_t>(good.begin(), good.end() - 2)},
        {"truncated inside a preset", std::vector<uint8_t>(good.begin(), good.begin() + 77)},
        {"truncated after bank 0", std::vector<uint8_t>(good.begin(), good.begin() + 92)},
        {"over-long record", overLongRecord},
        {"non-numeric bank count", concat({bankRecord("DOVR", "0000"), bankRecord("NBBK", "xx")})},
        {"negative sub-bank count",
         concat({bankRecord("DOVR", "0000"), bankRecord("NBBK", "01"), bankRecord("BANK", "B"),
                 bankRecord("TYPE", "USER"), bankRecord("NBSB", "-1")})},
        {"zero preset count",
         concat({bankRecord("DOVR", "0000"), bankRecord("NBBK", "01"), bankRecord("BANK", "B"),
                 bankRecord("TYPE", "USER"), bankRecord("NBSB", "01"), bankRecord("SBNK", "S"),
                 bankRecord("NBPR", "00")})},
        {"empty file", {}},
        {"huge counts", concat({bankRecord("DOVR", "0000"), bankRecord("NBBK", "2147483647"),
                                bankRecord("BANK", "B"), bankRecord("TYPE", "USER"),
                                bankRecord("NBSB", "99999999999")})},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        FrameworkTestStore store;
        layOutWorkedExample(store);
        store.writeBytes("kzwt.dat", c.bytes);
        BankTree tree(store.paths());
        expectWorkedExampleTree(tree); // no bank twice: the tree is the folders' tree
        // The "All" bank must hold just Leads and Pads. A sub-bank kept from the failed read, such
        // as "S" of the zero preset count case, would show up here as a third.
        EXPECT_EQ(tree.getSubBankCount(tree.getNumBanks()), 2);
        EXPECT_EQ(store.readBytes("kzwt.dat"), good);
    }
}

// Only tag letters change while lengths and texts stay intact, so each record still starts where
// the reader expects it and its position alone decides its meaning.
TEST(BankTree, WrongTagsAreReadByPlace)
{
    FrameworkTestStore store;
    auto bytes = workedExampleBytes();
    bytes[10] = 'X'; // "NBBK" -> "XBBK" (the header record is 10 bytes)
    bytes[18] = 'Q'; // "BANK" -> "QANK"
    store.writeBytes("kzwt.dat", bytes);
    BankTree tree(store.paths());
    expectWorkedExampleTree(tree);
    EXPECT_EQ(store.readBytes("kzwt.dat"), bytes); // read, not rebuilt
}

TEST(BankTree, NamesOverTheLimitKeepTheDefaults)
{
    FrameworkTestStore store;
    // 255 characters is the longest name kept and 256 is the first one refused. The refusal does
    // not fail the read: the records after the long bank name are still taken in step, and only
    // that name falls back to its default.
    const std::string tooLong(256, 'n');
    const std::string longest(255, 'l');
    store.writeBytes("kzwt.dat", concat({bankRecord("DOVR", "0000"), bankRecord("NBBK", "01"),
                                         bankRecord("BANK", tooLong), bankRecord("TYPE", "FACTORY"),
                                         bankRecord("NBSB", "01"), bankRecord("SBNK", longest),
                                         bankRecord("NBPR", "01"), bankRecord("PRST", tooLong)}));
    BankTree tree(store.paths());
    ASSERT_EQ(tree.getNumBanks(), 1);
    EXPECT_EQ(tree.getBankName(0), "Bank?");
    EXPECT_EQ(tree.getSubBankName(0, 0), longest);
    EXPECT_EQ(tree.getPresetName(0, 0, 0), "Preset?");
}

TEST(BankTree, OverLongNameWordsAreCutAtTheTextBuffer)
{
    FrameworkTestStore store;
    // The 600-character word is cut to 512, and FACTORY must still be found as the second word, so
    // the 88 characters left over may not be taken for it.
    store.addBank(0, std::string(600, 'w') + " FACTORY");
    store.addSubBank(0, 0, "S");
    store.addPreset(0, 0, 0, "P");
    BankTree tree(store.paths());
    ASSERT_EQ(tree.getNumBanks(), 1);
    EXPECT_EQ(tree.getBankName(0), "Bank?"); // a 512-character name is over 255
    EXPECT_TRUE(tree.isFactoryBank(0));
    const auto bytes = store.readBytes("kzwt.dat");
    // The file receives the cut word at its full 512 characters, length bytes 0x02 0x00, although
    // the tree itself answers with the default name.
    const auto bankHead = std::vector<uint8_t>({'B', 'A', 'N', 'K', 0x02, 0x00}); // 512
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), bankHead.begin(), bankHead.end()),
              bytes.end());
}

TEST(BankTree, MissingInstallationGivesAnEmptyTreeWithANoticePerOpen)
{
    FrameworkTestStore store(false);
    BankTree tree(store.paths());
    EXPECT_EQ(tree.getNumBanks(), 0);
    EXPECT_EQ(tree.getSubBankCount(0), 0);
    // Read attempt, second attempt, write attempt, probe of the first bank.
    EXPECT_EQ(FrameworkTestStore::notices().size(), 4u);
    for (const auto& [title, text] : FrameworkTestStore::notices())
        EXPECT_EQ(title, "Alert");
}

TEST(BankTree, ListenersAreKeptInOrderAndRemovedOnce)
{
    FrameworkTestStore store;
    BankTree tree(store.paths());
    // Made-up addresses serve as identities only, so nothing in this test may cause the tree to
    // call its listeners.
    auto* a = reinterpret_cast<PresetTreeListener*>(0x10);
    auto* b = reinterpret_cast<PresetTreeListener*>(0x20);
    tree.addListener(a);
    tree.addListener(b);
    tree.addListener(a);
    tree.removeListener(a);
    // Adding the same listener twice stores it twice, and one removal takes away one entry: three
    // added less one leaves two.
    EXPECT_EQ(tree.getListenerCount(), 2u);
    tree.removeListener(b);
    tree.removeListener(a);
    // By now the list is empty, and removing a listener that is not in it must change nothing.
    tree.removeListener(a);
    EXPECT_EQ(tree.getListenerCount(), 0u);
}
