#pragma once

// The exports of a Pro Tools plug-in file built on the library, and their forms as the host
// looks them up. entry/PlugInEntry.cpp defines them; it is compiled into each plug-in file,
// which supplies NewWrapperGroup, the group factory the library's NewPlugIn calls.
//
// Host user-interface thread: WinPlugInOpen first (module and services), then NewPlugIn
// (the caller owns the group), finally WinPlugInClose after the group is deleted.

#include "platform/protools/EffectGroup.h"
#include "platform/protools/HostServices.h"

// Supplied by the plug-in file: its group, or null when it cannot be made.
CEffectGroup* NewWrapperGroup();

using PTNewPlugInProc = CEffectGroup* (*)();
using PTWinPlugInOpenProc = int32_t (*)(uintptr_t module, const PTHostServices* services);
using PTWinPlugInCloseProc = void (*)();
using PTGetRoutineDescriptorProc = void* (*)(int32_t selector);

// Selectors of _PI_GetRoutineDescriptor.
namespace PTRoutine
{
constexpr int32_t kNewPlugIn = 1;
constexpr int32_t kWinPlugInOpen = 2;
constexpr int32_t kWinPlugInClose = 3;
} // namespace PTRoutine

// The plug-in file's module handle as WinPlugInOpen gave it (0 before).
uintptr_t ptPlugInModule() noexcept;
void ptSetPlugInModule(uintptr_t module) noexcept;
