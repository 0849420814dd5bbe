#include "platform/Registry.h"

#include "platform/CheckedXml.h"
#include "platform/DamagedFile.h"
#include "platform/SafeFileWriter.h"

#include <juce_core/juce_core.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>

namespace
{
juce::String fullKeyPath(RegistryHive hive, const std::string& keyPath)
{
    juce::String path(keyPath);
    path = path.replaceCharacter('/', '\\').trimCharactersAtStart("\\").trimCharactersAtEnd("\\");
    return juce::String(Registry::hiveName(hive)) + "\\" + path;
}

// The store is read for every look-up: a damaged one is reported once per process and
// reason, not at every read.
void reportOnce(const juce::File& file, const juce::String& reason)
{
    static std::mutex mutex;
    static std::set<std::string> reported;
    const auto key = (file.getFullPathName() + "\n" + reason).toStdString();
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (reported.size() >= 64)
            reported.clear(); // a store that keeps changing is reported again, not remembered
        if (!reported.insert(key).second)
            return;
    }
    std::printf("Ignoring unreadable registry store %s: it %s\n",
                file.getFullPathName().toRawUTF8(), reason.toRawUTF8());
    std::fflush(stdout);
}

// The store's root, or null when there is none. damaged is set when a file is there but
// cannot be read, with the reason in why.
std::unique_ptr<juce::XmlElement> loadStore(bool* damaged = nullptr, juce::String* why = nullptr)
{
    const juce::File file(Registry::storeFilePath());
    if (!file.existsAsFile())
        return nullptr;
    std::unique_ptr<juce::XmlElement> xml;
    const auto result = CheckedXml::readFile(file, CheckedXml::fileLimits, "registry", xml);
    if (result.failed())
    {
        reportOnce(file, result.getErrorMessage());
        if (damaged != nullptr)
            *damaged = true;
        if (why != nullptr)
            *why = result.getErrorMessage();
        return nullptr;
    }
    return xml;
}

juce::XmlElement* findKey(juce::XmlElement& root, const juce::String& path)
{
    for (auto* key : root.getChildWithTagNameIterator("key"))
        if (key->getStringAttribute("path").equalsIgnoreCase(path))
            return key;
    return nullptr;
}

juce::XmlElement* findValue(juce::XmlElement& key, const std::string& name)
{
    for (auto* value : key.getChildWithTagNameIterator("value"))
        if (value->getStringAttribute("name").equalsIgnoreCase(juce::String(name)))
            return value;
    return nullptr;
}
} // namespace

std::string Registry::hiveName(RegistryHive hive)
{
    return hive == RegistryHive::LocalMachine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
}

std::string Registry::storeFilePath()
{
    if (const char* explicitPath = std::getenv("VELMORA_REGISTRY"); explicitPath && *explicitPath)
        return explicitPath;

    juce::File configHome;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
        configHome = juce::File(juce::String(xdg));
    else
        configHome =
            juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile(".config");
    return configHome.getChildFile("Velmora")
        .getChildFile("registry.xml")
        .getFullPathName()
        .toStdString();
}

std::optional<std::string> Registry::readString(RegistryHive hive, const std::string& keyPath,
                                                const std::string& valueName)
{
    auto root = loadStore();
    if (root == nullptr)
        return std::nullopt;
    auto* key = findKey(*root, fullKeyPath(hive, keyPath));
    if (key == nullptr)
        return std::nullopt;
    auto* value = findValue(*key, valueName);
    if (value == nullptr)
        return std::nullopt;
    return value->getAllSubText().toStdString();
}

bool Registry::writeString(RegistryHive hive, const std::string& keyPath,
                           const std::string& valueName, const std::string& value)
{
    bool damaged = false;
    juce::String why;
    auto root = loadStore(&damaged, &why);
    const juce::File file(storeFilePath());
    // Writing a new store over a damaged one would lose every key it held.
    if (damaged)
        DamagedFile::moveAside(file, why);
    if (root == nullptr)
        root = std::make_unique<juce::XmlElement>("registry");

    const auto path = fullKeyPath(hive, keyPath);
    auto* key = findKey(*root, path);
    if (key == nullptr)
    {
        key = root->createNewChildElement("key");
        key->setAttribute("path", path);
    }
    auto* element = findValue(*key, valueName);
    if (element == nullptr)
    {
        element = key->createNewChildElement("value");
        element->setAttribute("name", juce::String(valueName));
    }
    element->deleteAllChildElements();
    element->addTextElement(juce::String(value));

    if (!file.getParentDirectory().createDirectory())
        return false;
    return SafeFileWriter::writeText(file, root->toString());
}
