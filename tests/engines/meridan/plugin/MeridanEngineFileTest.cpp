// The engine file "meridan6.dll" as the player loads it: from its installation's
// "database" folder, through main_plugin and the engine interface.

#include "player/CMd6xEx.h"
#include "player/EngineHost.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/AudioAnalysis.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

namespace
{
juce::File stageEngineFile(ScopedTestEnvironment& env)
{
    auto install = env.makeInstallFolder();
    juce::File(WAVORIUM_MERIDAN_ENGINE_FILE)
        .copyFileTo(install.getChildFile("database").getChildFile("meridan6.dll"));
    return install;
}
} // namespace

TEST(MeridanEngineFile, ExportsOnlyItsEntries)
{
    juce::DynamicLibrary lib;
    ASSERT_TRUE(lib.open(WAVORIUM_MERIDAN_ENGINE_FILE));
    EXPECT_NE(lib.getFunction("main_plugin"), nullptr);
    EXPECT_EQ(lib.getFunction("main"), lib.getFunction("main_plugin"));
    EXPECT_EQ(lib.getFunction("createPluginFilter"), nullptr);
    EXPECT_EQ(lib.getFunction("VSTPluginMain"), nullptr);
}

TEST(MeridanEngineFile, ThePlayerLoadsItAndRendersAnyBlockSize)
{
    ScopedTestEnvironment env;
    stageEngineFile(env);

    CMd6xEx proxy;
    ASSERT_EQ(proxy.load(), EngineHost::kLoadOk);
    IVelmoraPlugin* engine = proxy.getEngine();
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine->getNumParameters(), 1010);
    EXPECT_EQ(engine->getPerfParamInfo(1), 6144);
    engine->setSampleRate(48000.0f);
    engine->setParameter(242, 0.9f);
    EXPECT_FLOAT_EQ(engine->getParameter(242), 0.9f); // the wheel position the player wrote

    std::vector<float> l(4096), r(4096);
    float* out[2] = {l.data(), r.data()};
    const uint8_t noteOn[4] = {0x90, 60, 100, 0};
    VstMidiEvent midi{};
    midi.type = kVstMidiType;
    midi.byteSize = sizeof midi;
    std::memcpy(midi.midiData, noteOn, 4);
    VstEvents events{};
    events.numEvents = 1;
    events.events[0] = reinterpret_cast<VstEvent*>(&midi);

    for (const int frames : {1, 31, 32, 33, 100, 256, 1000, 4096})
    {
        engine->dispatcher(effProcessEvents, 0, 0, &events, 0.0f);
        AllocationCounter::startOnThisThread();
        engine->processReplacing(nullptr, out, frames);
        engine->setParameter(12, 0.5f); // from the render thread: never waits
        AllocationCounter::stopOnThisThread();
        EXPECT_TRUE(audio_analysis::allFinite(l.data(), static_cast<size_t>(frames))) << frames;
        EXPECT_FALSE(audio_analysis::hasDenormals(l.data(), static_cast<size_t>(frames))) << frames;
    }
    EXPECT_EQ(AllocationCounter::threadCount(), 0);
    EXPECT_FLOAT_EQ(engine->getParameter(12), 0.5f);
}

TEST(MeridanEngineFile, NoteSixtyPlaysMiddleCAndItsReleaseEndsIt)
{
    ScopedTestEnvironment env;
    stageEngineFile(env);
    CMd6xEx proxy;
    ASSERT_EQ(proxy.load(), EngineHost::kLoadOk);
    IVelmoraPlugin* engine = proxy.getEngine();
    ASSERT_NE(engine, nullptr);
    engine->setSampleRate(44100.0f);

    std::vector<float> l(512), r(512);
    float* out[2] = {l.data(), r.data()};
    const auto send = [&](uint8_t status, uint8_t note, uint8_t velocity)
    {
        VstMidiEvent midi{};
        midi.type = kVstMidiType;
        midi.byteSize = sizeof midi;
        midi.midiData[0] = static_cast<char>(status);
        midi.midiData[1] = static_cast<char>(note);
        midi.midiData[2] = static_cast<char>(velocity);
        VstEvents events{};
        events.numEvents = 1;
        events.events[0] = reinterpret_cast<VstEvent*>(&midi);
        engine->dispatcher(effProcessEvents, 0, 0, &events, 0.0f);
    };
    const auto renderFor = [&](int blocks)
    {
        std::vector<float> all;
        for (int i = 0; i < blocks; ++i)
        {
            engine->processReplacing(nullptr, out, 512);
            all.insert(all.end(), l.begin(), l.end());
        }
        return all;
    };
    renderFor(4); // the default program reaches the kernel
    send(0x90, 60, 100);
    const std::vector<float> note = renderFor(50);
    const std::vector<float> tail(note.begin() + 8192, note.end());
    EXPECT_TRUE(audio_analysis::allFinite(note));
    EXPECT_FALSE(audio_analysis::hasDenormals(note));
    EXPECT_GT(audio_analysis::rms(tail), 0.005);
    const double hz = audio_analysis::estimatePitchHz(tail.data(), tail.size(), 44100.0);
    EXPECT_LT(std::abs(audio_analysis::centsBetween(hz, 261.63)), 10.0) << hz;

    send(0x80, 60, 0);
    renderFor(100);
    const std::vector<float> after = renderFor(4);
    EXPECT_LT(audio_analysis::peak(after), 1e-6);
}
