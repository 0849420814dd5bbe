/*
 * Checks that changing the synth's model or its routing switches leaves the voices with the routes
 * the new settings call for. A route change stays pending until settle has it applied, so the
 * tests set, settle and only then read the voices or the state behind routes(). Whole states are
 * compared through fingerprint, whose route and user counts show a route that was lost, doubled or
 * left behind. Single routes are looked up by source id where their amount matters.
 */
#include "tests/engines/dovrel/synth/RoutingTestSupport.h"

#include <gtest/gtest.h>

namespace dovrel
{

namespace S = DovrelSignal;
using routing_test::fingerprint;
using routing_test::makeSynth;
using routing_test::settle;

TEST(DovrelModelSwitch, FirstSwitchToModelThreeFeedsFilterZero)
{
    auto synth = makeSynth();
    ASSERT_NE(synth, nullptr);
    synth->setDov3MixerOscA(0.8f);
    synth->setDov3MixerOscB(0.6f);
    synth->setDov3MixerNoise(0.1f);
    synth->setSynthMode(0);
    EXPECT_TRUE(synth->hasPendingRoutes()); // nothing changes before the next block
    EXPECT_EQ(synth->voicePool().voice(0).filters[0].routeCount(CVoiceFilter::kAudioList), 0);
    settle(*synth);

    for (int v : {0, 17, 31})
    {
        DovrelVoice& voice = synth->voicePool().voice(v);
        const CVoiceFilter& f = voice.filters[0];
        ASSERT_EQ(f.routeCount(CVoiceFilter::kAudioList), 3) << v;
        // Ids 4 and 10 are output 4 of the first two oscillators, whose bases are 0 and 6. The
        // amounts must equal the mixer levels set before the switch, which shows that levels given
        // while no route exists are kept for the build.
        const struct
        {
            int id;
            float amount;
        } expected[] = {{4, 0.8f}, {10, 0.6f}, {98, 0.1f}};
        for (const auto& e : expected)
        {
            const Route* r = f.findRoute(CVoiceFilter::kAudioList, e.id);
            ASSERT_NE(r, nullptr) << e.id;
            EXPECT_FLOAT_EQ(r->amount, e.amount) << e.id;
        }
        // Amplifier 0 follows envelope 62 and takes filter 0's output.
        EXPECT_EQ(voice.amps[0].getInputA(), &voice.filters[0].getOutput());
        EXPECT_EQ(voice.amps[0].routeCount(), 1);
        EXPECT_NE(f.findRoute(CVoiceFilter::kCutoffList, S::kFilterEnvelope), nullptr);
        EXPECT_EQ(synth->routes().model[v], 0);
    }
}

TEST(DovrelModelSwitch, ZeroOneZeroRestoresEveryCountAndTeardownLeavesNoRoute)
{
    auto synth = makeSynth();
    // Taken before a model is set; the last step of this test must come back to exactly these
    // counts.
    const auto prepared = fingerprint(*synth);

    synth->setSynthMode(0);
    settle(*synth);
    const auto model3 = fingerprint(*synth);
    // Without this inequality the equal checks further down would prove nothing, since a
    // fingerprint blind to the routes would pass them too.
    EXPECT_NE(model3, prepared);

    synth->setSynthMode(1);
    settle(*synth);
    const auto qx = fingerprint(*synth);
    EXPECT_NE(qx, model3);

    synth->setSynthMode(0);
    settle(*synth);
    EXPECT_EQ(fingerprint(*synth), model3);

    // Mode 2 is a second way out of model 3 and back, so its teardown is held to the same counts
    // as that of mode 1.
    synth->setSynthMode(2);
    settle(*synth);
    synth->setSynthMode(0);
    settle(*synth);
    EXPECT_EQ(fingerprint(*synth), model3);

    // A value that names no model only tears down: the preparation state comes back.
    synth->setSynthMode(7);
    settle(*synth);
    EXPECT_EQ(fingerprint(*synth), prepared);
}

TEST(DovrelModelSwitch, SameModelTwiceChangesNothing)
{
    auto synth = makeSynth();
    synth->setSynthMode(1);
    settle(*synth);
    // A second build on top of the first would show here as extra routes or extra users of a
    // source.
    const auto once = fingerprint(*synth);
    synth->setSynthMode(1);
    settle(*synth);
    EXPECT_EQ(fingerprint(*synth), once);
}

TEST(DovrelModelSwitch, SwitchesSurviveAModelChangeWithBalancedCounts)
{
    auto synth = makeSynth();
    synth->setSynthMode(2);
    settle(*synth);
    // Route set 2 with no switch touched: the counts that must return once everything is off
    // again.
    const auto bare = fingerprint(*synth);

    // The four codes come out as 0, 1, 4 and 5: corners 0 and 1 take the merged oscillators,
    // corners 2 and 3 their value-0 sources.
    synth->setPadMixerRouting(
        DovrelSynth::padCornerCode(0, 1.0f), DovrelSynth::padCornerCode(1, 1.0f),
        DovrelSynth::padCornerCode(2, 0.0f), DovrelSynth::padCornerCode(3, 0.0f), true, true);
    synth->setFilterRouting(true, true);
    synth->setQxFilterToDov3Filter(true);
    synth->setOscASync(true);
    synth->setWheelModRoutes(true, true, true, true, true, 0.25f, 1.0f);
    synth->setPolyModAmount(0.5f, 0.5f, true, true, true);
    synth->setFilterKeyboardTracking(48.0f);
    // Every destination but the global noise, which offers no route removal.
    constexpr int kAllButNoise = 0xffffff & ~(1 << 21);
    synth->setMatrixAmount(4, kAllButNoise, 0.5f);
    settle(*synth);
    const auto routed = fingerprint(*synth);

    // Through model 3 and back: the remembered switches are applied again.
    synth->setSynthMode(0);
    // This settle has model 3 really built in between. With both mode changes pending at once, the
    // voices might see only the last one and the test would not cover the teardown.
    settle(*synth);
    synth->setSynthMode(2);
    settle(*synth);
    EXPECT_EQ(fingerprint(*synth), routed);

    // Every switch off again.
    synth->setMatrixAmount(4, 0, 0.5f);
    // Code 6 leaves a corner without a source.
    synth->setPadMixerRouting(6, 6, 6, 6, false, false);
    synth->setFilterRouting(false, false);
    synth->setQxFilterToDov3Filter(false);
    synth->setOscASync(false);
    synth->setWheelModRoutes(false, false, false, false, false, 0.25f, 1.0f);
    // The three switches stay on, so the amounts of 0 alone have to take these routes down. The
    // same goes for the keyboard tracking below, which has no switch at all.
    synth->setPolyModAmount(0.0f, 0.0f, true, true, true);
    synth->setFilterKeyboardTracking(0.0f);
    settle(*synth);
    EXPECT_EQ(fingerprint(*synth), bare);
}

TEST(DovrelModelSwitch, PadCornersAndTheirSourcesInBothModels)
{
    auto synth = makeSynth();
    synth->setDov3MixerOscA(0.7f);
    synth->setDov3MixerOscB(0.4f);
    // Remembered in route set 1, applied once the voice is in route set 2.
    synth->setSynthMode(1);
    synth->setPadMixerRouting(DovrelSynth::padCornerCode(0, 1.0f),
                              DovrelSynth::padCornerCode(1, 1.0f), 6, 6, true, false);
    settle(*synth);
    // Held by reference, so the checks after each later settle read the current state and not a
    // copy from route set 1.
    const DovrelRouteState& rs = synth->routes();
    EXPECT_EQ(rs.padSource[0][0], S::kWaveOsc0); // the QX build's own corners
    EXPECT_EQ(rs.padToDov3[0], -1);
    EXPECT_EQ(rs.padToQx[0], S::kPadMixer);

    synth->setSynthMode(2);
    settle(*synth);
    EXPECT_EQ(rs.padSource[0][0], S::kOscAMerged);
    EXPECT_EQ(rs.padSource[0][1], S::kOscBMerged);
    EXPECT_EQ(rs.padSource[0][2], -1);
    EXPECT_EQ(rs.padToDov3[0], S::kPadMixer);
    EXPECT_EQ(rs.padToQx[0], -1);
    EXPECT_EQ(rs.ampFeed[0][0], 1); // model 3 filter now feeds amplifier 0
    EXPECT_EQ(rs.ampFeed[0][1], 0);

    // Corner A back to wave oscillator A.
    synth->setPadMixerRouting(DovrelSynth::padCornerCode(0, 0.0f),
                              DovrelSynth::padCornerCode(1, 1.0f), 6, 6, true, false);
    settle(*synth);
    EXPECT_EQ(rs.padSource[0][0], S::kWaveOsc0);
}

TEST(DovrelModelSwitch, CornerCodesFollowTheRoutingSwitchReading)
{
    // Value 0 gives code corner + 2, so corner 3 gives 5. Value 1 gives the corner's own number
    // for corners 0 and 1 but 6 for corners 2 and 3. Values in between, such as 0.5 or 0.3, also
    // give 6.
    const struct
    {
        int corner;
        float value;
        int code;
    } cases[] = {{0, 0.0f, 2}, {0, 1.0f, 0}, {0, 0.5f, 6}, {1, 0.0f, 3}, {1, 1.0f, 1},
                 {1, 0.3f, 6}, {2, 0.0f, 4}, {2, 1.0f, 6}, {3, 0.0f, 5}, {3, 1.0f, 6}};
    for (const auto& c : cases)
        EXPECT_EQ(DovrelSynth::padCornerCode(c.corner, c.value), c.code)
            << c.corner << " " << c.value;
}

TEST(DovrelModelSwitch, WheelAndPolyRoutes)
{
    // No mode is set in this test, so these routes must appear without a model switch to trigger
    // them.
    auto synth = makeSynth();
    DovrelVoice& voice = synth->voicePool().voice(3);
    const int pitchRoutes = voice.analogOscs[0].pitchRouteCount();
    // The 0.25 is the share of the noise and the LFO gets the rest. At wheel amount 1 the cutoff
    // range of 108 splits into 81 for the LFO and 27 for the noise.
    synth->setWheelModRoutes(true, false, false, false, true, 0.25f, 1.0f);
    settle(*synth);
    EXPECT_EQ(voice.analogOscs[0].pitchRouteCount(), pitchRoutes + 2); // LFO and noise
    const Route* lfoCut = voice.filters[0].findRoute(CVoiceFilter::kCutoffList, S::kGlobalLfo0);
    const Route* noiseCut = voice.filters[0].findRoute(CVoiceFilter::kCutoffList, S::kGlobalNoise3);
    ASSERT_NE(lfoCut, nullptr);
    ASSERT_NE(noiseCut, nullptr);
    EXPECT_FLOAT_EQ(lfoCut->amount, 108.0f * 0.75f);
    EXPECT_FLOAT_EQ(noiseCut->amount, 108.0f * 0.25f);

    // Two more pitch routes join the two from the wheel, one from the envelope and one from
    // oscillator B, hence + 4. With the envelope amount at 0 only oscillator B's remains, hence +
    // 3.
    synth->setPolyModAmount(0.5f, 0.5f, true, false, true);
    settle(*synth);
    EXPECT_EQ(voice.analogOscs[0].pitchRouteCount(), pitchRoutes + 4);
    const Route* polyCut =
        voice.filters[0].findRoute(CVoiceFilter::kCutoffList, S::kPolyModEnvelopeKey);
    ASSERT_NE(polyCut, nullptr);
    EXPECT_FLOAT_EQ(polyCut->amount, 50.0f); // 100 x E

    // Envelope amount 0 removes the envelope routes although their switches stay on.
    synth->setPolyModAmount(0.0f, 0.5f, true, false, true);
    settle(*synth);
    EXPECT_EQ(voice.analogOscs[0].pitchRouteCount(), pitchRoutes + 3);
    EXPECT_EQ(voice.filters[0].findRoute(CVoiceFilter::kCutoffList, S::kPolyModEnvelopeKey),
              nullptr);
}

TEST(DovrelModelSwitch, BendRangeReachesEveryPitchInput)
{
    auto synth = makeSynth();
    // The range is used directly as the route's amount, so 12 must be found unscaled in the pitch
    // list of the wave oscillators.
    synth->setPitchBendRange(12.0f);
    settle(*synth);
    for (int v : {0, 31})
        for (int w = 0; w < DovrelVoice::kWaveOscs; ++w)
        {
            const Route* r = synth->voicePool().voice(v).waveOscs[w].findRoute(CWaveOsc::kPitchList,
                                                                               S::kPitchBend);
            ASSERT_NE(r, nullptr);
            EXPECT_FLOAT_EQ(r->amount, 12.0f);
        }
}
} // namespace dovrel
