// Engine A against amsynth in one run: 16 held notes of engine A's first factory preset (a
// plain 16-voice sound with chorus and delay) through its engine file "solvane.dll" (as the
// player loads and drives it, 44-sample calls) and through the player's VST 2 plug-in build
// "Wavorium.dll", and 16 held notes of amsynth's VST 2 plug-in; both plug-ins through the
// project's host code (tools/vsthost, 512-sample blocks).

#include "bench/support/PluginBenchSupport.h"
#include "platform/Registry.h"
#include "player/PlayerDataStream.h"
#include "player/PlayerFiles.h"

namespace
{
using namespace plugin_bench;

// A private registry and installation: the player's key, engine A's file and player database
// in "database", its store (the staged factory library), and the player's preferences
// starting on engine A's first factory preset.
ScopedTestEnvironment& environment()
{
    static ScopedTestEnvironment env;
    static const bool staged = []
    {
        const auto install = env.makeInstallFolder();
        Registry::writeString(RegistryHive::LocalMachine, "SOFTWARE\\Velmora\\Wavorium",
                              "installdir", install.getFullPathName().toStdString() + "/");
        const juce::File stage(WAVORIUM_STAGE_DIR);
        stage.getChildFile("database/solvane.dll")
            .copyFileTo(install.getChildFile("database/solvane.dll"));
        stage.getChildFile("database/0.wvdtb").copyFileTo(PlayerFiles::presetDatabaseFile(0));
        juce::XmlElement prefs("WavoriumPreferences");
        prefs.createNewChildElement("lastpreset")->setAttribute("presetid", "SVF0_0");
        prefs.setAttribute("tune", 0.5);
        PlayerDataStream::writeFile(PlayerFiles::pluginPrefsFile(), prefs);
        const auto store = install.getChildFile("Solvane");
        stage.getChildFile("Solvane/save").copyDirectoryTo(store.getChildFile("save"));
        Registry::writeString(RegistryHive::LocalMachine, "SOFTWARE\\Velmora\\Wavorium\\solvane",
                              "installdir", store.getFullPathName().toStdString() + "/");
        return true;
    }();
    (void)staged;
    return env;
}

void BM_SolvaneSixteenNotes(benchmark::State& state)
{
    environment();
    engineFileSixteenNotes(state, WAVORIUM_SOLVANE_ENGINE);
}
BENCHMARK(BM_SolvaneSixteenNotes)->Unit(benchmark::kMillisecond);

// The same notes through the VST 2 plug-in build of the player, hosted like amsynth below.
void BM_WavoriumEngineASixteenNotes(benchmark::State& state)
{
    environment();
    wavoriumSixteenNotes(state, juce::File(WAVORIUM_STAGE_DIR).getChildFile("Wavorium.dll"));
}
BENCHMARK(BM_WavoriumEngineASixteenNotes)->Unit(benchmark::kMillisecond);

void BM_AmsynthSixteenNotes(benchmark::State& state)
{
    amsynthSixteenNotes(state, environment());
}
BENCHMARK(BM_AmsynthSixteenNotes)->Unit(benchmark::kMillisecond);
} // namespace
