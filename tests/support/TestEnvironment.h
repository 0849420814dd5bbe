#pragma once

// A private world for one test: its own registry file and application-data folder in a
// fresh temporary folder, removed afterwards.

#include <juce_core/juce_core.h>

#include <string>

class ScopedTestEnvironment
{
public:
    ScopedTestEnvironment();
    ~ScopedTestEnvironment();

    const juce::File& root() const noexcept { return rootFolder; }
    juce::File registryFile() const { return rootFolder.getChildFile("registry.xml"); }
    juce::File appDataFolder() const { return rootFolder.getChildFile("appdata"); }
    juce::File playerDataFolder() const
    {
        return appDataFolder().getChildFile("Velmora").getChildFile("Wavorium");
    }

    // An installation tree as an installer would lay it out, with "installdir" written.
    juce::File makeInstallFolder(const juce::String& name = "install");

private:
    juce::File rootFolder;
    std::string previousRegistry, previousAppData;
    bool hadRegistry = false, hadAppData = false;
};

// The staged installation of this build (the engine files, the plug-in).
juce::File stagedInstallFolder();
juce::File buildFolder();

// Engine E's two staged factory stores ("Dovrel3" with "5.wvdtb", "DovrelQX" with "4.wvdtb"),
// each copied into the installation folder with its registry key pointing at the copy, and
// its player database into the installation's "database" folder. False when any part of the
// staged library is missing (build wavorium_factory).
bool copyStagedFactoryLibrary(const juce::File& installFolder);
