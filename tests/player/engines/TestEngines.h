#pragma once

// Staging of the test engine files into a test's own installation folder, and access to
// what a test engine recorded.

#include "engine_framework/IVelmoraPlugin.h"
#include "platform/Registry.h"
#include "tests/player/engines/TestEngineProtocol.h"
#include "tests/support/TestEnvironment.h"

#include <juce_core/juce_core.h>

#include <initializer_list>
#include <utility>

namespace TestEngines
{
inline juce::File sineEngine()
{
    return juce::File(WAVORIUM_TEST_SINE_ENGINE);
}
inline juce::File nullEngine()
{
    return juce::File(WAVORIUM_TEST_NULL_ENGINE);
}
inline juce::File noEntryEngine()
{
    return juce::File(WAVORIUM_TEST_NOENTRY_ENGINE);
}

// Makes the test's installation folder and copies each engine file into its "database"
// under the given name ("solvane.dll", ...). Returns the installation folder.
inline juce::File stage(ScopedTestEnvironment& env,
                        std::initializer_list<std::pair<const char*, juce::File>> files)
{
    auto install = env.makeInstallFolder();
    // Engine E is compiled in; its two models keep their stores in folders of their own.
    for (const char* model : {"Dovrel3", "DovrelQX"})
    {
        auto folder = install.getChildFile(model);
        folder.createDirectory();
        Registry::writeString(RegistryHive::LocalMachine,
                              std::string("SOFTWARE\\Velmora\\Wavorium\\") + model, "installdir",
                              folder.getFullPathName().toStdString() + "/");
    }
    for (const auto& [name, source] : files)
        source.copyFileTo(install.getChildFile("database").getChildFile(name));
    return install;
}

inline TestEngineLog* logOf(IVelmoraPlugin* engine)
{
    if (engine == nullptr)
        return nullptr;
    return reinterpret_cast<TestEngineLog*>(
        engine->dispatcher(kTestEngineGetLog, 0, 0, nullptr, 0.0f));
}

inline void setConstantOutput(IVelmoraPlugin* engine, float value)
{
    if (engine != nullptr)
        engine->dispatcher(kTestEngineSetConstant, 0, 0, nullptr, value);
}
} // namespace TestEngines
