/*
 * Exercises the cord bookkeeping of the synthesis core: cords are made and cut by destination and
 * source number, then read back through getConnection and through the patch graph's reader counts.
 * One cord adds one reader per voice to the unit that owns its source, so the expected counts are
 * multiples of kVoices. The counts decide whether a unit is in use, so a cord counted twice or
 * removed twice would show here. Apart from the last test, which builds a bare core, the tests
 * start from the initialised core of the fixture.
 */
#include "tests/engines/brex/synth/BrexCoreFixture.h"

namespace brex_test
{

using brex::BrexUnit;
using brex::bxmCore;
namespace source = brex::source;
namespace destination = brex::destination;

TEST_F(BrexCoreTest, ACordToATakenDestinationLeavesTheFirst)
{
    // Both calls return 0, so the return value does not tell a stored cord from an ignored one;
    // the checks have to read the destination and the counts back.
    EXPECT_EQ(core.connect(destination::kFilterFirst + 4, source::kOscFirst), 0);
    EXPECT_EQ(core.connect(destination::kFilterFirst + 4, source::kOscFirst + 5), 0);
    EXPECT_EQ(core.getConnection(destination::kFilterFirst + 4), source::kOscFirst);
    EXPECT_EQ(core.patchGraph().unitReaders(BrexUnit::osc1), bxmCore::kVoices);
    EXPECT_EQ(core.patchGraph().unitReaders(BrexUnit::osc1 + 1), 0);
    EXPECT_EQ(core.patchGraph().lastDestinationOf(source::kOscFirst),
              destination::kFilterFirst + 4);
}

TEST_F(BrexCoreTest, DisconnectingAFreeDestinationChangesNothing)
{
    const auto envelopeReaders = [&](BrexUnit u) { return core.patchGraph().unitReaders(u); };
    // This one cord counts on two units: the mixer it comes from, and envelope VCA1, which is put
    // in use by a cord into its amplifier's input.
    core.connect(destination::kInputVca1, source::kMixerFirst);
    ASSERT_EQ(envelopeReaders(BrexUnit::envelopeVca1), bxmCore::kVoices);
    ASSERT_EQ(core.patchGraph().unitReaders(BrexUnit::mixer), bxmCore::kVoices);

    // Free destinations, the second amplifier input among them, and out-of-range numbers.
    for (int d : {destination::kInputVca2, destination::kAmVca1, 0, 204, -1, 205})
    {
        core.disconnect(d);
        EXPECT_EQ(envelopeReaders(BrexUnit::envelopeVca1), bxmCore::kVoices) << d;
        EXPECT_EQ(envelopeReaders(BrexUnit::envelopeVca2), 0) << d;
        EXPECT_EQ(core.patchGraph().unitReaders(BrexUnit::mixer), bxmCore::kVoices) << d;
    }

    // The second call finds the destination already free. If it still took readers away, the
    // counts below would end at minus kVoices instead of 0.
    core.disconnect(destination::kInputVca1);
    core.disconnect(destination::kInputVca1);
    EXPECT_EQ(core.getConnection(destination::kInputVca1), -1);
    EXPECT_EQ(envelopeReaders(BrexUnit::envelopeVca1), 0);
    EXPECT_EQ(core.patchGraph().unitReaders(BrexUnit::mixer), 0);
    EXPECT_EQ(core.patchGraph().lastDestinationOf(source::kMixerFirst), -1);

    // A second cord on the envelope's own output keeps its readers when the VCA cord goes.
    core.connect(destination::kMixerInputFirst, source::kEnvelopeVca1);
    // Two separate reasons to count now meet on one envelope: the cord that reads its output and
    // the occupied VCA input. That gives 2 * kVoices, and cutting the VCA cord must take back just
    // its own share.
    core.connect(destination::kInputVca1, source::kWheel);
    EXPECT_EQ(envelopeReaders(BrexUnit::envelopeVca1), 2 * bxmCore::kVoices);
    core.disconnect(destination::kInputVca1);
    EXPECT_EQ(envelopeReaders(BrexUnit::envelopeVca1), bxmCore::kVoices);
    EXPECT_TRUE(core.patchGraph().isInUse(BrexUnit::envelopeVca1));
}

TEST_F(BrexCoreTest, KeyboardGateHasOneNumberUnderBothNames)
{
    static_assert(source::kTriggOnClavier == 77 && source::kTriggClavier == 77,
                  "one keyboard gate source");
    core.connect(destination::kEnvelopeTriggFirst, source::kTriggOnClavier);
    EXPECT_EQ(core.getConnection(destination::kEnvelopeTriggFirst), 77);
    EXPECT_EQ(core.patchGraph().readers(77), bxmCore::kVoices);
    EXPECT_EQ(core.patchGraph().gateReaders(), bxmCore::kVoices);
    // The port is fetched under the other name, so both names must lead to the same gate.
    const brex::bxmPort* port = core.corePort(source::kTriggClavier, 5);
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(port->kind, brex::bxmPort::kGate);
    ASSERT_NE(port->gate, nullptr);
    core.disconnect(destination::kEnvelopeTriggFirst);
    EXPECT_EQ(core.patchGraph().gateReaders(), 0);
}

TEST_F(BrexCoreTest, UnheardDestinationIsAcceptedAndSilent)
{
    for (int d = destination::kUnheardFirst; d <= destination::kUnheardLast; ++d)
    {
        EXPECT_EQ(core.connect(d, source::kLfo1First), 0);
        EXPECT_EQ(core.getConnection(d), source::kLfo1First);
    }
    // The buffers start at 1.0, so the zeros expected below must have been written by the render.
    std::vector<float> left(44, 1.0f), right(44, 1.0f);
    int frames = 44;
    int more = 0;
    core.processReplacing(frames, left.data(), right.data(), more);
    EXPECT_EQ(frames, 44);
    for (size_t i = 0; i < left.size(); ++i)
        ASSERT_TRUE(left[i] == 0.0f && right[i] == 0.0f) << i;
}

TEST_F(BrexCoreTest, EachSourceCountsReadersOnItsOwnUnit)
{
    struct Case
    {
        int source;
        BrexUnit unit;
    };
    // Several numbers can belong to one unit: 44 and 133 both count on the ninth oscillator, 98
    // and 123 both on the first LFO.
    const Case cases[] = {
        {0, BrexUnit::osc1},
        {44, BrexUnit::osc1 + 8},
        {45, BrexUnit::filter1},
        {48, BrexUnit::filter1 + 3},
        {49, BrexUnit::envelopeVca1},
        {56, BrexUnit::envelopeAux1 + 5},
        {72, BrexUnit::mixer},
        {87, BrexUnit::triggerDelay},
        {93, BrexUnit::noise},
        {98, BrexUnit::lfo1},
        {99, BrexUnit::lfo2},
        {116, BrexUnit::sequencer},
        {123, BrexUnit::lfo1},
        {124, BrexUnit::lfo2},
        {133, BrexUnit::osc1 + 8},
        {140, BrexUnit::follower1},
        {149, BrexUnit::follower1 + 3},
        {151, BrexUnit::sampleHold2},
        {152, BrexUnit::ringModulator},
        {153, BrexUnit::vowelFilter},
        {156, BrexUnit::frequencyShifter},
    };
    for (const Case& c : cases)
    {
        core.connect(destination::kFormantFirst, c.source);
        EXPECT_EQ(core.patchGraph().unitReaders(c.unit), bxmCore::kVoices) << c.source;
        EXPECT_TRUE(core.patchGraph().isInUse(c.unit)) << c.source;
        // The next row needs this destination free, as a taken one keeps its first cord. It also
        // brings the count back to 0, so a unit that appears twice in the table again reads
        // exactly kVoices.
        core.disconnect(destination::kFormantFirst);
        EXPECT_FALSE(core.patchGraph().isInUse(c.unit)) << c.source;
        // The unit still owes one clearing of its outputs.
        EXPECT_TRUE(core.patchGraph().wasInUse(c.unit)) << c.source;
    }
}

TEST_F(BrexCoreTest, NumbersOutsideTheTablesAreRefused)
{
    // The first two pairs have a destination just outside 0 to 204, the last two a valid
    // destination with a source out of range. A refused source must leave destination 0 free.
    for (auto cord : {std::pair<int, int>{-1, 0}, {205, 0}, {0, -1}, {0, 159}})
    {
        core.connect(cord.first, cord.second);
        EXPECT_EQ(core.getConnection(cord.first), -1);
    }
    EXPECT_EQ(core.getConnection(0), -1);
}

TEST(BrexCoreGraph, CordsWaitForInitialisation)
{
    // Built here without the fixture, whose SetUp would already have initialised it. The
    // disconnect at the end has no cord to cut and just has to return.
    bxmCore core;
    core.connect(0, 0);
    EXPECT_EQ(core.getConnection(0), -1);
    core.disconnect(0);
}

} // namespace brex_test
