/*
 * Builds a throwaway installation folder inside a scoped test environment and fills it with files
 * for one test. The constructor creates the folder, optionally enters it in the registry and
 * redirects notices to a static list; the destructor removes that handler. The add helpers turn
 * bank and preset numbers into paths and write through one function that also creates the parent
 * folders, so they may be called in any order.
 */
#include "tests/support/PrivateTestStore.h"

#include "platform/Alert.h"
#include "platform/Registry.h"

namespace
{
// A plain function without access to a store object, which is why the notices are kept in a static
// list.
void recordNotice(const char* title, const char* text)
{
    PrivateTestStore::notices().emplace_back(title, text);
}

void replaceFile(const juce::File& target, const void* data, size_t size)
{
    target.getParentDirectory().createDirectory();
    // replaceWithData alone would delete the file for empty data.
    target.deleteFile();
    // Created before any data is written, so that empty content still leaves a file.
    target.create();
    if (size > 0)
        target.replaceWithData(data, size);
}
} // namespace

std::vector<std::pair<std::string, std::string>>& PrivateTestStore::notices()
{
    static std::vector<std::pair<std::string, std::string>> shown;
    return shown;
}

PrivateTestStore::PrivateTestStore(const std::string& folderName, const std::string& registryKey,
                                   bool installed, Notices shownNotices)
    : recording(shownNotices == Notices::record)
{
    // The environment is declared before folder, so its root already exists here and outlives this
    // member's use.
    folder = scopedEnvironment.root().getChildFile(juce::String(folderName));
    folder.createDirectory();
    // With installed false the folder still exists but no key names it, as for a missing
    // installation.
    if (installed)
        Registry::writeString(RegistryHive::LocalMachine, registryKey, "installdir",
                              folder.getFullPathName().toStdString() + "/");
    // Cleared even when not recording, so that no test sees the notices of an earlier store.
    notices().clear();
    if (recording)
        Alert::setHandler(&recordNotice);
}

PrivateTestStore::~PrivateTestStore()
{
    if (recording)
        Alert::setHandler(nullptr);
}

void PrivateTestStore::writeText(const juce::String& relative, const std::string& text) const
{
    replaceFile(file(relative), text.data(), text.size());
}

void PrivateTestStore::writeBytes(const juce::String& relative,
                                  const std::vector<uint8_t>& bytes) const
{
    replaceFile(file(relative), bytes.data(), bytes.size());
}

std::string PrivateTestStore::readText(const juce::String& relative) const
{
    return file(relative).loadFileAsString().toStdString();
}

// An empty file gives an empty vector, as the range then has no length.
std::vector<uint8_t> PrivateTestStore::readBytes(const juce::String& relative) const
{
    juce::MemoryBlock block;
    file(relative).loadFileAsData(block);
    const auto* data = static_cast<const uint8_t*>(block.getData());
    return std::vector<uint8_t>(data, data + block.getSize());
}

// Numbers 1, 2 and 3 give save/P1/B2/I3, relative to the installation folder.
juce::String PrivateTestStore::presetFolder(int b, int s, int p)
{
    return "save/P" + juce::String(b) + "/B" + juce::String(s) + "/I" + juce::String(p);
}

void PrivateTestStore::addBank(int b, const std::string& nameFileText) const
{
    writeText("save/P" + juce::String(b) + "/NomPreset", nameFileText);
}

void PrivateTestStore::addSubBank(int b, int s, const std::string& name) const
{
    writeText("save/P" + juce::String(b) + "/B" + juce::String(s) + "/NomBanque", name);
}

void PrivateTestStore::addPresetName(int b, int s, int p, const std::string& name) const
{
    writeText(presetFolder(b, s, p) + "/NomInstrument", name);
}

void PrivateTestStore::addPresetParameters(int b, int s, int p, const std::string& parameters) const
{
    writeText(presetFolder(b, s, p) + "/Parametres", parameters);
}
