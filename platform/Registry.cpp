#include "platform/Registry.h"

#include "platform/SafeFileWriter.h"

#include <juce_core/juce_core.h>

#include <cstdlib>

namespace
{
juce::String fullKeyPath(RegistryHive hive, const std::string& keyPath)
{
    juce::String path(keyPath);
    path = path.replaceCharacter('/', '\\').trimCharactersAtStart("\\").trimCharactersAtEnd("\\");
    return juce::String(Registry::hiveName(hive)) + "\\" + path;
}

std::unique_ptr<juce::XmlElement> loadStore()
{
    const juce::File file(Registry::storeFilePath());
    if (!file.existsAsFile())
        return nullptr;
    auto xml = juce::XmlDocument::parse(file);
    if (xml == nullptr || !xml->hasTagName("registry"))
        return nullptr;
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
    auto root = loadStore();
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

    const juce::File file(storeFilePath());
    if (!file.getParentDirectory().createDirectory())
        return false;
    return SafeFileWriter::writeText(file, root->toString());
}
