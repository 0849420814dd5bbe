#include "engines/meridan/plugin/VelmoraFindFolder.h"

#include "platform/Folders.h"
#include "platform/Registry.h"

namespace meridan
{
VelmoraFindFolder::VelmoraFindFolder(const juce::String& engineName)
{
    const juce::File fallback = Folders::programFiles()
                                    .getChildFile("Velmora")
                                    .getChildFile("Wavorium")
                                    .getChildFile(engineName);
    const auto value = Registry::readString(
        RegistryHive::LocalMachine, ("Software\\Velmora\\Wavorium\\" + engineName).toStdString(),
        "installdir");
    juce::String path = value ? juce::String::fromUTF8(value->c_str()) : juce::String();
    // Only a whole, absolute folder is taken: a relative one would depend on the host's
    // current folder, and one too long for the system's buffers would name another.
    if (path.isNotEmpty() && juce::File::isAbsolutePath(path) && Folders::fitsPathBuffer(path))
        installFolder = juce::File(path); // juce::File drops a trailing separator
    else
        installFolder = fallback;
    midiPrefsFile = installFolder.getChildFile("Save").getChildFile("midi.prefs");
}
} // namespace meridan
