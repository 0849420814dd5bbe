// The deliverable with engines: "Wavorium.dll" from the staged installation, loaded by our
// host over a private installation whose "database" holds the sine test engines. It finds
// the engines there, is silent until a note is played into the current engine (engine 0)
// and then sounds it, and its state chunk carries preset, tune, performance values and
// performance settings into a second instance.

#include "tests/vst_shell/WavoriumPluginSupport.h"

#include <cmath>

using namespace WavoriumPluginTest;

namespace
{
juce::String attribute(const juce::XmlElement& e, const char* name)
{
    return e.getStringAttribute(name, "(absent)");
}
} // namespace

TEST(WavoriumPluginWithEngines, IdentityAndParametersThroughTheBinaryInterface)
{
    ScopedTestEnvironment env;
    stageInstallation(env);
    auto host = loadPlayer();
    ASSERT_NE(host, nullptr);
    host->start();
    AEffect* e = host->getEffect();
    EXPECT_EQ(e->magic, kEffectMagic);
    EXPECT_EQ(e->uniqueID, vstFourCC('v', 'e', 'w', 'v'));
    const VstInt32 wanted = effFlagsIsSynth | effFlagsProgramChunks | effFlagsCanReplacing;
    EXPECT_EQ(e->flags & wanted, wanted);
    EXPECT_EQ(e->numParams, 17);
    EXPECT_EQ(e->numPrograms, 0);
    EXPECT_EQ(e->numInputs, 0);
    EXPECT_EQ(e->numOutputs, 2);
    EXPECT_EQ(e->initialDelay, 0);
    EXPECT_EQ(host->getEffectName(), "Wavorium");
    EXPECT_EQ(host->getVendorString(), "Velmora");
    EXPECT_EQ(host->getProductString(), "Wavorium");
    EXPECT_EQ(host->getPlugCategory(), kPlugCategSynth);

    const char* names[17] = {"Level",  "Filter C", "Filter R", "LFO Rate", "LFO Amnt", "Param1",
                             "Param2", "Param3",   "Param4",   "Chorus",   "Delay",    "Attack",
                             "Decay",  "Sustain",  "Release",  "Mod Whee", "Pitch Wh"};
    for (int i = 0; i < 17; ++i)
        EXPECT_EQ(host->getParameterName(i), names[i]) << "parameter " << i;

    // A host parameter reaches the current engine and reads back (engine parameters hold
    // what they are given; the text is the value with two decimals).
    host->setParameter(1, 0.25f);
    EXPECT_FLOAT_EQ(host->getParameter(1), 0.25f);
    EXPECT_EQ(host->getParameterDisplay(1), "0.25");
}

TEST(WavoriumPluginWithEngines, SilentUntilANoteThenTheCurrentEngineSounds)
{
    ScopedTestEnvironment env;
    stageInstallation(env);
    auto host = loadPlayer();
    ASSERT_NE(host, nullptr);
    host->start();

    // No note yet: exact silence, on both channels.
    const auto quiet = host->renderSamples(4096);
    ASSERT_EQ(quiet.size(), 2u);
    EXPECT_EQ(audio_analysis::peak(quiet[0]), 0.0);
    EXPECT_EQ(audio_analysis::peak(quiet[1]), 0.0);

    host->noteOn(69, 100);
    const auto out = host->renderSamples(8192);
    EXPECT_EQ(host->lastEventsAnswer(), 1);
    EXPECT_TRUE(audio_analysis::allFinite(out[0]));
    EXPECT_FALSE(audio_analysis::hasDenormals(out[0]));
    // The sine engine's voice as the engine made it: rms within 1 % of 0.25/sqrt(2), pitch
    // within 1 cent of 440 Hz, the same on both channels.
    EXPECT_NEAR(channelRms(out), kSineRms, kSineRms * 0.01);
    const double hz = audio_analysis::estimatePitchHz(out[0].data(), out[0].size(), 44100.0);
    EXPECT_NEAR(audio_analysis::centsBetween(hz, 440.0), 0.0, 1.0) << hz << " Hz";
    EXPECT_EQ(out[0], out[1]);

    // Note off: silent again from the next block on.
    host->noteOff(69);
    host->render(512);
    EXPECT_EQ(audio_analysis::peak(host->renderSamples(2048)[0]), 0.0);
}

TEST(WavoriumPluginWithEngines, NoSoundWhenTheInstallationHasNoEngines)
{
    ScopedTestEnvironment env;
    env.makeInstallFolder();
    auto host = loadPlayer();
    ASSERT_NE(host, nullptr);
    host->start();
    host->noteOn(69, 100);
    const auto out = host->renderSamples(4096);
    EXPECT_EQ(audio_analysis::peak(out[0]), 0.0);
    EXPECT_EQ(audio_analysis::peak(out[1]), 0.0);
}

TEST(WavoriumPluginWithEngines, StateChunkRoundTripsIntoASecondInstance)
{
    ScopedTestEnvironment env;
    stageInstallation(env);
    // The first instance starts where a previous session left off: preset H1 (engine 1),
    // master tune 0.625.
    writePreferences(0.625, "H1");

    auto first = loadPlayer();
    ASSERT_NE(first, nullptr);
    first->start();
    // The start-up preset arms a switch from engine 0 to engine 1; the player ignores
    // performance values while it is pending, and two blocks complete it.
    first->render(512);
    first->render(512);
    first->setParameter(0, 0.8f);
    first->setParameter(1, 0.42f);
    first->render(512);

    const juce::MemoryBlock chunk = first->getChunk();
    auto state = chunkElement(chunk);
    ASSERT_NE(state, nullptr) << "the chunk is not a player data stream (" << chunk.getSize()
                              << " bytes)";
    EXPECT_TRUE(state->hasTagName("WavoriumChunk"));
    EXPECT_EQ(attribute(*state, "preset_identifier"), "H1");
    EXPECT_DOUBLE_EQ(state->getDoubleAttribute("tune"), 0.625);
    EXPECT_FLOAT_EQ(static_cast<float>(state->getDoubleAttribute("0")), 0.8f);
    EXPECT_FLOAT_EQ(static_cast<float>(state->getDoubleAttribute("1")), 0.42f);

    // A project restores its own performance settings into the first instance; what the
    // instance then writes carries them.
    const std::pair<const char*, int> settings[] = {{"preset_range", 2},
                                                    {"preset_polyphony", 5},
                                                    {"preset_polymode", 1},
                                                    {"preset_step", 3},
                                                    {"preset_sync", 1}};
    for (const auto& [name, value] : settings)
        state->setAttribute(name, static_cast<double>(value));
    const auto restored = PlayerDataStream::toMemory(*state);
    EXPECT_EQ(first->setChunk(restored.getData(), restored.getSize()), 0);
    first->render(512);
    const juce::MemoryBlock saved = first->getChunk();
    const auto savedState = chunkElement(saved);
    ASSERT_NE(savedState, nullptr);
    for (const auto& [name, value] : settings)
        EXPECT_EQ(savedState->getIntAttribute(name, -100), value) << name;
    EXPECT_EQ(attribute(*savedState, "preset_identifier"), "H1");
    EXPECT_DOUBLE_EQ(savedState->getDoubleAttribute("tune"), 0.625);

    // The second instance starts elsewhere: preset S1 (engine 0), tune 0.5.
    writePreferences(0.5, "S1");
    auto second = loadPlayer();
    ASSERT_NE(second, nullptr);
    second->start();
    second->render(512);
    second->render(512);
    const auto before = chunkElement(second->getChunk());
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(attribute(*before, "preset_identifier"), "S1");
    EXPECT_DOUBLE_EQ(before->getDoubleAttribute("tune"), 0.5);

    EXPECT_EQ(second->setChunk(saved.getData(), saved.getSize()), 0);
    // Read back before any block has completed the switch, the state is already whole.
    EXPECT_EQ(second->getChunk(), saved) << "read while the engine switch is pending";
    // Two blocks complete the engine switch the new preset arms.
    second->render(512);
    second->render(512);
    const juce::MemoryBlock copied = second->getChunk();
    const auto after = chunkElement(copied);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(attribute(*after, "preset_identifier"), "H1");
    EXPECT_DOUBLE_EQ(after->getDoubleAttribute("tune"), 0.625);
    for (int i = 0; i < 17; ++i)
        EXPECT_EQ(attribute(*after, juce::String(i).toRawUTF8()),
                  attribute(*savedState, juce::String(i).toRawUTF8()))
            << "performance value " << i;
    for (const auto& [name, value] : settings)
        EXPECT_EQ(after->getIntAttribute(name, -100), value) << name;
    // Byte for byte the same block.
    EXPECT_EQ(copied, saved);
    EXPECT_FLOAT_EQ(second->getParameter(1), 0.42f);

    // And the second instance plays its new engine.
    second->noteOn(69, 100);
    EXPECT_NEAR(channelRms(second->renderSamples(4096)), kSineRms, kSineRms * 0.02);
}

// Engine files cut short or replaced by text in the installation: "Wavorium.dll" goes on
// without those engines, and engine 0 sounds as before. The loader once ended the host
// with SIGBUS on a cut file.
TEST(WavoriumPluginWithEngines, DamagedEngineFilesAreLeftOutAndTheOthersPlay)
{
    ScopedTestEnvironment env;
    const auto install = stageInstallation(env);
    const auto database = install.getChildFile("database");
    juce::MemoryBlock engine;
    ASSERT_TRUE(TestEngines::sineEngine().loadFileAsData(engine));
    ASSERT_TRUE(database.getChildFile("bxm.dll").replaceWithData(engine.getData(), 4096));
    ASSERT_TRUE(database.getChildFile("meridan6.dll")
                    .replaceWithData(engine.getData(), engine.getSize() / 2));
    ASSERT_TRUE(database.getChildFile("kov.dll").replaceWithText("not an engine\n"));

    auto host = loadPlayer();
    ASSERT_NE(host, nullptr);
    host->start();
    host->noteOn(69, 100);
    const auto out = host->renderSamples(8192);
    EXPECT_TRUE(audio_analysis::allFinite(out[0]));
    EXPECT_NEAR(channelRms(out), kSineRms, kSineRms * 0.01);
}
