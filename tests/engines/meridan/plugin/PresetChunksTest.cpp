// Engine F's chunk stream: the framing bytes, the reader's handling of garbage, truncation
// and impossible lengths, the word streams, the program and multi stream layouts, reading
// a stream into either part, 'end ', and the host reports after a load.

#include "engines/meridan/plugin/PresetChunks.h"
#include "engines/meridan/plugin/MeridanChunks.h"
#include "tests/engines/meridan/plugin/ChunkTestSupport.h"
#include "tests/support/AudioAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace meridan;
using namespace chunk_test;

namespace
{
// Twelve bytes: "version" with its closing zero takes 8, the number 4. The offsets in the damage
// tests build on this size.
Bytes infoPayload(uint32_t version = 2)
{
    Bytes b;
    putText(b, "version");
    putInt(b, version);
    return b;
}

// A source whose length is unknown, as a decompressing stream's is; it remembers the
// largest read it was asked for.
class UnknownLengthStream final : public juce::InputStream
{
public:
    // The inner stream reads the caller's bytes in place, so they must outlive this object.
    explicit UnknownLengthStream(const Bytes& b)
        : inner(b.data(), b.size(), false)
    {
    }
    juce::int64 getTotalLength() override { return -1; }
    bool isExhausted() override { return inner.isExhausted(); }
    int read(void* dest, int n) override
    {
        // Notes the size asked for, not the size delivered, since a reader that trusts a false
        // length gives itself away by its request.
        largestRead = std::max(largestRead, n);
        return inner.read(dest, n);
    }
    juce::int64 getPosition() override { return inner.getPosition(); }
    bool setPosition(juce::int64 p) override { return inner.setPosition(p); }
    int largestRead = 0;

private:
    juce::MemoryInputStream inner;
};

// `tags` and `sizes` run in parallel, one entry for each chunk that was read whole.
struct ReadResult
{
    std::vector<uint32_t> tags;
    std::vector<size_t> sizes;
    int diagnostics = 0;
};

// Reads until the first result other than ok, so a clean end and a failure look the same here; the
// tests tell them apart by the chunks collected and by the diagnostics counted.
ReadResult readAll(const Bytes& bytes)
{
    ReadResult r;
    juce::MemoryInputStream in(bytes.data(), bytes.size(), false);
    ChunksReader reader(in);
    juce::MemoryBlock block;
    int32_t tag = 0;
    // The reader reports rejected words on stdout. The capture must span the whole loop and be
    // closed before returning, as a second capture cannot start while one is open.
    testing::internal::CaptureStdout();
    while (reader.readChunk(tag, block) == ChunksReader::ok)
    {
        r.tags.push_back(static_cast<uint32_t>(tag));
        r.sizes.push_back(block.getSize());
    }
    const std::string out = testing::internal::GetCapturedStdout();
    for (size_t at = out.find("Chunk Reader : not a chunk "); at != std::string::npos;
         at = out.find("Chunk Reader : not a chunk ", at + 1))
        ++r.diagnostics;
    return r;
}
} // namespace

TEST(ChunkStreamFraming, WriterBytesAreExact)
{
    juce::MemoryOutputStream out;
    ChunksWriter writer(out);
    writer.payload().writeString("version");
    writer.payload().writeInt(2);
    ASSERT_TRUE(writer.writeChunk(ChunkTag::info));
    // Without this the 'end ' chunk below would carry the version text again instead of a length
    // of 0.
    EXPECT_EQ(writer.payload().getDataSize(), 0u) << "the payload is emptied";
    ASSERT_TRUE(writer.writeChunk(ChunkTag::end));
    // Numbers are stored low byte first: the magic 0x6163686B appears as 6B 68 63 61, and the
    // length 12 as 0C 00 00 00. The length counts the payload alone, not the 12 header bytes.
    const Bytes expected = {0x6B, 0x68, 0x63, 0x61, 0x6F, 0x66, 0x6E, 0x69, 0x0C, 0x00, 0x00, 0x00,
                            'v',  'e',  'r',  's',  'i',  'o',  'n',  0x00, 0x02, 0x00, 0x00, 0x00,
                            0x6B, 0x68, 0x63, 0x61, 0x20, 0x64, 0x6E, 0x65, 0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(bytesOf(out), expected);
}

TEST(ChunkStreamFraming, ReaderSkipsGarbageAndRefusesImpossibleLengths)
{
    struct Case
    {
        const char* name;
        Bytes bytes;
        std::vector<uint32_t> tags;
        std::vector<size_t> sizes;
        int diagnostics;
    };
    Bytes valid;
    putChunk(valid, kInfo, infoPayload());
    putChunk(valid, kEnd, {});

    Bytes garbage;
    // The third word differs from the magic by one in its lowest byte, so a near match has to be
    // refused too. Each of the three words costs one diagnostic.
    for (uint32_t g : {0xDEADBEEFu, 0u, 0x6163686Cu})
        putInt(garbage, g);
    garbage.insert(garbage.end(), valid.begin(), valid.end());

    // Two stray bytes and the 24 bytes of the info chunk make 26: six whole words, none of them
    // the magic, and two bytes left over. The reader moves on by words, not by bytes, so it does
    // not find the shifted chunk and reports six times.
    Bytes misaligned = {0xAA, 0xBB};
    for (size_t i = 0; i < 24; ++i)
        misaligned.push_back(valid[i]);

    Bytes truncated;
    putChunk(truncated, kInfo, infoPayload());
    // Leaves 17 of 24 bytes: the full header and 5 of the 12 payload bytes it announces.
    truncated.resize(truncated.size() - 7);

    // The announced length and the bytes really present are chosen separately, so a header can
    // promise more than follows.
    auto header = [](uint32_t length, size_t extra)
    {
        Bytes b;
        putInt(b, 0x6163686Bu);
        putInt(b, kProg);
        putInt(b, length);
        b.resize(b.size() + extra, 0x55);
        return b;
    };
    // The magic is complete but the tag stops after three bytes. As the magic matched, no
    // diagnostic is expected.
    Bytes cutHeader = {0x6B, 0x68, 0x63, 0x61, 0x67, 0x6F, 0x72};

    Bytes afterGood;
    // This chunk must still be delivered although the one after it cannot be; a failure does not
    // take back earlier chunks.
    putChunk(afterGood, kCach, Bytes(5, 1));
    const Bytes oversized = header(0x7FFFFFFFu, 64);
    afterGood.insert(afterGood.end(), oversized.begin(), oversized.end());

    // Diagnostics count words refused as magic, which is why the cases with a bad length or a cut
    // expect 0. A length of 0x80000000 is negative as a signed number, while a length of 0 is
    // valid and gives an empty block.
    const Case cases[] = {
        {"two chunks", valid, {kInfo, kEnd}, {12, 0}, 0},
        {"garbage words skipped", garbage, {kInfo, kEnd}, {12, 0}, 3},
        {"no magic on a word boundary", misaligned, {}, {}, 6},
        {"payload shorter than announced", truncated, {}, {}, 0},
        {"2 GB announced, 64 bytes there", oversized, {}, {}, 0},
        {"negative length", header(0x80000000u, 16), {}, {}, 0},
        {"header cut", cutHeader, {}, {}, 0},
        {"empty", {}, {}, {}, 0},
        {"good chunk, then an impossible one", afterGood, {kCach}, {5}, 0},
        {"empty payload", header(0, 0), {kProg}, {0}, 0},
    };
    for (const Case& c : cases)
    {
        const ReadResult r = readAll(c.bytes);
        EXPECT_EQ(r.tags, c.tags) << c.name;
        EXPECT_EQ(r.sizes, c.sizes) << c.name;
        EXPECT_EQ(r.diagnostics, c.diagnostics) << c.name;
    }
}

TEST(ChunkStreamFraming, DiagnosticNamesTheValueAndTheMagic)
{
    Bytes b;
    // The message shows the word as a number, 12AB34CD, not in its stream order CD 34 AB 12. After
    // this one word the stream is over, so the call fails.
    putInt(b, 0x12AB34CDu);
    juce::MemoryInputStream in(b.data(), b.size(), false);
    ChunksReader reader(in);
    juce::MemoryBlock block;
    int32_t tag = 0;
    testing::internal::CaptureStdout();
    EXPECT_EQ(reader.readChunk(tag, block), ChunksReader::failed);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Chunk Reader : not a chunk 12AB34CD != 6163686B\n");
}

TEST(ChunkStreamFraming, SourceOfUnknownLengthGrowsThePayloadOnlyAsBytesArrive)
{
    Bytes big;
    // More than 64 * 1024 = 65536 bytes, so reads within the limit checked at the end need at
    // least two pieces to collect it.
    Bytes payload(100000);
    // The cast keeps the low byte, giving a pattern that repeats after 256 bytes; pieces joined a
    // few bytes off would not compare equal.
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<uint8_t>(i * 7);
    putChunk(big, kProg, payload);
    {
        UnknownLengthStream in(big);
        ChunksReader reader(in);
        juce::MemoryBlock block;
        int32_t tag = 0;
        ASSERT_EQ(reader.readChunk(tag, block), ChunksReader::ok);
        EXPECT_EQ(bytesOf(block), payload);
    }
    Bytes liar;
    putInt(liar, 0x6163686Bu);
    putInt(liar, kProg);
    // Announces almost 2 GB with 1000 bytes behind it. The stream answers -1 for its length, so
    // the claim cannot be checked in advance and shows as false only when the bytes run out.
    putInt(liar, 0x7FFFFFF0u);
    liar.resize(liar.size() + 1000, 1);
    UnknownLengthStream in(liar);
    ChunksReader reader(in);
    juce::MemoryBlock block;
    int32_t tag = 0;
    EXPECT_EQ(reader.readChunk(tag, block), ChunksReader::failed);
    // The bytes that did arrive are not handed out as a partial payload.
    EXPECT_EQ(block.getSize(), 0u);
    EXPECT_LE(in.largestRead, 64 * 1024) << "no read (nor allocation) of the announced size";
}

TEST(ChunkStreamFraming, WordStreamsAreLittleEndian)
{
    juce::MemoryOutputStream out;
    VMPresetOutputStream words(out);
    words.writeWord(0x1234);
    // A negative word shows the two's complement form: -2 is 0xFFFE, stored as FE FF.
    words.writeWord(-2);
    EXPECT_EQ(words.writeBytes("ab", 2), 0);
    EXPECT_EQ(bytesOf(out), (Bytes{0x34, 0x12, 0xFE, 0xFF, 'a', 'b'}));

    // Two words and two letters take 6 bytes; the seventh is left over to test a short read.
    const Bytes in = {0x34, 0x12, 0xFE, 0xFF, 'a', 'b', 0x07};
    juce::MemoryInputStream source(in.data(), in.size(), false);
    VMPresetInputStream reader(source);
    int16_t w = 0;
    EXPECT_EQ(reader.readWord(w), 0);
    EXPECT_EQ(w, 0x1234);
    EXPECT_EQ(reader.readWord(w), 0);
    EXPECT_EQ(w, -2);
    char two[2] = {};
    EXPECT_EQ(reader.readBytes(two, 2), 0);
    EXPECT_EQ(std::string(two, 2), "ab");
    EXPECT_FALSE(reader.atEnd());
    // The failed read still uses up the last byte, which is why the stream is at its end on the
    // next line.
    EXPECT_EQ(reader.readBytes(two, 2), -1) << "one byte left";
    EXPECT_TRUE(reader.atEnd());
    // A value other than 0, so the check below proves that the read wrote to w. The call also
    // returns 0 past the end, so a caller learns of the end from atEnd, not from the result.
    w = 99;
    EXPECT_EQ(reader.readWord(w), 0);
    EXPECT_EQ(w, 0) << "a word past the end reads as 0";
}

namespace
{
class ChunkStreams : public FilterFixture
{
protected:
    // The host must know the filter before it is registered, because it echoes reports back into
    // the filter.
    ChunkStreams()
        : filter(keep(makeFilter()))
    {
        host.filter = &filter;
        onMessageThread([this] { filter.setCallbacks(&host); });
    }
    // The stream is read right after the call, so this relies on onMessageThread returning when
    // the work is done.
    Bytes write(VelmoraPresetChunkInterface& chunk)
    {
        juce::MemoryOutputStream out;
        onMessageThread([&] { chunk.write(out); });
        return bytesOf(out);
    }
    // The stream lives inside the lambda, so its end position is copied out there for tests that
    // ask for it. Reader messages are captured and dropped to keep damaged input from filling the
    // test log.
    void read(VelmoraPresetChunkInterface& chunk, const Bytes& b, juce::int64* position = nullptr)
    {
        onMessageThread(
            [&]
            {
                juce::MemoryInputStream in(b.data(), b.size(), false);
                testing::internal::CaptureStdout();
                chunk.read(in);
                testing::internal::GetCapturedStdout();
                if (position != nullptr)
                    *position = in.getPosition();
            });
    }
    void set(int index, float value)
    {
        onMessageThread([&] { filter.setParameter(index, value); });
    }
    MeridanKernelProgram& program() { return *filter.getProgram(); }

    MeridanAudioFilter& filter;
    RecordingHost host;
};
} // namespace

TEST_F(ChunkStreams, LayoutOfProgramAndMultiStreams)
{
    struct Case
    {
        const char* name;
        VelmoraPresetChunkInterface& chunk;
        uint32_t body, list;
        size_t records;
        int firstIndexShown; // index whose name the first record carries
        bool partName;
    };
    // The lower part's first parameter is table index 92, yet its record must say 0, like the
    // upper part's. The multi list keeps table indices, so it starts at 184.
    const Case cases[] = {
        {"upper", filter.getUpperChunk(), kProg, kCach, 464, 0, true},
        {"lower", filter.getLowerChunk(), kProg, kCach, 464, 92, true},
        {"multi", filter.getMultiChunk(), kMult, kCmul, 82, 184, false},
    };
    for (const Case& c : cases)
    {
        const Bytes b = write(c.chunk);
        // Guards the 12-byte slice on the next line against a shorter result.
        ASSERT_GE(b.size(), 12u) << c.name;
        EXPECT_EQ(Bytes(b.begin(), b.begin() + 12),
                  (Bytes{0x6B, 0x68, 0x63, 0x61, 0x6F, 0x66, 0x6E, 0x69, 0x0C, 0x00, 0x00, 0x00}))
            << c.name;
        size_t next = 0;
        const auto chunks = listChunks(b, 0, &next);
        // The position after the last listed chunk must equal the size, so trailing bytes would
        // show up here.
        EXPECT_EQ(next, b.size()) << c.name << ": nothing after 'end '";
        ASSERT_EQ(chunks.size(), 4u) << c.name;
        EXPECT_EQ(chunks[0].payload, infoPayload()) << c.name;
        EXPECT_EQ(chunks[1].tag, c.body) << c.name;
        EXPECT_EQ(chunks[2].tag, c.list) << c.name;
        EXPECT_EQ(chunks[3].tag, kEnd) << c.name;
        EXPECT_TRUE(chunks[3].payload.empty()) << c.name;

        const auto records = listRecords(chunks[2].payload);
        ASSERT_EQ(records.size(), c.records) << c.name;
        const juce::String shown = filter.getParameterName(c.firstIndexShown);
        EXPECT_EQ(records[0].index, c.partName ? 0 : 184) << c.name;
        EXPECT_EQ(records[0].name, (c.partName ? shown.substring(1) : shown).toStdString())
            << c.name;
        EXPECT_EQ(records[0].value, filter.getParameters()->cached(c.firstIndexShown)) << c.name;
        EXPECT_EQ(records.back().index, c.partName ? 609 : 1009) << c.name;
    }

    // The 'prog' payload is the mirror's part record of the chunk's target.
    for (const int target : {1, 2})
    {
        juce::MemoryOutputStream direct;
        VMPresetOutputStream words(direct);
        program().writePart(words, target);
        const auto chunks =
            listChunks(write(target == 1 ? filter.getUpperChunk() : filter.getLowerChunk()), 0);
        EXPECT_EQ(chunks[1].payload, bytesOf(direct)) << target;
    }
}

TEST_F(ChunkStreams, AnUpperProgramReadIntoTheLowerPart)
{
    set(12, 0.3f);  // upper cutoff: slot 5 word 7
    set(441, 0.9f); // upper Trelix shape 1, matched by name without the part letter
    set(17, 0.6f);  // a connection amount
    const Bytes upper = write(filter.getUpperChunk());
    // The parts have to differ first, or their equality after the load would prove nothing.
    ASSERT_NE(programWords(program(), 1), programWords(program(), 2));
    read(filter.getLowerChunk(), upper);
    EXPECT_EQ(programWords(program(), 2), programWords(program(), 1));
    // Index 104 is the lower counterpart of 12. The margin of 1/16384 is about 0.00006.
    EXPECT_NEAR(filter.getParameter(104), 0.3f, 1.0f / 16384.0f);
    // A stepped mapper answers its step's middle.
    EXPECT_EQ(filter.getParameter(802), filter.getParameters()->getValue(441));
    // With four steps, 0.9 * 4 = 3.6 falls in step 3, whose middle is 3.5 / 4 = 0.875; so 0.875
    // comes back and not the 0.9 that was set.
    EXPECT_EQ(filter.getParameter(802), 3.5f / 4.0f);
    EXPECT_NEAR(filter.getParameter(109), 0.6f, 1.0f / 16384.0f);
}

TEST_F(ChunkStreams, EndStopsTheReaderAndLeavesWhatFollowsUnread)
{
    // Word 7 of record 5 holds the upper cutoff. It is the witness that the chunk placed after
    // 'end ' was not applied.
    const int16_t before = program().record(1, 5)[7];
    set(104, 0.8f);
    // The lower cutoff has just been set to 0.8, so this part record would visibly change the
    // upper part if it were read.
    const auto lower = listChunks(write(filter.getLowerChunk()), 0);
    Bytes b;
    putChunk(b, kInfo, infoPayload());
    putChunk(b, kEnd, {});
    const size_t endOfStream = b.size();
    putChunk(b, kProg, lower[1].payload); // would change the upper cutoff
    juce::int64 position = 0;
    read(filter.getUpperChunk(), b, &position);
    // The reader must stop directly behind the 'end ' header: 24 bytes of info chunk and 12 of
    // 'end ' make 36.
    EXPECT_EQ(position, static_cast<juce::int64>(endOfStream));
    EXPECT_EQ(program().record(1, 5)[7], before);
}

TEST_F(ChunkStreams, EveryLoadReportsTheShellParametersAndIgnoresTheEcho)
{
    set(12, 0.25f);
    set(184, 0.4f);
    struct Case
    {
        const char* name;
        VelmoraPresetChunkInterface& chunk;
    };
    const Case cases[] = {{"multi", filter.getMultiChunk()},
                          {"upper", filter.getUpperChunk()},
                          {"lower", filter.getLowerChunk()}};
    for (const Case& c : cases)
    {
        // Each chunk is read back into the place it came from, so the values set above should
        // survive all three loads.
        const Bytes b = write(c.chunk);
        std::vector<float> before;
        for (int i = 0; i < 211; ++i)
            before.push_back(filter.getParameter(i));
        host.reports.clear();
        read(c.chunk, b);
        // The same 211 reports are due for each chunk, though a chunk covers just one part or the
        // globals. ASSERT, because the loop below indexes the list.
        ASSERT_EQ(host.reports.size(), 211u) << c.name;
        for (int i = 0; i < 211; ++i)
        {
            EXPECT_EQ(host.reports[static_cast<size_t>(i)].first, i) << c.name;
            EXPECT_EQ(host.reports[static_cast<size_t>(i)].second, filter.getParameter(i))
                << c.name << " " << i << ": the echoed setParameter took effect";
        }
        EXPECT_NEAR(filter.getParameter(12), 0.25f, 1.0f / 16384.0f) << c.name;
        EXPECT_NEAR(filter.getParameter(184), 0.4f, 1.0f / 16384.0f) << c.name;
    }
    // Without its filter the host no longer echoes. The set that follows must then take full
    // effect; if it were still ignored, the value would stay near 0.25.
    host.filter = nullptr;
    set(12, 0.5f);
    EXPECT_EQ(filter.getParameter(12), 0.5f) << "the loading flag is cleared afterwards";
}

TEST_F(ChunkStreams, DamagedStreamsKeepWhatCameBeforeTheDamage)
{
    set(12, 0.3f);
    const Bytes good = write(filter.getUpperChunk());
    const auto chunks = listChunks(good, 0);
    // Offset of the list chunk's header, not of its payload; the code below skips 12 bytes from
    // here to reach the payload.
    const size_t cach = chunks[2].offset;
    // The cutoff word as stored in the good stream; finding it again later shows that the part
    // record was applied.
    const int16_t saved = program().record(1, 5)[7];

    struct Case
    {
        const char* name;
        Bytes bytes;
        bool programApplied;
    };
    auto cut = [&](size_t n) { return Bytes(good.begin(), good.begin() + static_cast<long>(n)); };
    // Keeps everything up to the list, writes a new header with an impossible length and then
    // appends the original payload and 'end ', so only the length is wrong.
    Bytes oversizedList = cut(cach);
    putInt(oversizedList, 0x6163686Bu);
    putInt(oversizedList, kCach);
    putInt(oversizedList, 0x7FFFFFFFu);
    oversizedList.insert(oversizedList.end(), good.begin() + static_cast<long>(cach) + 12,
                         good.end());
    // The info chunk takes bytes 0 to 23 and the part record's header 24 to 35. That header is
    // replaced and the stream goes on from byte 36.
    Bytes oversizedProgram = cut(24);
    putInt(oversizedProgram, 0x6163686Bu);
    putInt(oversizedProgram, kProg);
    putInt(oversizedProgram, 0x7FFFFFFFu);
    oversizedProgram.insert(oversizedProgram.end(), good.begin() + 36, good.end());

    // A chunk counts as a whole. A cut 100 bytes into the part record's chunk leaves the program
    // as it was, while damage in the later value list does not undo a part record already applied.
    // A missing 'end ' costs nothing.
    const Case cases[] = {
        {"empty", {}, false},
        {"inside the info chunk", cut(17), false},
        {"inside the part record", cut(24 + 100), false},
        {"inside the value list", cut(cach + 40), true},
        {"value list of 2 GB", oversizedList, true},
        {"part record of 2 GB", oversizedProgram, false},
        {"no 'end '", cut(good.size() - 12), true},
    };
    for (const Case& c : cases)
    {
        set(12, 0.9f);
        // The cutoff was just moved to 0.9; if it still matched the saved word, the check below
        // could not tell an applied record from an ignored one.
        ASSERT_NE(program().record(1, 5)[7], saved);
        host.reports.clear();
        read(filter.getUpperChunk(), c.bytes);
        EXPECT_EQ(program().record(1, 5)[7] == saved, c.programApplied) << c.name;
        EXPECT_EQ(host.reports.size(), 211u) << c.name << ": the closing steps still run";
    }
    // After all the damaged loads the engine must still play: a note is started and the rendered
    // samples must be finite.
    juce::AudioSampleBuffer out(2, 256), in(0, 256);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, 0.8f), 0);
    filter.processBlock(in, out, false, midi);
    EXPECT_TRUE(audio_analysis::allFinite({out.getReadPointer(0), out.getReadPointer(0) + 256}));
}

TEST_F(ChunkStreams, PolyphonyStoredUnderAnotherIndexFindsItsParameterByName)
{
    // A bare list payload without chunk header, since it goes straight to readGlobalValues.
    Bytes list;
    putInt(list, 500);
    putText(list, "Polyphon");
    putFloat(list, 0.1f);
    const int before = program().getPolyphony();
    onMessageThread(
        [&]
        {
            juce::MemoryInputStream in(list.data(), list.size(), false);
            filter.getParameters()->readGlobalValues(in);
        });
    // A changed voice count shows that the value went through to the program; the cache checks
    // below would also pass if it had stopped in the table.
    EXPECT_NE(program().getPolyphony(), before) << "the polyphony mapper was set";
    EXPECT_EQ(filter.getParameters()->cached(1009), 0.1f);
    EXPECT_EQ(filter.getParameter(1009), 0.1f);
}
