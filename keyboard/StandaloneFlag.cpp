/*
 * Keeps one atomic flag for the process, false until set, shared between threads without locks.
 */
#include "keyboard/StandaloneFlag.h"

namespace
{
std::atomic<bool> standaloneFlag{false};
}

void Standalone::setIsStandalone(bool isStandalone) noexcept
{
    standaloneFlag.store(isStandalone);
}

bool Standalone::isStandalone() noexcept
{
    return standaloneFlag.load();
}
