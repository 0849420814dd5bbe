#pragma once

// Engine B's plug-in layer over a private store and a recording stand-in of the synthesis
// core: every command with a copy of the record as it was sent, the cords as the core holds
// them, formants it reports, and a render that hands out silent frames.

#include "engines/brex/plugin/BrexCoreLink.h"
#include "engines/brex/plugin/CBrex.h"
#include "engines/brex/plugin/bxmLib.h"
#include "tests/support/PrivateTestStore.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace brex_test
{

struct SentCommand
{
    int code;
    brex::bxmCommand record;
};

struct CoreLog
{
    std::vector<SentCommand> commands;
    std::array<int, 205> cords{};
    // What the vowel filter's formant query answers.
    std::array<brex::BrexVowelFilter::Formant, 4> formants{};
    int connects = 0;
    int disconnects = 0;
    int resets = 0;
    int renders = 0;
    // Run (once) inside the next command, that is inside the plug-in's exclusive section.
    std::function<void()> duringCommand;

    CoreLog() { cords.fill(-1); }
    int count(int code) const
    {
        int n = 0;
        for (const auto& c : commands)
            n += c.code == code ? 1 : 0;
        return n;
    }
    const SentCommand* last(int code) const
    {
        for (auto it = commands.rbegin(); it != commands.rend(); ++it)
            if (it->code == code)
                return &*it;
        return nullptr;
    }
};

class RecordingCore final : public brex::BrexCoreLink
{
public:
    explicit RecordingCore(CoreLog& shared)
        : log(shared)
    {
    }
    int prepare(const brex::bxmCommand&) override { return 0; }
    void release() noexcept override {}
    int command(int code, brex::bxmCommand& record) noexcept override
    {
        log.commands.push_back({code, record});
        if (log.duringCommand)
            std::exchange(log.duringCommand, nullptr)();
        return 0;
    }
    int connect(int destination, int source) noexcept override
    {
        ++log.connects;
        log.cords[static_cast<size_t>(destination)] = source;
        return 0;
    }
    void disconnect(int destination) noexcept override
    {
        ++log.disconnects;
        log.cords[static_cast<size_t>(destination)] = -1;
    }
    int getConnection(int destination) const noexcept override
    {
        return log.cords[static_cast<size_t>(destination)];
    }
    int processReplacing(int& frames, float* left, float* right, int& more) noexcept override
    {
        frames = frames < 32 ? frames : 32;
        for (int i = 0; i < frames; ++i)
            left[i] = right[i] = 0.0f;
        more = 0;
        ++log.renders;
        return 0;
    }
    int processAccumulating(int& frames, float*, float*, int& more) noexcept override
    {
        frames = frames < 32 ? frames : 32;
        more = 0;
        return 0;
    }
    int pushInput(int, const float*, const float*) noexcept override { return 0; }
    void resetVoices() noexcept override { ++log.resets; }
    brex::BrexVowelFilter::Formant queryModule(int formant) const noexcept override
    {
        return log.formants[static_cast<size_t>(formant)];
    }

private:
    CoreLog& log;
};

class BrexStore : public PrivateTestStore
{
public:
    BrexStore()
        : PrivateTestStore("Brex2", brex::CBrex::kStore.registryKey)
    {
    }
    void addControllerMap(const std::string& text = "") const
    {
        writeText("save/controlMidi", text);
    }
};

// Engine B's factory library as the source tree holds it (factory/brex2); the folder is this
// program's compile definition.
inline juce::File factorySource()
{
    return juce::File(WAVORIUM_FACTORY_SOURCE_DIR).getChildFile("brex2");
}

class BrexPluginTest : public ::testing::Test
{
protected:
    std::unique_ptr<brex::CBrex> makeInstance()
    {
        return std::make_unique<brex::CBrex>(nullptr, std::make_unique<RecordingCore>(log));
    }

    BrexStore store;
    CoreLog log;
};

} // namespace brex_test
