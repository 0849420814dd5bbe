// Engine A's output held bit for bit: renders of fixed patches (16 voices of three oscillators
// through the resonant ladder, with the chorus and delay, through the arpeggiator) hashed
// over every sample. A speed change to a unit must leave these hashes as they are; a change of
// the sound must say so and record new ones.

#include "tests/engines/solvane/synth/SolvCoreFixture.h"

#include "tests/support/AudioAnalysis.h"

#include <cstdint>

namespace solvane_test
{

using solvane::solvCore;

namespace
{
void richPatch(solvCore& core, solvane::SolvCommandRecord& r)
{
    r.voiceCount = 16;
    core.command(21, r);
    r.voiceMode = 3;
    core.command(82, r);
    for (int v = 0; v < solvCore::kVoices; ++v)
    {
        r.voice = v;
        r.waveShape = 0.4f;
        r.waveSaw = 1;
        r.wavePulse = 0;
        r.waveTriangle = 0;
        r.waveSawTriangle = 0;
        r.enable = 0;
        core.command(16, r);
        r.waveSaw = 0;
        r.wavePulse = 1;
        core.command(17, r);
        r.wavePulse = 0;
        r.waveTriangle = 1;
        core.command(18, r);
        for (int channel : {0, 1, 2})
        {
            r.selector = channel;
            r.amount = 0.6f;
            core.command(87, r);
        }
        r.cutoff = 1800.0f;
        r.emphasis = 2.5f;
        core.command(3, r);
        r.amount = 2.0f;
        core.command(39, r);
        r.selector = 1;
        r.contourAttack = 8.0f;
        r.contourDecay = 300.0f;
        r.contourRelease = 60.0f;
        r.contourSustain = 0.7f;
        core.command(55, r);
        r.selector = 0;
        r.contourSustain = 0.4f;
        core.command(55, r);
    }
}

void effects(solvCore& core, solvane::SolvCommandRecord& r)
{
    r.waveform = 2;
    r.rateHz = 0.6f;
    r.amount2 = 0.7f;
    r.mix = 0.5f;
    r.enable = 1;
    core.command(80, r);
    r.tempoSync = 1;
    r.tempoBpm = 120.0f;
    r.amount = 0.4f;
    r.division = -4.0f;
    core.command(265, r);
    r.division = -3.0f;
    core.command(264, r);
    r.amount2 = 0.3f;
    r.enable = 1;
    core.command(263, r);
}
} // namespace

struct GoldenCase
{
    const char* name;
    int effectsOn;
    int arpeggiator;
    int rate;
    uint64_t hash;
};

const GoldenCase kGoldenCases[] = {
    {"16 voices", 0, 0, 44100, 0x18c4e73416f6cd0aull},
    {"16 voices, chorus and delay", 1, 0, 44100, 0x7f2834fcdd0254b4ull},
    {"arpeggiator with effects", 1, 1, 44100, 0xe1db605537af1c66ull},
    {"16 voices at 96 kHz", 1, 0, 96000, 0xdb6a63958aa363b8ull},
};

class SolvGoldenTest : public SolvCoreTest
{
protected:
    // 1000 blocks of 16 held notes, then 500 blocks with every second note released.
    void renderCase(const GoldenCase& c)
    {
        prepareAt(static_cast<float>(c.rate));
        left.clear();
        right.clear();
        richPatch(*core, record);
        if (c.effectsOn != 0)
            effects(*core, record);
        if (c.arpeggiator != 0)
        {
            record.arpOn = 1;
            record.arpMode = 2;
            record.arpOctaves = 2;
            record.arpRepeats = 1;
            record.tempoSync = 1;
            record.tempoBpm = 140.0f;
            record.division = 4.0f;
            core->command(96, record);
        }
        for (int i = 0; i < 16; ++i)
            noteOn(36 + (i * 7) % 60, 60 + i * 4);
        renderBlocks(1000);
        for (int i = 0; i < 16; i += 2)
            noteOff(36 + (i * 7) % 60);
        renderBlocks(500);
    }
};

TEST_F(SolvGoldenTest, GoldenRendersStayBitIdentical)
{
    for (const auto& c : kGoldenCases)
    {
        renderCase(c);
        ASSERT_TRUE(audio_analysis::allFinite(left));
        ASSERT_GT(audio_analysis::rms(left), 1e-3) << c.name;
        const uint64_t h = audio_analysis::sampleHash(right, audio_analysis::sampleHash(left));
        EXPECT_EQ(h, c.hash) << c.name << std::hex << ": 0x" << h;
    }
}

} // namespace solvane_test
