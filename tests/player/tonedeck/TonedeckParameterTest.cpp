// The player's parameters: the 17 a host sees and their names, the texts, and what setting
// each of the 42 does.

#include "tests/player/tonedeck/TonedeckTestSupport.h"

#include <thread>

#include <limits>

using namespace TonedeckTest;

namespace
{
using Request = RecordingTonedeck::Request;
} // namespace

// The player is made but not initialised here. The host count ends at 17, while names go on to
// index 41, so a parameter can have a name and take values through setParameter without being
// shown to the host.
TEST_F(PlayerTest, SeventeenHostParametersAndTheNamesOfAllFortyTwo)
{
    auto& p = makePlayer();
    EXPECT_EQ(p.getNumParameters(), 17);

    // The position in this table is the parameter's index, and the other tests use those numbers
    // directly: 0 to 16 are the host's, 17 has no name, 18 to 25 recall snapshots, 26 is the tune,
    // 27 to 34 save snapshots, 35 and 36 step presets, 37 and 38 serve the filter browser, and 39
    // to 41 the octave. Inserting a row would shift every index after it.
    const char* const expected[] = {"Level",
                                    "Filter Cutoff",
                                    "Filter Resonance",
                                    "LFO Rate",
                                    "LFO Amnt",
                                    "Param1",
                                    "Param2",
                                    "Param3",
                                    "Param4",
                                    "Chorus",
                                    "Delay",
                                    "Attack",
                                    "Decay",
                                    "Sustain",
                                    "Release",
                                    "Mod Wheel",
                                    "Pitch Wheel",
                                    "",
                                    "Snapshot 1",
                                    "Snapshot 2",
                                    "Snapshot 3",
                                    "Snapshot 4",
                                    "Snapshot 5",
                                    "Snapshot 6",
                                    "Snapshot 7",
                                    "Snapshot 8",
                                    "General tune",
                                    "Save Snapshot 1",
                                    "Save Snapshot 2",
                                    "Save Snapshot 3",
                                    "Save Snapshot 4",
                                    "Save Snapshot 5",
                                    "Save Snapshot 6",
                                    "Save Snapshot 7",
                                    "Save Snapshot 8",
                                    "Next Preset",
                                    "Previous Preset",
                                    "Filter Browse",
                                    "Filter Activate",
                                    "Octave Shift",
                                    "Octave Shift Inc",
                                    "Octave Shift Dec"};
    // Ties the table to the loop bound below, so that a row added or dropped stops the build
    // instead of reading past the array.
    static_assert(std::size(expected) == 42);
    for (int i = 0; i < 42; ++i)
        EXPECT_EQ(p.getParameterName(i), juce::String(expected[i])) << "index " << i;
    // One past the last index and one before the first both give an empty string, the same answer
    // as the unnamed index 17.
    EXPECT_EQ(p.getParameterName(42), juce::String());
    EXPECT_EQ(p.getParameterName(-1), juce::String());
    EXPECT_EQ(p.isInitialisationStarted(), false) << "names need no initialisation";
}

TEST_F(PlayerTest, DescriptionAndPrograms)
{
    auto& p = makePlayer();
    RecordingHost host;
    // The id is read once before setCallbacks and once after it, because installing the host side
    // is what changes it from 0.
    EXPECT_EQ(p.getUniqueId(), 0) << "the base default until the host side is installed";
    p.setCallbacks(&host);
    EXPECT_EQ(p.getUniqueId(), vstFourCC('v', 'e', 'w', 'v'));
    EXPECT_EQ(p.getNumInputChannels(), 0);
    EXPECT_EQ(p.getNumOutputChannels(), 2);
    EXPECT_EQ(p.getLatencySamples(), 0);
    EXPECT_TRUE(p.isSynth());
    EXPECT_TRUE(p.acceptsMidi());
    EXPECT_FALSE(p.producesMidi());
    EXPECT_FALSE(p.hasNoTail());
    EXPECT_FALSE(p.editorWantsKeys());
    EXPECT_EQ(p.getNumberOfPrograms(), 0);
    EXPECT_EQ(p.getCurrentProgram(), 0);
    EXPECT_EQ(p.getProgramName(0), juce::String());
    // The host is a local of this test and the player is held by reference, so the pointer is
    // withdrawn before the host goes out of scope. The tests that attach an editor do the same
    // with setActiveEditor(nullptr).
    p.setCallbacks(nullptr);
}

TEST_F(PlayerTest, ParameterTextHasTwoDecimalsOrIsZeroWithoutAnEngine)
{
    {
        ScopedTestEnvironment noEngines; // no installation: every engine file is missing
        Tonedeck bare;
        // Creating the editor runs the initialisation, which may print when it finds no engine.
        // The capture keeps that out of the test output, and its text is dropped.
        testing::internal::CaptureStdout();
        bare.createEditor();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(bare.getCurrentProxy(), nullptr);
        // Without a proxy the text is a bare "0", not "0.00", so the two ways of reaching zero can
        // be told apart.
        EXPECT_EQ(bare.getParameterText(3), "0");
    }

    auto& p = makeInitialisedPlayer();
    ASSERT_NE(p.getCurrentProxy(), nullptr);
    struct Case
    {
        float value;
        const char* text;
    };
    // 0.126 is the case that shows rounding: cutting it off after two decimals would give "0.12".
    // The zero row shows that an engine's zero keeps its decimals.
    for (const auto& c : {Case{0.25f, "0.25"}, Case{0.5f, "0.50"}, Case{1.0f, "1.00"},
                          Case{0.0f, "0.00"}, Case{0.126f, "0.13"}})
    {
        p.setParameter(3, c.value);
        EXPECT_EQ(p.getParameterText(3), c.text) << c.value;
    }
}

// The player keeps no copy of its own for these parameters: a write goes through the proxy's map
// into the engine, and a read comes back the same way. The log exposes the engine's end of that
// path.
TEST_F(PlayerTest, PerformanceParametersLiveInTheCurrentEngine)
{
    auto& p = makeInitialisedPlayer();
    auto* log = logOf(p, 0);
    ASSERT_NE(log, nullptr);
    RecordingEditor editor;
    p.setActiveEditor(&editor);

    p.setParameter(1, 0.3f); // engine A maps cutoff to its parameter 26
    EXPECT_FLOAT_EQ(log->parameters[26], 0.3f);
    EXPECT_FLOAT_EQ(p.getParameter(1), 0.3f);

    // The number of sets is compared as well as the value, because writing 0.3 a second time would
    // leave the value looking untouched.
    const int sets = log->numParameterSets;
    p.setParameter(1, -1.0f);
    EXPECT_EQ(log->numParameterSets, sets) << "a negative value leaves the engine unchanged";
    EXPECT_FLOAT_EQ(p.getParameter(1), 0.3f);

    // The editor gets the value as it was passed in, so the refused -1 arrives as -1 and not as
    // the 0.3 the engine still holds.
    const std::vector<std::pair<int32_t, float>> expected{{1, 0.3f}, {1, -1.0f}};
    EXPECT_EQ(editor.changes, expected) << "both reach the editor";
    p.setActiveEditor(nullptr);
}

// Where setParameter is called from decides the route to the editor. On the test's own thread the
// editor is called directly, as in the test above; from another thread the change is stored until
// takeEditorMail collects it.
TEST_F(PlayerTest, ChangesFromAnotherThreadReachTheEditorOnlyThroughItsMailbox)
{
    auto& p = makeInitialisedPlayer();
    RecordingEditor editor;
    p.setActiveEditor(&editor);
    // A host's automation thread: the editor is not reached from it, and the newest value of
    // each index waits, with the browse steps in their order.
    std::thread host(
        [&p]
        {
            // A hundred writes to one index must leave a single entry. The last is 100 / 100 =
            // 1.0, which is the value expected for index 15 below.
            for (int i = 1; i <= 100; ++i)
                p.setParameter(15, static_cast<float>(i) / 100.0f);
            p.setParameter(1, 0.25f);
            p.setParameter(Tonedeck::kFilterBrowseParameter, 1.0f);
            p.setParameter(Tonedeck::kFilterBrowseParameter, -1.0f);
            p.setParameter(Tonedeck::kFilterActivateParameter, 1.0f);
        });
    // The join comes before the checks, so the host thread has finished its writes and an empty
    // editor means it was not called, rather than not called yet.
    host.join();
    EXPECT_TRUE(editor.changes.empty());
    EXPECT_TRUE(editor.browseSteps.empty());

    std::vector<std::pair<int32_t, float>> delivered;
    std::vector<int32_t> commands;
    // Values and commands come out through separate callbacks, because they are kept by different
    // rules: a newer value replaces an older one of the same index, while commands are queued one
    // after another.
    p.takeEditorMail([&](int32_t i, float v) { delivered.emplace_back(i, v); },
                     [&](int32_t c) { commands.push_back(c); });
    // Index 1 was written after index 15 but is delivered first, so values come out in index order
    // and not in the order they were written.
    const std::vector<std::pair<int32_t, float>> expected{{1, 0.25f}, {15, 1.0f}};
    EXPECT_EQ(delivered, expected);
    // The steps +1 and -1 both survive. Adding them up would cancel them and lose the moves the
    // user made.
    EXPECT_EQ(commands, (std::vector<int32_t>{1, -1, BrowseCommands::kActivate}));
    p.setActiveEditor(nullptr);
}

// Three kinds of unusual input are treated differently: a value above 1 is limited to 1 and still
// set, a negative one reaches the editor but not the engine, and a NaN reaches neither.
TEST_F(PlayerTest, HostValuesAboveOneReachTheEngineAsOneAndANaNReachesNothing)
{
    auto& p = makeInitialisedPlayer();
    auto* log = logOf(p, 0);
    ASSERT_NE(log, nullptr);
    for (const float value : {2.0f, 1e30f, std::numeric_limits<float>::infinity()})
    {
        // Setting 0.3 first removes the 1.0 left by the previous round, which would otherwise let
        // the check pass even if the large value had been ignored.
        p.setParameter(1, 0.3f);
        p.setParameter(1, value);
        EXPECT_FLOAT_EQ(log->parameters[26], 1.0f) << value;
        EXPECT_FLOAT_EQ(p.getParameter(1), 1.0f) << value;
    }

    p.setParameter(1, 0.3f);
    RecordingEditor editor;
    p.setActiveEditor(&editor);
    const int sets = log->numParameterSets;
    // A NaN compares false with everything, so a range check by comparisons alone can let it
    // through. The set count, the value read back and the silent editor together show that it was
    // dropped early.
    p.setParameter(1, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(log->numParameterSets, sets);
    EXPECT_FLOAT_EQ(p.getParameter(1), 0.3f);
    EXPECT_TRUE(editor.changes.empty());
    p.setActiveEditor(nullptr);
}

TEST_F(PlayerTest, UnmappedPerformanceParameterReadsZero)
{
    auto& p = makeInitialisedPlayer();
    auto* log = logOf(p, 0);
    ASSERT_NE(log, nullptr);
    // A map entry of -1 means that the performance parameter has no engine parameter behind it.
    // The write then has nowhere to go, and since no copy is kept, the read gives 0 and not 0.8.
    p.getCurrentProxy()->setParameterMapping(6, -1);
    const int sets = log->numParameterSets;
    p.setParameter(6, 0.8f);
    EXPECT_EQ(log->numParameterSets, sets);
    EXPECT_FLOAT_EQ(p.getParameter(6), 0.0f);
}

TEST_F(PlayerTest, MasterTuneAndOctaveShift)
{
    auto& p = makeInitialisedPlayer();
    auto* log = logOf(p, 0);
    ASSERT_NE(log, nullptr);
    RecordingEditor editor;
    p.setActiveEditor(&editor);

    // The tune rests at 0.5, its middle. Setting 0.7 moves the engine's own parameter by a third
    // of the distance, to 0.2 / 3 + 0.5, about 0.567, while the player still reads back 0.7.
    EXPECT_FLOAT_EQ(p.getParameter(26), 0.5f);
    p.setParameter(26, 0.7f);
    EXPECT_FLOAT_EQ(p.getParameter(26), 0.7f);
    // Engine A: (x - 0.5) / 3 + tune base 0.5, through its tune parameter 2.
    EXPECT_NEAR(log->parameters[2], 0.2f * 0.33333334f + 0.5f, 1e-6);

    // The notified pair is kept apart from the index that was set, since a step on 40 or 41 is
    // reported to the editor as the new value of 39.
    struct Case
    {
        int32_t index;
        float value;
        float octaveAfter;
        std::pair<int32_t, float> notified;
    };
    // The rows depend on their order, each starting from the octave the one before left. 5 is
    // limited to 3, a step up stays at 3, a step down gives 2, and a step of 0 moves nothing and
    // is reported under its own index 41. -7.5 is limited to -3, a further step down stays there,
    // and a step up gives -2. A value of 0.2 is enough for a full step, and a direct 1.25 is kept
    // unrounded.
    const Case cases[] = {
        {39, 5.0f, 3.0f, {39, 3.0f}},    {40, 1.0f, 3.0f, {39, 3.0f}},
        {41, 1.0f, 2.0f, {39, 2.0f}},    {41, 0.0f, 2.0f, {41, 0.0f}},
        {39, -7.5f, -3.0f, {39, -3.0f}}, {41, 0.2f, -3.0f, {39, -3.0f}},
        {40, 0.2f, -2.0f, {39, -2.0f}},  {39, 1.25f, 1.25f, {39, 1.25f}},
    };
    for (const auto& c : cases)
    {
        editor.changes.clear();
        p.setParameter(c.index, c.value);
        EXPECT_FLOAT_EQ(p.getParameter(39), c.octaveAfter) << c.index << " = " << c.value;
        // Exactly one notification is allowed per change, so a step must not report both itself
        // and the octave it moved.
        ASSERT_EQ(editor.changes.size(), 1u) << c.index << " = " << c.value;
        EXPECT_EQ(editor.changes[0], c.notified) << c.index << " = " << c.value;
    }
    p.setActiveEditor(nullptr);
}

TEST_F(PlayerTest, PresetSteppingLatchesOnRisesAboveOneHalf)
{
    auto& p = makeInitialisedPlayer<RecordingTonedeck>();
    struct Case
    {
        int32_t index;
        std::vector<float> values;
        int steps;
    };
    // A step is taken when the value goes above one half with the latch open, and the latch opens
    // again only below one half. For 0.51, 0.49, 0.51 that gives a step, a release and a second
    // step. A host that repeats 1.0 therefore does not run through the presets.
    const Case cases[] = {
        {35, {1.0f, 1.0f}, 1},
        {35, {1.0f, 0.0f, 1.0f}, 2},
        {35, {0.5f, 0.5f}, 0},
        {35, {1.0f, 0.5f, 1.0f}, 1}, // exactly one half does not release the latch
        {35, {0.51f, 0.49f, 0.51f}, 2},
        {36, {1.0f, 1.0f}, 1},
        {36, {1.0f, 0.0f, 1.0f}, 2},
        {36, {0.5f}, 0},
    };
    for (const auto& c : cases)
    {
        // The record is cleared before the releasing write of 0, so a request made by the release
        // itself would be counted and fail the case.
        p.requests.clear();
        p.setParameter(c.index, 0.0f); // release the latch left by the previous case
        for (const float v : c.values)
            p.setParameter(c.index, v);
        // The last field is true for a request to be posted to the message thread, which is the
        // form setParameter uses because it may be called from another thread.
        const Request step{c.index == 35 ? 'n' : 'p', 0, true};
        EXPECT_EQ(p.requests, std::vector<Request>(static_cast<size_t>(c.steps), step))
            << "parameter " << c.index << ", case with " << c.values.size() << " values";
    }
}

TEST_F(PlayerTest, SnapshotParametersPostAboveOneHalfOnly)
{
    auto& p = makeInitialisedPlayer<RecordingTonedeck>();
    RecordingEditor editor;
    p.setActiveEditor(&editor);
    struct Case
    {
        int32_t index;
        float value;
        std::vector<Request> expected;
    };
    // The snapshot number is the index less the first of its group: 25 - 18 = 7 for a recall and
    // 34 - 27 = 7 for a save. One half exactly is not enough in either group, as 0.5 against 0.51
    // shows.
    const Case cases[] = {
        {18, 0.5f, {}}, {18, 0.51f, {{'r', 0, true}}}, {25, 1.0f, {{'r', 7, true}}},
        {27, 0.5f, {}}, {27, 0.9f, {{'s', 0, true}}},  {34, 1.0f, {{'s', 7, true}}},
        {22, 0.0f, {}},
    };
    for (const auto& c : cases)
    {
        p.requests.clear();
        p.setParameter(c.index, c.value);
        EXPECT_EQ(p.requests, c.expected) << c.index << " = " << c.value;
    }
    EXPECT_TRUE(editor.changes.empty()) << "snapshot parameters tell the editor nothing";
    p.setActiveEditor(nullptr);
}

TEST_F(PlayerTest, SnapshotRecallReachesTheMessageThreadAsAPostedMessage)
{
    auto& p = makeInitialisedPlayer<RecordingTonedeck>();
    // The message handler calls the synchronous forms.
    p.setParameter(18, 0.51f);
    ASSERT_EQ(p.requests, (std::vector<Request>{{'r', 0, true}}));

    // The player's own forms post a message; the handler runs the synchronous form.
    p.requests.clear();
    // Naming the base class skips the recorder's overrides, so the real posting code runs. The
    // handler later calls the synchronous forms as usual, and those land in the recorder with
    // false in the last field.
    p.Tonedeck::recallSnapshot(1, true);
    p.Tonedeck::saveSnapshot(6, true);
    p.Tonedeck::nextPreset(true);
    p.Tonedeck::previousPreset(true);
    p.postPlayerMessage(7, 3); // unknown codes are ignored
    EXPECT_TRUE(p.requests.empty()) << "nothing happens before the message thread runs";
    ASSERT_TRUE(pumpUntil([&] { return p.requests.size() >= 4; }));
    // Four requests are already in by now. The extra time lets a late fifth one appear, such as a
    // wrong reaction to the unknown code, before the list is compared.
    pumpMessages(20);
    const std::vector<Request> expected{
        {'r', 1, false}, {'s', 6, false}, {'n', 0, false}, {'p', 0, false}};
    EXPECT_EQ(p.requests, expected);
    // Each code was handled once. The recall made through setParameter above was caught by the
    // recorder and never became a message, so it does not add to these counts.
    EXPECT_EQ(p.getHandledMessageCount(0), 1);
    EXPECT_EQ(p.getHandledMessageCount(1), 1);
    EXPECT_EQ(p.getHandledMessageCount(2), 1);
    EXPECT_EQ(p.getHandledMessageCount(3), 1);
}

TEST_F(PlayerTest, FilterBrowsingAndOtherIndexesReachOnlyTheEditor)
{
    auto& p = makeInitialisedPlayer();
    // Without an editor nothing happens and nothing breaks.
    p.setParameter(37, 1.0f);
    p.setParameter(38, 1.0f);

    RecordingEditor editor;
    p.setActiveEditor(&editor);
    // Only the sign of a browse value matters: 0.3 is one step forward, -0.3 one step back, and 0
    // no step. For the activation that follows, 0 and -1 do nothing, so the three writes give one
    // activation.
    p.setParameter(37, 0.3f);
    p.setParameter(37, -0.3f);
    p.setParameter(37, 0.0f);
    p.setParameter(38, 1.0f);
    p.setParameter(38, 0.0f);
    p.setParameter(38, -1.0f);
    EXPECT_EQ(editor.browseSteps, (std::vector<int32_t>{1, -1}));
    EXPECT_EQ(editor.activations, 1);
    EXPECT_TRUE(editor.changes.empty());

    // Indexes without a function of their own are handed to the editor unchanged, with no upper
    // limit on the index. 17 lies inside the named range, 42 just past it and 200003 far outside.
    p.setParameter(17, 0.4f);
    p.setParameter(42, 0.6f);
    p.setParameter(200003, 0.7f);
    const std::vector<std::pair<int32_t, float>> expected{{17, 0.4f}, {42, 0.6f}, {200003, 0.7f}};
    EXPECT_EQ(editor.changes, expected);
    p.setActiveEditor(nullptr);
}

TEST_F(PlayerTest, HostSideSeesPerformanceChangesOnceInitialised)
{
    auto& p = makePlayer();
    RecordingHost host;
    p.setCallbacks(&host);

    p.setParameterNotifyingHost(26, 0.6f); // before initialisation: set directly
    EXPECT_TRUE(host.automation.empty());
    EXPECT_FLOAT_EQ(p.getParameter(26), 0.6f);

    p.createEditor();
    auto* log = logOf(p, 0);
    ASSERT_NE(log, nullptr);
    // Once initialised, a change to a host parameter is only announced. The host is expected to
    // answer with setParameter, and the recording host does not, which is why the engine's
    // parameter 35 is still 0 below.
    p.setParameterNotifyingHost(3, 0.4f);
    EXPECT_EQ(host.automation, (std::vector<std::pair<int32_t, float>>{{3, 0.4f}}));
    EXPECT_FLOAT_EQ(log->parameters[35], 0.0f) << "the host sets it back, not the player";
    p.setParameterNotifyingHost(26, 0.45f); // not a host parameter: set directly
    EXPECT_EQ(host.automation.size(), 1u);
    EXPECT_FLOAT_EQ(p.getParameter(26), 0.45f);

    p.beginParameterGesture(4);
    p.endParameterGesture(4);
    // The recording host notes the begin of a gesture as 4 and its end as -5, so one list shows
    // both kinds and their order.
    EXPECT_EQ(host.gestures, (std::vector<int32_t>{4, -5}));
    p.setCallbacks(nullptr);
}

TEST_F(PlayerTest, AssigningAPerformanceParameterShowsTheNewEngineValue)
{
    auto& p = makeInitialisedPlayer();
    auto* log = logOf(p, 0);
    ASSERT_NE(log, nullptr);
    // The value is put straight into the engine's storage, behind the player's back. The 0.625
    // seen later can then only have been read from the engine after the new assignment.
    log->parameters[77] = 0.625f;
    RecordingEditor editor;
    p.setActiveEditor(&editor);
    p.assignPerformanceParameter(5, 77);
    EXPECT_EQ(p.getCurrentProxy()->getPerformanceMap()[5], 77);
    EXPECT_FLOAT_EQ(p.getParameter(5), 0.625f);
    // Just the last notification is checked, which leaves room for others before it as long as the
    // editor ends up with the new engine's value.
    ASSERT_FALSE(editor.changes.empty());
    EXPECT_EQ(editor.changes.back(), (std::pair<int32_t, float>{5, 0.625f}));
    // The flag says which numbering the index uses. With false, 5 is a performance parameter and
    // is looked up through the map to 77; with true, 77 is the engine's own index.
    EXPECT_EQ(p.getParameterLongName(5, false), "Test Param 77");
    EXPECT_EQ(p.getParameterShortName(77, true), "P77");
    p.setActiveEditor(nullptr);
}

TEST_F(PlayerTest, InterfaceForwardsToTheCurrentEngineOrAnswersNothing)
{
    {
        ScopedTestEnvironment noEngines;
        Tonedeck bare;
        testing::internal::CaptureStdout();
        bare.createEditor();
        testing::internal::GetCapturedStdout();
        // The starting values are ones an engine would not report here, so finding them again
        // proves that the call wrote nothing through the pointers.
        int32_t voices = -7;
        bool unison = true;
        bare.getVoiceMode(&voices, &unison);
        EXPECT_EQ(voices, -7) << "untouched without an engine";
        EXPECT_TRUE(unison);
        EXPECT_EQ(bare.getNumEngineParameters(), 0);
        EXPECT_EQ(bare.getEngineFlag(), 0);
        EXPECT_EQ(bare.getParameterLongName(1, false), juce::String());
        EXPECT_EQ(bare.getPerfParamInfo(1), 0);
        EXPECT_FALSE(bare.isFullPlugin());
    }

    auto& p = makeInitialisedPlayer();
    int32_t voices = 0;
    bool unison = true;
    p.getVoiceMode(&voices, &unison);
    EXPECT_EQ(voices, 8);
    EXPECT_FALSE(unison);
    EXPECT_EQ(p.getNumEngineParameters(), 200);
    EXPECT_EQ(p.getEngineFlag(), 1);
    EXPECT_EQ(p.getPerfParamInfo(1), 0xC00) << "engine A's own table";
    EXPECT_EQ(p.getPerfParamInfo(5), -1) << "type 5 from the engine";
    p.setPerfParam(2, 1);
    EXPECT_EQ(p.getPerfParam(2), 1);
    EXPECT_EQ(p.reservedQuery(), 0);
    EXPECT_EQ(p.reservedQueryWithArgument(5), 0);
    EXPECT_FALSE(p.isFullPlugin());

    // Each preference is set to something other than its value at construction, which the defaults
    // test below lists, so a setter that did nothing would be noticed.
    p.setLcdColour(3);
    p.setPopupOnMouseOver(0);
    p.setPopupOnClick(0);
    p.setShowAssignments(1);
    p.setShowAnimation(0);
    EXPECT_EQ(p.getLcdColour(), 3);
    EXPECT_EQ(p.getPopupOnMouseOver(), 0);
    EXPECT_EQ(p.getPopupOnClick(), 0);
    EXPECT_EQ(p.getShowAssignments(), 1);
    EXPECT_EQ(p.getShowAnimation(), 0);
}

TEST_F(PlayerTest, TheStandaloneMenuReachesTheEditorsOptionsPage)
{
    auto& p = makeInitialisedPlayer();
    auto* hooks = dynamic_cast<StandaloneFilterHooks*>(&p);
    ASSERT_NE(hooks, nullptr);
    hooks->toggleOptionsPage(); // without an editor: nothing
    hooks->requestKeyboardSearch();
    RecordingEditor editor;
    p.setActiveEditor(&editor);
    hooks->toggleOptionsPage();
    hooks->toggleOptionsPage();
    // Two and not three: the toggle requested before the editor was attached was dropped, not kept
    // for later.
    EXPECT_EQ(editor.optionToggles, 2);
    p.setActiveEditor(nullptr);
}

TEST(PlayerDefaults, UserInterfacePreferencesAtConstruction)
{
    // JUCE takes the thread that first creates the message manager as its message thread. This
    // test has no fixture to do that, so it comes before the player is built.
    juce::MessageManager::getInstance();
    Tonedeck p;
    EXPECT_EQ(p.getLcdColour(), 0);
    EXPECT_EQ(p.getPopupOnMouseOver(), 1);
    EXPECT_EQ(p.getPopupOnClick(), 1);
    EXPECT_EQ(p.getShowAssignments(), 0);
    EXPECT_EQ(p.getShowAnimation(), 1);
    EXPECT_EQ(p.getCurrentSnapshot(), -1);
    EXPECT_EQ(p.getLitSnapshot(), -1);
    EXPECT_EQ(p.getPlayPosition().bpm, 120.0);
    EXPECT_EQ(p.getPlayPosition().timeSigNumerator, 4);
    EXPECT_EQ(p.getPlayPosition().timeSigDenominator, 4);
    // The preset manager comes with the initialisation, so code that runs on a freshly built
    // player has to expect null here.
    EXPECT_EQ(p.getPresetManager(), nullptr);
    EXPECT_EQ(p.getCurrentPreset(), nullptr);
}
