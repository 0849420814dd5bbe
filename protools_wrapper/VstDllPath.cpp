/*
 * Builds the path of the VST build from a registry value and hands it out as a heap object the
 * caller must delete.
 */
#include "protools_wrapper/VstDllPath.h"

#include "platform/Registry.h"
#include "platform/protools/ProToolsTypes.h"

#include <cstring>
#include <filesystem>
#include <memory>

bool joinVstDllPath(const std::string& installDir, VstDllPath& out)
{
    // The value and its terminating zero must fit the registry's read buffer.
    if (installDir.empty() || installDir.size() + 1 > kInstallDirBufferBytes)
        return false;
    // The limits differ: a folder of 300 bytes passes the first check, but the joined path may
    // have at most 259 bytes plus its zero. On refusal out stays untouched.
    const std::string joined = (std::filesystem::path(installDir) / "Wavorium.dll").string();
    if (joined.size() + 1 > VstDllPath::kBytes)
        return false;
    std::memcpy(out.path, joined.c_str(), joined.size() + 1);
    return true;
}

VstDllPath* GetVstDllPath()
{
    const auto installDir = Registry::readString(RegistryHive::LocalMachine,
                                                 "Software\\Velmora\\Wavorium", "installdir");
    if (!installDir)
        throw CDAEError(PTError::kPlugInNotFound);
    auto path = std::make_unique<VstDllPath>();
    if (!joinVstDllPath(*installDir, *path))
        throw CDAEError(PTError::kPlugInNotFound);
    return path.release();
}
