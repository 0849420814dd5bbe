#pragma once

// Where one engine instance keeps its preset store and how the store's files are named.
// Every path of the store is relative to the engine's installation folder, which the file
// objects look up in the registry (HKLM <registry key>, value "installdir") each time they
// open something; nothing here caches it.
//
// Written only while the owning engine is built, read afterwards from any thread.

#include <cstdint>
#include <string>

// What an engine names its store by: the texts and codes SessionPaths takes, as one table.
struct StoreIdentity
{
    const char* identifier; // accepted and not kept
    const char* tag;
    const char* registryKey;
    const char* notInstalledMessage;
    const char* bankFileExtension;
    const char* dialogFilter;
    uint32_t creatorCode = 0;
    uint32_t typeCode = 0;
    uint32_t storeCode = 0;
};

class SessionPaths
{
public:
    // The identifier is accepted and not kept.
    SessionPaths(std::string identifier, std::string tag);
    explicit SessionPaths(const StoreIdentity& store);

    void setRegistryKey(std::string key, std::string notInstalledMessage);
    void setBankFileType(std::string extension, std::string dialogFilter);

    // Four-character codes the engine's proxy hands over with the record (creator, type
    // and store codes); carried for the exported bank files, read by no operation here.
    void setFileCodes(uint32_t creator, uint32_t type, uint32_t store);

    std::string getRegistryKey() const { return registryKey; }
    std::string getNotInstalledMessage() const { return notInstalledMessage; }
    std::string getStoreRoot() const { return storeRoot; }
    std::string getBankFileExtension() const { return bankFileExtension; }
    std::string getDialogFilter() const { return dialogFilter; }
    std::string getSaveFolder() const { return saveFolder; }
    std::string getDefaultPresetName() const { return defaultPresetName; }
    std::string getControlMidiPath() const { return controlMidiPath; }
    std::string getPathSeparator() const { return pathSeparator; }
    std::string getBankFileName() const { return bankFileName; }
    std::string getSessionFileName() const { return sessionFileName; }
    std::string getEngineTag() const { return engineTag; }
    uint32_t getCreatorCode() const { return creatorCode; }
    uint32_t getTypeCode() const { return typeCode; }
    uint32_t getStoreCode() const { return storeCode; }

private:
    std::string registryKey;
    std::string notInstalledMessage;
    std::string storeRoot = ".";
    std::string bankFileExtension;
    std::string dialogFilter;
    std::string saveFolder = "save";
    std::string defaultPresetName = "defaut";
    std::string controlMidiPath = "save\\controlMidi";
    std::string pathSeparator = "\\";
    std::string bankFileName = "kzwt.dat";
    std::string sessionFileName = "session.dat";
    std::string runningName = "running";
    std::string modifiedName = "modified";
    std::string engineTag;
    uint32_t creatorCode = 0;
    uint32_t typeCode = 0;
    uint32_t storeCode = 0;
};
