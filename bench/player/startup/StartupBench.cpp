// How fast the player starts and how much each instance keeps, side by side with amsynth in
// the same run:
//   - VST 2 load: from dlopen of "Wavorium.dll" to a ready instance (open, rate, block size,
//     resume; the player loads its engines and preset databases in the resume), over the
//     staged factory installation and over the same with 10,000 more presets;
//   - resident memory: what each instance after the first adds once it has played a chord for
//     a second (counters in MB);
//   - the standalone program: from launch until its JACK output ports appear on a private
//     dummy server (needs a display and jackd2), over the factory library and with 10,000
//     more presets.
// Each case reports its median in "median_ms" besides the mean time.

#include "bench/support/LibraryPresets.h"
#include "bench/support/PluginBenchSupport.h"
#include "platform/Registry.h"
#include "player/PlayerDataStream.h"
#include "tests/support/ProcessSupport.h"
#include "tests/support/TestEnvironment.h"
#include "tools/vsthost/VstPluginHost.h"

#include <benchmark/benchmark.h>

#include <jack/jack.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;
constexpr double kSampleRate = 44100.0;
constexpr int kExtraPresets = 10000;
constexpr int kExtraInstances = 3;
const char* const kEngineStores[] = {"Dovrel3", "DovrelQX", "Solvane",
                                     "Brex2",   "Hl70",     "Meridan-6"};

juce::File stage()
{
    return plugin_bench::stagedFolder();
}

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void reportMedian(benchmark::State& state, std::vector<double> ms)
{
    if (ms.empty())
        return;
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
}

double residentMegabytes()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1048576.0;
}

// A private world for one variant of the installation: its own registry file, application
// data and amsynth home, so that the variants never see each other's files.
struct World
{
    juce::File root;
    juce::File install;

    juce::File registry() const { return root.getChildFile("registry.xml"); }
    juce::File appData() const { return root.getChildFile("appdata"); }

    void enter() const
    {
        setenv("VELMORA_REGISTRY", registry().getFullPathName().toRawUTF8(), 1);
        setenv("VELMORA_APPDATA", appData().getFullPathName().toRawUTF8(), 1);
        const auto home = root.getChildFile("home").getFullPathName();
        for (const char* variable : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "HOME"})
            setenv(variable, home.toRawUTF8(), 1);
    }

    std::map<std::string, std::string> variables() const
    {
        const auto home = root.getChildFile("home").getFullPathName().toStdString();
        return {{"VELMORA_REGISTRY", registry().getFullPathName().toStdString()},
                {"VELMORA_APPDATA", appData().getFullPathName().toStdString()},
                {"VELMORA_NONINTERACTIVE", "1"},
                {"XDG_DATA_HOME", home},
                {"XDG_CONFIG_HOME", home},
                {"HOME", home}};
    }
};

// Adds kExtraPresets presets of engine B to the player's database of that engine, as a large
// library installed over the factory one would.
bool addPresets(const juce::File& database)
{
    auto root = PlayerDataStream::readFile(database);
    if (root == nullptr)
        return false;
    for (int i = 0; i < kExtraPresets; ++i)
        root->addChildElement(LibraryPresets::make(i).release());
    return PlayerDataStream::writeFile(database, *root);
}

// The staged installation copied into a private world and registered as the installer does.
World makeWorld(const juce::File& base, const juce::String& name, bool extraPresets)
{
    World w;
    w.root = base.getChildFile(name);
    w.install = w.root.getChildFile("install");
    w.root.getChildFile("home").createDirectory();
    stage().copyDirectoryTo(w.install);
    w.enter();
    Registry::writeString(RegistryHive::LocalMachine, "SOFTWARE\\Velmora\\Wavorium", "installdir",
                          w.install.getFullPathName().toStdString() + "/");
    for (const char* store : kEngineStores)
    {
        const auto folder = w.install.getChildFile(store);
        folder.createDirectory();
        Registry::writeString(RegistryHive::LocalMachine,
                              std::string("SOFTWARE\\Velmora\\Wavorium\\") + store, "installdir",
                              folder.getFullPathName().toStdString() + "/");
    }
    if (extraPresets && !addPresets(w.install.getChildFile("database").getChildFile("2.wvdtb")))
        w.install = juce::File();
    return w;
}

struct Worlds
{
    ScopedTestEnvironment env; // the temporary folder, removed at exit
    World factory, library;
};

Worlds& worlds()
{
    static Worlds w;
    static const bool made = []
    {
        w.factory = makeWorld(w.env.root(), "factory", false);
        w.library = makeWorld(w.env.root(), "library", true);
        return true;
    }();
    (void)made;
    return w;
}

juce::File wavoriumDll()
{
    return stage().getChildFile("Wavorium.dll");
}

const juce::File amsynthVst("/usr/lib/vst/amsynth_vst.so");

std::unique_ptr<VstPluginHost> loadReady(const juce::File& plugin)
{
    juce::String error;
    VstHostSettings settings;
    settings.sampleRate = kSampleRate;
    auto host = VstPluginHost::load(plugin, error, settings);
    if (host != nullptr)
        host->start();
    return host;
}

void vstLoad(benchmark::State& state, const juce::File& plugin, const World& world)
{
    if (!plugin.existsAsFile() || world.install == juce::File())
    {
        state.SkipWithError("the plug-in or its installation is missing");
        return;
    }
    world.enter();
    std::vector<double> times;
    for (auto _ : state)
    {
        const auto start = Clock::now();
        auto host = loadReady(plugin);
        const double ms = msSince(start);
        if (host == nullptr)
        {
            state.SkipWithError("the plug-in did not load");
            return;
        }
        state.SetIterationTime(ms / 1000.0);
        times.push_back(ms);
        host->stop();
    }
    reportMedian(state, times);
}

void BM_VstLoad_Wavorium(benchmark::State& state)
{
    vstLoad(state, wavoriumDll(), worlds().factory);
}
void BM_VstLoad_WavoriumWith10000MorePresets(benchmark::State& state)
{
    vstLoad(state, wavoriumDll(), worlds().library);
}
void BM_VstLoad_Amsynth(benchmark::State& state)
{
    vstLoad(state, amsynthVst, worlds().factory);
}

// A held chord for a second: what a played instance keeps resident, not only a loaded one.
void play(VstPluginHost& host)
{
    for (int v = 0; v < 8; ++v)
        host.noteOn(36 + v * 7, 100);
    host.renderSamples(static_cast<int64_t>(kSampleRate));
}

void instanceMemory(benchmark::State& state, const juce::File& plugin)
{
    if (!plugin.existsAsFile())
    {
        state.SkipWithError("the plug-in is missing");
        return;
    }
    worlds().factory.enter();
    double first = 0.0, extra = 0.0;
    for (auto _ : state)
    {
        const double before = residentMegabytes();
        std::vector<std::unique_ptr<VstPluginHost>> hosts;
        hosts.push_back(loadReady(plugin));
        if (hosts.back() == nullptr)
        {
            state.SkipWithError("the plug-in did not load");
            return;
        }
        play(*hosts.back());
        const double one = residentMegabytes();
        for (int i = 0; i < kExtraInstances; ++i)
        {
            hosts.push_back(loadReady(plugin));
            if (hosts.back() != nullptr)
                play(*hosts.back());
        }
        first = one - before;
        extra = (residentMegabytes() - one) / kExtraInstances;
        for (auto& h : hosts)
            if (h != nullptr)
                h->stop();
    }
    state.counters["first_instance_MB"] = first;
    state.counters["extra_instance_MB"] = extra;
}

void BM_InstanceMemory_Wavorium(benchmark::State& state)
{
    instanceMemory(state, wavoriumDll());
}
void BM_InstanceMemory_Amsynth(benchmark::State& state)
{
    instanceMemory(state, amsynthVst);
}

// A JACK server on the dummy back end for the standalone cases, and a client of the bench's own
// that watches for the program's ports.
struct Jack
{
    Jack()
        : server(worlds().env.root())
    {
        if (!server.started() || !server.waitUntilReady(std::chrono::seconds(10)))
            return;
        setenv("JACK_DEFAULT_SERVER", server.name().c_str(), 1);
        setenv("JACK_NO_START_SERVER", "1", 1);
        jack_status_t status{};
        client = jack_client_open("startup-bench", JackNoStartServer, &status);
    }
    ~Jack()
    {
        if (client != nullptr)
            jack_client_close(client);
    }

    bool programHasOutputs() const
    {
        const char** ports =
            jack_get_ports(client, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput);
        bool found = false;
        for (int i = 0; ports != nullptr && ports[i] != nullptr; ++i)
            if (std::string(ports[i]).rfind("system:", 0) != 0)
                found = true;
        jack_free(ports);
        return found;
    }

    EndToEnd::JackServer server;
    jack_client_t* client = nullptr;
};

Jack& jack()
{
    static Jack j;
    return j;
}

void standaloneStart(benchmark::State& state, std::vector<std::string> command, const World& world)
{
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == 0)
    {
        state.SkipWithError("needs a display (Xvfb)");
        return;
    }
    if (!juce::File(juce::String(command[0])).existsAsFile() || world.install == juce::File())
    {
        state.SkipWithError("the program or its installation is missing");
        return;
    }
    auto& j = jack();
    if (j.client == nullptr)
    {
        state.SkipWithError("no JACK server (jackd2)");
        return;
    }
    std::vector<double> times;
    int run = 0;
    for (auto _ : state)
    {
        const auto start = Clock::now();
        EndToEnd::ChildProcess program(
            command, j.server.environment(world.variables()),
            world.root.getChildFile("start-" + juce::String(run++) + ".log"));
        // Looked for every millisecond: the default 50 ms steps would round every start up
        // to the next multiple of 50 ms, coarser than what the cases are run to show.
        const bool up =
            EndToEnd::waitFor([&] { return j.programHasOutputs() || !program.isRunning(); },
                              std::chrono::seconds(60), std::chrono::milliseconds(1));
        const double ms = msSince(start);
        if (!up || !j.programHasOutputs())
        {
            state.SkipWithError(("no output ports: " + program.log()).toRawUTF8());
            return;
        }
        state.SetIterationTime(ms / 1000.0);
        times.push_back(ms);
        program.sendSignal(SIGTERM);
        if (!program.waitForExit(std::chrono::seconds(15)))
            program.sendSignal(SIGKILL);
        program.waitForExit(std::chrono::seconds(5));
        EndToEnd::waitFor([&] { return !j.programHasOutputs(); }, std::chrono::seconds(5));
    }
    reportMedian(state, times);
}

std::string wavoriumApp()
{
    return stage().getChildFile("WavoriumApp").getFullPathName().toStdString();
}

void BM_StandaloneStart_WavoriumApp(benchmark::State& state)
{
    standaloneStart(state, {wavoriumApp()}, worlds().factory);
}
void BM_StandaloneStart_WavoriumAppWith10000MorePresets(benchmark::State& state)
{
    standaloneStart(state, {wavoriumApp()}, worlds().library);
}
void BM_StandaloneStart_Amsynth(benchmark::State& state)
{
    standaloneStart(state, {"/usr/bin/amsynth", "-n", "amsynth-bench", "--jack_autoconnect=false"},
                    worlds().factory);
}
} // namespace

BENCHMARK(BM_VstLoad_Amsynth)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VstLoad_Wavorium)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VstLoad_WavoriumWith10000MorePresets)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InstanceMemory_Amsynth)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InstanceMemory_Wavorium)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StandaloneStart_Amsynth)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StandaloneStart_WavoriumApp)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StandaloneStart_WavoriumAppWith10000MorePresets)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
