#pragma once

// Turns SIGTERM (session end, `kill`) and SIGINT (Ctrl-C in a terminal) into a
// call on the message thread, so that the program quits the way its close
// button does and its shutdown writes every file. The signal handler only
// writes one byte to a pipe; the message loop watches the pipe's other end. One
// instance at a time; create and destroy it on the message thread. The previous
// handlers come back when it is destroyed.
//
// The orderly quit needs the message thread. When that thread is stuck (a device driver
// or sound server that never answers), the request would wait for ever and the program
// would outlive its session. So the first signal also arms a watchdog thread: when the
// message thread has not taken up the request within the delay, the watchdog ends the
// process at once with _exit(128 + the signal's number), as the signal's default action
// would have. A quit the message thread has taken up is given orderlyQuitLimitMs to
// finish (its files are being written: a slow machine must not lose them); destroying the
// handler, at the end of the shutdown, disarms the watchdog. A second signal does not cut
// an orderly quit short.

#include <condition_variable>
#include <csignal>
#include <functional>
#include <mutex>
#include <thread>

class QuitSignalHandler
{
public:
    static constexpr int defaultForcedExitDelayMs = 4000;
    static constexpr int orderlyQuitLimitMs = 30000;

    explicit QuitSignalHandler(std::function<void()> onQuitRequest,
                               int exitDelayMs = defaultForcedExitDelayMs);
    ~QuitSignalHandler();

    bool isInstalled() const noexcept { return installed; }

private:
    void drainPipe() noexcept;
    void watch();
    void noteQuitTakenUp();

    std::function<void()> onQuit;
    int forcedExitDelayMs;
    int pipeEnds[2] = {-1, -1};
    struct sigaction previousTerm = {};
    struct sigaction previousInt = {};
    bool installed = false;

    std::mutex watchLock;
    std::condition_variable watchWake;
    bool stopping = false;    // under watchLock
    bool quitTakenUp = false; // under watchLock
    std::thread watchdog;

    QuitSignalHandler(const QuitSignalHandler&) = delete;
    QuitSignalHandler& operator=(const QuitSignalHandler&) = delete;
};
