// Engine F's preset file reader: any bytes as a program file (".mdp" in a factory demo
// folder) and as a multi file, each read for its header and loaded through a chunk handler
// that takes the whole payload; and as a preferred-preset file.

#include "engines/meridan/plugin/VelmoraPreferedPresetManager.h"
#include "engines/meridan/plugin/VelmoraPreset.h"
#include "tests/fuzz/FuzzScratchFile.h"

#include <cstdio>
#include <string>

namespace
{
class Owner final : public meridan::VelmoraPresetManagerInterface
{
public:
    void presetAttributesChanged(meridan::VelmoraPreset*) override {}
    void presetNameChanged(meridan::VelmoraPreset*) override {}
    void presetCode8(meridan::VelmoraPreset*) override {}
    void presetLoaded(meridan::VelmoraPreset*) override {}
    void presetModifiedChanged(meridan::VelmoraPreset*) override {}
    bool isMultiValued(const juce::String& key) const override { return key == "Characteristics"; }
    bool getKeyFlag3(const juce::String&) const override { return true; }
};

class ReadAll final : public meridan::VelmoraPresetChunkInterface
{
public:
    void read(juce::InputStream& input) override
    {
        juce::MemoryBlock block;
        input.readIntoMemoryBlock(block);
        bytes += block.getSize();
    }
    void write(juce::OutputStream&) override {}
    size_t bytes = 0;
};

const juce::File& scratchFolder()
{
    static const juce::File folder = []
    {
        const juce::File f(juce::String(fuzzScratchPath("meridan-preset")) + "-tree");
        f.getChildFile("Lib/Factory/Demo/Leads").createDirectory();
        return f;
    }();
    return folder;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The readers name every damaged file on the standard output: not for each input.
    if (std::freopen("/dev/null", "w", stdout) == nullptr)
        return 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Owner owner;
    const auto file = scratchFolder().getChildFile("Lib/Factory/Demo/Leads/x.mdp");
    if (!writeFuzzScratch(file.getFullPathName().toStdString(), data, size))
        return 0;
    for (const char* tag : {"MeridanProgram", "MeridanMulti"})
    {
        meridan::VelmoraPreset preset(tag, &owner, file);
        ReadAll handler;
        preset.load(&handler);
        preset.setAttribute("Characteristics", "Dark", true);
        preset.makeDemoPreset();
        (void)preset.readHeader();
    }
    meridan::VelmoraPreferedPresetManager preferred(file);
    (void)preferred.getPreferred();
    return 0;
}
