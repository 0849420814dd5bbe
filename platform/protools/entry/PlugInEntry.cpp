// The exports a Pro Tools host looks for in a plug-in file built on the library. Compiled
// into each plug-in file (a static library would drop these unreferenced symbols).

#include "platform/protools/PlugInEntry.h"

#define PT_EXPORT extern "C" __attribute__((visibility("default")))

// Host user-interface thread.
PT_EXPORT CEffectGroup* NewPlugIn()
{
    try
    {
        return NewWrapperGroup();
    }
    catch (...)
    {
        return nullptr;
    }
}

// Host user-interface thread, before NewPlugIn; services stay valid until WinPlugInClose.
PT_EXPORT int32_t WinPlugInOpen(uintptr_t module, const PTHostServices* services)
{
    ptSetPlugInModule(module);
    ptSetHostServices(services);
    ptRecord("WinPlugInOpen");
    return PTError::kNone;
}

// Host user-interface thread, after the group and its processes are gone.
PT_EXPORT void WinPlugInClose()
{
    ptRecord("WinPlugInClose");
    ptSetHostServices(nullptr);
    ptSetPlugInModule(0);
}

// Any host thread.
PT_EXPORT void* _PI_GetRoutineDescriptor(int32_t selector)
{
    switch (selector)
    {
    case PTRoutine::kNewPlugIn:
        return reinterpret_cast<void*>(&NewPlugIn);
    case PTRoutine::kWinPlugInOpen:
        return reinterpret_cast<void*>(&WinPlugInOpen);
    case PTRoutine::kWinPlugInClose:
        return reinterpret_cast<void*>(&WinPlugInClose);
    default:
        return nullptr;
    }
}
