#pragma once

// What the player filter's tests share: a player over staged test engines, a message loop
// on the test's main thread, an editor and a host side that record what the player tells
// them, and a player that records the preset and snapshot requests its parameters make.

#include "keyboard/sim/SimulatedMidiPorts.h"
#include "player/EngineHost.h"
#include "player/IVelmoraEditor.h"
#include "player/Tonedeck.h"
#include "player/presets/CVPreset.h"
#include "tests/player/RecordingEditor.h"
#include "tests/player/engines/TestEngines.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace TonedeckTest
{
// The test's main thread is the message thread; posted messages run while pumped.
inline void pumpMessages(int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds);
}

// Runs the message loop until the condition holds or the limit has passed. Answers the
// condition's last value.
template <typename Condition>
bool pumpUntil(Condition condition, int limitMs = 3000)
{
    for (int waited = 0; waited < limitMs && !condition(); waited += 10)
        pumpMessages(10);
    return condition();
}

// Distinct preset records for the engine side of a selection, which never looks inside
// them; the player still reads their identifiers when it saves its preferences.
inline CVPreset* fakePreset(int n)
{
    static std::array<std::unique_ptr<CVPreset>, 8> records;
    auto& record = records[static_cast<size_t>(n)];
    if (record == nullptr)
    {
        juce::XmlElement element("Preset");
        auto* id = element.createNewChildElement("PresetId");
        id->setAttribute("ids", "FAKE" + juce::String(n));
        record = std::make_unique<CVPreset>(element, false);
    }
    return record.get();
}

using player_test_support::RecordingEditor;

class RecordingHost : public AudioFilterBase::FilterNativeCallbacks
{
public:
    bool getCurrentPositionInfo(PlayPosition& info) override
    {
        if (!givesPosition)
            return false;
        info = position;
        return true;
    }
    void informHostOfParameterChange(int32_t index, float value) override
    {
        automation.emplace_back(index, value);
    }
    void beginParameterGesture(int32_t index) override { gestures.push_back(index); }
    void endParameterGesture(int32_t index) override { gestures.push_back(-1 - index); }
    void updateHostDisplay() override { ++displayUpdates; }

    bool givesPosition = false;
    PlayPosition position = PlayPosition::defaultTransport();
    std::vector<std::pair<int32_t, float>> automation;
    std::vector<int32_t> gestures;
    int displayUpdates = 0;
};

// Records the preset and snapshot requests instead of carrying them out.
class RecordingTonedeck : public Tonedeck
{
public:
    struct Request
    {
        char kind; // 'n' next, 'p' previous, 'r' recall, 's' save
        int32_t slot;
        bool asynchronous;
        bool operator==(const Request& o) const
        {
            return kind == o.kind && slot == o.slot && asynchronous == o.asynchronous;
        }
    };

    using Tonedeck::Tonedeck;

    void nextPreset(bool asynchronous) override { requests.push_back({'n', 0, asynchronous}); }
    void previousPreset(bool asynchronous) override { requests.push_back({'p', 0, asynchronous}); }
    void recallSnapshot(int32_t slot, bool asynchronous) override
    {
        requests.push_back({'r', slot, asynchronous});
    }
    void saveSnapshot(int32_t slot, bool asynchronous) override
    {
        requests.push_back({'s', slot, asynchronous});
    }

    std::vector<Request> requests;
};

inline void PrintTo(const RecordingTonedeck::Request& r, std::ostream* os)
{
    *os << r.kind << "(" << r.slot << (r.asynchronous ? ", async)" : ", sync)");
}

// Engines 0 (engine A), 1 (engine C) and 2 (engine B) are sine test engines; the others are
// missing. Each test has its own registry, folders and player.
class PlayerTest : public ::testing::Test
{
protected:
    static constexpr int kBlock = 100;

    void SetUp() override
    {
        juce::MessageManager::getInstance();
        stageEngines();
    }

    void TearDown() override
    {
        if (player != nullptr)
            player->setActiveEditor(nullptr);
        player.reset();
        setPlayerUiHooks({});
    }

    virtual void stageEngines()
    {
        TestEngines::stage(env, {{"solvane.dll", TestEngines::sineEngine()},
                                 {"hl70.dll", TestEngines::sineEngine()},
                                 {"bxm.dll", TestEngines::sineEngine()}});
    }

    template <typename Player = Tonedeck>
    Player& makePlayer()
    {
        auto made = std::make_unique<Player>(&midiPorts);
        auto& ref = *made;
        player = std::move(made);
        return ref;
    }

    // A player whose initialisation has run (engines loaded, engine 0 current).
    template <typename Player = Tonedeck>
    Player& makeInitialisedPlayer()
    {
        auto& p = makePlayer<Player>();
        testing::internal::CaptureStdout();
        p.createEditor();
        loadReport = testing::internal::GetCapturedStdout();
        return p;
    }

    static TestEngineLog* logOf(Tonedeck& p, int32_t engineId)
    {
        auto* proxy = p.getProxy(engineId);
        return proxy != nullptr ? TestEngines::logOf(proxy->getEngine()) : nullptr;
    }

    static void setConstant(Tonedeck& p, int32_t engineId, float value)
    {
        if (auto* proxy = p.getProxy(engineId))
            TestEngines::setConstantOutput(proxy->getEngine(), value);
    }

    // One block of the host side: under the callback lock, as the streamer and the VST 2
    // shell call it.
    static void process(Tonedeck& p, juce::AudioSampleBuffer& output, bool accumulate,
                        juce::MidiBuffer& midi)
    {
        const juce::AudioSampleBuffer noInput;
        const juce::ScopedLock lock(p.getCallbackLock());
        p.processBlock(noInput, output, accumulate, midi);
    }

    ScopedTestEnvironment env;
    // No keyboard search of the player's reaches the machine's real MIDI ports.
    SimulatedMidiPorts midiPorts;
    std::unique_ptr<Tonedeck> player;
    std::string loadReport;
};
} // namespace TonedeckTest
