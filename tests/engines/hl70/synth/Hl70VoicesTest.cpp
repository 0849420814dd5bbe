// Notes through zones into sounding voices: pitch, level, release to silence, voice
// assignment modes and the arpeggiator.

#include "tests/engines/hl70/synth/Hl70CoreFixture.h"

#include "tests/support/AudioAnalysis.h"

#include <cmath>

namespace hl70_test
{

using hl70::hl70Core;

namespace
{
std::vector<float> tail(const std::vector<float>& v, size_t count)
{
    return std::vector<float>(v.end() - static_cast<long>(count), v.end());
}
} // namespace

class Hl70RateTest : public Hl70CoreTest, public ::testing::WithParamInterface<float>
{
protected:
    void SetUp() override { prepareAt(GetParam()); }
};

TEST_P(Hl70RateTest, NoteSixtyNinePlaysAt440HzAndReleasesToSilence)
{
    const float rate = GetParam();
    setZone(0, 1, {0});
    struct Wave
    {
        const char* name;
        int saw, pulse, triangle;
    };
    const Wave waves[] = {{"saw", 1, 0, 0}, {"pulse", 0, 1, 0}, {"triangle", 0, 0, 1}};
    for (const Wave& w : waves)
    {
        plainPatch(0, w.saw, w.pulse, w.triangle);
        noteOn(69);
        const Stereo on = render(static_cast<int>(rate * 0.5f));
        const std::vector<float> steady = tail(on.left, static_cast<size_t>(rate * 0.25f));
        EXPECT_NEAR(audio_analysis::centsBetween(
                        audio_analysis::estimatePitchHz(steady.data(), steady.size(), rate), 440.0),
                    0.0, 5.0)
            << w.name << " at " << rate;
        EXPECT_GT(audio_analysis::rms(steady), 0.02) << w.name;
        EXPECT_LT(audio_analysis::peak(on.left), 1.0) << w.name;
        EXPECT_TRUE(audio_analysis::allFinite(on.left)) << w.name;
        EXPECT_FALSE(audio_analysis::hasDenormals(on.left)) << w.name;
        noteOff(69);
        const Stereo off = render(static_cast<int>(rate * 0.5f));
        const std::vector<float> silent = tail(off.left, 1024);
        EXPECT_EQ(audio_analysis::peak(silent), 0.0) << w.name;
        EXPECT_FALSE(audio_analysis::hasDenormals(off.left)) << w.name;
        EXPECT_EQ(core->slotState(0), hl70Core::kStateFree) << w.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, Hl70RateTest, ::testing::Values(44100.0f, 48000.0f, 96000.0f));

// A glide of the same time lasts as long at every rate, whether the time was set at the rate
// or before a host changed the rate. A3 sounds without glide, then its slot glides to A4.
class Hl70GlideRateTest : public Hl70CoreTest, public ::testing::WithParamInterface<float>
{
protected:
    static constexpr int kBlock = hl70Core::kBlock;

    void glideSwitch(int on)
    {
        record.block = 0;
        record.kind = on;
        send(71);
    }

    // A core at `setAt` given the glide time, then running at `playAt`.
    void glideCore(float setAt, float playAt)
    {
        prepareAt(setAt);
        setZone(0, 1, {0});
        plainPatch(0);
        record.glideTime = 50.0f; // 12 semitones in some 95 ms at 44.1 kHz
        record.amount1 = 0.0f;
        record.onSwitch = 0;
        send(52);
        if (playAt != setAt)
        {
            record.rate = playAt;
            send(2);
            render(kBlock);
        }
    }

    // Milliseconds from A4's note-on until the glide position reaches it, in whole blocks.
    double glideA3ToA4Ms()
    {
        const float rate = core->sampleRate();
        glideSwitch(0);
        noteOn(57);
        render(static_cast<int>(rate * 0.05f) / kBlock * kBlock);
        noteOff(57);
        render(static_cast<int>(rate * 0.1f) / kBlock * kBlock);
        EXPECT_EQ(core->slotGlidePosition(0), 57.0f);
        glideSwitch(1);
        noteOn(69);
        int blocks = 0;
        while (core->slotGlidePosition(0) < 69.0f && blocks < 100000)
        {
            render(kBlock);
            ++blocks;
        }
        return blocks * kBlock * 1000.0 / rate;
    }
};

TEST_P(Hl70GlideRateTest, GlideLastsAsLongAtEveryRate)
{
    const float rate = GetParam();
    glideCore(44100.0f, 44100.0f);
    const double reference = glideA3ToA4Ms();
    EXPECT_NEAR(reference, 95.0, 2.0);
    // One block's uncertainty of the note's start and of the glide's end at each rate.
    const double tolerance = kBlock * 1000.0 * (1.0 / 44100.0 + 1.0 / rate);
    glideCore(rate, rate);
    const double fresh = glideA3ToA4Ms();
    glideCore(44100.0f, rate);
    const double changed = glideA3ToA4Ms();
    EXPECT_NEAR(fresh, reference, tolerance) << "set at " << rate;
    EXPECT_NEAR(changed, fresh, tolerance) << "set at 44100, then " << rate;
}

INSTANTIATE_TEST_SUITE_P(Rates, Hl70GlideRateTest,
                         ::testing::Values(22050.0f, 48000.0f, 96000.0f, 192000.0f));

TEST_F(Hl70CoreTest, BandLimitedSawAliasesFarLessThanANaiveOne)
{
    // Note 112 (2637 Hz): its harmonics above 22.05 kHz fold back into the audible band
    // between the true ones. Compare the energy off the harmonic bins with a naive saw's.
    setZone(0, 1, {0});
    plainPatch(0);
    noteOn(112);
    render(8192);
    const Stereo on = render(16384);
    const double f0 = 440.0 * std::pow(2.0, (112 - 69) / 12.0);
    const auto offHarmonicShare = [f0](const std::vector<float>& x)
    {
        const size_t n = 16384;
        std::vector<std::complex<double>> a(n);
        for (size_t i = 0; i < n; ++i)
        {
            const double w = 0.5 - 0.5 * std::cos(2.0 * M_PI * static_cast<double>(i) / n);
            a[i] = x[i] * w;
        }
        audio_analysis::fft(a);
        double harmonic = 0.0;
        double other = 0.0;
        for (size_t k = 1; k < n / 2; ++k)
        {
            const double hz = static_cast<double>(k) * 44100.0 / n;
            if (hz > 18000.0)
                continue;
            const double h = hz / f0;
            const double e = std::norm(a[k]);
            if (std::fabs(h - std::round(h)) * f0 < 40.0)
                harmonic += e;
            else
                other += e;
        }
        return other / (harmonic + other);
    };
    std::vector<float> naive(16384);
    double phase = 0.3;
    for (float& v : naive)
    {
        v = static_cast<float>(phase - 0.5);
        phase += f0 / 44100.0;
        phase -= std::floor(phase);
    }
    const double ours = offHarmonicShare(on.left);
    const double theirs = offHarmonicShare(naive);
    EXPECT_LT(ours, theirs * 0.1) << "ours " << ours << " naive " << theirs;
}

TEST_F(Hl70CoreTest, RotationTakesTheNextBlocksThenSteals)
{
    setZone(0, 1, {0, 1, 2, 3, 4, 5, 6, 7});
    for (int b = 0; b < 8; ++b)
        plainPatch(b);
    const int expected[8] = {1, 2, 3, 4, 5, 6, 7, 0};
    for (int i = 0; i < 8; ++i)
    {
        noteOn(48 + i);
        render(44);
        EXPECT_EQ(core->slotNote(expected[i]), 48 + i) << i;
    }
    noteOn(70);
    render(44);
    EXPECT_EQ(core->slotNote(1), 70); // the ninth note steals the oldest rotation position
}

TEST_F(Hl70CoreTest, ZeroNotesPerBlockAssignsNothing)
{
    setZone(0, 1, {0});
    plainPatch(0);
    record.count = 0;
    send(104);
    noteOn(60);
    render(441);
    EXPECT_EQ(core->slotNote(0), hl70Core::kNoNote);
    EXPECT_EQ(audio_analysis::peak(render(441).left), 0.0);
}

TEST_F(Hl70CoreTest, LowNotePriorityUnisonFollowsTheLowestHeldKey)
{
    setZone(0, 4, {0, 1});
    plainPatch(0);
    plainPatch(1);
    noteOn(60);
    render(441);
    EXPECT_EQ(core->slotNote(0), 60);
    EXPECT_EQ(core->slotNote(1), 60);
    noteOn(64); // higher: 60 keeps sounding
    render(441);
    EXPECT_EQ(core->slotNote(0), 60);
    noteOn(55); // lower: every member moves
    render(441);
    EXPECT_EQ(core->slotNote(0), 55);
    EXPECT_EQ(core->slotNote(1), 55);
    noteOff(55); // back to the lowest key still held, without a new attack
    render(441);
    EXPECT_EQ(core->slotNote(0), 60);
    EXPECT_EQ(core->slotNote(1), 60);
    EXPECT_EQ(core->envelope(1).getState(0), 68);
}

TEST_F(Hl70CoreTest, AllNotesOffStopsEveryZone)
{
    setZone(0, 1, {0});
    setZone(1, 1, {1});
    plainPatch(0);
    plainPatch(1);
    noteOn(60);
    render(441);
    noteOff(-1);
    render(441);
    EXPECT_LT(core->slotNote(0), 0);
    EXPECT_LT(core->slotNote(1), 0);
}

TEST_F(Hl70CoreTest, ArpeggioModeUpRunsOverTwoOctaves)
{
    setZone(0, 1, {0});
    record.zone = 0;
    record.kind = 1; // the zone's arpeggiator switch
    send(82);
    plainPatch(0, 1, 0, 0, 1.0f, 1.0f);
    record.arpOn = 1;
    record.arpHold = 0;
    record.periodMs = 50.0f;
    record.syncOn = 0;
    record.arpOctaves = 2;
    record.arpRepeats = 1;
    record.arpMode = 0;
    send(96);
    render(44);
    noteOn(60);
    noteOn(64);
    noteOn(67);
    std::vector<int> played;
    int last = -1;
    for (int block = 0; block < 400 && played.size() < 8; ++block)
    {
        render(44);
        const int n = core->slotNote(0);
        if (n > 0 && n != last)
            played.push_back(n);
        last = n;
    }
    const std::vector<int> expected = {60, 64, 67, 72, 76, 79, 60, 64};
    EXPECT_EQ(played, expected);
}

TEST_F(Hl70CoreTest, ArpeggioCountsBelowOneActAsOne)
{
    record.arpOn = 1;
    record.periodMs = 1.0f;
    record.arpOctaves = 0;
    record.arpRepeats = -3;
    send(96);
    EXPECT_EQ(core->arpeggioPeriod(), 4.0f);
    record.syncOn = 1;
    record.tempo = 0.0f;
    record.division = -2;
    send(96);
    EXPECT_EQ(core->arpeggioPeriod(), 1000.0f);
}

TEST_F(Hl70CoreTest, EffectsSendsStayBoundedAtFullFeedback)
{
    setZone(0, 1, {0, 1, 2, 3});
    for (int b = 0; b < 4; ++b)
    {
        plainPatch(b);
        record.block = b;
        record.kind = 1;
        send(73); // effects
        send(72); // ring
    }
    record.onSwitch = 1;
    record.rate2 = 600.0f;
    record.amount1 = 0.8f;
    record.attackTime = 5.0f;
    record.decayTime = 200.0f;
    record.attackLevel = 1.0f;
    send(65);
    record.wave = 1;
    record.rate2 = 3.0f;
    record.amount1 = 1.0f;
    send(80);
    record.syncOn = 0;
    record.periodMs = 120.0f;
    record.value = 5.0f; // feedback, held at 0.99
    record.amount1 = 1.0f;
    send(97);
    for (int n : {48, 55, 60, 64})
        noteOn(n, 127);
    const Stereo out = render(44100 * 2);
    EXPECT_TRUE(audio_analysis::allFinite(out.left));
    EXPECT_TRUE(audio_analysis::allFinite(out.right));
    EXPECT_LE(audio_analysis::peak(out.left), 1.0);
    EXPECT_LE(audio_analysis::peak(out.right), 1.0);
    EXPECT_FALSE(audio_analysis::hasDenormals(out.left));
    EXPECT_GT(audio_analysis::rms(out.left), 0.01);
}

} // namespace hl70_test

namespace hl70_test
{

TEST_F(Hl70CoreTest, HardSyncTakesTheMastersPitch)
{
    // Layer 1 a fifth above layer 2 and synchronised to it (sync mode 1): its output repeats at
    // layer 2's period. Without sync it plays its own pitch.
    setZone(0, 1, {0});
    struct Case
    {
        int sync;
        double expectedHz;
    };
    const double a220 = 220.0;
    const Case cases[] = {{1, a220}, {0, a220 * std::pow(2.0, 7.0 / 12.0)}};
    for (const Case& c : cases)
    {
        plainPatch(0);
        record.block = 0;
        record.keyFollowOff = 0;
        record.oscMode1 = 1;
        record.oscMode2 = 0;
        record.oscMode3 = 0;
        record.interval = 7;
        record.syncValue = c.sync;
        send(17);
        record.oscMode1 = 0;
        record.oscMode2 = 1; // layer 2 runs (as the master) but stays silent in the mix
        record.interval = 0;
        send(18);
        noteOn(57);
        const Stereo on = render(22050);
        const std::vector<float> steady(on.left.end() - 11025, on.left.end());
        const double hz =
            audio_analysis::estimatePitchHz(steady.data(), steady.size(), 44100.0, 100.0, 1000.0);
        EXPECT_NEAR(audio_analysis::centsBetween(hz, c.expectedHz), 0.0, 10.0) << c.sync;
        EXPECT_TRUE(audio_analysis::allFinite(on.left));
        noteOff(57);
        render(22050);
    }
}

} // namespace hl70_test

namespace hl70_test
{

TEST_F(Hl70CoreTest, ANoteOffOfKeyOneIsNotAllNotesOff)
{
    setZone(0, 1, {0, 1});
    plainPatch(0);
    plainPatch(1);
    noteOn(60);
    noteOn(1); // played as 21
    render(441);
    noteOff(1);
    render(441);
    int sixty = -1;
    int lowest = -1;
    for (int s : {0, 1})
    {
        if (core->slotNote(s) == 60)
            sixty = s;
        if (core->slotNote(s) == -21)
            lowest = s;
    }
    EXPECT_GE(sixty, 0);
    EXPECT_GE(lowest, 0);
}

} // namespace hl70_test

namespace hl70_test
{

TEST_F(Hl70CoreTest, SwitchingAWaveformOffFadesItOut)
{
    setZone(0, 1, {0});
    plainPatch(0, 0, 1, 0);
    noteOn(60);
    const Stereo before = render(8820);
    const double level = audio_analysis::rms(before.left.data() + 4410, 4410);
    ASSERT_GT(level, 0.02);
    record.block = 0;
    record.oscMode1 = 0;
    record.oscMode2 = 0;
    record.oscMode3 = 0;
    record.interval = 0;
    send(17);
    const Stereo after = render(22050);
    // 50 ms per step of the fade: still clearly there in the first 10 ms, gone after 400 ms.
    EXPECT_GT(audio_analysis::rms(after.left.data() + 44, 441), 0.5 * level);
    EXPECT_LT(
        audio_analysis::peak(std::vector<float>(after.left.begin() + 17640, after.left.end())),
        1e-6);
    EXPECT_FALSE(audio_analysis::hasDenormals(after.left));
}

TEST_F(Hl70CoreTest, EffectTailsDecayWithoutDenormals)
{
    setZone(0, 1, {0});
    plainPatch(0, 1, 0, 0, 1.0f, 5.0f);
    record.block = 0;
    record.kind = 1;
    send(73);
    record.wave = 1;
    record.onSwitch = 1;
    record.rate2 = 2.0f;
    record.amount1 = 1.0f;
    send(80);
    record.syncOn = 0;
    record.periodMs = 50.0f;
    record.value = 0.5f;
    record.amount1 = 0.5f;
    send(97);
    noteOn(64);
    render(4410);
    noteOff(64);
    const Stereo tail = render(44100 * 3);
    EXPECT_TRUE(audio_analysis::allFinite(tail.left));
    EXPECT_FALSE(audio_analysis::hasDenormals(tail.left));
    EXPECT_FALSE(audio_analysis::hasDenormals(tail.right));
    EXPECT_LT(audio_analysis::peak(std::vector<float>(tail.left.end() - 4410, tail.left.end())),
              1e-6);
}

} // namespace hl70_test

namespace hl70_test
{

// LFO 1 of voice block 0 is a falling sawtooth at 0.37 Hz with a reader (an amount slot's
// input). In trigger mode the slot's gate (source 22) reaches the LFO's restart input
// (destination 76), as the plug-in links them: each note-on, and in a mono zone each legato
// note over a held one, restarts the sawtooth at 0, from where it falls by 2 x 0.37 a second:
// 0.00148 in the two blocks before each read (renders of whole blocks keep the FIFO empty).
// Running free it reads wherever its phase has got to.
TEST_F(Hl70CoreTest, LfoTriggerModeRestartsTheLfoAtEachNoteOn)
{
    constexpr int kBlock = hl70Core::kBlock;
    constexpr float kRateHz = 0.37f;
    constexpr double kAfterTwoBlocks = -2.0 * kBlock / 44100.0 * 2.0 * kRateHz;
    const struct
    {
        const char* name;
        int zoneMode;
        bool trigger;
        bool legato;
    } cases[] = {{"trigger, repeated notes", 1, true, false},
                 {"trigger, legato notes of a mono zone", 6, true, true},
                 {"free, repeated notes", 1, false, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        prepareAt(44100.0f);
        setZone(0, c.zoneMode, {0});
        plainPatch(0);
        record.block = 0;
        record.selector = 0;
        record.wave = 67;
        record.rate2 = kRateHz;
        record.syncOn = 0;
        record.tempo = 120.0f;
        record.division = 1;
        send(53);
        ASSERT_EQ(core->connectModulation(29, 102, 0), 0);
        if (c.trigger)
        {
            ASSERT_EQ(core->connectModulation(22, 76, 0), 0);
        }
        double farthest = 0.0;
        // Gaps of 0.15 to 0.87 s between the notes, in whole blocks.
        for (const int gapBlocks : {150, 290, 410, 600, 870})
        {
            if (c.legato)
                noteOn(57); // held through the gap; the measured note comes over it
            render(gapBlocks * kBlock);
            noteOn(69);
            render(2 * kBlock);
            int slot = -1;
            for (int s : {0, 8, 16, 24})
                if (core->slotNote(s) == 69)
                    slot = s;
            ASSERT_GE(slot, 0) << gapBlocks;
            const double value = core->voiceLfo(0).output(slot).value();
            farthest = std::max(farthest, std::fabs(value - kAfterTwoBlocks));
            if (c.trigger)
            {
                EXPECT_NEAR(value, kAfterTwoBlocks, 1e-5) << gapBlocks;
            }
            noteOff(69);
            if (c.legato)
                noteOff(57);
        }
        if (!c.trigger)
        {
            EXPECT_GT(farthest, 0.2);
        }
    }
}

} // namespace hl70_test
