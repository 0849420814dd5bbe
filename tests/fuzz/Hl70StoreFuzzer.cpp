// Engine C's store readers: any bytes as its controller map ("save/controlMidi", with the
// tuning lines), its "Parametres" and its patch files "Patch1" and "Patch8", read by an Hl70
// instance as it is built and as it selects the preset. The input holds the four files one
// after the other, separated by the byte 0xFF.

#include "engines/hl70/plugin/Hl70.h"
#include "platform/Registry.h"
#include "tests/fuzz/FuzzScratchFile.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace
{
// The core's place is taken by one that does nothing: the readers are under test.
class SilentCore final : public hl70::Hl70CoreLink
{
public:
    int prepare(const hl70::Hl70CommandRecord&) override { return 0; }
    void release() noexcept override {}
    int command(int, hl70::Hl70CommandRecord&) noexcept override { return 0; }
    int connectModulation(int, int, int) noexcept override { return 0; }
    void disconnectModulation(int, int, int) noexcept override {}
    int processReplacing(int& frames, float* const*, int, int& more) noexcept override
    {
        frames = 0;
        more = 0;
        return 0;
    }
    int processAccumulating(int& frames, float* const*, int, int& more) noexcept override
    {
        frames = 0;
        more = 0;
        return 0;
    }
    void resetVoices() noexcept override {}
};

const std::filesystem::path& storeFolder()
{
    static const std::filesystem::path folder = []
    {
        const auto root = std::filesystem::path(fuzzScratchPath("hl70")).concat("-store");
        std::filesystem::create_directories(root / "save" / "P0" / "B0" / "I0");
        setenv("VELMORA_REGISTRY", (root / "registry.xml").c_str(), 1);
        setenv("VELMORA_NONINTERACTIVE", "1", 1);
        // A damaged map is reported on the standard output; libFuzzer reports on the error.
        if (std::freopen("/dev/null", "w", stdout) == nullptr)
            std::abort();
        Registry::writeString(RegistryHive::LocalMachine, hl70::Hl70::kStore.registryKey,
                              "installdir", root.string() + "/");
        return root;
    }();
    return folder;
}

void writeFile(const std::filesystem::path& path, const uint8_t* data, size_t size)
{
    writeFuzzScratch(path.string(), data, size);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto& root = storeFolder();
    const auto preset = root / "save" / "P0" / "B0" / "I0";
    const std::filesystem::path files[4] = {root / "save" / "controlMidi", preset / "Parametres",
                                            preset / "Patch1", preset / "Patch8"};
    size_t start = 0;
    for (int f = 0; f < 4; ++f)
    {
        size_t end = start;
        while (end < size && data[end] != 0xFF)
            ++end;
        writeFile(files[f], data + start, end - start);
        start = end < size ? end + 1 : end;
    }
    static const uint8_t names[] = "Fuzz FACTORY\n";
    writeFile(root / "save" / "P0" / "NomPreset", names, sizeof names - 1);
    writeFile(root / "save" / "P0" / "B0" / "NomBanque", names, 5);
    writeFile(preset / "NomInstrument", names, 5);
    std::filesystem::remove(root / "kzwt.dat");

    auto engine = std::make_unique<hl70::Hl70>(nullptr, std::make_unique<SilentCore>());
    engine->selectPreset(0, 0, 0);
    engine->getDisplayText(0);
    engine.reset();
    // A damaged map is copied aside; the copies would pile up over the run.
    for (const auto& entry : std::filesystem::directory_iterator(root / "save"))
        if (entry.path().filename().string().rfind("controlMidi.damaged-", 0) == 0)
            std::filesystem::remove(entry.path());
    return 0;
}
