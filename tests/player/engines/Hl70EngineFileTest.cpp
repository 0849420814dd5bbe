// The engine file "hl70.dll" as the player loads it: its entry names, the engine object it
// hands out, and engine C answering the engine interface and playing a note at its pitch
// through the player's proxy.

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
// Loads the real engine C file and checks its exported names, its interface answers and the pitch
// of a note it plays. The setup stages the file, builds a small preset store on disk and records
// the store's folder in the registry, all before a proxy loads the engine. The values the tests
// expect, such as the preset name "Plain" and the level 0.7, come from those store files, so the
// two must be changed together. The playing test keeps one proxy for all sample rates, so each
// note must have died away before the next rate.
class Hl70EngineFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        install = TestEngines::stage(env, {{"hl70.dll", juce::File(WAVORIUM_HL70_ENGINE)}});
        // Engine C's own store: one factory bank with one preset whose eight voices play
        // patch block 0, both layers following the keys, without vibrato.
        store = install.getChildFile("Hl70");
        Registry::writeString(RegistryHive::LocalMachine, "SOFTWARE\\Velmora\\Wavorium\\Hl70",
                              "installdir", store.getFullPathName().toStdString() + "/");
        write("save/controlMidi", "");
        write("save/P0/NomPreset", "Factory FACTORY\n");
        write("save/P0/B0/NomBanque", "Keys\n");
        write("save/P0/B0/I0/NomInstrument", "Plain\n");
        juce::String parameters = "Nom Plain\nVOLUME 0.7\nVIB_AMOUNT_VCO 1.0\n";
        for (int v = 1; v <= 8; ++v)
            parameters << "NUM_PATCH_VOIE" << v << " 0\n";
        write("save/P0/B0/I0/Parametres", parameters);
        write("save/P0/B0/I0/Patch1", "OSC1_KEYB 1\nOSC2_KEYB 1\n");
    }

    void write(const juce::String& relative, const juce::String& text) const
    {
        // The parent folders are made on the way, so the store's files can be written in any
        // order.
        const auto file = store.getChildFile(relative);
        file.getParentDirectory().createDirectory();
        file.replaceWithText(text);
    }

    ScopedTestEnvironment env;
    juce::File install;
    juce::File store;
};
} // namespace

TEST_F(Hl70EngineFileTest, ExportsItsEntryUnderBothNames)
{
    // RTLD_NOW makes an unresolved symbol fail here rather than at a later call, and RTLD_LOCAL
    // keeps the library's "main" out of the global symbol scope.
    void* library = dlopen(WAVORIUM_HL70_ENGINE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    void* entry = dlsym(library, "main_plugin");
    EXPECT_NE(entry, nullptr);
    // Both names must lead to the same address, not just exist.
    EXPECT_EQ(dlsym(library, "main"), entry);
    EXPECT_EQ(dlsym(library, "hl70MainAlias"), nullptr);
    dlclose(library);
}

TEST_F(Hl70EngineFileTest, ThePlayersEngineCProxyLoadsItAndPlaysANoteAtItsPitch)
{
    CPluginProxy<1> proxy;
    ASSERT_EQ(proxy.load(), EngineHost::kLoadOk);
    IVelmoraPlugin* engine = proxy.getEngine();
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine->getNumParameters(), 2109);
    EXPECT_EQ(engine->getNumBanks(), 1);
    char text[IVelmoraPlugin::kTextBufferSize] = {};
    engine->getPresetName(text, 0, 0, 0);
    EXPECT_STREQ(text, "Plain");
    engine->selectPreset(0, 0, 0);
    // This is the VOLUME 0.7 from the staged Parametres file, which shows that the preset was
    // really read from the store.
    EXPECT_FLOAT_EQ(engine->getParameter(515), 0.7f);
    EXPECT_EQ(engine->isParameterOffered(0), 1);
    EXPECT_EQ(engine->isParameterOffered(62), 0);

    // The player's centre tune, as it sets it for every preset.
    proxy.setTune(0.5f);
    const int block = 512;
    for (const double rate : {44100.0, 48000.0, 96000.0})
    {
        proxy.setSampleRate(static_cast<float>(rate));
        std::vector<float> left;
        // Half a second in whole blocks: at 44100 this is 22050 / 512 = 43, at 48000 it is 46 and
        // at 96000 it is 93.
        const int blocks = static_cast<int>(rate / 2.0) / block;
        for (int i = 0; i < blocks; ++i)
        {
            juce::AudioSampleBuffer output(2, block);
            juce::MidiBuffer events;
            if (i == 0)
                events.addEvent(juce::MidiMessage::noteOn(1, 69, static_cast<juce::uint8>(100)), 0);
            // The note ends on the very last sample, so it is held throughout the part that is
            // measured.
            if (i == blocks - 1)
                events.addEvent(juce::MidiMessage::noteOff(1, 69), block - 1);
            proxy.render(output, false, events, nullptr);
            left.insert(left.end(), output.getReadPointer(0), output.getReadPointer(0) + block);
        }
        ASSERT_TRUE(audio_analysis::allFinite(left)) << rate;
        // Level and pitch are taken from the second half only, which leaves out the note's attack.
        const size_t half = left.size() / 2;
        EXPECT_GT(audio_analysis::rms(left.data() + half, half), 1e-3) << rate;
        EXPECT_LT(audio_analysis::peak(left), 1.0) << rate;
        const double hz = audio_analysis::estimatePitchHz(left.data() + half, half, rate);
        // Note 69 is 440 Hz, and 5 cents there are about 1.3 Hz.
        EXPECT_LT(std::abs(audio_analysis::centsBetween(hz, 440.0)), 5.0) << rate << " " << hz;
        // The note's release, before the next rate.
        for (int i = 0; i < blocks; ++i)
        {
            juce::AudioSampleBuffer output(2, block);
            juce::MidiBuffer none;
            proxy.render(output, false, none, nullptr);
        }
    }
}
