/*
 * Gives a test process registry and application-data paths inside a fresh temporary folder, by
 * pointing two environment variables there for the lifetime of a ScopedTestEnvironment and putting
 * back their former state afterwards. The free functions locate the staged installation and the
 * build tree, and fill an installation folder from the stage. Environment variables are shared by
 * the whole process, so environments that overlap must end in the reverse order of their creation.
 */
#include "tests/support/TestEnvironment.h"

#include "platform/Registry.h"

#include <cstdlib>
#include <unistd.h>

namespace
{
// A variable that did not exist before is removed, not set to empty: getenv tells the two apart.
void setOrUnset(const char* name, bool had, const std::string& value)
{
    if (had)
        setenv(name, value.c_str(), 1);
    else
        unsetenv(name);
}
} // namespace

ScopedTestEnvironment::ScopedTestEnvironment()
{
    // mkdtemp, not a name probed for absence: CTest runs many test processes at once.
    auto pattern = juce::File::getSpecialLocation(juce::File::tempDirectory)
                       .getChildFile("wavorium-test-XXXXXX")
                       .getFullPathName()
                       .toStdString();
    // mkdtemp replaces the six X's in pattern's own buffer, so pattern then names the folder it
    // created.
    if (mkdtemp(pattern.data()) != nullptr)
        rootFolder = juce::File(juce::String(pattern));
    else
        rootFolder = juce::File::createTempFile("wavorium-test");
    // Needed after the fallback: createTempFile only picks an unused name and creates nothing.
    rootFolder.createDirectory();

    // Copied into a string now, because the setenv below may invalidate the pointer getenv
    // returned.
    if (const char* r = std::getenv("VELMORA_REGISTRY"))
    {
        hadRegistry = true;
        previousRegistry = r;
    }
    if (const char* a = std::getenv("VELMORA_APPDATA"))
    {
        hadAppData = true;
        previousAppData = a;
    }
    setenv("VELMORA_REGISTRY", registryFile().getFullPathName().toRawUTF8(), 1);
    setenv("VELMORA_APPDATA", appDataFolder().getFullPathName().toRawUTF8(), 1);
}

ScopedTestEnvironment::~ScopedTestEnvironment()
{
    setOrUnset("VELMORA_REGISTRY", hadRegistry, previousRegistry);
    setOrUnset("VELMORA_APPDATA", hadAppData, previousAppData);
    rootFolder.deleteRecursively();
}

juce::File ScopedTestEnvironment::makeInstallFolder(const juce::String& name)
{
    auto folder = rootFolder.getChildFile(name);
    folder.getChildFile("database").createDirectory();
    Registry::writeString(RegistryHive::LocalMachine, "SOFTWARE\\Velmora\\Wavorium", "installdir",
                          folder.getFullPathName().toStdString() + "/");
    return folder;
}

juce::File stagedInstallFolder()
{
    if (const char* stage = std::getenv("WAVORIUM_STAGE_DIR"))
        return juce::File(juce::String(stage));
    return {};
}

bool copyStagedFactoryLibrary(const juce::File& installFolder)
{
    struct StagedModel
    {
        const char* folder;
        const char* database;
    };
    const auto stage = stagedInstallFolder();
    bool ok = stage != juce::File();
    for (const StagedModel model : {StagedModel{"Dovrel3", "5.wvdtb"}, {"DovrelQX", "4.wvdtb"}})
    {
        const auto folder = installFolder.getChildFile(model.folder);
        // The copy stands left of && so that it runs even after an earlier failure. The registry
        // key is written either way, so only the result tells whether the library is complete.
        ok = stage.getChildFile(model.folder).copyDirectoryTo(folder) && ok;
        Registry::writeString(RegistryHive::LocalMachine,
                              std::string("SOFTWARE\\Velmora\\Wavorium\\") + model.folder,
                              "installdir", folder.getFullPathName().toStdString() + "/");
        const auto databaseFolder = installFolder.getChildFile("database");
        ok = databaseFolder.createDirectory().wasOk() && ok;
        ok = stage.getChildFile("database")
                 .getChildFile(model.database)
                 .copyFileTo(databaseFolder.getChildFile(model.database)) &&
             ok;
    }
    return ok;
}

juce::File buildFolder()
{
    if (const char* dir = std::getenv("WAVORIUM_BINARY_DIR"))
        return juce::File(juce::String(dir));
    return juce::File(juce::String(WAVORIUM_TEST_BINARY_DIR));
}
