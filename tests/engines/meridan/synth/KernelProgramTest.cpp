// The host-side program mirror, its edit API and the default program, checked against the
// kernel that receives every posted edit.

#include "engines/meridan/synth/KernelProgram.h"
#include "engines/meridan/synth/Meridan6Kernel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace meridan;

namespace
{
// Edits a host-side copy of the program and checks that the kernel, fed only by the messages those
// edits post, ends up with the same records and connections. The fixture initialises the kernel
// first, then the program, and lets the default program arrive before a test begins. Edits change
// the mirror at once but the kernel only after settle, so comparisons with the kernel come after
// it. The stream tests write parts as words and read them back, which again posts messages to the
// kernel.
struct ProgramMirror : ::testing::Test
{
    ProgramMirror()
    {
        kernel.prepare(44100.0, 32);
        EXPECT_EQ(kernel.initialise(), 0);
        program.initialise();
        settle();
    }
    // Lets the kernel execute everything posted so far.
    void settle()
    {
        float l[kBlockLength], r[kBlockLength];
        float* ch[2] = {l, r};
        // Each round runs what the ring holds and then refills it from the waiting messages, so
        // four rounds cover up to four ringfuls. A test posting more than that would compare too
        // early.
        for (int i = 0; i < 4; ++i)
        {
            kernel.processBlock(2, ch, kBlockLength);
            kernel.drainMessages();
        }
    }
    // Counts messages in the ring and those still waiting outside it, so the number stays right
    // when the ring is full. Take differences only while no block is rendered in between.
    int posted() { return kernel.messageRing().pendingCount() + kernel.waitingMessages(); }

    // Every record word the kernel keeps (from word 4) and every connection agree.
    void expectKernelMatchesMirror()
    {
        // The program numbers parts from 1 and uses 0 for the global records, while the kernel
        // numbers parts from 0.
        for (int part = 1; part <= 2; ++part)
        {
            const PartProgram& k = kernel.part(part - 1);
            const ConnectionManager& m = program.connections(part);
            ASSERT_EQ(k.connectionCount(), m.size()) << part;
            for (int i = 0; i < m.size(); ++i)
            {
                EXPECT_EQ(k.manager.entry(i).routing, m.entry(i).routing) << part << ":" << i;
                EXPECT_EQ(k.manager.entry(i).amount, m.entry(i).amount) << part << ":" << i;
                EXPECT_EQ(k.manager.entry(i).curve, m.entry(i).curve) << part << ":" << i;
            }
            for (int slot = 0; slot < kNumPartSlots; ++slot)
            {
                const int16_t* r = program.record(part, slot);
                if (r == nullptr)
                    continue;
                // Word 2 of a record is its length in words, header included. The kernel keeps at
                // most kMaxValues of them, so the comparison stops there.
                const int n = std::min<int>(r[2], ModuleRecord::kMaxValues);
                for (int w = 4; w < n; ++w)
                    EXPECT_EQ(k.records[static_cast<size_t>(slot)].values[static_cast<size_t>(w)],
                              r[w])
                        << "part " << part << " slot " << slot << " word " << w;
            }
        }
        for (int slot : {33, 34, 40})
        {
            const int16_t* r = program.record(0, slot);
            for (int w = 4; w < r[2]; ++w)
                EXPECT_EQ(kernel.globalRecord(slot).values[static_cast<size_t>(w)], r[w])
                    << "slot " << slot << " word " << w;
        }
    }

    // The kernel has to be declared before the program, because members are constructed in that
    // order and the program is built on the kernel.
    Meridan6Kernel kernel;
    MeridanKernelProgram program{kernel};
};
} // namespace

TEST_F(ProgramMirror, DefaultProgramSoundsOnPartZeroOnly)
{
    EXPECT_TRUE(kernel.part(0).built);
    EXPECT_TRUE(kernel.part(0).on);
    EXPECT_FALSE(kernel.part(1).built);
    EXPECT_FALSE(kernel.part(1).on);
    EXPECT_TRUE(kernel.isPartEnabled(0));
    // Part 1 is enabled in the mixer but neither built nor on, so enabling a part does not by
    // itself make it sound.
    EXPECT_TRUE(kernel.isPartEnabled(1));
    EXPECT_FALSE(kernel.isPartEnabled(2));
    EXPECT_EQ(program.getFxType(0), 0);
}

TEST_F(ProgramMirror, DefaultConnectionsAreSortedAndIdenticalInKernel)
{
    for (int part = 1; part <= 2; ++part)
    {
        const ConnectionManager& m = program.connections(part);
        ASSERT_EQ(m.size(), MeridanKernelProgram::kDefaultConnections);
        // Neighbours may share a key, as several sources can feed one input, hence less-or-equal.
        for (int i = 1; i < m.size(); ++i)
            EXPECT_LE(m.entry(i - 1).sortKey(), m.entry(i).sortKey()) << i;
        // The gate-to-keyboard connection sorts first.
        EXPECT_EQ(m.entry(0).moduleB(), 0);
        EXPECT_EQ(m.entry(0).moduleA(), 1);
    }
    expectKernelMatchesMirror();
    // The kernel counts the links from the list it loaded: the gate feeds the keyboard
    // and both envelopes; the amplifier has three inputs.
    EXPECT_EQ(kernel.part(0).records[0].header.connectionsOut, 3);
    EXPECT_EQ(kernel.part(0).records[8].header.connectionsIn, 3);
    // The voice-assignment record reached the kernel whole (word 3 included).
    EXPECT_EQ(kernel.part(0).voiceAssign.polyphony, 8);
    EXPECT_EQ(kernel.part(0).voiceAssign.voicesPerNote(), 1);
}

TEST_F(ProgramMirror, EditSequenceKeepsKernelAndMirrorIdentical)
{
    // The connection at index 0 (gate to keyboard) is removed and added back: both edits
    // reach the kernel.
    EXPECT_EQ(program.removeConnection(1, 0, 0, 0, 1, 0), 0);
    EXPECT_EQ(program.addConnection(1, 1, 0, 0, 0, 0, 16384, 0), 0);
    EXPECT_GE(program.addConnection(1, 5, 1, 23, 0, 0, 8000, 3), 1);
    EXPECT_GE(program.setConnectionAmount(1, 8, 4, 6, 0, 0, 12000), 0);
    EXPECT_GE(program.replaceConnection(1, 29, 0, 30, 0, 0, 8, 2, 0, 1), 0);
    EXPECT_GE(program.removeConnection(1, 26, 1, 0, 2, 4), 0);
    program.setParameterFloat(1, 5, 7, 0.25f);
    program.setParameter(-1, 2, 1, 9, 1234);
    program.setPlayMode(0, 2);
    program.setBalance(0.3f);
    program.setKeyMode(MeridanKernelProgram::dual);
    // All edits settle together, so their order in the queue matters as much as their content.
    settle();
    expectKernelMatchesMirror();
    EXPECT_TRUE(kernel.part(1).built);
    EXPECT_TRUE(kernel.part(1).on);
}

TEST_F(ProgramMirror, EditsThatChangeNothingPostNothing)
{
    const int before = posted();
    // Adding a connection that already exists with the same amount returns its index but posts
    // nothing. The two calls after it find no match and return -1.
    EXPECT_EQ(program.addConnection(1, 1, 0, 0, 0, 0, 16384, 0), 0); // already there
    EXPECT_EQ(program.setConnectionAmount(1, 9, 4, 2, 0, 0, 100), -1);
    EXPECT_EQ(program.removeConnection(1, 9, 0, 0, 2, 4), -1);
    EXPECT_EQ(posted(), before);
}

TEST_F(ProgramMirror, PlayModesWriteTheVoiceAssignRecord)
{
    struct Case
    {
        int mode;
        int16_t assign, perNote, polyphony;
    };
    for (const Case c : {Case{1, 6, 1, 1}, Case{0, 0, 1, 32}, Case{2, 1, 2, 32}, Case{3, 0, 1, 32},
                         Case{4, 1, 1, 32}})
    {
        // setPlayMode counts parts from 0, so part 0 here is the record that record() finds under
        // part 1.
        program.setPlayMode(0, c.mode);
        const int16_t* r = program.record(1, 27);
        // Word 3 holds the assign mode, word 15 the voices per note and word 17 the polyphony.
        // Mode 2, for example, gives 1, 2 and 32.
        EXPECT_EQ(r[3], c.assign) << c.mode;
        EXPECT_EQ(r[15], c.perNote) << c.mode;
        EXPECT_EQ(r[17], c.polyphony) << c.mode;
    }
    settle();
    // The modes were posted one after another without settling, so the kernel shows the last one,
    // mode 4, with assign mode 1.
    EXPECT_EQ(kernel.part(0).voiceAssign.assignMode(), 1);
}

TEST_F(ProgramMirror, KeyModesSetKeyRanges)
{
    program.setKeyMode(MeridanKernelProgram::split);
    // The pointer is read again after the next mode change, which relies on the mixer record being
    // rewritten in place.
    const int16_t* mixer = program.record(0, 33);
    // Each part's key range takes two words, the second part's ten words after the first's. Split
    // gives 60 to 127 and 0 to 59, so the ranges meet without sharing a key.
    EXPECT_EQ(mixer[15], 60);
    EXPECT_EQ(mixer[16], 127);
    EXPECT_EQ(mixer[25], 0);
    EXPECT_EQ(mixer[26], 59);
    settle();
    EXPECT_EQ(kernel.part(0).lowKey, 60);
    EXPECT_EQ(kernel.part(1).highKey, 59);
    program.setKeyMode(MeridanKernelProgram::whole);
    EXPECT_EQ(mixer[15], 0);
    EXPECT_EQ(mixer[16], 127);
}

TEST_F(ProgramMirror, BalanceSetsPartLevels)
{
    struct Case
    {
        float x;
        int16_t upper, lower;
    };
    // Each side is at full level up to the middle and fades only beyond it. At 0.25 the upper part
    // gets 2 * 0.25 * 16384 = 8192, while the lower stays at 16384.
    for (const Case c : {Case{0.0f, 0, 16384}, Case{0.25f, 8192, 16384}, Case{0.5f, 16384, 16384},
                         Case{1.0f, 16384, 0}})
    {
        program.setBalance(c.x);
        EXPECT_EQ(program.record(0, 34)[7], c.upper) << c.x;
        EXPECT_EQ(program.record(0, 34)[11], c.lower) << c.x;
    }
}

TEST_F(ProgramMirror, ResettingTheKeyboardRecordRestoresKindDefaults)
{
    const int16_t* r = program.record(1, 1);
    EXPECT_EQ(r[7], 3440); // part default
    // Changes a parameter first, so that the reset has an edit to undo as well as the part
    // defaults.
    program.setParameter(-1, 1, 1, 32, 0);
    program.resetPartRecord(1, 1);
    const int16_t expected[] = {4080, 1365, 0, 8192, 8192, 16384, 0, 8192, 8192, 16384};
    for (int w = 29; w <= 38; ++w)
        EXPECT_EQ(r[w], expected[w - 29]) << w;
    // Words 7 to 9 fall to 0, including the 3440 seen in word 7 above: the reset goes back to the
    // defaults of the kind, not to those of the default program.
    for (int w = 7; w <= 9; ++w)
        EXPECT_EQ(r[w], 0) << w;
    EXPECT_EQ(r[3], 8);
}

TEST_F(ProgramMirror, EffectTypesRebuildTheSlotRecord)
{
    for (int type = 4; type >= 0; --type)
    {
        // Effect 1 lives in slot 36 and effect 0 in slot 35, with the type in word 7. Counting
        // down to 0 also covers the change back to no type number above zero.
        program.setFxType(1, type);
        EXPECT_EQ(program.getFxType(1), type);
        EXPECT_EQ(program.record(0, 36)[7], type);
    }
    program.setFxType(0, 2);
    EXPECT_EQ(program.record(0, 35)[10 + 7], 11468);
    EXPECT_EQ(program.record(0, 35)[12], 21);
}

TEST(MeridanPresetChunk, LongRecordTakesTheWideFormAndEndsExactly)
{
    Meridan6Kernel kernel;
    kernel.prepare(44100.0, 32);
    ASSERT_EQ(kernel.initialise(), 0);
    std::vector<int16_t> record(417, 0);
    record[0] = 0x201;
    record[1] = commandWord(41, 0);
    record[2] = 417;
    record[4] = 55;
    // Words that would be commands were the block cut at a byte's length.
    for (size_t i = 250; i < record.size(); ++i)
        record[i] = commandWord(1, Opcode::partOn);
    // No length is passed, so the message takes it from word 2 of the record. In the wide form it
    // is one word longer than the record, 418 for 417.
    KernelMessagePresetChunk chunk(1, 24, record.data());
    EXPECT_EQ(chunk.length(), 418);
    std::vector<int16_t> words(chunk.words(), chunk.words() + chunk.length());
    // This command addresses part(1), while those inside the record address part(0), so the two
    // flags checked below tell a real command from record data run by mistake.
    words.push_back(commandWord(2, Opcode::partOn));
    words.push_back(0);
    EXPECT_EQ(kernel.executeCommands(words.data(), static_cast<int>(words.size())), 0);
    EXPECT_EQ(kernel.part(0).records[24].values[4], 55);
    EXPECT_FALSE(kernel.part(0).on); // no word of the record ran as a command
    EXPECT_TRUE(kernel.part(1).on);  // the command after the block did
}

namespace
{
// Keeps a stream in memory for writing and reading. Writes append at the end and reads move their
// own position forward, so a freshly written stream can be read without rewinding, but only once.
struct WordBuffer : RecordWriter, RecordReader
{
    std::vector<int16_t> words;
    size_t at = 0;
    int failAt = -1; // a read at this index fails
    void writeWord(int16_t w) override { words.push_back(w); }
    bool atEnd() const override { return at >= words.size(); }
    int readWord(int16_t& w) override
    {
        // A failed read leaves both the position and the caller's word unchanged.
        if (at >= words.size() || static_cast<int>(at) == failAt)
            return -5;
        w = words[at++];
        return 0;
    }
    int skipBytes(int n) override
    {
        // The count is in bytes and words are two bytes wide. Skipping past the end still moves
        // the position, which atEnd then treats as the end.
        at += static_cast<size_t>(n / 2);
        return at <= words.size() ? 0 : -5;
    }
};
} // namespace

TEST_F(ProgramMirror, PartStreamReadIntoTheOtherPartGivesIdenticalRecords)
{
    // Gives part 2 a different value beforehand, so the records match only if the load overwrites
    // it.
    program.setParameter(-1, 2, 1, 9, 4321);
    program.addConnection(1, 5, 1, 23, 0, 0, 8000, 3);
    program.setPlayMode(0, 2);
    WordBuffer stream;
    program.writePart(stream, 1);
    ASSERT_EQ(program.readPart(2, stream), 0);
    settle();
    for (int slot = 0; slot < kNumPartSlots; ++slot)
    {
        const int16_t* a = program.record(1, slot);
        const int16_t* b = program.record(2, slot);
        if (a == nullptr)
            continue;
        // Compares from word 3, because the words before it are identification and length.
        for (int w = 3; w < a[2]; ++w)
            EXPECT_EQ(a[w], b[w]) << slot << ":" << w;
    }
    const ConnectionManager& a = program.connections(1);
    const ConnectionManager& b = program.connections(2);
    ASSERT_EQ(a.size(), b.size());
    for (int i = 0; i < a.size(); ++i)
        EXPECT_EQ(a.entry(i).routing, b.entry(i).routing) << i;
    expectKernelMatchesMirror();
    EXPECT_TRUE(kernel.part(1).built);
}

TEST_F(ProgramMirror, StreamEdgeCases)
{
    // An empty stream stops the part and builds it again from what the kernel holds.
    WordBuffer empty;
    EXPECT_EQ(program.readPart(1, empty), 0);
    settle();
    EXPECT_TRUE(kernel.part(0).built);
    EXPECT_EQ(kernel.part(0).connectionCount(), 45);

    // A list record without connections keeps the list; a bare record is still sent.
    WordBuffer bare;
    // Two records of length 3, which is the header alone: a connection list and a gate.
    for (int16_t w : {int16_t{0x101}, commandWord(Kind::connectionList, 0), int16_t{3},
                      int16_t{0x200}, commandWord(Kind::gate, 0), int16_t{3}})
        bare.words.push_back(w);
    const int before = posted();
    EXPECT_EQ(program.readPart(1, bare), 0);
    // Nothing is rendered since the count was taken, so the difference is exactly what the load
    // posted. The empty list record adds no message.
    EXPECT_EQ(posted() - before, 3); // stop, the bare gate record, build
    settle();
    EXPECT_EQ(program.connections(1).size(), 45);
    EXPECT_EQ(kernel.part(0).connectionCount(), 45);

    // A read error stops the load: no build follows.
    WordBuffer broken;
    program.writePart(broken, 1);
    broken.failAt = 10;
    // The reader's own error code is passed through. The part was already stopped when the read
    // failed, so it stays unbuilt until a later load succeeds.
    EXPECT_EQ(program.readPart(1, broken), -5);
    settle();
    EXPECT_FALSE(kernel.part(0).built);
}

TEST_F(ProgramMirror, MultiStreamRebuildsEnabledParts)
{
    WordBuffer stream;
    program.writeMultiModules(stream);
    EXPECT_EQ(stream.words.size(), 47u + 29u + 3u * 40u + 15u);
    // Part 0 selects the global records. Part(1) was not built by the default program, so finding
    // it built afterwards shows that the load itself triggered the rebuild.
    EXPECT_EQ(program.readPart(0, stream), 0);
    settle();
    EXPECT_TRUE(kernel.part(0).built);
    EXPECT_TRUE(kernel.part(1).built); // enabled in the part-mixer record
    EXPECT_FALSE(kernel.part(2).built);
}
