#include "tests/engines/dovrel/plugin/DovrelTestStore.h"

#include "platform/Alert.h"
#include "platform/Registry.h"

namespace dovrel
{

namespace
{
void recordNotice(const char* title, const char* text)
{
    DovrelTestStore::notices().emplace_back(title, text);
}
} // namespace

std::vector<std::pair<std::string, std::string>>& DovrelTestStore::notices()
{
    static std::vector<std::pair<std::string, std::string>> shown;
    return shown;
}

DovrelTestStore::DovrelTestStore(DovrelModel model, bool installed)
    : sessionPaths(makeDovrelSessionPaths(model))
{
    folder = environment.root().getChildFile(model == DovrelModel::model3 ? "Dovrel3" : "DovrelQX");
    folder.createDirectory();
    if (installed)
        Registry::writeString(RegistryHive::LocalMachine, sessionPaths->getRegistryKey(),
                              "installdir", folder.getFullPathName().toStdString() + "/");
    notices().clear();
    Alert::setHandler(&recordNotice);
}

DovrelTestStore::~DovrelTestStore()
{
    Alert::setHandler(nullptr);
}

void DovrelTestStore::writeText(const juce::String& relative, const std::string& text) const
{
    auto target = file(relative);
    target.getParentDirectory().createDirectory();
    target.deleteFile();
    target.create();
    if (!text.empty())
        target.replaceWithData(text.data(), text.size());
}

std::string DovrelTestStore::readText(const juce::String& relative) const
{
    return file(relative).loadFileAsString().toStdString();
}

void DovrelTestStore::addBank(int b, const std::string& nameFileText) const
{
    writeText("save/P" + juce::String(b) + "/NomPreset", nameFileText);
}

void DovrelTestStore::addSubBank(int b, int s, const std::string& name) const
{
    writeText("save/P" + juce::String(b) + "/B" + juce::String(s) + "/NomBanque", name);
}

void DovrelTestStore::addPreset(int b, int s, int p, const std::string& name,
                                const std::string& parameters) const
{
    const auto dir = "save/P" + juce::String(b) + "/B" + juce::String(s) + "/I" + juce::String(p);
    writeText(dir + "/NomInstrument", name);
    writeText(dir + "/Parametres", parameters);
}

void DovrelTestStore::addControllerMap(const std::string& text) const
{
    writeText("save/controlMidi", text);
}
} // namespace dovrel
