// The engine file "solvane.dll" as the player loads it: its entry names, the engine object it
// hands out, and engine A answering the engine interface through the player's engine 0 proxy.

#include "platform/Registry.h"
#include "player/CPluginProxy.h"
#include "player/EngineHost.h"
#include "tests/player/engines/TestEngines.h"
#include "tests/support/AudioAnalysis.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <vector>

namespace
{
class SolvaneEngineFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        install = TestEngines::stage(env, {{"solvane.dll", juce::File(WAVORIUM_SOLVANE_ENGINE)}});
        const auto store = install.getChildFile("solvane");
        store.getChildFile("save").createDirectory();
        Registry::writeString(RegistryHive::LocalMachine, "SOFTWARE\\Velmora\\Wavorium\\solvane",
                              "installdir", store.getFullPathName().toStdString() + "/");
    }

    ScopedTestEnvironment env;
    juce::File install;
};
} // namespace

TEST_F(SolvaneEngineFileTest, ExportsOnlyItsEntryUnderBothNames)
{
    void* library = dlopen(WAVORIUM_SOLVANE_ENGINE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    void* entry = dlsym(library, "main_plugin");
    EXPECT_NE(entry, nullptr);
    EXPECT_EQ(dlsym(library, "main"), entry);
    EXPECT_EQ(dlsym(library, "solvaneMainAlias"), nullptr);
    dlclose(library);
}

TEST_F(SolvaneEngineFileTest, LoadsAsEngine0AndAnswersTheEngineInterface)
{
    CPluginProxy<0> proxy;
    ASSERT_EQ(proxy.load(), EngineHost::kLoadOk);
    EXPECT_EQ(proxy.getEngineId(), 0);
    IVelmoraPlugin* engine = proxy.getEngine();
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine->getNumParameters(), 152);
    char text[IVelmoraPlugin::kTextBufferSize] = {};
    engine->getParameterName(0, text);
    EXPECT_STREQ(text, "Volume");
    engine->getParameterLongName(0, text);
    EXPECT_STREQ(text, "General Level");
    EXPECT_EQ(engine->getPerfParamInfo(1), 3072);

    // The player's performance parameters read the default program through the proxy map:
    // level, cutoff, emphasis, LFO rate, bend wheel.
    EXPECT_FLOAT_EQ(proxy.getParameter(0), 0.5f);
    EXPECT_FLOAT_EQ(proxy.getParameter(1), 0.5f);
    EXPECT_FLOAT_EQ(proxy.getParameter(2), 0.0f);
    EXPECT_FLOAT_EQ(proxy.getParameter(3), 0.5f);
    EXPECT_FLOAT_EQ(proxy.getParameter(16), 0.5f);

    // A note through the proxy sounds at its pitch.
    proxy.setSampleRate(44100.0f);
    juce::AudioSampleBuffer output(2, 1024);
    std::vector<float> left;
    for (int block = 0; block < 12; ++block)
    {
        juce::MidiBuffer events;
        if (block == 0)
            events.addEvent(juce::MidiMessage::noteOn(1, 69, static_cast<juce::uint8>(100)), 0);
        proxy.render(output, false, events, nullptr);
        left.insert(left.end(), output.getReadPointer(0), output.getReadPointer(0) + 1024);
    }
    ASSERT_TRUE(audio_analysis::allFinite(left));
    const std::vector<float> tail(left.begin() + 4096, left.end());
    EXPECT_GT(audio_analysis::rms(tail), 0.01);
    EXPECT_LT(std::fabs(audio_analysis::centsBetween(
                  audio_analysis::estimatePitchHz(tail.data(), tail.size(), 44100.0), 440.0)),
              10.0);
}
