#pragma once

// Helpers of engine F's chunk and state tests: byte builders, a chunk lister independent of
// the reader under test, a host side that records (and echoes) parameter reports, and a
// filter made on engine F's message thread.

#include "engines/meridan/plugin/MeridanAudioFilter.h"
#include "plugin_filter/PluginMessageThread.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace chunk_test
{
using Bytes = std::vector<uint8_t>;

// The chunk tags as words: 'info', 'prog', 'cach', 'mult', 'cmul' and 'end '.
constexpr uint32_t kInfo = 0x696E666F, kProg = 0x70726F67, kCach = 0x63616368, kMult = 0x6D756C74,
                   kCmul = 0x636D756C, kEnd = 0x656E6420;

inline void putInt(Bytes& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

inline void putText(Bytes& b, const std::string& s)
{
    for (const char c : s)
        b.push_back(static_cast<uint8_t>(c));
    b.push_back(0);
}

inline void putFloat(Bytes& b, float f)
{
    uint32_t u = 0;
    std::memcpy(&u, &f, 4);
    putInt(b, u);
}

inline void putChunk(Bytes& b, uint32_t tag, const Bytes& payload)
{
    putInt(b, 0x6163686Bu);
    putInt(b, tag);
    putInt(b, static_cast<uint32_t>(payload.size()));
    b.insert(b.end(), payload.begin(), payload.end());
}

inline uint32_t getInt(const Bytes& b, size_t at)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= static_cast<uint32_t>(b.at(at + static_cast<size_t>(i))) << (8 * i);
    return v;
}

inline Bytes bytesOf(const juce::MemoryOutputStream& s)
{
    const auto* p = static_cast<const uint8_t*>(s.getData());
    return Bytes(p, p + s.getDataSize());
}

inline Bytes bytesOf(const juce::MemoryBlock& m)
{
    const auto* p = static_cast<const uint8_t*>(m.getData());
    return Bytes(p, p + m.getSize());
}

struct Chunk
{
    uint32_t tag = 0;
    size_t offset = 0; // of the magic
    Bytes payload;
};

// The chunks of a well-formed stream from offset on, up to and including 'end '; 'next'
// is where the stream continues after it.
inline std::vector<Chunk> listChunks(const Bytes& b, size_t offset, size_t* next = nullptr)
{
    std::vector<Chunk> out;
    while (offset + 12 <= b.size() && getInt(b, offset) == 0x6163686Bu)
    {
        Chunk c;
        c.offset = offset;
        c.tag = getInt(b, offset + 4);
        const size_t n = getInt(b, offset + 8);
        c.payload.assign(b.begin() + static_cast<std::ptrdiff_t>(offset + 12),
                         b.begin() + static_cast<std::ptrdiff_t>(offset + 12 + n));
        offset += 12 + n;
        out.push_back(c);
        if (c.tag == 0x656E6420u)
            break;
    }
    if (next != nullptr)
        *next = offset;
    return out;
}

// A value-list payload as (index, name, value) records.
struct ListRecord
{
    int32_t index;
    std::string name;
    float value;
};

inline std::vector<ListRecord> listRecords(const Bytes& b)
{
    std::vector<ListRecord> out;
    size_t at = 0;
    while (at + 4 <= b.size())
    {
        ListRecord r;
        r.index = static_cast<int32_t>(getInt(b, at));
        at += 4;
        while (at < b.size() && b[at] != 0)
            r.name.push_back(static_cast<char>(b[at++]));
        ++at;
        const uint32_t u = getInt(b, at);
        std::memcpy(&r.value, &u, 4);
        at += 4;
        out.push_back(r);
    }
    return out;
}

// The host side: records every parameter report and, like a VST 2 host's automation
// echo, sets the parameter straight back (to a different value, which must not stick).
struct RecordingHost : AudioFilterBase::FilterNativeCallbacks
{
    meridan::MeridanAudioFilter* filter = nullptr;
    std::vector<std::pair<int, float>> reports;
    bool getCurrentPositionInfo(PlayPosition&) override { return false; }
    void informHostOfParameterChange(int32_t index, float value) override
    {
        reports.emplace_back(index, value);
        if (filter != nullptr)
            filter->setParameter(index, value > 0.5f ? 0.0f : 1.0f);
    }
    void beginParameterGesture(int32_t) override {}
    void endParameterGesture(int32_t) override {}
    void updateHostDisplay() override {}
};

// A filter built, used and destroyed on engine F's message thread.
class FilterFixture : public ::testing::Test
{
protected:
    std::unique_ptr<meridan::MeridanAudioFilter> makeFilter()
    {
        std::unique_ptr<meridan::MeridanAudioFilter> f;
        onMessageThread(
            [&]
            {
                f = std::make_unique<meridan::MeridanAudioFilter>(folder);
                ASSERT_TRUE(f->initialise());
                f->prepareToPlay(44100.0, 512);
            });
        return f;
    }
    template <typename F>
    void onMessageThread(F&& f)
    {
        PluginMessageThread::runOnMessageThread(std::forward<F>(f));
    }
    void TearDown() override
    {
        onMessageThread([this] { filters.clear(); });
    }
    // Kept until the test ends, destroyed on the message thread.
    meridan::MeridanAudioFilter& keep(std::unique_ptr<meridan::MeridanAudioFilter> f)
    {
        filters.push_back(std::move(f));
        return *filters.back();
    }

    ScopedTestEnvironment env;
    juce::SharedResourcePointer<PluginMessageThread> messageThread;
    meridan::VelmoraFindFolder folder{"Meridan-6"};
    std::vector<std::unique_ptr<meridan::MeridanAudioFilter>> filters;
};

// Words of every record and every connection of a target (0 global, 1 upper, 2 lower).
inline std::vector<int> programWords(const meridan::MeridanKernelProgram& p, int target)
{
    std::vector<int> words;
    const int first = target == 0 ? meridan::kFirstGlobalSlot : 0;
    const int last = target == 0 ? meridan::kNumSlots : meridan::kNumPartSlots;
    for (int slot = first; slot < last; ++slot)
    {
        const int16_t* r = p.record(target, slot);
        if (r == nullptr)
            continue;
        const int length =
            target == 0 ? meridan::globalRecordLength(slot) : meridan::slotRecordLength(slot);
        for (int i = 0; i < length; ++i)
            words.push_back(r[i]);
    }
    if (target > 0)
    {
        const auto& c = p.connections(target);
        words.push_back(c.size());
        for (int i = 0; i < c.size(); ++i)
        {
            words.push_back(static_cast<int>(c.entry(i).routing));
            words.push_back(c.entry(i).amount);
            words.push_back(c.entry(i).curve);
        }
    }
    return words;
}
} // namespace chunk_test
