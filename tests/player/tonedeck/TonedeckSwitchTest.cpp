// Block processing and the engine switch, block by block: the outgoing engine's last block
// (all notes off, faded out, the block's own MIDI dropped), the incoming engine's first
// block (faded in), no fades when the host accumulates, and the switch completing without
// audio.

#include "tests/player/tonedeck/TonedeckTestSupport.h"

#include <atomic>
#include <thread>

using namespace TonedeckTest;

namespace
{
constexpr float kOutgoingLevel = 1.0f;
// The two levels differ so that each output sample tells which engine made it, and by how much it
// was faded.
constexpr float kIncomingLevel = 0.5f;
constexpr float kTolerance = 1e-6f; // float ramps over 100 samples

// A copy of one MIDI event from an engine's log, so that later blocks can add to the log without
// changing what a test is looking at.
struct EventRecord
{
    uint8_t bytes[3];
    int32_t deltaFrames;
};

// Tests read numEvents before an action and pass it as first to get just what the action caused.
// The count may exceed what the log can store, so the loop also stops at kMaxEvents, and events
// beyond that are left out of the result.
std::vector<EventRecord> eventsSince(const TestEngineLog& log, int first)
{
    std::vector<EventRecord> out;
    for (int i = first; i < log.numEvents && i < TestEngineLog::kMaxEvents; ++i)
        out.push_back({{log.events[i].bytes[0], log.events[i].bytes[1], log.events[i].bytes[2]},
                       log.events[i].deltaFrames});
    return out;
}

juce::MidiBuffer noteAt(int position, int note = 64)
{
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, note, static_cast<juce::uint8>(90)), position);
    return midi;
}

class SwitchTest : public PlayerTest
{
protected:
    // Engine 0 current and playing a constant 1.0, engine 1 a constant 0.5; audio running.
    Tonedeck& makeRunningPlayer()
    {
        auto& p = makeInitialisedPlayer();
        // Preparing the player is what makes it count as running. From here on a switch is only
        // armed and waits for blocks, while a player that is merely initialised switches at once.
        p.prepareToPlay(44100.0, kBlock);
        setConstant(p, 0, kOutgoingLevel);
        setConstant(p, 1, kIncomingLevel);
        log0 = logOf(p, 0);
        log1 = logOf(p, 1);
        // These are EXPECT and not ASSERT because a failing ASSERT returns without a value, which
        // a function that returns a reference cannot do.
        EXPECT_NE(log0, nullptr);
        EXPECT_NE(log1, nullptr);
        return p;
    }

    TestEngineLog* log0 = nullptr;
    TestEngineLog* log1 = nullptr;
};
} // namespace

TEST_F(SwitchTest, TwoBlocksFadeTheOutgoingEngineOutAndTheIncomingOneIn)
{
    auto& p = makeRunningPlayer();
    ASSERT_EQ(p.getCurrentProxy(), p.getProxy(0));
    ASSERT_TRUE(p.switchToEngine(1));
    EXPECT_TRUE(p.isSwitchArmed());
    EXPECT_TRUE(p.isSwitchPending());
    EXPECT_EQ(p.getCurrentProxy(), p.getProxy(0)) << "audio runs: the blocks do the switch";

    juce::AudioSampleBuffer out(2, kBlock);
    // The counts are taken after arming and before the first block, so the lists below hold what
    // the blocks sent and nothing from the setup.
    const int events0 = log0->numEvents, events1 = log1->numEvents;

    // Block 1: the outgoing engine hears all notes off at the block's last sample and
    // nothing else; after the block, all sound off on every channel.
    auto midi = noteAt(10);
    process(p, out, false, midi);
    const auto heard0 = eventsSince(*log0, events0);
    // One all notes off inside the block and sixteen all sound off after it. The note at position
    // 10 would make an eighteenth event if it were not held back.
    ASSERT_EQ(heard0.size(), 1u + 16u);
    EXPECT_EQ(heard0[0].bytes[0], 0xB0);
    EXPECT_EQ(heard0[0].bytes[1], 0x7B);
    EXPECT_EQ(heard0[0].bytes[2], 0x00);
    // (Its offset inside the proxy's last sub-block.)
    EXPECT_EQ(heard0[0].deltaFrames, (kBlock - 1) % CVelmoraInstrument::kSubBlockSize);
    for (int channel = 0; channel < 16; ++channel)
    {
        // Controller 120 goes to each of the 16 channels, from 0xB0 to 0xBF, while the all notes
        // off above went to the first channel alone. It follows the rendered block, so it cannot
        // cut into the fade.
        const auto& e = heard0[1u + static_cast<size_t>(channel)];
        EXPECT_EQ(e.bytes[0], 0xB0 | channel);
        EXPECT_EQ(e.bytes[1], 120);
        EXPECT_EQ(e.deltaFrames, 0);
    }
    EXPECT_EQ(log1->numEvents, events1) << "the block's own MIDI waits for the incoming engine";
    // The gain at sample k is 1 - k / n. With 100 samples it starts at 1.0, is 0.5 at sample 50
    // and ends at 0.01, so the ramp never quite reaches 0 within the block.
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < kBlock; ++k)
            ASSERT_NEAR(out.getSample(c, k), kOutgoingLevel * (1.0f - float(k) / kBlock),
                        kTolerance)
                << "fade-out, channel " << c << " sample " << k;
    EXPECT_NEAR(out.getSample(0, kBlock - 1), 1.0f / kBlock, kTolerance) << "ends at 1/n";
    // This is the state between the two blocks: the switch is still armed, the outgoing proxy is
    // already cleared and the incoming one is set. The next block can tell from it that the
    // fade-in is due.
    EXPECT_TRUE(p.isSwitchArmed());
    EXPECT_EQ(p.getOutgoingProxy(), nullptr);
    EXPECT_EQ(p.getIncomingProxy(), p.getProxy(1));

    // Block 2: the incoming engine becomes current, faded in, with the first block's note at
    // its start (a note played as the preset changes is not lost) and its own block's MIDI.
    const int calls0 = log0->numCalls;
    midi = noteAt(20, 67);
    process(p, out, false, midi);
    EXPECT_EQ(log0->numCalls, calls0) << "the outgoing engine no longer renders";
    const auto heard1 = eventsSince(*log1, events1);
    // The note from block 1 was played at position 10 but starts at 0 here, as its own time has
    // passed. The note of this block keeps its position 20.
    ASSERT_EQ(heard1.size(), 2u);
    EXPECT_EQ(heard1[0].bytes[0], 0x90);
    EXPECT_EQ(heard1[0].deltaFrames, 0);
    EXPECT_EQ(heard1[1].bytes[0], 0x90);
    EXPECT_EQ(heard1[1].bytes[1], 67);
    EXPECT_EQ(heard1[1].deltaFrames, 20);
    // The gain is k / n this time, from 0 at the first sample to 0.99 at the last. Full level is
    // first reached in the block after, which is why block 3 is checked as well.
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < kBlock; ++k)
            ASSERT_NEAR(out.getSample(c, k), kIncomingLevel * float(k) / kBlock, kTolerance)
                << "fade-in, channel " << c << " sample " << k;
    EXPECT_FLOAT_EQ(out.getSample(0, 0), 0.0f) << "starts at 0";
    EXPECT_EQ(p.getCurrentProxy(), p.getProxy(1));
    EXPECT_FALSE(p.isSwitchArmed());
    EXPECT_FALSE(p.isSwitchPending());

    // Block 3: plain rendering of the new engine.
    juce::MidiBuffer none;
    process(p, out, false, none);
    for (int k = 0; k < kBlock; ++k)
        ASSERT_FLOAT_EQ(out.getSample(1, k), kIncomingLevel);
}

// What an engine hears when the player leaves it and when it takes over: the one left lets
// its pedal up, releases its notes, and after its faded block is silenced on every channel,
// so that nothing of it is left to sound when it comes back; the incoming one is told the
// pedal the player holds and gets the keys struck while the switch was under way that are
// still down, ahead of the MIDI the switch kept for it.
TEST_F(SwitchTest, TheLeftEngineFallsSilentAndTheIncomingOneTakesThePedalAndTheNewKeys)
{
    auto& p = makeRunningPlayer();
    juce::AudioSampleBuffer out(2, kBlock);
    juce::MidiBuffer midi;
    // The pedal and key 60 go down before any selection begins. That separates them from the later
    // keys: 60 belongs to the old engine and is not handed over, while the pedal is passed on as a
    // state.
    midi.addEvent(juce::MidiMessage::controllerEvent(1, 64, 127), 0);
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, static_cast<juce::uint8>(90)), 5);
    process(p, out, false, midi);

    // A selection under way: its keys reach the current engine as ever, and are kept.
    p.markSwitchPending();
    midi.clear();
    // The two velocities differ from each other and from the usual 90, so the handed-over note can
    // be recognised as this strike with its own velocity.
    midi.addEvent(juce::MidiMessage::noteOn(1, 62, static_cast<juce::uint8>(91)), 7);
    midi.addEvent(juce::MidiMessage::noteOn(1, 65, static_cast<juce::uint8>(92)), 8);
    process(p, out, false, midi);
    midi.clear();
    midi.addEvent(juce::MidiMessage::noteOff(1, 65), 3); // released before the switch
    process(p, out, false, midi);
    // Pending and armed are two stages. While the switch is pending, the blocks above still play
    // the current engine; only after arming does the next block fade it out.
    p.armEngineSwitch(p.getProxy(1));
    ASSERT_TRUE(p.isSwitchArmed());

    const int events0 = log0->numEvents, events1 = log1->numEvents;
    midi = noteAt(10, 67);
    process(p, out, false, midi);
    const auto heard0 = eventsSince(*log0, events0);
    // Releases for 60 and 62, the pedal, all notes off, then the sixteen. Key 65 is missing
    // because it was already let go, and 67 because it arrives in the faded block and is kept for
    // the incoming engine.
    ASSERT_EQ(heard0.size(), 4u + 16u);
    EXPECT_EQ(heard0[0].bytes[0], 0x80);
    EXPECT_EQ(heard0[0].bytes[1], 60) << "the keys down released";
    EXPECT_EQ(heard0[1].bytes[0], 0x80);
    EXPECT_EQ(heard0[1].bytes[1], 62);
    EXPECT_EQ(heard0[1].deltaFrames, 0);
    EXPECT_EQ(heard0[2].bytes[0], 0xB0);
    EXPECT_EQ(heard0[2].bytes[1], 64);
    EXPECT_EQ(heard0[2].bytes[2], 0) << "the pedal let up";
    EXPECT_EQ(heard0[3].bytes[1], 0x7B) << "all notes off";
    for (int channel = 0; channel < 16; ++channel)
    {
        const auto& e = heard0[4u + static_cast<size_t>(channel)];
        EXPECT_EQ(e.bytes[0], 0xB0 | channel);
        EXPECT_EQ(e.bytes[1], 120) << "all sound off, after the faded block";
    }

    midi = noteAt(20, 69);
    process(p, out, false, midi);
    const auto heard1 = eventsSince(*log1, events1);
    // The order matters: the pedal comes first so that it already holds when the keys start. Then
    // come 62, which was struck during the switch, 67 from the faded block and 69 from this one.
    // 60 was struck too early and 65 is no longer down.
    ASSERT_EQ(heard1.size(), 4u);
    EXPECT_EQ(heard1[0].bytes[0], 0xB0);
    EXPECT_EQ(heard1[0].bytes[1], 64);
    EXPECT_EQ(heard1[0].bytes[2], 127) << "the pedal the player holds";
    EXPECT_EQ(heard1[1].bytes[0], 0x90);
    EXPECT_EQ(heard1[1].bytes[1], 62) << "struck during the switch, still down";
    EXPECT_EQ(heard1[1].bytes[2], 91);
    EXPECT_EQ(heard1[1].deltaFrames, 0);
    EXPECT_EQ(heard1[2].bytes[1], 67) << "the faded block's own note";
    EXPECT_EQ(heard1[2].deltaFrames, 0);
    EXPECT_EQ(heard1[3].bytes[1], 69);
    EXPECT_EQ(heard1[3].deltaFrames, 20);

    // Pedal up, then another switch: nothing to let up, nothing to hand over.
    midi.clear();
    midi.addEvent(juce::MidiMessage::controllerEvent(1, 64, 0), 0);
    process(p, out, false, midi);
    // The roles are now reversed: engine 1 is the one being left and engine 0 the one coming back,
    // so again0 counts log1 and again1 counts log0.
    const int again0 = log1->numEvents, again1 = log0->numEvents;
    ASSERT_TRUE(p.switchToEngine(0));
    juce::MidiBuffer none;
    process(p, out, false, none);
    const auto left = eventsSince(*log1, again0);
    // 60, 62, 67 and 69 are down.
    ASSERT_EQ(left.size(), 5u + 16u) << "the keys still down released, no pedal";
    // Four releases, although engine 1 never received a strike for 60. The releases follow the
    // keys the player knows to be down, not what the particular engine was sent.
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(left[i].bytes[0], 0x80);
    EXPECT_EQ(left[4].bytes[1], 0x7B);
    process(p, out, false, none);
    // The four keys were struck before this switch began and the pedal is up, so the returning
    // engine starts its first block without a single event.
    EXPECT_EQ(log0->numEvents, again1) << "keys struck before the switch stay where they were";
}

// A key struck and let go while the engine takes in a preset reaches no engine then: the
// incoming engine plays it late, for as long as it was held, where a short note would
// otherwise be lost to a slow load. Held shorter than a block, it ends within the block it
// starts in; longer, at the start of the block it falls due in.
TEST_F(SwitchTest, AKeyLetGoWhileThePresetLoadsSoundsLateForItsLength)
{
    struct Case
    {
        const char* what;
        // A negative value puts the release into the faded block itself, at position 40. Otherwise
        // it is the release's position in the block that follows.
        int offAt; // in the block after the faded one
        int releaseBlocksLater;
        int releaseDelta;
    };
    // With blocks of 100 samples, the first key is down from 10 to 40, so it starts at 0 and ends
    // at 30. The second is down for the remaining 90 samples and another 60, 150 in total. That
    // falls due halfway through the next block and is sent at that block's start, hence delta 0.
    const Case cases[] = {
        {"held 30 samples", -1, 0, 30},
        {"held more than a block", 60, 1, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto& p = makeRunningPlayer();
        auto* a = fakePreset(0);
        // The preset belongs to the engine that is already current, so the same proxy is both left
        // and entered. The selection stays open until finishPresetSelection, and the blocks in
        // between stand for the time a load takes.
        auto* proxy = p.beginPresetSelection(a, 0, PresetLocation{0, 0, 1, {}, ""});
        ASSERT_EQ(proxy, p.getProxy(0));
        juce::AudioSampleBuffer out(2, kBlock);
        juce::MidiBuffer midi = noteAt(10, 72);
        if (c.offAt < 0)
            midi.addEvent(juce::MidiMessage::noteOff(1, 72), 40);
        process(p, out, false, midi); // faded out: the block's notes reach no engine
        midi.clear();
        if (c.offAt >= 0)
            midi.addEvent(juce::MidiMessage::noteOff(1, 72), c.offAt);
        process(p, out, false, midi); // taking in its preset: silent
        const int before = log0->numEvents;
        // Only now may the engine be played again. Both the strike and the release have already
        // happened by this point, so what is heard below comes from the player's record of the
        // key.
        p.finishPresetSelection(a, proxy);
        juce::MidiBuffer none;
        struct Heard
        {
            uint8_t status;
            int block;
            int32_t delta;
        };
        std::vector<Heard> heard;
        for (int block = 0; block <= c.releaseBlocksLater; ++block)
        {
            const int from = log0->numEvents;
            process(p, out, false, none);
            // The mask 0xE0 drops the lowest status bit that tells note on from note off, so 0x90
            // and 0x80 both pass. A controller gives 0xB0 & 0xE0 = 0xA0 and is left out, as are
            // notes other than 72.
            for (const auto& e : eventsSince(*log0, from))
                if ((e.bytes[0] & 0xE0) == 0x80 && e.bytes[1] == 72)
                    heard.push_back({e.bytes[0], block, e.deltaFrames});
        }
        ASSERT_GT(log0->numEvents, before);
        ASSERT_EQ(heard.size(), 2u) << "its strike and its release";
        EXPECT_EQ(heard[0].status, 0x90);
        EXPECT_EQ(heard[0].block, 0) << "struck in the incoming engine's first block";
        EXPECT_EQ(heard[0].delta, 0);
        EXPECT_EQ(heard[1].status, 0x80);
        EXPECT_EQ(heard[1].block, c.releaseBlocksLater);
        EXPECT_EQ(heard[1].delta, c.releaseDelta);
    }
}

TEST_F(SwitchTest, NoFadesWhenTheHostAccumulates)
{
    auto& p = makeRunningPlayer();
    ASSERT_TRUE(p.switchToEngine(1));
    constexpr float kHostSignal = 0.25f;
    juce::AudioSampleBuffer out(2, kBlock);
    juce::MidiBuffer none;

    // The expected sums are 0.25 + 1.0 = 1.25 for the outgoing engine's block and 0.25 + 0.5 =
    // 0.75 for the incoming one's. The switch still takes two blocks, but neither has a ramp.
    for (const float expected : {kHostSignal + kOutgoingLevel, kHostSignal + kIncomingLevel})
    {
        // The buffer is filled again for each block because the player adds to it. Without this
        // the second block would start from the first one's sum.
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill(out.getWritePointer(c), kHostSignal, kBlock);
        process(p, out, true, none);
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < kBlock; ++k)
                ASSERT_FLOAT_EQ(out.getSample(c, k), expected)
                    << "channel " << c << " sample " << k;
    }
    EXPECT_EQ(p.getCurrentProxy(), p.getProxy(1));
    EXPECT_FALSE(p.isSwitchPending());
}

TEST_F(SwitchTest, AnotherPresetOfTheCurrentEngineFadesItOutAndInAgain)
{
    auto& p = makeRunningPlayer();
    auto* a = fakePreset(0);
    auto* b = fakePreset(1);

    auto* proxy = p.beginPresetSelection(a, 0, PresetLocation{1, 2, 3, {}, "Pad"});
    ASSERT_EQ(proxy, p.getProxy(0));
    // The bank, sub-bank and preset reach the engine during beginPresetSelection, before the
    // selection is finished and before a block has run.
    EXPECT_EQ(log0->selectedBank, 1);
    EXPECT_EQ(log0->selectedSubBank, 2);
    EXPECT_EQ(log0->selectedPreset, 3);
    EXPECT_TRUE(log0->lastCheckMelodic);
    EXPECT_TRUE(p.isSwitchPending());
    p.finishPresetSelection(a, proxy);
    // The current preset changes as soon as the selection is finished, ahead of the sound, which
    // still needs two blocks to follow.
    EXPECT_EQ(p.getCurrentPreset(), a);
    // Outgoing and incoming are the same proxy here. The code must not take equal proxies to mean
    // that there is nothing to switch, or the preset would change without a fade.
    EXPECT_EQ(p.getOutgoingProxy(), p.getProxy(0));
    EXPECT_EQ(p.getIncomingProxy(), p.getProxy(0));

    juce::AudioSampleBuffer out(2, kBlock);
    juce::MidiBuffer none;
    process(p, out, false, none);
    // Sample 50 of 100 has gain 0.5 in both ramps, 1 - 0.5 going out and 0.5 coming in. Both
    // blocks therefore expect 0.5 where an unfaded one would give 1.0.
    EXPECT_NEAR(out.getSample(0, kBlock / 2), 0.5f, kTolerance) << "faded out";
    process(p, out, false, none);
    EXPECT_NEAR(out.getSample(0, kBlock / 2), 0.5f, kTolerance) << "faded in";
    EXPECT_FALSE(p.isSwitchPending());

    // b, another preset of the same engine, switches the same way.
    proxy = p.beginPresetSelection(b, 0, PresetLocation{0, 0, 1, {}, ""});
    ASSERT_NE(proxy, nullptr);
    p.finishPresetSelection(b, proxy);
    EXPECT_TRUE(p.isSwitchArmed());
    process(p, out, false, none);
    process(p, out, false, none);
    EXPECT_EQ(p.getCurrentPreset(), b);
    EXPECT_FALSE(p.isSwitchArmed());
}

TEST_F(SwitchTest, ReselectingTheCurrentPresetDoesNothing)
{
    auto& p = makeRunningPlayer();
    auto* a = fakePreset(2);
    auto* proxy = p.beginPresetSelection(a, 1, PresetLocation{0, 1, 2, {}, "Lead"});
    ASSERT_EQ(proxy, p.getProxy(1));
    p.finishPresetSelection(a, proxy);
    juce::AudioSampleBuffer out(2, kBlock);
    juce::MidiBuffer none;
    process(p, out, false, none);
    process(p, out, false, none);
    ASSERT_EQ(p.getCurrentProxy(), p.getProxy(1));

    // checkStateCalls serves as the sign that a preset was loaded into the engine, so an unchanged
    // count shows that the second request stopped before reaching it.
    const int checks = log1->checkStateCalls;
    const int events0 = log0->numEvents, events1 = log1->numEvents;
    // A null result means that no selection was opened, so there is no proxy to pass to
    // finishPresetSelection and nothing is left pending. The same preset and a null preset both
    // end this way.
    EXPECT_EQ(p.beginPresetSelection(a, 1, PresetLocation{0, 1, 2, {}, "Lead"}), nullptr);
    EXPECT_EQ(p.beginPresetSelection(nullptr, 1, PresetLocation{}), nullptr);
    EXPECT_EQ(log1->checkStateCalls, checks) << "the preset is not loaded again";
    EXPECT_FALSE(p.isSwitchPending());
    EXPECT_FALSE(p.isSwitchArmed());

    process(p, out, false, none);
    EXPECT_EQ(log0->numEvents, events0);
    EXPECT_EQ(log1->numEvents, events1) << "no all-notes-off: nothing switched";
    for (int k = 0; k < kBlock; ++k)
        ASSERT_FLOAT_EQ(out.getSample(0, k), kIncomingLevel) << "no fade";
}

TEST_F(SwitchTest, APresetOfAnEngineThatIsNotLoadedIsNotSelected)
{
    auto& p = makeRunningPlayer();
    ASSERT_EQ(p.getProxy(3), nullptr); // "kov.dll" is missing
    EXPECT_EQ(p.beginPresetSelection(fakePreset(3), 3, PresetLocation{}), nullptr);
    EXPECT_FALSE(p.switchToEngine(3));
    EXPECT_FALSE(p.isSwitchPending());
    EXPECT_EQ(p.getCurrentProxy(), p.getProxy(0));
    // The refused selection left no trace: neither the current preset nor the current engine was
    // replaced before the missing proxy was noticed.
    EXPECT_EQ(p.getCurrentPreset(), nullptr);
}

TEST_F(SwitchTest, PerformanceParametersFollowTheIncomingEngineWhilePending)
{
    auto& p = makeRunningPlayer();
    // The same performance parameter maps to index 505 in one engine and 26 in the other.
    // Different values are stored there, so the one read back tells which engine answered.
    log1->parameters[505] = 0.75f; // engine C's cutoff
    log0->parameters[26] = 0.1f;   // engine A's
    ASSERT_TRUE(p.switchToEngine(1));
    EXPECT_FLOAT_EQ(p.getParameter(1), 0.75f) << "reads go to the incoming engine";

    const int sets0 = log0->numParameterSets, sets1 = log1->numParameterSets;
    // Two writes to one parameter while the switch is pending. They are held by the player, and
    // the second replaces the first, so the engine is set once at the end, with 0.2, and the count
    // goes up by one.
    p.setParameter(1, 0.3f);
    p.setParameter(1, 0.2f);
    EXPECT_EQ(log0->numParameterSets, sets0) << "writes reach no engine while pending";
    EXPECT_EQ(log1->numParameterSets, sets1);
    EXPECT_FLOAT_EQ(p.getParameter(1), 0.2f) << "a held write reads back";

    juce::AudioSampleBuffer out(2, kBlock);
    juce::MidiBuffer none;
    // After this block the old engine is silent but the switch is not over. Held writes must wait
    // for the second block, which makes the new engine current.
    process(p, out, false, none);
    EXPECT_EQ(log1->numParameterSets, sets1) << "still pending after the first block";
    process(p, out, false, none);
    EXPECT_FALSE(p.isSwitchPending());
    EXPECT_FLOAT_EQ(log1->parameters[505], 0.2f) << "the last held write, set at the switch's end";
    EXPECT_EQ(log1->numParameterSets, sets1 + 1);
    EXPECT_EQ(log0->numParameterSets, sets0);
    p.setParameter(1, 0.4f);
    EXPECT_FLOAT_EQ(log1->parameters[505], 0.4f) << "after the switch they reach it at once";
}

TEST_F(SwitchTest, WithoutEngineTheOutputIsCleared)
{
    auto& p = makeRunningPlayer();
    juce::AudioSampleBuffer out(2, kBlock);
    juce::MidiBuffer none;
    process(p, out, false, none);
    EXPECT_FLOAT_EQ(out.getMagnitude(0, kBlock), kOutgoingLevel);

    ScopedTestEnvironment missing; // no installation: no engine at all
    Tonedeck bare;
    testing::internal::CaptureStdout();
    // Preparing also runs the initialisation, which finds no engine in this environment. The
    // player is then ready for blocks but has nothing to render them with.
    bare.prepareToPlay(44100.0, kBlock);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(bare.getCurrentProxy(), nullptr);
    out.applyGain(0.0f);
    // The buffer starts with a loud signal, so the silence checked below must have been written by
    // the player and was not there already.
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill(out.getWritePointer(c), 0.9f, kBlock);
    process(bare, out, false, none);
    EXPECT_FLOAT_EQ(out.getMagnitude(0, kBlock), 0.0f);
}

TEST_F(SwitchTest, BlocksBeforeTheInitialisationAreSilentAndDoNotStartIt)
{
    auto& p = makePlayer();
    juce::AudioSampleBuffer out(2, kBlock);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill(out.getWritePointer(c), 0.9f, kBlock);
    juce::MidiBuffer none;
    process(p, out, false, none);
    EXPECT_FLOAT_EQ(out.getMagnitude(0, kBlock), 0.0f);
    // Starting the initialisation from a block would mean loading engines on the audio thread, so
    // a block only clears its output and leaves that to prepareToPlay or createEditor.
    EXPECT_FALSE(p.isInitialisationStarted());
}

TEST_F(SwitchTest, TempoComesFromTheHostOrIsFixed)
{
    auto& p = makeRunningPlayer();
    RecordingHost host;
    p.setCallbacks(&host);
    juce::AudioSampleBuffer out(2, kBlock);
    juce::MidiBuffer none;

    host.givesPosition = true;
    host.position.bpm = 133.0;
    host.position.isPlaying = true;
    process(p, out, false, none);
    EXPECT_DOUBLE_EQ(p.getPlayPosition().bpm, 133.0);
    EXPECT_TRUE(p.getPlayPosition().isPlaying);
    // The engine side reads its tempo from EngineHost and not from the player, so each block has
    // to pass the host's position on to it.
    EXPECT_DOUBLE_EQ(EngineHost::getTempo(), 133.0);
    const auto* record = reinterpret_cast<const VstTimeInfo*>(
        EngineHost::hostCallback(nullptr, audioMasterGetTime, 0, 0, nullptr, 0.0f));
    ASSERT_NE(record, nullptr);
    EXPECT_DOUBLE_EQ(record->tempo, 133.0);
    // The flags are compared for equality: tempo is the one field declared valid. Although the
    // host says it is playing, the record makes no claim about transport.
    EXPECT_EQ(record->flags, kVstTempoValid);

    host.givesPosition = false;
    // When the host stops giving a position, the block goes back to the fixed values instead of
    // keeping the last 133, and the playing state is reset as well.
    process(p, out, false, none);
    EXPECT_DOUBLE_EQ(p.getPlayPosition().bpm, 120.0) << "no host position: 120 in 4/4";
    EXPECT_EQ(p.getPlayPosition().timeSigNumerator, 4);
    EXPECT_FALSE(p.getPlayPosition().isPlaying);
    EXPECT_DOUBLE_EQ(EngineHost::getTempo(), 120.0);
    p.setCallbacks(nullptr);
}

// ---- The switch when no audio blocks come -----------------------------------------------

TEST_F(SwitchTest, WithoutAudioTheSwitchCompletesAtOnce)
{
    auto& p = makeInitialisedPlayer(); // never prepared: no audio
    auto* outgoingLog = logOf(p, 0);
    auto* incomingLog = logOf(p, 1);
    ASSERT_NE(outgoingLog, nullptr);
    ASSERT_NE(incomingLog, nullptr);
    // The count is taken so that the events of the switch can be separated from what the engine
    // heard while the player was set up.
    const int events0 = outgoingLog->numEvents;

    ASSERT_TRUE(p.switchToEngine(1));
    EXPECT_FALSE(p.isSwitchArmed());
    EXPECT_FALSE(p.isSwitchPending());
    EXPECT_EQ(p.getCurrentProxy(), p.getProxy(1));
    const auto heard = eventsSince(*outgoingLog, events0);
    ASSERT_EQ(heard.size(), 1u + 16u)
        << "the outgoing engine still hears all notes off, then all sound off";
    EXPECT_EQ(heard[0].bytes[0], 0xB0);
    EXPECT_EQ(heard[0].bytes[1], 0x7B);
    // No block is being rendered, so the all notes off has no last sample to sit on and goes out
    // at offset 0.
    EXPECT_EQ(heard[0].deltaFrames, 0);
    EXPECT_EQ(heard[1].bytes[1], 120);
    // Entry 0 is the all notes off and entries 1 to 16 are the channels, so the last one carries
    // 0xB0 | 15 = 0xBF.
    EXPECT_EQ(heard[16].bytes[0], 0xBF);

    p.setParameter(1, 0.4f);
    EXPECT_FLOAT_EQ(incomingLog->parameters[505], 0.4f) << "parameter changes are not dropped";
}

TEST_F(SwitchTest, AStalledAudioDeviceLetsTheMessageThreadComplete)
{
    auto& p = makeRunningPlayer();
    ASSERT_TRUE(p.switchToEngine(1));
    ASSERT_TRUE(p.isSwitchArmed());
    // No block came since the switch was armed: the check completes it.
    p.checkStalledSwitch();
    EXPECT_FALSE(p.isSwitchArmed());
    EXPECT_FALSE(p.isSwitchPending());
    EXPECT_EQ(p.getCurrentProxy(), p.getProxy(1));
    // Makes sure that the index numEvents - 17 below is not negative. The last seventeen events
    // are the all notes off followed by sixteen all sound off, the same sequence an audio-driven
    // switch sends.
    ASSERT_GT(log0->numEvents, 16);
    EXPECT_EQ(log0->events[log0->numEvents - 17].bytes[1], 0x7B);
    EXPECT_EQ(log0->events[log0->numEvents - 1].bytes[1], 120);
}

TEST_F(SwitchTest, LongHostBlocksAreGivenTimeBeforeTheSwitchCountsAsStalled)
{
    auto& p = makeRunningPlayer();
    constexpr int kLongBlock = 8192; // 186 ms at 44.1 kHz: four blocks cover 8 checks
    // Preparing again with a larger block raises the number of checks allowed without a block.
    // With the short block of the test above, a single check was enough.
    p.prepareToPlay(44100.0, kLongBlock);
    juce::AudioSampleBuffer out(2, kLongBlock);
    juce::MidiBuffer none;
    process(p, out, false, none);

    ASSERT_TRUE(p.switchToEngine(1));
    // Seven checks must leave the switch alone and the eighth completes it. Giving up earlier
    // would cut off the fade of a device that is merely slow to ask for its next block.
    for (int check = 1; check < 8; ++check)
    {
        p.checkStalledSwitch();
        ASSERT_TRUE(p.isSwitchArmed()) << "check " << check;
    }
    p.checkStalledSwitch();
    EXPECT_FALSE(p.isSwitchArmed()) << "eight checks without a block: stalled";
    EXPECT_EQ(p.getCurrentProxy(), p.getProxy(1));

    // A block in between starts the count again.
    ASSERT_TRUE(p.switchToEngine(0));
    for (int check = 1; check < 8; ++check)
        p.checkStalledSwitch();
    process(p, out, false, none); // the fade-out block
    // Fourteen checks have passed by the end of this loop, but no more than seven in a row without
    // a block, so the switch is left to the audio side.
    for (int check = 1; check < 8; ++check)
        p.checkStalledSwitch();
    EXPECT_TRUE(p.isSwitchArmed());
    process(p, out, false, none); // the fade-in block
    EXPECT_FALSE(p.isSwitchArmed());
    EXPECT_EQ(p.getCurrentProxy(), p.getProxy(0));
}

TEST_F(SwitchTest, TheStallCheckRunsByItself)
{
    auto& p = makeRunningPlayer();
    ASSERT_TRUE(p.switchToEngine(1));
    // Neither a block nor a direct call to checkStalledSwitch happens here. Running the message
    // loop is enough, so a switch cannot stay armed for good when the device has stopped.
    ASSERT_TRUE(pumpUntil([&] { return !p.isSwitchArmed(); }));
    EXPECT_EQ(p.getCurrentProxy(), p.getProxy(1));
    EXPECT_FALSE(p.isSwitchPending());
}

TEST_F(SwitchTest, RunningAudioKeepsTheTwoBlockFade)
{
    auto& p = makeRunningPlayer();
    ASSERT_TRUE(p.switchToEngine(1));
    juce::AudioSampleBuffer out(2, kBlock);
    juce::MidiBuffer none;
    process(p, out, false, none); // the fade-out block
    p.checkStalledSwitch();
    EXPECT_TRUE(p.isSwitchArmed()) << "a block came: the audio thread finishes the switch";
    process(p, out, false, none);
    EXPECT_FALSE(p.isSwitchArmed());
    // At sample 50 the fade-in gives 0.5 * 0.5 = 0.25. Had the check completed the switch between
    // the two blocks, this one would be at a flat 0.5.
    EXPECT_NEAR(out.getSample(0, 50), kIncomingLevel * 0.5f, kTolerance) << "faded in";
}

TEST_F(SwitchTest, ReleasingResourcesCompletesASwitchUnderWay)
{
    auto& p = makeRunningPlayer();
    ASSERT_TRUE(p.switchToEngine(1));
    testing::internal::CaptureStdout();
    p.releaseResources();
    // The text is compared in full, so a further line printed while the switch is being completed
    // would fail the test.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "releaseResources\n");
    EXPECT_FALSE(p.isSwitchArmed());
    EXPECT_EQ(p.getCurrentProxy(), p.getProxy(1));
    EXPECT_FALSE(p.isProcessingAudio());
    // Unprepared now, so the next switch completes at once.
    ASSERT_TRUE(p.switchToEngine(2));
    EXPECT_EQ(p.getCurrentProxy(), p.getProxy(2));
}

TEST_F(SwitchTest, SwitchesWhileAnAudioThreadRunsEndOnTheLastSelection)
{
    auto& p = makeRunningPlayer();
    std::atomic<bool> running{true};
    std::thread audio(
        [&]
        {
            // These blocks are shorter than the size the player was prepared with, which a host is
            // allowed to do. It also makes more block boundaries fall between the steps of a
            // selection.
            juce::AudioSampleBuffer out(2, 64);
            juce::MidiBuffer none;
            while (running.load())
            {
                process(p, out, false, none);
                std::this_thread::yield();
            }
        });

    for (int i = 0; i < 40; ++i)
    {
        // The preset alternates and the engine rotates, so two selections in a row are never the
        // same one and a null result is not expected. A new selection may begin while the switch
        // of the one before is still under way.
        auto* proxy = p.beginPresetSelection(fakePreset(i % 2), i % 3, PresetLocation{});
        ASSERT_NE(proxy, nullptr) << i;
        p.finishPresetSelection(fakePreset(i % 2), proxy);
    }
    // The result is kept in a variable and checked after the join, so that a timeout still stops
    // the thread before the test reports it.
    const bool settled = pumpUntil([&] { return !p.isSwitchPending(); });
    // The flag has to be cleared before the join, or the audio loop would never end and the join
    // would wait forever.
    running = false;
    audio.join();
    EXPECT_TRUE(settled);
    EXPECT_FALSE(p.isSwitchArmed());
    // The last round has i = 39, and 39 % 3 = 0, so engine 0 must be current however many of the
    // earlier switches were overtaken.
    EXPECT_EQ(p.getCurrentProxy(), p.getProxy(39 % 3));
    EXPECT_EQ(p.getOutgoingProxy(), nullptr);
    EXPECT_EQ(p.getIncomingProxy(), nullptr);
}

TEST_F(SwitchTest, APresetsStoredPerformanceSettingsReachItsOwnEngineWithoutAnyWindow)
{
    auto& p = makeRunningPlayer();
    juce::XmlElement element("Preset");
    auto* id = element.createNewChildElement("PresetId");
    id->setAttribute("ids", "U-perf");
    struct Attribute
    {
        const char* key;
        const char* value;
    };
    // Each attribute goes into an element of its own, and the first names the instrument the
    // preset belongs to. That name is what leads the selection to engine 1 below.
    for (const Attribute a : {Attribute{"instrument_name", "HL-70"}, Attribute{"preset_range", "7"},
                              Attribute{"preset_polyphony", "3"}, Attribute{"preset_sync", "-1"}})
        element.createNewChildElement("PresetAttributes")->setAttribute(a.key, a.value);
    auto* preset = p.getPresetManager()->addPreset(new CVPreset(element, true), false);
    // The preset has no attribute for type 4, so a value is planted there. Resetting the settings
    // that are not stored would wipe out the 11.
    log1->perfValues[4] = 11;

    // No block is processed after this call, so the settings must arrive during the selection
    // itself and cannot depend on the switch being played through.
    p.selectPreset(preset);
    EXPECT_EQ(log1->perfValues[1], 7) << "range";
    EXPECT_EQ(log1->perfValues[3], 3) << "polyphony";
    EXPECT_EQ(log1->perfValues[5], -1) << "sync";
    EXPECT_EQ(log1->perfValues[4], 11) << "a setting the preset does not store stays";
    for (int type = 1; type <= 5; ++type)
        EXPECT_EQ(log0->perfValues[type], 0) << "the outgoing engine keeps its own, type " << type;
}
