/*
 * Measures the gain of the voice amplifier and of the panner on their own, then checks that a
 * whole synth stays silent when its buffers run out or an idle voice holds old samples. Hand-made
 * source ports are wired to an input and to numbered routes, and the module renders one block at a
 * time. State carries over from block to block, so a test that reads a first sample needs a fresh
 * module, while one that reads a settled value renders many blocks first.
 */
#include "engines/dovrel/synth/CPanoramic.h"
#include "engines/dovrel/synth/CVoiceAmp.h"
#include "tests/engines/dovrel/synth/DovrelTestSupport.h"
#include "tests/support/AudioAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace dovrel
{

namespace
{
// An output port with the same value in every sample. The port points into the object's own block,
// so the object must stay in place while a module reads it; a copy would still point at the
// original's samples.
struct ConstantSource
{
    ModuleOutput port;
    float block[kBlockSize];
    explicit ConstantSource(float v, int kind = kOutputControl)
    {
        for (float& s : block)
            s = v;
        port.data = block;
        port.kind = kind;
    }
};

// An amplifier ready to render. The pool is declared before the amplifier and so outlives it, as
// the amplifier is given a plain pointer to it.
struct AmpRig
{
    std::unique_ptr<BlockPool> pool = std::make_unique<BlockPool>();
    CVoiceAmp amp;
    float work[kBlockSize] = {};
    AmpRig()
    {
        amp.init(pool.get(), &kDefaultRate);
        amp.acquireMain();
        amp.setBlockState(kBlockRunning);
    }
    // The pointer leads to the amplifier's own output, so take it again after each render.
    const float* block()
    {
        amp.render(work);
        return amp.mainOutput().data;
    }
};

TEST(DovrelVoiceAmp, EnvelopeRouteScalesAndTheDcBlockerRemovesAConstant)
{
    AmpRig rig;
    ConstantSource input(1.0f, kOutputAudio);
    ConstantSource envelope(0.5f);
    rig.amp.setInputA(&input.port);
    rig.amp.addRoute(62, &envelope.port);
    rig.amp.setRouteAmount(62, 1.0f);
    const float* out = rig.block();
    // The DC estimate keeps this share of itself per sample, about 0.99681 at 44100 Hz. The first
    // sample is therefore expected at 0.4984, not 0.5.
    const float pole = std::pow(10.0f, -61.2f / 44100.0f);
    // First sample: 0.5 x (1 - DC estimate after one step).
    EXPECT_NEAR(out[0], 0.5f * pole, 1e-5f);
    // About one second of blocks, against a decay time of roughly 7 ms.
    for (int b = 0; b < 44100 / kBlockSize; ++b)
        out = rig.block();
    EXPECT_LT(std::fabs(out[31]), 1e-3f); // 22.4 Hz high-pass: a constant decays away
}

TEST(DovrelVoiceAmp, ExponentialRoutes)
{
    struct Case
    {
        float value;
        float gain;
    };
    // 10^(8 x amount x value - 8): value 1 gives unity, value 0 gives 10^-8.
    const Case cases[] = {{1.0f, 1.0f}, {0.0f, 1e-8f}};
    const float pole = std::pow(10.0f, -61.2f / 44100.0f);
    for (const Case& c : cases)
    {
        // A fresh rig per case, since the DC estimate left by an earlier case would change the
        // first sample.
        AmpRig rig;
        ConstantSource input(1.0f, kOutputAudio);
        ConstantSource level(c.value);
        rig.amp.setInputA(&input.port);
        rig.amp.addRoute(1, &level.port, true);
        rig.amp.setRouteAmount(1, 1.0f);      // makes the route linear ...
        rig.amp.setRouteExponential(1, true); // ... so it is marked exponential again
        // The tolerance shrinks with the gain. A fixed 1e-5 would accept plain silence for the
        // 1e-8 case.
        EXPECT_NEAR(rig.block()[0], c.gain * pole, 1e-5f * c.gain) << c.value;
    }
}

TEST(DovrelVoiceAmp, ModeFourMultipliesOtherModesAdd)
{
    struct Case
    {
        int mode;
        float gain;
    };
    // The product gives 0.4 and the sum 1.3, so the summed gain is not held at 1.
    const Case cases[] = {{CVoiceAmp::kModeMultiply, 0.5f * 0.8f}, {0, 0.5f + 0.8f}};
    for (const Case& c : cases)
    {
        AmpRig rig;
        ConstantSource input(1.0f, kOutputAudio);
        ConstantSource a(0.5f);
        ConstantSource b(0.8f);
        rig.amp.setMode(c.mode);
        rig.amp.setInputA(&input.port);
        rig.amp.addRoute(1, &a.port);
        rig.amp.addRoute(2, &b.port);
        rig.amp.setRouteAmount(1, 1.0f);
        rig.amp.setRouteAmount(2, 1.0f);
        const float pole = std::pow(10.0f, -61.2f / 44100.0f);
        EXPECT_NEAR(rig.block()[0], c.gain * pole, 1e-5f) << "mode " << c.mode;
    }
}

TEST(DovrelVoiceAmp, NoInputClearsAndInactiveDoesNothing)
{
    AmpRig rig;
    ConstantSource input(1.0f, kOutputAudio);
    rig.amp.setInputA(&input.port);
    // Leaves sound in the output block first; otherwise the zeros below would not prove that it
    // was cleared.
    rig.block();
    EXPECT_TRUE(rig.amp.isActive());
    rig.amp.setInputA(nullptr);
    EXPECT_FALSE(rig.amp.isActive());
    const float* out = rig.block();
    for (int i = 0; i < kBlockSize; ++i)
        EXPECT_EQ(out[i], 0.0f); // reset pending: cleared once
}

// A voice's next note after it fell silent: its level (a scalar route, as the velocity is)
// starts at the level that note asks, never at the level its last note held: after a change
// of program that level could be 12 dB over the new one for the first milliseconds. A voice's
// first note rises from silence.
TEST(DovrelVoiceAmp, ANoteAfterSilenceStartsAtItsOwnLevelNotTheLastNotes)
{
    // Full-scale samples of alternating sign have no constant part, so the DC blocker lets them
    // through almost whole and the peak of a block reads as the gain.
    struct Alternating
    {
        ModuleOutput port;
        float block[kBlockSize];
        Alternating()
        {
            for (int i = 0; i < kBlockSize; ++i)
                block[i] = i % 2 == 0 ? 1.0f : -1.0f;
            port.data = block;
            port.kind = kOutputAudio;
        }
    };
    const auto firstBlockPeak = [](AmpRig& rig)
    {
        const float* out = rig.block();
        return audio_analysis::peak(std::vector<float>(out, out + kBlockSize));
    };
    for (const float level : {0.25f, 0.5f})
    {
        Alternating input;
        ConstantSource velocity(1.0f, kOutputScalar);
        AmpRig fresh, reused;
        for (AmpRig* rig : {&fresh, &reused})
        {
            rig->amp.setInputA(&input.port);
            rig->amp.addRoute(104, &velocity.port);
        }
        // Lets the reused voice settle at full level. Starting the next note from there instead of
        // 0.25 would be four times too loud, which is 12 dB.
        reused.amp.setRouteAmount(104, 1.0f);
        for (int b = 0; b < 100; ++b)
            reused.block();
        // Nothing is rendered between the two state changes, so passing through the reset state
        // must by itself drop the held level.
        reused.amp.setBlockState(kBlockResetPending); // the voice falls silent
        reused.amp.setRouteAmount(104, level);
        reused.amp.setBlockState(kBlockRunning); // and starts its next note
        EXPECT_NEAR(firstBlockPeak(reused), level, 0.02f * level) << "level " << level;
        fresh.amp.setRouteAmount(104, level);
        // The fresh amplifier has no earlier note and glides up from zero, so its first block
        // stays below half the level.
        EXPECT_LT(firstBlockPeak(fresh), 0.5f * level) << "level " << level;
    }
}

TEST(DovrelPanner, LinearSplitAndUnlimitedTarget)
{
    struct Case
    {
        float basePan;
        float routeAmount;
        float first;
        float second;
    };
    // The position is basePan + routeAmount x route value; the first output gets that share and
    // the second gets 1 minus it. The last row gives 0.5 + 1.0 = 1.5 and 1 - 1.5 = -0.5: the
    // position is not limited to 0..1, and the second side turns negative.
    const Case cases[] = {{0.5f, 0.0f, 0.5f, 0.5f},
                          {0.25f, 0.0f, 0.25f, 0.75f},
                          {0.5f, 0.5f, 1.0f, 0.0f},
                          {0.5f, 1.0f, 1.5f, -0.5f}};
    for (const Case& c : cases)
    {
        auto pool = std::make_unique<BlockPool>();
        auto pan = std::make_unique<CPanoramic>();
        pan->start(pool.get(), &kDefaultRate);
        pan->acquireFirst();
        pan->acquireSecond();
        ConstantSource input(1.0f, kOutputAudio);
        ConstantSource route(1.0f, kOutputScalar);
        pan->setInput(&input.port);
        pan->addRoute(9, &route.port);
        pan->setRouteAmount(9, c.routeAmount);
        pan->basePan = c.basePan;
        // Only the settled position is compared, so any glide towards it must be over.
        for (int b = 0; b < 400; ++b)
            pan->render();
        EXPECT_NEAR(pan->firstOutput().data[0], c.first, 1e-5f)
            << c.basePan << "/" << c.routeAmount;
        EXPECT_NEAR(pan->secondOutput().data[0], c.second, 1e-5f)
            << c.basePan << "/" << c.routeAmount;
    }
}

TEST(DovrelPanner, DisconnectedInputGivesSilence)
{
    auto pool = std::make_unique<BlockPool>();
    auto pan = std::make_unique<CPanoramic>();
    pan->start(pool.get(), &kDefaultRate);
    pan->acquireFirst();
    // A value left in the block makes the later zero meaningful. Only the first output was
    // acquired, so render must also cope with a second port that was not.
    pan->firstOutput().data[4] = 3.0f;
    pan->render();
    EXPECT_EQ(pan->firstOutput().data[4], 0.0f);
}

TEST(DovrelEngineFaults, ExhaustedPoolGivesSilenceNotACrash)
{
    auto synth = dovrel_test::makeSynth();
    DovrelVoicePool& pool = synth->voicePool();
    // Empties the pool before any port is set up; a null answer marks the end.
    while (pool.takeBuffer() != nullptr)
    {
    }
    dovrel_test::makeAudible(*synth, 4); // every new port gets no block
    synth->setVoiceCount(4);
    for (int k : {60, 64, 67, 72})
        synth->noteEvent(k, 100);
    const auto out = dovrel_test::render(*synth, 8820);
    // Checked apart from the peak, because comparisons with NaN are false and can leave a maximum
    // at zero.
    EXPECT_TRUE(audio_analysis::allFinite(out.left));
    EXPECT_EQ(audio_analysis::peak(out.left), 0.0);
    EXPECT_EQ(audio_analysis::peak(out.right), 0.0);
}

TEST(DovrelEngineFaults, InactiveVoiceAddsNothingEvenWithStaleData)
{
    auto synth = dovrel_test::makeSynth();
    // Full output gain, so that a leak from the idle voice would not be hidden by a low volume.
    synth->setOutputGain(1.0f);
    ModuleOutput& centre = synth->voicePool().voice(5).amps[0].mainOutput();
    ASSERT_NE(centre.data, nullptr);
    // Plants samples in a voice that no note has started. They would reach the output if the mix
    // read the block without asking whether the voice is active.
    for (int i = 0; i < kBlockSize; ++i)
        centre.data[i] = 0.75f;
    const auto out = dovrel_test::render(*synth, 320);
    EXPECT_EQ(audio_analysis::peak(out.left), 0.0);
}
} // namespace
} // namespace dovrel
