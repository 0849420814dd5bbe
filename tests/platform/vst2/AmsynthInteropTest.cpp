// Interoperability: our host drives a VST 2 instrument we did not write (Debian's
// amsynth), which checks our side of the binary layout against someone else's.

#include "tests/support/AudioAnalysis.h"
#include "tools/vsthost/VstPluginHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace
{
// Debian package "amsynth"; WAVORIUM_AMSYNTH_VST may point elsewhere.
juce::File amsynthFile()
{
    // A variable that is set but empty counts as not set.
    if (const char* path = std::getenv("WAVORIUM_AMSYNTH_VST"); path != nullptr && *path != 0)
        return juce::File(path);
    return juce::File("/usr/lib/vst/amsynth_vst.so");
}

// amsynth keeps its configuration and banks under the home folder: give it a private one.
class AmsynthInterop : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A missing plug-in fails the test instead of skipping it. Being fatal, the check also
        // keeps the test's body from running.
        ASSERT_TRUE(amsynthFile().existsAsFile())
            << amsynthFile().getFullPathName() << " is missing: install the Debian package amsynth";
        home = juce::File::createTempFile("amsynth-home");
        ASSERT_TRUE(home.createDirectory());
        // The plug-in runs in this process and sees its environment, so the variables must be set
        // before load. The two XDG folders are set as well, since values inherited from the user
        // would otherwise lead out of the private home.
        setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
        setenv("XDG_CONFIG_HOME", home.getChildFile(".config").getFullPathName().toRawUTF8(), 1);
        setenv("XDG_DATA_HOME", home.getChildFile(".local/share").getFullPathName().toRawUTF8(), 1);
    }
    void TearDown() override { home.deleteRecursively(); }

    std::unique_ptr<VstPluginHost> load(const VstHostSettings& settings = VstHostSettings())
    {
        juce::String error;
        auto host = VstPluginHost::load(amsynthFile(), error, settings);
        // Does not stop the test, because a function that returns a value cannot use a fatal
        // assertion. Each caller therefore checks for null itself before using the host.
        EXPECT_NE(host, nullptr) << error;
        return host;
    }

    juce::File home;
};
} // namespace

TEST_F(AmsynthInterop, LoadsAsASynthWithStereoOutput)
{
    auto host = load();
    ASSERT_NE(host, nullptr);
    AEffect* e = host->getEffect();
    EXPECT_EQ(e->magic, kEffectMagic);
    EXPECT_NE(e->flags & effFlagsIsSynth, 0);
    EXPECT_NE(e->flags & effFlagsCanReplacing, 0);
    EXPECT_EQ(e->numOutputs, 2);
    EXPECT_GT(e->numParams, 0);
    EXPECT_EQ(host->getPlugCategory(), kPlugCategSynth);
    EXPECT_EQ(host->getVstVersion(), kVstVersion);
    EXPECT_FALSE(host->getEffectName().isEmpty());
    EXPECT_FALSE(host->getParameterName(0).isEmpty());
    std::printf("%s", host->describe(false).toRawUTF8());
}

TEST_F(AmsynthInterop, PlaysAnAudibleFiniteNote)
{
    auto host = load();
    ASSERT_NE(host, nullptr);
    host->start();

    const auto before = host->renderSamples(4096);
    // Rendered before the first note, so that sound found later comes from the note and not from
    // noise the plug-in makes by itself.
    EXPECT_LT(audio_analysis::peak(before[0]), 1e-4); // silent before any note

    host->noteOn(60, 100);
    const auto note = host->renderSamples(22050);
    EXPECT_EQ(host->lastEventsAnswer(), 1);
    for (const auto& channel : note)
    {
        EXPECT_TRUE(audio_analysis::allFinite(channel));
        // Audible: above -40 dBFS rms over half a second of the held note.
        EXPECT_GT(audio_analysis::rms(channel), 0.01);
        // A wide bound, about 12 dB above full scale: it is there to catch output that runs away,
        // not ordinary clipping.
        EXPECT_LE(audio_analysis::peak(channel), 4.0);
    }

    host->noteOff(60);
    // Three seconds at 44100 Hz for the release to fade. Only finite samples are asked for, as the
    // length of the fade depends on the preset.
    const auto release = host->renderSamples(44100 * 3);
    EXPECT_TRUE(audio_analysis::allFinite(release[0]));
    EXPECT_TRUE(audio_analysis::allFinite(release[1]));
}

TEST_F(AmsynthInterop, SmallBlocksAndTheChunkIntoASecondInstance)
{
    auto first = load();
    ASSERT_NE(first, nullptr);
    first->start();
    first->noteOn(64, 110);
    double sum = 0.0;
    for (int i = 0; i < 2048; ++i)
    {
        // Blocks of a single sample, the smallest there are; a plug-in or host that counts on a
        // fixed block size would fail here.
        const auto& b = first->render(1);
        ASSERT_TRUE(std::isfinite(b[0][0]));
        sum += static_cast<double>(b[0][0]) * b[0][0];
    }
    // Root mean square over 2048 samples, about 46 ms. The bound is ten times lower than for the
    // long note, since so short a stretch may still lie in the attack.
    EXPECT_GT(std::sqrt(sum / 2048), 0.001);

    const juce::MemoryBlock chunk = first->getChunk();
    ASSERT_GT(chunk.getSize(), 0u);

    // The first instance is still alive, so this also shows that two can exist side by side.
    auto second = load();
    ASSERT_NE(second, nullptr);
    second->start();
    // The state goes in before the note, so the note is played with the sound taken from the first
    // instance.
    second->setChunk(chunk.getData(), chunk.getSize());
    second->noteOn(64, 110);
    const auto out = second->renderSamples(11025);
    EXPECT_TRUE(audio_analysis::allFinite(out[0]));
    EXPECT_GT(audio_analysis::rms(out[0]), 0.01);
}
