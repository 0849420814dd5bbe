#pragma once

// What an engine file costs the player to load, as the player pays it: dlopen of the file,
// main_plugin, and the first sample rate (44.1 kHz). Two cases per engine file:
//   - first in a process: dlopen, main_plugin and the rate in a fresh process (a child forked
//     per iteration, which has not loaded the file), so the file's relocation, static
//     constructors and whatever it builds once per process are counted;
//   - next instance: main_plugin and the rate in a process whose first instance of the same
//     file was made and closed, as a second player instance in one host pays.
// The time is taken in the child and reported through a pipe: wall time (manual time,
// "median_ms"), and the child's CPU time over all its threads ("cpu_ms", steadier than the wall
// time on a busy machine) and page faults ("page_faults") over the same stretch, as medians.
// WAVORIUM_LOAD_BASELINE_DIR names a folder holding another build's engine files under the
// same names: the same cases on those too, in the same run (a change measured against the
// code before it).

#include "engine_framework/IVelmoraPlugin.h"

#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace engine_load_bench
{
enum class LoadCase
{
    firstInProcess,
    nextInstance
};

inline VstIntPtr silentHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

struct LoadCost
{
    double wallMs = -1.0; // negative when the file, its entry or its engine object failed
    double cpuMs = 0.0;
    double pageFaults = 0.0;
};

// What the process has spent so far: CPU time of all its threads, and page faults.
struct ProcessMark
{
    std::chrono::steady_clock::time_point wall = std::chrono::steady_clock::now();
    double cpuMs = 0.0;
    double faults = 0.0;

    ProcessMark()
    {
        timespec cpu{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
        cpuMs = static_cast<double>(cpu.tv_sec) * 1e3 + static_cast<double>(cpu.tv_nsec) / 1e6;
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        faults = static_cast<double>(usage.ru_minflt + usage.ru_majflt);
    }

    LoadCost since(const ProcessMark& start) const
    {
        return {std::chrono::duration<double, std::milli>(wall - start.wall).count(),
                cpuMs - start.cpuMs, faults - start.faults};
    }
};

// In the child: what the case cost.
inline LoadCost timeLoadInChild(const std::string& file, LoadCase which)
{
    const ProcessMark start;
    void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    auto* entry = library != nullptr
                      ? reinterpret_cast<MainPluginEntry>(dlsym(library, kMainPluginEntryName))
                      : nullptr;
    if (entry == nullptr)
        return {};
    auto makeOne = [entry]
    {
        IVelmoraPlugin* engine = entry(&silentHost);
        if (engine != nullptr)
            engine->setSampleRate(44100.0f);
        return engine;
    };
    IVelmoraPlugin* first = makeOne();
    if (first == nullptr)
        return {};
    if (which == LoadCase::firstInProcess)
        return ProcessMark().since(start);
    first->dispatcher(effClose, 0, 0, nullptr, 0.0f);
    const ProcessMark next;
    IVelmoraPlugin* second = makeOne();
    if (second == nullptr)
        return {};
    return ProcessMark().since(next);
}

// One iteration per child process. prepare runs once in this process before the first child
// (the engine's staged installation, which the children inherit).
inline void engineFileLoad(benchmark::State& state, const std::string& file, LoadCase which,
                           const std::function<void()>& prepare)
{
    prepare();
    std::vector<double> times, cpu, faults;
    for (auto _ : state)
    {
        int channel[2];
        if (pipe(channel) != 0)
        {
            state.SkipWithError("no pipe");
            return;
        }
        const pid_t child = fork();
        if (child == 0)
        {
            close(channel[0]);
            const LoadCost cost = timeLoadInChild(file, which);
            const ssize_t written = write(channel[1], &cost, sizeof cost);
            _exit(written == static_cast<ssize_t>(sizeof cost) ? 0 : 1);
        }
        close(channel[1]);
        LoadCost cost;
        const bool read = child > 0 && ::read(channel[0], &cost, sizeof cost) ==
                                           static_cast<ssize_t>(sizeof cost);
        close(channel[0]);
        if (child > 0)
            waitpid(child, nullptr, 0);
        if (!read || cost.wallMs < 0.0)
        {
            state.SkipWithError(("could not load " + file).c_str());
            return;
        }
        state.SetIterationTime(cost.wallMs / 1000.0);
        times.push_back(cost.wallMs);
        cpu.push_back(cost.cpuMs);
        faults.push_back(cost.pageFaults);
    }
    const auto median = [](std::vector<double>& v)
    {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    state.counters["median_ms"] = median(times);
    state.counters["cpu_ms"] = median(cpu);
    state.counters["page_faults"] = median(faults);
}

// Registers "BM_<name>FirstLoad" and "BM_<name>NextInstance" on file, and the same with
// "Baseline" after the name on WAVORIUM_LOAD_BASELINE_DIR/<file's name> when that is set.
inline bool registerEngineFileLoad(const std::string& name, const std::string& file,
                                   const std::function<void()>& prepare)
{
    auto add = [&prepare](const std::string& caseName, const std::string& path)
    {
        for (const auto& [suffix, which] :
             {std::pair<const char*, LoadCase>{"FirstLoad", LoadCase::firstInProcess},
              std::pair<const char*, LoadCase>{"NextInstance", LoadCase::nextInstance}})
        {
            const LoadCase chosen = which;
            benchmark::RegisterBenchmark(("BM_" + caseName + suffix).c_str(),
                                         [path, chosen, prepare](benchmark::State& state)
                                         { engineFileLoad(state, path, chosen, prepare); })
                ->Iterations(15)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        }
    };
    add(name, file);
    if (const char* baseline = std::getenv("WAVORIUM_LOAD_BASELINE_DIR");
        baseline != nullptr && *baseline != 0)
        add(name + "Baseline",
            std::string(baseline) + "/" + file.substr(file.find_last_of('/') + 1));
    return true;
}
} // namespace engine_load_bench
