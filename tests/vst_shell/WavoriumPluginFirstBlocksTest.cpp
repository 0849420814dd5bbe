// The render thread's first blocks: "Wavorium.dll" over a private installation holding one real
// engine and its factory library, rendered by a thread that has rendered nothing before. Every
// block it renders allocates nothing (operator new, and the C library's functions, through
// which the dynamic linker would allocate an engine file's thread-local block), from the
// player's first block on; the blocks of the first 16-note chord after the load, and those
// after the first switch to each of engine E's echo presets, fault in (next to) no page: the
// memory they write was faulted in off the audio thread when the preset was loaded.

#include "tests/support/MallocCounter.h"
#include "tests/support/VstEventList.h"
#include "tests/vst_shell/WavoriumEnginePresetSupport.h"

#include <sys/resource.h>

#include <algorithm>
#include <thread>

using namespace WavoriumPluginTest;

namespace
{
constexpr int kFrames = 64;
constexpr double kRate = 48000.0;
// Minor faults a block may take: the render thread's stack reaching a page deeper, and code
// the chord runs for the first time (read from the page cache a few pages at a time).
constexpr long kFaultAllowance = 24;

// What the counted blocks cost the render thread.
struct Cost
{
    long faults = 0; // the most of any one block
    int allocations = 0;
    int cAllocations = 0;
};

long threadMinorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

// Renders on the calling thread straight through the effect, so that only the plug-in's work
// is counted (the host's own buffers and event lists are made before).
class CountedRenderer
{
public:
    explicit CountedRenderer(VstPluginHost& h)
        : host(h)
        , left(kFrames)
        , right(kFrames)
    {
    }

    // One block, with the events (if any) handed over first.
    void block(VstEvents* events = nullptr)
    {
        AEffect* effect = host.getEffect();
        float* outputs[2] = {left.data(), right.data()};
        const long faultsBefore = threadMinorFaults();
        AllocationCounter::startOnThisThread();
        MallocCounter::startOnThisThread();
        if (events != nullptr)
            effect->dispatcher(effect, effProcessEvents, 0, 0, events, 0.0f);
        effect->processReplacing(effect, nullptr, outputs, kFrames);
        MallocCounter::stopOnThisThread();
        AllocationCounter::stopOnThisThread();
        lastFaults = threadMinorFaults() - faultsBefore;
        peak = std::max({peak, audio_analysis::peak(left), audio_analysis::peak(right)});
    }

    // The most faults of any of the blocks.
    long blocks(int count)
    {
        long most = 0;
        for (int i = 0; i < count; ++i)
        {
            block();
            most = std::max(most, lastFaults);
        }
        return most;
    }

    // Blocks until the player stands on the preset (at most ten seconds of them).
    // mostFaults: the most faults of any of its blocks.
    bool untilPreset(const char* presetId)
    {
        mostFaults = 0;
        for (int i = 0; i < static_cast<int>(10 * kRate) / kFrames; ++i)
        {
            block();
            mostFaults = std::max(mostFaults, lastFaults);
            if (i % 64 == 0 && presetOf(host) == presetId)
            {
                mostFaults = std::max(mostFaults, blocks(32)); // the engine switch's fades
                return true;
            }
        }
        return false;
    }

    long lastFaults = 0;
    long mostFaults = 0;
    double peak = 0.0;

private:
    VstPluginHost& host;
    std::vector<float> left, right;
};

// Runs the whole life of the render thread on a thread of its own.
template <typename Body>
void onFreshThread(Body body)
{
    AllocationCounter::resetThreadCount();
    MallocCounter::resetThreadCount();
    std::thread thread(body);
    thread.join();
}

std::unique_ptr<VstPluginHost> playerAtSmallBlocks()
{
    VstHostSettings settings;
    settings.sampleRate = kRate;
    settings.blockSize = kFrames;
    auto host = loadPlayer(settings);
    if (host != nullptr)
        host->start();
    return host;
}

// The chord the cases strike: 16 keys over four octaves.
void addSixteenNoteChord(VstEventList& chord)
{
    for (int v = 0; v < 16; ++v)
        chord.add(0x90, 36 + (v * 7) % 48, 100);
}

struct EngineCase
{
    const char* name;
    EngineInstall install;
    const char* padPreset;
};

std::string caseName(const testing::TestParamInfo<EngineCase>& info)
{
    return info.param.name;
}

const EngineCase kEngines[] = {
    {"A", {"solvane.dll", WAVORIUM_SOLVANE_ENGINE, "Solvane", "solvane", 0}, "SVF0_0"},
    {"C", {"hl70.dll", WAVORIUM_HL70_ENGINE, "Hl70", "Hl70", 1}, "HLF0_0"},
    {"B", {"bxm.dll", WAVORIUM_BXM_ENGINE, "Brex2", "Brex2", 2}, "BXF0_0"},
    {"E_QX", {nullptr, "", "DovrelQX", "DovrelQX", 4}, "DQXF0_6"},
    {"E_3", {nullptr, "", "Dovrel3", "Dovrel3", 5}, "D3F0_6"},
    {"F", {"meridan6.dll", WAVORIUM_MERIDAN_ENGINE, "Meridan-6", "Meridan-6", 6, ""}, "MD6F0_6"},
};

class FirstBlocks : public testing::TestWithParam<EngineCase>
{
};

TEST_P(FirstBlocks, TheFirstChordAfterALoadFaultsInNoPagesAndNothingAllocates)
{
    ScopedTestEnvironment env;
    ASSERT_TRUE(stageEngine(env, GetParam().install));
    writePreferences(0.5, GetParam().padPreset);
    auto host = playerAtSmallBlocks();
    ASSERT_NE(host, nullptr);
    VstEventList chord;
    addSixteenNoteChord(chord);
    VstEvents* chordEvents = chord.get();

    bool reached = false;
    long chordFaults = 0;
    double peak = 0.0;
    onFreshThread(
        [&]
        {
            CountedRenderer render(*host);
            reached = render.untilPreset(GetParam().padPreset);
            if (!reached)
                return;
            render.peak = 0.0;
            render.block(chordEvents);
            chordFaults = std::max(render.lastFaults, render.blocks(2));
            render.blocks(64);
            peak = render.peak;
        });
    ASSERT_TRUE(reached) << presetOf(*host);
    EXPECT_LE(chordFaults, kFaultAllowance) << "the worst of the chord's first 3 blocks";
    EXPECT_EQ(AllocationCounter::threadCount(), 0);
    EXPECT_EQ(MallocCounter::threadCount(), 0);
    EXPECT_GT(peak, 0.01) << "the chord sounds";
}

// The identities of the staged database's presets of type Pad.
std::vector<juce::String> padsOf(int database)
{
    std::vector<juce::String> pads;
    const auto list = PlayerDataStream::readFile(PlayerFiles::presetDatabaseFile(database));
    if (list == nullptr)
        return pads;
    for (auto* preset : list->getChildWithTagNameIterator("Preset"))
        for (auto* a : preset->getChildWithTagNameIterator("PresetAttributes"))
            if (auto* id = preset->getChildByName("PresetId");
                id != nullptr && a->getStringAttribute("preset_type") == "Pad")
                pads.push_back(id->getStringAttribute("ids"));
    return pads;
}

// After a second of the chord on the engine's first Pad, the first switch to each of its other
// Pads: the engine left behind is silenced (its chorus and delay lines emptied), which must not
// fault in the lines' untouched pages in the switch's blocks.
TEST_P(FirstBlocks, TheFirstSwitchToEachOfTheEnginesPadsFaultsInNoPages)
{
    ScopedTestEnvironment env;
    ASSERT_TRUE(stageEngine(env, GetParam().install));
    const auto pads = padsOf(GetParam().install.database);
    ASSERT_GE(pads.size(), 2u);
    writePreferences(0.5, pads.front().toRawUTF8());
    auto host = playerAtSmallBlocks();
    ASSERT_NE(host, nullptr);
    VstEventList chord;
    addSixteenNoteChord(chord);
    VstEvents* chordEvents = chord.get();

    std::vector<std::pair<juce::String, long>> switches;
    bool started = false;
    onFreshThread(
        [&]
        {
            CountedRenderer render(*host);
            started = render.untilPreset(pads.front().toRawUTF8());
            if (!started)
                return;
            for (size_t p = 0; p < pads.size(); ++p)
            {
                if (p > 0)
                {
                    juce::XmlElement state("WavoriumChunk");
                    state.setAttribute("preset_identifier", pads[p]);
                    const auto chunk = PlayerDataStream::toMemory(state);
                    host->setChunk(chunk.getData(), chunk.getSize());
                    const bool reached = render.untilPreset(pads[p].toRawUTF8());
                    switches.emplace_back(pads[p], reached ? render.mostFaults : -1);
                }
                render.block(chordEvents);
                render.blocks(static_cast<int>(kRate) / kFrames);
            }
        });
    ASSERT_TRUE(started) << presetOf(*host);
    for (const auto& [id, faults] : switches)
    {
        EXPECT_GE(faults, 0) << id << " was not reached";
        EXPECT_LE(faults, kFaultAllowance) << id << ": the worst block of the switch";
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, FirstBlocks, testing::ValuesIn(kEngines), caseName);

// Engine E's echo presets, each the first time it is chosen: the rings of its delay come into
// play in the block that completes the switch. Noise-Wind's knobs move model 3's delay times,
// which the engine takes on the message thread: the switch's end hands them over from the
// audio thread.
TEST(FirstBlocksEcho, TheFirstSwitchToEachEchoPresetFaultsInNoPagesAndNothingAllocates)
{
    ScopedTestEnvironment env;
    ASSERT_TRUE(copyStagedFactoryLibrary(TestEngines::stage(env, {})));
    writePreferences(0.5, "D3F0_6");
    auto host = playerAtSmallBlocks();
    ASSERT_NE(host, nullptr);

    struct Switch
    {
        const char* presetId;
        bool reached = false;
        long faults = 0;
    };
    Switch switches[] = {{"D3F0_16"}, {"DQXF0_17"}, {"D3F0_15"}};
    bool started = false;
    onFreshThread(
        [&]
        {
            CountedRenderer render(*host);
            started = render.untilPreset("D3F0_6");
            if (!started)
                return;
            for (auto& s : switches)
            {
                juce::XmlElement state("WavoriumChunk");
                state.setAttribute("preset_identifier", s.presetId);
                const auto chunk = PlayerDataStream::toMemory(state);
                host->setChunk(chunk.getData(), chunk.getSize());
                // Until the player stands on the preset (the selection may finish on the
                // message thread some blocks later), then the switch's fades and a tenth of
                // a second of the preset, all counted.
                s.reached = render.untilPreset(s.presetId);
                s.faults = std::max(render.mostFaults,
                                    render.blocks(static_cast<int>(kRate / 10) / kFrames));
            }
        });
    ASSERT_TRUE(started) << presetOf(*host);
    for (const auto& s : switches)
    {
        EXPECT_TRUE(s.reached) << s.presetId;
        EXPECT_LE(s.faults, kFaultAllowance) << s.presetId << ": the worst block after the switch";
    }
    EXPECT_EQ(AllocationCounter::threadCount(), 0);
    EXPECT_EQ(MallocCounter::threadCount(), 0);
}
} // namespace
