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
    if (!file.exists())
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

    // The device manager reads the rate with the GUI library's number reader, which must
    // see a number it can read.
    if (!CheckedXml::numberAttribute(*state, "audioDeviceRate", 0.0))
    {
        std::printf("Ignoring the audio settings of %s: their sample rate is no number\n",
                    file.getFullPathName().toRawUTF8());
        std::fflush(stdout);
        return {};
    }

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
    return SafeFileWriter::writeCheckedXml(file, root.toString(), CheckedXml::fileLimits).wasOk();
}
