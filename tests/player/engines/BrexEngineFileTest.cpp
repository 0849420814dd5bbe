// The engine file "bxm.dll" as the player loads it: its entry names, the engine object it
// hands out, and engine B answering the engine interface through the player's proxy.

#include "platform/Registry.h"
#include "player/CPluginProxy.h"
#include "player/EngineHost.h"
#include "tests/player/engines/TestEngines.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>

namespace
{
class BrexEngineFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        install = TestEngines::stage(env, {{"bxm.dll", juce::File(WAVORIUM_BXM_ENGINE)}});
        // Engine B's own store: one factory bank with one preset.
        store = install.getChildFile("Brex2");
        Registry::writeString(RegistryHive::LocalMachine, "SOFTWARE\\Velmora\\Wavorium\\Brex2",
                              "installdir", store.getFullPathName().toStdString() + "/");
        write("save/controlMidi", "");
        write("save/P0/NomPreset", "Factory FACTORY\n");
        write("save/P0/B0/NomBanque", "Keys\n");
        write("save/P0/B0/I0/NomInstrument", "Plain\n");
        write("save/P0/B0/I0/Parametres", "Nom Plain\nVOLUME_GENERAL 0.7\n");
    }

    void write(const juce::String& relative, const juce::String& text) const
    {
        const auto file = store.getChildFile(relative);
        file.getParentDirectory().createDirectory();
        file.replaceWithText(text);
    }

    ScopedTestEnvironment env;
    juce::File install;
    juce::File store;
};
} // namespace

TEST_F(BrexEngineFileTest, ExportsItsEntryUnderBothNames)
{
    void* library = dlopen(WAVORIUM_BXM_ENGINE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    void* entry = dlsym(library, "main_plugin");
    EXPECT_NE(entry, nullptr);
    EXPECT_EQ(dlsym(library, "main"), entry);
    // The engine's own functions stay inside the file.
    EXPECT_EQ(dlsym(library, "bxmMainAlias"), nullptr);
    dlclose(library);
}

TEST_F(BrexEngineFileTest, ThePlayersEngineBProxyLoadsAndDrivesIt)
{
    CPluginProxy<2> proxy;
    ASSERT_EQ(proxy.load(), EngineHost::kLoadOk);
    IVelmoraPlugin* engine = proxy.getEngine();
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine->getNumParameters(), 391);
    EXPECT_EQ(engine->getNumBanks(), 1);
    char text[IVelmoraPlugin::kTextBufferSize] = {};
    engine->getBankName(text, 0);
    EXPECT_STREQ(text, "Factory");
    engine->getPresetName(text, 0, 0, 0);
    EXPECT_STREQ(text, "Plain");
    EXPECT_TRUE(engine->isFactoryBank(1)); // "All"
    EXPECT_FLOAT_EQ(engine->getParameter(342), 0.7f);
    int voices = 0;
    bool unison = true;
    EXPECT_TRUE(engine->getVoiceMode(&voices, &unison));

    // A note through the proxy renders a finite block (the voices may still be silent).
    proxy.setSampleRate(44100.0f);
    juce::AudioSampleBuffer output(2, 1024);
    juce::MidiBuffer events;
    events.addEvent(juce::MidiMessage::noteOn(1, 60, static_cast<juce::uint8>(100)), 0);
    proxy.render(output, false, events, nullptr);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 1024; ++i)
            ASSERT_TRUE(std::isfinite(output.getSample(c, i)));
}
