#pragma once

// The whole factory library as one instrument: "Wavorium.dll" over a private installation
// holding the real files of engines A, B, C and F, engine E compiled in, and every staged
// database and store; each library's presets read from its database, and a preset selected
// the way a host restores a project.

#include "tests/vst_shell/WavoriumEnginePresetSupport.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace WavoriumPluginTest
{
constexpr double kRate = 44100.0;
constexpr int kBlock = 512;

// Engine E is compiled in: no file, and its two stores are whole folders.
inline const EngineInstall kEngineFiles[] = {
    {"solvane.dll", WAVORIUM_SOLVANE_ENGINE, "Solvane", "solvane", 0},
    {"hl70.dll", WAVORIUM_HL70_ENGINE, "Hl70", "Hl70", 1},
    {"bxm.dll", WAVORIUM_BXM_ENGINE, "Brex2", "Brex2", 2},
    {"meridan6.dll", WAVORIUM_MERIDAN_ENGINE, "Meridan-6", "Meridan-6", 6, ""},
};

// A level in dBFS; silence reads as -200 dB.
inline double dbfs(double rms)
{
    return 20.0 * std::log10(std::max(rms, 1.0e-10));
}

struct Library
{
    int database;
    const char* engine; // as the report names it
};
inline const Library kLibraries[] = {{2, "B (Brex)"},    {5, "E model 3"},     {4, "E QX"},
                                     {0, "A (Solvane)"}, {6, "F (Meridan-6)"}, {1, "C (HL-70)"}};

struct FactoryEntry
{
    juce::String ids, name, type;
    const char* engine = "";
};

// Every engine's files, databases and stores, and engine E's two stores.
inline bool stageLibrary(ScopedTestEnvironment& env)
{
    std::initializer_list<std::pair<const char*, juce::File>> files = {
        {"solvane.dll", juce::File(WAVORIUM_SOLVANE_ENGINE)},
        {"hl70.dll", juce::File(WAVORIUM_HL70_ENGINE)},
        {"bxm.dll", juce::File(WAVORIUM_BXM_ENGINE)},
        {"meridan6.dll", juce::File(WAVORIUM_MERIDAN_ENGINE)}};
    const auto install = TestEngines::stage(env, files);
    bool ok = true;
    for (const auto& engine : kEngineFiles)
    {
        const auto store = install.getChildFile(engine.storeFolder);
        const juce::String content(engine.storeContent);
        const auto staged = stagedInstallFolder().getChildFile(engine.storeFolder);
        ok = (content.isEmpty()
                  ? staged.copyDirectoryTo(store)
                  : staged.getChildFile(content).copyDirectoryTo(store.getChildFile(content))) &&
             ok;
        Registry::writeString(RegistryHive::LocalMachine,
                              std::string("SOFTWARE\\Velmora\\Wavorium\\") + engine.registryKey,
                              "installdir", store.getFullPathName().toStdString() + "/");
    }
    for (const char* model : {"Dovrel3", "DovrelQX"})
        ok = stagedInstallFolder().getChildFile(model).copyDirectoryTo(
                 install.getChildFile(model)) &&
             ok;
    for (const auto& library : kLibraries)
        ok = stagedInstallFolder()
                 .getChildFile("database/" + juce::String(library.database) + ".wvdtb")
                 .copyFileTo(PlayerFiles::presetDatabaseFile(library.database)) &&
             ok;
    return ok;
}

inline std::vector<FactoryEntry> readLibrary(const Library& library)
{
    std::vector<FactoryEntry> entries;
    const auto root = PlayerDataStream::readFile(PlayerFiles::presetDatabaseFile(library.database));
    if (root == nullptr)
        return entries;
    for (auto* preset : root->getChildWithTagNameIterator("Preset"))
    {
        FactoryEntry entry;
        entry.engine = library.engine;
        if (auto* id = preset->getChildByName("PresetId"))
            entry.ids = id->getStringAttribute("ids");
        for (auto* a : preset->getChildWithTagNameIterator("PresetAttributes"))
        {
            if (a->hasAttribute("preset_name"))
                entry.name = a->getStringAttribute("preset_name");
            if (a->hasAttribute("preset_type"))
                entry.type = a->getStringAttribute("preset_type");
        }
        entries.push_back(entry);
    }
    return entries;
}

// The player as a restored project: its saved state names the preset and nothing else, so
// the preset's own values stand.
inline bool restore(VstPluginHost& host, const juce::String& ids)
{
    juce::XmlElement state("WavoriumChunk");
    state.setAttribute("preset_identifier", ids);
    const auto chunk = PlayerDataStream::toMemory(state);
    for (int twice = 0; twice < 2; ++twice)
    {
        if (host.setChunk(chunk.getData(), chunk.getSize()) != 0)
            return false;
        // The engine switch completes over blocks; then a fifth of a second of quiet.
        for (int i = 0; i < 20; ++i)
            host.render(kBlock);
    }
    return presetOf(host) == ids;
}

// Blocks until the output has fallen silent (a block's peak under the floor, -80 dBFS unless
// told), at most four seconds at the host's rate: a tail of the last take would add to the next.
inline void settle(VstPluginHost& host, float floor = 1.0e-4f)
{
    const double rate = host.getSettings().sampleRate;
    for (int i = 0; i < static_cast<int>(4.0 * rate) / kBlock; ++i)
    {
        const auto& out = host.render(kBlock);
        if (out.size() == 2 &&
            std::max(audio_analysis::peak(out[0]), audio_analysis::peak(out[1])) < floor)
            return;
    }
}

// Every preset of the six libraries, in the order of kLibraries.
inline std::vector<FactoryEntry> wholeLibrary()
{
    std::vector<FactoryEntry> entries;
    for (const auto& library : kLibraries)
    {
        const auto some = readLibrary(library);
        EXPECT_GE(some.size(), 16u) << library.engine;
        entries.insert(entries.end(), some.begin(), some.end());
    }
    return entries;
}

// A player of its own on the preset, as a host opens a project: it starts on the preset (its
// preferences name it), so that no other preset's values can reach it, the host's saved state
// then names it again, and its output has fallen silent. Null when that fails. The host's
// settings (its sample rate) hold from the first call.
inline std::unique_ptr<VstPluginHost>
playerOn(const FactoryEntry& entry, const VstHostSettings& settings = {}, float floor = 1.0e-4f)
{
    writePreferences(0.5, entry.ids.toRawUTF8());
    auto host = loadPlayer(settings);
    if (host == nullptr)
        return nullptr;
    host->start();
    host->render(kBlock);
    if (!restore(*host, entry.ids))
    {
        ADD_FAILURE() << "restored " << presetOf(*host) << " for " << entry.ids;
        return nullptr;
    }
    settle(*host, floor);
    return host;
}
} // namespace WavoriumPluginTest
