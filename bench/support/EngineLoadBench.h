#pragma once

// What an engine file costs the player to load, as the player pays it: dlopen of the file,
// main_plugin, and the first sample rate (44.1 kHz). Two cases per engine file:
//   - first in a process: dlopen, main_plugin and the rate in a fresh process (a child forked
//     per iteration, which has not loaded the file), so the file's relocation, static
//     constructors and whatever it builds once per process are counted;
//   - next instance: main_plugin and the rate in a process whose first instance of the same
//     file was made and closed, as a second player instance in one host pays.
// The time is taken in the child and reported through a pipe (manual time, "median_ms").
// WAVORIUM_LOAD_BASELINE_DIR names a folder holding another build's engine files under the
// same names: the same cases on those too, in the same run (a change measured against the
// code before it).

#include "engine_framework/IVelmoraPlugin.h"

#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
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

// In the child: the milliseconds the case took, or a negative value when the file, its entry
// or its engine object could not be had.
inline double timeLoadInChild(const std::string& file, LoadCase which)
{
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    auto* entry = library != nullptr
                      ? reinterpret_cast<MainPluginEntry>(dlsym(library, kMainPluginEntryName))
                      : nullptr;
    if (entry == nullptr)
        return -1.0;
    auto makeOne = [entry]
    {
        IVelmoraPlugin* engine = entry(&silentHost);
        if (engine != nullptr)
            engine->setSampleRate(44100.0f);
        return engine;
    };
    IVelmoraPlugin* first = makeOne();
    if (first == nullptr)
        return -1.0;
    if (which == LoadCase::firstInProcess)
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    first->dispatcher(effClose, 0, 0, nullptr, 0.0f);
    const auto next = Clock::now();
    IVelmoraPlugin* second = makeOne();
    if (second == nullptr)
        return -1.0;
    return std::chrono::duration<double, std::milli>(Clock::now() - next).count();
}

// One iteration per child process. prepare runs once in this process before the first child
// (the engine's staged installation, which the children inherit).
inline void engineFileLoad(benchmark::State& state, const std::string& file, LoadCase which,
                           const std::function<void()>& prepare)
{
    prepare();
    std::vector<double> times;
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
            const double ms = timeLoadInChild(file, which);
            const ssize_t written = write(channel[1], &ms, sizeof ms);
            _exit(written == static_cast<ssize_t>(sizeof ms) ? 0 : 1);
        }
        close(channel[1]);
        double ms = -1.0;
        const bool read =
            child > 0 && ::read(channel[0], &ms, sizeof ms) == static_cast<ssize_t>(sizeof ms);
        close(channel[0]);
        if (child > 0)
            waitpid(child, nullptr, 0);
        if (!read || ms < 0.0)
        {
            state.SkipWithError(("could not load " + file).c_str());
            return;
        }
        state.SetIterationTime(ms / 1000.0);
        times.push_back(ms);
    }
    std::sort(times.begin(), times.end());
    if (!times.empty())
        state.counters["median_ms"] = times[times.size() / 2];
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
