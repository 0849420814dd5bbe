// Engine F's state chunk: its layout, a save and restore into a fresh filter, damaged and
// impossible chunks, the filter state record's slots, a state manager taking over, and the
// chunk opcodes of the engine object.

#include "engines/meridan/plugin/StateChunk.h"
#include "engines/meridan/plugin/Meridan6Lib.h"
#include "tests/engines/meridan/plugin/ChunkTestSupport.h"
#include "tests/support/AudioAnalysis.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace meridan;
using namespace chunk_test;

namespace
{
// Every exchange with the filter goes through onMessageThread, and states travel as plain byte
// copies. A test can therefore cut or patch a saved state without touching the filter that wrote
// it.
class StateChunk : public FilterFixture
{
protected:
    Bytes save(MeridanAudioFilter& f)
    {
        juce::MemoryBlock block;
        onMessageThread([&] { f.getStateInformation(block); });
        return bytesOf(block);
    }
    // Whatever the filter prints while restoring is captured and dropped. GoogleTest allows one
    // stdout capture at a time, so this helper must not be called while another capture is open.
    void restore(MeridanAudioFilter& f, const Bytes& b)
    {
        onMessageThread(
            [&]
            {
                testing::internal::CaptureStdout();
                f.setStateInformation(b.data(), static_cast<int32_t>(b.size()));
                testing::internal::GetCapturedStdout();
            });
    }
    void set(MeridanAudioFilter& f, int index, float value)
    {
        onMessageThread([&] { f.setParameter(index, value); });
    }
    // An edited sound: both parts, connections, the globals, and split key mode (its split
    // key is kept only there).
    void edit(MeridanAudioFilter& f)
    {
        // The pairs are applied in table order. All indexes lie below 1010, the range that
        // SaveAndRestoreGiveTheSameSound compares, and 1009 is the last one in it.
        const std::pair<int, float> edits[] = {
            {12, 0.3f},  {13, 0.55f},  {17, 0.6f},   {104, 0.7f},  {213, 0.8f},
            {441, 0.9f}, {802, 0.1f},  {184, 0.4f},  {185, 0.35f}, {972, 0.3f},
            {971, 0.9f}, {1009, 0.2f}, {248, 0.45f}, {596, 0.25f}, {957, 0.6f}};
        for (const auto& [index, value] : edits)
            set(f, index, value);
    }
    // Builds a chunk that ends after its four-byte word. Restoring it sets the word and leaves the
    // programs as they were, which the damaged-state cases check as "the state word alone".
    static Bytes stateWord(uint32_t word)
    {
        Bytes b;
        putInt(b, word);
        return b;
    }
    // Offsets of the three records' parts in a state the filter wrote.
    struct Layout
    {
        size_t stream[3]; // each record's chunk stream (after its identifier)
        size_t slots[3];  // each record's slot count
    };
    // Walks the bytes once. It starts at 4, behind the state word, skips a zero-terminated
    // identifier, lets listChunks move the position past the stream, and then steps over the slot
    // count. With an empty identifier the byte at 4 is the zero, so the first stream starts at 5.
    // The step of 4 holds only while the count is 0, because slots would follow it otherwise.
    static Layout layoutOf(const Bytes& b)
    {
        Layout l{};
        size_t at = 4;
        for (int r = 0; r < 3; ++r)
        {
            while (b.at(at) != 0) // the preset's identifier
                ++at;
            l.stream[r] = at + 1;
            listChunks(b, l.stream[r], &at);
            l.slots[r] = at;
            at += 4;
        }
        // Three records must use up the state exactly. Slots behind a count, or any trailing
        // bytes, would make this fail.
        EXPECT_EQ(at, b.size());
        return l;
    }
};
} // namespace

TEST_F(StateChunk, LayoutIsTheStateWordThenMultiLowerAndUpperRecords)
{
    auto& f = keep(makeFilter());
    // The four bytes of the word all differ, so one that is lost or moved between restore and save
    // shows up.
    restore(f, stateWord(0x11223344u));
    const Bytes b = save(f);
    ASSERT_GT(b.size(), 4u);
    EXPECT_EQ(getInt(b, 0), 0x11223344u);
    const Layout l = layoutOf(b);
    const uint32_t bodies[3] = {kMult, kProg, kProg};
    for (int r = 0; r < 3; ++r)
    {
        const auto chunks = listChunks(b, l.stream[r]);
        // This has to be an ASSERT, because the next lines index the list up to 3.
        ASSERT_EQ(chunks.size(), 4u) << r;
        EXPECT_EQ(chunks[1].tag, bodies[r]) << r;
        EXPECT_EQ(chunks[3].tag, kEnd) << r;
        // No state manager is set in this test, so the filter writes its records without slots.
        EXPECT_EQ(getInt(b, l.slots[r]), 0u) << "no slots";
    }
    // The lower record is the lower program: its list names the lower part's values.
    const auto lower = listChunks(b, l.stream[1]);
    const auto upper = listChunks(b, l.stream[2]);
    juce::MemoryOutputStream lowerStream, upperStream;
    onMessageThread(
        [&]
        {
            f.getLowerChunk().write(lowerStream);
            f.getUpperChunk().write(upperStream);
        });
    // The range runs from behind the identifier up to, but not including, the slot count. Those
    // two belong to the record; what lies between must be byte for byte what the part's own chunk
    // writes.
    EXPECT_EQ(Bytes(b.begin() + static_cast<long>(l.stream[1]),
                    b.begin() + static_cast<long>(l.slots[1])),
              bytesOf(lowerStream));
    EXPECT_EQ(Bytes(b.begin() + static_cast<long>(l.stream[2]),
                    b.begin() + static_cast<long>(l.slots[2])),
              bytesOf(upperStream));
}

TEST_F(StateChunk, SaveAndRestoreGiveTheSameSound)
{
    auto& a = keep(makeFilter());
    restore(a, stateWord(7));
    edit(a);
    const Bytes saved = save(a);

    auto& b = keep(makeFilter());
    // A fresh filter must differ from the edited one, or the comparisons below would pass even if
    // the restore did nothing.
    ASSERT_NE(programWords(*b.getProgram(), 1), programWords(*a.getProgram(), 1));
    restore(b, saved);
    EXPECT_EQ(b.getStateWord(), 7);
    for (int target = 0; target <= 2; ++target)
        EXPECT_EQ(programWords(*b.getProgram(), target), programWords(*a.getProgram(), target))
            << "target " << target;
    EXPECT_EQ(b.getProgram()->getKeyMode(), a.getProgram()->getKeyMode());
    EXPECT_EQ(b.getProgram()->getSplitKey(), a.getProgram()->getSplitKey());
    EXPECT_EQ(b.getProgram()->getPolyphony(), a.getProgram()->getPolyphony());
    EXPECT_EQ(b.getProgram()->getBalance(), a.getProgram()->getBalance());
    onMessageThread(
        [&]
        {
            for (int i = 0; i < 1010; ++i)
                EXPECT_EQ(b.getParameters()->getValue(i), a.getParameters()->getValue(i)) << i;
        });
    // Restored values are the mappers' readings (a stepped value its step's middle), so a
    // second round changes no byte.
    const Bytes again = save(b);
    auto& c = keep(makeFilter());
    restore(c, again);
    EXPECT_EQ(save(c), again);
}

// Each case restores a broken state into a fresh filter and checks three things: which records
// were taken over, that the messages posted stay bounded, and that the filter still renders a
// note.
TEST_F(StateChunk, DamagedOrImpossibleStatesAreRejectedSafely)
{
    auto& a = keep(makeFilter());
    edit(a);
    const Bytes saved = save(a);
    const Layout l = layoutOf(saved);

    struct Case
    {
        const char* name;
        Bytes bytes;
        // Whether target 0 and target 2 of the restored filter must equal the saved sound. Target
        // 2 follows the lower record.
        bool multiApplied, lowerApplied;
    };
    auto cut = [&](size_t n) { return Bytes(saved.begin(), saved.begin() + static_cast<long>(n)); };
    // Overwrites four bytes, low byte first, and keeps the size. The value 0x7FFFFFFF becomes FF
    // FF FF 7F.
    auto patched = [&](size_t at, uint32_t v)
    {
        Bytes b = saved;
        for (int i = 0; i < 4; ++i)
            b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
        return b;
    };
    const size_t lowerProg = listChunks(saved, l.stream[1])[1].offset;
    // Records are read in order, and each takes effect once its own stream is complete. A cut at
    // slots[0] leaves the multi's stream whole, so the multi applies and the lower part does not.
    // An impossible slot count also ends the reading there, because the next record's start can't
    // be found. The cut at slots[2] + 2 leaves two of the last count's four bytes, by which time
    // the lower part is already in place.
    const Case cases[] = {
        {"the state word alone", cut(4), false, false},
        {"cut inside the multi's stream", cut(l.stream[0] + 50), false, false},
        {"cut before the multi's slot count", cut(l.slots[0]), true, false},
        {"cut inside the lower stream", cut(lowerProg + 40), true, false},
        {"cut before the last slot count", cut(l.slots[2] + 2), true, true},
        {"multi slot count of 2^31 - 1", patched(l.slots[0], 0x7FFFFFFFu), true, false},
        {"negative slot count", patched(l.slots[0], 0x80000000u), true, false},
        {"lower part record of 2 GB", patched(lowerProg + 8, 0x7FFFFFFFu), true, false},
    };
    for (const Case& c : cases)
    {
        auto& b = keep(makeFilter());
        // A fresh filter may already have messages queued, so only the growth over this number is
        // judged.
        const int postedBefore =
            b.getKernel()->messageRing().pendingCount() + b.getKernel()->waitingMessages();
        // A refused multi must leave target 0 exactly as it was. Merely differing from the saved
        // sound would also be true of a half-written program.
        const auto fresh0 = programWords(*b.getProgram(), 0);
        restore(b, c.bytes);
        EXPECT_EQ(programWords(*b.getProgram(), 0) == programWords(*a.getProgram(), 0),
                  c.multiApplied)
            << c.name;
        if (!c.multiApplied)
        {
            EXPECT_EQ(programWords(*b.getProgram(), 0), fresh0) << c.name;
        }
        EXPECT_EQ(programWords(*b.getProgram(), 2) == programWords(*a.getProgram(), 2),
                  c.lowerApplied)
            << c.name;
        // What a restore posts is bounded by what the chunk holds, not by its counts.
        EXPECT_LT(b.getKernel()->messageRing().pendingCount() + b.getKernel()->waitingMessages() -
                      postedBefore,
                  2000)
            << c.name;
        // Renders one block of 128 samples with a note on, no input channels and two outputs, to
        // show that the engine still runs on whatever the restore left behind.
        juce::AudioSampleBuffer out(2, 128), in(0, 128);
        juce::MidiBuffer midi;
        midi.addEvent(juce::MidiMessage::noteOn(1, 64, 0.9f), 0);
        b.processBlock(in, out, false, midi);
        EXPECT_TRUE(audio_analysis::allFinite({out.getReadPointer(0), out.getReadPointer(0) + 128}))
            << c.name;
    }
}

TEST(FilterStateRecord, SlotsRoundTripAndImpossibleCountsAreRefused)
{
    // The numbers 0, 3 and 7 have gaps, so a slot's number must be stored and can't be taken from
    // its position. The last slot covers an empty key with no values.
    const std::vector<StateSlot> slots = {
        {0, "Type", {"Bass", "Lead"}}, {3, "Characteristics", {"Dark"}}, {7, "", {}}};
    juce::MemoryOutputStream out;
    FilterStateRecord::writeSlots(out, slots);
    const Bytes good = bytesOf(out);
    {
        // The layout spelled out by hand: the slot count, then for each slot its number, key,
        // value count and values. Only the bytes up to the end of the first slot are compared.
        Bytes expected;
        putInt(expected, 3);
        putInt(expected, 0);
        putText(expected, "Type");
        putInt(expected, 2);
        putText(expected, "Bass");
        putText(expected, "Lead");
        EXPECT_EQ(Bytes(good.begin(), good.begin() + static_cast<long>(expected.size())), expected);
    }
    struct Case
    {
        const char* name;
        Bytes bytes;
        bool ok;
        size_t slots;
        juce::int64 position; // where reading stopped; -1: not checked
    };
    // A count followed by filler, so that the bytes available are known and only the count decides
    // the outcome.
    auto withCount = [](uint32_t n, size_t extra)
    {
        Bytes b;
        putInt(b, n);
        b.resize(b.size() + extra, 'x');
        return b;
    };
    Bytes manyValues;
    putInt(manyValues, 1);
    putInt(manyValues, 2);
    putText(manyValues, "Type");
    putInt(manyValues, 0x7FFFFFFFu);
    putText(manyValues, "Bass");
    // A count is checked against the bytes left before any slot is read, hence position 4. The
    // smallest slot takes 9 bytes: 4 for the number, 1 for an empty key's zero and 4 for the value
    // count. Twelve slots need 108 bytes and don't fit in 100. The cut at 40 falls in the second
    // key, since the first slot ends at 27; reading fails, but the slot already read stays in the
    // list.
    const Case cases[] = {
        {"written slots", good, true, 3, static_cast<juce::int64>(good.size())},
        {"slot count 0", withCount(0, 0), true, 0, 4},
        {"2^31 - 1 slots in 100 bytes", withCount(0x7FFFFFFFu, 100), false, 0, 4},
        {"12 slots in 100 bytes", withCount(12, 100), false, 0, 4},
        {"negative count", withCount(0xFFFFFFFFu, 100), false, 0, 4},
        {"2^31 - 1 values", manyValues, false, 0, -1},
        {"cut in the second slot", Bytes(good.begin(), good.begin() + 40), false, 1, -1},
        {"no count at all", {}, false, 0, 0},
    };
    for (const Case& c : cases)
    {
        // The last argument tells JUCE not to copy the data, so the case's bytes must outlive the
        // stream.
        juce::MemoryInputStream in(c.bytes.data(), c.bytes.size(), false);
        std::vector<StateSlot> read;
        EXPECT_EQ(FilterStateRecord::readSlots(in, read), c.ok) << c.name;
        EXPECT_EQ(read.size(), c.slots) << c.name;
        if (c.position >= 0)
        {
            EXPECT_EQ(in.getPosition(), c.position) << c.name;
        }
        // The name is compared as a std::string, because comparing two char pointers would compare
        // addresses.
        if (c.name == std::string("written slots"))
            for (size_t i = 0; i < slots.size(); ++i)
            {
                EXPECT_EQ(read[i].number, slots[i].number);
                EXPECT_EQ(read[i].key, slots[i].key);
                EXPECT_EQ(read[i].values, slots[i].values);
            }
    }
}

namespace
{
// A state manager of the preset managers' kind: records what reaches it.
struct ManagerStandIn : VelmoraStateManager
{
    // Points at a chunk that the filter owns, and must be set before the manager is asked to save
    // or restore.
    VelmoraPresetChunkInterface* handler = nullptr;
    juce::String selected;
    std::vector<StateSlot> slots;
    void saveState(juce::OutputStream& s) override
    {
        FilterStateRecord::write(s, "M_42", handler, {{1, "Mode", {"Dual"}}});
    }
    // The identifier arrives through the callback, the sound goes straight into the handler, and
    // the slots land in the member where the test can look at them.
    void restoreState(juce::InputStream& s) override
    {
        FilterStateRecord::read(
            s, [this](const juce::String& id) { selected = id; }, handler, slots);
    }
};
} // namespace

TEST_F(StateChunk, AStateManagerWritesAndReadsItsRecordAfterTheStateWord)
{
    auto& a = keep(makeFilter());
    ManagerStandIn manager;
    manager.handler = &a.getMultiChunk();
    onMessageThread([&] { a.setStateManager(&manager); });
    set(a, 184, 0.3f);
    const Bytes b = save(a);
    EXPECT_EQ(getInt(b, 0), 0u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + 4)), "M_42");
    set(a, 184, 0.9f);
    // The parameter was moved from 0.3 to 0.9 after the save, so a restore that did nothing would
    // fail the check below.
    restore(a, b);
    EXPECT_EQ(manager.selected, "M_42");
    ASSERT_EQ(manager.slots.size(), 1u);
    EXPECT_EQ(manager.slots[0].values, juce::StringArray("Dual"));
    // Allows for one step of 1/16384, as the value comes back from its stored form and not as the
    // original float.
    EXPECT_NEAR(a.getParameter(184), 0.3f, 1.0f / 16384.0f);
    // The manager is a local of this test while the filter is held by the fixture, so the filter
    // has to let go of it before the scope ends.
    onMessageThread([&] { a.setStateManager(nullptr); });
}

namespace
{
// Answers the version query with 2400, which stands for VST 2.4, and every other request with 0.
VstIntPtr versionOnlyHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}
} // namespace

TEST(MeridanEngineChunk, GetAndSetChunkThroughTheEngineObject)
{
    // The environment is created first so that it is in place when the folder is looked up, and
    // destroyed last.
    ScopedTestEnvironment env;
    VelmoraFindFolder folder("Meridan-6");
    Meridan6Lib engine(&versionOnlyHost, folder);
    ASSERT_TRUE(engine.isUsable());
    engine.setParameter(12, 0.3f);
    engine.setParameter(1009, 0.2f);
    void* data = nullptr;
    const auto size = engine.dispatcher(effGetChunk, 0, 0, &data, 0.0f);
    ASSERT_GT(size, 4);
    ASSERT_NE(data, nullptr);
    // effGetChunk hands out a pointer to memory the plug-in owns and returns its size. The bytes
    // are copied here because the engine is changed before they are given back.
    const Bytes chunk(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    engine.setParameter(12, 0.9f);
    engine.setParameter(1009, 0.9f);
    testing::internal::CaptureStdout();
    // For effSetChunk the size travels in the value argument and the data in the pointer. The
    // const_cast is needed only because the dispatcher takes a void pointer.
    engine.dispatcher(effSetChunk, 0, static_cast<VstIntPtr>(chunk.size()),
                      const_cast<uint8_t*>(chunk.data()), 0.0f);
    testing::internal::GetCapturedStdout();
    EXPECT_NEAR(engine.getParameter(12), 0.3f, 1.0f / 16384.0f);
    EXPECT_NEAR(engine.getParameter(1009), 0.2f, 1e-6f);
    engine.dispatcher(effClose, 0, 0, nullptr, 0.0f);
}
