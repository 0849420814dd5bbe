// The bank store as engines A, B and C share it: engine B's tag, the numbering rule, the
// user flag of the shared store, the shared tree of an engine file, attributes, and the
// bank file reader under damaged input.

#include "engine_framework/BankTree.h"
#include "engine_framework/CWinFileIO.h"
#include "engine_framework/PresetNode.h"
#include "engine_framework/PresetTreeListener.h"
#include "engine_framework/SharedBankTree.h"
#include "tests/engine_framework/FrameworkTestStore.h"
#include "tests/support/PrivateTestStore.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

namespace
{
// A private store together with settings that lead into it. The tag BREX given to the settings is
// the one the header record of the written bank file carries.
class BrexStore : public PrivateTestStore
{
public:
    static constexpr const char* registryKey = "Software\\Velmora\\Wavorium\\Brex2";

    BrexStore()
        : PrivateTestStore("Brex2", registryKey)
        , settings("Velmora:Wavorium:Brex2", "BREX")
    {
        settings.setRegistryKey(registryKey, "Your Brex is not correcty installed");
        settings.setBankFileType(".kzw", "Brex Preset File (*.kzw)|*.kzw||");
    }

    // Points at the member, so it holds only as long as the store does; tests in which the
    // settings must die before the tree hand over a heap copy instead.
    const SessionPaths* paths() const noexcept { return &settings; }

    SessionPaths settings;
};

// One factory bank Basic with one sub-bank Bass holding the presets Fat and Thin.
void layOutBasic(const BrexStore& store)
{
    // The word FACTORY behind the name sets the bank's type and is no part of the name, nor is the
    // line end: the tree reads this bank back as "Basic".
    store.addBank(0, "Basic FACTORY\n");
    store.addSubBank(0, 0, "Bass\n");
    store.addPresetName(0, 0, 0, "Fat\n");
    store.addPresetName(0, 0, 1, "Thin\n");
}

// Runs the bank file reader alone on the file of the store and hands back its answer. The file is
// closed before returning, since callers write or build it again in their next round.
int32_t readStoredBankFile(const BrexStore& store, BankTree& into)
{
    auto file = CWinFileIO::create(store.paths());
    EXPECT_EQ(file->openInInstallFolder("kzwt.dat", "rb"), 0);
    const auto result = into.readBankFile(file.get());
    file->close();
    return result;
}

// Looks at the shared tree from inside the callback, not afterwards, so a test can tell whether
// the new tree was already in place when the listeners were called. banksSeen stays -1 if no
// callback came or if there was no tree at that moment.
class RecordingListener final : public PresetTreeListener
{
public:
    explicit RecordingListener(SharedBankTree& shared)
        : owner(shared)
    {
    }
    void presetTreeReloaded() override
    {
        ++reloads;
        banksSeen = owner.get() != nullptr ? owner.get()->getNumBanks() : -1;
    }
    void presetTreeBankChanged() override {}
    void presetTreePresetChanged() override {}

    // Held by reference, so the shared tree has to be declared before its listeners and outlive
    // them.
    SharedBankTree& owner;
    int reloads = 0;
    int32_t banksSeen = -1;
};
} // namespace

TEST(SharedStore, EngineBExampleIsWrittenByteForByte)
{
    BrexStore store;
    layOutBasic(store);
    // The test has written no bank file, so the tree comes from the folders, and building it is
    // what produces kzwt.dat.
    BankTree tree(store.paths());
    // Each record is a four-letter tag, a length of two bytes with the high byte first, and the
    // payload without a terminator: "Basic" has five letters, hence 0, 5. Counts are two decimal
    // digits as text, and each count stands before the records it counts.
    const std::vector<uint8_t> expected = {
        'B', 'R', 'E', 'X', 0, 4, '0', '0', '0', '0',                // header
        'N', 'B', 'B', 'K', 0, 2, '0', '1',                          // bank count
        'B', 'A', 'N', 'K', 0, 5, 'B', 'a', 's', 'i', 'c',           // bank
        'T', 'Y', 'P', 'E', 0, 7, 'F', 'A', 'C', 'T', 'O', 'R', 'Y', // type
        'N', 'B', 'S', 'B', 0, 2, '0', '1',                          // sub-bank count
        'S', 'B', 'N', 'K', 0, 4, 'B', 'a', 's', 's',                // sub-bank
        'N', 'B', 'P', 'R', 0, 2, '0', '2',                          // preset count
        'P', 'R', 'S', 'T', 0, 3, 'F', 'a', 't',                     // preset
        'P', 'R', 'S', 'T', 0, 4, 'T', 'h', 'i', 'n'};               // preset
    // 10 + 8 + 11 + 13 + 8 + 10 + 8 + 9 + 10 = 87. This tests the table above, so a slip in
    // editing it shows before the bytes are compared.
    ASSERT_EQ(expected.size(), 87u);
    EXPECT_EQ(store.readBytes("kzwt.dat"), expected);

    // Read back without the folders: the same tree.
    store.file("save").deleteRecursively();
    BankTree again(store.paths());
    ASSERT_EQ(again.getNumBanks(), 1);
    EXPECT_EQ(again.getBankName(0), "Basic");
    EXPECT_FALSE(again.isUserBank(0));
    EXPECT_EQ(again.getPresetName(0, 0, 1), "Thin");
    // Loading from the file must leave it as it was, byte for byte.
    EXPECT_EQ(store.readBytes("kzwt.dat"), expected);
}

TEST(SharedStore, BankWithoutSubBanksIsListedAndRebuiltAtEveryLoad)
{
    BrexStore store;
    store.addBank(0, "Empty\n");
    // The first pass starts with no bank file, the second with the one the first pass wrote. Both
    // must give the same single bank, so a refused file must not cost the user the bank.
    for (int load = 0; load < 2; ++load)
    {
        SCOPED_TRACE(load);
        BankTree tree(store.paths());
        ASSERT_EQ(tree.getNumBanks(), 1);
        EXPECT_EQ(tree.getBankName(0), "Empty");
        EXPECT_EQ(tree.getSubBankCount(0), 0);
        const auto bytes = store.readBytes("kzwt.dat");
        // A count of zero is written as "00" like any other; it is this record that the reader
        // turns down.
        const auto record = bankRecord("NBSB", "00");
        EXPECT_NE(std::search(bytes.begin(), bytes.end(), record.begin(), record.end()),
                  bytes.end());
        // The file it wrote does not read: the next load rebuilds it again.
        BankTree reader(store.paths(), BankTree::Unbuilt{});
        // The reader tree was made with the Unbuilt tag, so this answer is that of the file alone
        // and not of a rebuild from the folders.
        EXPECT_EQ(readStoredBankFile(store, reader), BankTree::errorBadCount);
    }
}

TEST(SharedStore, FolderNumbersHaveNoLeadingZerosAndAGapEndsTheStore)
{
    BrexStore store;
    // Eleven banks, so that a number with two digits occurs: bank 10 has to be found under "10"
    // and to come after bank 9, as the name check below shows.
    for (int b = 0; b <= 10; ++b)
    {
        store.addBank(b, "Bank" + std::to_string(b) + "\n");
        store.addSubBank(b, 0, "S\n");
        store.addPresetName(b, 0, 0, "P\n");
    }
    store.addBank(12, "Hidden\n"); // behind the gap at 11
    BankTree tree(store.paths());
    ASSERT_EQ(tree.getNumBanks(), 11);
    EXPECT_EQ(tree.getBankName(10), "Bank10");
    // The gathered bank "All" stands at the index getNumBanks() gives, one behind the last real
    // bank, and is not counted itself.
    EXPECT_EQ(tree.getBankName(11), "All");

    BrexStore gap;
    // Number 2 is missing, so the scan ends there: three banks are laid out, but only 0 and 1 are
    // listed.
    for (const int b : {0, 1, 3})
    {
        gap.addBank(b, "B" + std::to_string(b) + "\n");
        gap.addSubBank(b, 0, "S\n");
        gap.addPresetName(b, 0, 0, "P\n");
    }
    BankTree gapTree(gap.paths());
    EXPECT_EQ(gapTree.getNumBanks(), 2);
}

TEST(SharedStore, OnlyRealBanksNotMarkedFactoryAreUserBanks)
{
    BrexStore store;
    store.addBank(0, "Basic FACTORY\n");
    store.addBank(1, "Mine factory\n"); // lower case: a user bank
    // The mark must be the exact word: FACTORY2 does not count as FACTORY, and the bank belongs to
    // the user.
    store.addBank(2, "Other FACTORY2\n");
    for (int b = 0; b < 3; ++b)
    {
        store.addSubBank(b, 0, "S\n");
        store.addPresetName(b, 0, 0, "P\n");
    }
    BankTree tree(store.paths());
    ASSERT_EQ(tree.getNumBanks(), 3);
    // The two questions are not opposites. For "All" at index 3, for 4 behind it and for -1, both
    // answer false, so code must not take "not a user bank" to mean "factory bank".
    const struct
    {
        int32_t bank;
        bool user;
        bool engineEFactory;
    } cases[] = {{0, false, true},  {1, true, false},  {2, true, false},
                 {3, false, false}, // "All": no user bank here, while engine E calls it one
                 {4, false, false}, {-1, false, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.bank);
        EXPECT_EQ(tree.isUserBank(c.bank), c.user);
        EXPECT_EQ(tree.isFactoryBank(c.bank), c.engineEFactory);
    }
}

// Sub-banks of the same name are joined. Bank A brings Bass and Lead, bank B brings Pads and a
// second Bass that goes into the first one, so "All" (index 2 behind two banks) reads Bass, Lead,
// Pads, and its Bass holds A1, then B2.
TEST(SharedStore, AllBankGathersSubBanksInOrderOfFirstAppearance)
{
    BrexStore store;
    store.addBank(0, "A\n");
    store.addSubBank(0, 0, "Bass\n");
    store.addPresetName(0, 0, 0, "A1\n");
    store.addSubBank(0, 1, "Lead\n");
    store.addPresetName(0, 1, 0, "A2\n");
    store.addBank(1, "B\n");
    store.addSubBank(1, 0, "Pads\n");
    store.addPresetName(1, 0, 0, "B1\n");
    store.addSubBank(1, 1, "Bass\n");
    store.addPresetName(1, 1, 0, "B2\n");
    BankTree tree(store.paths());
    ASSERT_EQ(tree.getSubBankCount(2), 3);
    EXPECT_EQ(tree.getSubBankName(2, 0), "Bass");
    EXPECT_EQ(tree.getSubBankName(2, 1), "Lead");
    EXPECT_EQ(tree.getSubBankName(2, 2), "Pads");
    ASSERT_EQ(tree.getPresetCount(2, 0), 2);
    EXPECT_EQ(tree.getPresetName(2, 0, 1), "B2");
    // An entry in "All" keeps the way to its own folder: B2 is listed at 2/0/1 but lives at 1/1/0.
    // getNumber gives the number at home, 0, and not the place in the gathered list, 1.
    const auto* b2 = tree.getPreset(2, 0, 1);
    EXPECT_EQ(b2->homeBank, 1);
    EXPECT_EQ(b2->homeSubBank, 1);
    EXPECT_EQ(b2->homePreset, 0);
    EXPECT_EQ(b2->getNumber(), 0);
}

TEST(SharedStore, TheTreeKeepsItsOwnSettings)
{
    BrexStore store;
    layOutBasic(store);
    store.addPresetParameters(0, 0, 1, "VOLUME_GENERAL 0.5\n");
    // On the heap so that it can be destroyed while the tree lives. A tree that kept only the
    // pointer would read freed memory in the checks below.
    auto creatorSettings = std::make_unique<SessionPaths>(store.settings);
    BankTree tree(creatorSettings.get());
    creatorSettings.reset(); // the instance that built the tree is gone
    ASSERT_NE(tree.getSettings(), nullptr);
    EXPECT_EQ(tree.getSettings()->getEngineTag(), "BREX");
    // Succeeds only if the tree's own copy of the settings still leads to the folders of this
    // store.
    auto file = tree.openParameterFile(0, 0, 1);
    ASSERT_NE(file, nullptr);
    file->close();
    EXPECT_EQ(tree.openParameterFile(0, 0, 0), nullptr); // listed, but no "Parametres"
}

TEST(SharedStore, InstancesOfAnEngineFileShareOneTree)
{
    BrexStore store;
    layOutBasic(store);
    SharedBankTree shared;
    RecordingListener first(shared);
    RecordingListener second(shared);

    auto firstSettings = std::make_unique<SessionPaths>(store.settings);
    // The first join builds the tree. The second one, although it brings settings of its own, gets
    // the same tree and only adds its listener and raises the count.
    BankTree* tree = shared.join(firstSettings.get(), &first);
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(shared.join(store.paths(), &second), tree);
    EXPECT_EQ(shared.getInstanceCount(), 2);
    EXPECT_EQ(tree->getListenerCount(), 2u);

    // The creator leaves (its settings with it): the tree serves the second instance.
    shared.leave(&first);
    firstSettings.reset();
    ASSERT_EQ(shared.get(), tree);
    EXPECT_EQ(tree->getListenerCount(), 1u);
    EXPECT_EQ(tree->getBankName(0), "Basic");
    auto file = tree->openParameterFile(0, 0, 0);
    EXPECT_EQ(file, nullptr); // the settings still lead into the store (no text there)

    // The last one leaves: the tree goes. A later instance reads the bank file again.
    shared.leave(&second);
    EXPECT_EQ(shared.get(), nullptr);
    EXPECT_EQ(shared.getInstanceCount(), 0);
    // The folders go and the bank file is replaced by one with another bank name, so "FromFile"
    // can only come from a new read, not from the old tree or a rebuild.
    store.file("save").deleteRecursively();
    store.writeBytes("kzwt.dat",
                     []
                     {
                         // Records in the order the reader wants them: header, bank count, bank
                         // with its type, sub-bank count, sub-bank, preset count, preset.
                         std::vector<uint8_t> all;
                         for (const auto& r :
                              {bankRecord("BREX", "0000"), bankRecord("NBBK", "01"),
                               bankRecord("BANK", "FromFile"), bankRecord("TYPE", "USER"),
                               bankRecord("NBSB", "01"), bankRecord("SBNK", "S"),
                               bankRecord("NBPR", "01"), bankRecord("PRST", "P")})
                             all.insert(all.end(), r.begin(), r.end());
                         return all;
                     }());
    BankTree* fresh = shared.join(store.paths(), &first);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->getBankName(0), "FromFile");
    shared.leave(&first);
}

TEST(SharedStore, ReloadTellsEveryListenerOnceTheNewTreeStands)
{
    BrexStore store;
    layOutBasic(store);
    SharedBankTree shared;
    RecordingListener a(shared);
    RecordingListener b(shared);
    shared.join(store.paths(), &a);
    shared.join(store.paths(), &b);

    // Removed so that the reload goes to the folders, where the second bank is being added; the
    // file still lists one bank.
    store.file("kzwt.dat").deleteFile();
    store.addBank(1, "More\n");
    store.addSubBank(1, 0, "Pads\n");
    store.addPresetName(1, 0, 0, "Warm\n");
    shared.reload();
    EXPECT_EQ(a.reloads, 1);
    EXPECT_EQ(b.reloads, 1);
    // Taken down during the callback: two banks mean that shared.get() already gave the new tree
    // when the listeners were told.
    EXPECT_EQ(a.banksSeen, 2);
    // The reload replaces the tree, so the listeners have to be carried over to the new one;
    // without that they would hear of no later change.
    EXPECT_EQ(shared.get()->getListenerCount(), 2u);
    shared.leave(&a);
    shared.leave(&b);
    EXPECT_EQ(shared.get(), nullptr);
}

TEST(SharedStore, AttributesKeepTheirFirstValueAndAreCutAt119Characters)
{
    PresetNode entry;
    EXPECT_EQ(entry.addAttributeFromText("category=Bass"), 0);
    // A repeated key is no error: the answer is 0 as for a new one, but the first value stays.
    EXPECT_EQ(entry.addAttributeFromText("category=Lead"), 0);
    EXPECT_EQ(entry.findAttribute("category")->value, "Bass");
    // Only the first equals sign divides, so the value may hold more of them.
    EXPECT_EQ(entry.addAttributeFromText("a=b=c"), 0);
    EXPECT_EQ(entry.findAttribute("a")->value, "b=c");
    // An empty key is taken like any other. Refused with -1 are only a text without an equals
    // sign, an empty one and a null pointer.
    EXPECT_EQ(entry.addAttributeFromText("=x"), 0);
    EXPECT_EQ(entry.findAttribute("")->value, "x");
    EXPECT_EQ(entry.addAttributeFromText("noequals"), -1);
    EXPECT_EQ(entry.addAttributeFromText(""), -1);
    EXPECT_EQ(entry.addAttributeFromText(nullptr), -1);

    const std::string longKey(130, 'k');
    const std::string longValue(200, 'v');
    EXPECT_EQ(entry.addAttributeFromText((longKey + "=" + longValue).c_str()), 0);
    // Key (130) and value (200) are each cut to 119 characters on the way in, so the entry has to
    // be looked up by the cut key.
    const auto* cut = entry.findAttribute(std::string(119, 'k'));
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(cut->value, std::string(119, 'v'));
    // category, a, the empty key and the cut key; the repeated key and the refused texts added
    // nothing.
    EXPECT_EQ(entry.getAttributes().size(), 4u);
}

TEST(SharedStore, DamagedBankFilesNeverOverrunTheTree)
{
    // Bounded mutation of the example file: every read answers 0, -1, -2 or -5, and the tree
    // keeps its limits (names of at most 255 characters, consistent numbering).
    BrexStore store;
    layOutBasic(store);
    {
        // Built only for the bank file it writes, which is the starting point of all rounds.
        BankTree build(store.paths());
    }
    const auto original = store.readBytes("kzwt.dat");
    // A fixed seed gives the same edits on every run, so a round that fails can be met again.
    std::mt19937 random(20261215u);
    for (int round = 0; round < 300; ++round)
    {
        auto bytes = original;
        const int edits = 1 + static_cast<int>(random() % 6);
        for (int e = 0; e < edits; ++e)
        {
            const auto at = static_cast<size_t>(random() % bytes.size());
            switch (random() % 4)
            {
            case 0:
                bytes[at] = static_cast<uint8_t>(random());
                break;
            case 1:
                // The cut may fall at 0 and leave nothing, in which case the edits stop below: the
                // next position would be taken modulo a size of zero.
                bytes.resize(at);
                break;
            case 2:
                // One byte more shifts all that follows, so the reader meets tags and lengths at
                // the wrong places.
                bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), 0xFF);
                break;
            default:
                // The lowest bit turns a length of 5 into 4 and the digit '1' into '0', damage
                // that still looks like a valid record.
                bytes[at] ^= 0x01;
                break;
            }
            if (bytes.empty())
                break;
        }
        store.writeBytes("kzwt.dat", bytes);
        BankTree tree(store.paths(), BankTree::Unbuilt{});
        const auto result = readStoredBankFile(store, tree);
        EXPECT_TRUE(result == 0 || result == -1 || result == -2 || result == -5) << result;
        // Done after a refused read too: whatever part of the tree was filled by then must hold
        // together well enough to be gathered.
        tree.buildAllBank();
        // Up to and including getNumBanks(), so that the gathered bank is checked as well.
        for (int32_t b = 0; b <= tree.getNumBanks(); ++b)
        {
            const auto* bank = tree.getBank(b);
            ASSERT_NE(bank, nullptr);
            EXPECT_LE(bank->getName().size(), 255u);
            for (int32_t s = 0; s < bank->getSubBankCount(); ++s)
                for (int32_t p = 0; p < bank->getSubBank(s)->getPresetCount(); ++p)
                    EXPECT_LE(bank->getSubBank(s)->getPreset(p)->getName().size(), 255u);
        }
    }
}

// A damaged preset text is kept aside once, the user told, and the load reads the first
// whole text of the store in its place; a whole text, a missing one, or the same damage
// met again, says nothing.
TEST(SharedStore, ADamagedTextIsKeptAsideAndTheLoadTakesTheFirstWholeText)
{
    const std::string whole = "Nom Thin\nVOLUME_GENERAL 0.75\nTUNE_GENERAL 0.5\n";
    std::string random(512, '\0');
    std::mt19937 generator(0x5eed49);
    for (auto& c : random)
        c = static_cast<char>(generator() & 0xFF);
    struct Case
    {
        const char* name;
        std::string text;
        const char* reason; // null: whole
    };
    // The cuts count back from the end of the last line, "TUNE_GENERAL 0.5" and its line end: 8
    // characters less leave "TUNE_GENE", 4 less leave the key and its blank without a value.
    // Losing the line end alone is no damage.
    const Case cases[] = {
        {"whole", whole, nullptr},
        {"whole, its last value without a line end", whole.substr(0, whole.size() - 1), nullptr},
        {"cut in a key", whole.substr(0, whole.size() - 8), "is cut short"},
        {"cut after a key", whole.substr(0, whole.size() - 4), "is cut short"},
        {"random bytes (seed 0x5eed49)", random, "holds bytes that are no text"},
        {"empty", "", "is empty"},
        {"blanks only", " \n\t\n", "is empty"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        BrexStore store;
        layOutBasic(store);
        // Fat (the first preset) is damaged, Thin whole, and Thin's text is the default.
        store.addPresetParameters(0, 0, 1, whole);
        store.addPresetParameters(0, 0, 0, c.text);
        // The notices are reached without a store object and outlast each case, so they are
        // emptied before the load whose messages are counted.
        PrivateTestStore::notices().clear();
        BankTree tree(store.paths());
        PresetNode* entry = tree.getPreset(0, 0, 0);
        // Position and entry go in as those of Fat and come back as those of the text that was in
        // fact opened, so a caller has to go on with the changed values.
        int32_t b = 0, s = 0, p = 0;
        auto file = tree.openParameterFileForLoad(b, s, p, entry);
        ASSERT_NE(file, nullptr);
        file->close();
        const auto kept = store.file("save/P0/B0/I0/Parametres.damaged-1");
        if (c.reason == nullptr)
        {
            EXPECT_EQ(p, 0);
            EXPECT_EQ(entry, tree.getPreset(0, 0, 0));
            EXPECT_TRUE(PrivateTestStore::notices().empty());
            EXPECT_FALSE(kept.exists());
            continue;
        }
        // rfind from position 0 can match only at the very start: the message has to begin with
        // the reason, and more may follow.
        EXPECT_EQ(tree.damageOfParameterFile(0, 0, 0).rfind(c.reason, 0), 0u)
            << tree.damageOfParameterFile(0, 0, 0);
        // With positions that are not negative the sum is 1 only for bank 0, sub-bank 0, preset 1.
        EXPECT_EQ(b * 100 + s * 10 + p, 1) << "the first whole text is Thin's";
        EXPECT_EQ(entry, nullptr) << "Fat's entry takes no attributes of Thin's text";
        ASSERT_EQ(PrivateTestStore::notices().size(), 1u);
        EXPECT_NE(PrivateTestStore::notices()[0].second.find(c.reason), std::string::npos);
        EXPECT_NE(PrivateTestStore::notices()[0].second.find("default program"), std::string::npos);
        // The store is left as it was, with the copy beside it (an empty file leaves
        // nothing to keep).
        const std::vector<uint8_t> bytes(c.text.begin(), c.text.end());
        EXPECT_EQ(store.readBytes("save/P0/B0/I0/Parametres"), bytes);
        if (c.text.empty())
            EXPECT_FALSE(kept.exists());
        else
            EXPECT_EQ(store.readBytes("save/P0/B0/I0/Parametres.damaged-1"), bytes);
        // The next load of Fat falls back again and says nothing more.
        b = s = p = 0;
        entry = tree.getPreset(0, 0, 0);
        ASSERT_NE(tree.openParameterFileForLoad(b, s, p, entry), nullptr);
        EXPECT_EQ(p, 1);
        EXPECT_EQ(PrivateTestStore::notices().size(), 1u);
        // The copy made at the first load stands for this damage; a further load must not pile up
        // numbered copies.
        EXPECT_FALSE(store.file("save/P0/B0/I0/Parametres.damaged-2").exists());
    }

    // A missing text is no damage: nothing opens, nothing is said. With no whole text
    // besides it, a damaged one is read for what it holds, and the user told so.
    BrexStore store;
    layOutBasic(store);
    store.addPresetParameters(0, 0, 1, "");
    PrivateTestStore::notices().clear();
    BankTree tree(store.paths());
    PresetNode* entry = tree.getPreset(0, 0, 0);
    int32_t b = 0, s = 0, p = 0;
    EXPECT_EQ(tree.openParameterFileForLoad(b, s, p, entry), nullptr);
    EXPECT_TRUE(PrivateTestStore::notices().empty());
    // Now Thin, whose empty text counts as damaged while Fat has none at all. With nothing to fall
    // back to, position and entry stay on Thin.
    p = 1;
    entry = tree.getPreset(0, 0, 1);
    auto file = tree.openParameterFileForLoad(b, s, p, entry);
    ASSERT_NE(file, nullptr);
    file->close();
    EXPECT_EQ(p, 1);
    EXPECT_EQ(entry, tree.getPreset(0, 0, 1));
    ASSERT_EQ(PrivateTestStore::notices().size(), 1u);
    EXPECT_NE(PrivateTestStore::notices()[0].second.find("no whole preset"), std::string::npos);
}
