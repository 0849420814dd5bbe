// The host callback the VST build gets: host facts before any registration, the time record
// of each linker, the sample rate, automation, gestures and display refreshes reaching the
// instance's controls.

#include "tests/protools_wrapper/WrapperTestSupport.h"

#include <cmath>
#include <cstring>

using namespace WrapperTest;

TEST(WrapperHostCallback, HostFactsNeedNoRegisteredEffect)
{
    EXPECT_EQ(CVST2HostLinker::HostCallback(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f), 2);
    for (const VstInt32 opcode : {audioMasterGetVendorString, audioMasterGetProductString})
    {
        char text[64];
        std::memset(text, 'x', sizeof(text));
        EXPECT_EQ(CVST2HostLinker::HostCallback(nullptr, opcode, 0, 0, text, 0.0f), 1);
        EXPECT_STREQ(text, "ProTools");
    }
    // Anything else for an effect no live linker holds.
    AEffect stranger{};
    for (const VstInt32 opcode : {audioMasterAutomate, audioMasterGetTime, audioMasterGetSampleRate,
                                  audioMasterIdle, audioMasterUpdateDisplay})
        EXPECT_EQ(CVST2HostLinker::HostCallback(&stranger, opcode, 0, 0, nullptr, 0.0f), 0);
}

TEST_F(WrapperFixture, TimeRecordCarriesTheRateAndTheHostTempoWhenThereIsOne)
{
    CVWrapperProcess& p = makeInstance();
    AEffect* e = p.getLinker()->getEffect();
    auto timeInfo = [&]
    {
        return reinterpret_cast<const VstTimeInfo*>(
            script().host(e, audioMasterGetTime, 0, 0, nullptr, 0.0f));
    };

    struct Case
    {
        int32_t version;
        double tempo;
        int32_t denominator, click, beat;
        double expectedTempo;
        VstInt32 expectedFlags;
    };
    const Case cases[] = {
        {5, 133.9, 8, 3, 0, 133.0, kVstTempoValid}, // below 6: trunc(t)
        {6, 120.0, 8, 3, 2, 90.0, kVstTempoValid},  // trunc(120 x 4/8 x 3/2)
        {6, 100.0, 4, 1, 1, 100.0, kVstTempoValid},
        {6, 120.0, 0, 1, 1, 0.0, 0}, // d = 0: no tempo
        {6, 120.0, 4, 1, 0, 0.0, 0}, // a = 0: no tempo
        {5, 0.4, 4, 1, 1, 0.0, 0},   // 0 is no tempo
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.version * 1000 + c.tempo);
        auto& t = host->tempo();
        t.version = c.version;
        t.tempo = c.tempo;
        t.meterDenominator = c.denominator;
        t.clickValue = c.click;
        t.beatValue = c.beat;
        const VstTimeInfo* info = timeInfo();
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->sampleRate, 48000.0);
        EXPECT_EQ(info->tempo, c.expectedTempo);
        EXPECT_EQ(info->flags, c.expectedFlags);
        EXPECT_EQ(info->samplePos, 0.0);
    }

    // A second instance has a record of its own.
    PTStandInHost::Instance* second = nullptr;
    ASSERT_EQ(host->createInstance(&second), 0);
    auto* p2 = dynamic_cast<CVWrapperProcess*>(second->process);
    AEffect* e2 = p2->getLinker()->getEffect();
    EXPECT_NE(script().host(e2, audioMasterGetTime, 0, 0, nullptr, 0.0f),
              script().host(e, audioMasterGetTime, 0, 0, nullptr, 0.0f));
}

TEST_F(WrapperFixture, WithoutAHostTempoOnlyTheRateIsSet)
{
    CVWrapperProcess& p = makeInstance();
    PTHostServices noTempo = host->getServices();
    noTempo.tempo = nullptr;
    ptSetHostServices(&noTempo);
    const auto* info = reinterpret_cast<const VstTimeInfo*>(
        script().host(p.getLinker()->getEffect(), audioMasterGetTime, 0, 0, nullptr, 0.0f));
    ptSetHostServices(&host->getServices());
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->sampleRate, 48000.0);
    EXPECT_EQ(info->flags, 0);
    EXPECT_EQ(info->tempo, 0.0);
}

TEST_F(WrapperFixture, SampleRateRequestStatesBlockSizeAndRateFirst)
{
    CVWrapperProcess& p = makeInstance();
    script().reset();
    EXPECT_EQ(
        script().host(p.getLinker()->getEffect(), audioMasterGetSampleRate, 0, 0, nullptr, 0.0f),
        48000);
    const auto calls = script().callsOf(effSetBlockSizeAndSampleRate);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].value, 44);
    EXPECT_EQ(calls[0].opt, 48000.0f);
}

TEST_F(WrapperFixture, AutomationGesturesAndRefreshReachTheControls)
{
    CVWrapperProcess& p = makeInstance();
    AEffect* e = p.getLinker()->getEffect();
    ASSERT_EQ(p.GetNumControls(), 5); // bypass and four parameters

    // 0: control index + 2 takes the value, and the value goes back to the effect.
    script().reset();
    EXPECT_EQ(script().host(e, audioMasterAutomate, 1, 0, nullptr, 0.625f), 0);
    EXPECT_DOUBLE_EQ(p.GetControlValue(3), 0.625);
    ASSERT_FALSE(script().parameterSets.empty());
    EXPECT_EQ(script().parameterSets.back().index, 1);
    EXPECT_FLOAT_EQ(script().parameterSets.back().value, 0.625f);
    // Beyond the controls: nothing.
    EXPECT_EQ(script().host(e, audioMasterAutomate, 40, 0, nullptr, 0.5f), 0);

    // 43 and 44: touch and release of control index + 2; beyond the controls nothing.
    script().host(e, audioMasterBeginEdit, 2, 0, nullptr, 0.0f);
    EXPECT_TRUE(p.IsControlTouched(4));
    script().host(e, audioMasterEndEdit, 2, 0, nullptr, 0.0f);
    EXPECT_FALSE(p.IsControlTouched(4));
    host->clearCalls();
    EXPECT_EQ(p.touchControl(20), 0);
    EXPECT_FALSE(hasCall(host->calls(), "CEffectProcess::TouchControl 20"));

    // 42: every control follows the effect's own values.
    script().parameterValues[0] = 0.1f;
    script().parameterValues[3] = 0.9f;
    script().host(e, audioMasterUpdateDisplay, 0, 0, nullptr, 0.0f);
    EXPECT_NEAR(p.GetControlValue(2), 0.1, 1e-6);
    EXPECT_NEAR(p.GetControlValue(5), 0.9, 1e-6);
}
