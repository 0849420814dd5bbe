// The engine file "meridan6.dll" as the player loads it: from its installation's
// "database" folder, through main_plugin and the engine interface.

#include "player/CMd6xEx.h"
#include "player/EngineHost.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/AudioAnalysis.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WaitCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <random>
#include <thread>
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

// The engine file staged and loaded through the player's engine F proxy.
class LoadedMeridanEngineFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        stageEngineFile(env);
        ASSERT_EQ(proxy.load(), EngineHost::kLoadOk);
        engine = proxy.getEngine();
        ASSERT_NE(engine, nullptr);
    }

    ScopedTestEnvironment env;
    CMd6xEx proxy;
    IVelmoraPlugin* engine = nullptr;
};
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

TEST_F(LoadedMeridanEngineFile, ThePlayerLoadsItAndRendersAnyBlockSize)
{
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

// A parameter set from a thread that is not the one that rendered last (a host's automation
// thread, or an audio thread the host started anew) while audio runs: nothing on that
// thread waits for engine F's message thread or allocates, the value reads back at once,
// and a render on yet another thread takes it without waiting either.
TEST_F(LoadedMeridanEngineFile, ASetFromAnyThreadNeverWaitsAndTheNextRenderTakesIt)
{
    engine->setSampleRate(44100.0f);
    std::vector<float> l(256), r(256);
    float* out[2] = {l.data(), r.data()};
    engine->processReplacing(nullptr, out, 256);

    for (const float value : {0.25f, 0.75f})
    {
        int allocations = 0, waits = 0;
        float readBack = -1.0f;
        std::thread(
            [&]
            {
                AllocationCounter::resetThreadCount();
                WaitCounter::resetThreadCount();
                AllocationCounter::startOnThisThread();
                WaitCounter::startOnThisThread();
                engine->setParameter(12, value);
                readBack = engine->getParameter(12);
                WaitCounter::stopOnThisThread();
                AllocationCounter::stopOnThisThread();
                allocations = AllocationCounter::threadCount();
                waits = WaitCounter::threadCount();
            })
            .join();
        EXPECT_EQ(allocations, 0) << value;
        EXPECT_EQ(waits, 0) << value;
        EXPECT_FLOAT_EQ(readBack, value);

        std::thread(
            [&]
            {
                WaitCounter::resetThreadCount();
                WaitCounter::startOnThisThread();
                engine->processReplacing(nullptr, out, 256);
                WaitCounter::stopOnThisThread();
                waits = WaitCounter::threadCount();
            })
            .join();
        EXPECT_EQ(waits, 0) << value;
        EXPECT_FLOAT_EQ(engine->getParameter(12), value);
    }
}

TEST_F(LoadedMeridanEngineFile, NoteSixtyPlaysMiddleCAndItsReleaseEndsIt)
{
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

namespace
{
// The host's state of an engine F object, as a VST 2 host takes it.
juce::MemoryBlock takeState(IVelmoraPlugin* engine)
{
    void* data = nullptr;
    const auto size = engine->dispatcher(effGetChunk, 0, 0, &data, 0.0f);
    if (data == nullptr || size <= 0)
        return {};
    return juce::MemoryBlock(data, static_cast<size_t>(size));
}

void giveState(IVelmoraPlugin* engine, const juce::MemoryBlock& state)
{
    engine->dispatcher(effSetChunk, 0, static_cast<VstIntPtr>(state.getSize()),
                       const_cast<void*>(state.getData()), 0.0f);
}

// Another value than x, far enough to be another setting of any stepped parameter.
float otherThan(float x)
{
    return x > 0.5f ? x - 0.37f : x + 0.37f;
}

// Engine F takes parameters from the thread that renders as changes from the audio
// thread; the test's own thread stays the host's message thread.
template <typename Work>
void onAudioThread(Work work)
{
    std::thread audio(work);
    audio.join();
}

// Note 60 for a while, left channel, from the block it starts in. Events that find the
// program busy on another thread (an idle tick moving its messages) wait for a later block,
// so on a loaded machine the note may start a few blocks after it was sent.
std::vector<float> renderNote(IVelmoraPlugin* engine)
{
    std::vector<float> l(512), r(512), all;
    float* out[2] = {l.data(), r.data()};
    VstMidiEvent midi{};
    midi.type = kVstMidiType;
    midi.byteSize = sizeof midi;
    midi.midiData[0] = static_cast<char>(0x90);
    midi.midiData[1] = 60;
    midi.midiData[2] = 100;
    VstEvents events{};
    events.numEvents = 1;
    events.events[0] = reinterpret_cast<VstEvent*>(&midi);
    for (int i = 0; i < 4; ++i)
        engine->processReplacing(nullptr, out, 512);
    engine->dispatcher(effProcessEvents, 0, 0, &events, 0.0f);
    for (int i = 0; i < 400 && all.size() < 40 * l.size(); ++i)
    {
        engine->processReplacing(nullptr, out, 512);
        if (!all.empty() || audio_analysis::peak(l) > 1.0e-6)
            all.insert(all.end(), l.begin(), l.end());
    }
    midi.midiData[0] = static_cast<char>(0x80);
    engine->dispatcher(effProcessEvents, 0, 0, &events, 0.0f);
    for (int i = 0; i < 100; ++i)
        engine->processReplacing(nullptr, out, 512);
    return all;
}
} // namespace

// Every parameter, one at a time: set, take the state, change it, give the state back.
// The value set comes back exactly, as with the other engines. Before, the value the
// parameter was changed to stayed wherever the parameter's mapper keeps its value
// outside the part record, and stepped parameters came back as their step's middle.
TEST_F(LoadedMeridanEngineFile, EveryParameterComesBackFromTheHostsState)
{
    engine->setSampleRate(44100.0f);

    const unsigned seed = 20261215;
    std::printf("seed %u\n", seed);
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    int tried = 0, back = 0;
    for (int index = 0; index < engine->getNumParameters(); ++index)
    {
        engine->setParameter(index, unit(random));
        const float set = engine->getParameter(index);
        const auto state = takeState(engine);
        engine->setParameter(index, otherThan(set));
        if (engine->getParameter(index) == set)
            continue; // takes no other value
        ++tried;
        giveState(engine, state);
        const float restored = engine->getParameter(index);
        EXPECT_EQ(restored, set) << "parameter " << index;
        back += restored == set ? 1 : 0;
    }
    std::printf("%d of %d parameters came back\n", back, tried);
    EXPECT_GT(tried, 1000);
}

// A random set of parameters at once, given to a fresh instance: every parameter reads
// as on the instance that saved it, and a note sounds alike.
TEST(MeridanEngineFile, AFreshInstanceTakesTheWholeStateAndSoundsAlike)
{
    ScopedTestEnvironment env;
    stageEngineFile(env);
    CMd6xEx first, second;
    ASSERT_EQ(first.load(), EngineHost::kLoadOk);
    ASSERT_EQ(second.load(), EngineHost::kLoadOk);
    IVelmoraPlugin* a = first.getEngine();
    IVelmoraPlugin* b = second.getEngine();
    a->setSampleRate(44100.0f);
    b->setSampleRate(44100.0f);

    const unsigned seed = 4242;
    std::printf("seed %u\n", seed);
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    // Parameters that shape the sound of a held note: filter, envelopes, modulation
    // amounts and sources, the oscillators, plus a random scattering of all others.
    std::vector<int> indices{2, 5, 9, 12, 13, 14, 15, 16, 17, 19, 21, 22, 23, 24};
    std::uniform_int_distribution<int> anyIndex(0, a->getNumParameters() - 1);
    for (int i = 0; i < 30; ++i)
        indices.push_back(anyIndex(random));
    // The kernel takes the edits at the start of its blocks: a block after each, from an
    // audio thread of its own, as a host that plays while it is automated.
    for (const int index : indices)
    {
        a->setParameter(index, 0.2f + 0.6f * unit(random));
        onAudioThread(
            [a]
            {
                std::vector<float> l(64), r(64);
                float* out[2] = {l.data(), r.data()};
                a->processReplacing(nullptr, out, 64);
            });
    }
    // The source of the filter's envelope modulation is moved last, so that its amount
    // only lives in the mapper while the route is the other one.
    a->setParameter(16, 0.6f);
    a->setParameter(15, 0.9f);
    a->setParameter(15, 0.1f);

    const auto state = takeState(a);
    giveState(b, state);
    int differing = 0;
    for (int index = 0; index < a->getNumParameters(); ++index)
        if (a->getParameter(index) != b->getParameter(index))
        {
            ++differing;
            ADD_FAILURE() << "parameter " << index << ": " << a->getParameter(index) << " saved, "
                          << b->getParameter(index) << " restored";
        }
    EXPECT_EQ(differing, 0);

    giveState(a, state); // both from the same state, so both start alike
    std::vector<float> heardA, heardB;
    onAudioThread([&] { heardA = renderNote(a); });
    onAudioThread([&] { heardB = renderNote(b); });
    ASSERT_TRUE(audio_analysis::allFinite(heardA));
    ASSERT_TRUE(audio_analysis::allFinite(heardB));
    ASSERT_EQ(heardA.size(), heardB.size()) << "a note that never started";
    const double rmsA = audio_analysis::rms(heardA);
    const double rmsB = audio_analysis::rms(heardB);
    std::printf("rms saved %.5f, restored %.5f\n", rmsA, rmsB);
    EXPECT_NEAR(rmsB, rmsA, 0.05 * rmsA + 1e-6); // 5 %: free-running phases may differ
}
