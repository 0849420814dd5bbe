// The slot vocabulary: triples to slots and the constant columns.

#include "engines/meridan/synth/ModuleSlots.h"
#include "engines/meridan/synth/ConnectionRecord.h"

#include <gtest/gtest.h>

using namespace meridan;

// A module is addressed either by its slot number or by instance, group and kind, and these tests
// check that the two agree in both directions. The lookup answers -1 unless the slot found for the
// triple really holds that kind. Connection records depend on the same lookup, because a record
// whose ends do not resolve to slots is dropped on reading.
TEST(MeridanModuleSlots, FindModuleSlotResolvesOnlyMatchingKinds)
{
    struct Case
    {
        int instance, group, kind, slot;
    };
    // Instance 1 of kind 3 is slot 3, while instance 3 leads to slot 5, where the kind differs and
    // the answer becomes -1.
    const Case cases[] = {
        {3, 0, 3, -1}, // slot 5 holds a filter
        {1, 0, 3, 3},   {2, 2, 49, 37}, {0, 1, 50, 28}, {2, 1, 1, 22},
        {3, 1, 1, -1},  // slot 23 holds an LFO
        {0, 5, 61, 40}, // groups above 1 use the global list
        {0, -1, 1, -1}, {0, 0, 5, -1},  {-1, 0, 3, -1}, {0, 2, 62, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(findModuleSlot(c.instance, c.group, c.kind), c.slot)
            << c.instance << "," << c.group << "," << c.kind;
}

TEST(MeridanModuleSlots, EverySlotNamesItself)
{
    for (int slot = 0; slot < kNumSlots; ++slot)
        EXPECT_EQ(findModuleSlot(slotInstance(slot), slotGroup(slot), slotKind(slot)), slot);
    EXPECT_EQ(slotRecordLength(24), 417);
    EXPECT_EQ(slotInputBase(34), 149);
    EXPECT_EQ(slotInputBase(0), -1);
    EXPECT_EQ(kindPool(3), 0);
    EXPECT_EQ(kindPool(28), 6);
    EXPECT_EQ(kindPool(45), kNoPool);
    EXPECT_EQ(kindPool(64), kNoPool);
}

TEST(MeridanModuleSlots, ConnectionRecordRoundTripAndSkip)
{
    const ConnectionEntry e = packConnection(3, 2, 5, 1, 7, 1, 9, -12000, 0x25);
    int16_t words[3 * kConnectionRecordWords] = {};
    writeConnectionRecord(e, words);
    // A middle record naming kind 5 in the voice scope, which has no slot.
    writeConnectionRecord(e, words + 8);
    // Instance 0, group 0, kind 5 resolves to -1 in the lookup test above, so the reader must pass
    // over this record.
    words[8 + 1] = static_cast<int16_t>(0x0005);
    const ConnectionEntry f = packConnection(0, 0, 0, 0, 39, 2, 34, 16384, 0);
    writeConnectionRecord(f, words + 16);

    ConnectionEntry out[3];
    // Three records go in and two come out without a gap, so f, the third record, lands in out[1].
    ASSERT_EQ(readConnectionRecords(words, 3, out, 3), 2);
    EXPECT_EQ(out[0].routing, e.routing);
    EXPECT_EQ(out[0].amount, -12000);
    EXPECT_EQ(out[0].curve, 0x25);
    EXPECT_EQ(out[0].groupA(), 0);
    EXPECT_EQ(out[1].routing, f.routing);
    EXPECT_EQ(out[1].groupA(), 2);
}
