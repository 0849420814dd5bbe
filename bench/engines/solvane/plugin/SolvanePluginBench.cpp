// Engine A against amsynth in one run: 16 held notes of engine A's first factory preset (a
// plain 16-voice sound with chorus and delay) through its engine file "solvane.dll" (as the
// player loads and drives it, 44-sample calls) and through the player's VST 2 plug-in build
// "Wavorium.dll", and 16 held notes of amsynth's VST 2 plug-in; both plug-ins through the
// project's host code (tools/vsthost, 512-sample blocks).

#include "bench/support/PluginBenchSupport.h"
#include "engine_framework/IVelmoraPlugin.h"
#include "platform/Registry.h"
#include "player/PlayerDataStream.h"
#include "player/PlayerFiles.h"

#include <dlfcn.h>

#include <vector>

namespace
{
using namespace plugin_bench;

VstIntPtr quietHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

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
    void* library = dlopen(WAVORIUM_SOLVANE_ENGINE, RTLD_NOW | RTLD_LOCAL);
    auto* entry = library != nullptr
                      ? reinterpret_cast<MainPluginEntry>(dlsym(library, "main_plugin"))
                      : nullptr;
    IVelmoraPlugin* engine = entry != nullptr ? entry(&quietHost) : nullptr;
    if (engine == nullptr)
    {
        state.SkipWithError("solvane.dll could not be loaded");
        return;
    }
    engine->setSampleRate(static_cast<float>(kSampleRate));
    engine->selectPreset(0, 0, 0); // the first factory preset: a plain 16-voice sound
    std::vector<VstMidiEvent> notes(kNotes);
    std::vector<uint8_t> storage(sizeof(VstEvents) + kNotes * sizeof(VstEvent*));
    auto* list = reinterpret_cast<VstEvents*>(storage.data());
    list->numEvents = kNotes;
    for (int v = 0; v < kNotes; ++v)
    {
        auto& e = notes[static_cast<size_t>(v)];
        e.type = kVstMidiType;
        e.byteSize = sizeof e;
        e.midiData[0] = static_cast<char>(0x90);
        e.midiData[1] = static_cast<char>(chordNote(v));
        e.midiData[2] = 100;
        list->events[v] = reinterpret_cast<VstEvent*>(&e);
    }
    engine->dispatcher(effProcessEvents, 0, 0, list, 0.0f);
    std::vector<float> left(kCall), right(kCall);
    float* outputs[2] = {left.data(), right.data()};
    double sum = 0.0, count = 0.0;
    for (auto _ : state)
    {
        for (int c = 0; c < kCallsPerSecond; ++c)
        {
            engine->processReplacing(nullptr, outputs, kCall);
            for (int i = 0; i < kCall; ++i)
                sum += static_cast<double>(left[static_cast<size_t>(i)]) *
                       left[static_cast<size_t>(i)];
            count += kCall;
        }
        benchmark::ClobberMemory();
    }
    report(state, sum, count);
    engine->dispatcher(effClose, 0, 0, nullptr, 0.0f);
}
BENCHMARK(BM_SolvaneSixteenNotes)->Unit(benchmark::kMillisecond);

// The same notes through the VST 2 plug-in build of the player, hosted like amsynth below.
void BM_WavoriumEngineASixteenNotes(benchmark::State& state)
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
    host->render(512); // the player switches to engine A's preset
    host->render(512);
    playHeldChord(state, *host);
    host->stop();
}
BENCHMARK(BM_WavoriumEngineASixteenNotes)->Unit(benchmark::kMillisecond);

void BM_AmsynthSixteenNotes(benchmark::State& state)
{
    amsynthSixteenNotes(state, environment());
}
BENCHMARK(BM_AmsynthSixteenNotes)->Unit(benchmark::kMillisecond);
} // namespace
