// The connection list: sorted inserts, removal, chunked loads, port index and module order.

#include "engines/meridan/synth/ConnectionManager.h"
#include "engines/meridan/synth/KernelMessages.h"

#include <gtest/gtest.h>

#include <array>

using namespace meridan;

namespace
{
// Exercises a sorted list of module connections: single entries are added, removed and updated,
// whole lists arrive in chunks, and a port index and a processing order are derived from the
// result. The fixture lends its own array to the manager through attach, starting from a count of
// 0. Edits report the index they touched, or -1 when they are refused or find nothing. The chunk
// and sort tests bring their own arrays instead of the fixture.
struct ListFixture : ::testing::Test
{
    ListFixture() { list.attach(storage.data(), 0); }
    std::array<ConnectionEntry, ConnectionManager::kCapacity> storage{};
    ConnectionManager list;
};
} // namespace

TEST_F(ListFixture, AddKeepsKeyOrderAndEqualKeysGoFirst)
{
    EXPECT_EQ(list.add(2, 0, 0, 9, 0, 16384, 0, 0), 0); // VCO 1 -> mixer input 0
    EXPECT_EQ(list.add(7, 0, 0, 8, 1, 16384, 0, 0), 0); // envelope -> amplifier (slot 8 < 9)
    EXPECT_EQ(list.add(3, 0, 0, 9, 0, 8192, 0, 0), 1);  // same key as the VCO 1 entry: before it
    EXPECT_EQ(list.entry(1).moduleB(), 3);
    EXPECT_EQ(list.entry(2).moduleB(), 2);
    // The list now reads 7 to 8, 3 to 9, 2 to 9, so slot 9 starts at index 1. Its input 0 is port
    // 46, which holds the last two entries.
    EXPECT_EQ(list.firstConnectionOf[9], 1);
    EXPECT_EQ(list.firstPortOf[9], 46);
    EXPECT_EQ(list.portConnectionCount[46], 2);
    EXPECT_EQ(list.portConnectionCount[39 + 1], 1);

    EXPECT_EQ(list.remove(5, 0, 0, 9, 0), -1);
    EXPECT_EQ(list.size(), 3);
    EXPECT_EQ(list.remove(3, 0, 0, 9, 0), 1);
    EXPECT_EQ(list.size(), 2);
    EXPECT_EQ(list.update(2, 0, 0, 9, 0, 100, 3, 9), 1);
    EXPECT_EQ(list.entry(1).amount, 100);
    // An extra of 9 reads back as 1, so the field does not keep the whole number passed in.
    EXPECT_EQ(list.entry(1).extra(), 1);
}

TEST_F(ListFixture, FullListRefusesAndStaysUnchanged)
{
    // Repeating the same five inputs fills the list, since an equal connection is inserted again
    // rather than rejected.
    for (int i = 0; i < ConnectionManager::kCapacity; ++i)
        ASSERT_GE(list.add(2, 0, 0, 9, i % 5, static_cast<int16_t>(i), 0, 0), 0);
    EXPECT_EQ(list.add(3, 0, 0, 9, 0, 1, 0, 0), -1);
    EXPECT_EQ(list.size(), ConnectionManager::kCapacity);
    // A replacement is refused on a full list too, although it would not raise the count.
    EXPECT_EQ(list.replace(2, 0, 3, 0, 0, 9, 0, 1, 0, 0), -1);
}

TEST_F(ListFixture, EnvelopeThenAmplifierOrder)
{
    list.add(7, 0, 0, 8, 1, 16384, 0, 0);
    list.computeOrder(nullptr);
    EXPECT_EQ(list.moduleCount, 2);
    EXPECT_EQ(list.positionOf[7], 0);
    EXPECT_EQ(list.positionOf[8], 1) << "the amplifier feeds nothing but gets a position";
    EXPECT_EQ(list.envelopeCount, 1);
    EXPECT_EQ(list.amplifierCount, 1);
    EXPECT_EQ(list.orderPool[1], 2);

    // A gate and an LFO join: gate first, the part module after the voice modules.
    int8_t remap[ConnectionManager::kRemapEntries];
    list.insertAt(0, packConnection(0, 0, 0, 0, 0, 0, 7, 16384, 0), remap);
    list.insertAt(0, packConnection(0, 2, 0, 0, 23, 0, 2, 16384, 0), remap);
    list.computeOrder(remap);
    EXPECT_EQ(list.positionOf[0], 0);
    // Positions count from 0, so the voice modules take 0 to voiceModuleCount - 1 and slot 23
    // lands directly behind them.
    EXPECT_EQ(list.positionOf[23], list.voiceModuleCount);
    EXPECT_EQ(list.partModuleCount, 1);
    EXPECT_EQ(remap[list.positionOf[7]], list.positionOf[7]);
}

TEST_F(ListFixture, EmptyListIndexesNothing)
{
    list.indexPorts();
    // 255 stands for "no incoming connection", so it cannot serve as a real index here.
    for (int s = 0; s < kNumSlots; ++s)
        EXPECT_EQ(list.firstConnectionOf[static_cast<size_t>(s)], 255);
    EXPECT_EQ(list.moduleCount, 0);
}

TEST(MeridanConnectionManager, ChunkedLoadGathersUntilTheLastChunk)
{
    std::array<ConnectionEntry, 14> source;
    for (int i = 0; i < 14; ++i)
        source[static_cast<size_t>(i)] =
            packConnection(0, i % 4, 0, 0, 2, 0, 5, static_cast<int16_t>(i), 0);
    KernelMessageConnChunk first(0, 1, source.data(), 10, false);
    KernelMessageConnChunk second(1, 1, source.data() + 10, 4, true);

    std::array<ConnectionEntry, ConnectionManager::kCapacity> target{};
    ModuleManager m;
    m.loadChunk(first.words() + 2, 10, target.data());
    EXPECT_EQ(m.size(), 0) << "counted after the last chunk";
    m.loadChunk(second.words() + 2, 4, target.data());
    ASSERT_EQ(m.size(), 14);
    EXPECT_EQ(m.entry(13).amount, 13);
    // Spreading 14 entries by i % 4 gives inputs 0 and 1 four entries each and inputs 2 and 3
    // three each.
    EXPECT_EQ(m.portConnectionCount[17], 4);
}

TEST(MeridanConnectionManager, SortSetsGroupsAndKeepsAtMost96)
{
    std::array<ConnectionEntry, 100> list;
    for (int i = 0; i < 100; ++i)
        list[static_cast<size_t>(i)] = packConnection(0, 0, 0, 0, 2, 0, i % 2 == 0 ? 34 : 9, 0, 0);
    list[0].routing &= ~0x3u;
    // Slots 34 and 9 get 50 entries each. Whether the cut to 96 falls before or after sorting,
    // index 0 holds a 9 and index 95 a 34.
    EXPECT_EQ(ConnectionManager::sortConnections(list.data(), 100), 96);
    EXPECT_EQ(list[0].moduleA(), 9);
    EXPECT_EQ(list[95].moduleA(), 34);
    EXPECT_EQ(list[95].groupA(), 2);
}
