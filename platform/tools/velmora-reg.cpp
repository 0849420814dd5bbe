// Writes and reads the registry stand-in from the command line, as an installer would.
//   velmora-reg set HKLM "SOFTWARE\Velmora\Wavorium" installdir /opt/wavorium/
//   velmora-reg get HKLM "SOFTWARE\Velmora\Wavorium" installdir

#include "platform/Registry.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc < 5 || (std::strcmp(argv[1], "set") == 0 && argc < 6))
    {
        std::fprintf(stderr, "usage: velmora-reg set|get HKLM|HKCU key value-name [data]\n");
        return 2;
    }
    const auto hive =
        std::strcmp(argv[2], "HKCU") == 0 ? RegistryHive::CurrentUser : RegistryHive::LocalMachine;
    if (std::strcmp(argv[1], "set") == 0)
    {
        if (!Registry::writeString(hive, argv[3], argv[4], argv[5]))
        {
            std::fprintf(stderr, "velmora-reg: cannot write %s\n",
                         Registry::storeFilePath().c_str());
            return 1;
        }
        return 0;
    }
    const auto value = Registry::readString(hive, argv[3], argv[4]);
    if (!value)
        return 1;
    std::printf("%s\n", value->c_str());
    return 0;
}
