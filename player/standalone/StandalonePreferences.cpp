#include "player/standalone/StandalonePreferences.h"

#include "platform/CheckedXml.h"
#include "platform/DamagedFile.h"
#include "platform/Folders.h"
#include "platform/SafeFileWriter.h"

#include <cstdio>

juce::File StandalonePreferences::defaultFile()
{
    return Folders::playerDataFolder().getChildFile(fileName);
}

std::unique_ptr<juce::XmlElement> StandalonePreferences::readDeviceState(const juce::File& file)
{
    if (!file.existsAsFile())
        return {};

    std::unique_ptr<juce::XmlElement> document;
    const auto result = CheckedXml::readFile(file, CheckedXml::fileLimits, rootTag, document);
    if (result.failed())
    {
        // The device settings are written back at the end: keep the damaged file aside.
        std::printf("Ignoring unreadable file %s: it %s\n", file.getFullPathName().toRawUTF8(),
                    result.getErrorMessage().toRawUTF8());
        std::fflush(stdout);
        DamagedFile::moveAside(file, result.getErrorMessage());
        return {};
    }

    auto* audio = document->getChildByName(audioTag);
    if (audio == nullptr)
        return {};

    auto* state = audio->getFirstChildElement();
    if (state == nullptr)
        return {};

    return std::make_unique<juce::XmlElement>(*state);
}

bool StandalonePreferences::write(const juce::File& file, const juce::XmlElement* deviceState)
{
    juce::XmlElement root(rootTag);
    auto* audio = root.createNewChildElement(audioTag);
    if (deviceState != nullptr)
        audio->addChildElement(new juce::XmlElement(*deviceState));

    // The folder normally exists already; a failure to create it shows in the
    // write.
    file.getParentDirectory().createDirectory();
    return SafeFileWriter::writeText(file, root.toString());
}
