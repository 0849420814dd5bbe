#pragma once

// What the benchmarks of plug-ins against amsynth share: 16 held notes of a chord, one second
// of audio per iteration in 44-sample host calls, the counters "cpu_per_audio_second" (CPU
// seconds per second of sound) and "rms" (whether the notes sound), and amsynth's VST 2
// plug-in through the project's host code (tools/vsthost) with a private home for its files.

#include "engine_framework/IVelmoraPlugin.h"
#include "platform/Registry.h"
#include "player/PlayerDataStream.h"
#include "player/PlayerFiles.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/VstEventList.h"
#include "tools/vsthost/VstPluginHost.h"

#include <benchmark/benchmark.h>

#include <dlfcn.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace plugin_bench
{
constexpr double kSampleRate = 44100.0;
constexpr int kCall = 44;
constexpr int kCallsPerSecond = 1002;
constexpr double kAudioSeconds = static_cast<double>(kCall) * kCallsPerSecond / kSampleRate;
constexpr int kNotes = 16;

inline int chordNote(int v)
{
    return 36 + (v * 7) % 48;
}

inline void report(benchmark::State& state, double sumSquares, double samples)
{
    state.counters["cpu_per_audio_second"] = benchmark::Counter(
        kAudioSeconds, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["rms"] = samples > 0.0 ? std::sqrt(sumSquares / samples) : 0.0;
}

// Plays the chord on a started host and renders one second per iteration.
inline void playHeldChord(benchmark::State& state, VstPluginHost& host)
{
    for (int v = 0; v < kNotes; ++v)
        host.noteOn(chordNote(v), 100);
    double sum = 0.0, count = 0.0;
    for (auto _ : state)
    {
        const auto out = host.renderSamples(static_cast<int64_t>(kCall) * kCallsPerSecond);
        for (const float s : out[0])
            sum += static_cast<double>(s) * s;
        count += static_cast<double>(out[0].size());
        benchmark::ClobberMemory();
    }
    report(state, sum, count);
}

// amsynth's plug-in, or null (the benchmark is skipped) when it is not installed.
inline std::unique_ptr<VstPluginHost> loadAmsynth(ScopedTestEnvironment& env)
{
    const juce::File plugin("/usr/lib/vst/amsynth_vst.so");
    if (!plugin.existsAsFile())
        return nullptr;
    // amsynth keeps its settings and banks under the XDG folders: a private home for them,
    // which leaves the player's installation key as it is.
    const auto home = env.root().getChildFile("amsynth-home");
    home.createDirectory();
    for (const char* variable : {"XDG_DATA_HOME", "XDG_CONFIG_HOME"})
        setenv(variable, home.getFullPathName().toRawUTF8(), 1);
    juce::String error;
    VstHostSettings settings;
    settings.sampleRate = kSampleRate;
    return VstPluginHost::load(plugin, error, settings);
}

inline void amsynthSixteenNotes(benchmark::State& state, ScopedTestEnvironment& env)
{
    auto host = loadAmsynth(env);
    if (host == nullptr)
    {
        state.SkipWithError("amsynth's VST 2 plug-in is not installed");
        return;
    }
    host->start();
    playHeldChord(state, *host);
    host->stop();
}

// A chord of the given number of notes held on an engine object that is ready to play, its
// output summed so the render cannot be optimised away.
inline void playHeldChordOnEngine(benchmark::State& state, IVelmoraPlugin& engine, int notes)
{
    VstEventList events;
    for (int v = 0; v < notes; ++v)
        events.add(0x90, chordNote(v), 100);
    engine.dispatcher(effProcessEvents, 0, 0, events.get(), 0.0f);
    std::vector<float> left(kCall), right(kCall);
    float* outputs[2] = {left.data(), right.data()};
    double sum = 0.0, count = 0.0;
    for (auto _ : state)
    {
        for (int c = 0; c < kCallsPerSecond; ++c)
        {
            engine.processReplacing(nullptr, outputs, kCall);
            for (const float s : left)
                sum += static_cast<double>(s) * s;
            count += kCall;
        }
        benchmark::ClobberMemory();
    }
    report(state, sum, count);
}

// The build's staged installation, or the one WAVORIUM_STAGE_DIR names in the environment: a
// copy of another build's installation, to compare two builds with the same bench binary.
inline juce::File stagedFolder()
{
    const auto named = stagedInstallFolder();
    return named != juce::File() ? named : juce::File(WAVORIUM_STAGE_DIR);
}

inline VstIntPtr quietHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

// The chord through an engine file as the player loads and drives it: main_plugin, the first
// preset of its store, 44-sample calls. The caller has staged the engine's store.
inline void engineFileSixteenNotes(benchmark::State& state, const char* engineFile)
{
    void* library = dlopen(engineFile, RTLD_NOW | RTLD_LOCAL);
    auto* entry = library != nullptr
                      ? reinterpret_cast<MainPluginEntry>(dlsym(library, "main_plugin"))
                      : nullptr;
    IVelmoraPlugin* engine = entry != nullptr ? entry(&quietHost) : nullptr;
    if (engine == nullptr)
    {
        state.SkipWithError("the engine file could not be loaded");
        return;
    }
    engine->setSampleRate(static_cast<float>(kSampleRate));
    engine->selectPreset(0, 0, 0);
    playHeldChordOnEngine(state, *engine, kNotes);
    engine->dispatcher(effClose, 0, 0, nullptr, 0.0f);
}

// The chord through the player's VST 2 build, whose preferences the caller has pointed at
// the engine's first preset; hosted as amsynth is.
inline void wavoriumSixteenNotes(benchmark::State& state, const juce::File& wavoriumDll)
{
    juce::String error;
    VstHostSettings settings;
    settings.sampleRate = kSampleRate;
    auto host = VstPluginHost::load(wavoriumDll, error, settings);
    if (host == nullptr)
    {
        state.SkipWithError("Wavorium.dll could not be loaded");
        return;
    }
    host->start();
    host->render(512); // the player switches to the preset's engine
    host->render(512);
    playHeldChord(state, *host);
    host->stop();
}

// What an engine's benchmark stages from the build's staged installation.
struct StagedEngine
{
    const char* engineFile;  // in "database", e.g. "bxm.dll"; null for engine E (compiled in)
    int database;            // the player's preset database of the engine
    const char* firstPreset; // the player's identity of the engine's first factory preset
    const char* storeFolder; // the engine's staged store folder, e.g. "Brex2"
    const char* storeKey;    // the registry key below the player's naming that store
    // What of the store folder the engine reads: its "save" folder, or (empty) all of it.
    const char* storeContent = "save";
};

// One engine into an installation: its engine file (none for engine E, which is compiled in)
// and its player database from the build's staged installation, its store (the staged factory
// library), and the registry key below the player naming that store. False when a file is
// missing.
inline bool stageEngine(const juce::File& install, const StagedEngine& engine)
{
    const auto stage = stagedFolder();
    bool ok = true;
    if (engine.engineFile != nullptr)
        ok = stage.getChildFile("database")
                 .getChildFile(engine.engineFile)
                 .copyFileTo(install.getChildFile("database").getChildFile(engine.engineFile));
    ok = stage.getChildFile("database")
             .getChildFile(juce::String(engine.database) + ".wvdtb")
             .copyFileTo(PlayerFiles::presetDatabaseFile(engine.database)) &&
         ok;
    const auto store = install.getChildFile(engine.storeFolder);
    const juce::String content(engine.storeContent);
    if (content.isEmpty())
        ok = stage.getChildFile(engine.storeFolder).copyDirectoryTo(store) && ok;
    else
        ok = stage.getChildFile(engine.storeFolder)
                 .getChildFile(content)
                 .copyDirectoryTo(store.getChildFile(content)) &&
             ok;
    Registry::writeString(RegistryHive::LocalMachine,
                          std::string("SOFTWARE\\Velmora\\Wavorium\\") + engine.storeKey,
                          "installdir", store.getFullPathName().toStdString() + "/");
    return ok;
}

// The player's installation folder of a private registry.
inline juce::File makePlayerInstall(ScopedTestEnvironment& env)
{
    const auto install = env.makeInstallFolder();
    Registry::writeString(RegistryHive::LocalMachine, "SOFTWARE\\Velmora\\Wavorium", "installdir",
                          install.getFullPathName().toStdString() + "/");
    return install;
}

// The player's preferences starting it on a preset, read when the plug-in loads.
inline void startPlayerOn(const char* presetId)
{
    juce::XmlElement prefs("WavoriumPreferences");
    prefs.createNewChildElement("lastpreset")->setAttribute("presetid", presetId);
    prefs.setAttribute("tune", 0.5);
    PlayerDataStream::writeFile(PlayerFiles::pluginPrefsFile(), prefs);
}

// A private registry and installation for one engine: the player's key, the engine file and
// its player database, its store, and the player's preferences starting on the engine's
// first factory preset. Staged once per process.
inline ScopedTestEnvironment& stagedEnvironment(const StagedEngine& engine)
{
    static ScopedTestEnvironment env;
    static const bool staged = [&engine]
    {
        stageEngine(makePlayerInstall(env), engine);
        startPlayerOn(engine.firstPreset);
        return true;
    }();
    (void)staged;
    return env;
}

inline juce::File stagedWavoriumDll()
{
    return stagedFolder().getChildFile("Wavorium.dll");
}
} // namespace plugin_bench
