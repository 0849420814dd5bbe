// The deliverable itself: "Wavorium.dll" from the staged installation, loaded by our host.
// Sound needs the engines of the installation; these tests hold without them.

#include "tests/support/AudioAnalysis.h"
#include "tests/support/TestEnvironment.h"
#include "tests/vst_shell/WavoriumPluginSupport.h"
#include "tools/vsthost/VstPluginHost.h"

#include <gtest/gtest.h>

namespace
{
using WavoriumPluginTest::stagedPlugin;

// Unlike the other tests of the deliverable, these leave our host free to unload the file.
std::unique_ptr<VstPluginHost> loadUnpinnedPlayer()
{
    juce::String error;
    auto host = VstPluginHost::load(stagedPlugin(), error);
    EXPECT_NE(host, nullptr) << error;
    return host;
}
} // namespace

TEST(WavoriumPlugin, IdentityParametersAndNames)
{
    ScopedTestEnvironment env;
    env.makeInstallFolder();
    auto host = loadUnpinnedPlayer();
    ASSERT_NE(host, nullptr);
    AEffect* e = host->getEffect();
    EXPECT_EQ(e->magic, kEffectMagic);
    EXPECT_EQ(e->uniqueID, vstFourCC('v', 'e', 'w', 'v'));
    EXPECT_NE(e->flags & effFlagsIsSynth, 0);
    EXPECT_NE(e->flags & effFlagsProgramChunks, 0);
    EXPECT_NE(e->flags & effFlagsCanReplacing, 0);
    EXPECT_EQ(e->numInputs, 0);
    EXPECT_EQ(e->numOutputs, 2);
    EXPECT_EQ(e->numParams, 17);
    EXPECT_EQ(host->getEffectName(), "Wavorium");
    EXPECT_EQ(host->getVendorString(), "Velmora");
    EXPECT_EQ(host->getProductString(), "Wavorium");
    EXPECT_EQ(host->getVendorVersion(), 2510);
    EXPECT_EQ(host->canDo("receiveVstMidiEvents"), 1);

    // The player's names, cut to the 8 characters of the format.
    const char* names[17] = {"Level",  "Filter C", "Filter R", "LFO Rate", "LFO Amnt", "Param1",
                             "Param2", "Param3",   "Param4",   "Chorus",   "Delay",    "Attack",
                             "Decay",  "Sustain",  "Release",  "Mod Whee", "Pitch Wh"};
    for (int i = 0; i < 17; ++i)
        EXPECT_EQ(host->getParameterName(i), names[i]) << "parameter " << i;
}

TEST(WavoriumPlugin, RendersFiniteBlocksAndRoundTripsItsChunk)
{
    ScopedTestEnvironment env;
    env.makeInstallFolder();
    auto first = loadUnpinnedPlayer();
    ASSERT_NE(first, nullptr);
    first->start();
    first->noteOn(60, 100);
    const auto out = first->renderSamples(8192);
    EXPECT_TRUE(audio_analysis::allFinite(out[0]));
    EXPECT_TRUE(audio_analysis::allFinite(out[1]));

    const juce::MemoryBlock chunk = first->getChunk();
    if (chunk.getSize() > 0)
    {
        auto second = loadUnpinnedPlayer();
        ASSERT_NE(second, nullptr);
        second->start();
        EXPECT_EQ(second->setChunk(chunk.getData(), chunk.getSize()), 0);
        EXPECT_EQ(second->getChunk(), chunk);
    }
}
