/*
 * Holds the naming settings of one preset store: the table constructor passes its texts and codes
 * through the same setters an engine can call singly, and nothing is checked on the way.
 */
#include "engine_framework/SessionPaths.h"

#include <utility>

SessionPaths::SessionPaths(std::string /*identifier*/, std::string tag)
    : engineTag(std::move(tag))
{
}

// Each text becomes a std::string, so none of the table's pointers may be null.
SessionPaths::SessionPaths(const StoreIdentity& store)
    : SessionPaths(store.identifier, store.tag)
{
    setRegistryKey(store.registryKey, store.notInstalledMessage);
    setBankFileType(store.bankFileExtension, store.dialogFilter);
    setFileCodes(store.creatorCode, store.typeCode, store.storeCode);
}

void SessionPaths::setRegistryKey(std::string key, std::string message)
{
    registryKey = std::move(key);
    notInstalledMessage = std::move(message);
}

void SessionPaths::setBankFileType(std::string extension, std::string filter)
{
    bankFileExtension = std::move(extension);
    dialogFilter = std::move(filter);
}

void SessionPaths::setFileCodes(uint32_t creator, uint32_t type, uint32_t store)
{
    creatorCode = creator;
    typeCode = type;
    storeCode = store;
}
