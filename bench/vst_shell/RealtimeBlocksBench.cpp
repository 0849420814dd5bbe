// Real time at small host blocks: "Wavorium.dll" on each engine (A, B, C, E in both models, F)
// and amsynth's VST 2 plug-in side by side, through the project's host code (tools/vsthost),
// 48 kHz, paced to real time (each block waits for its deadline as an audio device would make
// it). Each case runs in a process of its own that loads the plug-in for the first time, so
// nothing a load pays for is already paid:
//   - first_chord_ms: the worst of the first 3 blocks after a 16-note chord, the first notes
//     since the load;
//   - p99_us, worst_us, over_period: the 99th-percentile block, the worst block and the count
//     of blocks longer than their period over the seconds that follow (the chord held);
//   - the echo cases (256 frames): the worst block of the second after the first switch to
//     each of engine E's echo presets (D3F0_16, then DQXF0_17);
//   - the Pad walks (BM_RealtimePads/<engine>/<frames>): every factory preset of type Pad of
//     one engine in turn, in one process: the player starts on the first, then the host's
//     state names each next one while the chord of the one before rings out. On each Pad the
//     chord is struck and held for the paced seconds. first_chord_ms is the first chord after
//     the load, switch_ms the worst block of the second after a first switch to a Pad (its
//     chord struck in that second), and p99_us, worst_us and over_period count every held
//     block of every Pad.
// A block is the host's call of processReplacing, timed on the calling thread, which is the
// render thread. WAVORIUM_RT_SECONDS sets the paced seconds (default 3). Pin the program to
// the cores under test (taskset) and read the figures of a busy machine as such; an audio
// device's thread runs at a real-time priority, which `chrt -f 70` gives the program too.
// Telling the engine's work from the machine's: all_over counts every measured block over its
// period (first chord, switch seconds and held blocks), cpu_over those of them whose render
// thread also used more CPU time than the period; a block over its period on the clock but not
// on the CPU waited for the core (in a virtual machine, its CPU taken by the host: steal_ms,
// the render core's stolen time over the case as the kernel counts it).

#include "bench/support/PluginBenchSupport.h"

#include <sched.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace
{
using namespace plugin_bench;
using Clock = std::chrono::steady_clock;

constexpr double kRate = 48000.0;
constexpr int kEchoBlock = 256;

const StagedEngine kEngines[] = {
    {"solvane.dll", 0, "SVF0_0", "Solvane", "solvane"},
    {"hl70.dll", 1, "HLF0_0", "Hl70", "Hl70"},
    {"bxm.dll", 2, "BXF0_0", "Brex2", "Brex2"},
    {"meridan6.dll", 6, "MD6F0_6", "Meridan-6", "Meridan-6", ""},
};

// Every engine file, database and store, engine E's two stores, in one installation.
ScopedTestEnvironment& environment()
{
    static ScopedTestEnvironment env;
    static const bool staged = []
    {
        setenv("WAVORIUM_STAGE_DIR", WAVORIUM_STAGE_DIR, 0);
        const auto install = env.makeInstallFolder();
        bool ok = copyStagedFactoryLibrary(install);
        for (const auto& engine : kEngines)
            ok = stageEngine(install, engine) && ok;
        return ok;
    }();
    if (!staged)
        std::fprintf(stderr, "the staged installation is incomplete\n");
    return env;
}

int pacedSeconds()
{
    const char* text = std::getenv("WAVORIUM_RT_SECONDS");
    const int seconds = text != nullptr ? std::atoi(text) : 0;
    return seconds > 0 ? seconds : 3;
}

// What a child measured; sent through a pipe.
struct Figures
{
    bool ok = false;
    char error[120] = {};
    double firstChordMs = 0.0;
    double p99Us = 0.0;
    double worstUs = 0.0;
    int overPeriod = 0;
    int blocks = 0;
    double echoModel3Ms = 0.0;
    double echoQxMs = 0.0;
    double switchMs = 0.0; // the Pad walks' worst first switch
    int pads = 0;
    int allOver = 0; // every measured block over its period
    int cpuOver = 0; // of those, the ones over it in the thread's CPU time too
    double stealMs = 0.0;
};

// The calling thread's CPU time in microseconds.
double threadCpuUs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

// The time the host took from the given core, in milliseconds (the steal column of
// /proc/stat); 0 where the kernel reports none.
double stolenMs(int core)
{
    FILE* stat = std::fopen("/proc/stat", "r");
    if (stat == nullptr)
        return 0.0;
    char line[256];
    char name[16];
    std::snprintf(name, sizeof name, "cpu%d ", core);
    unsigned long long v[8] = {};
    while (std::fgets(line, sizeof line, stat) != nullptr)
        if (std::strncmp(line, name, std::strlen(name)) == 0)
        {
            std::sscanf(line + std::strlen(name), "%llu %llu %llu %llu %llu %llu %llu %llu", &v[0],
                        &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7]);
            break;
        }
    std::fclose(stat);
    return 1000.0 * static_cast<double>(v[7]) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

Figures failed(const char* why)
{
    Figures f;
    std::snprintf(f.error, sizeof f.error, "%s", why);
    return f;
}

// Renders blocks of the host's block size, each started at its deadline; late blocks restart
// the schedule, as a device that dropped out does.
class PacedHost
{
public:
    explicit PacedHost(VstPluginHost& h)
        : host(h)
        , period(std::chrono::duration_cast<Clock::duration>(
              std::chrono::duration<double>(h.getSettings().blockSize / kRate)))
        , deadline(Clock::now())
    {
    }

    // The block's duration in microseconds.
    double block()
    {
        std::this_thread::sleep_until(deadline);
        const double cpuStart = threadCpuUs();
        const auto start = Clock::now();
        host.render(host.getSettings().blockSize);
        const auto end = Clock::now();
        const double cpuUs = threadCpuUs() - cpuStart;
        deadline += period;
        if (deadline < end)
            deadline = end;
        const double us = std::chrono::duration<double, std::micro>(end - start).count();
        if (counting && us > periodUs())
        {
            ++allOver;
            cpuOver += cpuUs > periodUs() ? 1 : 0;
        }
        return us;
    }

    double periodUs() const { return std::chrono::duration<double, std::micro>(period).count(); }

    // The measured part starts: the blocks over their period are counted from here, and the
    // render core's stolen time.
    void startCounting()
    {
        counting = true;
        core = sched_getcpu();
        stealAtStart = stolenMs(core);
    }
    void report(Figures& f) const
    {
        f.allOver = allOver;
        f.cpuOver = cpuOver;
        f.stealMs = counting ? stolenMs(core) - stealAtStart : 0.0;
    }

private:
    VstPluginHost& host;
    Clock::duration period;
    Clock::time_point deadline;
    bool counting = false;
    int allOver = 0;
    int cpuOver = 0;
    int core = 0;
    double stealAtStart = 0.0;
};

juce::String presetOf(VstPluginHost& host)
{
    const auto chunk = host.getChunk();
    const auto state = chunk.getSize() > 0
                           ? PlayerDataStream::fromMemory(chunk.getData(), chunk.getSize())
                           : nullptr;
    return state != nullptr ? state->getStringAttribute("preset_identifier") : juce::String();
}

// Renders (paced) until the player stands on the preset, at most 20 s; then a quarter second
// more, which completes the engine switch.
bool waitForPreset(VstPluginHost& host, PacedHost& paced, const char* presetId)
{
    const auto until = Clock::now() + std::chrono::seconds(20);
    while (presetOf(host) != presetId)
    {
        if (Clock::now() > until)
            return false;
        for (int i = 0; i < 16; ++i)
            paced.block();
    }
    const int quarter = static_cast<int>(kRate / 4) / host.getSettings().blockSize;
    for (int i = 0; i < quarter; ++i)
        paced.block();
    return true;
}

// The held blocks' p99, worst and count over the period.
void summarise(std::vector<double>& times, double periodUs, Figures& f)
{
    std::sort(times.begin(), times.end());
    f.blocks = static_cast<int>(times.size());
    f.p99Us = times[times.size() * 99 / 100];
    f.worstUs = times.back();
    f.overPeriod =
        static_cast<int>(times.end() - std::upper_bound(times.begin(), times.end(), periodUs));
}

int heldBlocks(VstPluginHost& host)
{
    return static_cast<int>(pacedSeconds() * kRate) / host.getSettings().blockSize;
}

// The chord, its first 3 blocks, then the paced seconds with the chord held.
void measureChord(VstPluginHost& host, PacedHost& paced, Figures& f)
{
    paced.startCounting();
    for (int v = 0; v < kNotes; ++v)
        host.noteOn(chordNote(v), 100);
    for (int i = 0; i < 3; ++i)
        f.firstChordMs = std::max(f.firstChordMs, paced.block() / 1000.0);
    const int blocks = heldBlocks(host);
    std::vector<double> times;
    times.reserve(static_cast<size_t>(blocks));
    for (int i = 0; i < blocks; ++i)
        times.push_back(paced.block());
    summarise(times, paced.periodUs(), f);
    paced.report(f);
}

std::unique_ptr<VstPluginHost> loadPlugin(const juce::File& file, int frames, juce::String& error)
{
    VstHostSettings settings;
    settings.sampleRate = kRate;
    settings.blockSize = frames;
    auto host = VstPluginHost::load(file, error, settings);
    if (host != nullptr)
        host->start();
    return host;
}

Figures wavoriumChord(const char* presetId, int frames)
{
    juce::String error;
    auto host = loadPlugin(stagedWavoriumDll(), frames, error);
    if (host == nullptr)
        return failed(error.toRawUTF8());
    PacedHost paced(*host);
    if (!waitForPreset(*host, paced, presetId))
        return failed("the player did not reach its start-up preset");
    Figures f;
    measureChord(*host, paced, f);
    f.ok = true;
    return f;
}

Figures amsynthChord(int frames)
{
    auto host = loadAmsynth(environment());
    if (host == nullptr)
        return failed("amsynth's VST 2 plug-in is not installed");
    host->getSettings().sampleRate = kRate;
    host->getSettings().blockSize = frames;
    host->start();
    PacedHost paced(*host);
    for (int i = 0; i < static_cast<int>(kRate / 4) / frames; ++i)
        paced.block();
    Figures f;
    measureChord(*host, paced, f);
    f.ok = true;
    return f;
}

// The worst block of the second after the host's state names the preset.
double switchWorstMs(VstPluginHost& host, PacedHost& paced, const char* presetId)
{
    juce::XmlElement state("WavoriumChunk");
    state.setAttribute("preset_identifier", presetId);
    const auto chunk = PlayerDataStream::toMemory(state);
    host.setChunk(chunk.getData(), chunk.getSize());
    double worst = 0.0;
    for (int i = 0; i < static_cast<int>(kRate) / kEchoBlock; ++i)
        worst = std::max(worst, paced.block() / 1000.0);
    return presetOf(host) == presetId ? worst : -1.0;
}

Figures echoSwitches()
{
    juce::String error;
    auto host = loadPlugin(stagedWavoriumDll(), kEchoBlock, error);
    if (host == nullptr)
        return failed(error.toRawUTF8());
    PacedHost paced(*host);
    if (!waitForPreset(*host, paced, "D3F0_6"))
        return failed("the player did not reach its start-up preset");
    Figures f;
    f.echoModel3Ms = switchWorstMs(*host, paced, "D3F0_16");
    f.echoQxMs = switchWorstMs(*host, paced, "DQXF0_17");
    f.ok = f.echoModel3Ms >= 0.0 && f.echoQxMs >= 0.0;
    if (!f.ok)
        std::snprintf(f.error, sizeof f.error, "an echo preset was not selected");
    return f;
}

// The identities of one database's presets of type Pad, in the library's order.
std::vector<juce::String> padsOf(int database)
{
    std::vector<juce::String> pads;
    const auto list = PlayerDataStream::readFile(
        stagedFolder().getChildFile("database").getChildFile(juce::String(database) + ".wvdtb"));
    if (list == nullptr)
        return pads;
    for (auto* preset : list->getChildWithTagNameIterator("Preset"))
    {
        auto* id = preset->getChildByName("PresetId");
        for (auto* a : preset->getChildWithTagNameIterator("PresetAttributes"))
            if (id != nullptr && a->getStringAttribute("preset_type") == "Pad")
                pads.push_back(id->getStringAttribute("ids"));
    }
    return pads;
}

// Every Pad of the database in turn, each first met in this process (see the header).
Figures padWalk(const std::vector<juce::String>& pads, int frames)
{
    juce::String error;
    auto host = loadPlugin(stagedWavoriumDll(), frames, error);
    if (host == nullptr)
        return failed(error.toRawUTF8());
    PacedHost paced(*host);
    if (!waitForPreset(*host, paced, pads.front().toRawUTF8()))
        return failed("the player did not reach its start-up preset");
    Figures f;
    std::vector<double> held;
    held.reserve(pads.size() * static_cast<size_t>(heldBlocks(*host)));
    paced.startCounting();
    for (size_t p = 0; p < pads.size(); ++p)
    {
        if (p > 0)
        {
            for (int v = 0; v < kNotes; ++v)
                host->noteOff(chordNote(v));
            juce::XmlElement state("WavoriumChunk");
            state.setAttribute("preset_identifier", pads[p]);
            const auto chunk = PlayerDataStream::toMemory(state);
            host->setChunk(chunk.getData(), chunk.getSize());
            // The switch, with the new chord struck a quarter second in, as a player does.
            const int second = static_cast<int>(kRate) / frames;
            for (int i = 0; i < second; ++i)
            {
                if (i == second / 4)
                    for (int v = 0; v < kNotes; ++v)
                        host->noteOn(chordNote(v), 100);
                f.switchMs = std::max(f.switchMs, paced.block() / 1000.0);
            }
            if (presetOf(*host) != pads[p])
                return failed("a Pad was not selected");
        }
        else
        {
            for (int v = 0; v < kNotes; ++v)
                host->noteOn(chordNote(v), 100);
            for (int i = 0; i < 3; ++i)
                f.firstChordMs = std::max(f.firstChordMs, paced.block() / 1000.0);
        }
        for (int i = 0; i < heldBlocks(*host); ++i)
            held.push_back(paced.block());
    }
    summarise(held, paced.periodUs(), f);
    paced.report(f);
    f.pads = static_cast<int>(pads.size());
    f.ok = true;
    return f;
}

// Runs the case in a child process (a first load of everything) and reports its figures.
template <typename Case>
void runInChild(benchmark::State& state, Case measure)
{
    environment();
    Figures f;
    for (auto _ : state)
    {
        int channel[2];
        if (pipe(channel) != 0)
        {
            state.SkipWithError("no pipe");
            return;
        }
        std::fflush(nullptr);
        const pid_t child = fork();
        if (child == 0)
        {
            close(channel[0]);
            const Figures measured = measure();
            const ssize_t written = write(channel[1], &measured, sizeof measured);
            _exit(written == static_cast<ssize_t>(sizeof measured) ? 0 : 1);
        }
        close(channel[1]);
        const bool read =
            child > 0 && ::read(channel[0], &f, sizeof f) == static_cast<ssize_t>(sizeof f);
        close(channel[0]);
        if (child > 0)
            waitpid(child, nullptr, 0);
        if (!read || !f.ok)
        {
            state.SkipWithError(read ? f.error : "the measuring process failed");
            return;
        }
    }
    if (f.blocks > 0)
    {
        state.counters["first_chord_ms"] = f.firstChordMs;
        state.counters["p99_us"] = f.p99Us;
        state.counters["worst_us"] = f.worstUs;
        state.counters["over_period"] = f.overPeriod;
        state.counters["all_over"] = f.allOver;
        state.counters["cpu_over"] = f.cpuOver;
        state.counters["steal_ms"] = f.stealMs;
        state.counters["blocks"] = f.blocks;
        if (f.pads > 0)
        {
            state.counters["switch_ms"] = f.switchMs;
            state.counters["pads"] = f.pads;
        }
    }
    else
    {
        state.counters["echo_D3F0_16_ms"] = f.echoModel3Ms;
        state.counters["echo_DQXF0_17_ms"] = f.echoQxMs;
    }
}

struct ChordCase
{
    const char* name;
    const char* presetId; // null: amsynth
};
const ChordCase kChordCases[] = {
    {"A", "SVF0_0"},    {"B", "BXF0_0"},  {"C", "HLF0_0"},      {"E3", "D3F0_6"},
    {"EQX", "DQXF0_6"}, {"F", "MD6F0_6"}, {"amsynth", nullptr},
};

const bool registered = []
{
    for (const int frames : {32, 64})
        for (const auto& c : kChordCases)
            benchmark::RegisterBenchmark(
                (std::string("BM_RealtimeChord/") + c.name + "/" + std::to_string(frames)).c_str(),
                [c, frames](benchmark::State& state)
                {
                    runInChild(state,
                               [c, frames]
                               {
                                   if (c.presetId == nullptr)
                                       return amsynthChord(frames);
                                   startPlayerOn(c.presetId);
                                   return wavoriumChord(c.presetId, frames);
                               });
                })
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
    struct PadCase
    {
        const char* name;
        int database;
    };
    const PadCase padCases[] = {{"A", 0}, {"B", 2}, {"C", 1}, {"E3", 5}, {"EQX", 4}, {"F", 6}};
    for (const int frames : {32, 64})
        for (const auto& c : padCases)
            benchmark::RegisterBenchmark(
                (std::string("BM_RealtimePads/") + c.name + "/" + std::to_string(frames)).c_str(),
                [c, frames](benchmark::State& state)
                {
                    environment();
                    const auto pads = padsOf(c.database);
                    if (pads.empty())
                    {
                        state.SkipWithError("the engine's database lists no Pad");
                        return;
                    }
                    runInChild(state,
                               [&pads, frames]
                               {
                                   startPlayerOn(pads.front().toRawUTF8());
                                   return padWalk(pads, frames);
                               });
                })
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_RealtimeEchoPresetSwitch/256",
                                 [](benchmark::State& state)
                                 {
                                     runInChild(state,
                                                []
                                                {
                                                    startPlayerOn("D3F0_6");
                                                    return echoSwitches();
                                                });
                                 })
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    return true;
}();
} // namespace
