// The standalone player end to end: WavoriumApp against a private JACK server on the dummy
// back end, under the display the test script provides, with test engines staged in the
// "database" of a private installation. It must start, report the engines it could not
// load, render the current engine's audio to the device, and quit cleanly on SIGTERM.
//
// The audio is measured where a device receives it: a JACK client of the test records the
// program's output ports. Engines 0 and 1 are tone engines at different pitches, so the
// pitch heard tells which engine rendered it.

#include "platform/Registry.h"
#include "player/PlayerDataStream.h"
#include "player/PlayerFiles.h"
#include "tests/apps/JackRecorder.h"
#include "tests/player/engines/TestEngines.h"
#include "tests/support/AudioAnalysis.h"
#include "tests/support/ProcessSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

// Xlib's macros after everything else.
#include "tests/apps/TestDisplay.h"

namespace
{
using namespace std::chrono_literals;
using EndToEnd::ChildProcess;
using EndToEnd::JackServer;
using EndToEnd::waitFor;

constexpr auto serverStartTimeout = 10s;
constexpr auto startTimeout = 30s;
constexpr auto portsTimeout = 10s;
constexpr auto recordingTimeout = 10s;
constexpr auto exitTimeout = 15s;

constexpr double kEngine0Hz = 660.0;
constexpr double kEngine1Hz = 990.0;
// The tone engine's amplitude 0.25 as an rms.
constexpr double kToneRms = 0.25 / 1.4142135623730951;
// What is recorded once the connection stands: 16384 frames, about 0.37 s.
constexpr size_t kRecordFrames = 16384;
constexpr size_t kWindow = 2048;

double median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

juce::File toneEngine()
{
    return juce::File(WAVORIUM_TEST_TONE_ENGINE);
}

std::map<juce::String, juce::String> readKeyValues(const juce::File& file)
{
    std::map<juce::String, juce::String> values;
    juce::StringArray lines;
    lines.addLines(file.loadFileAsString());
    for (const auto& line : lines)
        if (line.contains("="))
            values[line.upToFirstOccurrenceOf("=", false, false)] =
                line.fromFirstOccurrenceOf("=", false, false);
    return values;
}

class AppEndToEndTest : public testing::Test
{
protected:
    void SetUp() override
    {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == 0)
            FAIL() << "the program's end-to-end test needs a display: run it under Xvfb "
                      "(scripts/test.sh, xvfb-run, or Xvfb :N and DISPLAY=:N)";
        // Engines 0 and 1 play tones; engine B and engine D are missing; engine F's file
        // makes no engine object. Engine E (both models) is compiled into the player.
        install = TestEngines::stage(env, {{"solvane.dll", toneEngine()},
                                           {"hl70.dll", toneEngine()},
                                           {"meridan6.dll", TestEngines::nullEngine()}});
        ASSERT_TRUE(database("solvane.dll.tone").replaceWithText(juce::String(kEngine0Hz)));
        ASSERT_TRUE(database("hl70.dll.tone").replaceWithText(juce::String(kEngine1Hz)));
    }

    juce::File database(const juce::String& name) const
    {
        return install.getChildFile("database").getChildFile(name);
    }

    std::map<std::string, std::string> programVariables() const
    {
        return {{"VELMORA_APPDATA", env.appDataFolder().getFullPathName().toStdString()},
                {"VELMORA_REGISTRY", env.registryFile().getFullPathName().toStdString()},
                {"VELMORA_NONINTERACTIVE", "1"}};
    }

    ScopedTestEnvironment env;
    juce::File install;
};
} // namespace

TEST_F(AppEndToEndTest, ReportsMissingEnginesPlaysEngineZeroToTheDeviceAndQuitsOnSigterm)
{
    JackServer jack(env.root());
    ASSERT_TRUE(jack.started()) << "jackd could not be started (Debian package jackd2)";
    ASSERT_TRUE(jack.waitUntilReady(serverStartTimeout)) << "no JACK server:\n" << jack.log();

    ChildProcess app({WAVORIUM_APP}, jack.environment(programVariables()),
                     env.root().getChildFile("app.log"));
    ASSERT_TRUE(app.started()) << "could not start " << WAVORIUM_APP;
    ASSERT_TRUE(app.waitForLogText("Wavorium: audio device JACK / ", startTimeout)) << app.log();
    ASSERT_TRUE(app.isRunning()) << app.describeExit() << "\n" << app.log();

    // The engines that did not load, each in the player's words and in load order
    // (0, 1, 2, 3, 5, 4, 6); the ones that loaded say nothing.
    {
        const auto log = app.log();
        const int bxm = log.indexOf("Error loading BXM : -3 \n");
        const int kov = log.indexOf("Error loading KOV : -3 \n");
        const int meridan = log.indexOf("Error loading meridan-6 : -5 \n");
        EXPECT_GE(bxm, 0) << log;
        EXPECT_GT(kov, bxm) << log;
        EXPECT_GT(meridan, kov) << log;
        for (const char* loaded : {"solvane", "HL70", "dov3", "dovqx"})
            EXPECT_FALSE(log.contains(juce::String("Error loading ") + loaded + " ")) << log;
        EXPECT_FALSE(log.contains("not correcty installed")) << log;
        EXPECT_TRUE(log.contains("44100 Hz, 256 samples, 0 in / 2 out")) << log;
    }

    // The program's two outputs go to the device's playback ports.
    JackRecorder recorder(jack.name(), kRecordFrames);
    ASSERT_TRUE(recorder.isOpen()) << recorder.error();
    std::vector<std::string> outputs;
    ASSERT_TRUE(waitFor(
        [&]
        {
            outputs = recorder.programOutputPorts();
            return outputs.size() == 2 &&
                   recorder.connectionsOf(outputs[0]) ==
                       std::vector<std::string>{"system:playback_1"} &&
                   recorder.connectionsOf(outputs[1]) ==
                       std::vector<std::string>{"system:playback_2"};
        },
        portsTimeout))
        << "the program's output ports are not connected to the device's playback ports ("
        << outputs.size() << " output ports)\n"
        << app.log();

    // Listen in on the same ports, and record only once both connections stand.
    ASSERT_TRUE(recorder.connectInput(outputs[0], 0));
    ASSERT_TRUE(recorder.connectInput(outputs[1], 1));
    // A new connection joins the server's graph within a few periods (5.8 ms each).
    std::this_thread::sleep_for(200ms);
    recorder.restart();
    ASSERT_TRUE(waitFor([&] { return recorder.isFull(); }, recordingTimeout))
        << "recorded " << recorder.recordedFrames() << " of " << kRecordFrames << " frames";
    ASSERT_EQ(recorder.sampleRate(), 44100.0);

    const auto left = recorder.channel(0);
    const auto right = recorder.channel(1);
    ASSERT_EQ(left.size(), kRecordFrames);
    EXPECT_TRUE(audio_analysis::allFinite(left));
    EXPECT_FALSE(audio_analysis::hasDenormals(left));
    // Measured over eight windows of 2048 samples and taken by the median, so that one
    // period the server's dummy clock skipped on a busy machine does not decide the result.
    std::vector<double> pitches, levels;
    for (size_t start = 0; start + kWindow <= left.size(); start += kWindow)
    {
        pitches.push_back(audio_analysis::estimatePitchHz(left.data() + start, kWindow, 44100.0));
        levels.push_back(audio_analysis::rms(left.data() + start, kWindow));
    }
    const double hz = median(pitches);
    const double level = median(levels);
    std::printf("device received %.3f Hz at rms %.5f\n", hz, level);
    // Engine 0's tone, not engine 1's: within 2 cents of 660 Hz (the estimator is good to
    // well under a cent on a clean sine of 30 periods).
    EXPECT_NEAR(audio_analysis::centsBetween(hz, kEngine0Hz), 0.0, 2.0) << hz << " Hz";
    EXPECT_GT(std::abs(audio_analysis::centsBetween(hz, kEngine1Hz)), 600.0);
    // The engine's level reaches the device unchanged: rms within 1 % of 0.25/sqrt(2), and
    // the peak at most the amplitude.
    EXPECT_NEAR(level, kToneRms, kToneRms * 0.01);
    EXPECT_LE(audio_analysis::peak(left), 0.25 + 1e-6);
    // The engine writes the same sample to both channels.
    EXPECT_EQ(left, right);

    // SIGTERM quits as the close button does: exit code 0, the engines closed.
    const auto beforeQuit = app.log();
    app.sendSignal(SIGTERM);
    ASSERT_TRUE(app.waitForExit(exitTimeout)) << "no exit after SIGTERM\n" << beforeQuit;
    EXPECT_TRUE(app.exitedCleanly()) << app.describeExit() << "\n" << app.log();

    auto engine0 = readKeyValues(database("solvane.dll.log"));
    auto engine1 = readKeyValues(database("hl70.dll.log"));
    ASSERT_FALSE(engine0.empty()) << "engine 0 was not closed (no log)\n" << app.log();
    ASSERT_FALSE(engine1.empty()) << "engine 1 was not closed (no log)\n" << app.log();
    EXPECT_EQ(engine0["closeCount"], "1");
    EXPECT_EQ(engine1["closeCount"], "1");
    // The player's host callback, as each engine saw it when it was made.
    for (auto* log : {&engine0, &engine1})
    {
        EXPECT_EQ((*log)["hostVersion"], "7");
        EXPECT_EQ((*log)["hostId"].getLargeIntValue(), vstFourCC('W', 'V', 'L', 'P'));
        EXPECT_EQ((*log)["vendor"], "VelmoraTonedeck");
        EXPECT_EQ((*log)["sampleRate"], "44100.0");
    }
    EXPECT_EQ(engine0["frequency"].getDoubleValue(), kEngine0Hz);
    EXPECT_EQ(engine1["frequency"].getDoubleValue(), kEngine1Hz);
    // Only the current engine renders; every rendered call is one of the player's 44-sample
    // slices or shorter.
    EXPECT_GE(engine0["frames"].getLargeIntValue(), static_cast<juce::int64>(kRecordFrames));
    const auto calls = engine0["calls"].getLargeIntValue();
    EXPECT_GE(calls * 44, engine0["frames"].getLargeIntValue());
    EXPECT_EQ(engine1["frames"], "0");
    EXPECT_EQ(engine1["calls"], "0");
    // No MIDI reached the engines: none was played.
    EXPECT_EQ(engine0["events"], "0");

    // The shutdown wrote the player's and the program's files.
    const auto prefs = env.playerDataFolder();
    EXPECT_TRUE(prefs.getChildFile("plugin.prefs").existsAsFile());
    EXPECT_TRUE(prefs.getChildFile("standalone.prefs").existsAsFile());
}

TEST_F(AppEndToEndTest, WithoutInstallationOrDeviceReportsEveryEngineFileMissingAndQuits)
{
    // The registry names no installation, and no JACK server answers: the player must not
    // guess a folder to load engines from, and the program runs on without a device.
    env.registryFile().deleteFile();
    auto variables = programVariables();
    variables["JACK_DEFAULT_SERVER"] = "wavorium-nobody-" + std::to_string(::getpid());
    variables["JACK_NO_START_SERVER"] = "1";

    ChildProcess app({WAVORIUM_APP}, EndToEnd::environmentWith(variables),
                     env.root().getChildFile("app-without.log"));
    ASSERT_TRUE(app.started()) << "could not start " << WAVORIUM_APP;
    ASSERT_TRUE(app.waitForLogText("Wavorium: ", startTimeout)) << app.log();
    ASSERT_TRUE(app.isRunning()) << app.describeExit() << "\n" << app.log();

    const auto log = app.log();
    int previous = -1;
    for (const char* engine : {"solvane", "HL70", "BXM", "KOV", "meridan-6"})
    {
        const int at = log.indexOf(juce::String("Error loading ") + engine + " : -3 \n");
        EXPECT_GT(at, previous) << engine << "\n" << log;
        previous = at;
    }
    EXPECT_TRUE(log.contains("Wavorium: no audio device opened (") ||
                log.contains("Wavorium: audio device "))
        << log;

    app.sendSignal(SIGTERM);
    ASSERT_TRUE(app.waitForExit(exitTimeout)) << "no exit after SIGTERM\n" << log;
    EXPECT_TRUE(app.exitedCleanly()) << app.describeExit() << "\n" << app.log();
    // The staged engine files were never loaded.
    EXPECT_FALSE(database("solvane.dll.log").exists());
    EXPECT_FALSE(database("hl70.dll.log").exists());
}

// A first start over engine E's staged factory library, with fresh preferences and no
// engine 0: the program selects the first preset it read (engine E model 3's first; model 3
// loads before QX) and names it as last preset in "plugin.prefs" when SIGTERM ends it.
// This machine has no ALSA sequencer, so no note can be played into the program; that the
// selected preset sounds is measured in process (PlayerFirstStart in the factory tests).
TEST_F(AppEndToEndTest, AFirstStartOverTheFactoryLibrarySelectsTheFirstPresetRead)
{
    // Only engine E: the factory stores and databases copied from the stage.
    ASSERT_TRUE(copyStagedFactoryLibrary(install))
        << "staged store missing: build wavorium_factory";
    database("solvane.dll").deleteFile();
    database("hl70.dll").deleteFile();
    const auto prefsFile = env.playerDataFolder().getChildFile("plugin.prefs");
    ASSERT_FALSE(prefsFile.exists()) << "fresh preferences";

    juce::String expected;
    if (const auto list = PlayerDataStream::readFile(database("5.wvdtb")))
        if (auto* first = list->getChildByName("Preset"))
            if (auto* id = first->getChildByName("PresetId"))
                expected = id->getStringAttribute("ids");
    ASSERT_TRUE(expected.isNotEmpty()) << "no preset in the staged database";

    JackServer jack(env.root());
    ASSERT_TRUE(jack.started()) << "jackd could not be started (Debian package jackd2)";
    ASSERT_TRUE(jack.waitUntilReady(serverStartTimeout)) << "no JACK server:\n" << jack.log();
    ChildProcess app({WAVORIUM_APP}, jack.environment(programVariables()),
                     env.root().getChildFile("app-first-start.log"));
    ASSERT_TRUE(app.started()) << "could not start " << WAVORIUM_APP;
    ASSERT_TRUE(app.waitForLogText("Wavorium: audio device JACK / ", startTimeout)) << app.log();
    ASSERT_TRUE(app.isRunning()) << app.describeExit() << "\n" << app.log();
    EXPECT_TRUE(app.log().contains("Error loading solvane : -3 \n")) << app.log();
    EXPECT_FALSE(app.log().contains("Error loading dov3 ")) << app.log();

    app.sendSignal(SIGTERM);
    ASSERT_TRUE(app.waitForExit(exitTimeout)) << "no exit after SIGTERM\n" << app.log();
    EXPECT_TRUE(app.exitedCleanly()) << app.describeExit() << "\n" << app.log();

    const auto prefs = PlayerDataStream::readFile(prefsFile);
    ASSERT_NE(prefs, nullptr) << "no readable plugin.prefs\n" << app.log();
    auto* last = prefs->getChildByName("lastpreset");
    ASSERT_NE(last, nullptr) << prefs->toString();
    EXPECT_EQ(last->getStringAttribute("presetid"), expected);
}

namespace
{
// Records one buffer from the program's outputs and answers its rms (left channel).
double recordedLevel(JackRecorder& recorder)
{
    recorder.restart();
    if (!waitFor([&] { return recorder.isFull(); }, recordingTimeout))
        return -1.0;
    const auto left = recorder.channel(0);
    std::vector<double> levels;
    for (size_t start = 0; start + kWindow <= left.size(); start += kWindow)
        levels.push_back(audio_analysis::rms(left.data() + start, kWindow));
    return median(levels);
}
} // namespace

// The window plays: over engine E's factory library, the tool bar's next-preset button and
// then the on-screen middle C held with synthetic X pointer events. The device receives
// silence before the press, sound while the key is held and silence again after the
// release. A Shift-click on the first snapshot pad stores the sound, a click recalls it, and
// its LED lights on screen.
TEST_F(AppEndToEndTest, TheOnScreenKeyboardPlaysEngineEAndTheFirstPadLights)
{
    ASSERT_TRUE(copyStagedFactoryLibrary(install))
        << "staged store missing: build wavorium_factory";
    database("solvane.dll").deleteFile();
    database("hl70.dll").deleteFile();
    juce::XmlElement prefs("WavoriumPreferences");
    auto* ui = prefs.createNewChildElement("ui_prefs");
    ui->setAttribute("anim", 0);
    ui->setAttribute("over", 0);
    ui->setAttribute("clic", 0);
    ui->setAttribute("assign", 1);
    env.playerDataFolder().createDirectory();
    ASSERT_TRUE(
        PlayerDataStream::writeFile(env.playerDataFolder().getChildFile("plugin.prefs"), prefs));

    EndToEnd::TestDisplay x;
    ASSERT_TRUE(x.isOpen());
    JackServer jack(env.root());
    ASSERT_TRUE(jack.started()) << "jackd could not be started (Debian package jackd2)";
    ASSERT_TRUE(jack.waitUntilReady(serverStartTimeout)) << "no JACK server:\n" << jack.log();
    ChildProcess app({WAVORIUM_APP}, jack.environment(programVariables()),
                     env.root().getChildFile("app-keyboard.log"));
    ASSERT_TRUE(app.started()) << "could not start " << WAVORIUM_APP;
    ASSERT_TRUE(app.waitForLogText("Wavorium: audio device JACK / ", startTimeout)) << app.log();

    // The full view's 800 x 700 content at the bottom of the window, inside its frame.
    Window window = 0;
    ASSERT_TRUE(waitFor(
        [&]
        {
            window = x.findWindow();
            return window != 0 && x.boundsOnScreen(window).getHeight() >= 700;
        },
        startTimeout))
        << x.describeWindows() << app.log();
    std::this_thread::sleep_for(1s); // the first paint
    const auto frame = x.boundsOnScreen(window);
    const int border = (frame.getWidth() - EndToEnd::kContentWidth) / 2;
    const juce::Point<int> origin{frame.getX() + border,
                                  frame.getY() + frame.getHeight() - 700 - border};

    JackRecorder recorder(jack.name(), kRecordFrames);
    ASSERT_TRUE(recorder.isOpen()) << recorder.error();
    std::vector<std::string> outputs;
    ASSERT_TRUE(waitFor(
        [&]
        {
            outputs = recorder.programOutputPorts();
            return outputs.size() == 2;
        },
        portsTimeout));
    ASSERT_TRUE(recorder.connectInput(outputs[0], 0));
    ASSERT_TRUE(recorder.connectInput(outputs[1], 1));
    std::this_thread::sleep_for(200ms);

    // The next preset (the tool bar's lower arrow), then quiet.
    x.click(origin + juce::Point<int>(2 + 7, 15 + 6));
    std::this_thread::sleep_for(1s);
    constexpr double kSilent = 1.0e-3; // -60 dBFS
    const double before = recordedLevel(recorder);
    EXPECT_GE(before, 0.0) << "nothing recorded";
    EXPECT_LT(before, kSilent) << "silent before the press";

    // Middle C: the control panel at (0, 360), the keyboard at (133, 163), the C at key
    // index 7 from x 129 to 162 of the keyboard, pressed low on the white key.
    x.moveTo(origin + juce::Point<int>(133 + 145, 360 + 163 + 140));
    x.button(true);
    std::this_thread::sleep_for(300ms);
    const double held = recordedLevel(recorder);
    x.button(false);
    std::printf("device received rms %.5f before, %.5f while held\n", before, held);
    EXPECT_GT(held, 0.003) << "audible while held\n" << app.log();

    // After the release the note dies away within a few seconds.
    double after = 1.0;
    waitFor(
        [&]
        {
            after = recordedLevel(recorder);
            return after >= 0.0 && after < kSilent;
        },
        10s);
    EXPECT_LT(after, kSilent) << "silent after the release";

    // Snapshot 1: Shift-click stores, a click recalls and lights the pad's LED.
    const auto pad = origin + juce::Point<int>(235 + 30, 360 + 118 + 11);
    x.key(XK_Shift_L, true);
    x.click(pad);
    x.key(XK_Shift_L, false);
    std::this_thread::sleep_for(300ms);
    x.click(pad);
    juce::Colour led;
    const bool lit = waitFor(
        [&]
        {
            const auto shot = x.screenshot(window);
            led = shot.getPixelAt(border + 235 + 17,
                                  frame.getHeight() - 700 - border + 360 + 118 + 7);
            return EndToEnd::near(led, juce::Colour(232, 243, 255));
        },
        5s);
    EXPECT_TRUE(lit) << "pad LED " << led.toDisplayString(false);

    app.sendSignal(SIGTERM);
    ASSERT_TRUE(app.waitForExit(exitTimeout)) << "no exit after SIGTERM\n" << app.log();
    EXPECT_TRUE(app.exitedCleanly()) << app.describeExit() << "\n" << app.log();
}

// A JACK server that accepts connections but never answers them (stopped here with SIGSTOP;
// on a loaded machine, one that went away while it was being asked): the client library
// waits for ever inside it. The program must still start, without audio, saying why, and
// SIGTERM must end it within 5 s.
TEST_F(AppEndToEndTest, AJackServerThatNeverAnswersLeavesTheProgramRunningWithoutIt)
{
    JackServer jack(env.root());
    ASSERT_TRUE(jack.started()) << "jackd could not be started (Debian package jackd2)";
    ASSERT_TRUE(jack.waitUntilReady(serverStartTimeout)) << jack.log();
    jack.sendSignal(SIGSTOP);

    ChildProcess app({WAVORIUM_APP}, jack.environment(programVariables()),
                     env.root().getChildFile("app-stuck-jack.log"));
    ASSERT_TRUE(app.started()) << "could not start " << WAVORIUM_APP;
    const bool reported = app.waitForLogText("JACK server did not answer", startTimeout);
    const auto log = app.log();
    EXPECT_TRUE(reported) << log;
    EXPECT_TRUE(app.isRunning()) << app.describeExit() << "\n" << log;

    const auto signalled = std::chrono::steady_clock::now();
    app.sendSignal(SIGTERM);
    const bool ended = app.waitForExit(5s);
    jack.sendSignal(SIGCONT);
    ASSERT_TRUE(ended) << "still running 5 s after SIGTERM\n" << log;
    std::printf("ended %lld ms after SIGTERM, %s\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::steady_clock::now() - signalled)
                                           .count()),
                app.describeExit().toRawUTF8());
}
