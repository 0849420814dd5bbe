#include "tests/engines/dovrel/synth/RoutingTestSupport.h"
#include "tests/support/AudioAnalysis.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace dovrel
{

using dovrel_test::Stereo;
using dovrel_test::tail;
using routing_test::fingerprint;
using routing_test::makeSynth;
using routing_test::settle;

namespace
{
constexpr double kRate = 44100.0;

// Renders n samples in the player's 44-sample calls (each call repeated until full).
Stereo renderInCalls(DovrelSynth& synth, int n)
{
    Stereo out;
    out.left.assign(static_cast<size_t>(n), 0.0f);
    out.right.assign(static_cast<size_t>(n), 0.0f);
    int done = 0;
    while (done < n)
    {
        int count = std::min(44, n - done);
        int more = 0;
        synth.processReplacing(count, out.left.data() + done, out.right.data() + done, more);
        done += count;
    }
    return out;
}

// A plain model 3 sound: oscillator A's saw alone, open filter, organ envelope.
void setUpModel3(DovrelSynth& synth)
{
    synth.setOscWaveSwitches(0, false, true, false);
    synth.setOscCoarseTune(0, 0, 0.5f); // no transposition: 261.62 Hz at key 60
    synth.setDov3MixerOscA(1.0f);
    synth.setDov3MixerOscB(0.0f);
    synth.setDov3MixerNoise(0.0f);
    synth.setQxFilterCutoff(0, 8000.0f);
    synth.setFilterResonance(0, 0.0f);
    synth.setFilterEnvelopeAmount(0);
    for (int e = 0; e < 2; ++e)
    {
        synth.setEnvelopeAttack(e, 2.0f);
        synth.setEnvelopeDecay(e, 10.0f);
        synth.setEnvelopeSustain(e, 1.0f);
        synth.setEnvelopeRelease(e, 20.0f);
    }
}

// A plain QX sound: wave oscillator A alone on the pad, open QX filter.
void setUpQx(DovrelSynth& synth)
{
    for (int w = 0; w < DovrelVoice::kWaveOscs; ++w)
    {
        synth.setOscCoarseTune(1, w, 0.75f); // no transposition
        synth.setOscShape(1, w, 0.0f);
    }
    synth.setMixerPad(0.0f, 0.0f);
    synth.setQxFilterCutoff(1, 8000.0f);
    synth.setFilterResonance(1, 0.0f);
    synth.setEnvelopeAmount(0.0f);
    synth.setQxVcaLevel(1.0f);
}

// Parameter: the model (0 model 3, 1 QX, 2 both).
class RoutedNote : public ::testing::TestWithParam<int>
{
};

const char* modelName(int model)
{
    return model == 0 ? "model 3" : (model == 1 ? "QX" : "both");
}
} // namespace

TEST_P(RoutedNote, IsAudibleFiniteInTuneAndEndsInSilence)
{
    const int model = GetParam();
    const char* name = modelName(model);
    auto synth = makeSynth();
    ASSERT_NE(synth, nullptr);
    setUpModel3(*synth);
    setUpQx(*synth);
    if (model == 2)
    {
        // Both models: the wave oscillators on the four corners, the pad into the QX filter.
        synth->setPadMixerRouting(
            DovrelSynth::padCornerCode(0, 0.0f), DovrelSynth::padCornerCode(1, 0.0f),
            DovrelSynth::padCornerCode(2, 0.0f), DovrelSynth::padCornerCode(3, 0.0f), false, true);
    }
    synth->setSynthMode(model);
    synth->setOutputGain(1.0f);

    synth->noteEvent(69, 100);
    const Stereo held = renderInCalls(*synth, 22050);
    synth->noteEvent(69, 0);
    const Stereo after = renderInCalls(*synth, 44100);

    const auto last = tail(held.left, 8192);
    EXPECT_GT(audio_analysis::rms(last), 0.01) << name; // audible
    EXPECT_LT(audio_analysis::peak(held.left), 4.0) << name;
    EXPECT_TRUE(audio_analysis::allFinite(held.left)) << name;
    EXPECT_TRUE(audio_analysis::allFinite(held.right)) << name;
    EXPECT_TRUE(audio_analysis::allFinite(after.left)) << name;
    EXPECT_FALSE(audio_analysis::hasDenormals(after.left)) << name;
    const double hz =
        audio_analysis::estimatePitchHz(last.data(), last.size(), kRate, 100.0, 1000.0);
    EXPECT_LT(std::fabs(audio_analysis::centsBetween(hz, 440.0)), 2.0)
        << name << " measured " << hz; // within 2 cents (the voice's slow drift)
    // Once the envelopes have ended the voice is no longer mixed: exact silence.
    EXPECT_EQ(audio_analysis::peak(tail(after.left, 4410)), 0.0) << name;
    EXPECT_EQ(audio_analysis::peak(tail(after.right, 4410)), 0.0) << name;
}

INSTANTIATE_TEST_SUITE_P(EveryModel, RoutedNote, ::testing::Values(0, 1, 2));

TEST(DovrelBothModels, OscillatorAOnPadCornerAFollowsItsMixerLevel)
{
    for (float level : {1.0f, 0.0f})
    {
        auto synth = makeSynth();
        setUpModel3(*synth);
        setUpQx(*synth);
        synth->setSynthMode(2);
        synth->setPadMixerRouting(DovrelSynth::padCornerCode(0, 1.0f), 6, 6, 6, false, true);
        synth->setDov3MixerOscA(level); // in both models: the gain of pad corner A
        synth->setOutputGain(1.0f);
        synth->noteEvent(69, 100);
        const Stereo held = renderInCalls(*synth, 22050);
        const auto last = tail(held.left, 8192);
        EXPECT_TRUE(audio_analysis::allFinite(held.left));
        if (level > 0.0f)
        {
            EXPECT_GT(audio_analysis::rms(last), 0.01);
            const double hz =
                audio_analysis::estimatePitchHz(last.data(), last.size(), kRate, 100.0, 1000.0);
            EXPECT_LT(std::fabs(audio_analysis::centsBetween(hz, 440.0)), 2.0) << hz;
        }
        else
        {
            EXPECT_LT(audio_analysis::rms(last), 1e-4); // the corner's gain is 0
        }
    }
}

TEST(DovrelRouteHandOver, SwitchingWhileAnotherThreadRenders)
{
    auto synth = makeSynth();
    setUpModel3(*synth);
    setUpQx(*synth);
    synth->setOutputGain(1.0f);
    synth->setSynthMode(0);

    std::atomic<bool> stop{false};
    std::atomic<long> blocks{0};
    std::atomic<bool> finite{true};
    std::thread audio(
        [&]
        {
            float left[44];
            float right[44];
            while (!stop.load(std::memory_order_acquire))
            {
                int count = 44;
                int more = 0;
                synth->processReplacing(count, left, right, more);
                for (int i = 0; i < count; ++i)
                    if (!std::isfinite(left[i]) || !std::isfinite(right[i]))
                        finite.store(false);
                blocks.fetch_add(1, std::memory_order_release);
            }
        });

    const auto waitForBlocks = [&](long n)
    {
        const long target = blocks.load(std::memory_order_acquire) + n;
        while (blocks.load(std::memory_order_acquire) < target)
            std::this_thread::yield();
    };

    for (int i = 0; i < 300; ++i)
    {
        synth->setSynthMode(i % 3);
        synth->setMatrixAmount(
            i % 11, static_cast<int>((static_cast<unsigned>(i) * 2654435761u) & 0x1fffffu), 0.5f);
        synth->setPadMixerRouting(i % 4 == 0 ? 0 : 2, i % 5 == 0 ? 1 : 3, 4, 5, i % 2 == 0,
                                  i % 3 != 0);
        synth->setFilterRouting(i % 2 == 1, i % 4 == 1);
        synth->setQxFilterToDov3Filter(i % 6 < 3);
        synth->setWheelModRoutes(i % 2 == 0, i % 3 == 0, true, i % 5 == 0, i % 7 == 0, 0.3f, 0.5f);
        synth->setPolyModAmount((i % 4) * 0.25f, 0.5f, true, i % 2 == 0, true);
        synth->setOscASync(i % 2 == 0);
        if (i % 10 == 0)
            synth->noteEvent(60 + i % 12, 100);
        if (i % 10 == 5)
            synth->noteEvent(-1, 0);
        waitForBlocks(i % 3); // sometimes several changes land in one block
    }

    // Everything off again, then the state must equal a fresh engine's after the same final
    // settings: no route was lost or doubled on the way.
    for (int line = 0; line < 11; ++line)
        synth->setMatrixAmount(line, 0, 1.0f);
    synth->setPadMixerRouting(6, 6, 6, 6, false, false);
    synth->setFilterRouting(false, false);
    synth->setQxFilterToDov3Filter(false);
    synth->setWheelModRoutes(false, false, false, false, false, 0.3f, 0.5f);
    synth->setPolyModAmount(0.0f, 0.0f, true, true, true);
    synth->setOscASync(false);
    synth->setSynthMode(0);
    waitForBlocks(4);
    stop.store(true, std::memory_order_release);
    audio.join();
    settle(*synth);

    auto reference = makeSynth();
    reference->setSynthMode(0);
    settle(*reference);
    EXPECT_TRUE(finite.load());
    EXPECT_GT(blocks.load(), 300);
    const auto got = fingerprint(*synth);
    const auto want = fingerprint(*reference);
    ASSERT_EQ(got.size(), want.size());
    // Entry 0, the free block count, is left out: the keyboard signals that matrix lines 3, 4
    // and 8 reached (pressure, velocity, wheel) keep the block of their first use for good.
    for (size_t i = 1; i < got.size(); ++i)
        EXPECT_EQ(got[i], want[i]) << "fingerprint entry " << i;
}
} // namespace dovrel
