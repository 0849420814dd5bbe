// The player's own files and the host's state through one player filter, built once over
// the sine test engines in a private installation: the first byte chooses what the other
// bytes are (the host's state block, "plugin.prefs", "preferred.prefs", "snap.prefs",
// "user_presets.prefs", "midi.prefs" or a preset database), which the player then reads
// as it does at start-up. Whatever it took, its state must save and read back, and with a
// user preset read from the input current, the state must still save within its limits.

#include "platform/Registry.h"
#include "player/PlayerDataStream.h"
#include "player/PlayerFiles.h"
#include "player/Tonedeck.h"
#include "tests/fuzz/FuzzScratchFile.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace
{
struct World
{
    juce::File root;
    std::unique_ptr<Tonedeck> player;
};

World& world()
{
    static World w = []
    {
        World made;
        made.root = juce::File(juce::String(fuzzScratchPath("player")) + "-world");
        made.root.deleteRecursively();
        const auto install = made.root.getChildFile("install");
        const auto database = install.getChildFile("database");
        database.createDirectory();
        setenv("VELMORA_REGISTRY",
               made.root.getChildFile("registry.xml").getFullPathName().toRawUTF8(), 1);
        setenv("VELMORA_APPDATA", made.root.getChildFile("appdata").getFullPathName().toRawUTF8(),
               1);
        setenv("VELMORA_NONINTERACTIVE", "1", 1);
        Registry::writeString(RegistryHive::LocalMachine, "SOFTWARE\\Velmora\\Wavorium",
                              "installdir", install.getFullPathName().toStdString() + "/");
        for (const char* name : {"solvane.dll", "hl70.dll"})
            juce::File(WAVORIUM_TEST_SINE_ENGINE).copyFileTo(database.getChildFile(name));
        juce::XmlElement list("PresetList");
        for (int i = 0; i < 2; ++i)
        {
            auto* preset = list.createNewChildElement("Preset");
            auto* id = preset->createNewChildElement("PresetId");
            id->setAttribute("id1", i);
            id->setAttribute("id2", 0);
            id->setAttribute("ids", "S" + juce::String(i));
            preset->createNewChildElement("PresetAttributes")
                ->setAttribute("instrument_name", "SOLVANE");
            preset->createNewChildElement("PresetAttributes")
                ->setAttribute("preset_name", "P" + juce::String(i));
        }
        PlayerDataStream::writeFile(PlayerFiles::presetDatabaseFile(0), list);
        // The readers report refusals on the standard output; libFuzzer reports on the error.
        if (std::freopen("/dev/null", "w", stdout) == nullptr)
            std::abort();
        juce::MessageManager::getInstance();
        made.player = std::make_unique<Tonedeck>();
        made.player->createEditor();
        return made;
    }();
    return w;
}

void removeKeptFiles()
{
    for (const auto& kept : PlayerFiles::preferencesFolder().findChildFiles(juce::File::findFiles,
                                                                            false, "*.damaged-*"))
        kept.deleteFile();
}

void stateReadsBack(Tonedeck& player)
{
    juce::MemoryBlock state;
    player.getStateInformation(state);
    std::unique_ptr<juce::XmlElement> element;
    if (PlayerDataStream::read(state.getData(), state.getSize(), CheckedXml::stateLimits, element)
            .failed())
        std::abort(); // the player wrote a state it cannot read
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    auto& w = world();
    auto& player = *w.player;
    const uint8_t* payload = data + 1;
    const size_t payloadSize = size - 1;
    auto write = [&](const juce::File& file)
    { writeFuzzScratch(file.getFullPathName().toStdString(), payload, payloadSize); };

    switch (data[0] % 7)
    {
    case 0:
        player.setStateInformation(payload, static_cast<int32_t>(payloadSize));
        break;
    case 1:
        write(PlayerFiles::pluginPrefsFile());
        player.loadPreferences();
        break;
    case 2:
        write(PlayerFiles::preferredPrefsFile());
        player.loadPreferredPresets();
        break;
    case 3:
        write(PlayerFiles::snapPrefsFile());
        player.loadSnapshots();
        break;
    case 4:
    {
        write(PlayerFiles::userPresetsFile());
        auto* manager = player.getPresetManager();
        const int before = manager->getNumPresets();
        player.loadUserPresets();
        // The newest preset the file brought, current: its names go into the state.
        if (manager->getNumPresets() > before)
            if (auto* preset = manager->getPreset(manager->getNumPresets() - 1))
                player.selectPreset(preset);
        break;
    }
    case 5:
    {
        write(PlayerFiles::midiPrefsFile());
        player.getMidiManagerObject().loadSettings(PlayerFiles::midiPrefsFile());
        break;
    }
    default:
    {
        std::unique_ptr<juce::XmlElement> element;
        if (PlayerDataStream::read(payload, payloadSize, CheckedXml::fileLimits, element).wasOk() &&
            element->hasTagName("PresetList"))
        {
            CPresetManager manager;
            CPresetManager::loadPresetList(element.get(), manager);
        }
        break;
    }
    }
    stateReadsBack(player);
    removeKeptFiles();
    return 0;
}
