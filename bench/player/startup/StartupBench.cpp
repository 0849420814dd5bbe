// How fast the player starts and how much each instance keeps, side by side with amsynth in
// the same run:
//   - VST 2 load: from dlopen of "Wavorium.dll" to a ready instance (open, rate, block size,
//     resume; the player loads its engines and preset databases in the resume), over the
//     staged factory installation and over the same with 10,000 more presets;
//   - resident memory: what each instance after the first adds once it has played a chord for
//     a second (counters in MB);
//   - the standalone program: from launch until its JACK output ports appear on a private
//     dummy server (needs a display and jackd2), over the factory library and with 10,000
//     more presets;
//   - its first sound: from launch until a note played from the start reaches the bench's
//     inputs, connected to the program's outputs as soon as they appear. Both programs are
//     played through the ALSA sequencer, as from a MIDI keyboard; this machine has none in
//     its kernel, so one in user space is preloaded into both (SimulatedSequencer.cpp).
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

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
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
    World sound; // the factory library, with the bench's keyboard as MIDI input
};

Worlds& worlds()
{
    static Worlds w;
    static const bool made = []
    {
        w.factory = makeWorld(w.env.root(), "factory", false);
        w.library = makeWorld(w.env.root(), "library", true);
        w.sound = makeWorld(w.env.root(), "sound", false);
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

// The keyboard of the simulated sequencer: every program that opens the sequencer connects
// here, and each note the bench plays goes to all of them.
class SequencerKeyboard
{
public:
    explicit SequencerKeyboard(std::string socketPath)
        : path(std::move(socketPath))
    {
        sockaddr_un address{};
        if (path.size() >= sizeof address.sun_path)
            return;
        unlink(path.c_str());
        listening = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, path.c_str());
        if (listening >= 0 &&
            (bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
             listen(listening, 8) != 0))
        {
            close(listening);
            listening = -1;
        }
    }
    ~SequencerKeyboard()
    {
        dropClients();
        if (listening >= 0)
            close(listening);
        unlink(path.c_str());
    }

    bool isOpen() const { return listening >= 0; }
    const std::string& socketPath() const { return path; }

    void acceptClients()
    {
        for (int fd;
             (fd = accept4(listening, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0;)
            clients.push_back(fd);
    }
    // Closed only once the program is gone, so that it never sees the keyboard go away.
    void dropClients()
    {
        for (int fd : clients)
            close(fd);
        clients.clear();
    }

    void send(unsigned char status, unsigned char note, unsigned char velocity)
    {
        const unsigned char bytes[3] = {status, note, velocity};
        for (int fd : clients)
            (void)::send(fd, bytes, sizeof bytes, MSG_NOSIGNAL | MSG_DONTWAIT);
    }

private:
    std::string path;
    int listening = -1;
    std::vector<int> clients;
};

// The bench's ears: a client of the server with two inputs, connected to the program's
// outputs, that notes when a block first carries sound.
class SoundListener
{
public:
    static constexpr float kAudible = 1.0e-3f; // -60 dBFS, far above any dither or denormal

    SoundListener()
    {
        jack_status_t status{};
        client = jack_client_open("first-sound-bench", JackNoStartServer, &status);
        if (client == nullptr)
            return;
        for (int i = 0; i < 2; ++i)
            inputs[i] = jack_port_register(client, ("in_" + std::to_string(i + 1)).c_str(),
                                           JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(client, &SoundListener::process, this);
        if (inputs[0] == nullptr || inputs[1] == nullptr || jack_activate(client) != 0)
        {
            jack_client_close(client);
            client = nullptr;
        }
    }
    ~SoundListener()
    {
        if (client != nullptr)
            jack_client_close(client);
    }

    bool isOpen() const { return client != nullptr; }

    void arm()
    {
        firstSound.store(0);
        armed.store(true);
    }
    void disarm() { armed.store(false); }
    // When the first audible block arrived since arm(), or nothing.
    std::optional<Clock::time_point> heard() const
    {
        const auto ticks = firstSound.load();
        if (ticks == 0)
            return std::nullopt;
        return Clock::time_point(Clock::duration(ticks));
    }

    // Connects the program's audio outputs (all but the server's own) to the inputs, in
    // their order; true once there are some and all are connected.
    bool connectProgram()
    {
        const char** ports =
            jack_get_ports(client, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput);
        int connected = 0, found = 0;
        for (int i = 0; ports != nullptr && ports[i] != nullptr && found < 2; ++i)
        {
            if (std::string(ports[i]).rfind("system:", 0) == 0)
                continue;
            const int result = jack_connect(client, ports[i], jack_port_name(inputs[found++]));
            if (result == 0 || result == EEXIST)
                ++connected;
        }
        jack_free(ports);
        return found > 0 && connected == found;
    }

private:
    // The server's process thread.
    static int process(jack_nframes_t frames, void* arg)
    {
        auto& self = *static_cast<SoundListener*>(arg);
        if (!self.armed.load(std::memory_order_relaxed) ||
            self.firstSound.load(std::memory_order_relaxed) != 0)
            return 0;
        for (auto* port : self.inputs)
        {
            const auto* samples = static_cast<const float*>(jack_port_get_buffer(port, frames));
            for (jack_nframes_t i = 0; i < frames; ++i)
                if (std::abs(samples[i]) > kAudible)
                {
                    self.firstSound.store(Clock::now().time_since_epoch().count());
                    return 0;
                }
        }
        return 0;
    }

    jack_client_t* client = nullptr;
    jack_port_t* inputs[2] = {};
    std::atomic<bool> armed{false};
    std::atomic<Clock::rep> firstSound{0};
};

// The notes the bench plays from the launch on: a new key every kNoteStep, each held for
// kHeldNotes steps, so that a program that takes notes only once it is ready hears one within
// kNoteStep of that, and never a key again that it still holds.
constexpr auto kNoteStep = std::chrono::milliseconds(2);
constexpr int kHeldNotes = 8;
constexpr int kLowestKey = 48;
constexpr int kKeys = 24;
constexpr auto kFirstSoundLimit = std::chrono::seconds(30);
// How often the bench looks for the ports and plays: every millisecond as in the start-up
// cases; the bench shares the program's cores, and looking more often slowed both programs.
constexpr auto kLookStep = std::chrono::milliseconds(1);

juce::File findFile(const juce::File& folder, const juce::String& name)
{
    const auto found = folder.findChildFiles(juce::File::findFiles, true, name);
    return found.isEmpty() ? juce::File() : found.getFirst();
}

juce::XmlElement* findElement(juce::XmlElement& element, const juce::String& tag)
{
    if (element.hasTagName(tag))
        return &element;
    for (auto* child : element.getChildIterator())
        if (auto* found = findElement(*child, tag))
            return found;
    return nullptr;
}

// The program's device settings with the bench's keyboard enabled as its MIDI input, as a
// musician sets it once in the Audio & Midi Preferences.
bool enableKeyboardInput(const juce::File& prefs)
{
    auto document = juce::parseXML(prefs);
    if (document == nullptr)
        return false;
    auto* setup = findElement(*document, "DEVICESETUP");
    if (setup == nullptr)
        return false;
    if (setup->getChildByName("MIDIINPUT") == nullptr)
    {
        auto* input = setup->createNewChildElement("MIDIINPUT");
        input->setAttribute("name", "Bench Keyboard");
        input->setAttribute("identifier", "20-0");
    }
    return document->writeTo(prefs);
}

struct Launch
{
    std::vector<std::string> command;
    const World& world;
    bool needsMidiInputPrefs;
};

void firstSound(benchmark::State& state, const Launch& launch)
{
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == 0)
    {
        state.SkipWithError("needs a display (Xvfb)");
        return;
    }
    const auto& world = launch.world;
    if (!juce::File(juce::String(launch.command[0])).existsAsFile() ||
        world.install == juce::File() || !juce::File(WAVORIUM_BENCH_SEQUENCER).existsAsFile())
    {
        state.SkipWithError("the program, its installation or the simulated sequencer is missing");
        return;
    }
    auto& j = jack();
    if (j.client == nullptr)
    {
        state.SkipWithError("no JACK server (jackd2)");
        return;
    }
    SoundListener ears;
    SequencerKeyboard keyboard("/tmp/wavorium-bench-keyboard-" + std::to_string(getpid()));
    if (!ears.isOpen() || !keyboard.isOpen())
    {
        state.SkipWithError("could not open the bench's JACK client or its keyboard socket");
        return;
    }
    auto variables = world.variables();
    variables["WAVORIUM_BENCH_SEQUENCER"] = keyboard.socketPath();
    variables["LD_PRELOAD"] = WAVORIUM_BENCH_SEQUENCER;
    const auto environment = j.server.environment(variables);

    int run = 0;
    const auto stop = [&](EndToEnd::ChildProcess& program)
    {
        program.sendSignal(SIGTERM);
        if (!program.waitForExit(std::chrono::seconds(15)))
            program.sendSignal(SIGKILL);
        program.waitForExit(std::chrono::seconds(5));
        keyboard.dropClients();
        EndToEnd::waitFor([&] { return !j.programHasOutputs(); }, std::chrono::seconds(5));
    };
    const auto logFile = [&]
    { return world.root.getChildFile("sound-" + juce::String(run++) + ".log"); };

    if (launch.needsMidiInputPrefs)
    {
        // A first start, untimed, writes the device settings the keyboard is added to.
        auto prefs = findFile(world.appData(), "standalone.prefs");
        if (!prefs.existsAsFile())
        {
            EndToEnd::ChildProcess program(launch.command, environment, logFile());
            EndToEnd::waitFor([&] { return j.programHasOutputs() || !program.isRunning(); },
                              std::chrono::seconds(60));
            EndToEnd::waitFor([&] { return program.log().contains("Wavorium: audio device"); },
                              std::chrono::seconds(10));
            stop(program);
            prefs = findFile(world.appData(), "standalone.prefs");
        }
        if (!enableKeyboardInput(prefs))
        {
            state.SkipWithError("could not enable the keyboard in standalone.prefs");
            return;
        }
    }

    std::vector<double> sounds, ports;
    for (auto _ : state)
    {
        ears.arm();
        const auto start = Clock::now();
        EndToEnd::ChildProcess program(launch.command, environment, logFile());
        std::optional<double> portsMs;
        bool connected = false;
        int step = 0;
        auto nextNote = start;
        while (!ears.heard() && program.isRunning() && Clock::now() - start < kFirstSoundLimit)
        {
            keyboard.acceptClients();
            if (Clock::now() >= nextNote)
            {
                keyboard.send(0x80, kLowestKey + (step + kKeys - kHeldNotes) % kKeys, 0);
                keyboard.send(0x90, kLowestKey + step % kKeys, 100);
                step = (step + 1) % kKeys;
                nextNote += kNoteStep;
            }
            if (!connected && j.programHasOutputs())
            {
                if (!portsMs)
                    portsMs = msSince(start);
                connected = ears.connectProgram();
            }
            std::this_thread::sleep_for(kLookStep);
        }
        const auto heard = ears.heard();
        ears.disarm();
        if (!heard)
        {
            const auto log = program.log();
            stop(program);
            state.SkipWithError(
                ((connected ? "no sound from the connected outputs: " : "no output ports: ") + log)
                    .toRawUTF8());
            return;
        }
        const double ms = std::chrono::duration<double, std::milli>(*heard - start).count();
        state.SetIterationTime(ms / 1000.0);
        sounds.push_back(ms);
        ports.push_back(portsMs.value_or(ms));
        stop(program);
    }
    reportMedian(state, sounds);
    if (!ports.empty())
    {
        std::sort(ports.begin(), ports.end());
        state.counters["ports_median_ms"] = ports[ports.size() / 2];
    }
}

std::string wavoriumApp()
{
    return stage().getChildFile("WavoriumApp").getFullPathName().toStdString();
}

std::vector<std::string> amsynthCommand()
{
    return {"/usr/bin/amsynth", "-n", "amsynth-bench", "--jack_autoconnect=false"};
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
    standaloneStart(state, amsynthCommand(), worlds().factory);
}

void BM_FirstSound_WavoriumApp(benchmark::State& state)
{
    firstSound(state, {{wavoriumApp()}, worlds().sound, true});
}
void BM_FirstSound_Amsynth(benchmark::State& state)
{
    firstSound(state, {amsynthCommand(), worlds().sound, false});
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
BENCHMARK(BM_FirstSound_Amsynth)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstSound_WavoriumApp)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
