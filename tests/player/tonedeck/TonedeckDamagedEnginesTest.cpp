// Damaged copies of the real engine files in the installation's "database": each is an
// engine that failed to load, reported as a missing one, and the player plays the engines
// that did load. Before the loader checked the files' headers, a copy cut short ended the
// process with SIGBUS inside dlopen.

#include "player/EngineHost.h"
#include "tests/player/tonedeck/TonedeckTestSupport.h"
#include "tests/support/AudioAnalysis.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

namespace
{
using namespace TonedeckTest;

struct EngineFile
{
    const char* name; // in the database folder
    const char* built;
    const char* report; // the player's load report line for it
};

const EngineFile kEngineFiles[] = {
    {"solvane.dll", WAVORIUM_SOLVANE_ENGINE, "Error loading solvane : -3 \n"},
    {"hl70.dll", WAVORIUM_HL70_ENGINE, "Error loading HL70 : -3 \n"},
    {"bxm.dll", WAVORIUM_BXM_ENGINE, "Error loading BXM : -3 \n"},
    {"meridan6.dll", WAVORIUM_MERIDAN_ENGINE_FILE, "Error loading meridan-6 : -3 \n"},
};

struct Damage
{
    const char* what;
    // The damaged copy's bytes, from the built file's.
    std::function<juce::MemoryBlock(const juce::MemoryBlock&)> make;
};

juce::MemoryBlock firstBytes(const juce::MemoryBlock& whole, size_t n)
{
    return juce::MemoryBlock(whole.getData(), juce::jmin(n, whole.getSize()));
}

const Damage kDamages[] = {
    {"empty", [](const juce::MemoryBlock&) { return juce::MemoryBlock(); }},
    {"first 4 KiB", [](const juce::MemoryBlock& w) { return firstBytes(w, 4096); }},
    {"first half", [](const juce::MemoryBlock& w) { return firstBytes(w, w.getSize() / 2); }},
    {"random bytes",
     [](const juce::MemoryBlock&)
     {
         std::mt19937 random(4711); // fixed seed
         juce::MemoryBlock block(65536);
         for (size_t i = 0; i < block.getSize(); ++i)
             block[i] = static_cast<char>(random() & 0xFF);
         return block;
     }},
    {"text",
     [](const juce::MemoryBlock&)
     {
         const juce::String text = "This is not an engine.\n";
         return juce::MemoryBlock(text.toRawUTF8(), text.getNumBytesAsUTF8());
     }},
};

juce::MemoryBlock builtFile(const EngineFile& engine)
{
    juce::MemoryBlock whole;
    juce::File(engine.built).loadFileAsData(whole);
    return whole;
}

void stageDamaged(const juce::File& install, const EngineFile& engine, const Damage& damage)
{
    const auto made = damage.make(builtFile(engine));
    const auto file = install.getChildFile("database").getChildFile(engine.name);
    // replaceWithData deletes the file for no bytes; an empty file is wanted here.
    ASSERT_TRUE(file.deleteFile() && file.create()) << engine.name;
    if (made.getSize() > 0)
    {
        ASSERT_TRUE(file.replaceWithData(made.getData(), made.getSize())) << engine.name;
    }
    ASSERT_EQ(file.getSize(), static_cast<juce::int64>(made.getSize()));
}
} // namespace

TEST(DamagedEngineFiles, TheLoaderRefusesEveryDamagedCopy)
{
    for (const auto& damage : kDamages)
        for (const auto& engine : kEngineFiles)
        {
            ScopedTestEnvironment env;
            const auto install = TestEngines::stage(env, {});
            stageDamaged(install, engine, damage);
            IVelmoraPlugin* loaded = nullptr;
            testing::internal::CaptureStdout();
            const int32_t result = EngineHost::loadEngineLibrary(engine.name, loaded);
            const juce::String said = testing::internal::GetCapturedStdout();
            EXPECT_EQ(result, EngineHost::kLoadLibraryMissing)
                << engine.name << ", " << damage.what;
            EXPECT_EQ(loaded, nullptr);
            EXPECT_TRUE(said.contains(engine.name) && said.contains("not loaded: "))
                << engine.name << ", " << damage.what << ": " << said;
        }
}

TEST(DamagedEngineFiles, EachKindIsReportedAsAMissingEngineAndTheOthersPlay)
{
    constexpr int kBlock = 100;
    juce::MessageManager::getInstance();
    SimulatedMidiPorts midiPorts;
    for (const auto& damage : kDamages)
    {
        SCOPED_TRACE(damage.what);
        ScopedTestEnvironment env;
        // The four engine files damaged alike; a sine engine stands in for engine D.
        const auto install = TestEngines::stage(env, {{"kov.dll", TestEngines::sineEngine()}});
        for (const auto& engine : kEngineFiles)
            stageDamaged(install, engine, damage);

        auto p = std::make_unique<Tonedeck>(&midiPorts);
        testing::internal::CaptureStdout();
        p->createEditor();
        const juce::String report = testing::internal::GetCapturedStdout();
        for (const auto& engine : kEngineFiles)
            EXPECT_TRUE(report.contains(engine.report)) << report;
        for (int32_t id = 0; id < 7; ++id)
            EXPECT_EQ(p->getProxy(id) != nullptr, id >= 3 && id <= 5) << "engine " << id;

        p->prepareToPlay(44100.0, kBlock);
        auto* proxy = p->beginPresetSelection(fakePreset(0), 3, PresetLocation{0, 0, 0, "", ""});
        ASSERT_EQ(proxy, p->getProxy(3));
        p->finishPresetSelection(fakePreset(0), proxy);
        TestEngines::setConstantOutput(proxy->getEngine(), 0.5f);
        juce::AudioSampleBuffer output(2, kBlock);
        const juce::AudioSampleBuffer noInput;
        juce::MidiBuffer midi;
        for (int block = 0; block < 20; ++block)
        {
            const juce::ScopedLock lock(p->getCallbackLock());
            p->processBlock(noInput, output, false, midi);
        }
        EXPECT_GT(audio_analysis::peak(output.getReadPointer(0), kBlock), 0.1f);
        EXPECT_TRUE(audio_analysis::allFinite(output.getReadPointer(0), kBlock));
        p->setActiveEditor(nullptr);
    }
}
