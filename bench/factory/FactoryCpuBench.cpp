// The CPU use of every factory preset through the player's VST 2 build "Wavorium.dll": for
// each preset of the staged databases the player starts on it (its preferences name it) and
// holds the sixteen-note chord, one second of audio per iteration; "cpu_per_audio_second" is
// CPU seconds per second of sound, "rms" shows that the preset sounds. The factory lists keep
// each preset's class as its "cpu" line (the player's CPU column): 1 up to 1% of one core,
// and one more for each doubling (2 up to 2%, 3 up to 4% ... 6 up to 32%). Run with
//   factory_cpu_bench --benchmark_format=csv
// on an otherwise idle machine.

#include "bench/support/PluginBenchSupport.h"

namespace
{
using namespace plugin_bench;

// Every engine's library; no first preset: each benchmark names its own.
constexpr StagedEngine kLibraries[] = {
    {"solvane.dll", 0, "", "Solvane", "solvane"},
    {"hl70.dll", 1, "", "Hl70", "Hl70"},
    {"bxm.dll", 2, "", "Brex2", "Brex2"},
    {nullptr, 4, "", "DovrelQX", "DovrelQX", ""},
    {nullptr, 5, "", "Dovrel3", "Dovrel3", ""},
    {"meridan6.dll", 6, "", "Meridan-6", "Meridan-6", ""},
};

// One private installation with every engine, database and store, staged once.
void stageEveryLibrary()
{
    static ScopedTestEnvironment env;
    static const bool staged = []
    {
        const auto install = makePlayerInstall(env);
        for (const auto& library : kLibraries)
            stageEngine(install, library);
        return true;
    }();
    (void)staged;
}

void BM_FactoryPreset(benchmark::State& state, const juce::String& ids)
{
    stageEveryLibrary();
    startPlayerOn(ids.toRawUTF8());
    wavoriumSixteenNotes(state, stagedWavoriumDll());
}

// One benchmark per preset of the staged databases, named by its identity and its name.
const bool registered = []
{
    for (const auto& library : kLibraries)
    {
        const auto list = PlayerDataStream::readFile(
            stagedFolder()
                .getChildFile("database")
                .getChildFile(juce::String(library.database) + ".wvdtb"));
        if (list == nullptr)
            continue;
        for (auto* preset : list->getChildWithTagNameIterator("Preset"))
        {
            auto* id = preset->getChildByName("PresetId");
            if (id == nullptr)
                continue;
            const auto ids = id->getStringAttribute("ids");
            juce::String name;
            for (auto* a : preset->getChildWithTagNameIterator("PresetAttributes"))
                if (a->hasAttribute("preset_name"))
                    name = a->getStringAttribute("preset_name");
            benchmark::RegisterBenchmark(("BM_FactoryPreset/" + ids + "/" + name).toRawUTF8(),
                                         BM_FactoryPreset, ids)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(2);
        }
    }
    return true;
}();
} // namespace
