#pragma once

// Where the player's VST build lives: "installdir" of HKLM "Software\Velmora\Wavorium"
// joined with "Wavorium.dll", kept as 8-bit text in a buffer of 260 bytes. A value that does
// not fit its 1000-byte read buffer, or a joined path that does not fit the 260 bytes, is
// refused (-7055), never cut.

#include <cstddef>
#include <string>

struct VstDllPath
{
    static constexpr size_t kBytes = 260;
    char path[kBytes] = {};
};

// The registry's read buffer for "installdir".
constexpr size_t kInstallDirBufferBytes = 1000;

// installdir joined with "Wavorium.dll"; false when either does not fit its buffer.
bool joinVstDllPath(const std::string& installDir, VstDllPath& out);

// A new path object from the registry, or throws CDAEError -7055. Host user-interface
// thread.
VstDllPath* GetVstDllPath();
