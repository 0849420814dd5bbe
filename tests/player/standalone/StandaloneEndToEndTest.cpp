// The standalone program with the test filter, end to end: a private JACK
// server with the dummy back end, the program started against it under the
// display the test script provides, audio streaming, quitting on SIGTERM and
// SIGINT as the close button does, and "standalone.prefs" written at shutdown
// and read back at the next start.
//
// Every wait is bounded; the server and the program are killed on every path.

#include "tests/support/ProcessSupport.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto serverStartTimeout = 10s;
constexpr auto streamingTimeout = 20s;
constexpr auto exitTimeout = 10s;

using EndToEnd::ChildProcess;
using EndToEnd::environmentWith;
using EndToEnd::JackServer;
using EndToEnd::waitFor;

class TemporaryFolder
{
public:
    TemporaryFolder()
        : folder(juce::File::getSpecialLocation(juce::File::tempDirectory)
                     .getNonexistentChildFile("wavorium-e2e", "", false))
    {
        folder.createDirectory();
    }
    ~TemporaryFolder() { folder.deleteRecursively(); }
    const juce::File& get() const noexcept { return folder; }

private:
    juce::File folder;
};

std::map<juce::String, juce::String> readReport(const juce::File& file)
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

juce::String savedDeviceType(const juce::File& prefsFile)
{
    const auto document = juce::parseXML(prefsFile);
    if (document == nullptr)
        return {};
    auto* audio = document->getChildByName("Audio");
    auto* state = audio != nullptr ? audio->getFirstChildElement() : nullptr;
    return state != nullptr ? state->getStringAttribute("deviceType") : juce::String();
}

// One run of the program: started with the private folders, stopped by a
// signal.
struct ProgramRun
{
    ProgramRun(const juce::File& root, const std::vector<std::string>& environment, int number)
        : log(root.getChildFile("app-" + juce::String(number) + ".log"))
        , program(std::vector<std::string>{WAVORIUM_TEST_APP}, environment, log)
    {
    }

    bool waitForLine(const juce::String& text, Clock::duration timeout)
    {
        return waitFor([&] { return program.log().contains(text) || !program.isRunning(); },
                       timeout) &&
               program.log().contains(text);
    }

    juce::File log;
    ChildProcess program;
};

class StandaloneEndToEnd : public testing::Test
{
protected:
    void SetUp() override
    {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == 0)
            FAIL() << "the standalone end-to-end test needs a display: run it under "
                      "Xvfb "
                      "(xvfb-run, or Xvfb :N and DISPLAY=:N)";
    }

    std::map<std::string, std::string> programVariables() const
    {
        return {
            {"VELMORA_APPDATA", temp.get().getChildFile("appdata").getFullPathName().toStdString()},
            {"VELMORA_REGISTRY",
             temp.get().getChildFile("registry.xml").getFullPathName().toStdString()},
            {"VELMORA_NONINTERACTIVE", "1"},
            {"WAVORIUM_TEST_REPORT", report().getFullPathName().toStdString()}};
    }

    juce::File prefs() const
    {
        return temp.get().getChildFile("appdata/Velmora/Wavorium/standalone.prefs");
    }
    juce::File report() const { return temp.get().getChildFile("report.txt"); }

    TemporaryFolder temp;
};
} // namespace

TEST_F(StandaloneEndToEnd, StreamsFromJackQuitsOnSignalsAndReadsItsSettingsBack)
{
    JackServer jack(temp.get());
    ASSERT_TRUE(jack.started()) << "jackd could not be started (Debian package jackd2)";
    ASSERT_TRUE(jack.waitUntilReady(serverStartTimeout)) << "the JACK server did not come up:\n"
                                                         << jack.log();

    const auto environment = jack.environment(programVariables());

    // First start: nothing saved, so the running JACK server is chosen.
    {
        ProgramRun run(temp.get(), environment, 1);
        ASSERT_TRUE(run.program.started()) << "could not start " << WAVORIUM_TEST_APP;
        ASSERT_TRUE(run.waitForLine("test filter: audio streaming", streamingTimeout))
            << run.program.log();
        const auto log = run.program.log();
        EXPECT_TRUE(log.contains("audio device JACK / ")) << log;
        EXPECT_TRUE(log.contains("44100 Hz, 256 samples, 0 in / 2 out")) << log;
        EXPECT_TRUE(log.contains("(default: JACK server running)")) << log;

        run.program.sendSignal(SIGTERM);
        ASSERT_TRUE(run.program.waitForExit(exitTimeout)) << "no exit after SIGTERM\n" << log;
        EXPECT_TRUE(run.program.exitedCleanly()) << run.program.describeExit() << "\n"
                                                 << run.program.log();
    }

    auto values = readReport(report());
    EXPECT_EQ(values["standaloneFlag"], "1");
    EXPECT_GE(values["blocks"].getIntValue(), 50);
    EXPECT_EQ(values["sampleRate"], "44100");
    EXPECT_EQ(values["blockSize"], "256");
    EXPECT_EQ(values["inputChannels"], "0");
    EXPECT_EQ(values["outputChannels"], "2");
    EXPECT_EQ(values["prepares"], "1");
    // The device opened before the filter, which met it only once initialised; its editor
    // came after that.
    EXPECT_EQ(values["preparesBeforeInitialisation"], "0");
    EXPECT_EQ(values["blocksBeforeInitialisation"], "0");
    EXPECT_EQ(values["initialisedBeforeEditor"], "1");
    // The shutdown stopped the streamer before the filter was deleted.
    EXPECT_EQ(values["releases"], "1");
    EXPECT_EQ(values["editorActiveAtDestruction"], "0");

    const auto document = juce::parseXML(prefs());
    ASSERT_NE(document, nullptr) << "no readable " << prefs().getFullPathName();
    EXPECT_TRUE(document->hasTagName("StandalonePreferences"));
    auto* audio = document->getChildByName("Audio");
    ASSERT_NE(audio, nullptr);
    auto* state = audio->getFirstChildElement();
    ASSERT_NE(state, nullptr) << document->toString();
    EXPECT_TRUE(state->hasTagName("DEVICESETUP"));
    EXPECT_EQ(state->getStringAttribute("deviceType"), "JACK");
    EXPECT_TRUE(state->getStringAttribute("audioOutputDeviceName").isNotEmpty());

    // Second start: the saved device is opened; this time Ctrl-C ends it.
    report().deleteFile();
    {
        ProgramRun run(temp.get(), environment, 2);
        ASSERT_TRUE(run.program.started());
        ASSERT_TRUE(run.waitForLine("test filter: audio streaming", streamingTimeout))
            << run.program.log();
        const auto log = run.program.log();
        EXPECT_TRUE(log.contains("audio device JACK / \"" +
                                 state->getStringAttribute("audioOutputDeviceName") + "\""))
            << log;
        EXPECT_TRUE(log.contains("(from standalone.prefs)")) << log;

        run.program.sendSignal(SIGINT);
        ASSERT_TRUE(run.program.waitForExit(exitTimeout)) << "no exit after SIGINT\n" << log;
        EXPECT_TRUE(run.program.exitedCleanly()) << run.program.describeExit();
    }
    values = readReport(report());
    EXPECT_GE(values["blocks"].getIntValue(), 50);
    EXPECT_EQ(savedDeviceType(prefs()), "JACK");
}

TEST_F(StandaloneEndToEnd, WithoutAnAudioDeviceRunsSaysWhyAndQuitsOnSigterm)
{
    // A server name nobody answers to: no JACK, and test machines have no sound
    // card.
    auto variables = programVariables();
    variables["JACK_DEFAULT_SERVER"] = "wavorium-nobody-" + std::to_string(::getpid());
    variables["JACK_NO_START_SERVER"] = "1";
    const auto environment = environmentWith(variables);

    ProgramRun run(temp.get(), environment, 3);
    ASSERT_TRUE(run.program.started());
    ASSERT_TRUE(run.waitForLine("Wavorium: ", streamingTimeout)) << run.program.log();
    // Whichever the machine offers, the program says what it opened or why it
    // opened nothing.
    const auto log = run.program.log();
    EXPECT_TRUE(log.contains("Wavorium: no audio device opened (") ||
                log.contains("Wavorium: audio device "))
        << log;
    EXPECT_TRUE(run.program.isRunning()) << log;

    run.program.sendSignal(SIGTERM);
    ASSERT_TRUE(run.program.waitForExit(exitTimeout)) << "no exit after SIGTERM\n" << log;
    EXPECT_TRUE(run.program.exitedCleanly()) << run.program.describeExit();

    const auto document = juce::parseXML(prefs());
    ASSERT_NE(document, nullptr);
    EXPECT_TRUE(document->hasTagName("StandalonePreferences"));
    EXPECT_EQ(readReport(report())["standaloneFlag"], "1");
}
