#pragma once

// What the tests of the deliverable with a real engine file share: the private installation
// holding the engine file in "database", its staged player database and factory store under
// the registry key the engine reads, the player's current preset read from its state chunk,
// one press of a preset-stepping controller, and a held note measured on the left channel.

#include "platform/Registry.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/ProcessSupport.h"
#include "tests/support/WaitCounter.h"
#include "tests/vst_shell/WavoriumPluginSupport.h"

#include <string>

namespace WavoriumPluginTest
{
// The player's default controllers for "next preset" and "previous preset".
constexpr uint8_t kNextPresetController = 21;
constexpr uint8_t kPreviousPresetController = 20;

// One engine as the installer lays it out: its file "database/<fileName>", its player
// database "database/<database>.wvdtb" and its store "<storeFolder>/save", found through
// "SOFTWARE\Velmora\Wavorium\<registryKey>"'s "installdir".
struct EngineInstall
{
    const char* fileName;
    const char* enginePath;
    const char* storeFolder;
    const char* registryKey;
    int database;
    // What of the store folder the engine reads: its "save" folder, or (empty) all of it.
    const char* storeContent = "save";
};

// Stages the engine from the staged installation; false when a file is missing. An engine
// without a file of its own (fileName null: engine E, built into the player) has only its
// store and database staged.
inline bool stageEngine(ScopedTestEnvironment& env, const EngineInstall& engine)
{
    const auto install =
        engine.fileName != nullptr
            ? TestEngines::stage(env, {{engine.fileName, juce::File(engine.enginePath)}})
            : TestEngines::stage(env, {});
    const auto store = install.getChildFile(engine.storeFolder);
    const juce::String content(engine.storeContent);
    const auto staged = stagedInstallFolder().getChildFile(engine.storeFolder);
    if (!(content.isEmpty()
              ? staged.copyDirectoryTo(store)
              : staged.getChildFile(content).copyDirectoryTo(store.getChildFile(content))))
        return false;
    Registry::writeString(RegistryHive::LocalMachine,
                          std::string("SOFTWARE\\Velmora\\Wavorium\\") + engine.registryKey,
                          "installdir", store.getFullPathName().toStdString() + "/");
    return stagedInstallFolder()
        .getChildFile("database/" + juce::String(engine.database) + ".wvdtb")
        .copyFileTo(PlayerFiles::presetDatabaseFile(engine.database));
}

inline juce::String presetOf(VstPluginHost& host)
{
    const auto state = chunkElement(host.getChunk());
    return state != nullptr ? state->getStringAttribute("preset_identifier") : juce::String();
}

// One press of a stepping controller (it acts on the rise above one half), then the wait
// until the player's message thread has selected another preset than `from`, and the two
// blocks that complete the engine switch the new preset arms.
inline bool step(VstPluginHost& host, uint8_t controller, const juce::String& from)
{
    host.queueMidi(0, 0xB0, controller, 127);
    host.render(512);
    host.queueMidi(0, 0xB0, controller, 0);
    host.render(512);
    const bool stepped = EndToEnd::waitFor(
        [&]
        {
            host.render(512);
            return presetOf(host) != from;
        },
        std::chrono::seconds(10));
    host.render(512);
    host.render(512);
    return stepped;
}

// Note 69 held for a second, then released for a second: the held second on the left
// channel, checked finite and free of denormals on both channels.
inline std::vector<float> heldNote(VstPluginHost& host)
{
    host.noteOn(69, 100);
    const auto out = host.renderSamples(44100);
    host.noteOff(69);
    host.renderSamples(44100);
    EXPECT_EQ(out.size(), 2u);
    if (out.size() != 2u)
        return {};
    EXPECT_TRUE(audio_analysis::allFinite(out[0]));
    EXPECT_TRUE(audio_analysis::allFinite(out[1]));
    EXPECT_FALSE(audio_analysis::hasDenormals(out[0]));
    return out[0];
}

// Note 69 held for a second: its onset block, then blocks that carry no events, counted (no
// allocation, no call that could wait); then released for releaseSeconds. The pitch of the
// held second's second half, which must sound.
inline double countedHeldPitch(VstPluginHost& host, int releaseSeconds)
{
    host.noteOn(69, 100);
    host.render(512);
    std::vector<float> left;
    left.reserve(44100);
    AllocationCounter::resetThreadCount();
    WaitCounter::resetThreadCount();
    for (int block = 0; block < 86; ++block)
    {
        AllocationCounter::startOnThisThread();
        WaitCounter::startOnThisThread();
        const auto& out = host.render(512);
        WaitCounter::stopOnThisThread();
        AllocationCounter::stopOnThisThread();
        left.insert(left.end(), out[0].begin(), out[0].end());
    }
    EXPECT_EQ(AllocationCounter::threadCount(), 0);
    EXPECT_EQ(WaitCounter::threadCount(), 0);
    host.noteOff(69);
    host.renderSamples(static_cast<int64_t>(releaseSeconds) * 44100);
    EXPECT_TRUE(audio_analysis::allFinite(left));
    EXPECT_FALSE(audio_analysis::hasDenormals(left));
    const size_t half = left.size() / 2;
    EXPECT_GT(audio_analysis::rms(left.data() + half, half), 0.01);
    EXPECT_LT(audio_analysis::peak(left), 1.0);
    return audio_analysis::estimatePitchHz(left.data() + half, half, 44100.0);
}

// The pitch of the held note's second half, which must sound.
inline double heldPitch(VstPluginHost& host)
{
    const auto left = heldNote(host);
    if (left.empty())
        return 0.0;
    const size_t half = left.size() / 2;
    EXPECT_GT(audio_analysis::rms(left.data() + half, half), 0.01);
    return audio_analysis::estimatePitchHz(left.data() + half, half, 44100.0);
}
} // namespace WavoriumPluginTest
