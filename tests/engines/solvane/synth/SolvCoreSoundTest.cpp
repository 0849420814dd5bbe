#include "tests/engines/solvane/synth/SolvCoreFixture.h"

#include "tests/support/AudioAnalysis.h"

#include <cmath>

namespace solvane_test
{

using solvane::solvCore;

namespace
{
// A plain patch for every voice: oscillator 1's ramp at full mixer gain, the filter open, the
// loudness contour at full sustain and the amplifier level 1.
void plainPatch(solvane::solvCore& core, solvane::SolvCommandRecord& record, int waveSaw = 1,
                int wavePulse = 0, int waveTriangle = 0)
{
    for (int v = 0; v < solvCore::kVoices; ++v)
    {
        record.voice = v;
        record.waveShape = 0.5f;
        record.waveSaw = waveSaw;
        record.wavePulse = wavePulse;
        record.waveTriangle = waveTriangle;
        record.waveSawTriangle = 0;
        record.enable = 0;
        core.command(16, record);
        record.selector = 0;
        record.amount = 1.0f;
        core.command(87, record);
        record.cutoff = 20000.0f;
        record.emphasis = 0.0f;
        core.command(3, record);
        record.amount = 2.0f; // level 1
        core.command(39, record);
        record.selector = 1;
        record.contourAttack = 1.0f;
        record.contourDecay = 500.0f;
        record.contourRelease = 1.0f;
        record.contourSustain = 1.0f;
        core.command(55, record);
    }
}
} // namespace

TEST_F(SolvCoreTest, Note69PlaysAt440HzAtEveryRate)
{
    for (float rate : {44100.0f, 48000.0f, 96000.0f})
    {
        prepareAt(rate);
        left.clear();
        right.clear();
        plainPatch(*core, record, 0, 0, 1); // the triangle: a clean fundamental to measure
        noteOn(69, 100);
        render(static_cast<int>(rate));
        const size_t skip = static_cast<size_t>(rate * 0.3f);
        const double hz = audio_analysis::estimatePitchHz(left.data() + skip, left.size() - skip,
                                                          rate, 40.0, 4000.0);
        EXPECT_LT(std::fabs(audio_analysis::centsBetween(hz, 440.0)), 1.0)
            << "at " << rate << ": " << hz;
        EXPECT_GT(audio_analysis::rms(left.data() + skip, left.size() - skip), 0.01) << rate;
        EXPECT_TRUE(audio_analysis::allFinite(left));
        EXPECT_FALSE(audio_analysis::hasDenormals(left));
    }
}

// A host stops, changes the rate and resumes (44.1, 96, 22.05 and back to 44.1 kHz) with
// a note at each rate, on polyphonic rotating voices carrying the plug-in's default voice
// spread. Back at 44.1 kHz the note sounds at the pitch of the same note of a core that
// stayed at 44.1 kHz: each rotation takes the next voice, whose spread puts it some 1.2
// cents above the one before whatever the rate, so the fourth note of either core sits
// three voices' spread above its first.
TEST_F(SolvCoreTest, RateChangesLeaveThePitchOfAFreshCore)
{
    const auto a4 = [this]
    {
        const float rate = core->getSampleRate();
        left.clear();
        right.clear();
        noteOn(69, 100);
        render(static_cast<int>(rate * 0.6f));
        noteOff(69);
        const size_t skip = static_cast<size_t>(rate * 0.2f);
        const double hz = audio_analysis::estimatePitchHz(left.data() + skip, left.size() - skip,
                                                          rate, 40.0, 4000.0);
        render(static_cast<int>(rate * 0.1f));
        return hz;
    };
    const auto start = [this]
    {
        prepareAt(44100.0f);
        plainPatch(*core, record, 0, 0, 1);
        setVoices(16, 1);
        record.value = 0.1f; // the polyphonic voice spread at no detune
        core->command(256, record);
    };

    start();
    const double firstFresh = a4();
    a4();
    a4();
    const double fresh = a4();

    start();
    const double firstChanged = a4();
    for (const float rate : {96000.0f, 22050.0f, 44100.0f})
    {
        record.rate = rate;
        core->command(2, record);
        const double hz = a4();
        EXPECT_GT(hz, 0.0) << rate;
        if (rate == 44100.0f)
        {
            EXPECT_NEAR(audio_analysis::centsBetween(fresh, hz), 0.0, 1.0)
                << hz << " against " << fresh;
        }
    }
    EXPECT_NEAR(audio_analysis::centsBetween(firstFresh, firstChanged), 0.0, 0.1);
    EXPECT_NEAR(audio_analysis::centsBetween(fresh, firstFresh), 3.6, 0.5);
}

TEST_F(SolvCoreTest, EachVoiceIsMixedAtAQuarterOfItsPan)
{
    plainPatch(*core, record);
    noteOn(57, 100);
    renderBlocks(400);
    const auto& out = core->voiceOutput(0);
    const float* l = left.data() + left.size() - 44;
    const float* r = right.data() + right.size() - 44;
    for (int j = 0; j < 44; ++j)
    {
        EXPECT_NEAR(l[j], 0.25f * core->panLeft(0) * out.data[j], 1e-6f);
        EXPECT_NEAR(r[j], 0.25f * core->panRight(0) * out.data[j], 1e-6f);
    }
    EXPECT_GT(audio_analysis::peak(out.data, 44), 0.1);
}

TEST_F(SolvCoreTest, ReleaseEndsInExactSilenceAndFreesTheVoice)
{
    plainPatch(*core, record, 1, 1, 0);
    for (int note : {48, 55, 60, 64})
        noteOn(note, 90);
    renderBlocks(200);
    for (int note : {48, 55, 60, 64})
        noteOff(note);
    renderBlocks(2000);
    for (int v = 0; v < 4; ++v)
        EXPECT_EQ(core->voiceState(v), solvCore::kVoiceIdle) << v;
    const std::vector<float> last(left.end() - 4410, left.end());
    EXPECT_EQ(audio_analysis::peak(last), 0.0);
    EXPECT_TRUE(audio_analysis::allFinite(left));
    EXPECT_FALSE(audio_analysis::hasDenormals(left));
    EXPECT_FALSE(audio_analysis::hasDenormals(right));
}

TEST_F(SolvCoreTest, ResonantFilterStaysFiniteUnderExtremeModulation)
{
    plainPatch(*core, record, 1, 1, 0);
    for (int v = 0; v < solvCore::kVoices; ++v)
    {
        record.voice = v;
        record.cutoff = 300.0f;
        record.emphasis = 9.0f; // stored as 4
        core->command(3, record);
        record.amount2 = 1.0f; // full contour amount
        core->command(33, record);
    }
    // Cutoff and emphasis modulation cords from the wheel and the aftertouch.
    for (int v = 0; v < 4; ++v)
    {
        EXPECT_EQ(core->connect(v, 13, 15), 0);
        EXPECT_EQ(core->connect(v, 13, 16), 0);
    }
    record.wheel = 1.0f;
    core->command(85, record);
    for (int note : {30, 70, 100, 127})
        noteOn(note, 126);
    renderBlocks(300);
    EXPECT_EQ(core->filterUnit().emphasis(0), 4.0f);
    EXPECT_TRUE(audio_analysis::allFinite(left));
    EXPECT_LT(audio_analysis::peak(left), 10.0);
    EXPECT_FALSE(audio_analysis::hasDenormals(left));
}

TEST_F(SolvCoreTest, DefaultCordsCarryTheAudioChain)
{
    const int chain[][2] = {{0, 18}, {2, 19},  {3, 20},  {4, 21}, {26, 22}, {9, 17},
                            {5, 30}, {12, 35}, {12, 36}, {7, 14}, {8, 31},  {1, 8}};
    for (const auto& cord : chain)
        EXPECT_EQ(core->slotSource(5, cord[1], 0), cord[0]) << cord[0] << " -> " << cord[1];
    // The mixer output cannot join the amplifier input next to the filter's.
    EXPECT_EQ(core->connect(0, 9, 30), 1);
}

} // namespace solvane_test
