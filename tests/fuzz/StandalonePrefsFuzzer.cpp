// The standalone program's device settings ("standalone.prefs"): any bytes as the file, read
// as the program reads it at start-up. What it hands the device manager must read back as
// the numbers the device manager takes from it.

#include "platform/CheckedXml.h"
#include "player/standalone/StandalonePreferences.h"
#include "tests/fuzz/FuzzScratchFile.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const juce::File file = []
    {
        setenv("VELMORA_NONINTERACTIVE", "1", 1);
        // A damaged file is reported on the standard output; libFuzzer reports on the error.
        if (std::freopen("/dev/null", "w", stdout) == nullptr)
            std::abort();
        return juce::File(juce::String(fuzzScratchPath("standalone")) + ".prefs");
    }();
    if (!writeFuzzScratch(file.getFullPathName().toStdString(), data, size))
        return 0;
    if (const auto state = StandalonePreferences::readDeviceState(file))
        if (!CheckedXml::numberAttribute(*state, "audioDeviceRate", 0.0))
            __builtin_trap(); // a rate the device manager's reader would overflow on
    // A damaged file is moved aside; the copies would pile up over the run.
    for (const auto& kept : file.getParentDirectory().findChildFiles(
             juce::File::findFiles, false, file.getFileName() + ".damaged-*"))
        kept.deleteFile();
    return 0;
}
