/*
 * Lets a test drive the plug-in layer without real synthesis and then ask what reached the core.
 * The instances a fixture makes get a RecordingCore each, and these all write into the fixture's
 * one CoreLog. A test acts on the plug-in, reads counts, last records or held links from the log,
 * and clears it before the next step. The log is held by reference, so it has to outlive the
 * plug-in instances; those created inside a test body are gone before the fixture's members are.
 */
#pragma once

// Engine C's plug-in layer over a private store and a recording stand-in of the synthesis
// core: every command with a copy of the record as it was sent, every link change, and a
// render that hands out silent frames in pieces of at most 32.

#include "engines/hl70/plugin/Hl70.h"
#include "engines/hl70/plugin/Hl70CoreLink.h"
#include "engines/hl70/plugin/hl70Lib.h"
#include "tests/support/PrivateTestStore.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace hl70_test
{

struct SentCommand
{
    int code;
    hl70::Hl70CommandRecord record;
};

struct LinkChange
{
    bool connect;
    int source;
    int input;
    int voice;
    bool operator==(const LinkChange& o) const
    {
        return std::tie(connect, source, input, voice) ==
               std::tie(o.connect, o.source, o.input, o.voice);
    }
};

// Two views of the links: the list keeps each change in order, repeats included, while the live
// set holds a link once however often it was connected, and one disconnect removes it.
struct CoreLog
{
    std::vector<SentCommand> commands;
    std::vector<LinkChange> links;
    std::vector<int> renderRequests;
    int resets = 0;
    int prepares = 0;
    int releases = 0;
    // The links the core holds (source, input, voice): its fixed ones and what was sent.
    std::set<std::tuple<int, int, int>> live;

    // Starts with the two fixed links on each of voices 0 to 7, 16 in all. They are not in the
    // list of changes, so connects() does not count them.
    CoreLog()
    {
        for (int v = 0; v < 8; ++v)
        {
            live.insert({0, 57, v});
            live.insert({3, 64, v});
        }
    }
    bool holds(int source, int input, int voice) const
    {
        return live.count({source, input, voice}) != 0;
    }

    // Forgets what was sent but keeps the live links, since the core still holds them. The prepare
    // and release counts also run on.
    void clear()
    {
        commands.clear();
        links.clear();
        renderRequests.clear();
        resets = 0;
    }
    int count(int code) const
    {
        int n = 0;
        for (const auto& c : commands)
            n += c.code == code ? 1 : 0;
        return n;
    }
    // Searches from the newest command back and gives null if the code was never sent. The pointer
    // goes into the vector, so use it before another command is recorded or the log is cleared.
    const SentCommand* last(int code) const
    {
        for (auto it = commands.rbegin(); it != commands.rend(); ++it)
            if (it->code == code)
                return &*it;
        return nullptr;
    }
    int connects(int source, int input, int voice) const
    {
        int n = 0;
        for (const auto& l : links)
            n += l == LinkChange{true, source, input, voice} ? 1 : 0;
        return n;
    }
    int disconnects(int source, int input, int voice) const
    {
        int n = 0;
        for (const auto& l : links)
            n += l == LinkChange{false, source, input, voice} ? 1 : 0;
        return n;
    }
};

class RecordingCore final : public hl70::Hl70CoreLink
{
public:
    explicit RecordingCore(CoreLog& shared)
        : log(shared)
    {
    }
    int prepare(const hl70::Hl70CommandRecord&) override
    {
        ++log.prepares;
        return 0;
    }
    void release() noexcept override { ++log.releases; }
    int command(int code, hl70::Hl70CommandRecord& record) noexcept override
    {
        log.commands.push_back({code, record});
        return 0;
    }
    // Source comes before input here, but disconnectModulation takes input first; both are stored
    // in the order source, input, voice.
    int connectModulation(int source, int input, int voice) noexcept override
    {
        log.links.push_back({true, source, input, voice});
        log.live.insert({source, input, voice});
        return 0;
    }
    void disconnectModulation(int input, int source, int voice) noexcept override
    {
        log.links.push_back({false, source, input, voice});
        log.live.erase({source, input, voice});
    }
    // Logs the size asked for, then lowers frames to what was delivered. A caller that wants 100
    // frames has to come back with a moved offset, for pieces of 32, 32, 32 and 4.
    int processReplacing(int& frames, float* const* outputs, int offset,
                         int& more) noexcept override
    {
        log.renderRequests.push_back(frames);
        frames = frames < 32 ? frames : 32;
        for (int i = 0; i < frames; ++i)
            outputs[0][offset + i] = outputs[1][offset + i] = 0.0f;
        more = 0;
        return 0;
    }
    // Leaves the outputs untouched, because adding silence changes nothing.
    int processAccumulating(int& frames, float* const*, int, int& more) noexcept override
    {
        log.renderRequests.push_back(frames);
        frames = frames < 32 ? frames : 32;
        more = 0;
        return 0;
    }
    void resetVoices() noexcept override { ++log.resets; }

private:
    CoreLog& log;
};

class Hl70Store : public PrivateTestStore
{
public:
    explicit Hl70Store(bool installed = true)
        : PrivateTestStore("Hl70", hl70::Hl70::kStore.registryKey, installed)
    {
    }
    void addControllerMap(const std::string& text = "") const
    {
        writeText("save/controlMidi", text);
    }
    // Bank, sub-bank, preset and patch number make the path: 0, 1, 2, 1 writes
    // save/P0/B1/I2/Patch1.
    void addPatch(int b, int s, int p, int n, const std::string& text) const
    {
        writeText("save/P" + juce::String(b) + "/B" + juce::String(s) + "/I" + juce::String(p) +
                      "/Patch" + juce::String(n),
                  text);
    }
};

class Hl70PluginTest : public ::testing::Test
{
protected:
    // Two instances made in one test share the log, and their commands mix in the order they were
    // sent.
    std::unique_ptr<hl70::Hl70> makeInstance()
    {
        return std::make_unique<hl70::Hl70>(nullptr, std::make_unique<RecordingCore>(log));
    }
    std::unique_ptr<hl70::hl70Lib> makeLib()
    {
        return std::make_unique<hl70::hl70Lib>(nullptr, std::make_unique<RecordingCore>(log));
    }

    Hl70Store store;
    CoreLog log;
};

} // namespace hl70_test
