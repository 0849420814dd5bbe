// Building an engine's bank tree: from the bank file (the normal start) against the rebuild
// from the numbered folders (a missing or damaged bank file), and reading one preset text.

#include "bench/engine_framework/FakeKeys.h"
#include "engine_framework/BankTree.h"
#include "engine_framework/CWinFileIO.h"
#include "engine_framework/PresetText.h"
#include "engine_framework/SessionPaths.h"
#include "platform/Registry.h"

#include <benchmark/benchmark.h>
#include <juce_core/juce_core.h>

#include <cstdlib>

namespace
{
constexpr const char* registryKey = "Software\\Velmora\\Wavorium\\DovrelBench";

// 4 banks x 4 sub-banks x 16 presets, each with a parameter text of 160 values.
class BenchStore
{
public:
    // Builds the whole store in a fresh temporary folder, which the destructor deletes again. The
    // registry variable is set before the first registry write, so that it already names the file
    // in this folder.
    BenchStore()
        : paths("Velmora:Wavorium:DovrelBench", "DOVREL")
    {
        root = juce::File::getSpecialLocation(juce::File::tempDirectory)
                   .getNonexistentChildFile("wavorium-bench", "", false);
        folder = root.getChildFile("store");
        folder.createDirectory();
        setenv("VELMORA_REGISTRY", root.getChildFile("registry.xml").getFullPathName().toRawUTF8(),
               1);
        setenv("VELMORA_NONINTERACTIVE", "1", 1);
        Registry::writeString(RegistryHive::LocalMachine, registryKey, "installdir",
                              folder.getFullPathName().toStdString());
        paths.setRegistryKey(registryKey, "not installed");

        // Two head lines and 160 keys, KEY_0 to KEY_159, all within the range FakeKeys recognises,
        // so each value line finds a parameter.
        std::string parameters = "Nom bench\n@ATTR type=Lead\n";
        for (int p = 0; p < 160; ++p)
            parameters += "KEY_" + std::to_string(p) + " 0.625\n";
        // Bank 1, sub-bank 2, preset 3 becomes save/P1/B2/I3, with its name in NomInstrument and
        // its values in Parametres. In all 4 x 4 x 16 = 256 presets are written.
        for (int b = 0; b < 4; ++b)
        {
            write("save/P" + juce::String(b) + "/NomPreset", "Bank" + std::to_string(b));
            for (int s = 0; s < 4; ++s)
            {
                const auto sub = "save/P" + juce::String(b) + "/B" + juce::String(s);
                write(sub + "/NomBanque", "Sub" + std::to_string(s));
                for (int p = 0; p < 16; ++p)
                {
                    const auto preset = sub + "/I" + juce::String(p);
                    write(preset + "/NomInstrument", "Preset" + std::to_string(p));
                    write(preset + "/Parametres", parameters);
                }
            }
        }
    }

    ~BenchStore() { root.deleteRecursively(); }

    // Creates the parent folders on the way, so callers can write the files in any order.
    void write(const juce::String& relative, const std::string& text)
    {
        auto file = folder.getChildFile(relative);
        file.getParentDirectory().createDirectory();
        file.replaceWithData(text.data(), text.size());
    }

    juce::File root, folder;
    SessionPaths paths;
};

// Built on first use and shared by the three benchmarks, so its set-up stays out of their timed
// loops as long as store() is called before the loop.
BenchStore& store()
{
    static BenchStore instance;
    return instance;
}
} // namespace

static void BM_BankTreeFromBankFile(benchmark::State& state)
{
    auto& s = store();
    {
        // This tree is built and destroyed before timing starts, so that the first timed iteration
        // already finds the bank file.
        BankTree first(&s.paths); // writes the bank file
    }
    for (auto _ : state)
    {
        // The tree lives inside the loop, so its destruction is timed along with its construction.
        BankTree tree(&s.paths);
        benchmark::DoNotOptimize(tree.getNumBanks());
    }
}
BENCHMARK(BM_BankTreeFromBankFile)->Unit(benchmark::kMillisecond);

static void BM_BankTreeRebuildFromFolders(benchmark::State& state)
{
    auto& s = store();
    const auto bankFile = s.folder.getChildFile("kzwt.dat");
    for (auto _ : state)
    {
        // Building the tree writes the bank file again, so it must go in each iteration, or later
        // ones would measure the normal start. The deletion is part of the measured time.
        bankFile.deleteFile();
        BankTree tree(&s.paths);
        benchmark::DoNotOptimize(tree.getNumBanks());
    }
}
BENCHMARK(BM_BankTreeRebuildFromFolders)->Unit(benchmark::kMillisecond);

static void BM_ReadPresetText(benchmark::State& state)
{
    auto& s = store();
    BankTree tree(&s.paths);
    FakeKeys keys;
    for (auto _ : state)
    {
        // Opening the file, setting up the values and closing are timed together with the parsing;
        // the tree is built once, outside the loop.
        auto file = tree.openParameterFile(1, 2, 3);
        PresetTextValues values(keys);
        benchmark::DoNotOptimize(PresetText::read(*file, values, nullptr));
        file->close();
    }
}
BENCHMARK(BM_ReadPresetText)->Unit(benchmark::kMicrosecond);
