#pragma once

// A private engine store for one test: its own registry and application-data folder (a
// ScopedTestEnvironment), an installation folder in it, the engine's registry key pointing
// there (or left out), helpers to lay out the store's files, and a recorder of the notices
// shown meanwhile. The engine fixtures build their SessionPaths on top of it.
//
// Needs only the platform layer and juce_core: no engine, no display.

#include "tests/support/TestEnvironment.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class PrivateTestStore
{
public:
    enum class Notices
    {
        record, // kept in notices() instead of being shown
        show,   // shown as the platform shows them (printed without a display)
    };

    // folderName: the installation folder's name; registryKey: the engine's key, whose
    // "installdir" value names that folder (with a trailing "/") unless installed is false.
    PrivateTestStore(const std::string& folderName, const std::string& registryKey,
                     bool installed = true, Notices notices = Notices::record);
    ~PrivateTestStore();

    PrivateTestStore(const PrivateTestStore&) = delete;
    PrivateTestStore& operator=(const PrivateTestStore&) = delete;

    ScopedTestEnvironment& environment() noexcept { return scopedEnvironment; }
    const juce::File& installFolder() const noexcept { return folder; }

    // A file of the store, relative to the installation folder, with "/" separators.
    juce::File file(const juce::String& relative) const { return folder.getChildFile(relative); }
    // An empty text or byte list still leaves a file.
    void writeText(const juce::String& relative, const std::string& text) const;
    void writeBytes(const juce::String& relative, const std::vector<uint8_t>& bytes) const;
    std::string readText(const juce::String& relative) const;
    std::vector<uint8_t> readBytes(const juce::String& relative) const;

    // Folders save/P<b> with "NomPreset", B<s> with "NomBanque", I<p> with "NomInstrument"
    // and "Parametres".
    void addBank(int b, const std::string& nameFileText) const;
    void addSubBank(int b, int s, const std::string& name) const;
    void addPresetName(int b, int s, int p, const std::string& name) const;
    void addPresetParameters(int b, int s, int p, const std::string& parameters) const;

    // Notices shown since the last store was built (title, text).
    static std::vector<std::pair<std::string, std::string>>& notices();

private:
    static juce::String presetFolder(int b, int s, int p);

    ScopedTestEnvironment scopedEnvironment;
    juce::File folder;
    bool recording = true;
};
