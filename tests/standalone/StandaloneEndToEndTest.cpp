// The standalone program with the test filter, end to end: a private JACK
// server with the dummy back end, the program started against it under the
// display the test script provides, audio streaming, quitting on SIGTERM and
// SIGINT as the close button does, and "standalone.prefs" written at shutdown
// and read back at the next start.
//
// Every wait is bounded; the server and the program are killed on every path.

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

// Runs the built program as a child process and judges it from outside, by its log, exit status,
// report file and saved preferences. ChildProcess starts, polls and reaps one process; JackServer
// and ProgramRun each hold one, for the audio server and for the program. Environment variables
// carry the server name and the private paths to the children. The fixture's temporary folder
// holds logs, report and settings, so it has to outlive the processes that write there.
extern char** environ;

namespace
{
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto serverStartTimeout = 10s;
constexpr auto streamingTimeout = 20s;
constexpr auto exitTimeout = 10s;

// Polls about every 50 ms. The condition is tested before the clock, so one that already holds
// returns at once. Time spent inside the condition is not cut short, so a slow condition can
// overrun the timeout.
template <typename Condition>
bool waitFor(Condition condition, Clock::duration timeout)
{
    const auto deadline = Clock::now() + timeout;
    while (!condition())
    {
        // A last test after the deadline catches a change that came during the final sleep.
        if (Clock::now() > deadline)
            return condition();
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

// The current environment with some variables replaced or added.
std::vector<std::string> environmentWith(const std::map<std::string, std::string>& overrides)
{
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e)
    {
        const std::string entry(*e);
        const auto name = entry.substr(0, entry.find('='));
        // Old values are dropped rather than followed by new ones, since a lookup in an
        // environment with duplicates may find the first. An inherited "JACK_NO_START_SERVER=0" is
        // left out here and "JACK_NO_START_SERVER=1" is added below.
        if (overrides.count(name) == 0)
            env.push_back(entry);
    }
    for (const auto& [name, value] : overrides)
        env.push_back(name + "=" + value);
    return env;
}

// A child process with its standard output and error in a log file. Killed when
// it goes out of scope still running.
class ChildProcess
{
public:
    // Takes the strings by value because the spawn call wants arrays of mutable char pointers;
    // these copies supply them and live until the call is done.
    ChildProcess(std::vector<std::string> arguments, std::vector<std::string> environment,
                 juce::File log)
        : logFile(std::move(log))
    {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO,
                                         logFile.getFullPathName().toRawUTF8(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // File actions run in the order they were added, so this must follow the opening of
        // standard output. Both streams then share one file offset and do not overwrite each
        // other.
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);

        std::vector<char*> argv, envp;
        for (auto& a : arguments)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : environment)
            envp.push_back(e.data());
        envp.push_back(nullptr);

        // The error comes back as the return value, not in errno. The program name is looked up on
        // PATH, which is how plain names such as "jackd" work.
        spawnError = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        // The pid is unspecified after a failed spawn. Setting -1 makes started() and isRunning()
        // answer false, which also keeps kill() from being called with -1, meaning every process
        // it may signal.
        if (spawnError != 0)
            pid = -1;
    }

    ~ChildProcess()
    {
        // A child that has already ended is reaped by this check and not signalled. Otherwise
        // SIGKILL, which cannot be caught, lets the blocking wait below finish and leaves no
        // zombie.
        if (isRunning())
        {
            ::kill(pid, SIGKILL);
            int status = 0;
            ::waitpid(pid, &status, 0);
        }
    }

    bool started() const noexcept { return pid > 0; }
    int getSpawnError() const noexcept { return spawnError; }

    // Also reaps the child: with WNOHANG, waitpid returns 0 while it runs and its pid once it has
    // ended. The status can be collected only once, so it is kept in exitStatus, and later calls
    // stop at the exited flag.
    bool isRunning()
    {
        if (pid <= 0 || exited)
            return false;
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid)
        {
            exited = true;
            exitStatus = status;
            return false;
        }
        return true;
    }

    void sendSignal(int sig)
    {
        // Until it is reaped, an ended child keeps its pid, so the signal cannot reach an
        // unrelated process that was given the same number.
        if (isRunning())
            ::kill(pid, sig);
    }

    // True when the process ended within the timeout; its wait status is then in
    // status().
    bool waitForExit(Clock::duration timeout)
    {
        // The exited flag rules out a child that never started, which also counts as not running.
        return waitFor([this] { return !isRunning(); }, timeout) && exited;
    }

    // Looks only at the stored status, so it is false until isRunning() or waitForExit() has
    // noticed the end. Death by a signal is not clean either: a program that leaves SIGTERM at its
    // default action fails here.
    bool exitedCleanly() const
    {
        return exited && WIFEXITED(exitStatus) && WEXITSTATUS(exitStatus) == 0;
    }
    juce::String describeExit() const
    {
        if (!exited)
            return "still running";
        if (WIFEXITED(exitStatus))
            return "exit code " + juce::String(WEXITSTATUS(exitStatus));
        if (WIFSIGNALED(exitStatus))
            return "killed by signal " + juce::String(WTERMSIG(exitStatus));
        return "status " + juce::String(exitStatus);
    }

    juce::String log() const { return logFile.loadFileAsString(); }

private:
    juce::File logFile;
    pid_t pid = -1;
    int spawnError = 0;
    bool exited = false;
    int exitStatus = 0;
};

// A JACK server on the dummy back end under a private name; stopped when it
// goes away.
class JackServer
{
public:
    // The process id in the name keeps test programs running at the same time on separate servers.
    explicit JackServer(const juce::File& folder)
        : name("wavorium-test-" + std::to_string(::getpid()))
        , logFolder(folder)
    {
        // The server takes its name from JACK_DEFAULT_SERVER in the environment built here, so
        // name must be set first. The rate of 44100 and period of 256 are what the first test
        // later expects in the log and the report.
        server = std::make_unique<ChildProcess>(std::vector<std::string>{"jackd", "--no-realtime",
                                                                         "-d", "dummy", "-r",
                                                                         "44100", "-p", "256"},
                                                environment(), logFolder.getChildFile("jackd.log"));
    }

    ~JackServer()
    {
        if (server != nullptr && server->isRunning())
        {
            // Asks first and gives the server up to 5 s to shut down by itself, before the reset
            // below resorts to SIGKILL.
            server->sendSignal(SIGTERM);
            server->waitForExit(5s);
        }
        server.reset(); // kills it if it is still there
    }

    // Client environment: this server, and never an automatically started one.
    std::vector<std::string> environment(const std::map<std::string, std::string>& more = {}) const
    {
        auto overrides = more;
        // Assigned after copying the caller's map, so these two win over entries of the same name
        // in it.
        overrides["JACK_DEFAULT_SERVER"] = name;
        overrides["JACK_NO_START_SERVER"] = "1";
        return environmentWith(overrides);
    }

    // Waits until a client can connect (jack_lsp succeeds).
    bool waitUntilReady()
    {
        if (!server->started())
            return false;
        int attempt = 0;
        // The condition also turns true when the server dies, which ends the wait early; the
        // isRunning() check after it then turns that case into false.
        return waitFor(
                   [&]
                   {
                       if (!server->isRunning())
                           return true; // gave up: reported below
                       // Each attempt gets a log of its own, jack_lsp-0.log, jack_lsp-1.log and so
                       // on, so a later probe does not erase an earlier one's output.
                       ChildProcess probe(
                           {"jack_lsp"}, environment(),
                           logFolder.getChildFile("jack_lsp-" + juce::String(attempt++) + ".log"));
                       // A probe that hangs is given up after 3 s and killed as it leaves scope,
                       // and the next poll starts a fresh one.
                       return probe.started() && probe.waitForExit(3s) && probe.exitedCleanly();
                   },
                   serverStartTimeout) &&
               server->isRunning();
    }

    juce::String log() const { return server->log(); }
    bool started() const { return server->started(); }

private:
    std::string name;
    juce::File logFolder;
    std::unique_ptr<ChildProcess> server;
};

// Picks an unused name in the system's temporary directory and removes the folder with all its
// contents at the end.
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

// Splits each line at its first "=", so "a=b=c" gives the key "a" and the value "b=c". A repeated
// key keeps its last value. A missing file reads as empty text and gives an empty map, so the
// callers' expectations fail on empty values.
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

// Returns an empty string when the file, the "Audio" element or its first child is missing, so a
// comparison with a device name fails instead of crashing.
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
    // The number gives each run its own log file name, since opening the log truncates it.
    ProgramRun(const juce::File& root, const std::vector<std::string>& environment, int number)
        : log(root.getChildFile("app-" + juce::String(number) + ".log"))
        , program(std::vector<std::string>{WAVORIUM_TEST_APP}, environment, log)
    {
    }

    bool waitForLine(const juce::String& text, Clock::duration timeout)
    {
        // Stops early when the program ends, instead of sitting out the timeout. The log is then
        // read once more, because the text may have been written just before the exit. The text
        // may stand anywhere in the log, not only as a whole line.
        return waitFor([&] { return program.log().contains(text) || !program.isRunning(); },
                       timeout) &&
               program.log().contains(text);
    }

    // Must be declared before program: members are initialised in this order, and program's
    // initialiser reads log.
    juce::File log;
    ChildProcess program;
};

class StandaloneEndToEnd : public testing::Test
{
protected:
    void SetUp() override
    {
        const char* display = std::getenv("DISPLAY");
        // An empty DISPLAY counts as missing. A fatal failure in SetUp keeps googletest from
        // running the test body, so nothing is started.
        if (display == nullptr || *display == 0)
            FAIL() << "the standalone end-to-end test needs a display: run it under "
                      "Xvfb "
                      "(xvfb-run, or Xvfb :N and DISPLAY=:N)";
    }

    // Sends the program's settings, registry and report into the temporary folder, away from the
    // user's own. prefs() and report() name the same places for the test to read.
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
    // Local to the test body, so the server is stopped before the fixture's temporary folder is
    // deleted. Each run sits in an inner scope and ends before the server does.
    JackServer jack(temp.get());
    ASSERT_TRUE(jack.started()) << "jackd could not be started (Debian package jackd2)";
    ASSERT_TRUE(jack.waitUntilReady()) << "the JACK server did not come up:\n" << jack.log();

    // Both runs use this same environment, which is how the second one finds the settings the
    // first one saved.
    const auto environment = jack.environment(programVariables());

    // First start: nothing saved, so the running JACK server is chosen.
    {
        ProgramRun run(temp.get(), environment, 1);
        ASSERT_TRUE(run.program.started()) << "could not start " << WAVORIUM_TEST_APP;
        // The signal must wait for streaming; sent earlier, it could end the program before the
        // blocks checked below were processed.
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

    // Read only after the program has exited. Looking up a missing key yields an empty string,
    // which fails the comparisons.
    auto values = readReport(report());
    EXPECT_EQ(values["standaloneFlag"], "1");
    // 50 blocks of 256 samples are 12800 samples, about 0.29 s at 44100 Hz. A lower bound is used
    // because the exact count depends on timing.
    EXPECT_GE(values["blocks"].getIntValue(), 50);
    EXPECT_EQ(values["sampleRate"], "44100");
    EXPECT_EQ(values["blockSize"], "256");
    EXPECT_EQ(values["inputChannels"], "0");
    EXPECT_EQ(values["outputChannels"], "2");
    EXPECT_EQ(values["prepares"], "1");
    // The shutdown stopped the streamer before the filter was deleted.
    EXPECT_EQ(values["releases"], "1");
    EXPECT_EQ(values["editorActiveAtDestruction"], "0");

    // Owns the elements that audio and state point into, so it has to live until the second run's
    // log is compared with the saved device name.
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
        // The device name alone would not prove that the file was read, since the default choice
        // could open the same device.
        EXPECT_TRUE(log.contains("(from standalone.prefs)")) << log;

        run.program.sendSignal(SIGINT);
        ASSERT_TRUE(run.program.waitForExit(exitTimeout)) << "no exit after SIGINT\n" << log;
        EXPECT_TRUE(run.program.exitedCleanly()) << run.program.describeExit();
    }
    // The first run's report was deleted, so these values can only come from the second run.
    // Without a new report the count reads as 0 and fails.
    values = readReport(report());
    EXPECT_GE(values["blocks"].getIntValue(), 50);
    EXPECT_EQ(savedDeviceType(prefs()), "JACK");
}

TEST_F(StandaloneEndToEnd, WithoutAnAudioDeviceRunsSaysWhyAndQuitsOnSigterm)
{
    // A server name nobody answers to: no JACK, and test machines have no sound
    // card.
    auto variables = programVariables();
    // Goes through environmentWith() directly, as there is no JackServer here to supply the
    // variables. The second variable keeps the JACK library from starting a server of that name.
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
    // A missing audio device must not end the program; it has to keep running until it is told to
    // quit.
    EXPECT_TRUE(run.program.isRunning()) << log;

    run.program.sendSignal(SIGTERM);
    ASSERT_TRUE(run.program.waitForExit(exitTimeout)) << "no exit after SIGTERM\n" << log;
    EXPECT_TRUE(run.program.exitedCleanly()) << run.program.describeExit();

    // The preferences and the report are expected even if no device was opened. The "Audio"
    // element is not checked, as what it holds depends on the machine.
    const auto document = juce::parseXML(prefs());
    ASSERT_NE(document, nullptr);
    EXPECT_TRUE(document->hasTagName("StandalonePreferences"));
    EXPECT_EQ(readReport(report())["standaloneFlag"], "1");
}
