// The parameters reach the synthesis core: each case sets parameters through the instance
// and reads back the setting that the core's setter wrote (effects, filters, LFO units,
// voice allocation) or the route values the render applies at its next block.

#include "engines/dovrel/plugin/Dovrel.h"
#include "engines/dovrel/plugin/DovrelParameterTable.h"
#include "tests/engines/dovrel/plugin/DovrelTestStore.h"
#include "tests/support/AudioAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace dovrel
{

namespace
{
VstTimeInfo clockTime{};
VstIntPtr clockHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    if (opcode == audioMasterGetTime)
        return clockTime.flags != 0 ? reinterpret_cast<VstIntPtr>(&clockTime) : 0;
    return opcode == audioMasterVersion ? 2400 : 0;
}

struct ClockedEngine
{
    ClockedEngine()
    {
        clockTime = {};
        store.addControllerMap();
        dovrel = std::make_unique<Dovrel>(&clockHost, store.paths());
    }
    DovrelSynth& synth() { return dovrel->getSynth(); }
    DovrelTestStore store;
    std::unique_ptr<Dovrel> dovrel;
};

void render(Dovrel& d, int calls, std::vector<float>* collect = nullptr)
{
    std::vector<float> left(44), right(44);
    float* outputs[] = {left.data(), right.data()};
    for (int i = 0; i < calls; ++i)
    {
        d.processReplacing(nullptr, outputs, 44);
        if (collect != nullptr)
        {
            collect->insert(collect->end(), left.begin(), left.end());
            collect->insert(collect->end(), right.begin(), right.end());
        }
    }
}
} // namespace

TEST(DovrelParameterHandOver, DelayTimesFeedbackAndMix)
{
    ClockedEngine e;
    auto& d = *e.dovrel;
    const auto& left = e.synth().delayLine(0);
    const auto& right = e.synth().delayLine(1);

    d.setParameter(134, 0.0f);
    d.setParameter(132, 0.5f);
    EXPECT_FLOAT_EQ(left.getTimeTargetMs(), 200.0f); // free time from the table
    d.setParameter(133, 1.0f);
    EXPECT_FLOAT_EQ(right.getTimeTargetMs(), 3000.0f);

    // Sync on re-sends both times as tempo steps: at 120 bpm a beat is 500 ms.
    d.setParameter(133, 0.3f); // step -4
    d.setParameter(134, 1.0f);
    EXPECT_FLOAT_EQ(left.getTimeTargetMs(), 1000.0f); // step 2
    EXPECT_FLOAT_EQ(right.getTimeTargetMs(), 125.0f);

    d.setParameter(99, 0.5f);
    EXPECT_FLOAT_EQ(left.getFeedbackTarget(), 0.5f);
    d.setParameter(100, 1.0f);
    EXPECT_FLOAT_EQ(right.getFeedbackTarget(), 0.99f);
    d.setParameter(101, 0.3f);
    EXPECT_FLOAT_EQ(left.getWetTarget(), 0.3f);
    EXPECT_FLOAT_EQ(right.getWetTarget(), 0.3f);

    d.setParameter(135, 1.0f);
    EXPECT_TRUE(e.synth().isDelayOn());
    d.setParameter(135, 0.2f);
    EXPECT_FALSE(e.synth().isDelayOn());
}

TEST(DovrelParameterHandOver, HostTempoChangeReSendsTheSynchronisedTimes)
{
    ClockedEngine e;
    auto& d = *e.dovrel;
    d.setParameter(134, 1.0f);
    d.setParameter(132, 0.5f); // step 2
    EXPECT_FLOAT_EQ(e.synth().delayLine(0).getTimeTargetMs(), 1000.0f);
    clockTime.tempo = 60.0;
    clockTime.flags = kVstTempoValid;
    render(d, 1);
    EXPECT_EQ(d.getTempo(), 60.0);
    EXPECT_FLOAT_EQ(e.synth().delayLine(0).getTimeTargetMs(), 2000.0f);
}

TEST(DovrelParameterHandOver, HostTempoBeyondTheLimitsIsAppliedOnce)
{
    namespace P = DovrelParameter;
    struct Case
    {
        double host;
        double stored;
    };
    for (const Case c : {Case{500.0, 350.0}, Case{0.5, 1.0}, Case{1e9, 350.0}})
    {
        ClockedEngine e;
        auto& d = *e.dovrel;
        d.setParameter(P::synchroDelay, 1.0f);
        d.setParameter(P::timeLeftDelay, 0.5f); // step 2
        clockTime.tempo = c.host;
        clockTime.flags = kVstTempoValid;
        render(d, 1);
        EXPECT_EQ(d.getTempo(), c.stored) << c.host;
        EXPECT_NE(e.synth().delayLine(0).getTimeTargetMs(), 1000.0f) << c.host; // re-applied

        // A mark straight in the core, which a further re-apply would overwrite: the same
        // host tempo on the following blocks leaves it.
        constexpr float markMs = 123.0f;
        e.synth().setDelayTime(false, 0, markMs, 120.0f);
        ASSERT_FLOAT_EQ(e.synth().delayLine(0).getTimeTargetMs(), markMs);
        render(d, 4);
        EXPECT_FLOAT_EQ(e.synth().delayLine(0).getTimeTargetMs(), markMs) << c.host;

        // A tempo that moves the limited value is applied again.
        clockTime.tempo = 120.0;
        render(d, 1);
        EXPECT_FLOAT_EQ(e.synth().delayLine(0).getTimeTargetMs(), 1000.0f) << c.host;
    }
}

TEST(DovrelParameterHandOver, Chorus)
{
    ClockedEngine e;
    auto& d = *e.dovrel;
    const auto& chorus = e.synth().chorusUnit();
    d.setParameter(131, 0.9f);
    EXPECT_EQ(chorus.getVoiceCount(), 2); // type 3: three taps per side
    d.setParameter(131, 0.1f);
    EXPECT_EQ(chorus.getVoiceCount(), 0);
    d.setParameter(98, 0.25f);
    EXPECT_FLOAT_EQ(chorus.getWetTarget(), 0.25f);
    d.setParameter(97, 1.0f);
    EXPECT_FLOAT_EQ(chorus.getDepthTarget(), 0.5f); // the depth table's last entry
    d.setParameter(130, 1.0f);
    EXPECT_TRUE(e.synth().isChorusOn());
    d.setParameter(130, 0.0f);
    EXPECT_FALSE(e.synth().isChorusOn());
}

TEST(DovrelParameterHandOver, FilterResonanceAndMode)
{
    ClockedEngine e;
    auto& d = *e.dovrel;
    auto& voice = e.synth().voicePool().voice(0);
    d.setParameter(19, 1.0f);
    EXPECT_NEAR(voice.filters[0].getResonance(), 4.15, 1e-6);
    d.setParameter(23, 1.0f);
    EXPECT_NEAR(voice.filters[1].getResonance(), 4.07, 1e-6);
    d.setParameter(19, 0.35f); // between 3.5 steps: 0.5 x 1.0 + 0.5 x 2.0
    EXPECT_NEAR(voice.filters[0].getResonance(), 1.5, 1e-5);
    d.setParameter(190, 2.7f);
    EXPECT_EQ(voice.filters[1].getMode(), 2);
}

TEST(DovrelParameterHandOver, MatrixLfoLevelsAndVoiceAllocation)
{
    ClockedEngine e;
    auto& d = *e.dovrel;
    auto& pool = e.synth().voicePool();
    d.setParameter(145, 0.6f);
    EXPECT_FLOAT_EQ(pool.globalLfo(1).getAmpBase(), 0.6f);
    d.setParameter(146, 2.0f);
    EXPECT_FLOAT_EQ(pool.globalLfo(2).getAmpBase(), 1.0f);

    struct Case
    {
        float value;
        int voices;
    };
    for (const Case c : {Case{8.0f, 16}, Case{9.0f, 32}, Case{0.0f, 1}, Case{3.0f, 4},
                         Case{50.0f, 32}, Case{-3.0f, 1}})
    {
        d.setParameter(192, c.value);
        EXPECT_EQ(e.synth().getVoiceCount(), c.voices) << c.value;
    }
    d.setParameter(191, 2.0f);
    EXPECT_EQ(e.synth().getPlayMode(), 3);
    d.setParameter(191, 7.0f);
    EXPECT_EQ(e.synth().getPlayMode(), 5);
}

TEST(DovrelParameterHandOver, RoutingValuesReachTheRouteState)
{
    ClockedEngine e;
    auto& d = *e.dovrel;
    auto& synth = e.synth();
    synth.applyPendingRoutes();

    // Pad corners A..D as codes, with the pad switched to the QX filter only.
    d.setParameter(157, 1.0f);
    d.setParameter(158, 0.0f);
    d.setParameter(159, 0.0f);
    d.setParameter(160, 0.3f);
    d.setParameter(161, 1.0f);
    d.setParameter(162, 0.0f);
    EXPECT_TRUE(synth.hasPendingRoutes());
    synth.applyPendingRoutes();
    const auto& routes = synth.routes();
    EXPECT_EQ(routes.padCode[0][0], 0);
    EXPECT_EQ(routes.padCode[0][1], 3);
    EXPECT_EQ(routes.padCode[0][2], 4);
    EXPECT_EQ(routes.padCode[31][3], DovrelRouteState::kNoCorner);
    EXPECT_EQ(routes.padToQxSwitch[0], 1);
    EXPECT_EQ(routes.padToDov3Switch[0], 0);

    // Noise routing switches are on above 0.5 only.
    d.setParameter(163, 0.5f);
    d.setParameter(164, 0.51f);
    d.setParameter(165, 0.5f);
    synth.applyPendingRoutes();
    EXPECT_EQ(routes.noiseToQxSwitch[0], 0);
    EXPECT_EQ(routes.noiseToDov3Switch[0], 1);
    EXPECT_EQ(routes.qxToDov3Switch[0], 1);

    // Matrix: line codes with their amounts; lines 1 and 2 carry 1.0.
    d.setParameter(147, 0.5f);
    d.setParameter(151, 0.5f);
    d.setParameter(195, 15.0f);
    d.setParameter(196, 7.0f);
    d.setParameter(200, 3.0f);
    synth.applyPendingRoutes();
    EXPECT_EQ(routes.matrixMask[0][1], 15);
    EXPECT_FLOAT_EQ(routes.matrixAmount[0][1], 1.0f);
    EXPECT_EQ(routes.matrixMask[0][2], 7);
    EXPECT_FLOAT_EQ(routes.matrixAmount[0][2], 0.0f); // 2 x 0.5 - 1
    EXPECT_EQ(routes.matrixMask[0][6], 3);
    EXPECT_FLOAT_EQ(routes.matrixAmount[0][6], 0.5f);
    // An amount change keeps the line's code.
    d.setParameter(147, 1.0f);
    synth.applyPendingRoutes();
    EXPECT_EQ(routes.matrixMask[0][2], 7);
    EXPECT_FLOAT_EQ(routes.matrixAmount[0][2], 1.0f);
    EXPECT_EQ(d.getParameterInt(196), 7);
}

TEST(DovrelParameterHandOver, ModelAndMixerValues)
{
    ClockedEngine e;
    auto& d = *e.dovrel;
    auto& synth = e.synth();
    d.setParameter(156, 0.3f); // below 0.5: model 3
    synth.applyPendingRoutes();
    EXPECT_EQ(synth.routes().model[0], 0);
    d.setParameter(156, 1.0f);
    synth.applyPendingRoutes();
    EXPECT_EQ(synth.routes().model[0], 1);
    EXPECT_EQ(synth.routes().model[31], 1);

    d.setParameter(60, 0.3f);
    d.setParameter(20, 0.5f); // 48 semitones
    synth.applyPendingRoutes();
    EXPECT_FLOAT_EQ(synth.routes().mixerAmount[0][0], 0.3f);
    EXPECT_FLOAT_EQ(synth.routes().filterEnvAmount[0], 48.0f);
}

TEST(DovrelParameterHandOver, ChangeDetectingSwitchesSkipUnchangedStates)
{
    ClockedEngine e;
    auto& d = *e.dovrel;
    d.setParameter(108, 0.7f);
    EXPECT_EQ(d.getParameter(108), 0.7f);
    d.setParameter(108, 0.9f); // same state: not even stored
    EXPECT_EQ(d.getParameter(108), 0.7f);
    d.setParameter(108, 0.1f);
    EXPECT_EQ(d.getParameter(108), 0.1f);
    // A program re-apply sends them again with their stored values.
    d.setProgram(0);
    EXPECT_EQ(d.getParameter(108), 0.1f);
}

TEST(DovrelParameterHandOver, EveryParameterAtEveryCornerRendersFinite)
{
    ClockedEngine e;
    auto& d = *e.dovrel;
    // Normalised values at both ends and the centre for every parameter, the raw ones at
    // values of their own range; then a note is rendered in each model.
    for (const float value : {0.0f, 1.0f, 0.5f})
    {
        for (int p = 0; p <= 220; ++p)
            d.setParameter(p, value);
        d.setParameter(192, 3.0f);
        d.setParameter(193, 0.0f);
        d.setParameter(106, 0.5f);
        for (const float model : {0.0f, 1.0f})
        {
            d.setParameter(156, model);
            std::vector<float> out;
            d.noteEvent(60, 100, 0);
            render(d, 60, &out);
            d.noteEvent(60, 0, 0);
            render(d, 60, &out);
            ASSERT_TRUE(audio_analysis::allFinite(out)) << value << " model " << model;
            EXPECT_LT(audio_analysis::peak(out), 100.0) << value << " model " << model;
        }
    }
}

TEST(DovrelParameterHandOver, ValuesFarOutsideTheirRangeKeepTheOutputBounded)
{
    // A preset text or a host may send anything; one parameter at a time is pushed far out
    // (and put back afterwards) while a note of the default sound plays, in each model, once
    // plain and once with the effects, the modulation routes and two matrix lines on.
    for (const bool busy : {false, true})
        for (const float model : {0.0f, 1.0f})
        {
            ClockedEngine e;
            auto& d = *e.dovrel;
            d.resetProgramRecord();
            d.setParameter(156, model);
            d.setProgram(0);
            d.setParameter(192, 3.0f);
            d.setParameter(103, 1.0f); // full bend, so that the bend range takes effect
            if (busy)
            {
                for (const int q : {130, 135, 122, 123, 124, 125, 126, 127, 128, 129, 104, 185})
                    d.setParameter(q, 1.0f);
                for (const int q : {98, 101, 55, 56, 54, 145, 146})
                    d.setParameter(q, 0.5f);
                d.setParameter(194, 15.0f);
                d.setParameter(195, 255.0f);
            }
            for (int p = 0; p <= 220; ++p)
            {
                // The model, the voice count, the channel, the route codes and the menu
                // positions have tests of their own.
                if (p == 156 || p == 192 || p == 193 || (p >= 194 && p <= 215))
                    continue;
                const float previous = d.getParameter(p);
                for (const float extreme : {1e9f, -1e9f, 17.0f, -17.0f})
                {
                    d.setParameter(p, extreme);
                    std::vector<float> out;
                    d.noteEvent(60, 100, 0);
                    render(d, 12, &out);
                    d.noteEvent(60, 0, 0);
                    render(d, 4, &out);
                    const auto where = ::testing::Message()
                                       << "parameter " << p << " at " << extreme << " model "
                                       << model << (busy ? " busy" : " plain");
                    ASSERT_TRUE(audio_analysis::allFinite(out)) << where;
                    // The default sound stays below full scale; a level passed on unbounded gave
                    // 1e8.
                    EXPECT_LT(audio_analysis::peak(out), 20.0) << where;
                }
                d.setParameter(p, previous);
                d.noteEvent(-1, 0, 0);
                render(d, 100);
            }
        }
}
} // namespace dovrel
