#include "platform/gui/QuitSignalHandler.h"

#include <juce_events/juce_events.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace
{
// Read by the handler, so it must be a plain global.
volatile sig_atomic_t signalPipeWriteEnd = -1;

void onQuitSignal(int)
{
    const int savedErrno = errno;
    const int fd = signalPipeWriteEnd;
    if (fd >= 0)
    {
        const char byte = 'q';
        // A full pipe already holds a pending request; losing this byte changes
        // nothing.
        [[maybe_unused]] const auto written = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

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

QuitSignalHandler::QuitSignalHandler(std::function<void()> onQuitRequest)
    : onQuit(std::move(onQuitRequest))
{
    if (!makePipe(pipeEnds))
        return;

    signalPipeWriteEnd = pipeEnds[1];

    juce::LinuxEventLoop::registerFdCallback(pipeEnds[0],
                                             [this](int)
                                             {
                                                 drainPipe();
                                                 if (onQuit)
                                                     onQuit();
                                             });

    struct sigaction action = {};
    action.sa_handler = &onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, &previousTerm);
    sigaction(SIGINT, &action, &previousInt);
    installed = true;
}

QuitSignalHandler::~QuitSignalHandler()
{
    if (installed)
    {
        sigaction(SIGTERM, &previousTerm, nullptr);
        sigaction(SIGINT, &previousInt, nullptr);
        juce::LinuxEventLoop::unregisterFdCallback(pipeEnds[0]);
    }
    signalPipeWriteEnd = -1;
    for (auto& fd : pipeEnds)
        if (fd >= 0)
            ::close(fd);
}

void QuitSignalHandler::drainPipe() noexcept
{
    char buffer[64];
    while (::read(pipeEnds[0], buffer, sizeof(buffer)) > 0)
    {
    }
}
