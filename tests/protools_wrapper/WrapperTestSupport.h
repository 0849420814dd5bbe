#pragma once

// What the wrapper's tests share: a private registry whose "installdir" points at the
// folder of the scripted effect ("Wavorium.dll"), the script itself, and a stand-in host
// with the wrapper linked in.

#include "platform/Registry.h"
#include "platform/protools/PlugInEntry.h"
#include "platform/protools/host/PTStandInHost.h"
#include "protools_wrapper/CVWrapperProcess.h"
#include "tests/protools_wrapper/fake/FakeEffectScript.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <dlfcn.h>
#include <string>

namespace WrapperTest
{
inline juce::File fakeFolder()
{
    return juce::File(WAVORIUM_FAKE_EFFECT_DIR);
}

inline juce::File noEntryFolder()
{
    return juce::File(WAVORIUM_NO_ENTRY_DIR);
}

// The script of the scripted effect, its file kept loaded for the whole test program.
inline FakeEffectScript& script()
{
    static void* const handle =
        dlopen(fakeFolder().getChildFile("Wavorium.dll").getFullPathName().toRawUTF8(),
               RTLD_NOW | RTLD_LOCAL);
    static FakeEffectScript* const s =
        handle != nullptr
            ? reinterpret_cast<FakeEffectScriptProc>(dlsym(handle, "fakeEffectScript"))()
            : nullptr;
    if (s == nullptr)
        throw std::runtime_error("the scripted effect did not load");
    return *s;
}

inline void pointInstallDirAt(const juce::File& folder)
{
    Registry::writeString(RegistryHive::LocalMachine, "Software\\Velmora\\Wavorium", "installdir",
                          folder.getFullPathName().toStdString());
}

// A host with the wrapper linked in and the scripted effect installed; its script at its
// defaults.
class WrapperFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        script().restoreDefaults();
        pointInstallDirAt(fakeFolder());
        host = std::make_unique<PTStandInHost>();
        std::string error;
        ASSERT_TRUE(host->openLinked(&NewWrapperGroup, error)) << error;
    }

    void TearDown() override { host.reset(); }

    // Registers the type and makes one initialised instance at 48 kHz.
    CVWrapperProcess& makeInstance()
    {
        EXPECT_EQ(host->registerTypes(), 0);
        PTStandInHost::Instance* i = nullptr;
        EXPECT_EQ(host->createInstance(&i), 0);
        if (i == nullptr)
            throw std::runtime_error("no instance");
        instance = i;
        host->setSampleRate(*i, 48000.0);
        return *dynamic_cast<CVWrapperProcess*>(i->process);
    }

    ScopedTestEnvironment env;
    std::unique_ptr<PTStandInHost> host;
    PTStandInHost::Instance* instance = nullptr;
};

inline bool hasCall(const std::vector<std::string>& calls, const std::string& text)
{
    return std::find(calls.begin(), calls.end(), text) != calls.end();
}
} // namespace WrapperTest
