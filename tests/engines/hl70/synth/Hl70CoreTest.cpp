// The core frame: render entry, saturation, note queue, zones and routing table.

#include "tests/engines/hl70/synth/Hl70CoreFixture.h"

#include "tests/support/AudioAnalysis.h"

#include <cmath>

namespace hl70_test
{

using hl70::hl70Core;

// SetUp has already rendered one block and emptied the FIFO. The first 10 frames therefore cost a
// new block of 44 and leave 34, and the next 10 come from those. For 100 the remaining 24 plus a
// single new block give 68, so a caller must go by the delivered count and ask again.
TEST_F(Hl70CoreTest, RenderEntryRendersOneBlockPerShortfall)
{
    struct Case
    {
        int requested;
        int delivered;
        int more;
        int fill;
    };
    // In sequence, each row continuing from the previous one.
    const Case cases[] = {{10, 10, 1, 34}, {10, 10, 1, 24}, {100, 68, 0, 0}, {0, 0, 0, 0}};
    std::vector<float> left(128), right(128);
    float* buffers[2] = {left.data(), right.data()};
    for (const Case& c : cases)
    {
        // The call overwrites its frame count with the number delivered, so it gets a copy.
        int frames = c.requested;
        int more = -1;
        EXPECT_EQ(core->processReplacing(frames, buffers, 0, more), 0);
        EXPECT_EQ(frames, c.delivered) << "request " << c.requested;
        EXPECT_EQ(more, c.more) << "request " << c.requested;
        EXPECT_EQ(core->fifoFill(), c.fill) << "request " << c.requested;
    }
}

TEST_F(Hl70CoreTest, AccumulatingEntryAddsToTheHostBuffers)
{
    // Nonzero contents tell adding from replacing, which would leave 0 here.
    std::vector<float> left(44, 0.5f), right(44, 0.5f);
    float* buffers[2] = {left.data(), right.data()};
    int frames = 44;
    int more = 0;
    core->processAccumulating(frames, buffers, 0, more);
    EXPECT_EQ(frames, 44);
    for (float v : left)
        EXPECT_FLOAT_EQ(v, 0.5f); // the core is silent: the host's samples stay
}

// Without prepare() the core reports 0 frames, clears the flag for more and leaves the buffers as
// they were. A connection is refused with 1, while a command returns 0.
TEST(Hl70CoreFrame, UnpreparedCoreDeliversNothing)
{
    hl70::hl70Core core;
    std::vector<float> left(8, 3.0f), right(8, 3.0f);
    float* buffers[2] = {left.data(), right.data()};
    int frames = 8;
    int more = 1;
    core.processReplacing(frames, buffers, 0, more);
    EXPECT_EQ(frames, 0);
    EXPECT_EQ(more, 0);
    EXPECT_EQ(left[0], 3.0f);
    EXPECT_EQ(core.connectModulation(0, 57, 0), 1);
    hl70::hl70CoreRecord record;
    EXPECT_EQ(core.command(1, record), 0);
}

TEST(Hl70CoreFrame, SoftClipSaturatesWithinUnity)
{
    struct Case
    {
        float in;
        float out;
    };
    // The curve reaches 1 where 0.7 * x is 3, at x of about 4.286, and stays there for larger
    // input.
    const Case cases[] = {
        {0.0f, 0.0f}, {3.0f / 0.7f, 1.0f}, {-3.0f / 0.7f, -1.0f}, {100.0f, 1.0f}, {-100.0f, -1.0f}};
    for (const Case& c : cases)
        EXPECT_NEAR(hl70Core::softClip(c.in), c.out, 1e-6f) << c.in;
    // No tolerance here: the curve must not overshoot on its way to the limit.
    for (float x = -20.0f; x <= 20.0f; x += 0.01f)
        EXPECT_LE(std::fabs(hl70Core::softClip(x)), 1.0f) << x;
    EXPECT_EQ(hl70Core::softClip(std::nanf("")), 0.0f);
}

TEST(Hl70CoreFrame, DestinationSlotsSumOnlyTheSummingInputs)
{
    struct Case
    {
        int destination;
        int slots;
    };
    // An input outside 0..111 has no entries, a summing one has six and a single one has one. 70,
    // 71 and 72 show that the two kinds alternate, so the kind can't be told from a range.
    const Case cases[] = {{112, 0}, {-1, 0}, {7, 1},  {82, 6}, {101, 6}, {2, 6},   {57, 1},
                          {63, 6},  {70, 6}, {71, 1}, {72, 6}, {76, 1},  {111, 1}, {53, 6}};
    for (const Case& c : cases)
        EXPECT_EQ(hl70Core::destinationSlots(c.destination), c.slots) << c.destination;
}

// connection() takes destination, block and entry and returns the source, or -1 for a free entry.
// Destination 71 is checked apart because block 0 has a source there and block 1 has none.
TEST_F(Hl70CoreTest, FixedConnectionsFillTheTable)
{
    for (int b = 0; b < 8; ++b)
    {
        EXPECT_EQ(core->connection(57, b, 0), 0);
        EXPECT_EQ(core->connection(64, b, 0), 3);
        EXPECT_EQ(core->connection(7, b, 0), 5);
        EXPECT_EQ(core->connection(78, b, 0), 22);
    }
    EXPECT_EQ(core->connection(71, 0, 0), 28);
    EXPECT_EQ(core->connection(71, 1, 0), -1);
}

TEST_F(Hl70CoreTest, ConnectionsToASummingInputStopAtSix)
{
    // Destination 82 (envelope 1's initial level) sums six sources.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(core->connectModulation(23, 82, 2), 0) << i;
    // The same source was linked six times and took six entries, so repeats are not merged and the
    // seventh finds no room.
    EXPECT_EQ(core->connectModulation(23, 82, 2), 1);
    // A single input already taken refuses and keeps its source.
    EXPECT_EQ(core->connectModulation(31, 57, 2), 1);
    EXPECT_EQ(core->connection(57, 2, 0), 0);
    // Disconnecting the source clears every entry that holds it.
    core->disconnectModulation(82, 23, 2);
    // The input has to be free again, or the refusals below could come from a full input instead
    // of a bad source or destination.
    for (int e = 0; e < 6; ++e)
        EXPECT_EQ(core->connection(82, 2, e), -1);
    // No output, negative and out-of-range sources link nothing.
    EXPECT_EQ(core->connectModulation(11, 82, 2), 1);
    EXPECT_EQ(core->connectModulation(-1, 82, 2), 1);
    EXPECT_EQ(core->connectModulation(42, 82, 2), 1);
    EXPECT_EQ(core->connectModulation(23, 112, 2), 1);
}

TEST_F(Hl70CoreTest, NegativeDestinationRemovesASourceEverywhere)
{
    // Without this link at the start, the -1 checks below would prove nothing.
    ASSERT_EQ(core->connection(0, 4, 0), 31);
    EXPECT_EQ(core->connectModulation(31, -1, 4), 0);
    for (int d : {0, 8, 15, 23, 31, 39, 59, 66})
        EXPECT_EQ(core->connection(d, 4, 0), -1) << d;
    EXPECT_EQ(core->connection(0, 3, 0), 31); // other blocks keep it
}

TEST_F(Hl70CoreTest, NoteOnClampsNoteAndVelocity)
{
    // The zone and patch must exist before the note, which waits in the queue until the render
    // takes it.
    setZone(0, 1, {0});
    plainPatch(0);
    noteOn(10, 127);
    render(44);
    // Mode 1 rotation starts after the stored position: the first note takes block 0 again
    // (one member), note index 0.
    EXPECT_EQ(core->slotNote(0), 21);
    // Velocity is held at 126 before the division by 127, so the highest value is about 0.992.
    EXPECT_FLOAT_EQ(core->slotVelocity(0), 126.0f / 127.0f);
}

TEST_F(Hl70CoreTest, VoiceBlockAssignmentClampsTheZone)
{
    // A zone below 0 acts as zone 0, but one above 3 is not held at 3: it takes the block out of
    // all four zones. A block belongs to one zone at a time, so moving it to 2 empties zone 0.
    record.block = 3;
    record.zone = -2;
    send(83);
    EXPECT_EQ(core->zoneMemberCount(0), 1);
    EXPECT_EQ(core->zoneMember(0, 0), 3);
    record.zone = 2;
    send(83);
    EXPECT_EQ(core->zoneMemberCount(0), 0);
    EXPECT_EQ(core->zoneMemberCount(2), 1);
    record.zone = 7;
    send(83);
    for (int z = 0; z < 4; ++z)
        EXPECT_EQ(core->zoneMemberCount(z), 0) << z;
    // Members stay sorted.
    for (int b : {5, 1, 3})
    {
        record.block = b;
        record.zone = 1;
        send(83);
    }
    EXPECT_EQ(core->zoneMember(1, 0), 1);
    EXPECT_EQ(core->zoneMember(1, 1), 3);
    EXPECT_EQ(core->zoneMember(1, 2), 5);
}

TEST_F(Hl70CoreTest, QueueHoldsAHostBlockOfEvents)
{
    // 128 events between two renders all arrive; key 1 is a note, not "all notes off".
    for (int i = 0; i < 64; ++i)
    {
        noteOn(60 + (i % 8));
        noteOff(60 + (i % 8));
    }
    EXPECT_EQ(core->queuedEvents(), 128);
    EXPECT_EQ(core->droppedEvents(), 0);
    render(44);
    EXPECT_EQ(core->queuedEvents(), 0);
    // A full queue drops the newest and counts it.
    for (int i = 0; i < hl70Core::kQueueSize + 5; ++i)
        noteOn(60);
    // The queue holds one event fewer than kQueueSize, so of kQueueSize + 5 notes 6 are dropped.
    EXPECT_EQ(core->queuedEvents(), hl70Core::kQueueSize - 1);
    EXPECT_EQ(core->droppedEvents(), 6);
}

TEST_F(Hl70CoreTest, SilentWithoutNotesAndAfterReset)
{
    setZone(0, 1, {0});
    plainPatch(0);
    const Stereo quiet = render(4410);
    EXPECT_EQ(audio_analysis::peak(quiet.left), 0.0);
    noteOn(69);
    const Stereo playing = render(4410);
    EXPECT_GT(audio_analysis::rms(playing.left), 0.01);
    // Nothing is rendered between the reset and the checks, so the reset must take effect at once.
    core->resetVoices();
    for (int s = 0; s < 32; ++s)
        EXPECT_EQ(core->slotState(s), hl70Core::kStateFree) << s;
    for (int e = 0; e < 4; ++e)
        EXPECT_EQ(core->envelope(e).getState(0), 73);
}

TEST_F(Hl70CoreTest, CommandsComposeTheLayerPitchFactors)
{
    // The record keeps its fields between commands, so block 2 holds for all of them and the
    // interval is set anew before each command that reads it.
    record.block = 2;
    record.interval = 12; // accord an octave up
    record.width = 2.0f;  // clamped to 0.99
    send(7);
    record.interval = -12; // range an octave down
    send(17);
    record.tune = 1.5f;
    record.interval = 7;
    send(19);
    record.tune = 2.0f;
    send(113);
    const float expected = 2.0f * 0.5f * std::pow(2.0f, 7.0f / 12.0f) * 1.5f * 2.0f;
    // Slots belong to blocks modulo 8, so block 2 owns 2, 10, 18 and 26. The factors multiply to
    // about 4.495.
    for (int s : {2, 10, 18, 26})
        EXPECT_NEAR(core->slotPitchFactor(s, 0), expected, 1e-4f) << s;
    EXPECT_NEAR(core->slotPitchFactor(3, 0), 2.0f, 1e-6f); // general tune only
    // Pan spread per slot of the block.
    record.pan = 0.25f;
    // A pan of 0.25 is stored as 1 - 0.25 = 0.75, and the block's four slots are spread around it
    // by +0.02, +0.01, 0 and -0.01.
    send(67);
    EXPECT_NEAR(core->slotPan(2), 0.77f, 1e-6f);
    EXPECT_NEAR(core->slotPan(10), 0.76f, 1e-6f);
    EXPECT_NEAR(core->slotPan(18), 0.75f, 1e-6f);
    EXPECT_NEAR(core->slotPan(26), 0.74f, 1e-6f);
}

} // namespace hl70_test
