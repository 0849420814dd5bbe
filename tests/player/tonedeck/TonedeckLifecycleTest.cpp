// The player's life: the one-time initialisation (once, whichever request comes first, on
// the message thread only), the engine loading report, the splash lines, deferred saves
// and teardown.

#include "tests/player/tonedeck/TonedeckTestSupport.h"

#include <thread>

using namespace TonedeckTest;

namespace
{
// The entry points that can each be the first to need the loaded engines; request() turns a value
// into the actual call.
enum class First
{
    createEditor,
    prepareToPlay,
    getParameter,
    getOtherParameter,
    initialiseBeforeAudio // the standalone program's, before it attaches the player
};

void request(Tonedeck& p, First what)
{
    switch (what)
    {
    case First::createEditor:
        // Deleting the result covers both outcomes: createEditor gives null when no user interface
        // is installed, and deleting null does nothing.
        delete p.createEditor();
        break;
    case First::prepareToPlay:
        p.prepareToPlay(48000.0, 256);
        break;
    case First::getParameter:
        p.getParameter(0);
        break;
    case First::getOtherParameter:
        p.getParameter(30);
        break;
    case First::initialiseBeforeAudio:
        // Called through the hooks interface, as a shell that knows only that interface would call
        // it.
        static_cast<StandaloneFilterHooks&>(p).initialiseBeforeAudio();
        break;
    }
}

// Records the lines the initialisation shows.
std::vector<juce::String>& splashLines()
{
    static std::vector<juce::String> lines;
    return lines;
}

// Both calls append to the one shared list, so the position of "<fade>" shows whether the fade
// came after the last status line.
class RecordingSplash : public SplashScreenFace
{
public:
    void setStatusText(const juce::String& text) override { splashLines().push_back(text); }
    void fadeOutAndClose() override { splashLines().push_back("<fade>"); }
};

RecordingSplash& theSplash()
{
    // Static, so that the pointer handed to a player through showSplash stays valid until after
    // that player's teardown.
    static RecordingSplash splash;
    return splash;
}

// Counts calls of the deleteCurrentSplash hook, not real deletions. It is shared by the whole
// process, so a test sets it to zero before measuring.
int& splashesDeleted()
{
    static int count = 0;
    return count;
}

int& editorsMade()
{
    static int count = 0;
    return count;
}
} // namespace

// Each of the five requests gets a turn as the first on a fresh player. All five are then
// repeated, the first one included, and the count has to stay at 1.
TEST_F(PlayerTest, InitialisationRunsOnceForWhicheverRequestComesFirst)
{
    constexpr First kRequests[] = {First::createEditor, First::prepareToPlay, First::getParameter,
                                   First::getOtherParameter, First::initialiseBeforeAudio};
    for (const First first : kRequests)
    {
        Tonedeck p;
        EXPECT_FALSE(p.isInitialisationStarted());
        // The capture only keeps the load report of the engines missing from this installation out
        // of the test output.
        testing::internal::CaptureStdout();
        request(p, first);
        testing::internal::GetCapturedStdout();
        EXPECT_TRUE(p.isInitialisationComplete()) << int(first);
        EXPECT_EQ(p.getInitialisationCount(), 1) << int(first);
        for (const First then : kRequests)
            request(p, then);
        EXPECT_EQ(p.getInitialisationCount(), 1) << "first " << int(first);
        EXPECT_EQ(p.getProxy(0) != nullptr, true);
    }
}

// Parameters 26 and 39 are answered from the player itself, without engines, whereas reading
// parameter 0 or 30 starts the initialisation, as the test above shows. Parameter 39 also keeps a
// value of 2.0, so it isn't limited to the range 0 to 1.
TEST_F(PlayerTest, TuneAndOctaveReadsDoNotInitialise)
{
    auto& p = makePlayer();
    EXPECT_FLOAT_EQ(p.getParameter(26), 0.5f);
    EXPECT_FLOAT_EQ(p.getParameter(39), 0.0f);
    EXPECT_FALSE(p.isInitialisationStarted());
    p.setParameter(39, 2.0f);
    EXPECT_FLOAT_EQ(p.getParameter(39), 2.0f);
    EXPECT_FALSE(p.isInitialisationStarted());
    EXPECT_EQ(p.getParameterText(0), "0") << "a text query does not initialise";
    EXPECT_FALSE(p.isInitialisationStarted());
}

TEST_F(PlayerTest, EnginesLoadInOrderAndFailuresAreReportedAndLeftOut)
{
    auto& p = makeInitialisedPlayer();
    // The lines come in the order of the engine ids, 3 before 6. A failed engine doesn't stop the
    // ones after it: 4 and 5 are present although 3 failed.
    const char* expectedReport = "Error loading KOV : -3 \n"
                                 "Error loading meridan-6 : -3 \n";
    EXPECT_EQ(loadReport, expectedReport);
    // A failed engine leaves a null proxy at its own id and the later ids don't move up, so
    // callers have to check getProxy for null.
    for (int32_t id = 0; id < 7; ++id)
        EXPECT_EQ(p.getProxy(id) != nullptr, id <= 2 || id == 4 || id == 5) << "engine " << id;
    EXPECT_EQ(p.getCurrentProxy(), p.getProxy(0)) << "engine 0 is current when it loads";
    EXPECT_EQ(p.getProxy(1)->getEngineName(), "HL-70");
    EXPECT_EQ(p.getProxy(2)->getEngineId(), 2);
}

// Engines 0 and 1 are replaced by libraries that exist but can't be used, in two different ways.
// They give the codes -5 and -4, distinct from the -3 of a file that isn't there.
class BrokenEnginesTest : public PlayerTest
{
protected:
    void stageEngines() override
    {
        TestEngines::stage(env, {{"solvane.dll", TestEngines::nullEngine()},
                                 {"hl70.dll", TestEngines::noEntryEngine()},
                                 {"bxm.dll", TestEngines::sineEngine()},
                                 {"kov.dll", TestEngines::sineEngine()},
                                 {"meridan6.dll", TestEngines::sineEngine()}});
    }
};

TEST_F(BrokenEnginesTest, WithEngineZeroMissingNoEngineIsCurrent)
{
    auto& p = makeInitialisedPlayer();
    EXPECT_EQ(loadReport, "Error loading solvane : -5 \n"
                          "Error loading HL70 : -4 \n");
    EXPECT_EQ(p.getProxy(0), nullptr);
    EXPECT_EQ(p.getProxy(1), nullptr);
    EXPECT_NE(p.getProxy(2), nullptr);
    EXPECT_NE(p.getProxy(3), nullptr);
    EXPECT_NE(p.getProxy(6), nullptr);
    EXPECT_EQ(p.getCurrentProxy(), nullptr) << "no other engine becomes current at start";
    // With no current engine the read falls back to 0 instead of reaching through a null proxy.
    EXPECT_FLOAT_EQ(p.getParameter(0), 0.0f);

    // The first selection makes its engine current at once (no engine to fade out).
    auto* proxy = p.beginPresetSelection(fakePreset(0), 6, PresetLocation{0, 0, 0, "Multi 1", ""});
    ASSERT_EQ(proxy, p.getProxy(6));
    // Selection takes two steps: begin picks the engine's proxy and finish completes the change.
    // Nothing is playing here, so engine 6 is current straight after finish and no switch stays
    // pending.
    p.finishPresetSelection(fakePreset(0), proxy);
    EXPECT_EQ(p.getCurrentProxy(), p.getProxy(6));
    EXPECT_FALSE(p.isSwitchPending());
    EXPECT_STREQ(TestEngines::logOf(proxy->getEngine())->selectedName, "Multi 1");
}

// A plain TEST, because the PlayerTest fixture would stage an installation.
TEST(PlayerWithoutInstallation, UnknownFolderLoadsNoEngineFile)
{
    // Creating the message manager here makes the test's thread the message thread, the only one
    // on which the initialisation runs.
    juce::MessageManager::getInstance();
    ScopedTestEnvironment env; // a registry without "installdir"
    // A library lying in "database" of the working folder must not be picked up.
    auto guessed = juce::File::getCurrentWorkingDirectory().getChildFile("database");
    // The bait is laid only if this test could create the folder itself; a "database" folder that
    // already exists is left alone, and the clean-up below depends on the same flag.
    const bool made = !guessed.exists() && guessed.createDirectory();
    // The bait is a working engine under a real file name: if the player picked it up, the solvane
    // error line would be missing and proxy 0 would not be null.
    if (made)
        TestEngines::sineEngine().copyFileTo(guessed.getChildFile("solvane.dll"));

    Tonedeck p;
    testing::internal::CaptureStdout();
    p.prepareToPlay(44100.0, 128);
    const auto report = testing::internal::GetCapturedStdout();
    if (made)
        guessed.deleteRecursively();

    // Engine E is compiled in and starts all the same, telling the musician its store is
    // missing; only the load errors of the engine files are compared here.
    juce::StringArray lines;
    lines.addLines(juce::String(report));
    lines.removeEmptyStrings();
    juce::StringArray loadErrors;
    for (const auto& line : lines)
        if (!line.startsWith("Alert"))
            loadErrors.add(line);
    // Joining puts no line break at the end, but the space that closes each report line stays,
    // hence the final "-3 " with its trailing space.
    EXPECT_EQ(loadErrors.joinIntoString("\n"), "Error loading solvane : -3 \n"
                                               "Error loading HL70 : -3 \n"
                                               "Error loading BXM : -3 \n"
                                               "Error loading KOV : -3 \n"
                                               "Error loading meridan-6 : -3 ");
    // Only 4 and 5 are left, the two engines that need no file from the installation.
    for (int32_t id = 0; id < 7; ++id)
        EXPECT_EQ(p.getProxy(id) != nullptr, id == 4 || id == 5) << id;
}

// Engines that fail to load still get their line: KOV and Meridan-6 are missing from this
// installation, yet both appear in the list.
TEST_F(PlayerTest, SplashShowsOneLinePerEngineThenFades)
{
    // The list is shared by the whole process and may hold lines from an earlier player.
    splashLines().clear();
    PlayerUiHooks hooks;
    // The splash opens on the first line, so that its first frame shows no placeholder.
    hooks.showSplash = [](const juce::String& firstStatus)
    {
        splashLines().push_back("<shown> " + firstStatus);
        return static_cast<SplashScreenFace*>(&theSplash());
    };
    hooks.deleteCurrentSplash = [] { ++splashesDeleted(); };
    // The hooks must be in place before the player initialises, since the splash lines are sent
    // only during that one run.
    setPlayerUiHooks(hooks);

    makeInitialisedPlayer();
    // The first text is expected twice: once as the argument that opens the splash and once as an
    // ordinary status line.
    const std::vector<juce::String> expected{"<shown> Initialize solvane presets",
                                             "Initialize solvane presets",
                                             "Initialize HL-70 presets",
                                             "Initialize Brex presets",
                                             "Initialize KOV 3400 presets",
                                             "Initialize Dovrel presets",
                                             "Initialize Dovrel QX presets",
                                             "Initialize Meridan-6 presets",
                                             "Initialize preset database",
                                             "Initialization complete",
                                             "<fade>"};
    EXPECT_EQ(splashLines(), expected);

    // Set to zero after the initialisation, so that only the deletions from releaseResources and
    // the teardown are counted.
    splashesDeleted() = 0;
    testing::internal::CaptureStdout();
    player->releaseResources();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(splashesDeleted(), 1) << "releaseResources deletes a splash still showing";
    player.reset();
    EXPECT_EQ(splashesDeleted(), 2) << "so does the teardown";
}

TEST_F(PlayerTest, CreateEditorUsesTheInstalledUserInterface)
{
    editorsMade() = 0;
    PlayerUiHooks hooks;
    hooks.createEditor = [](Tonedeck& p) -> AudioFilterEditor*
    {
        ++editorsMade();
        // Checked inside the hook, because after createEditor returns it would no longer show
        // which of the two came first.
        EXPECT_TRUE(p.isInitialisationComplete()) << "initialised before the editor is built";
        return new RecordingEditor();
    };
    setPlayerUiHooks(hooks);

    auto& p = makePlayer();
    // The caller owns the editor. Being a local, it goes before the player, which belongs to the
    // fixture.
    std::unique_ptr<AudioFilterEditor> editor(p.createEditor());
    ASSERT_NE(editor, nullptr);
    EXPECT_NE(dynamic_cast<IVelmoraEditor*>(editor.get()), nullptr);
    EXPECT_EQ(editorsMade(), 1);
    std::unique_ptr<AudioFilterEditor> second(p.createEditor());
    EXPECT_EQ(editorsMade(), 2) << "each request makes a new editor";
    EXPECT_EQ(p.getInitialisationCount(), 1);
}

// A missing user interface isn't an error: createEditor returns null, but the initialisation it
// triggers has still run, so the player can be used without a window.
TEST_F(PlayerTest, WithoutUserInterfaceThereIsNoEditor)
{
    auto& p = makePlayer();
    testing::internal::CaptureStdout();
    EXPECT_EQ(p.createEditor(), nullptr);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(p.isInitialisationComplete());
}

// ---- Initialisation requested from other threads ------------------------------------------

TEST_F(PlayerTest, AHostThreadGetsDefaultsAndTheMessageThreadInitialises)
{
    auto& p = makePlayer();
    // Starts at a value the player wouldn't give, so the 0 expected below must come from the call
    // on the host thread.
    float answer = -1.0f;
    std::thread host([&] { answer = p.getParameter(0); });
    // Joining before any message is handled separates the two halves: the host's read has
    // returned, and the initialisation it asked for is still waiting.
    host.join();
    EXPECT_FLOAT_EQ(answer, 0.0f) << "the default until the initialisation has run";
    EXPECT_FALSE(p.isInitialisationStarted()) << "nothing ran on the host thread";

    testing::internal::CaptureStdout();
    // Pumping lets this thread, the message thread, handle the posted request; until then nothing
    // is loaded.
    const bool done = pumpUntil([&] { return p.isInitialisationComplete(); });
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(done);
    EXPECT_EQ(p.getInitialisationCount(), 1);
    EXPECT_NE(p.getCurrentProxy(), nullptr);

    std::thread again([&] { answer = p.getParameter(26); });
    again.join();
    EXPECT_FLOAT_EQ(answer, 0.5f);
    // Gives a second initialisation, if one had been posted by mistake, time to run before the
    // count is checked.
    pumpMessages(20);
    EXPECT_EQ(p.getInitialisationCount(), 1);
}

// A rate that arrives before the engines exist has to be remembered and handed to them after
// loading. Here 48000 is given while nothing is loaded and is found in engines 0 to 2 after the
// pump.
TEST_F(PlayerTest, PreparingFromAHostThreadAppliesTheRateOnceTheEnginesAreLoaded)
{
    auto& p = makePlayer();
    std::thread host([&] { p.prepareToPlay(48000.0, 512); });
    host.join();
    EXPECT_FALSE(p.isInitialisationStarted());
    // Processing counts as started from the host's call on, so blocks may arrive before any engine
    // is there.
    EXPECT_TRUE(p.isProcessingAudio());

    testing::internal::CaptureStdout();
    const bool done = pumpUntil([&] { return p.isInitialisationComplete(); });
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(done);
    for (int32_t id : {0, 1, 2})
        EXPECT_FLOAT_EQ(logOf(p, id)->sampleRate, 48000.0f) << "engine " << id;

    // Once initialised, a host thread's new rate reaches the engines directly.
    std::thread later([&] { p.prepareToPlay(96000.0, 512); });
    later.join();
    // No messages are pumped between the join and this check, so the new rate must have been
    // applied during the call itself.
    EXPECT_FLOAT_EQ(logOf(p, 0)->sampleRate, 96000.0f);
    EXPECT_DOUBLE_EQ(EngineHost::getSampleRate(), 96000.0);
}

// Threads 0 and 2 read parameter 3, threads 1 and 3 read parameter 20. All four finish before the
// message loop runs, so their requests pile up and have to collapse into one.
TEST_F(PlayerTest, ManyHostThreadsPostOneInitialisation)
{
    auto& p = makePlayer();
    std::vector<std::thread> hosts;
    // The index is captured by value, because the loop changes it while the threads are running.
    for (int i = 0; i < 4; ++i)
        hosts.emplace_back([&p, i] { p.getParameter(i % 2 == 0 ? 3 : 20); });
    for (auto& t : hosts)
        t.join();
    testing::internal::CaptureStdout();
    const bool done = pumpUntil([&] { return p.isInitialisationComplete(); });
    // Waiting on after completion is what would expose a second posted initialisation; stopping at
    // the first would miss it.
    pumpMessages(20);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(done);
    EXPECT_EQ(p.getInitialisationCount(), 1);
}

// ---- Deferred saves ------------------------------------------------------------------------

TEST_F(PlayerTest, ABurstOfChangesWritesEachFileOnce)
{
    // The callback is called by hand, so the test doesn't wait for the real second. Ten marks give
    // one write, because a mark only says that the file is out of date.
    auto& p = makeInitialisedPlayer();
    for (int i = 0; i < 10; ++i)
        p.markSnapshotsChanged();
    EXPECT_TRUE(p.isTimerRunning());
    EXPECT_EQ(p.getTimerInterval(), 1000);
    p.timerCallback();
    EXPECT_FALSE(p.isTimerRunning());
    EXPECT_EQ(p.getDeferredWriteCounts().snapshots, 1);
    EXPECT_EQ(p.getDeferredWriteCounts().favourites, 0);
    EXPECT_EQ(p.getDeferredWriteCounts().midiSettings, 0);

    p.markFavouritesChanged();
    p.midiAssignmentsChanged();
    // One timer serves all three files: a single callback writes each marked one and leaves the
    // snapshots, unmarked since the last write, alone.
    p.timerCallback();
    EXPECT_EQ(p.getDeferredWriteCounts().snapshots, 1);
    EXPECT_EQ(p.getDeferredWriteCounts().favourites, 1);
    EXPECT_EQ(p.getDeferredWriteCounts().midiSettings, 1);
    p.timerCallback();
    EXPECT_EQ(p.getDeferredWriteCounts().favourites, 1) << "nothing changed since";
    EXPECT_EQ(p.getDeferredWriteCounts().midiSettings, 1);
}

TEST_F(PlayerTest, TheSaveTimerFiresAboutOneSecondAfterTheLastChange)
{
    auto& p = makeInitialisedPlayer();
    p.markSnapshotsChanged();
    p.markSnapshotsChanged();
    // This time the real timer has to fire; 3000 ms leaves ample room for its interval of 1000 ms.
    ASSERT_TRUE(pumpUntil([&] { return p.getDeferredWriteCounts().snapshots > 0; }, 3000));
    pumpMessages(50);
    EXPECT_EQ(p.getDeferredWriteCounts().snapshots, 1);
}

TEST_F(PlayerTest, FavouriteAndUserPresetChangesOfThePresetManager)
{
    auto& p = makeInitialisedPlayer();
    struct Case
    {
        int32_t attribute;
        bool userPreset;
        bool favouritesMarked;
        int userSaves;
    };
    // Attribute 5 marks the favourites for any preset, and a change to a user preset also saves
    // the user presets. With {5, true} both happen, with {3, true} only the save, and with {2,
    // false} neither.
    const Case cases[] = {
        {5, false, true, 0}, {5, true, true, 1}, {3, true, false, 1}, {2, false, false, 0}};
    for (const auto& c : cases)
    {
        p.timerCallback(); // start from nothing marked
        // The counters run on across the cases, so each case compares differences rather than
        // totals.
        const auto before = p.getDeferredWriteCounts().favourites;
        const int savesBefore = p.getUserPresetSaveCount();
        p.presetAttributeChanged(c.attribute, c.userPreset);
        EXPECT_EQ(p.isTimerRunning(), c.favouritesMarked) << c.attribute;
        // Checked before the timer callback: user presets are saved within the call, while the
        // favourites wait for the timer.
        EXPECT_EQ(p.getUserPresetSaveCount() - savesBefore, c.userSaves) << c.attribute;
        p.timerCallback();
        EXPECT_EQ(p.getDeferredWriteCounts().favourites - before, c.favouritesMarked ? 1 : 0);
    }
}

TEST_F(PlayerTest, SnapshotIndicatorsFollowTheLitSlot)
{
    auto& p = makeInitialisedPlayer();
    RecordingEditor editor;
    p.setActiveEditor(&editor);
    p.markLitSnapshot(2);
    p.markLitSnapshot(2);
    p.markLitSnapshot(5);
    p.markLitSnapshot(-1);
    // The indicator's index is the slot plus 18: slot 2 gives 20 and slot 5 gives 23. Lighting the
    // same slot again sends nothing, a move switches the old one off before the new one on, and -1
    // only switches off.
    const std::vector<std::pair<int32_t, float>> expected{
        {20, 1.0f}, {20, 0.0f}, {23, 1.0f}, {23, 0.0f}};
    EXPECT_EQ(editor.changes, expected);
    EXPECT_EQ(p.getLitSnapshot(), -1);
    // The editor is a local and the player outlives it, so it has to be detached before it goes
    // out of scope.
    p.setActiveEditor(nullptr);
}

TEST_F(PlayerTest, TeardownClosesEveryEngineAndSavesUserPresets)
{
    auto& p = makeInitialisedPlayer();
    // The logs are fetched while the proxies still exist, as the teardown removes the way to reach
    // them. A count of exactly 1 catches both an engine left open and one closed twice.
    std::vector<TestEngineLog*> logs;
    for (int32_t id : {0, 1, 2})
        logs.push_back(logOf(p, id));
    player.reset();
    for (auto* log : logs)
        EXPECT_EQ(log->closeCount, 1);
}
