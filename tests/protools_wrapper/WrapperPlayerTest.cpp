// The deliverables together: "VelmoraWrapper.so" opened by the stand-in host, driving the
// player's VST build "Wavorium.dll" of this build over a private installation whose engines
// 0 and 1 are the sine test engines, with presets S1, S2 (engine 0) and H1 (engine 1).

#include "platform/protools/X11WindowLayer.h"
#include "platform/protools/host/PTStandInHost.h"
#include "protools_wrapper/CVST2HostLinker.h"
#include "tests/support/ProcessSupport.h"
#include "tests/vst_shell/WavoriumPluginSupport.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdlib>
#include <filesystem>
#include <set>

using namespace WavoriumPluginTest;

namespace
{
constexpr double kRate = 44100.0;
constexpr int32_t kBlock = 512;
// Read with the first character as the highest byte, this id is 0x76657776, or 1986361206 in
// decimal. That is the number the program test at the end of the file looks for in the log.
constexpr PTFourCC kPlayerId = ptFourCC('v', 'e', 'w', 'v');
// The player's default controller for "next preset".
constexpr uint8_t kNextPresetController = 21;

// Builds the path anew on each call and does not look whether the file is there; a missing wrapper
// shows up as the error text of host.open().
juce::File stagedWrapper()
{
    return stagedInstallFolder().getChildFile("VelmoraWrapper.so");
}

// The private installation with the staged VST build in it, where "installdir" points.
juce::File stageWithPlayer(ScopedTestEnvironment& env, const char* startPreset)
{
    auto install = stageInstallation(env);
    // This overload throws if the link already exists, so stageWithPlayer() can run once per
    // installation folder. The link must carry this name because the wrapper joins "Wavorium.dll"
    // to the folder it reads from "installdir".
    std::filesystem::create_symlink(
        stagedPlugin().getFullPathName().toStdString(),
        install.getChildFile("Wavorium.dll").getFullPathName().toStdString());
    // Written before a host opens the player, so that a new player starts on startPreset. The
    // restore test relies on the same order when it changes the preset between its two hosts.
    writePreferences(0.5, startPreset);
    return install;
}

// Linux keeps one directory per thread under /proc/self/task, so counting directories counts the
// threads of this process, the calling one included.
int threadCount()
{
    return juce::File("/proc/self/task").getNumberOfChildFiles(juce::File::findDirectories);
}

// A host with one player instance at kRate. The instance comes from host.createInstance() and is
// not deleted here. idle(), hold() and playerChunk() use the pointer without a check, so they may
// be called only after open() has returned true.
struct OpenHost
{
    PTStandInHost host;
    PTStandInHost::Instance* instance = nullptr;

    // Runs the steps in the order they depend on each other: load the wrapper, register its type,
    // create the instance, set the rate. A false result can come without a recorded failure when
    // the creation fails, so callers wrap the call in ASSERT_TRUE.
    bool open(bool keepBuildLoaded = true)
    {
        if (keepBuildLoaded)
            keepPluginLoaded();
        std::string error;
        if (!host.open(stagedWrapper(), error))
        {
            // The ASSERT_ macros return without a value and cannot be used in a function that
            // returns bool, hence the recorded failure and the separate return.
            ADD_FAILURE() << error;
            return false;
        }
        EXPECT_EQ(host.registerTypes(), 0);
        if (host.createInstance(&instance) != 0 || instance == nullptr)
            return false;
        // Set before the first render, so the audio is made at the same rate the pitch estimates
        // use.
        host.setSampleRate(*instance, kRate);
        return true;
    }

    // Blocks of silence-in, discarded out; gives the player's own threads time too.
    void idle(int blocks)
    {
        // A block is 512 frames, about 11.6 ms of audio at 44100 Hz, but a pass sleeps just 2 ms.
        // idle(20) thus renders 10240 frames, about 232 ms of audio, and sleeps for at least 40
        // ms.
        for (int b = 0; b < blocks; ++b)
        {
            host.render(*instance, kBlock);
            host.advanceTick();
            instance->process->DoIdle();
            juce::Thread::sleep(2);
        }
    }

    // Returns the first output channel for the time the note is down, blocks * 512 samples:
    // hold(57, 24) gives 12288. Both MIDI messages are queued at frame 0 of the block rendered
    // next.
    std::vector<float> hold(uint8_t note, int blocks)
    {
        host.addMidi(*instance, 0, 0x90, note, 100);
        std::vector<float> out;
        for (int b = 0; b < blocks; ++b)
        {
            host.render(*instance, kBlock);
            out.insert(out.end(), instance->outputs[0].begin(), instance->outputs[0].end());
        }
        // The note-off needs one more render to be delivered. That block is left out of the
        // result, so the release does not disturb the measurements.
        host.addMidi(*instance, 0, 0x80, note, 0);
        host.render(*instance, kBlock);
        return out;
    }

    // Hands back the saved record in two forms: whole in record, and as the player's own chunk
    // without the 56 header bytes. An empty block means the record was too short to hold a header.
    juce::MemoryBlock playerChunk(std::vector<unsigned char>& record)
    {
        int32_t result = -1;
        record = host.saveChunk(*instance, kPlayerId, result);
        EXPECT_EQ(result, 0);
        // Guards the subtraction below, which is unsigned: a record of 40 bytes would otherwise
        // ask for a block of almost the whole address range.
        if (record.size() < 56)
            return {};
        return juce::MemoryBlock(record.data() + 56, record.size() - 56);
    }
};

// Gives "none" for a chunk that holds no readable state, so a failed save shows as a plain
// mismatch in the test output and not as a null access.
juce::String presetOf(const juce::MemoryBlock& chunk)
{
    auto state = chunkElement(chunk);
    return state != nullptr ? state->getStringAttribute("preset_identifier") : juce::String("none");
}
} // namespace

TEST(WrapperWithPlayer, RegistersTheBuildAndShowsItsEighteenControls)
{
    ScopedTestEnvironment env;
    stageWithPlayer(env, "S1");
    OpenHost h;
    ASSERT_TRUE(h.open());
    CEffectType* type = h.host.getType(0);
    EXPECT_EQ(type->GetTypeID(), kPlayerId);
    EXPECT_EQ(type->GetProductID(), kPlayerId);
    CEffectProcess& p = *h.instance->process;
    // The bypass and the player's 17 parameters. Fatal, because the lines below fetch controls by
    // index up to 18.
    ASSERT_EQ(p.GetNumControls(), 18);
    EXPECT_EQ(p.GetControl(1)->GetNames().front(), "Master Bypass");
    EXPECT_EQ(p.GetControl(2)->GetNames().front(), "Level");
    EXPECT_EQ(p.GetControl(18)->GetNames().front(), "Pitch Wh");
    for (int32_t c = 2; c <= 18; ++c)
        EXPECT_NE(dynamic_cast<CPluginControl_LinearLevel*>(p.GetControl(c)), nullptr) << c;

    // A control reaches the player's parameter; the player's own report comes back.
    h.idle(4);
    // Controls count from 1 and the bypass comes first, so control c drives parameter c - 2.
    // Control 3 is parameter 1, which is why the value is looked up under attribute "1" below.
    h.host.setControlNormalized(*h.instance, 3, 0.25);
    h.idle(2);
    std::vector<unsigned char> record;
    auto state = chunkElement(h.playerChunk(record));
    ASSERT_NE(state, nullptr);
    // The stored double is narrowed before the comparison because the parameter travels as a
    // float.
    EXPECT_FLOAT_EQ(static_cast<float>(state->getDoubleAttribute("1")), 0.25f);
}

// Steps from S1 to S2 by MIDI controller, waits until the saved state names the new preset, then
// measures level and pitch of a held note.
TEST(WrapperWithPlayer, AfterThePresetStepAHeldNoteSoundsAtItsPitch)
{
    ScopedTestEnvironment env;
    stageWithPlayer(env, "S1");
    OpenHost h;
    ASSERT_TRUE(h.open());
    h.idle(20);
    std::vector<unsigned char> record;
    EXPECT_EQ(presetOf(h.playerChunk(record)), "S1");

    // The press (127) and the release (0) go into separate blocks, so the player gets them in two
    // renders and not side by side in one.
    h.host.addMidi(*h.instance, 0, 0xB0, kNextPresetController, 127);
    h.host.render(*h.instance, kBlock);
    h.host.addMidi(*h.instance, 0, 0xB0, kNextPresetController, 0);
    h.host.render(*h.instance, kBlock);
    // The condition itself drives the host through idle(): nothing else renders or calls DoIdle()
    // while the test waits, so a condition that merely looked at the state would give the player
    // no block in which to act.
    ASSERT_TRUE(EndToEnd::waitFor(
        [&]
        {
            h.idle(2);
            return presetOf(h.playerChunk(record)) == "S2";
        },
        std::chrono::seconds(10)))
        << presetOf(h.playerChunk(record));
    // The new preset arms an engine switch, which the next blocks complete; a note sent
    // before that goes to the engine being replaced.
    h.idle(2);

    const auto out = h.hold(57, 24);
    EXPECT_TRUE(audio_analysis::allFinite(out));
    // Drops the first 4096 of 12288 samples, about 93 ms, so the start of the note does not count.
    // The remaining 8192 samples are used for both level and pitch.
    const std::vector<float> tail(out.begin() + 4096, out.end());
    EXPECT_NEAR(audio_analysis::rms(tail), kSineRms, kSineRms * 0.02);
    const double hz = audio_analysis::estimatePitchHz(tail.data(), tail.size(), kRate);
    // One cent is a hundredth of a semitone. Near 220 Hz, the usual pitch of note 57, that is
    // about 0.13 Hz.
    EXPECT_NEAR(audio_analysis::centsBetween(hz, noteHz(57)), 0.0, 1.0) << hz << " Hz";
}

// Carries a state from one host to a second one through the saved bytes alone, and checks that the
// second player then saves exactly the same chunk.
TEST(WrapperWithPlayer, SavedSettingsAreThePlayersChunkAndRestoreItsState)
{
    ScopedTestEnvironment env;
    stageWithPlayer(env, "H1");
    std::vector<unsigned char> saved;
    juce::MemoryBlock savedChunk;
    {
        // The scope ends the first host before the second opens, so two players never run at once
        // and just the saved bytes outlive the first.
        OpenHost first;
        ASSERT_TRUE(first.open());
        first.idle(20);
        first.host.setControlNormalized(*first.instance, 2, 0.8);
        first.host.setControlNormalized(*first.instance, 3, 0.42);
        first.idle(2);
        savedChunk = first.playerChunk(saved);
        ASSERT_GT(savedChunk.getSize(), 0u);
        int32_t header = 0;
        // The first four bytes hold the size of the whole record in native byte order, the header
        // included: chunk size plus 56.
        std::memcpy(&header, saved.data(), 4);
        EXPECT_EQ(header, static_cast<int32_t>(saved.size()));
        EXPECT_EQ(saved.size(), savedChunk.getSize() + 56);
        EXPECT_EQ(presetOf(savedChunk), "H1");
    }

    // The second player must start on another preset, and with H1 and S1 on different engines also
    // on another engine. Otherwise finding H1 after the restore would prove nothing.
    writePreferences(0.5, "S1");
    OpenHost second;
    ASSERT_TRUE(second.open());
    second.idle(20);
    std::vector<unsigned char> record;
    EXPECT_EQ(presetOf(second.playerChunk(record)), "S1");
    ASSERT_EQ(second.host.restoreChunk(*second.instance, kPlayerId, saved), 0);
    second.idle(4);
    const auto restored = second.playerChunk(record);
    // Compares byte for byte, so it also covers the 0.42 given to control 3, which is not checked
    // by itself below.
    EXPECT_EQ(restored, savedChunk);
    auto state = chunkElement(restored);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->getStringAttribute("preset_identifier"), "H1");
    EXPECT_FLOAT_EQ(static_cast<float>(state->getDoubleAttribute("0")), 0.8f);
}

// Plays one note into the bypass and another during it, then listens after the bypass is off again
// for what is left of either.
TEST(WrapperWithPlayer, BypassGivesNoEffectAudioAndNoStuckNote)
{
    ScopedTestEnvironment env;
    stageWithPlayer(env, "S1");
    OpenHost h;
    ASSERT_TRUE(h.open());
    h.idle(20);
    // A note sounding when the bypass goes on is ended by it.
    h.host.addMidi(*h.instance, 0, 0x90, 69, 100);
    for (int b = 0; b < 8; ++b)
        h.host.render(*h.instance, kBlock);
    // Proves that the note really sounds before the bypass; without this the silence checked later
    // could come from a note that never started.
    EXPECT_GT(audio_analysis::rms(h.instance->outputs[0]), 0.1);
    h.instance->process->SetControlValue(1, 1.0);
    const auto bypassed = h.hold(57, 8);
    // The peak is compared with exact zero, not a tolerance: in bypass the output is a copy of the
    // silent input, so even the faintest effect audio must fail.
    EXPECT_EQ(audio_analysis::peak(bypassed), 0.0);
    h.instance->process->SetControlValue(1, 0.0);
    // Sixteen blocks, about 186 ms, give a release time to fade. Just the last block is judged,
    // against 1e-4, which is -80 dB of full scale.
    for (int b = 0; b < 16; ++b)
        h.host.render(*h.instance, kBlock);
    EXPECT_LT(audio_analysis::peak(h.instance->outputs[0]), 1e-4)
        << "the note held before the bypass still sounds";
}

TEST(WrapperWithPlayer, LoadingAndUnloadingAHundredTimesLeavesNoThreadBehind)
{
    ScopedTestEnvironment env;
    stageWithPlayer(env, "S1");
    // The build is really unloaded each time (CTest runs each case in a process of its own,
    // so no other case keeps it mapped).
    const int before = threadCount();
    for (int round = 0; round < 100; ++round)
    {
        // Declared inside the loop so that its destructor runs each round, with the instance still
        // in it: the host's own teardown is what is under test.
        PTStandInHost host;
        std::string error;
        ASSERT_TRUE(host.open(stagedWrapper(), error)) << error;
        ASSERT_EQ(host.registerTypes(), 0) << "round " << round;
        PTStandInHost::Instance* i = nullptr;
        ASSERT_EQ(host.createInstance(&i), 0) << "round " << round;
        host.setSampleRate(*i, kRate);
        host.render(*i, kBlock);
    }
    // Polls for up to five seconds because a thread that is ending can stay listed for a moment.
    // One thread left per round would show as 100 too many.
    EXPECT_TRUE(EndToEnd::waitFor([&] { return threadCount() <= before; }, std::chrono::seconds(5)))
        << threadCount() << " threads, " << before << " before";
    // The kernel lists a mapped library under its file path, so the name must be gone from the
    // list once the last handle is closed.
    EXPECT_FALSE(juce::File("/proc/self/maps").loadFileAsString().contains("Wavorium.dll"))
        << "the build is still mapped";
}

TEST(WrapperWithPlayer, TheStandInHostProgramRendersSavesAndRestores)
{
    ScopedTestEnvironment env;
    stageWithPlayer(env, "S1");
    const juce::File program(WAVORIUM_PTHOST_PROGRAM);
    const auto dir = env.root();
    // Runs the host program to its end with the wrapper's path as last argument and returns what
    // it printed. Each run gets a log file of its own, and a timeout or an unclean exit is
    // recorded as a failure here.
    auto run = [&](std::vector<std::string> args, const char* log)
    {
        args.insert(args.begin(), program.getFullPathName().toStdString());
        args.push_back(stagedWrapper().getFullPathName().toStdString());
        EndToEnd::ChildProcess child(args, EndToEnd::environmentWith({}), dir.getChildFile(log));
        EXPECT_TRUE(child.waitForExit(std::chrono::seconds(120)));
        EXPECT_TRUE(child.exitedCleanly()) << child.describeExit() << "\n" << child.log();
        return child.log();
    };
    const auto wav = dir.getChildFile("note.wav");
    const auto settings = dir.getChildFile("settings.bin");
    // The two values of controller 21 are the press and release that step from S1 to S2, as in the
    // held-note test. No note is named, so the program's default is what gets measured.
    const auto log = run({"--idle-ms", "300", "--cc", "21=127", "--cc", "21=0", "--seconds", "1",
                          "--wav", wav.getFullPathName().toStdString(), "--save-settings",
                          settings.getFullPathName().toStdString()},
                         "first.log");
    EXPECT_TRUE(log.contains("type ids=1986361206,1986361206 category=2048 name=\"Wavorium\""))
        << log;
    EXPECT_TRUE(log.contains("controls=18")) << log;
    const auto size = settings.getSize();
    // Both numbers must equal the file's size: the program wrote the record whole, and the size
    // word in its header counts the header too.
    EXPECT_TRUE(
        log.contains("settings bytes=" + juce::String(size) + " header=" + juce::String(size)))
        << log;

    juce::WavAudioFormat format;
    // The true makes JUCE delete the stream when it cannot make a reader; otherwise the reader
    // owns it. It is not to be deleted here in either case.
    std::unique_ptr<juce::AudioFormatReader> reader(
        format.createReaderFor(new juce::FileInputStream(wav), true));
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->numChannels, 2u);
    EXPECT_EQ(reader->lengthInSamples, 44100);
    juce::AudioBuffer<float> audio(2, static_cast<int>(reader->lengthInSamples));
    ASSERT_TRUE(reader->read(&audio, 0, audio.getNumSamples(), 0, true, true));
    // Leaves out the first 8192 frames, about 186 ms, to keep the note's start out of the
    // estimate; 35908 of the 44100 frames remain.
    const std::vector<float> left(audio.getReadPointer(0) + 8192,
                                  audio.getReadPointer(0) + audio.getNumSamples());
    const double hz = audio_analysis::estimatePitchHz(left.data(), left.size(), kRate);
    EXPECT_NEAR(audio_analysis::centsBetween(hz, noteHz(57)), 0.0, 1.0) << hz << " Hz";

    // The saved record restores into a fresh run that saves the same record again.
    const auto again = dir.getChildFile("again.bin");
    const auto log2 = run({"--load-settings", settings.getFullPathName().toStdString(), "--idle-ms",
                           "200", "--save-settings", again.getFullPathName().toStdString()},
                          "second.log");
    EXPECT_TRUE(log2.contains("restored settings 0")) << log2;
    juce::MemoryBlock a, b;
    settings.loadFileAsData(a);
    again.loadFileAsData(b);
    EXPECT_EQ(a, b);

    const auto quiet = dir.getChildFile("bypass.wav");
    run({"--bypass", "--seconds", "0.5", "--wav", quiet.getFullPathName().toStdString()},
        "bypass.log");
    std::unique_ptr<juce::AudioFormatReader> quietReader(
        format.createReaderFor(new juce::FileInputStream(quiet), true));
    ASSERT_NE(quietReader, nullptr);
    juce::AudioBuffer<float> q(2, static_cast<int>(quietReader->lengthInSamples));
    ASSERT_TRUE(quietReader->read(&q, 0, q.getNumSamples(), 0, true, true));
    // Without a channel argument the magnitude spans both channels, so one non-zero sample on
    // either side fails the test.
    EXPECT_EQ(q.getMagnitude(0, q.getNumSamples()), 0.0f);
}

TEST(WrapperWithPlayer, TheBuildsEditorShowsInTheProToolsWindowAndGoesWhenClosed)
{
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "no display";
    // Declared before the host, which keeps a pointer to it, so that the host is destroyed first.
    X11WindowLayer layer;
    ASSERT_TRUE(layer.isOpen());
    ScopedTestEnvironment env;
    stageWithPlayer(env, "S1");
    keepPluginLoaded();
    PTStandInHost host(&layer);
    std::string error;
    ASSERT_TRUE(host.open(stagedWrapper(), error)) << error;
    ASSERT_EQ(host.registerTypes(), 0);
    PTStandInHost::Instance* i = nullptr;
    ASSERT_EQ(host.createInstance(&i), 0);
    host.setSampleRate(*i, kRate);

    // The player's 800 x 700 editor sits at the bottom of a 900 x 760 window, centred: its
    // corner at (50, 60). Its display window shows at (250, 100) of the editor, in the colour
    // of scheme 2 ("Dark Blue"), the scheme of preferences without user-interface settings.
    const PTNativeWindow parent = layer.makeHostWindow(900, 760, PTWindowStyle::kVisible);
    ASSERT_NE(parent, 0u);
    ASSERT_EQ(i->process->SetViewPort(&host.makeWindow(parent)), 0);
    // Takes a pixel as 0xRRGGBB and allows 3 steps either way per channel around (8, 24, 40):
    // 0x0B1828 still passes, 0x0C1828 does not. A negative value is refused before it is taken
    // apart.
    auto isLcd = [](int64_t p)
    {
        return p >= 0 && std::abs(static_cast<int>((p >> 16) & 0xFF) - 8) <= 3 &&
               std::abs(static_cast<int>((p >> 8) & 0xFF) - 24) <= 3 &&
               std::abs(static_cast<int>(p & 0xFF) - 40) <= 3;
    };
    EXPECT_TRUE(EndToEnd::waitFor(
        [&]
        {
            layer.sync();
            i->process->DoIdle();
            // The editor's corner plus the point inside it: 50 + 250 = 300 and 60 + 100 = 160.
            return isLcd(layer.pixel(parent, 300, 160));
        },
        std::chrono::seconds(10)))
        << "the editor's display window is " << std::hex << layer.pixel(parent, 300, 160);
    EXPECT_EQ(layer.pixel(parent, 10, 10), 0) << "above the editor: the host's background";
    std::set<int64_t> colours;
    // Samples the editor's area every 20 pixels, 35 rows of 40 points. More than 30 distinct
    // colours among these 1400 points rules out a window filled with a single colour.
    for (int y = 60; y < 760; y += 20)
        for (int x = 50; x < 850; x += 20)
            colours.insert(layer.pixel(parent, x, y));
    EXPECT_GT(colours.size(), 30u) << "the player's window, not a plain fill";

    // A null view port closes the editor while its parent window still exists; the parent is
    // destroyed last, after its pixels have been checked.
    ASSERT_EQ(i->process->SetViewPort(nullptr), 0);
    layer.sync();
    EXPECT_TRUE(EndToEnd::waitFor(
        [&]
        {
            layer.sync();
            // Zero is the background that the point above the editor showed, so the place of the
            // display window must have been uncovered and cleared.
            return layer.pixel(parent, 300, 160) == 0;
        },
        std::chrono::seconds(5)))
        << "nothing of the editor is left";
    layer.destroyWindow(parent);
}
