// Engine C against amsynth in one run: 16 held notes of engine C's first factory preset
// ("Warm-Pad", 16 notes, chorus on) through the player's VST 2 plug-in build "Wavorium.dll"
// over the engine file "hl70.dll", and 16 held notes of amsynth's VST 2 plug-in; both
// plug-ins through the project's host code (tools/vsthost, 512-sample blocks).

#include "bench/support/PluginBenchSupport.h"
#include "platform/Registry.h"
#include "player/PlayerDataStream.h"
#include "player/PlayerFiles.h"

namespace
{
using namespace plugin_bench;

// A private registry and installation: the player's key, engine C's file and player database
// in "database", its store (the staged factory library) under the key "Hl70", and the
// player's preferences starting on engine C's first factory preset.
ScopedTestEnvironment& environment()
{
    static ScopedTestEnvironment env;
    static const bool staged = []
    {
        const auto install = env.makeInstallFolder();
        Registry::writeString(RegistryHive::LocalMachine, "SOFTWARE\\Velmora\\Wavorium",
                              "installdir", install.getFullPathName().toStdString() + "/");
        const juce::File stage(WAVORIUM_STAGE_DIR);
        stage.getChildFile("database/hl70.dll")
            .copyFileTo(install.getChildFile("database/hl70.dll"));
        stage.getChildFile("database/1.wvdtb").copyFileTo(PlayerFiles::presetDatabaseFile(1));
        juce::XmlElement prefs("WavoriumPreferences");
        prefs.createNewChildElement("lastpreset")->setAttribute("presetid", "HLF0_0");
        prefs.setAttribute("tune", 0.5);
        PlayerDataStream::writeFile(PlayerFiles::pluginPrefsFile(), prefs);
        const auto store = install.getChildFile("Hl70");
        stage.getChildFile("Hl70/save").copyDirectoryTo(store.getChildFile("save"));
        Registry::writeString(RegistryHive::LocalMachine, "SOFTWARE\\Velmora\\Wavorium\\Hl70",
                              "installdir", store.getFullPathName().toStdString() + "/");
        return true;
    }();
    (void)staged;
    return env;
}

void BM_WavoriumEngineCSixteenNotes(benchmark::State& state)
{
    environment();
    juce::String error;
    VstHostSettings settings;
    settings.sampleRate = kSampleRate;
    auto host = VstPluginHost::load(juce::File(WAVORIUM_STAGE_DIR).getChildFile("Wavorium.dll"),
                                    error, settings);
    if (host == nullptr)
    {
        state.SkipWithError("Wavorium.dll could not be loaded");
        return;
    }
    host->start();
    host->render(512); // the player switches to engine C's preset
    host->render(512);
    playHeldChord(state, *host);
    host->stop();
}
BENCHMARK(BM_WavoriumEngineCSixteenNotes)->Unit(benchmark::kMillisecond);

void BM_AmsynthSixteenNotes(benchmark::State& state)
{
    amsynthSixteenNotes(state, environment());
}
BENCHMARK(BM_AmsynthSixteenNotes)->Unit(benchmark::kMillisecond);
} // namespace
