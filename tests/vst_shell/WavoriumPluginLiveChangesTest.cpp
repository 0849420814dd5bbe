// The deliverable played while its knobs move: "Wavorium.dll" over a private installation
// holding one real engine and its factory library, its first Pad preset current. A second
// thread moves the player's performance parameters (as a host's automation or the editor
// does) while the test's thread renders held chords, short notes and sustain-pedal cycles.
// No block may fall silent, no note may hang, and the pedal must be released every time, on
// each of the six engines.

#ifndef WAVORIUM_WITHOUT_COUNTERS
#include "tests/support/AllocationCounter.h"
#include "tests/support/WaitCounter.h"
#endif
#include "tests/vst_shell/WavoriumEnginePresetSupport.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

using namespace WavoriumPluginTest;

namespace
{
constexpr int kBlock = 256;
constexpr int kRate = 44100;

// The player's performance parameters the second thread moves: level, filter cutoff, LFO
// rate and the modulation wheel.
constexpr int32_t kLevel = 0;
constexpr int32_t kCutoff = 1;
constexpr int32_t kLfoRate = 3;
constexpr int32_t kModWheel = 15;

struct EngineCase
{
    const char* name;
    EngineInstall install;
    const char* padPreset;
    // The stepping controller that leads away from the pad (the list does not wrap).
    uint8_t stepController;
};

std::string caseName(const testing::TestParamInfo<EngineCase>& info)
{
    return info.param.name;
}

const EngineCase kEngines[] = {
    {"A",
     {"solvane.dll", WAVORIUM_SOLVANE_ENGINE, "Solvane", "solvane", 0},
     "SVF0_0",
     kNextPresetController},
    {"C",
     {"hl70.dll", WAVORIUM_HL70_ENGINE, "Hl70", "Hl70", 1},
     "HLF0_0",
     kPreviousPresetController},
    {"B", {"bxm.dll", WAVORIUM_BXM_ENGINE, "Brex2", "Brex2", 2}, "BXF0_0", kNextPresetController},
    {"E_QX", {nullptr, "", "DovrelQX", "DovrelQX", 4}, "DQXF0_6", kNextPresetController},
    {"E_3", {nullptr, "", "Dovrel3", "Dovrel3", 5}, "D3F0_6", kPreviousPresetController},
    {"F",
     {"meridan6.dll", WAVORIUM_MERIDAN_ENGINE, "Meridan-6", "Meridan-6", 6, ""},
     "MD6F0_6",
     kPreviousPresetController},
};

// Moves the four parameters in turn every millisecond, over values that keep the sound
// audible (the level never drops below a half), until stopped; then leaves them where the
// sound is open (level and cutoff high, the wheel at rest).
class KnobMover
{
public:
    explicit KnobMover(VstPluginHost& target)
        : host(target)
        , thread([this] { run(); })
    {
    }
    ~KnobMover() { stop(); }

    void stop()
    {
        running = false;
        if (!thread.joinable())
            return;
        thread.join();
        for (size_t k = 0; k < 4; ++k)
            host.setParameter(parameters[k], rest[k]);
    }
    int moves() const noexcept { return count.load(); }

private:
    void run()
    {
        int step = 0;
        while (running)
        {
            const int32_t p = parameters[step % 4];
            const float phase = static_cast<float>((step / 4) % 64) / 63.0f;
            const float value = p == kLevel ? 0.5f + 0.5f * phase : 0.2f + 0.7f * phase;
            host.setParameter(p, value);
            ++step;
            count.store(step);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    static constexpr int32_t parameters[4] = {kCutoff, kLevel, kLfoRate, kModWheel};
    VstPluginHost& host;
    static constexpr float rest[4] = {0.9f, 0.8f, 0.5f, 0.0f};
    std::atomic<bool> running{true};
    std::atomic<int> count{0};
    std::thread thread;
};

// Calls in from a host thread of its own what hosts call there while the audio runs: the
// state read and written back, parameter values and their display texts, the program's
// number and name, and idle calls, in turn until stopped.
class HostThreadCaller
{
public:
    explicit HostThreadCaller(VstPluginHost& target)
        : host(target)
        , state(target.getChunk())
        , thread([this] { run(); })
    {
    }
    ~HostThreadCaller() { stop(); }

    void stop()
    {
        running = false;
        if (thread.joinable())
            thread.join();
    }
    int calls() const noexcept { return count.load(); }

private:
    void run()
    {
        int step = 0;
        while (running)
        {
            switch (step % 6)
            {
            case 0:
                host.setChunk(state.getData(), state.getSize());
                break;
            case 1:
                state = host.getChunk();
                break;
            case 2:
                host.setParameter(kCutoff, 0.3f + 0.01f * static_cast<float>(step % 60));
                break;
            case 3:
                for (int32_t p = 0; p < host.getNumParameters(); ++p)
                    host.getParameterDisplay(p);
                break;
            case 4:
                host.dispatch(effSetProgram, 0, host.dispatch(effGetProgram));
                host.getProgramName();
                break;
            default:
                host.dispatch(effEditIdle);
                break;
            }
            ++step;
            count.store(step);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    VstPluginHost& host;
    juce::MemoryBlock state;
    std::atomic<bool> running{true};
    std::atomic<int> count{0};
    std::thread thread;
};

class LiveChanges : public testing::TestWithParam<EngineCase>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(stageEngine(env, GetParam().install));
        writePreferences(0.5, GetParam().padPreset);
        host = loadPlayer();
        ASSERT_NE(host, nullptr);
        host->start();
        host->setBlockSize(kBlock);
        // The player's initialisation and the engine switch to the preset's engine.
        ASSERT_TRUE(EndToEnd::waitFor(
            [&]
            {
                host->render(kBlock);
                return presetOf(*host) == GetParam().padPreset;
            },
            std::chrono::seconds(10)))
            << presetOf(*host);
        for (int i = 0; i < 8; ++i)
            host->render(kBlock);
    }

    // Holds a chord until it sounds. The attack: an engine still taking in the preset holds
    // the notes until it is ready, so the chord may start a few blocks late (two seconds at
    // most).
    bool chordStarts()
    {
        for (const int note : {60, 64, 67})
            host->noteOn(note, 100);
        for (int waited = 0; waited < 2 * kRate / kBlock; ++waited)
            if (!silent(host->render(kBlock)))
                return true;
        return false;
    }

    // Blocks of the held sound that are exactly silent on both channels.
    static bool silent(const std::vector<std::vector<float>>& out)
    {
        return audio_analysis::peak(out[0]) == 0.0 && audio_analysis::peak(out[1]) == 0.0;
    }

    // Renders until everything has faded: the last half second's RMS (left channel).
    double tailRms(int seconds)
    {
        std::vector<float> last;
        const int blocks = seconds * kRate / kBlock;
        const int lastBlocks = kRate / 2 / kBlock;
        for (int b = 0; b < blocks; ++b)
        {
            const auto& out = host->render(kBlock);
            EXPECT_TRUE(audio_analysis::allFinite(out[0]));
            if (b >= blocks - lastBlocks)
                last.insert(last.end(), out[0].begin(), out[0].end());
        }
        return audio_analysis::rms(last.data(), last.size());
    }

    ScopedTestEnvironment env;
    std::unique_ptr<VstPluginHost> host;
};

// The tail after every note has ended: below -60 dBFS once releases and echoes have faded.
constexpr double kTailLimit = 0.001;
constexpr int kTailSeconds = 8;

TEST_P(LiveChanges, AHeldChordNeverFallsSilentWhileKnobsMove)
{
    ASSERT_TRUE(chordStarts()) << "the chord never started";
    for (int i = 0; i < 16; ++i)
        host->render(kBlock);

    int silentBlocks = 0;
    int blocks = 0;
    {
        KnobMover mover(*host);
        // At least 1.5 s, 200 blocks and 200 moves, however loaded the machine (10 s at most).
        const auto start = std::chrono::steady_clock::now();
        const auto elapsed = [&] { return std::chrono::steady_clock::now() - start; };
        while (
            (elapsed() < std::chrono::milliseconds(1500) || blocks < 200 || mover.moves() < 200) &&
            elapsed() < std::chrono::seconds(10))
        {
            const auto& out = host->render(kBlock);
            ASSERT_TRUE(audio_analysis::allFinite(out[0])) << "block " << blocks;
            if (silent(out))
                ++silentBlocks;
            ++blocks;
        }
        mover.stop();
        RecordProperty("knob_moves", mover.moves());
        EXPECT_GT(mover.moves(), 200);
    }
    EXPECT_EQ(silentBlocks, 0) << "of " << blocks << " blocks";
    RecordProperty("blocks", blocks);

    // The chord still sounds once the knobs rest, and ends when it is released.
    std::vector<float> left;
    for (int i = 0; i < 40; ++i)
    {
        const auto& out = host->render(kBlock);
        left.insert(left.end(), out[0].begin(), out[0].end());
    }
    // (A pad may have faded a long way by now; a chord the engine dropped is exactly 0.)
    EXPECT_GT(audio_analysis::rms(left.data(), left.size()), 1e-4);
    for (const int note : {60, 64, 67})
        host->noteOff(note);
    EXPECT_LT(tailRms(kTailSeconds), kTailLimit);
}

// The host thread's calls reach the player and the engine while a chord plays: every block
// stays finite, and the engine plays on after them.
TEST_P(LiveChanges, AHeldChordPlaysOnWhileAHostThreadCallsIn)
{
    ASSERT_TRUE(chordStarts()) << "the chord never started";
    int blocks = 0;
    {
        HostThreadCaller caller(*host);
        const auto start = std::chrono::steady_clock::now();
        const auto elapsed = [&] { return std::chrono::steady_clock::now() - start; };
        while (
            (elapsed() < std::chrono::milliseconds(1500) || blocks < 200 || caller.calls() < 60) &&
            elapsed() < std::chrono::seconds(20))
        {
            ASSERT_TRUE(audio_analysis::allFinite(host->render(kBlock)[0])) << "block " << blocks;
            ++blocks;
        }
        caller.stop();
        EXPECT_GE(caller.calls(), 60);
    }
    // A state put back reloads the preset, which ends the notes: a note played afterwards
    // sounds, and nothing hangs once it is released.
    for (const int note : {60, 64, 67})
        host->noteOff(note);
    host->render(kBlock);
    host->noteOn(62, 100);
    std::vector<float> left;
    for (int i = 0; i < 40; ++i)
    {
        const auto& out = host->render(kBlock);
        left.insert(left.end(), out[0].begin(), out[0].end());
    }
    EXPECT_GT(audio_analysis::rms(left.data(), left.size()), 1e-4);
    host->noteOff(62);
    EXPECT_LT(tailRms(kTailSeconds), kTailLimit);
}

// The player opened and closed again and again while a second thread moves a knob from the
// moment the plug-in exists: each opening reaches its preset and plays.
TEST_P(LiveChanges, OpenCloseCyclesWithAKnobMovedFromASecondThread)
{
    host.reset();
    for (int cycle = 0; cycle < 3; ++cycle)
    {
        SCOPED_TRACE(cycle);
        auto opened = loadPlayer();
        ASSERT_NE(opened, nullptr);
        std::atomic<bool> moving{true};
        std::thread mover(
            [&]
            {
                for (int step = 0; moving; ++step)
                {
                    opened->setParameter(kCutoff, 0.2f + 0.01f * static_cast<float>(step % 70));
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            });
        opened->start();
        opened->setBlockSize(kBlock);
        const bool reached = EndToEnd::waitFor(
            [&]
            {
                opened->render(kBlock);
                return presetOf(*opened) == GetParam().padPreset;
            },
            std::chrono::seconds(20));
        opened->noteOn(60, 100);
        bool sounded = false;
        for (int i = 0; i < 2 * kRate / kBlock && !sounded; ++i)
            sounded = !silent(opened->render(kBlock));
        moving = false;
        mover.join();
        EXPECT_TRUE(reached) << presetOf(*opened);
        EXPECT_TRUE(sounded);
        opened->stop();
        opened.reset();
    }
}

TEST_P(LiveChanges, ShortNotesAndPedalCyclesWhileKnobsMoveLeaveNothingHanging)
{
    KnobMover mover(*host);
    // 100 short notes over two octaves, each held for two blocks, released within the
    // third block at an offset of its own (late offsets included: an event past an engine's
    // last render step of the block must still arrive).
    for (int n = 0; n < 100; ++n)
    {
        const int note = 48 + (n * 7) % 25;
        host->noteOn(note, 90, 0, (n * 37) % kBlock);
        host->render(kBlock);
        host->render(kBlock);
        host->noteOff(note, 0, (n * 53) % kBlock);
        host->render(kBlock);
    }
    // Pedal cycles: down, a note, its note-off while the pedal holds it, pedal up.
    for (int n = 0; n < 40; ++n)
    {
        const int note = 55 + n % 12;
        host->queueMidi(0, 0xB0, 64, 127);
        host->noteOn(note, 90, 0, 10);
        host->render(kBlock);
        host->noteOff(note, 0, (n * 29) % kBlock);
        host->render(kBlock);
        host->queueMidi((n * 41) % kBlock, 0xB0, 64, 0);
        host->render(kBlock);
    }
    mover.stop();
    EXPECT_LT(tailRms(kTailSeconds), kTailLimit);
}

// A controller that follows a preset step keeps its value: the wheel moved in the block after
// the stepping controller's press reaches the engine around the load of the preset it asked
// for, and the load must not put the preset's own wheel position back. Then the wheel moves
// again with the preset in place. (The player hands controller values over on its message
// thread while a selection runs: each reading waits for it, rendering, two seconds at most.)
TEST_P(LiveChanges, TheModulationWheelAfterAPresetStepKeepsItsValue)
{
    const auto wheelSettlesAt = [&](float expected)
    {
        EndToEnd::waitFor(
            [&]
            {
                host->render(kBlock);
                return std::fabs(host->getParameter(kModWheel) - expected) < 1.0e-3f;
            },
            std::chrono::seconds(2));
        for (int i = 0; i < 8; ++i)
            host->render(kBlock);
        return host->getParameter(kModWheel);
    };
    const juce::String from = presetOf(*host);
    host->queueMidi(0, 0xB0, GetParam().stepController, 127);
    host->render(kBlock);
    host->queueMidi(0, 0xB0, GetParam().stepController, 0);
    host->queueMidi(0, 0xB0, 1, 127);
    host->render(kBlock);
    ASSERT_TRUE(EndToEnd::waitFor(
        [&]
        {
            host->render(kBlock);
            return presetOf(*host) != from;
        },
        std::chrono::seconds(10)))
        << presetOf(*host);
    EXPECT_NEAR(wheelSettlesAt(1.0f), 1.0f, 1.0e-3) << "stepped to " << presetOf(*host);
    for (const int value : {0, 127})
    {
        host->queueMidi(0, 0xB0, 1, static_cast<uint8_t>(value));
        EXPECT_NEAR(wheelSettlesAt(value / 127.0f), value / 127.0f, 1.0e-3) << "CC 1 = " << value;
    }
}

#ifndef WAVORIUM_WITHOUT_COUNTERS
TEST_P(LiveChanges, APresetStepCostsTheRenderThreadNoWaitAndNoAllocation)
{
    for (const int note : {60, 64, 67})
        host->noteOn(note, 100);
    host->render(kBlock);
    const juce::String from = presetOf(*host);
    // Every block from the controller's press until the step has landed (and the two
    // blocks that complete the engine switch) is counted on the render thread: a thread of
    // its own, as after a host restarted its audio device. The cutoff moves between the
    // blocks all along: while the switch is under way the player holds those writes and
    // hands them to the engine in the block that completes it.
    int allocations = 0, waits = 0, moves = 0;
    double slowestMs = 0.0;
    bool stepped = false;
    std::thread render(
        [&]
        {
            AllocationCounter::resetThreadCount();
            WaitCounter::resetThreadCount();
            const auto counted = [&]
            {
                host->setParameter(kCutoff, 0.3f + 0.01f * static_cast<float>(moves++ % 50));
                const auto start = std::chrono::steady_clock::now();
                AllocationCounter::startOnThisThread();
                WaitCounter::startOnThisThread();
                host->render(kBlock);
                WaitCounter::stopOnThisThread();
                AllocationCounter::stopOnThisThread();
                const std::chrono::duration<double, std::milli> took =
                    std::chrono::steady_clock::now() - start;
                slowestMs = std::max(slowestMs, took.count());
            };
            host->queueMidi(0, 0xB0, GetParam().stepController, 127);
            counted();
            host->queueMidi(0, 0xB0, GetParam().stepController, 0);
            counted();
            stepped = EndToEnd::waitFor(
                [&]
                {
                    counted();
                    return presetOf(*host) != from;
                },
                std::chrono::seconds(10));
            for (int i = 0; i < 4; ++i)
                counted();
            allocations = AllocationCounter::threadCount();
            waits = WaitCounter::threadCount();
        });
    render.join();
    ASSERT_TRUE(stepped) << presetOf(*host);
    RecordProperty("slowest_block_us", static_cast<int>(slowestMs * 1000.0));
    EXPECT_EQ(allocations, 0) << "stepped to " << presetOf(*host);
    EXPECT_EQ(waits, 0) << "stepped to " << presetOf(*host);
    // The last move reached the engine: it reads back once the engine has taken it.
    const float last = 0.3f + 0.01f * static_cast<float>((moves - 1) % 50);
    EXPECT_TRUE(EndToEnd::waitFor(
        [&]
        {
            host->render(kBlock);
            return std::fabs(host->getParameter(kCutoff) - last) < 1e-6f;
        },
        std::chrono::seconds(2)))
        << host->getParameter(kCutoff) << " instead of " << last;
}

#endif

INSTANTIATE_TEST_SUITE_P(EveryEngine, LiveChanges, testing::ValuesIn(kEngines), caseName);
} // namespace

namespace
{
// The standard output while it lives, as the text the process wrote there (the notices
// of a program without a display go there).
class CapturedOutput
{
public:
    explicit CapturedOutput(const juce::File& into)
        : file(into)
    {
        std::fflush(stdout);
        saved = dup(STDOUT_FILENO);
        std::FILE* f = std::fopen(file.getFullPathName().toRawUTF8(), "w");
        if (f != nullptr)
        {
            dup2(fileno(f), STDOUT_FILENO);
            std::fclose(f);
        }
    }
    ~CapturedOutput() { finish(); }
    // What has been written so far, the capture going on.
    std::string sofar()
    {
        std::fflush(stdout);
        return file.loadFileAsString().toStdString();
    }
    std::string finish()
    {
        if (saved >= 0)
        {
            std::fflush(stdout);
            dup2(saved, STDOUT_FILENO);
            close(saved);
            saved = -1;
        }
        return file.loadFileAsString().toStdString();
    }

private:
    juce::File file;
    int saved = -1;
};

// (bank, sub-bank, preset) of a text's folder save/P<b>/B<s>/I<p>/Parametres.
int64_t placeOf(const juce::File& text)
{
    const auto preset = text.getParentDirectory();
    const auto subBank = preset.getParentDirectory();
    const auto bank = subBank.getParentDirectory();
    auto number = [](const juce::File& f)
    { return f.getFileName().substring(1).getLargeIntValue(); };
    return (number(bank) * 1000 + number(subBank)) * 1000 + number(preset);
}

class DamagedStore : public testing::TestWithParam<EngineCase>
{
};
} // namespace

// Every preset text of the engine's store but its last is damaged, in one way at a time:
// the start preset then plays the engine's default program (the first whole text, here the
// last), not silence, the damaged text is kept beside itself, and the user is told. Engine C
// is tried again with its patch files damaged instead of its texts. Engine F's preset files
// are damaged all: its multi and programs then play its default program.
TEST_P(DamagedStore, ADamagedPresetTextIsKeptAsideReportedAndTheDefaultProgramPlays)
{
    const auto& engine = GetParam();
    const bool presetFiles = juce::String(engine.install.storeContent).isEmpty();
    struct Kind
    {
        const char* name;
        std::string (*make)(const std::string& whole);
    };
    const Kind kinds[] = {
        // Half the text and the first characters of the next line: a cut inside a value's
        // digits would read as a shorter value.
        {"cut in half, in a line",
         [](const std::string& t)
         {
             const auto line = t.find('\n', t.size() / 2);
             return t.substr(0, line == std::string::npos ? t.size() / 2 : line + 4);
         }},
        {"random bytes (seed 0x5eed49)",
         [](const std::string&)
         {
             juce::Random random(0x5eed49);
             std::string bytes(4096, '\0');
             for (auto& c : bytes)
                 c = static_cast<char>(random.nextInt(256));
             return bytes;
         }},
        {"empty", [](const std::string&) { return std::string(); }},
    };
    std::vector<juce::String> damagedFiles{presetFiles ? "*" : "Parametres"};
    if (juce::String(engine.name) == "C")
        damagedFiles.push_back("Patch1");
    for (const auto& pattern : damagedFiles)
        for (const auto& kind : kinds)
        {
            SCOPED_TRACE(kind.name);
            SCOPED_TRACE(pattern);
            ScopedTestEnvironment env;
            ASSERT_TRUE(stageEngine(env, engine.install));
            const auto store = juce::File(
                juce::String(Registry::readString(RegistryHive::LocalMachine,
                                                  std::string("SOFTWARE\\Velmora\\Wavorium\\") +
                                                      engine.install.registryKey,
                                                  "installdir")
                                 .value_or("")));
            auto texts = store.getChildFile(presetFiles ? "Factory" : "save")
                             .findChildFiles(juce::File::findFiles, true, pattern);
            ASSERT_GE(texts.size(), 2);
            std::sort(texts.begin(), texts.end(),
                      [](const juce::File& a, const juce::File& b)
                      { return placeOf(a) < placeOf(b); });
            if (!presetFiles)
                texts.removeLast();
            for (const auto& text : texts)
            {
                const auto damaged = kind.make(text.loadFileAsString().toStdString());
                // No data at all would delete the file.
                ASSERT_TRUE(damaged.empty() ? text.deleteFile() && text.create().wasOk()
                                            : text.replaceWithData(damaged.data(), damaged.size()));
            }
            writePreferences(0.5, engine.padPreset);

            CapturedOutput output(env.root().getChildFile("stdout.txt"));
            auto host = loadPlayer();
            ASSERT_NE(host, nullptr);
            host->start();
            ASSERT_TRUE(EndToEnd::waitFor(
                [&]
                {
                    host->render(kBlock);
                    return presetOf(*host) == engine.padPreset;
                },
                std::chrono::seconds(10)));
            for (int i = 0; i < 8; ++i)
                host->render(kBlock);
            const auto left = heldNote(*host);
            // The engine's words on the damaged text reach the output from the player's message
            // thread, after the load (a busy machine delays them): they are waited for, boundedly.
            EndToEnd::waitFor(
                [&] { return output.sofar().find("default program") != std::string::npos; },
                std::chrono::seconds(5));
            const auto said = output.finish();

            const size_t half = left.size() / 2;
            EXPECT_GT(audio_analysis::rms(left.data() + half, half), 0.01) << "silence";
            // An empty file leaves nothing to keep aside.
            int kept = 0;
            for (const auto& text : texts)
                kept +=
                    text.getSiblingFile(text.getFileName() + ".damaged-1").existsAsFile() ? 1 : 0;
            if (texts[0].getSize() == 0)
                EXPECT_EQ(kept, 0);
            else
                EXPECT_GE(kept, 1) << "no damaged file kept aside";
            EXPECT_NE(said.find("Damaged file"), std::string::npos) << said;
            EXPECT_NE(said.find("default program"), std::string::npos) << said;
            host.reset();
        }
}

INSTANTIATE_TEST_SUITE_P(EveryEngine, DamagedStore, testing::ValuesIn(kEngines), caseName);
