// The stores of engines A, B and E through their plug-in classes: the first byte picks the
// engine, the other bytes hold its controller map ("save/controlMidi"), the first preset's
// "Parametres" and a host chunk, one after the other, separated by the byte 0xFF. An
// instance is built over the store (reading the map and loading the first preset, which
// falls back to the second, whole one when the first is damaged), takes the chunk, and
// answers for its display texts and its own chunk.

#include "engine_framework/SessionPaths.h"
#include "engines/brex/plugin/CBrex.h"
#include "engines/dovrel/plugin/Dovrel.h"
#include "engines/dovrel/plugin/dovrelLib.h"
#include "engines/solvane/plugin/Solvane.h"
#include "platform/Registry.h"
#include "tests/fuzz/FuzzScratchFile.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{
VstIntPtr plainHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

void writeFile(const std::filesystem::path& path, const uint8_t* data, size_t size)
{
    writeFuzzScratch(path.string(), data, size);
}

void writeText(const std::filesystem::path& path, const std::string& text)
{
    writeFile(path, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

struct Store
{
    std::filesystem::path root;
    std::string registryKey;
};

const SessionPaths& dovrelPaths()
{
    static const auto paths = dovrel::makeDovrelSessionPaths(dovrel::DovrelModel::model3);
    return *paths;
}

// One store folder per engine, with a second preset whose text is whole.
const Store& storeOf(int engine)
{
    static const std::vector<Store> stores = []
    {
        const auto root = std::filesystem::path(fuzzScratchPath("engines")).concat("-stores");
        setenv("VELMORA_REGISTRY", (root / "registry.xml").c_str(), 1);
        setenv("VELMORA_NONINTERACTIVE", "1", 1);
        // The readers report damage on the standard output; libFuzzer reports on the error.
        if (std::freopen("/dev/null", "w", stdout) == nullptr)
            std::abort();
        std::vector<Store> made{{root / "A", solvane::Solvane::kStore.registryKey},
                                {root / "B", brex::CBrex::kStore.registryKey},
                                {root / "E", dovrelPaths().getRegistryKey()}};
        for (const auto& store : made)
        {
            const auto subBank = store.root / "save" / "P0" / "B0";
            std::filesystem::create_directories(subBank / "I0");
            std::filesystem::create_directories(subBank / "I1");
            writeText(store.root / "save" / "P0" / "NomPreset", "Fuzz FACTORY\n");
            writeText(subBank / "NomBanque", "Fuzz\n");
            writeText(subBank / "I0" / "NomInstrument", "First\n");
            writeText(subBank / "I1" / "NomInstrument", "Second\n");
            writeText(subBank / "I1" / "Parametres", "Nom Second\nVOLUME_GENERAL 0.75\n");
            Registry::writeString(RegistryHive::LocalMachine, store.registryKey, "installdir",
                                  store.root.string() + "/");
        }
        return made;
    }();
    return stores[static_cast<size_t>(engine)];
}

template <typename Engine>
void exercise(Engine& engine, const uint8_t* chunk, size_t chunkSize)
{
    std::vector<uint8_t> bytes(chunk, chunk + chunkSize);
    engine.setChunk(bytes.data(), static_cast<VstInt32>(bytes.size()), false);
    for (int p = 0; p < engine.getNumParams(); p += 7)
        engine.getParameterDisplay(p);
    void* own = nullptr;
    engine.getChunk(&own, false);
}

void removeKeptCopies(const std::filesystem::path& folder)
{
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.path().filename().string().find(".damaged-") != std::string::npos)
            std::filesystem::remove(entry.path());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const int engine = data[0] % 3;
    const auto& store = storeOf(engine);
    const auto save = store.root / "save";
    const std::filesystem::path files[2] = {save / "controlMidi",
                                            save / "P0" / "B0" / "I0" / "Parametres"};
    size_t start = 1;
    for (const auto& file : files)
    {
        size_t end = start;
        while (end < size && data[end] != 0xFF)
            ++end;
        writeFile(file, data + start, end - start);
        start = end < size ? end + 1 : end;
    }
    const uint8_t* chunk = data + start;
    const size_t chunkSize = size - start;
    // The bank file is built again from the folders each time.
    for (const auto& entry : std::filesystem::directory_iterator(store.root))
        if (entry.is_regular_file() && entry.path().extension() == ".dat")
            std::filesystem::remove(entry.path());

    if (engine == 0)
    {
        auto a = std::make_unique<solvane::Solvane>(&plainHost);
        a->selectPreset(0, 0, 0);
        exercise(*a, chunk, chunkSize);
    }
    else if (engine == 1)
    {
        auto b = std::make_unique<brex::CBrex>(&plainHost);
        b->selectPreset(0, 0, 0);
        exercise(*b, chunk, chunkSize);
    }
    else
    {
        auto e = std::make_unique<dovrel::Dovrel>(&plainHost, &dovrelPaths());
        e->selectPresetByIndex(0, 0, 0);
        exercise(*e, chunk, chunkSize);
    }
    removeKeptCopies(save);
    return 0;
}
