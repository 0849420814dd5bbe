// The deliverable with engine C: "Wavorium.dll" over a private installation holding the real
// engine file "hl70.dll", engine C's staged player database "1.wvdtb" and its factory store.
// The player starts on engine C's first factory preset and plays a note at its pitch; the
// preset-stepping controllers step away from it (the other preset sounds) and back to it, and
// the note still has its pitch. The held notes render on the test's thread: there the plug-in
// allocates nothing and makes no call that could wait on another thread.

#include "tests/support/AllocationCounter.h"
#include "tests/support/WaitCounter.h"
#include "tests/vst_shell/WavoriumEnginePresetSupport.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

using namespace WavoriumPluginTest;

namespace
{
} // namespace

// The zero counts below mean something only if the counters see the calls they count.
TEST(WavoriumPluginWithEngineC, TheCountersSeeABlockingCallAndAnAllocationOnTheCountingThread)
{
    std::mutex mutex;
    WaitCounter::resetThreadCount();
    AllocationCounter::resetThreadCount();
    WaitCounter::startOnThisThread();
    AllocationCounter::startOnThisThread();
    mutex.lock();
    mutex.unlock();
    std::this_thread::sleep_for(std::chrono::microseconds(1));
    auto allocated = std::make_unique<int>(1);
    AllocationCounter::stopOnThisThread();
    WaitCounter::stopOnThisThread();
    EXPECT_EQ(WaitCounter::threadCount(), 2);
    EXPECT_EQ(AllocationCounter::threadCount(), 1);

    // Another thread's lock and sleep are not counted while this thread counts (it spins
    // on a flag instead of joining, so that it makes no blocking call of its own).
    WaitCounter::resetThreadCount();
    std::atomic<bool> done{false};
    WaitCounter::startOnThisThread();
    std::thread other(
        [&mutex, &done]
        {
            {
                const std::lock_guard<std::mutex> held(mutex);
            }
            std::this_thread::sleep_for(std::chrono::microseconds(1));
            done = true;
        });
    while (!done)
    {
    }
    WaitCounter::stopOnThisThread();
    other.join();
    EXPECT_EQ(WaitCounter::threadCount(), 0);
    WaitCounter::resetThreadCount();
}

TEST(WavoriumPluginWithEngineC, PlaysAnEngineCPresetAtItsPitchBeforeAndAfterSteppingBackToIt)
{
    ScopedTestEnvironment env;
    ASSERT_TRUE(stageEngine(env, {"hl70.dll", WAVORIUM_HL70_ENGINE, "Hl70", "Hl70", 1}));
    writePreferences(0.5, "HLF0_0"); // Warm-Pad

    auto host = loadPlayer();
    ASSERT_NE(host, nullptr);
    host->start();
    host->render(512);
    host->render(512);
    ASSERT_EQ(presetOf(*host), "HLF0_0");

    const double first = countedHeldPitch(*host, 1);
    EXPECT_NEAR(audio_analysis::centsBetween(first, 440.0), 0.0, 5.0) << first << " Hz";

    // The list runs in name order and does not wrap: from "Warm-Pad", its last entry, step to
    // the preset before it and back with the stepping controllers.
    ASSERT_TRUE(step(*host, kPreviousPresetController, "HLF0_0")) << presetOf(*host);
    const auto other = presetOf(*host);
    EXPECT_TRUE(other.startsWith("HLF0_")) << other;
    const double otherHz = heldPitch(*host);
    ASSERT_GT(otherHz, 0.0) << other;
    RecordProperty("stepped_to", other.toStdString());
    ASSERT_TRUE(step(*host, kNextPresetController, other)) << presetOf(*host);
    EXPECT_EQ(presetOf(*host), "HLF0_0") << "after " << other;
    const double again = countedHeldPitch(*host, 1);
    EXPECT_NEAR(audio_analysis::centsBetween(again, 440.0), 0.0, 5.0) << again << " Hz";
    RecordProperty("pitch_hz", juce::String(again, 2).toStdString());
}
