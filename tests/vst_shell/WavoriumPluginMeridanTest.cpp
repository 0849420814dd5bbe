// The deliverable with engine F: "Wavorium.dll" over a private installation holding the real
// engine file "meridan6.dll", engine F's staged player database "6.wvdtb" and its factory
// library. The player starts on engine F's "Warm-Pad" multi and plays a note at its pitch;
// the preset-stepping controllers step away from it (the other multi sounds) and back to
// it, and the note still has its pitch. The held notes render on the test's thread: there
// the plug-in allocates nothing and makes no call that could wait on another thread.

#include "tests/support/AllocationCounter.h"
#include "tests/support/WaitCounter.h"
#include "tests/vst_shell/WavoriumEnginePresetSupport.h"

using namespace WavoriumPluginTest;

namespace
{
// The player's identity of "Warm-Pad", the seventh multi of the library's description.
constexpr const char* kWarmPad = "MD6F0_6";

// Engine F's file in "database", its database, and its library "Meridan-6" (the folder that
// holds "Factory") under its registry key.
const EngineInstall kMeridan{
    "meridan6.dll", WAVORIUM_MERIDAN_ENGINE, "Meridan-6", "Meridan-6", 6, ""};
} // namespace

TEST(WavoriumPluginWithEngineF, PlaysAnEngineFMultiAtItsPitchBeforeAndAfterSteppingBackToIt)
{
    ScopedTestEnvironment env;
    ASSERT_TRUE(stageEngine(env, kMeridan));
    writePreferences(0.5, kWarmPad);

    auto host = loadPlayer();
    ASSERT_NE(host, nullptr);
    host->start();
    host->render(512);
    host->render(512);
    ASSERT_EQ(presetOf(*host), kWarmPad);

    const double first = countedHeldPitch(*host, 4);
    EXPECT_NEAR(audio_analysis::centsBetween(first, 440.0), 0.0, 5.0) << first << " Hz";

    // The list runs in name order: from "Warm-Pad" step to the multi before it and back.
    ASSERT_TRUE(step(*host, kPreviousPresetController, kWarmPad)) << presetOf(*host);
    const auto other = presetOf(*host);
    EXPECT_TRUE(other.startsWith("MD6F0_")) << other;
    const double otherHz = heldPitch(*host);
    ASSERT_GT(otherHz, 0.0) << other;
    RecordProperty("stepped_to", other.toStdString());
    ASSERT_TRUE(step(*host, kNextPresetController, other)) << presetOf(*host);
    EXPECT_EQ(presetOf(*host), kWarmPad) << "after " << other;
    const double again = countedHeldPitch(*host, 4);
    EXPECT_NEAR(audio_analysis::centsBetween(again, 440.0), 0.0, 5.0) << again << " Hz";
    RecordProperty("pitch_hz", juce::String(again, 2).toStdString());
}

namespace
{
// What reaches engine F right after its sound changed: a note in the first block it can
// play, and the modulation wheel.
struct AfterChangeCase
{
    const char* what;
    const char* startOn;    // the preset the preferences name
    const char* restored;   // the preset the host's saved state names, or null
    int blocksBetween;      // blocks between the change and the event
    bool wheel;             // controller 1 at 127 instead of a note
    bool stepFirst = false; // the change is a press of "next preset" instead
};

const AfterChangeCase kAfterChangeCases[] = {
    {"a note at the first block after start-up", "MD6F0_3", nullptr, 0, false},
    {"a note in the block after a restore of the same", kWarmPad, kWarmPad, 0, false},
    // The player gives the first block after a restore to the outgoing sound (all notes off,
    // the block's own events dropped): the note comes in the next.
    {"a note in the second block after a restore", kWarmPad, "MD6F0_3", 1, false},
    {"the wheel", kWarmPad, nullptr, 2, true},
    // A split multi: its lower and its upper program are both built again.
    {"a note at the first block after start-up on a split", "MD6F0_19", nullptr, 0, false},
    {"a note in the block after a step", kWarmPad, nullptr, 1, false, true},
    {"the wheel in the block after a step", kWarmPad, nullptr, 1, true, true},
};

class EngineFAfterChange : public ::testing::TestWithParam<AfterChangeCase>
{
};

juce::MemoryBlock stateNaming(const char* ids)
{
    juce::XmlElement state("WavoriumChunk");
    state.setAttribute("preset_identifier", ids);
    return PlayerDataStream::toMemory(state);
}
} // namespace

TEST_P(EngineFAfterChange, ReachesTheNewSound)
{
    const auto& c = GetParam();
    ScopedTestEnvironment env;
    ASSERT_TRUE(stageEngine(env, kMeridan));
    writePreferences(0.5, c.startOn);
    auto host = loadPlayer();
    ASSERT_NE(host, nullptr);
    host->start();
    if (c.restored == nullptr)
    {
        ASSERT_EQ(presetOf(*host), c.startOn);
    }
    else
    {
        host->render(512);
        host->render(512);
        const auto state = stateNaming(c.restored);
        ASSERT_EQ(host->setChunk(state.getData(), state.getSize()), 0);
    }
    if (c.stepFirst)
        host->queueMidi(0, 0xB0, kNextPresetController, 127);
    for (int i = 0; i < c.blocksBetween; ++i)
        host->render(512);
    if (c.wheel)
    {
        host->queueMidi(0, 0xB0, 1, 127);
        host->render(512);
        host->render(512);
        // The player's performance parameter 15 is the modulation wheel; after a step it
        // keeps the wheel's value once the new preset has landed. The player hands a value
        // that follows a step over on its message thread, so the wait is counted in time.
        EXPECT_TRUE(EndToEnd::waitFor(
            [&]
            {
                host->render(512);
                return !c.stepFirst || presetOf(*host) != c.startOn;
            },
            std::chrono::seconds(10)));
        EndToEnd::waitFor(
            [&]
            {
                host->render(512);
                return host->getParameter(15) == 1.0f;
            },
            std::chrono::seconds(2));
        for (int i = 0; i < 8; ++i)
            host->render(512);
        EXPECT_FLOAT_EQ(host->getParameter(15), 1.0f) << presetOf(*host);
        return;
    }
    host->noteOn(69, 100);
    // A step runs on the message thread while the blocks go on. A host in real time gives it
    // the time of those blocks; this test renders far faster, and on a loaded machine the
    // half second measured could pass before the step has run, the note still on the sound
    // it was struck on. So the blocks go on, the key held, until the new sound has landed.
    if (c.stepFirst)
    {
        EXPECT_TRUE(EndToEnd::waitFor(
            [&]
            {
                host->render(512);
                return presetOf(*host) != c.startOn;
            },
            std::chrono::seconds(10)));
    }
    // The engine holds the note until it has taken in the new sound; the wait is counted in
    // time rather than in blocks, for the same reason.
    const auto start = std::chrono::steady_clock::now();
    while (audio_analysis::peak(host->render(512)[0]) == 0.0 &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(10))
    {
    }
    const auto out = host->renderSamples(22050);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_GT(audio_analysis::rms(out[0]), 0.01) << "half a second from the note";
}

INSTANTIATE_TEST_SUITE_P(Cases, EngineFAfterChange, ::testing::ValuesIn(kAfterChangeCases),
                         [](const ::testing::TestParamInfo<AfterChangeCase>& param)
                         {
                             juce::String name(param.param.what);
                             return name
                                 .retainCharacters(
                                     "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ")
                                 .toStdString();
                         });
