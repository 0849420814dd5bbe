/*
 * Feeds generated signals through the amplifier solvAmp and the soft clipper solvSoftDist and
 * measures what comes out. AmpRig connects a SampleSource to voice 0 and opens its gate; run()
 * then fills the source, calls process() and collects the output block by block. The amplifier
 * keeps its state between blocks and between runs, so tests that need a clean start build a new
 * rig. Levels are mostly measured on the end of a run, after filters and glides have settled.
 */
#include "engines/solvane/synth/solvAmp.h"
#include "engines/solvane/synth/solvSoftDist.h"

#include "tests/engines/solvane/synth/SolvUnitTestSupport.h"
#include "tests/support/AudioAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace solvane_test
{

using solvane::SignalBuffer;
using solvane::solvAmp;
using solvane::solvSoftDist;

namespace
{
// A per-sample source buffer the test writes block by block.
struct SampleSource
{
    // The data pointer starts kHistory samples into the storage, so a reader may look back that
    // far before sample 0. It points into this object's own vector: resizing the vector or copying
    // the struct would leave it aimed at the wrong memory.
    SampleSource()
        : storage(kBlock + kHistory, 0.0f)
    {
        buffer.controlRate = 0;
        buffer.data = storage.data() + kHistory;
        buffer.history = kHistory;
        buffer.length = kBlock;
    }
    std::vector<float> storage;
    SignalBuffer buffer;
};

// An amplifier with an audio input and an output user on voice 0, sounding.
struct AmpRig
{
    // The order counts: prepare first, then the connections, then the gate command that makes the
    // voice sound. EXPECT is used because GoogleTest's ASSERT macros return from the function and
    // cannot be used in a constructor.
    AmpRig()
    {
        EXPECT_EQ(amp.prepare(32, kBlock, kHistory), 0);
        EXPECT_EQ(amp.connectInput(0, solvAmp::kAudioInput, &audio.buffer, 5), 0);
        out = amp.attachOutput(1, 0);
        solvAmp::Record r;
        r.voice = 0;
        r.gate = solvAmp::kSounding;
        amp.command(solvAmp::kGateCommand, r);
    }
    // Renders n blocks of fn(sample index) through the amplifier.
    template <typename Fn>
    std::vector<float> run(int blocks, Fn fn)
    {
        std::vector<float> result;
        for (int b = 0; b < blocks; ++b)
        {
            // The sample index runs on across blocks, so a sine has no jump at block borders. A
            // new call to run() starts again at 0.
            for (int j = 0; j < kBlock; ++j)
                audio.buffer.data[j] = fn(b * kBlock + j);
            amp.process();
            // Copied at once, because the next process() call writes the same output buffer again.
            result.insert(result.end(), out->data, out->data + kBlock);
        }
        return result;
    }
    solvAmp amp;
    SampleSource audio;
    SignalBuffer* out = nullptr;
};
} // namespace

TEST(SolvAmpTest, InvertsAndBlocksDc)
{
    AmpRig rig;
    const auto constant = rig.run(400, [](int) { return 0.5f; });
    EXPECT_LT(audio_analysis::peak(tail(constant, 4410)), 1e-3);
    AmpRig rig2;
    const auto sine =
        rig2.run(200, [](int n)
                 { return 0.5f * static_cast<float>(std::sin(2.0 * kPi * 1000.0 * n / 44100.0)); });
    const auto last = tail(sine, 4410);
    EXPECT_NEAR(audio_analysis::peak(last), 0.5, 0.01);
    // Inverted: the output follows minus the input.
    const size_t i = sine.size() - 11; // a sample near a crest
    const float input = 0.5f * static_cast<float>(std::sin(2.0 * kPi * 1000.0 * i / 44100.0));
    // The peak says nothing about the sign, so one sample is compared with the negated input.
    EXPECT_NEAR(sine[i], -input, 0.02f);
}

// The corner stays in hertz at every rate: a bass note's fundamental keeps its level.
TEST(SolvAmpTest, DcBlockerCornerIsNear14_7HzAtEveryRate)
{
    for (const double rate : {44100.0, 96000.0, 192000.0})
    {
        const auto gainAt = [rate](double hz)
        {
            AmpRig rig;
            rig.amp.setSampleRate(static_cast<float>(rate));
            // The block count grows with the rate, so each rate renders the same length of time:
            // 2000 blocks at 44100 Hz, 4353 at 96000 Hz.
            const auto out =
                rig.run(static_cast<int>(2000 * rate / 44100.0), [hz, rate](int n)
                        { return static_cast<float>(std::sin(2.0 * kPi * hz * n / rate)); });
            // The RMS of a sine times the square root of 2 is its amplitude, and with an input
            // amplitude of 1 that is the gain. The tail covers one second, nearly 15 cycles at
            // 14.7 Hz.
            return audio_analysis::rms(tail(out, static_cast<size_t>(rate))) * std::sqrt(2.0);
        };
        // At its corner a first-order high-pass lets through 1/sqrt(2), about 0.707.
        EXPECT_NEAR(gainAt(14.7), 1.0 / std::sqrt(2.0), 0.03) << rate;
        EXPECT_NEAR(gainAt(1000.0), 1.0, 0.01) << rate;
    }
}

TEST(SolvAmpTest, GainAboveOneActsAsOne)
{
    AmpRig rig;
    SampleSource gain;
    // A gain of 3 would raise the peak to 1.5 if it were applied in full; the expected 0.5 shows
    // the limit at one.
    std::fill(gain.storage.begin(), gain.storage.end(), 3.0f);
    ASSERT_EQ(rig.amp.connectInput(0, solvAmp::kGainInput, &gain.buffer, 8), 0);
    const auto out =
        rig.run(200, [](int n)
                { return 0.5f * static_cast<float>(std::sin(2.0 * kPi * 500.0 * n / 44100.0)); });
    EXPECT_NEAR(audio_analysis::peak(tail(out, 4410)), 0.5, 0.01);
}

TEST(SolvAmpTest, LevelInputsScaleByDecades)
{
    struct Case
    {
        float sum;
        double factor;
    };
    // The factor is 10 to the power 3 x sum, so 1 gives 1000 and -1 gives 0.001. A sum of 2 gives
    // 10^3.3, about 1995, and not 10^6: the sum acts as if held at 1.1.
    const Case cases[] = {{1.0f, 1000.0}, {-1.0f, 0.001}, {2.0f, std::pow(10.0, 3.3)}, {0.0f, 1.0}};
    for (const Case& c : cases)
    {
        AmpRig rig;
        SampleSource level;
        // Marks the source as control rate, so a single value in data[0] is enough for the block.
        level.buffer.controlRate = 1;
        level.buffer.data[0] = c.sum;
        ASSERT_EQ(rig.amp.connectInput(0, solvAmp::kLevelInput, &level.buffer, 19), 0);
        const auto out = rig.run(
            200, [](int n)
            { return 0.001f * static_cast<float>(std::sin(2.0 * kPi * 500.0 * n / 44100.0)); });
        EXPECT_NEAR(audio_analysis::peak(tail(out, 4410)) / 0.001, c.factor, c.factor * 0.01)
            << c.sum;
    }
}

TEST(SolvAmpTest, LevelCommandHalvesTheValueAndGlides)
{
    AmpRig rig;
    solvAmp::Record r;
    r.value = 1.0f;
    rig.amp.command(solvAmp::kLevelCommand, r);
    // The command does not jump to the new level, so silent blocks are rendered to give the glide
    // time to reach 0.5.
    rig.run(100, [](int) { return 0.0f; });
    EXPECT_NEAR(rig.amp.currentLevel(), 0.5f, 1e-4f);
}

TEST(SolvAmpTest, SoftDistortionKeepsSmallSignalsAndSaturates)
{
    AmpRig rig;
    solvAmp::Record r;
    r.flag = 1;
    rig.amp.command(solvAmp::kSoftDistCommand, r);
    const auto small =
        rig.run(200, [](int n)
                { return 0.01f * static_cast<float>(std::sin(2.0 * kPi * 500.0 * n / 44100.0)); });
    // Small signals pass with the shared clipper's measured gain at 500 Hz, 1.006 within 0.3 %.
    EXPECT_NEAR(audio_analysis::peak(tail(small, 4410)) / 0.01, 1.006, 0.003);
    AmpRig loud;
    loud.amp.command(solvAmp::kSoftDistCommand, r);
    const auto big = loud.run(
        200, [](int n)
        { return 100.0f * static_cast<float>(std::sin(2.0 * kPi * 200.0 * n / 44100.0)); });
    // A quarter goes in, four times the atan comes out: at most 4 x 1.4711 (plus ripple).
    EXPECT_LT(audio_analysis::peak(big), 4.0 * 1.4711 * 1.1);
    // Together the bounds keep the peak between 5.6 and about 6.47, although the input reaches
    // 100.
    EXPECT_GT(audio_analysis::peak(big), 4.0 * 1.4);
    EXPECT_TRUE(audio_analysis::allFinite(big));
}

TEST(SolvAmpTest, VoicesOutsideTheGateAreClearedAndTailsStayClean)
{
    AmpRig rig;
    // Fills the amplifier's state with a strong signal, so that anything left over would be heard
    // after the gate closes.
    rig.run(20, [](int n) { return n % 2 == 0 ? 0.5f : -0.5f; });
    solvAmp::Record r;
    r.voice = 0;
    r.gate = solvAmp::kIdle;
    rig.amp.command(solvAmp::kGateCommand, r);
    // The input goes on at 0.5 and the peak covers all five blocks, so the output must be exactly
    // zero from the first idle sample.
    const auto after = rig.run(5, [](int) { return 0.5f; });
    EXPECT_EQ(audio_analysis::peak(after), 0.0);
    // A decaying input ends in exact zeros, not denormals.
    AmpRig tailRig;
    // The envelope drops below the smallest normal float, about 1.2e-38, near n = 17470 (200 x
    // 87.3), so from there on the input itself is denormal.
    const auto decay = tailRig.run(
        3000, [](int n) { return static_cast<float>(std::exp(-n / 200.0) * std::sin(n * 0.3)); });
    EXPECT_FALSE(audio_analysis::hasDenormals(decay));
    EXPECT_TRUE(audio_analysis::allFinite(decay));
}

TEST(SolvSoftDistTest, VoicesKeepSeparateState)
{
    solvSoftDist dist;
    ASSERT_EQ(dist.prepare(), 0);
    std::vector<float> a(64, 0.5f), b(64, 0.5f);
    dist.process(0, a.data(), 64);
    dist.process(1, b.data(), 64);
    EXPECT_EQ(a, b);
    // Clears voice 0 alone. Voice 1 goes on from its first 64 samples, so the same input then
    // gives it a different output.
    dist.reset(0);
    std::vector<float> a2(64, 0.5f), b2(64, 0.5f);
    dist.process(0, a2.data(), 64);
    dist.process(1, b2.data(), 64);
    EXPECT_EQ(a2, a); // restarted from clear rings
    EXPECT_NE(b2, b); // carried on
}

} // namespace solvane_test
