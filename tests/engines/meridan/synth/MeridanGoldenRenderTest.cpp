// Engine F's output held bit for bit: the default program with both effect lines of the upper
// part and both global effect slots in use, chosen through the parameter table, playing a
// chord that is held and then partly released, on a fixed clock; every sample of both channels is
// hashed. A speed change must leave these hashes as they are; a change of the sound must say so and
// record new ones.

#include "engines/meridan/plugin/ParameterMapping.h"
#include "engines/meridan/synth/KernelProgram.h"
#include "engines/meridan/synth/Meridan6Kernel.h"
#include "tests/support/AudioAnalysis.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

using namespace meridan;

namespace
{
struct Quiet : MapperManagerListener
{
    void parameterRefreshed(int, float) override {}
};

// An effect line's choice (0 none, 1 chorus/flanger, 2 distortion, 3 equaliser, 4 phaser,
// 5 ring modulator) and a global slot's type (0 bypass, 1 chorus, 2 delay, 3 reverb,
// 4 phaser) as table values.
float lineChoice(int k)
{
    return (static_cast<float>(k) + 0.5f) / 6.0f;
}
float fxType(int k)
{
    return (static_cast<float>(k) + 0.5f) / 5.0f;
}

struct GoldenCase
{
    const char* name;
    double rate;
    int line1, line2; // upper part's effect lines
    int fx1, fx2;     // global effect slots
    int notes;        // held, then every second one released
    uint64_t hash;
};

const GoldenCase kGoldenCases[] = {
    {"distortion, chorus; delay, reverb", 44100.0, 2, 1, 2, 3, 6, 0xa8a3bbbfedccc201ull},
    {"equaliser, phaser; chorus, phaser", 44100.0, 3, 4, 1, 4, 6, 0x6a578bc9b22a51f3ull},
    {"ring modulator, none; reverb, delay", 44100.0, 5, 0, 3, 2, 6, 0x0a5b4600669dba1eull},
    {"distortion, chorus; delay, reverb at 48 kHz", 48000.0, 2, 1, 2, 3, 6, 0x168c4f98e1fa2e7aull},
    {"20 voices: distortion, chorus; delay, reverb", 44100.0, 2, 1, 2, 3, 20,
     0x1e27362af8d97dc9ull},
};

// One engine F over the default program, its effects chosen through the table.
struct Engine
{
    explicit Engine(const GoldenCase& c)
    {
        kernel.prepare(c.rate, 32);
        // A counter for the clock the oscillators take their start phases from: every
        // reading 37 ticks after the last.
        kernel.getContext().ticks = TickSource{
            [](void* user) -> uint64_t { return *static_cast<uint64_t*>(user) += 37; }, &clock};
        EXPECT_EQ(kernel.initialise(), 0);
        program.initialise();
        table = std::make_unique<MeridanParameters>(program, &quiet);
        render(4);
        table->setValue(1009, 1.0f); // polyphony 32
        table->setValue(249, lineChoice(c.line1));
        table->setValue(344, lineChoice(c.line2));
        table->setValue(48, 0.6f); // line 1 dry/wet
        table->setValue(70, 0.6f); // line 2 dry/wet
        table->setValue(979, fxType(c.fx1));
        table->setValue(994, fxType(c.fx2));
        table->setValue(189, 0.5f); // global slot 1 dry/wet
        table->setValue(200, 0.5f); // global slot 2 dry/wet
        render(4);
        left.clear();
        right.clear();
    }
    void render(int blocks)
    {
        float l[kBlockLength], r[kBlockLength];
        float* ch[2] = {l, r};
        for (int i = 0; i < blocks; ++i)
        {
            kernel.processBlock(2, ch, kBlockLength);
            left.insert(left.end(), l, l + kBlockLength);
            right.insert(right.end(), r, r + kBlockLength);
            if (i % 8 == 7)
                kernel.drainMessages();
        }
    }

    uint64_t clock = 0;
    Meridan6Kernel kernel;
    MeridanKernelProgram program{kernel};
    Quiet quiet;
    std::unique_ptr<MeridanParameters> table;
    std::vector<float> left, right;
};
} // namespace

TEST(MeridanGoldenRender, RendersWithEffectsStayBitIdentical)
{
    for (const GoldenCase& c : kGoldenCases)
    {
        Engine e(c);
        // The notes held for about a second, then every second one released.
        for (int i = 0; i < c.notes; ++i)
            e.kernel.sendNoteToParts(0x90, 30 + (i * 5) % 56, 70 + (i * 9) % 57);
        e.render(1400);
        int sounding = 0;
        for (int v = 0; v < kNumVoices; ++v)
            sounding += e.kernel.voice(v).part != VoiceRecord::kFreePart ? 1 : 0;
        EXPECT_EQ(sounding, c.notes) << c.name;
        for (int i = 0; i < c.notes; i += 2)
            e.kernel.sendNoteToParts(0x80, 30 + (i * 5) % 56, 0);
        e.render(700);
        ASSERT_TRUE(audio_analysis::allFinite(e.left)) << c.name;
        ASSERT_TRUE(audio_analysis::allFinite(e.right)) << c.name;
        ASSERT_GT(audio_analysis::rms(e.left), 1e-3) << c.name;
        const uint64_t h = audio_analysis::sampleHash(e.right, audio_analysis::sampleHash(e.left));
        EXPECT_EQ(h, c.hash) << c.name << std::hex << ": 0x" << h;
    }
}
