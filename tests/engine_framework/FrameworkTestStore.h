#pragma once

// A private engine store for one test: a registry with the engine's key pointing at a
// fresh installation folder, the engine's SessionPaths, helpers to lay out files, and a
// recorder of the notices shown meanwhile.

#include "engine_framework/SessionPaths.h"
#include "tests/support/TestEnvironment.h"

#include <juce_core/juce_core.h>

#include <string>
#include <utility>
#include <vector>

class FrameworkTestStore
{
public:
    static constexpr const char* registryKey = "Software\\Velmora\\Wavorium\\Dovrel3";
    static constexpr const char* notInstalledMessage = "Your Dovrel is not correcty installed";

    // installed = false leaves the engine's registry key out.
    explicit FrameworkTestStore(bool installed = true);
    ~FrameworkTestStore();

    const SessionPaths* paths() const noexcept { return &sessionPaths; }
    const juce::File& installFolder() const noexcept { return folder; }

    // A file of the store, relative to the installation folder, with "/" separators.
    juce::File file(const juce::String& relative) const { return folder.getChildFile(relative); }
    void writeText(const juce::String& relative, const std::string& text) const;
    void writeBytes(const juce::String& relative, const std::vector<uint8_t>& bytes) const;
    std::vector<uint8_t> readBytes(const juce::String& relative) const;

    // Folders save/P<b> with "NomPreset", B<s> with "NomBanque", I<p> with
    // "NomInstrument" and, when given, "Parametres".
    void addBank(int b, const std::string& nameFileText) const;
    void addSubBank(int b, int s, const std::string& name) const;
    void addPreset(int b, int s, int p, const std::string& name,
                   const std::string& parameters = "") const;

    // Copies the built file-dialog library into the installation folder.
    bool installDialogLibrary() const;

    // Notices shown since the last store was built (title, text).
    static std::vector<std::pair<std::string, std::string>>& notices();

private:
    ScopedTestEnvironment environment;
    juce::File folder;
    SessionPaths sessionPaths;
};

// Bytes of one bank-file record: tag, 16-bit big-endian length, payload.
std::vector<uint8_t> bankRecord(const std::string& tag, const std::string& payload);
