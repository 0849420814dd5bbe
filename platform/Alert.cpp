/*
 * Routes a notice to the first outlet found: the installed handler, an exported function looked up
 * by name, or standard output.
 */
#include "platform/Alert.h"

#include <atomic>
#include <cstdio>
#include <dlfcn.h>

namespace
{
std::atomic<Alert::Handler> installedHandler{nullptr};
}

void Alert::setHandler(Handler handler) noexcept
{
    installedHandler.store(handler);
}

void Alert::print(const char* title, const char* text)
{
    std::printf("%s: %s\n", title, text);
    std::fflush(stdout);
}

void Alert::show(const std::string& title, const std::string& text)
{
    // One atomic load, so the pointer tested is the pointer called even if setHandler() runs
    // meanwhile.
    if (auto handler = installedHandler.load())
    {
        handler(title.c_str(), text.c_str());
        return;
    }
    if (void* symbol = dlsym(RTLD_DEFAULT, VELMORA_ALERT_SYMBOL))
    {
        reinterpret_cast<Handler>(symbol)(title.c_str(), text.c_str());
        return;
    }
    print(title.c_str(), text.c_str());
}
