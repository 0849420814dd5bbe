#pragma once

// Turns SIGTERM (session end, `kill`) and SIGINT (Ctrl-C in a terminal) into a
// call on the message thread, so that the program quits the way its close
// button does and its shutdown writes every file. The signal handler only
// writes one byte to a pipe; the message loop watches the pipe's other end. One
// instance at a time; create and destroy it on the message thread. The previous
// handlers come back when it is destroyed.

#include <csignal>
#include <functional>

class QuitSignalHandler
{
public:
    explicit QuitSignalHandler(std::function<void()> onQuitRequest);
    ~QuitSignalHandler();

    bool isInstalled() const noexcept { return installed; }

private:
    void drainPipe() noexcept;

    std::function<void()> onQuit;
    int pipeEnds[2] = {-1, -1};
    struct sigaction previousTerm = {};
    struct sigaction previousInt = {};
    bool installed = false;

    QuitSignalHandler(const QuitSignalHandler&) = delete;
    QuitSignalHandler& operator=(const QuitSignalHandler&) = delete;
};
