/*
 * Holds the host's services pointer and the plug-in module handle in two process-wide atomics.
 * Each helper loads the pointer once, checks it and the member it needs, and answers 0 or does
 * nothing when either is null. The pointer is only borrowed, so the host's struct must outlive its
 * use here.
 */
#include "platform/protools/HostServices.h"
#include "platform/protools/PlugInEntry.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace
{
std::atomic<const PTHostServices*> currentServices{nullptr};
} // namespace

const PTHostServices* ptHostServices() noexcept
{
    // Pairs with the release store in ptSetHostServices: a thread that sees the new pointer also
    // sees the fields written before it was stored.
    return currentServices.load(std::memory_order_acquire);
}

void ptSetHostServices(const PTHostServices* services) noexcept
{
    currentServices.store(services, std::memory_order_release);
}

PTNativeWindow ptDigiExtNativeWindow(void* hostWindow) noexcept
{
    const auto* s = ptHostServices();
    if (s == nullptr || s->digiExtEntry == nullptr)
        return 0;
    auto entry = reinterpret_cast<DigiExtGetNativeWindowProc>(
        s->digiExtEntry(DigiExtOrdinal::kGetNativeWindow));
    return entry != nullptr ? entry(hostWindow) : 0;
}

uint32_t ptDigiExtTickValue() noexcept
{
    const auto* s = ptHostServices();
    if (s == nullptr || s->digiExtEntry == nullptr)
        return 0;
    auto entry =
        reinterpret_cast<DigiExtGetTickValueProc>(s->digiExtEntry(DigiExtOrdinal::kGetTickValue));
    return entry != nullptr ? entry() : 0;
}

void ptRecord(const char* format, ...)
{
    const auto* s = ptHostServices();
    if (s == nullptr || s->record == nullptr)
        return;
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    // Text beyond 511 characters has been cut, and is still terminated.
    s->record(s->recordContext, text);
}

namespace
{
std::atomic<uintptr_t> plugInModule{0};
} // namespace

uintptr_t ptPlugInModule() noexcept
{
    return plugInModule.load();
}

void ptSetPlugInModule(uintptr_t module) noexcept
{
    plugInModule.store(module);
}
