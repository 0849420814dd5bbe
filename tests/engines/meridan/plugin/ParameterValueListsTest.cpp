// The parameter value lists of the preset chunk streams over a table of named stand-in
// mappers: record bytes and counts, reading into either part, name matching, effect-line
// names, older lists (route defaults, moved effect selectors), names found under another
// index, and records that are cut short or carry no number.

#include "engines/meridan/plugin/ParameterMapping.h"
#include "engines/meridan/synth/Meridan6Kernel.h"
#include "tests/engines/meridan/plugin/ChunkTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

using namespace meridan;
using namespace chunk_test;

namespace
{
// Answers -1 (the cache holds the value) and counts its sets.
class NamedMapper final : public ParameterMapper
{
public:
    // The log is held by reference and shared by all mappers of one table, so its order is the
    // order of the set calls across the whole table.
    NamedMapper(juce::String name, std::vector<std::pair<int, float>>& log)
        : ParameterMapper(std::move(name), {})
        , sets(log)
    {
    }
    void set(int index, float x) override { sets.emplace_back(index, x); }
    float get(int) override { return -1.0f; }

private:
    std::vector<std::pair<int, float>>& sets;
};

// Part names are the part letter, "P" and the upper-part index ("UP12", "LP12"); a few
// carry the names the lists are about; globals are "G" and the index.
class NamedTable final : public ParameterMapping
{
public:
    // The build call sits in this body because `sets` exists by then and the override is reached;
    // a virtual call from the base constructor would not arrive here.
    explicit NamedTable(MeridanKernelProgram& p)
        : ParameterMapping(p, nullptr)
    {
        build();
    }
    void build() override
    {
        for (int i = 0; i < kCount; ++i)
            place(i, own(std::make_unique<NamedMapper>(nameOf(i), sets)));
    }
    // Static, so a test can work out an expected name without a table. Index 105 is the lower
    // part's 13 and gives "LP13"; index 802 is the lower part's 441 and gives "LTrxSha1".
    static juce::String nameOf(int i)
    {
        const int part = partOfIndex(i);
        const int upper = normalisedIndex(i);
        if (part >= 0)
        {
            const juce::String letter = part == 0 ? "U" : "L";
            if (upper == 441)
                return letter + "TrxSha1";
            if (upper == 60)
                return letter + "Ef1Md6";
            return letter + "P" + juce::String(upper);
        }
        switch (i)
        {
        case 184:
            return "Volume";
        case 979:
            return "FX1979";
        case 994:
            return "FX2979";
        case 1009:
            return "Polyphon";
        default:
            return "G" + juce::String(i);
        }
    }
    // Takes an index of the whole table, not an upper-part one; a caller that thinks in parts
    // converts with partIndex first.
    void put(int i, float v) { refresh(i, v); }

    std::vector<std::pair<int, float>> sets;
};

struct ValueLists : ::testing::Test
{
    // The kernel has to be up before the program is initialised on it, and both before the table
    // is filled. Each index i is seeded with i / 2000, so the seeds are distinct and stay inside
    // 0..1 (the last is 0.5045): a value found in the wrong place tells which index it came from.
    ValueLists()
    {
        kernel.prepare(44100.0, 32);
        EXPECT_EQ(kernel.initialise(), 0);
        program.initialise();
        for (int i = 0; i < 1010; ++i)
            table.put(i, static_cast<float>(i) / 2000.0f);
        // Starts the log empty, so later checks see just the sets caused by the list that was
        // read.
        table.sets.clear();
    }
    // The bytes are bare records without a chunk header. The stream does not copy them, so they
    // must stay alive for the call.
    void readPart(int part, const Bytes& b, int version)
    {
        juce::MemoryInputStream in(b.data(), b.size(), false);
        table.readPartValues(part, in, version);
    }
    void readGlobal(const Bytes& b)
    {
        juce::MemoryInputStream in(b.data(), b.size(), false);
        table.readGlobalValues(in);
    }

    // Declaration order matters: the program is built on the kernel and the table on the program,
    // and they are destroyed in reverse.
    Meridan6Kernel kernel;
    MeridanKernelProgram program{kernel};
    NamedTable table{program};
};

// A record is a 4-byte index, the name with its closing zero and a 4-byte float, so "P0" makes 4 +
// 3 + 4 = 11 bytes.
Bytes record(int32_t index, const std::string& name, float value)
{
    Bytes b;
    putInt(b, static_cast<uint32_t>(index));
    putText(b, name);
    putFloat(b, value);
    return b;
}
} // namespace

TEST_F(ValueLists, PartAndGlobalListsRecordByRecord)
{
    juce::MemoryOutputStream lower;
    table.writePartValues(1, lower);
    const Bytes b = bytesOf(lower);
    const auto records = listRecords(b);
    ASSERT_EQ(records.size(), 464u);
    // The first lower value lies at table index 92, but the record carries index 0 and a name
    // without the part letter; that is what lets the list be read into either part.
    EXPECT_EQ(Bytes(b.begin(), b.begin() + 11), record(0, "P0", 92.0f / 2000.0f));
    std::set<int> indices;
    int previous = -1;
    for (const auto& r : records)
    {
        // Strictly greater, so a duplicate index fails here as well as a wrong order.
        EXPECT_GT(r.index, previous) << "ascending upper-part indices";
        previous = r.index;
        EXPECT_EQ(partOfIndex(r.index), 0) << r.index;
        EXPECT_EQ(r.name, NamedTable::nameOf(partIndex(1, r.index)).substring(1).toStdString());
        EXPECT_EQ(r.value, static_cast<float>(partIndex(1, r.index)) / 2000.0f);
    }

    juce::MemoryOutputStream global;
    table.writeGlobalValues(global);
    const auto globals = listRecords(bytesOf(global));
    ASSERT_EQ(globals.size(), 82u);
    EXPECT_EQ(globals.front().index, 184);
    EXPECT_EQ(globals.front().name, "Volume");
    // Global indices are not one run: position 27 would be 184 + 27 = 211 without a gap, but it
    // holds 233.
    EXPECT_EQ(globals[27].index, 233);
    EXPECT_EQ(globals[43].index, 971);
    EXPECT_EQ(globals.back().name, "Polyphon");
}

TEST_F(ValueLists, TheLowerListReadIntoTheUpperPart)
{
    juce::MemoryOutputStream lower;
    table.writePartValues(1, lower);
    // Version 2 keeps the route defaults of older lists out of the comparison.
    readPart(0, bytesOf(lower), 2);
    for (int i = 0; i < 1010; ++i)
    {
        if (partOfIndex(i) != 0)
            continue;
        // Upper index 12 must now hold the seed of its lower counterpart 104, which is 0.052, and
        // no longer its own 0.006.
        ASSERT_EQ(table.cached(i), static_cast<float>(partIndex(1, i)) / 2000.0f) << i;
    }
    EXPECT_TRUE(table.sets.empty()) << "part values are refreshed, never set";
}

TEST_F(ValueLists, PartRecordCases)
{
    struct Case
    {
        const char* name;
        int part;
        Bytes bytes;
        int index;    // the index looked at afterwards
        float expect; // its cache
    };
    // Lies outside 0..1 and differs from the mapper's -1, so it cannot be mistaken for a value
    // that a case expects.
    const float untouched = -2.0f; // stands for "as before"
    Bytes cutShort = record(12, "P12", 0.2f);
    const Bytes next = record(13, "P13", 0.7f);
    // Six of the 12 bytes remain: the index and "P1". The cut falls inside the name, before its
    // closing zero.
    cutShort.insert(cutShort.end(), next.begin(), next.begin() + 6);
    // Index 105 is called "LP13", which contains "P13". Index 61 is called "UP61", which has
    // nothing in common with "Ef2Pr7", yet the value lands there, while "Cutoff" at index 13 is
    // dropped. The record for 5000 also has a name starting with "Ef", so its name is not what
    // keeps it out.
    const Case cases[] = {
        {"shape name in the upper part", 0, record(441, "TrxSha1", 0.75f), 441, 0.75f},
        {"shape name in the lower part", 1, record(441, "TrxSha1", 0.75f), 802, 0.75f},
        {"found inside the current name", 1, record(13, "P13", 0.4f), 105, 0.4f},
        {"effect name kept by index", 0, record(61, "Ef2Pr7", 0.4f), 61, 0.4f},
        {"other names skipped", 0, record(13, "Cutoff", 0.4f), 13, untouched},
        {"no number skipped", 0, record(13, "P13", std::numeric_limits<float>::quiet_NaN()), 13,
         untouched},
        {"infinity skipped", 0, record(13, "P13", std::numeric_limits<float>::infinity()), 13,
         untouched},
        {"limited to 0..1", 0, record(13, "P13", 7.0f), 13, 1.0f},
        {"cut short: the record before applies", 0, cutShort, 12, 0.2f},
        {"cut short: the cut record does not", 0, cutShort, 13, untouched},
        {"an index outside the table changes nothing", 0, record(5000, "Ef", 0.4f), 13, untouched},
    };
    for (const Case& c : cases)
    {
        const float before = table.cached(c.index);
        readPart(c.part, c.bytes, 2);
        EXPECT_EQ(table.cached(c.index), c.expect == untouched ? before : c.expect) << c.name;
        // Puts the old value back, because several cases look at index 13 and one that changed it
        // would mislead the next.
        table.put(c.index, before);
    }
}

TEST_F(ValueLists, OlderPartListsGetRouteDefaults)
{
    struct Case
    {
        int version, part;
        bool defaults;
    };
    // Entries of the range 590 to 609 that are missing here, such as 591, are filled with 0.25
    // below but not checked.
    const std::pair<int, float> expected[] = {{590, 0.0f}, {593, 0.5f}, {595, 0.5f}, {596, 0.0f},
                                              {597, 0.5f}, {599, 1.0f}, {600, 0.0f}, {602, 0.0f},
                                              {603, 0.5f}, {606, 0.0f}, {608, 0.5f}, {609, 1.0f}};
    for (const Case& c : {Case{0, 0, true}, Case{1, 1, true}, Case{2, 0, false}, Case{3, 1, false}})
    {
        // 0.25 is none of the defaults 0, 0.5 and 1, so a kept value and a defaulted one cannot
        // look alike.
        for (int i = 590; i <= 609; ++i)
            table.put(partIndex(c.part, i), 0.25f);
        table.put(partIndex(1 - c.part, 590), 0.125f);
        // The one record is for index 12, outside the route range, so a change in that range comes
        // from the version alone.
        readPart(c.part, record(12, "P12", 0.5f), c.version);
        for (const auto& [index, value] : expected)
            EXPECT_EQ(table.cached(partIndex(c.part, index)), c.defaults ? value : 0.25f)
                << "version " << c.version << " index " << index;
        EXPECT_EQ(table.cached(partIndex(1 - c.part, 590)), 0.125f) << "the other part";
    }
}

TEST_F(ValueLists, GlobalRecordCases)
{
    struct Case
    {
        const char* name;
        Bytes bytes;
        int index;
        float expect;
        // True where the mapper's set must have been called, false where the value just goes into
        // the cache.
        bool setDirectly;
    };
    // Both old selectors move up by 40 (939 to 979, 954 to 994), whatever name they carry. The
    // cases look at six different indices, so nothing has to be restored between them.
    const Case cases[] = {
        {"old effect 1 selector", record(939, "anything", 0.3f), 979, 0.3f, false},
        {"old effect 2 selector", record(954, "", 0.6f), 994, 0.6f, false},
        {"polyphony under 500", record(500, "Polyphon", 0.7f), 1009, 0.7f, true},
        {"volume by index and name", record(184, "Volume", 0.2f), 184, 0.2f, true},
        {"a refreshed global", record(186, "G186", 0.45f), 186, 0.45f, false},
        {"found under its name", record(975, "G236", 0.65f), 236, 0.65f, true},
    };
    for (const Case& c : cases)
    {
        table.sets.clear();
        readGlobal(c.bytes);
        EXPECT_EQ(table.cached(c.index), c.expect) << c.name;
        if (c.setDirectly)
        {
            // Checked with ASSERT because the next line reads element 0.
            ASSERT_EQ(table.sets.size(), 1u) << c.name;
            EXPECT_EQ(table.sets[0], std::make_pair(c.index, c.expect)) << c.name;
        }
        else
            EXPECT_TRUE(table.sets.empty()) << c.name;
    }

    // Taken after the loop, since the cases above have already changed both values.
    const float volume = table.cached(184);
    const float lfo = table.cached(186);
    table.sets.clear();
    Bytes skipped = record(184, "NoSuchName", 0.9f);
    const Bytes partName = record(186, "UP12", 0.9f);
    // The two records form one list, so the reader has to step over the whole first record to find
    // the second.
    skipped.insert(skipped.end(), partName.begin(), partName.end());
    readGlobal(skipped);
    EXPECT_EQ(table.cached(184), volume) << "names that match no global are skipped";
    EXPECT_EQ(table.cached(186), lfo) << "part names are not globals";
    // The part parameter that the name "UP12" belongs to must not change either; it keeps its
    // seed.
    EXPECT_EQ(table.cached(partIndex(0, 12)), 12.0f / 2000.0f);
    EXPECT_TRUE(table.sets.empty());
}
