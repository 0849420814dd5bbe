#pragma once

// A private engine store for one test: a registry with the engine's key pointing at a
// fresh installation folder, the engine's SessionPaths, helpers to lay out files, and a
// recorder of the notices shown meanwhile.

#include "engine_framework/SessionPaths.h"
#include "tests/support/PrivateTestStore.h"

#include <cstdint>
#include <string>
#include <vector>

class FrameworkTestStore : public PrivateTestStore
{
public:
    static constexpr const char* registryKey = "Software\\Velmora\\Wavorium\\Dovrel3";
    static constexpr const char* notInstalledMessage = "Your Dovrel is not correcty installed";

    // installed = false leaves the engine's registry key out.
    explicit FrameworkTestStore(bool installed = true);

    const SessionPaths* paths() const noexcept { return &sessionPaths; }

    // The preset's name file and, when given, its parameter file.
    void addPreset(int b, int s, int p, const std::string& name,
                   const std::string& parameters = "") const;

    // Copies the built file-dialog library into the installation folder.
    bool installDialogLibrary() const;

private:
    SessionPaths sessionPaths;
};

// Bytes of one bank-file record: tag, 16-bit big-endian length, payload.
std::vector<uint8_t> bankRecord(const std::string& tag, const std::string& payload);
