#pragma once

// Child processes for the end-to-end tests: a program with its output in a log file, and
// a private JACK server on the dummy back end. Every wait is bounded; a child still running
// when its object goes away is killed.

#include <juce_core/juce_core.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <map>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace EndToEnd
{
using Clock = std::chrono::steady_clock;

// Looks every step: a measurement of how long something takes asks for a finer step than
// the default, which rounds its figure up to the next multiple of 50 ms.
template <typename Condition>
bool waitFor(Condition condition, Clock::duration timeout,
             Clock::duration step = std::chrono::milliseconds(50))
{
    const auto deadline = Clock::now() + timeout;
    while (!condition())
    {
        if (Clock::now() > deadline)
            return condition();
        std::this_thread::sleep_for(step);
    }
    return true;
}

// The current environment with some variables replaced or added.
inline std::vector<std::string> environmentWith(const std::map<std::string, std::string>& overrides)
{
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e)
    {
        const std::string entry(*e);
        if (overrides.count(entry.substr(0, entry.find('='))) == 0)
            env.push_back(entry);
    }
    for (const auto& [name, value] : overrides)
        env.push_back(name + "=" + value);
    return env;
}

class ChildProcess
{
public:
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
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);

        std::vector<char*> argv, envp;
        for (auto& a : arguments)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : environment)
            envp.push_back(e.data());
        envp.push_back(nullptr);

        if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }

    ~ChildProcess()
    {
        if (isRunning())
        {
            ::kill(pid, SIGKILL);
            int status = 0;
            ::waitpid(pid, &status, 0);
        }
    }

    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const noexcept { return pid > 0; }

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
        if (isRunning())
            ::kill(pid, sig);
    }

    bool waitForExit(Clock::duration timeout)
    {
        return waitFor([this] { return !isRunning(); }, timeout) && exited;
    }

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

    // Waits until the log holds the text (or the process has ended).
    bool waitForLogText(const juce::String& text, Clock::duration timeout)
    {
        return waitFor([&] { return log().contains(text) || !isRunning(); }, timeout) &&
               log().contains(text);
    }

private:
    juce::File logFile;
    pid_t pid = -1;
    bool exited = false;
    int exitStatus = 0;
};

// A JACK server on the dummy back end (44100 Hz, 256 frames) under a private name. Its
// client timeout is 5 s instead of half a second: on a loaded machine a client's first
// connection can take longer, and a refused client fails the test for nothing.
class JackServer
{
public:
    explicit JackServer(const juce::File& folder)
        : serverName("wavorium-e2e-" + std::to_string(::getpid()))
        , logFolder(folder)
    {
        server = std::make_unique<ChildProcess>(
            std::vector<std::string>{"jackd", "--no-realtime", "-t", "5000", "-d", "dummy", "-r",
                                     "44100", "-p", "256"},
            environment(), logFolder.getChildFile("jackd.log"));
    }

    ~JackServer()
    {
        if (server->isRunning())
        {
            server->sendSignal(SIGTERM);
            server->waitForExit(std::chrono::seconds(5));
        }
        server.reset(); // kills it if it is still there
    }

    // Client environment: this server, and never an automatically started one.
    std::vector<std::string> environment(const std::map<std::string, std::string>& more = {}) const
    {
        auto overrides = more;
        overrides["JACK_DEFAULT_SERVER"] = serverName;
        overrides["JACK_NO_START_SERVER"] = "1";
        return environmentWith(overrides);
    }

    // Waits until a client can connect (jack_lsp succeeds).
    bool waitUntilReady(Clock::duration timeout)
    {
        if (!server->started())
            return false;
        int attempt = 0;
        return waitFor(
                   [&]
                   {
                       if (!server->isRunning())
                           return true; // gave up: reported by the caller
                       ChildProcess probe(
                           {"jack_lsp"}, environment(),
                           logFolder.getChildFile("jack_lsp-" + juce::String(attempt++) + ".log"));
                       return probe.started() && probe.waitForExit(std::chrono::seconds(3)) &&
                              probe.exitedCleanly();
                   },
                   timeout) &&
               server->isRunning();
    }

    const std::string& name() const noexcept { return serverName; }
    bool started() const { return server->started(); }
    // SIGSTOP makes a server that accepts connections and never answers them.
    void sendSignal(int sig) { server->sendSignal(sig); }
    juce::String log() const { return server->log(); }

private:
    std::string serverName;
    juce::File logFolder;
    std::unique_ptr<ChildProcess> server;
};
} // namespace EndToEnd
