#pragma once

// Stand-in for the system registry: string values under HKLM and HKCU keys, kept in one
// XML file so that installers, tests and people can write it by hand:
//
//   <registry>
//     <key path="HKEY_LOCAL_MACHINE\SOFTWARE\Velmora\Wavorium">
//       <value name="installdir">/opt/wavorium/</value>
//     </key>
//   </registry>
//
// The file is $VELMORA_REGISTRY when set, else $XDG_CONFIG_HOME/Velmora/registry.xml
// (default ~/.config/Velmora/registry.xml). Key paths use backslashes and compare without
// regard to case, as on Windows. A missing file, key or value reads as "not there".
// Reads and writes happen on the message thread. The file is read once and kept, and read
// again only when it has changed since (another name, size or modification time): a start
// makes dozens of look-ups.

#include <optional>
#include <string>

enum class RegistryHive
{
    LocalMachine,
    CurrentUser
};

class Registry
{
public:
    static std::optional<std::string> readString(RegistryHive hive, const std::string& keyPath,
                                                 const std::string& valueName);

    // Creates the file, the key and the value as needed. Returns false when the file
    // cannot be written; the previous file is then left as it was.
    static bool writeString(RegistryHive hive, const std::string& keyPath,
                            const std::string& valueName, const std::string& value);

    static std::string storeFilePath();
    static std::string hiveName(RegistryHive hive);
};
