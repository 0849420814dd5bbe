/*
 * Gives an engine test its installation: the constructor passes one registry key to both the base
 * store and the session paths, so both look up the same place. The helpers then lay out presets
 * and the dialog library on disk, while bankRecord only builds bytes in memory.
 */
#include "tests/engine_framework/FrameworkTestStore.h"

FrameworkTestStore::FrameworkTestStore(bool installed)
    : PrivateTestStore("Dovrel3", registryKey, installed)
    , sessionPaths("Velmora:Wavorium:Dovrel3", "DOVREL")
{
    sessionPaths.setRegistryKey(registryKey, notInstalledMessage);
    sessionPaths.setBankFileType(".dovbank", "Dovrel Preset File (*.dovbank)|*.dovbank||");
}

void FrameworkTestStore::addPreset(int b, int s, int p, const std::string& name,
                                   const std::string& parameters) const
{
    addPresetName(b, s, p, name);
    if (!parameters.empty())
        addPresetParameters(b, s, p, parameters);
}

bool FrameworkTestStore::installDialogLibrary() const
{
    // The first candidate that exists decides the result, so a failed copy returns false without
    // trying the staged one.
    for (auto candidate : {buildFolder().getChildFile("lib/VelWvrm.dll"),
                           stagedInstallFolder().getChildFile("VelWvrm.dll")})
        if (candidate.existsAsFile())
            return candidate.copyFileTo(installFolder().getChildFile("VelWvrm.dll"));
    return false;
}

std::vector<uint8_t> bankRecord(const std::string& tag, const std::string& payload)
{
    std::vector<uint8_t> bytes(tag.begin(), tag.end());
    // High byte first: 300 bytes is 0x012C and gives 0x01, 0x2C. Two bytes hold lengths up to
    // 65,535.
    bytes.push_back(static_cast<uint8_t>(payload.size() >> 8));
    bytes.push_back(static_cast<uint8_t>(payload.size() & 0xFF));
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}
