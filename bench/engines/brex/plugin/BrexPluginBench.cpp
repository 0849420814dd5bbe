// Engine B against amsynth in one run: 16 held notes of engine B's first factory preset
// through its engine file "bxm.dll" (as the player loads and drives it, 44-sample calls) and
// through the player's VST 2 plug-in build "Wavorium.dll", and 16 held notes of amsynth's VST 2
// plug-in; both plug-ins through the project's host code (tools/vsthost, 512-sample blocks). Each
// iteration renders one second of audio; "cpu_per_audio_second" is CPU seconds per second of sound,
// "rms" shows whether the notes sound.
//
// Until engine B's voices render, its figure is the cost of the plug-in layer and the core's
// silent blocks, and its rms is 0 (reported, not an error).

#include "engine_framework/IVelmoraPlugin.h"
#include "platform/Registry.h"
#include "player/PlayerDataStream.h"
#include "player/PlayerFiles.h"
#include "tests/support/TestEnvironment.h"
#include "tools/vsthost/VstPluginHost.h"

#include <benchmark/benchmark.h>

#include <dlfcn.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace
{
constexpr double kSampleRate = 44100.0;
constexpr int kCall = 44;
constexpr int kCallsPerSecond = 1002;
constexpr double kAudioSeconds = static_cast<double>(kCall) * kCallsPerSecond / kSampleRate;
constexpr int kNotes = 16;

int chordNote(int v)
{
    return 36 + (v * 7) % 48;
}

VstIntPtr quietHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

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

void report(benchmark::State& state, double sumSquares, double samples)
{
    state.counters["cpu_per_audio_second"] = benchmark::Counter(
        kAudioSeconds, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["rms"] = samples > 0.0 ? std::sqrt(sumSquares / samples) : 0.0;
}

void BM_BrexSixteenNotes(benchmark::State& state)
{
    environment();
    void* library = dlopen(WAVORIUM_BXM_ENGINE, RTLD_NOW | RTLD_LOCAL);
    auto* entry = library != nullptr
                      ? reinterpret_cast<MainPluginEntry>(dlsym(library, "main_plugin"))
                      : nullptr;
    IVelmoraPlugin* engine = entry != nullptr ? entry(&quietHost) : nullptr;
    if (engine == nullptr)
    {
        state.SkipWithError("bxm.dll could not be loaded");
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
BENCHMARK(BM_BrexSixteenNotes)->Unit(benchmark::kMillisecond);

// The same notes through the VST 2 plug-in build of the player, hosted like amsynth below.
void BM_WavoriumEngineBSixteenNotes(benchmark::State& state)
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
    host->render(512); // the player switches to engine B's preset
    host->render(512);
    for (int v = 0; v < kNotes; ++v)
        host->noteOn(chordNote(v), 100);
    double sum = 0.0, count = 0.0;
    for (auto _ : state)
    {
        const auto out = host->renderSamples(static_cast<int64_t>(kCall) * kCallsPerSecond);
        for (const float s : out[0])
            sum += static_cast<double>(s) * s;
        count += static_cast<double>(out[0].size());
        benchmark::ClobberMemory();
    }
    report(state, sum, count);
    host->stop();
}
BENCHMARK(BM_WavoriumEngineBSixteenNotes)->Unit(benchmark::kMillisecond);

void BM_AmsynthSixteenNotes(benchmark::State& state)
{
    const juce::File plugin("/usr/lib/vst/amsynth_vst.so");
    // amsynth keeps its settings and banks under the XDG folders: a private home for them.
    const auto home = environment().makeInstallFolder("amsynth-home");
    for (const char* variable : {"XDG_DATA_HOME", "XDG_CONFIG_HOME"})
        setenv(variable, home.getFullPathName().toRawUTF8(), 1);
    juce::String error;
    VstHostSettings settings;
    settings.sampleRate = kSampleRate;
    auto host = plugin.existsAsFile() ? VstPluginHost::load(plugin, error, settings) : nullptr;
    if (host == nullptr)
    {
        state.SkipWithError("amsynth's VST 2 plug-in is not installed");
        return;
    }
    host->start();
    for (int v = 0; v < kNotes; ++v)
        host->noteOn(chordNote(v), 100);
    double sum = 0.0, count = 0.0;
    for (auto _ : state)
    {
        const auto out = host->renderSamples(static_cast<int64_t>(kCall) * kCallsPerSecond);
        for (const float s : out[0])
            sum += static_cast<double>(s) * s;
        count += static_cast<double>(out[0].size());
        benchmark::ClobberMemory();
    }
    report(state, sum, count);
    host->stop();
}
BENCHMARK(BM_AmsynthSixteenNotes)->Unit(benchmark::kMillisecond);
} // namespace
