#pragma once

// Engine F's installation folder: the value "installdir" of the local-machine key
// "Software\Velmora\Wavorium\<engine name>", else the program-files folder followed by
// "Velmora/Wavorium/<engine name>"; and the MIDI assignment file "Save/midi.prefs" in it.
// Built on the message thread; read-only afterwards.

#include <juce_core/juce_core.h>

namespace meridan
{
class VelmoraFindFolder
{
public:
    explicit VelmoraFindFolder(const juce::String& engineName);
    virtual ~VelmoraFindFolder() = default;

    const juce::File& getInstallFolder() const noexcept { return installFolder; }
    const juce::File& getMidiPrefsFile() const noexcept { return midiPrefsFile; }

    static constexpr const char* kEngineName = "Meridan-6";

private:
    juce::File installFolder;
    juce::File midiPrefsFile;
};
} // namespace meridan
