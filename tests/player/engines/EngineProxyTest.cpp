// The engine proxies against the sine test engine: sub-block slicing, event offsets,
// controller routing, performance maps, tune, names and preset loading.

#include "player/CDovrel3Ex.h"
#include "player/CMd6xEx.h"
#include "player/CPluginProxy.h"
#include "player/EngineHost.h"
#include "tests/player/engines/TestEngines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Records what the proxy handed back instead of giving it to the engine.
class RecordingControllerSink : public ControllerEventSink
{
public:
    void applyControllerValue(const juce::MidiMessage& m) noexcept override
    {
        // Only the number is kept, so a test can tell who received a controller but not with which
        // value or channel.
        controllers.push_back(m.getControllerNumber());
    }
    std::vector<int> controllers;
};

// Puts the sine test engine under four engine file names, so that whichever proxy a test loads
// ends up with an engine that logs its calls. Each test gets a fresh environment, and each proxy
// it loads gets an engine object and log of its own.
class EngineProxyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestEngines::stage(env, {{"solvane.dll", TestEngines::sineEngine()},
                                 {"hl70.dll", TestEngines::sineEngine()},
                                 {"bxm.dll", TestEngines::sineEngine()},
                                 {"meridan6.dll", TestEngines::sineEngine()}});
    }

    template <typename Proxy>
    TestEngineLog* load(Proxy& proxy)
    {
        // This can't be an ASSERT, because that macro returns without a value and load() returns a
        // pointer. After a failure the test goes on, which is why many callers check the log for
        // null.
        EXPECT_EQ(proxy.load(), 0);
        // The log is a member of the engine object, so the pointer stays good after the proxy
        // closes the engine.
        return TestEngines::logOf(proxy.getEngine());
    }

    ScopedTestEnvironment env;
};

// Builds one note-on per position, with note numbers counting up from 60 so that events can be
// told apart: {3, 3, 10} gives notes 60, 61 and 62. Positions are not limited to the block, which
// lets a test place events beyond its end.
juce::MidiBuffer notesAt(const std::vector<int>& positions)
{
    juce::MidiBuffer events;
    int note = 60;
    for (const int p : positions)
        events.addEvent(juce::MidiMessage::noteOn(1, note++, static_cast<juce::uint8>(100)), p);
    return events;
}
} // namespace

// The proxy hands the engine at most 44 frames per call, and an event's offset counts from the
// start of the sub-block it falls in. Offsets relative to the whole block would be wrong for every
// call after the first.
TEST_F(EngineProxyTest, RenderSlicesIntoSubBlocksAndPlacesEvents)
{
    struct Case
    {
        int blockSize;
        std::vector<int> eventPositions;
        std::vector<int> expectedCalls;
        // (sub-block call index, offset) of each event, in order.
        std::vector<std::pair<int, int>> expectedEvents;
    };
    // A block of 100 becomes 44 + 44 + 12. Position 99 lies in call 2, which starts at 88, so its
    // offset is 11. Positions 100 and 250 are clamped to 99 and land in the same place. In the
    // block of 132, position 50 gives 50 - 44 = 6 in call 1.
    const Case cases[] = {
        {100, {99}, {44, 44, 12}, {{2, 11}}},
        {100, {100, 250}, {44, 44, 12}, {{2, 11}, {2, 11}}}, // beyond the block: last sample
        {88, {90}, {44, 44}, {{1, 43}}},
        {30, {5}, {30}, {{0, 5}}}, // shorter than a sub-block: one call of its own length
        {132, {0, 50, 131}, {44, 44, 44}, {{0, 0}, {1, 6}, {2, 43}}},
        {45, {43, 44}, {44, 1}, {{0, 43}, {1, 0}}},
        {44, {}, {44}, {}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE("block of " + std::to_string(c.blockSize));
        CPluginProxy<0> proxy;
        auto* log = load(proxy);
        ASSERT_NE(log, nullptr);

        juce::AudioSampleBuffer output(2, c.blockSize);
        const auto events = notesAt(c.eventPositions);
        proxy.render(output, false, events, nullptr);

        // The counts are asserted first because the loops below index the log with the expected
        // sizes.
        ASSERT_EQ(log->numCalls, static_cast<int>(c.expectedCalls.size()));
        for (size_t i = 0; i < c.expectedCalls.size(); ++i)
            EXPECT_EQ(log->callFrames[i], c.expectedCalls[i]) << "call " << i;
        ASSERT_EQ(log->numEvents, static_cast<int>(c.expectedEvents.size()));
        for (size_t i = 0; i < c.expectedEvents.size(); ++i)
        {
            EXPECT_EQ(log->events[i].callIndex, c.expectedEvents[i].first) << "event " << i;
            EXPECT_EQ(log->events[i].deltaFrames, c.expectedEvents[i].second) << "event " << i;
        }
    }
}

TEST_F(EngineProxyTest, EachEventIsAOneEventMidiList)
{
    CPluginProxy<0> proxy;
    auto* log = load(proxy);
    ASSERT_NE(log, nullptr);
    juce::AudioSampleBuffer output(2, 64);
    // Two notes share position 3 and must still arrive as two separate lists, in the order they
    // were added.
    const auto events = notesAt({3, 3, 10});
    proxy.render(output, false, events, nullptr);
    ASSERT_EQ(log->numEvents, 3);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(log->events[i].eventsInList, 1);
        EXPECT_EQ(log->events[i].type, kVstMidiType);
        EXPECT_EQ(log->events[i].byteSize, 24);
        EXPECT_EQ(log->events[i].bytes[0], 0x90);
        // Notes were numbered from 60 in order of adding, so this also proves that the order is
        // kept.
        EXPECT_EQ(log->events[i].bytes[1], 60 + i);
        EXPECT_EQ(log->events[i].bytes[2], 100);
    }
}

TEST_F(EngineProxyTest, OnlySustainAndChannelModeControllersReachTheEngine)
{
    struct Case
    {
        int controller;
        bool reachesEngine;
    };
    // Besides 64 itself, the table holds both its neighbours and 119, the last number before the
    // channel mode range, so a limit that is off by one shows up.
    std::vector<Case> cases = {{0, false}, {1, false},  {7, false},  {63, false},
                               {64, true}, {65, false}, {119, false}};
    for (int c = 120; c <= 127; ++c)
        cases.push_back({c, true});

    for (const auto& c : cases)
    {
        CPluginProxy<0> proxy;
        auto* log = load(proxy);
        ASSERT_NE(log, nullptr);
        RecordingControllerSink sink;
        juce::AudioSampleBuffer output(2, 44);
        juce::MidiBuffer events;
        // JUCE counts channels from 1 and the status byte from 0, so channel 3 gives the 0xB2
        // expected below.
        events.addEvent(juce::MidiMessage::controllerEvent(3, c.controller, 99), 7);
        proxy.render(output, false, events, &sink);

        // A controller goes to exactly one side: either the engine gets it as an event or the sink
        // gets it, never both and never neither.
        EXPECT_EQ(log->numEvents, c.reachesEngine ? 1 : 0) << "controller " << c.controller;
        EXPECT_EQ(sink.controllers.size(), c.reachesEngine ? 0u : 1u)
            << "controller " << c.controller;
        if (c.reachesEngine && log->numEvents == 1)
        {
            EXPECT_EQ(log->events[0].bytes[0], 0xB2);
            EXPECT_EQ(log->events[0].bytes[1], c.controller);
            EXPECT_EQ(log->events[0].deltaFrames, 7);
        }
    }
}

TEST_F(EngineProxyTest, RenderCopiesOrAddsTheStereoResult)
{
    CPluginProxy<0> proxy;
    load(proxy);
    // With a constant set, the test engine ignores its voice, so every output sample is known
    // exactly without playing a note.
    TestEngines::setConstantOutput(proxy.getEngine(), 0.5f);

    for (const bool accumulate : {false, true})
    {
        // 100 samples take three sub-blocks, the last only 12 long, so the copy or add is checked
        // across the joins and in the short remainder. The buffer starts at 1.0: replacing gives
        // 0.5, adding gives 1.5.
        juce::AudioSampleBuffer output(2, 100);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill(output.getWritePointer(ch), 1.0f, 100);
        proxy.render(output, accumulate, juce::MidiBuffer(), nullptr);
        const float expected = accumulate ? 1.5f : 0.5f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 100; ++i)
                ASSERT_FLOAT_EQ(output.getSample(ch, i), expected) << ch << ":" << i;
    }
}

TEST_F(EngineProxyTest, SineVoicePlaysTheNoteItWasGiven)
{
    CPluginProxy<0> proxy;
    load(proxy);
    proxy.setSampleRate(44100.0f);
    // 4410 samples are a tenth of a second, about 26 periods of note 60 (roughly 261.6 Hz), enough
    // for some sample to fall close to the peak.
    juce::AudioSampleBuffer output(2, 4410);
    const auto events = notesAt({0}); // middle C
    proxy.render(output, false, events, nullptr);
    // The test voice's peak is 0.25; 0.01 allows for the sampled peak.
    EXPECT_NEAR(output.getMagnitude(0, 0, 4410), 0.25f, 0.01f);
}

TEST_F(EngineProxyTest, PerformanceMapSetsAndReadsMappedParameters)
{
    CPluginProxy<1> proxy; // engine C: key parameters 2 to 4 are unmapped
    auto* log = load(proxy);
    ASSERT_NE(log, nullptr);

    // Slot 0 maps to engine parameter 515 in this proxy, and reading goes back through the same
    // map.
    proxy.setParameter(0, 0.7f);
    EXPECT_FLOAT_EQ(log->parameters[515], 0.7f);
    EXPECT_FLOAT_EQ(proxy.getParameter(0), 0.7f);

    // Comparing the count of calls shows that the proxy makes no call at all for an unmapped slot.
    // Looking at values alone would miss a call with a wrong index.
    const int setsBefore = log->numParameterSets;
    proxy.setParameter(6, 0.3f);  // mapped to -1
    proxy.setParameter(17, 0.3f); // beyond the map
    EXPECT_EQ(log->numParameterSets, setsBefore);
    EXPECT_FLOAT_EQ(proxy.getParameter(6), 0.0f);

    proxy.setParameterMapping(6, 12);
    proxy.setParameter(6, 0.3f);
    EXPECT_FLOAT_EQ(log->parameters[12], 0.3f);
    // The reset brings back the built-in map, in which slot 6 is -1, and so drops the mapping to
    // 12 made above.
    proxy.resetParameterMapping();
    EXPECT_EQ(proxy.getPerformanceMap()[6], -1);
}

TEST_F(EngineProxyTest, TuneFollowsEachEnginesRule)
{
    {
        CPluginProxy<0> a; // a third of the range around the tune base (0.5)
        auto* log = load(a);
        a.setTune(0.8f);
        // For 0.8 this is 0.3 / 3 + 0.5 = 0.6.
        EXPECT_NEAR(log->parameters[2], (0.8f - 0.5f) * 0.33333334f + 0.5f, 1e-6f);
    }
    {
        CPluginProxy<1> c; // a fixed centre, whatever the preset left
        auto* log = load(c);
        // Written straight into the log to play the part of a preset's stored tune. It survives
        // loadPreset because the test engine's selectPreset records only the indices and changes
        // no parameter.
        log->parameters[2105] = 0.9f;
        c.loadPreset({});
        c.setTune(0.6f);
        // The sum is 0.639062: the offset of 0.1 from the middle is added to the fixed centre, and
        // the 0.9 has no influence.
        EXPECT_NEAR(log->parameters[2105], 0.1f + 0.539062f, 1e-6f);
    }
    {
        CPluginProxy<2> b; // around the preset's own tune
        auto* log = load(b);
        log->parameters[343] = 0.4f;
        b.loadPreset({});
        EXPECT_FLOAT_EQ(b.getTuneBase(), 0.4f);
        // The offset from the middle is 0.75 - 0.5 = 0.25, added unscaled to the base of 0.4 read
        // when the preset was loaded.
        b.setTune(0.75f);
        EXPECT_NEAR(log->parameters[343], 0.65f, 1e-6f);
    }
}

TEST_F(EngineProxyTest, PerformanceSettingInformation)
{
    CPluginProxy<0> a;
    load(a);
    CPluginProxy<2> b;
    load(b);
    CPluginProxy<1> c;
    load(c);

    // The test engine answers 0 for every type except 5, so the non-zero values for types 0 to 4
    // must come from the proxies themselves.
    EXPECT_EQ(a.getPerfParamInfo(0), 1);
    EXPECT_EQ(a.getPerfParamInfo(1), 0xC00);
    EXPECT_EQ(a.getPerfParamInfo(2), 7);
    EXPECT_EQ(a.getPerfParamInfo(3), static_cast<int>(0x800080FFu));
    // The constant has its top bit set and doesn't fit a positive int, so the expected value is
    // the negative int with the same bits.
    EXPECT_EQ(a.getPerfParamInfo(4), 0x1FBBFC00);
    EXPECT_EQ(b.getPerfParamInfo(3), static_cast<int>(0x80008FFFu));
    EXPECT_EQ(c.getPerfParamInfo(1), 0x11801);
    // Type 5 is the engine's own answer (the test engine says -1); others are 0.
    EXPECT_EQ(a.getPerfParamInfo(5), -1);
    EXPECT_EQ(a.getPerfParamInfo(6), 0);
    EXPECT_EQ(a.getPerfParamInfo(-1), 0);

    a.setPerfParam(3, 5);
    EXPECT_EQ(a.getPerfParam(3), 5);
}

TEST_F(EngineProxyTest, NamesThroughTheMapOrDirect)
{
    CPluginProxy<1> c;
    load(c);
    // With false the index is a map slot, so 0 becomes parameter 515. With true it is the engine's
    // own index, so 7 stays 7. Slot 6 is unmapped and yields "none" without naming any parameter.
    EXPECT_EQ(c.getParameterShortName(0, false), "P515");
    EXPECT_EQ(c.getParameterLongName(0, false), "Test Param 515");
    EXPECT_EQ(c.getParameterShortName(6, false), "none");
    EXPECT_EQ(c.getParameterShortName(7, true), "P7");
    EXPECT_EQ(c.getParameterLongName(7, true), "Test Param 7");
    EXPECT_EQ(c.getBankName(1), "Bank 1");
    EXPECT_EQ(c.getSubBankName(1, 2), "Sub 1.2");
    EXPECT_EQ(c.getPresetName(1, 2, 3), "Preset 1.2.3");
    EXPECT_EQ(c.getNumEngineParameters(), 200);
    EXPECT_EQ(c.getEngineFlag(), 1);
    EXPECT_EQ(c.getEngineName(), "HL-70");
    EXPECT_FALSE(c.isFullPlugin());

    // Both start at values the test engine doesn't return, so the check fails if either pointer
    // isn't passed on.
    int32_t voices = 0;
    bool unison = true;
    c.getVoiceMode(&voices, &unison);
    EXPECT_EQ(voices, 8);
    EXPECT_FALSE(unison);
}

TEST_F(EngineProxyTest, PresetLoadSelectsAndChecksMelodicTypes)
{
    struct Case
    {
        const char* type;
        bool melodic;
    };
    // The type must match exactly, including case: "bass" is not melodic although "Bass" is, and
    // an empty type isn't either.
    const Case cases[] = {{"Bass", true},  {"Pad", true},     {"Lead", true},   {"FM", true},
                          {"Brass", true}, {"Strings", true}, {"Guitar", true}, {"Drum", false},
                          {"bass", false}, {"", false}};
    for (const auto& c : cases)
    {
        CPluginProxy<2> b;
        auto* log = load(b);
        PresetLocation where;
        where.bank = 1;
        where.subBank = 2;
        where.preset = 3;
        where.presetType = c.type;
        b.loadPreset(where);
        EXPECT_EQ(log->selectedBank, 1);
        EXPECT_EQ(log->selectedSubBank, 2);
        EXPECT_EQ(log->selectedPreset, 3);
        EXPECT_EQ(log->checkStateCalls, 1);
        // The reset argument is true for every type; only the second argument of checkState
        // depends on the preset type.
        EXPECT_TRUE(log->lastCheckReset);
        EXPECT_EQ(log->lastCheckMelodic, c.melodic) << c.type;
    }
}

TEST_F(EngineProxyTest, EngineFSelectsByNameAndSwitchesItsFourParametersOn)
{
    CMd6xEx f;
    auto* log = load(f);
    ASSERT_NE(log, nullptr);
    PresetLocation where;
    where.name = "Warm Multi";
    f.loadPreset(where);
    EXPECT_STREQ(log->selectedName, "Warm Multi");
    // Selecting by name leaves the log's bank field alone, so -1 shows that no bank was selected
    // by number as well.
    EXPECT_EQ(log->selectedBank, -1);
    // The switching on is a step of its own, to be called after loadPreset.
    f.afterPresetLoaded();
    for (const int p : {212, 223, 992, 1007})
        EXPECT_FLOAT_EQ(log->parameters[p], 1.0f) << p;
}

TEST_F(EngineProxyTest, DestructionClosesTheEngineOnce)
{
    TestEngineLog* log = nullptr;
    {
        // The inner scope ends the proxy's life before the last check, while the log pointer
        // outlives it.
        CPluginProxy<0> a;
        log = load(a);
        ASSERT_NE(log, nullptr);
        EXPECT_EQ(log->closeCount, 0);
    }
    // The engine object stays allocated after its close, as engines expect.
    EXPECT_EQ(log->closeCount, 1);
}

TEST_F(EngineProxyTest, SampleRateReachesTheEngineAndTheTimeRecord)
{
    CPluginProxy<0> a;
    auto* log = load(a);
    a.setSampleRate(96000.0f);
    EXPECT_FLOAT_EQ(log->sampleRate, 96000.0f);
    // The rate is also kept in EngineHost, outside the proxy, where the host callback takes it
    // from for the time record.
    EXPECT_DOUBLE_EQ(EngineHost::getSampleRate(), 96000.0);
}

namespace
{
// Engine E model 3 with a test engine in place of the compiled-in one.
class Model3WithTestEngine : public CDovrel3Ex
{
public:
    // Fills the inherited engine pointer from the staged file, so the model 3 proxy code runs
    // unchanged on top of an engine with a log.
    int32_t load() override { return EngineHost::loadEngineLibrary("solvane.dll", engine); }
};
} // namespace

TEST_F(EngineProxyTest, Model3DefersParametersFrom108ToTheMessageThread)
{
    Model3WithTestEngine model3;
    ASSERT_EQ(model3.load(), 0);
    auto* log = TestEngines::logOf(model3.getEngine());
    ASSERT_NE(log, nullptr);

    model3.setParameter(1, 0.3f); // mapped to 17: at once
    EXPECT_FLOAT_EQ(log->parameters[17], 0.3f);

    // Slot 5 is pointed at 150, which is above the limit of 108, so its values wait. Parameter 17
    // above is below the limit and is set immediately.
    model3.setParameterMapping(5, 150);
    model3.setParameter(5, 0.6f);
    model3.setParameter(5, 0.7f); // the latest value wins
    EXPECT_FLOAT_EQ(log->parameters[150], 0.0f) << "not before the message thread runs";
    // Called by hand here in place of the message thread. Of the two waiting values only 0.7 may
    // arrive.
    model3.applyDeferredParameters();
    EXPECT_FLOAT_EQ(log->parameters[150], 0.7f);
    // An unchanged count after the second call shows that the first one emptied the waiting
    // values.
    const int sets = log->numParameterSets;
    model3.applyDeferredParameters();
    EXPECT_EQ(log->numParameterSets, sets) << "applied once";
}
