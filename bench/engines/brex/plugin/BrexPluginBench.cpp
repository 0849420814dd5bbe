// Engine B against amsynth in one run: 16 held notes of engine B's first factory preset
// through its engine file "bxm.dll" (as the player loads and drives it, 44-sample calls) and
// through the player's VST 2 plug-in build "Wavorium.dll", and 16 held notes of amsynth's VST 2
// plug-in; both plug-ins through the project's host code (tools/vsthost, 512-sample blocks). Each
// iteration renders one second of audio; "cpu_per_audio_second" is CPU seconds per second of sound,
// "rms" shows whether the notes sound.

#include "bench/support/PluginBenchSupport.h"
#include "platform/Registry.h"
#include "player/PlayerDataStream.h"
#include "player/PlayerFiles.h"

namespace
{
using namespace plugin_bench;

// A private registry and installation: the player's key, engine B's file and player
// database in "database", its store (a copy of the tree's factory library), and the player's
// preferences starting on engine B's first factory preset.
ScopedTestEnvironment& environment()
{
    static ScopedTestEnvironment env;
    static const bool staged = []
    {
        const auto install = env.makeInstallFolder();
        Registry::writeString(RegistryHive::LocalMachine, "SOFTWARE\\Velmora\\Wavorium",
                              "installdir", install.getFullPathName().toStdString() + "/");
        const juce::File stage(WAVORIUM_STAGE_DIR);
        stage.getChildFile("database/bxm.dll").copyFileTo(install.getChildFile("database/bxm.dll"));
        stage.getChildFile("database/2.wvdtb").copyFileTo(PlayerFiles::presetDatabaseFile(2));
        juce::XmlElement prefs("WavoriumPreferences");
        prefs.createNewChildElement("lastpreset")->setAttribute("presetid", "BXF0_0");
        prefs.setAttribute("tune", 0.5);
        PlayerDataStream::writeFile(PlayerFiles::pluginPrefsFile(), prefs);
        const auto store = install.getChildFile("Brex2");
        juce::File(WAVORIUM_FACTORY_DIR)
            .getChildFile("brex2/save")
            .copyDirectoryTo(store.getChildFile("save"));
        Registry::writeString(RegistryHive::LocalMachine, "SOFTWARE\\Velmora\\Wavorium\\Brex2",
                              "installdir", store.getFullPathName().toStdString() + "/");
        return true;
    }();
    (void)staged;
    return env;
}

void BM_BrexSixteenNotes(benchmark::State& state)
{
    environment();
    engineFileSixteenNotes(state, WAVORIUM_BXM_ENGINE);
}
BENCHMARK(BM_BrexSixteenNotes)->Unit(benchmark::kMillisecond);

// The same notes through the VST 2 plug-in build of the player, hosted like amsynth below.
void BM_WavoriumEngineBSixteenNotes(benchmark::State& state)
{
    environment();
    wavoriumSixteenNotes(state, juce::File(WAVORIUM_STAGE_DIR).getChildFile("Wavorium.dll"));
}
BENCHMARK(BM_WavoriumEngineBSixteenNotes)->Unit(benchmark::kMillisecond);

void BM_AmsynthSixteenNotes(benchmark::State& state)
{
    amsynthSixteenNotes(state, environment());
}
BENCHMARK(BM_AmsynthSixteenNotes)->Unit(benchmark::kMillisecond);
} // namespace
