#include "tests/engine_framework/FrameworkTestStore.h"

#include "platform/Alert.h"
#include "platform/Registry.h"

namespace
{
void recordNotice(const char* title, const char* text)
{
    FrameworkTestStore::notices().emplace_back(title, text);
}
} // namespace

std::vector<std::pair<std::string, std::string>>& FrameworkTestStore::notices()
{
    static std::vector<std::pair<std::string, std::string>> shown;
    return shown;
}

FrameworkTestStore::FrameworkTestStore(bool installed)
    : sessionPaths("Velmora:Wavorium:Dovrel3", "DOVREL")
{
    sessionPaths.setRegistryKey(registryKey, notInstalledMessage);
    sessionPaths.setBankFileType(".dovbank", "Dovrel Preset File (*.dovbank)|*.dovbank||");
    folder = environment.root().getChildFile("Dovrel3");
    folder.createDirectory();
    if (installed)
        Registry::writeString(RegistryHive::LocalMachine, registryKey, "installdir",
                              folder.getFullPathName().toStdString() + "/");
    notices().clear();
    Alert::setHandler(&recordNotice);
}

FrameworkTestStore::~FrameworkTestStore()
{
    Alert::setHandler(nullptr);
}

void FrameworkTestStore::writeText(const juce::String& relative, const std::string& text) const
{
    auto target = file(relative);
    target.getParentDirectory().createDirectory();
    // An empty text still leaves a file (replaceWithData would delete it).
    target.deleteFile();
    target.create();
    if (!text.empty())
        target.replaceWithData(text.data(), text.size());
}

void FrameworkTestStore::writeBytes(const juce::String& relative,
                                    const std::vector<uint8_t>& bytes) const
{
    auto target = file(relative);
    target.getParentDirectory().createDirectory();
    target.deleteFile();
    target.create();
    if (!bytes.empty())
        target.replaceWithData(bytes.data(), bytes.size());
}

std::vector<uint8_t> FrameworkTestStore::readBytes(const juce::String& relative) const
{
    juce::MemoryBlock block;
    file(relative).loadFileAsData(block);
    const auto* data = static_cast<const uint8_t*>(block.getData());
    return std::vector<uint8_t>(data, data + block.getSize());
}

void FrameworkTestStore::addBank(int b, const std::string& nameFileText) const
{
    writeText("save/P" + juce::String(b) + "/NomPreset", nameFileText);
}

void FrameworkTestStore::addSubBank(int b, int s, const std::string& name) const
{
    writeText("save/P" + juce::String(b) + "/B" + juce::String(s) + "/NomBanque", name);
}

void FrameworkTestStore::addPreset(int b, int s, int p, const std::string& name,
                                   const std::string& parameters) const
{
    const auto dir = "save/P" + juce::String(b) + "/B" + juce::String(s) + "/I" + juce::String(p);
    writeText(dir + "/NomInstrument", name);
    if (!parameters.empty())
        writeText(dir + "/Parametres", parameters);
}

bool FrameworkTestStore::installDialogLibrary() const
{
    for (auto candidate : {buildFolder().getChildFile("lib/VelWvrm.dll"),
                           stagedInstallFolder().getChildFile("VelWvrm.dll")})
        if (candidate.existsAsFile())
            return candidate.copyFileTo(folder.getChildFile("VelWvrm.dll"));
    return false;
}

std::vector<uint8_t> bankRecord(const std::string& tag, const std::string& payload)
{
    std::vector<uint8_t> bytes(tag.begin(), tag.end());
    bytes.push_back(static_cast<uint8_t>(payload.size() >> 8));
    bytes.push_back(static_cast<uint8_t>(payload.size() & 0xFF));
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}
