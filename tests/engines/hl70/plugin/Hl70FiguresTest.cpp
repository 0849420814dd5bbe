// Engine C gives what it gave when these figures were taken: every display text, long and
// short name of every index over a spread of values; every command (with the record as it
// was sent) and every link change that setting each index sends to the core; and the samples
// of a few sounds through the real core. A change of a single text, record word, link or
// sample fails here; a deliberate change updates the figures.

#include "tests/engines/hl70/plugin/Hl70PluginFixture.h"
#include "tests/support/AudioAnalysis.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace hl70_test
{
namespace
{
struct Digest
{
    uint64_t value = 14695981039346656037ull;
    void add(const void* data, size_t size)
    {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < size; ++i)
            value = (value ^ bytes[i]) * 1099511628211ull;
    }
    void add(const char* text) { add(text, std::strlen(text) + 1); }
    void add(int32_t n) { add(&n, sizeof n); }
    void add(float x) { add(&x, sizeof x); }
};

// Values on both sides of the steps the curves and menus make, a host value above 1 and the
// whole numbers that the route codes and menus take.
constexpr float kValues[] = {0.0f, 0.1f, 0.16f, 0.2f,  0.25f, 0.3333f, 0.34f, 0.4f,
                             0.5f, 0.6f, 0.66f, 0.67f, 0.75f, 0.8f,    0.9f,  0.99f,
                             1.0f, 2.0f, 3.0f,  7.0f,  12.0f, 37.0f,   -0.25f};
constexpr int kFirstIndex = -2;
constexpr int kLastIndex = 2110;

void addTexts(Digest& d, hl70::Hl70& engine, int index)
{
    char name[64] = {};
    engine.getParameterName(index, name);
    d.add(index);
    d.add(name);
    d.add(engine.getDisplayText(index));
    d.add(engine.getLongParameterName(index));
}

void addCommands(Digest& d, CoreLog& log)
{
    for (const auto& c : log.commands)
    {
        d.add(c.code);
        d.add(&c.record, sizeof c.record);
    }
    for (const auto& l : log.links)
    {
        d.add(l.connect ? 1 : 0);
        d.add(l.source);
        d.add(l.input);
        d.add(l.voice);
    }
    log.clear();
}

VstMidiEvent noteEvent(int note, int velocity)
{
    VstMidiEvent e{};
    e.type = kVstMidiType;
    e.byteSize = sizeof(VstMidiEvent);
    e.midiData[0] = static_cast<char>(velocity > 0 ? 0x90 : 0x80);
    e.midiData[1] = static_cast<char>(note);
    e.midiData[2] = static_cast<char>(velocity);
    return e;
}

void chord(hl70::hl70Lib& lib, int velocity)
{
    VstMidiEvent notes[4] = {noteEvent(48, velocity), noteEvent(55, velocity),
                             noteEvent(60, velocity), noteEvent(64, velocity)};
    struct
    {
        VstInt32 numEvents;
        VstIntPtr reserved;
        VstEvent* events[4];
    } list{};
    list.numEvents = 4;
    for (int i = 0; i < 4; ++i)
        list.events[i] = reinterpret_cast<VstEvent*>(&notes[i]);
    lib.dispatcher(effProcessEvents, 0, 0, &list, 0.0f);
}

void renderInto(hl70::hl70Lib& lib, std::vector<float>& out, int frames)
{
    std::vector<float> left(256), right(256);
    for (int done = 0; done < frames; done += 256)
    {
        const int n = frames - done < 256 ? frames - done : 256;
        float* outputs[2] = {left.data(), right.data()};
        lib.processReplacing(nullptr, outputs, n);
        for (int i = 0; i < n; ++i)
        {
            out.push_back(left[static_cast<size_t>(i)]);
            out.push_back(right[static_cast<size_t>(i)]);
        }
    }
}
} // namespace

TEST_F(Hl70PluginTest, TextsOfEveryIndexStayAsTheyWere)
{
    auto engine = makeInstance();
    Digest d;
    for (const float v : kValues)
    {
        // Each text right after its own value, then all again once every value (and so every
        // sync switch and the chorus type that a text reads) is set.
        for (int i = kFirstIndex; i <= kLastIndex; ++i)
        {
            engine->setParameter(i, v);
            addTexts(d, *engine, i);
        }
        for (int i = kFirstIndex; i <= kLastIndex; ++i)
            addTexts(d, *engine, i);
        log.clear();
    }
    EXPECT_EQ(d.value, 0x177d1b2b4202437dull) << std::hex << d.value;
}

TEST_F(Hl70PluginTest, CommandsOfEveryIndexStayAsTheyWere)
{
    auto engine = makeInstance();
    log.clear();
    Digest d;
    for (const float v : kValues)
        for (int i = kFirstIndex; i <= kLastIndex; ++i)
        {
            engine->setParameter(i, v);
            d.add(i);
            addCommands(d, log);
        }
    // A program of mixed values, every index once more over it.
    for (int i = kFirstIndex; i <= kLastIndex; ++i)
    {
        engine->setParameter(i, std::fmod(static_cast<float>(i) * 0.618034f, 1.0f));
        addCommands(d, log);
    }
    for (int i = kFirstIndex; i <= kLastIndex; ++i)
    {
        engine->setParameter(i, std::fmod(static_cast<float>(i) * 0.414214f, 1.0f));
        addCommands(d, log);
    }
    EXPECT_EQ(d.value, 0xefd3d311b5faf576ull) << std::hex << d.value;
}

TEST(Hl70Figures, RendersStayAsTheyWere)
{
    Hl70Store store;
    // The patch parameters (0-495, 1000-1351) of a sound take fmod(i * step, 1); "effects"
    // also turns every effect and the modulation lines on.
    const struct
    {
        const char* name;
        float rate;
        float step; // 0: the default program
        bool effects;
        uint64_t hash;
    } sounds[] = {
        {"default", 44100.0f, 0.0f, false, 0x4d8743a46920942cull},
        // Four blocks of "mixed" have an LFO in trigger mode, which restarts at each note.
        {"mixed", 44100.0f, 0.618034f, false, 0x94c4f577142b6361ull},
        {"effects", 48000.0f, 0.414214f, true, 0x8320bf5effa3d4f2ull},
    };
    for (const auto& s : sounds)
    {
        hl70::hl70Lib lib(nullptr);
        lib.setSampleRate(s.rate);
        if (s.step > 0.0f)
            for (int i = 0; i <= 1351; ++i)
                if (i < 496 || i >= 1000)
                    lib.setParameter(i, std::fmod(static_cast<float>(i) * s.step, 1.0f));
        if (s.effects)
            for (const auto& [index, value] : {std::pair<int, float>{2088, 1.0f},
                                               {2032, 1.0f},
                                               {2033, 1.0f},
                                               {2024, 1.0f},
                                               {2025, 1.0f},
                                               {2106, 1.0f},
                                               {502, 0.3f},
                                               {2043, 1.0f},
                                               {520, 0.6f},
                                               {521, 0.5f},
                                               {2041, 1.0f},
                                               {518, 0.7f},
                                               {2016, 1.0f},
                                               {516, 0.4f}})
                lib.setParameter(index, value);
        std::vector<float> out;
        chord(lib, 100);
        renderInto(lib, out, static_cast<int>(s.rate * 0.5f));
        chord(lib, 0);
        renderInto(lib, out, static_cast<int>(s.rate * 0.25f));
        EXPECT_TRUE(audio_analysis::allFinite(out)) << s.name;
        EXPECT_GT(audio_analysis::rms(out), 1e-3) << s.name;
        Digest d;
        d.add(out.data(), out.size() * sizeof(float));
        EXPECT_EQ(d.value, s.hash) << s.name << " " << std::hex << d.value;
    }
}

} // namespace hl70_test
