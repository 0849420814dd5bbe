// The plug-in filter base as a host side sees it: the description before and
// after the callbacks are installed, and where a parameter change goes with and
// without a host.

#include "plugin_filter/AudioFilterBase.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

namespace
{
// A filter whose description step is whatever the test wants it to be.
class ScriptedFilter : public AudioFilterBase
{
public:
    // Runs inside fillInPluginDescription(), so a test has to assign it before calling
    // setCallbacks(). The empty default leaves the record as the base hands it over, and
    // std::function lets a case pass either a plain function or a lambda that captures its locals.
    std::function<void(FilterDescription&)> describe = [](FilterDescription&) {};
    int descriptionCalls = 0;
    // Holds only the values that reached setParameter() directly. An empty list after a send
    // therefore shows that the change took the host's road instead.
    std::vector<std::pair<int32_t, float>> parametersSet;

    void fillInPluginDescription(FilterDescription& d) override
    {
        ++descriptionCalls;
        describe(d);
    }
    void prepareToPlay(double, int32_t) override {}
    void releaseResources() override {}
    void processBlock(const juce::AudioSampleBuffer&, juce::AudioSampleBuffer&, bool,
                      juce::MidiBuffer&) override
    {
    }
    AudioFilterEditor* createEditor() override { return nullptr; }
    // Four parameters give the indexes 0 to 3, which covers the 1, 2 and 3 that the cases send.
    int32_t getNumParameters() override { return 4; }
    juce::String getParameterName(int32_t) override { return {}; }
    float getParameter(int32_t) override { return 0.0f; }
    juce::String getParameterText(int32_t) override { return {}; }
    // Appends instead of overwriting, so a value delivered twice shows up as two entries.
    // getParameter() stays at 0 whatever is set here, which leaves the list as the place to look.
    void setParameter(int32_t index, float value) override
    {
        parametersSet.emplace_back(index, value);
    }
    int32_t getNumberOfPrograms() override { return 1; }
    int32_t getCurrentProgram() override { return 0; }
    void setCurrentProgram(int32_t) override {}
    juce::String getProgramName(int32_t) override { return {}; }
    void changeProgramName(int32_t, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock&) override {}
    void setStateInformation(const void*, int32_t) override {}
};

// Plays the host: it notes what it is told and never calls back into the filter. A parameter
// reported here therefore stays out of the filter's own list.
class RecordingCallbacks : public AudioFilterBase::FilterNativeCallbacks
{
public:
    std::vector<std::pair<int32_t, float>> changes;
    // Begin and end share the gestures counter, so one complete gesture adds 2. The counter suits
    // checks for no gestures at all, not for their order or balance.
    int gestures = 0, displayUpdates = 0, positionQueries = 0;

    // Returning false reports that no position is available, and the record passed in is left
    // untouched.
    bool getCurrentPositionInfo(PlayPosition&) override
    {
        ++positionQueries;
        return false;
    }
    void informHostOfParameterChange(int32_t index, float value) override
    {
        changes.emplace_back(index, value);
    }
    void beginParameterGesture(int32_t) override { ++gestures; }
    void endParameterGesture(int32_t) override { ++gestures; }
    void updateHostDisplay() override { ++displayUpdates; }
};

// Uses EXPECT rather than ASSERT, so one run reports every field that differs. It serves both the
// filter without callbacks and the one whose description step changes nothing.
void expectBaseDefaults(const AudioFilterBase& f)
{
    EXPECT_EQ(f.getUniqueId(), 0);
    EXPECT_EQ(f.getNumInputChannels(), 2);
    EXPECT_EQ(f.getNumOutputChannels(), 2);
    EXPECT_EQ(f.getLatencySamples(), 0);
    EXPECT_FALSE(f.isSynth());
    EXPECT_FALSE(f.acceptsMidi());
    EXPECT_FALSE(f.producesMidi());
    EXPECT_FALSE(f.hasNoTail());
    EXPECT_TRUE(f.editorWantsKeys());
}

// Moves each field off its default except numOutputChannels, which is 2 either way. A check on the
// output count alone can't tell whether this step ran.
void describeAsInstrument(FilterDescription& d)
{
    d.uniqueId = 0x57564c50; // 'WVLP'
    d.numInputChannels = 0;
    d.numOutputChannels = 2;
    d.latency = 44;
    d.isSynth = true;
    d.wantsMidiInput = true;
    d.producesMidiOutput = true;
    d.noTail = true;
    d.editorWantsKeys = false;
}

// Each case sets one field; every field it leaves alone keeps the base default.
struct PartialDescriptionCase
{
    // Also becomes the last part of the generated test name, so it must be unique within the suite
    // and made of characters googletest accepts there, such as letters and digits.
    const char* name;
    // A plain function pointer, so the same step can run once on the expected record and once
    // inside the filter.
    void (*describe)(FilterDescription&);
};

// Names the case in test output instead of dumping its bytes.
inline void PrintTo(const PartialDescriptionCase& c, std::ostream* os)
{
    *os << c.name;
}

// Empty on purpose: it only ties the parameter type to the TEST_P cases.
class PartialDescription : public testing::TestWithParam<PartialDescriptionCase>
{
};

void leaveAll(FilterDescription&) {}
void setId(FilterDescription& d)
{
    d.uniqueId = 0x41424344;
}
// Sets the synth flag alone. The case fails if the base infers MIDI input or another channel count
// from it.
void setSynth(FilterDescription& d)
{
    d.isSynth = true;
}
void setMidi(FilterDescription& d)
{
    d.wantsMidiInput = true;
}
void setOutputs(FilterDescription& d)
{
    d.numOutputChannels = 8;
}
// Clears the flag, because this is the one boolean whose default is true.
void setNoKeys(FilterDescription& d)
{
    d.editorWantsKeys = false;
}
} // namespace

TEST(FilterBase, DescriptionBeforeSetCallbacksIsTheBaseDefault)
{
    ScriptedFilter filter;
    filter.describe = describeAsInstrument;
    expectBaseDefaults(filter);
    // Still zero after nine getter calls: reading the description doesn't trigger the step.
    EXPECT_EQ(filter.descriptionCalls, 0);
}

TEST(FilterBase, SetCallbacksStoresThePointerAndFillsTheDescription)
{
    ScriptedFilter filter;
    filter.describe = describeAsInstrument;
    RecordingCallbacks host;
    filter.setCallbacks(&host);

    EXPECT_EQ(filter.getCallbacks(), &host);
    // Exactly one run per setCallbacks() call; a second run would repeat any side effect of the
    // step.
    EXPECT_EQ(filter.descriptionCalls, 1);
    EXPECT_EQ(filter.getUniqueId(), 0x57564c50);
    EXPECT_EQ(filter.getNumInputChannels(), 0);
    EXPECT_EQ(filter.getNumOutputChannels(), 2);
    EXPECT_EQ(filter.getLatencySamples(), 44);
    EXPECT_TRUE(filter.isSynth());
    EXPECT_TRUE(filter.acceptsMidi());
    EXPECT_TRUE(filter.producesMidi());
    EXPECT_TRUE(filter.hasNoTail());
    EXPECT_FALSE(filter.editorWantsKeys());
}

TEST(FilterBase, TheDescriptionStepStartsFromTheBaseDefaults)
{
    ScriptedFilter filter;
    // Starts false, so the test also fails if the step is never called.
    bool sawDefaults = false;
    filter.describe = [&](FilterDescription& d)
    {
        sawDefaults = d.uniqueId == 0 && d.numInputChannels == 2 && d.numOutputChannels == 2 &&
                      d.latency == 0 && !d.isSynth && !d.wantsMidiInput && !d.producesMidiOutput &&
                      !d.noTail && d.editorWantsKeys;
    };
    RecordingCallbacks host;
    filter.setCallbacks(&host);
    EXPECT_TRUE(sawDefaults);
}

TEST_P(PartialDescription, UntouchedFieldsKeepTheBaseDefault)
{
    const auto& c = GetParam();
    // The expectation comes from running the same step on a fresh record. For "outputs" that means
    // 8 outputs, with the inputs still at the record's own default. The absolute defaults are
    // pinned by expectBaseDefaults().
    FilterDescription expected;
    c.describe(expected);

    ScriptedFilter filter;
    filter.describe = c.describe;
    RecordingCallbacks host;
    filter.setCallbacks(&host);

    const auto& d = filter.getDescription();
    EXPECT_EQ(d.uniqueId, expected.uniqueId);
    EXPECT_EQ(d.numInputChannels, expected.numInputChannels);
    EXPECT_EQ(d.numOutputChannels, expected.numOutputChannels);
    EXPECT_EQ(d.latency, expected.latency);
    EXPECT_EQ(d.isSynth, expected.isSynth);
    EXPECT_EQ(d.wantsMidiInput, expected.wantsMidiInput);
    EXPECT_EQ(d.producesMidiOutput, expected.producesMidiOutput);
    EXPECT_EQ(d.noTail, expected.noTail);
    EXPECT_EQ(d.editorWantsKeys, expected.editorWantsKeys);
}

// The final lambda replaces the numeric suffix with the case name, so a failure reads as
// ".../synth" rather than ".../2".
INSTANTIATE_TEST_SUITE_P(FilterBase, PartialDescription,
                         testing::Values(PartialDescriptionCase{"nothing", leaveAll},
                                         PartialDescriptionCase{"uniqueId", setId},
                                         PartialDescriptionCase{"synth", setSynth},
                                         PartialDescriptionCase{"midi", setMidi},
                                         PartialDescriptionCase{"outputs", setOutputs},
                                         PartialDescriptionCase{"keys", setNoKeys}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(FilterBase, AFilterLeavingEverythingAloneIsATwoInTwoOutEffectWithoutMidi)
{
    ScriptedFilter filter;
    RecordingCallbacks host;
    filter.setCallbacks(&host);
    // Compares with literal numbers, whereas the "nothing" case compares with another default
    // record and would not notice if both changed together.
    expectBaseDefaults(filter);
}

TEST(FilterBase, SendParameterToHostWithoutCallbacksSetsTheParameterAtOnce)
{
    ScriptedFilter filter;
    filter.sendParameterToHost(3, 0.75f);
    // ASSERT stops the test here if the list is empty, since the next lines index element 0.
    ASSERT_EQ(filter.parametersSet.size(), 1u);
    EXPECT_EQ(filter.parametersSet[0].first, 3);
    EXPECT_FLOAT_EQ(filter.parametersSet[0].second, 0.75f);
}

TEST(FilterBase, SendParameterToHostWithCallbacksOnlyInformsTheHost)
{
    ScriptedFilter filter;
    RecordingCallbacks host;
    filter.setCallbacks(&host);
    filter.sendParameterToHost(2, 0.25f);

    // Informing the host doesn't also set the value. The filter would get it only if the host
    // called setParameter() in return, which this one doesn't do.
    EXPECT_TRUE(filter.parametersSet.empty());
    ASSERT_EQ(host.changes.size(), 1u);
    EXPECT_EQ(host.changes[0].first, 2);
    EXPECT_FLOAT_EQ(host.changes[0].second, 0.25f);
    // sendParameterToHost() opens no gesture of its own; code that wants one has to send the begin
    // and end itself.
    EXPECT_EQ(host.gestures, 0);
    EXPECT_EQ(host.displayUpdates, 0);
    EXPECT_EQ(host.positionQueries, 0);
}

TEST(FilterBase, RemovingTheCallbacksSendsParametersStraightToTheFilterAgain)
{
    ScriptedFilter filter;
    RecordingCallbacks host;
    filter.setCallbacks(&host);
    // Null is a valid argument and detaches the host.
    filter.setCallbacks(nullptr);
    EXPECT_EQ(filter.getCallbacks(), nullptr);

    filter.sendParameterToHost(1, 0.5f);
    // The host object is still alive, so a send through a stale pointer would leave an entry here.
    EXPECT_TRUE(host.changes.empty());
    ASSERT_EQ(filter.parametersSet.size(), 1u);
    EXPECT_EQ(filter.parametersSet[0].first, 1);
}

TEST(FilterBase, HostValuesAndEditorStartEmpty)
{
    ScriptedFilter filter;
    EXPECT_EQ(filter.getSampleRate(), 0.0);
    EXPECT_EQ(filter.getBlockSize(), 0);
    EXPECT_EQ(filter.getCallbacks(), nullptr);
    EXPECT_EQ(filter.getActiveEditor(), nullptr);

    // Stores both values without prepareToPlay() being involved. Until this call they read 0, so
    // code that divides by the sample rate must run after it.
    filter.setPlayConfigDetails(48000.0, 512);
    EXPECT_EQ(filter.getSampleRate(), 48000.0);
    EXPECT_EQ(filter.getBlockSize(), 512);
}

TEST(FilterBase, TheCallbackLockIsReentrantForTheThreadHoldingIt)
{
    ScriptedFilter filter;
    // Held to the end of the test. The second entry uses tryEnter(), so a lock that wasn't
    // reentrant would fail the check instead of hanging the run.
    const juce::ScopedLock outer(filter.getCallbackLock());
    // A filter may take it again inside a block its host called under the lock.
    EXPECT_TRUE(filter.getCallbackLock().tryEnter());
    // Balances the tryEnter() above. Each successful entry needs its own exit, and the outer guard
    // releases only its own level.
    filter.getCallbackLock().exit();
}

TEST(PlayPositionRecord, StartsAtZeroAndAFiltersOwnCopyAt120In44)
{
    // The zeroed record has a time signature denominator of 0, so bar arithmetic can't divide by
    // it.
    const PlayPosition zero;
    EXPECT_EQ(zero.bpm, 0.0);
    EXPECT_EQ(zero.timeSigNumerator, 0);
    EXPECT_EQ(zero.timeSigDenominator, 0);
    EXPECT_EQ(zero.ppqPosition, 0.0);
    EXPECT_FALSE(zero.isPlaying);
    EXPECT_FALSE(zero.isRecording);

    // A usable transport for a filter with no host position: 120 bpm in 4/4, standing at second 0.
    const auto own = PlayPosition::defaultTransport();
    EXPECT_EQ(own.bpm, 120.0);
    EXPECT_EQ(own.timeSigNumerator, 4);
    EXPECT_EQ(own.timeSigDenominator, 4);
    EXPECT_EQ(own.timeInSeconds, 0.0);
    EXPECT_EQ(own.frameRate, 0);
}
