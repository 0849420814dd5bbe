// The engine file "bxm.dll" as the player loads it: its entry names, the engine object it
// hands out, engine B answering the engine interface through the player's proxy, a MIDI
// program change loaded on the proxy's idle, and a note at its pitch.

#include "platform/Registry.h"
#include "player/CPluginProxy.h"
#include "player/EngineHost.h"
#include "tests/player/engines/TestEngines.h"
#include "tests/support/AudioAnalysis.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <vector>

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
        // A sounding voice: oscillator 1's saw through filter 1 and VCA 1, its envelope gated
        // by the keyboard, the oscillators' keyboard follower at one semitone per key.
        write("save/P0/B0/I1/NomInstrument", "Saw\n");
        write("save/P0/B0/I1/Parametres",
              "Nom Saw\nPOLYPHONIE 1\nINPUT_FILTRE1 OUT_OSC1_SAW\nINPUT_VCA1 OUT_FILT1_OUTPUT\n"
              "FREQ_FILTRE1 0.5\nVOLUME_VCA1 0.75\nIN_TRIGG_ADSR_VCA1 "
              "OUT_TRIGG_CLAVIER\nSEUIL_SUIVIT2 0\n"
              "PIVOT_SUIVIT2 0.4724\nPENTE_SUIVIT2 0.25\nVOLUME_GENERAL 0.6\n");
    }

    void write(const juce::String& relative, const juce::String& text) const
    {
        const auto file = store.getChildFile(relative);
        file.getParentDirectory().createDirectory();
        file.replaceWithText(text);
    }

    // The left channel of `frames` frames rendered in blocks of 512, the events in the first.
    static std::vector<float> renderThrough(CPluginProxy<2>& proxy, const juce::MidiBuffer& first,
                                            int frames)
    {
        std::vector<float> left;
        juce::AudioSampleBuffer output(2, 512);
        juce::MidiBuffer none;
        for (int at = 0; at < frames; at += 512)
        {
            const int n = std::min(512, frames - at);
            output.setSize(2, n, false, false, true);
            proxy.render(output, false, at == 0 ? first : none, nullptr);
            left.insert(left.end(), output.getReadPointer(0), output.getReadPointer(0) + n);
        }
        return left;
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

    // The first preset has no cords: a note through the proxy renders finite silence.
    proxy.setSampleRate(44100.0f);
    juce::MidiBuffer events;
    events.addEvent(juce::MidiMessage::noteOn(1, 60, static_cast<juce::uint8>(100)), 0);
    const auto silent = renderThrough(proxy, events, 1024);
    EXPECT_TRUE(audio_analysis::allFinite(silent));
    EXPECT_EQ(audio_analysis::peak(silent), 0.0);
}

// A MIDI program change only moves engine B's preset position on the audio thread; the
// load waits for the message thread, which the player gives the engine through its idle.
// Then a note has its pitch.
TEST_F(BrexEngineFileTest, AProgramChangeLoadsOnTheIdleAndTheNoteHasItsPitch)
{
    CPluginProxy<2> proxy;
    ASSERT_EQ(proxy.load(), EngineHost::kLoadOk);
    IVelmoraPlugin* engine = proxy.getEngine();
    ASSERT_NE(engine, nullptr);
    proxy.setSampleRate(44100.0f);
    EXPECT_FLOAT_EQ(engine->getParameter(342), 0.7f); // "Plain"

    juce::MidiBuffer change;
    change.addEvent(juce::MidiMessage::programChange(1, 1), 0);
    renderThrough(proxy, change, 256);
    EXPECT_FLOAT_EQ(engine->getParameter(342), 0.7f); // nothing loaded on the audio thread
    proxy.idle();
    EXPECT_FLOAT_EQ(engine->getParameter(342), 0.6f); // "Saw"

    juce::MidiBuffer note;
    note.addEvent(juce::MidiMessage::noteOn(1, 69, static_cast<juce::uint8>(100)), 0);
    const auto out = renderThrough(proxy, note, 44100);
    ASSERT_TRUE(audio_analysis::allFinite(out));
    const size_t half = out.size() / 2;
    EXPECT_GT(audio_analysis::rms(out.data() + half, half), 0.01);
    const double hz = audio_analysis::estimatePitchHz(out.data() + half, half, 44100.0);
    EXPECT_NEAR(audio_analysis::centsBetween(hz, 440.0), 0.0, 3.0) << hz << " Hz";
}
