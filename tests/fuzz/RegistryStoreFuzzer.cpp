// The registry store: any bytes as the store file, read for values of both hives, then a
// value written into it, which must read back whatever the file held before. A damaged
// store is kept aside by the write; the kept files are removed after each input.

#include "platform/Registry.h"
#include "tests/fuzz/FuzzScratchFile.h"

#include <juce_core/juce_core.h>

#include <cstdio>
#include <cstdlib>

namespace
{
const juce::File& storeFile()
{
    static const juce::File file = []
    {
        const juce::File folder(juce::String(fuzzScratchPath("registry")) + "-store");
        folder.createDirectory();
        const auto f = folder.getChildFile("registry.xml");
        setenv("VELMORA_REGISTRY", f.getFullPathName().toRawUTF8(), 1);
        setenv("VELMORA_NONINTERACTIVE", "1", 1);
        // Refusals are reported on the standard output; libFuzzer reports on the error.
        if (std::freopen("/dev/null", "w", stdout) == nullptr)
            std::abort();
        return f;
    }();
    return file;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto& file = storeFile();
    if (!writeFuzzScratch(file.getFullPathName().toStdString(), data, size))
        return 0;
    const std::string key = "SOFTWARE\\Velmora\\Wavorium";
    Registry::readString(RegistryHive::LocalMachine, key, "installdir");
    Registry::readString(RegistryHive::CurrentUser, key + "\\Dovrel3", "installdir");
    if (!Registry::writeString(RegistryHive::LocalMachine, key, "fuzz", "value"))
        std::abort();
    if (Registry::readString(RegistryHive::LocalMachine, key, "fuzz") !=
        std::optional<std::string>("value"))
        std::abort();
    for (const auto& kept : file.getParentDirectory().findChildFiles(
             juce::File::findFiles, false, file.getFileName() + ".damaged-*"))
        kept.deleteFile();
    return 0;
}
