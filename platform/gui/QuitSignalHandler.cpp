/*
 * Turns SIGTERM and SIGINT into a quit callback on the message loop, with a watchdog thread that
 * ends the process if the quit stalls. The signal handler writes a byte to a pipe and posts a
 * semaphore; the loop answers the pipe, the watchdog the semaphore. The watchdog first waits for
 * the loop to take up the request, then for the destructor to stop it. The handler's state is
 * shared by the whole process, so one object may exist at a time.
 */
#include "platform/gui/QuitSignalHandler.h"

#include <juce_events/juce_events.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <semaphore.h>
#include <unistd.h>

namespace
{
// Read by the handler, so they must be plain globals. sem_post is one of the few calls a
// signal handler may make; it wakes the watchdog.
volatile sig_atomic_t signalPipeWriteEnd = -1;
// Non-zero while the semaphore may be posted: set after it is initialised, cleared before it is
// destroyed.
volatile sig_atomic_t watchdogReady = 0;
// Stored before the post, so the watchdog finds the number once it wakes.
volatile sig_atomic_t lastQuitSignal = 0;
sem_t watchdogSemaphore;

void onQuitSignal(int number)
{
    // The interrupted code may be about to read errno from its own failed call, so the handler
    // must leave it unchanged.
    const int savedErrno = errno;
    const int fd = signalPipeWriteEnd;
    if (fd >= 0)
    {
        const char byte = 'q';
        // A full pipe already holds a pending request; losing this byte changes
        // nothing.
        [[maybe_unused]] const auto written = ::write(fd, &byte, 1);
    }
    if (watchdogReady != 0)
    {
        lastQuitSignal = number;
        sem_post(&watchdogSemaphore);
    }
    errno = savedErrno;
}

// Neither end blocks: the handler must not hang on a full pipe, and drainPipe relies on an empty
// one ending its loop. Close-on-exec keeps both ends out of programs started from here.
bool makePipe(int ends[2])
{
    if (::pipe(ends) != 0)
        return false;
    for (int i = 0; i < 2; ++i)
    {
        ::fcntl(ends[i], F_SETFD, FD_CLOEXEC);
        ::fcntl(ends[i], F_SETFL, ::fcntl(ends[i], F_GETFL) | O_NONBLOCK);
    }
    return true;
}
} // namespace

QuitSignalHandler::QuitSignalHandler(std::function<void()> onQuitRequest, int exitDelayMs)
    : onQuit(std::move(onQuitRequest))
    , forcedExitDelayMs(exitDelayMs)
{
    // Without a pipe the signals keep the behaviour they had.
    if (!makePipe(pipeEnds))
        return;

    // Set before the signals are caught, so the first one already has a pipe to write to.
    signalPipeWriteEnd = pipeEnds[1];

    juce::LinuxEventLoop::registerFdCallback(pipeEnds[0],
                                             [this](int)
                                             {
                                                 drainPipe();
                                                 // Noted before the callback runs, so that a slow
                                                 // quit is measured against orderlyQuitLimitMs and
                                                 // not the first delay.
                                                 noteQuitTakenUp();
                                                 if (onQuit)
                                                     onQuit();
                                             });

    struct sigaction action = {};
    action.sa_handler = &onQuitSignal;
    sigemptyset(&action.sa_mask);
    // Lets interrupted system calls resume where the system supports it, instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, &previousTerm);
    sigaction(SIGINT, &action, &previousInt);
    installed = true;

    if (sem_init(&watchdogSemaphore, 0, 0) == 0)
    {
        watchdog = std::thread([this] { watch(); });
        watchdogReady = 1;
    }
}

QuitSignalHandler::~QuitSignalHandler()
{
    if (installed)
    {
        // The earlier handlers come back first, so later signals no longer use the pipe and
        // semaphore taken down below.
        sigaction(SIGTERM, &previousTerm, nullptr);
        sigaction(SIGINT, &previousInt, nullptr);
        juce::LinuxEventLoop::unregisterFdCallback(pipeEnds[0]);
    }
    signalPipeWriteEnd = -1;
    if (watchdog.joinable())
    {
        watchdogReady = 0;
        {
            const std::lock_guard<std::mutex> lock(watchLock);
            stopping = true;
        }
        watchWake.notify_all();
        // The thread may be asleep on the condition or, if no signal came, still on the semaphore;
        // it takes both wake-ups to reach it in either place.
        sem_post(&watchdogSemaphore);
        // Joined before the semaphore is destroyed, since the thread may still be waiting on it.
        watchdog.join();
        sem_destroy(&watchdogSemaphore);
    }
    for (auto& fd : pipeEnds)
        if (fd >= 0)
            ::close(fd);
}

// Empties the pipe, so several signals that arrive before the loop runs lead to a single callback.
void QuitSignalHandler::drainPipe() noexcept
{
    char buffer[64];
    while (::read(pipeEnds[0], buffer, sizeof(buffer)) > 0)
    {
    }
}

void QuitSignalHandler::watch()
{
    while (sem_wait(&watchdogSemaphore) != 0)
        if (errno != EINTR)
            return; // no semaphore to wait on: no watchdog
    std::unique_lock<std::mutex> lock(watchLock);
    // The condition is tested before sleeping, so a request taken up or a stop made earlier is not
    // missed.
    watchWake.wait_for(lock, std::chrono::milliseconds(forcedExitDelayMs),
                       [this] { return stopping || quitTakenUp; });
    if (quitTakenUp && !stopping)
        watchWake.wait_for(lock, std::chrono::milliseconds(orderlyQuitLimitMs),
                           [this] { return stopping; });
    if (stopping)
        return;
    // The exit status follows the shell's convention: SIGTERM, 15, gives 143.
    const int number = lastQuitSignal;
    std::fprintf(stderr,
                 "The quit request of signal %d was not carried out within %d ms: "
                 "ending the process.\n",
                 number, forcedExitDelayMs);
    // _exit skips the usual flushing as well as exit handlers and static destructors, which could
    // hang in a stuck process.
    std::fflush(stderr);
    ::_exit(128 + number);
}

void QuitSignalHandler::noteQuitTakenUp()
{
    {
        // Under the lock the flag cannot change between the watchdog's test and its sleep, where
        // the wake-up would be lost.
        const std::lock_guard<std::mutex> lock(watchLock);
        quitTakenUp = true;
    }
    watchWake.notify_all();
}
