#pragma once

// Engine A's plug-in layer over a private store: an instance with a host whose tempo the test
// sets, and a tap that records every command, connect and disconnect on its way to the core.

#include "engines/solvane/plugin/Solvane.h"
#include "engines/solvane/plugin/solvaneLib.h"
#include "tests/support/PrivateTestStore.h"
#include "tests/support/VstEventList.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace solvane_test
{

struct SentCommand
{
    int code;
    solvane::SolvCommandRecord record;
};

struct Cord
{
    bool made; // connect, else disconnect
    int voice;
    int source;
    int destination;
};

class RecordingTap final : public solvane::SolvCoreTap
{
public:
    void command(int code, const solvane::SolvCommandRecord& record) override
    {
        commands.push_back({code, record});
    }
    void connect(int voice, int source, int destination) override
    {
        cords.push_back({true, voice, source, destination});
    }
    void disconnect(int voice, int destination, int source) override
    {
        cords.push_back({false, voice, source, destination});
    }
    void clear()
    {
        commands.clear();
        cords.clear();
    }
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

    std::vector<SentCommand> commands;
    std::vector<Cord> cords;
};

// The host's time information: the tempo the test sets, valid when tempoValid.
struct TestHost
{
    static VstTimeInfo& time()
    {
        static VstTimeInfo info{};
        return info;
    }
    static VstIntPtr callback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
    {
        if (opcode == audioMasterGetTime)
            return reinterpret_cast<VstIntPtr>(&time());
        if (opcode == audioMasterVersion)
            return 2400;
        return 0;
    }
    static void setTempo(double bpm, bool valid = true)
    {
        time().tempo = bpm;
        time().flags = valid ? kVstTempoValid : 0;
    }
};

class SolvanePluginTest : public ::testing::Test
{
protected:
    void SetUp() override { TestHost::setTempo(120.0, false); }

    std::unique_ptr<solvane::Solvane> makeInstance(bool withHost = false)
    {
        auto instance =
            std::make_unique<solvane::Solvane>(withHost ? &TestHost::callback : nullptr);
        instance->setCoreTap(&tap);
        return instance;
    }

    PrivateTestStore store{"solvane", solvane::Solvane::kStore.registryKey};
    RecordingTap tap;
};

using EventList = VstEventList;

} // namespace solvane_test
