/*
 * Plays short key sequences into a synth and checks which voice ends up with which key. Events are
 * sent between blocks, and a test renders at least one block before it reads the outcome, either
 * from the group (notes, stamps, held count) or from the manager (gate state, last triggered
 * voice, per-sample signals). Each configuration builds a new synth, so no voice state leaks from
 * one to the next. It has to come first, because the other helpers go straight through the synth
 * pointer. The cases run from stealing and rotation over mono key priority, glide and the wrapping
 * key clock to bend smoothing.
 */
#include "tests/engines/dovrel/synth/DovrelTestSupport.h"

#include <gtest/gtest.h>

namespace dovrel
{

using namespace dovrel_test;

namespace
{
class DovrelVoiceAllocation : public ::testing::Test
{
protected:
    void configure(int mode, int voices, bool unisonOn = false, float rate = 44100.0f)
    {
        synth = makeSynth(rate);
        synth->setPlayModeValue(mode);
        synth->setVoiceCount(voices);
        synth->setPlayMode(unisonOn ? 1 : 0);
        // One block is rendered before a test looks at the group, so the voice list and mode are
        // read from a synth that has already run with these settings.
        block();
    }

    void block() { render(*synth, 32, 32); }
    DovrelVoiceManager& manager() { return synth->voicePool().manager(); }
    DovrelVoiceGroup& group() { return manager().group(0); }
    void on(int key) { synth->noteEvent(key, 100); }
    // A release is the same event with velocity 0.
    void off(int key) { synth->noteEvent(key, 0); }

    float keyTracking(int voice)
    {
        // Only the first sample of the latest block is read, so the value is current only after
        // block().
        return manager().getSignal(DovrelVoiceManager::kSignalKeyTrackA, voice)->data[0];
    }
    const float* gate(int voice)
    {
        // Points at kBlockSize samples, so a test can look for a drop inside the block and not
        // just at its start.
        return manager().getSignal(DovrelVoiceManager::kSignalGate, voice)->data;
    }
    // The expected signal is 0 at key 60 and moves by 1 per 48 semitones: key 72 gives 12 / 48 =
    // 0.25, key 57 gives -3 / 48.
    static float trackingOf(int key) { return static_cast<float>(key - 60) / 48.0f; }

    std::unique_ptr<DovrelSynth> synth;
};

TEST_F(DovrelVoiceAllocation, ModeOneStealsTheLastVoiceAndGivesItBack)
{
    configure(DovrelVoiceGroup::kModePolyFirst, 4);
    ASSERT_EQ(group().getVoiceCount(), 4);
    const int keys[5] = {60, 62, 64, 65, 67};
    for (int k : keys)
        on(k);
    block();
    for (int p = 0; p < 3; ++p)
        EXPECT_EQ(group().getNoteAt(p), keys[p]) << p;
    // Keys 60, 62 and 64 keep their voices; 65 held position 3 until 67 took it, though 65 is
    // still down. That makes 65 the key to return to below.
    EXPECT_EQ(group().getNoteAt(3), 67); // key 5 stole the voice at the last position
    EXPECT_FLOAT_EQ(keyTracking(3), trackingOf(67));
    block();
    ASSERT_EQ(manager().getGateState(3), 0);

    off(67);
    block();
    EXPECT_EQ(group().getNoteAt(3), 65); // the most recent held key that no voice plays
    EXPECT_FLOAT_EQ(keyTracking(3), trackingOf(65));
    EXPECT_EQ(manager().getGateState(3), 0); // no retrigger
    for (int i = 0; i < kBlockSize; ++i)
        EXPECT_EQ(gate(3)[i], 1.0f) << i; // the gate stays on
}

// The turn advances before it is used, so a new synth triggers voice 1 first and reaches voice 0
// only on the fourth note.
TEST_F(DovrelVoiceAllocation, ModeZeroRotatesAndSkipsSoundingVoices)
{
    configure(DovrelVoiceGroup::kModePolyRotate, 4);
    const int expected[] = {1, 2, 3, 0, 1};
    for (int v : expected)
    {
        on(60);
        block();
        EXPECT_EQ(manager().getLastTriggered(), v);
        off(60);
        block();
        block();
    }
    // Hold a note on voice 2 (next in turn), then the following notes skip it.
    on(61);
    block();
    ASSERT_EQ(manager().getLastTriggered(), 2);
    on(62);
    block();
    EXPECT_EQ(manager().getLastTriggered(), 3);
    off(62);
    block();
    block();
    on(63);
    block();
    EXPECT_EQ(manager().getLastTriggered(), 0);
    off(63);
    block();
    block();
    on(64);
    block();
    EXPECT_EQ(manager().getLastTriggered(), 1);
    off(64);
    block();
    block();
    // The turn stands at voice 2 again after voice 1, but key 61 is still down there, so the note
    // moves on to voice 3.
    on(65);
    block();
    EXPECT_EQ(manager().getLastTriggered(), 3); // voice 2 still holds key 61
}

TEST_F(DovrelVoiceAllocation, RetriggerDropsTheGateForOneSample)
{
    configure(DovrelVoiceGroup::kModePolyRotate, 1);
    on(60);
    block();
    block();
    ASSERT_EQ(gate(0)[0], 1.0f);
    on(64); // steals the sounding voice
    block();
    // Sample 0 still carries the old note's gate, sample 1 is the drop and sample 2 is up again. A
    // check of sample 0 alone would miss a retrigger, which is why the other tests look at index
    // 1.
    EXPECT_EQ(gate(0)[0], 1.0f);
    EXPECT_EQ(gate(0)[1], 0.0f);
    for (int i = 2; i < kBlockSize; ++i)
        EXPECT_EQ(gate(0)[i], 1.0f) << i;
    block();
    EXPECT_EQ(gate(0)[1], 1.0f); // the next block is whole again
}

TEST_F(DovrelVoiceAllocation, LastNotePriorityReturnsToTheHeldKey)
{
    configure(DovrelVoiceGroup::kModeLastNote, 8);
    // Eight voices were asked for, but without unison a last-note group lists just one.
    ASSERT_EQ(group().getVoiceCount(), 1); // mono
    on(60);
    block();
    block();
    on(64);
    block();
    EXPECT_FLOAT_EQ(keyTracking(0), trackingOf(64));
    block();
    off(64);
    block();
    EXPECT_FLOAT_EQ(keyTracking(0), trackingOf(60)); // back to C
    EXPECT_EQ(manager().getGateState(0), 0);         // without retrigger
    EXPECT_EQ(gate(0)[1], 1.0f);
    off(60);
    block();
    block();
    EXPECT_EQ(gate(0)[0], 0.0f);
}

TEST_F(DovrelVoiceAllocation, LowNotePriority)
{
    configure(DovrelVoiceGroup::kModeLowNote, 1);
    on(60);
    block();
    on(67); // G above C: does not sound
    block();
    EXPECT_FLOAT_EQ(keyTracking(0), trackingOf(60));
    on(57); // A below C: sounds
    block();
    EXPECT_FLOAT_EQ(keyTracking(0), trackingOf(57));
}

TEST_F(DovrelVoiceAllocation, HighNotePriority)
{
    configure(DovrelVoiceGroup::kModeHighNote, 1);
    on(60);
    block();
    on(55);
    block();
    EXPECT_FLOAT_EQ(keyTracking(0), trackingOf(60));
    on(64);
    block();
    EXPECT_FLOAT_EQ(keyTracking(0), trackingOf(64));
}

TEST_F(DovrelVoiceAllocation, LegatoChangesPitchWithoutAGateDrop)
{
    for (bool legato : {true, false})
    {
        // Configuring inside the loop gives the second pass a new synth, so the key held in the
        // first pass plays no part.
        configure(DovrelVoiceGroup::kModeLastNote, 1);
        group().setLegato(legato);
        on(60);
        block();
        block();
        on(62);
        block();
        EXPECT_FLOAT_EQ(keyTracking(0), trackingOf(62));
        EXPECT_EQ(gate(0)[1], legato ? 1.0f : 0.0f) << "legato " << legato;
    }
}

TEST_F(DovrelVoiceAllocation, GlideOnlyWhileLegato)
{
    configure(DovrelVoiceGroup::kModeLastNote, 1);
    group().setLegato(true);
    group().setGlideMode(2);
    group().setGlideRate(2.0f); // semitones per block
    on(60);
    block();
    EXPECT_FLOAT_EQ(keyTracking(0), trackingOf(60)); // the phrase starts at its own pitch
    on(72);
    block();
    // The overlapping key 72 starts from 60 and has moved 2 of its 12 semitones after one block.
    EXPECT_FLOAT_EQ(keyTracking(0), (62.0f - 60.0f) / 48.0f); // one glide step
    // The glide needs six blocks in total; these ten run past its end, so an overshoot would show.
    for (int b = 0; b < 10; ++b)
        block();
    EXPECT_FLOAT_EQ(keyTracking(0), trackingOf(72)); // arrived, not beyond
}

// The glide's rate counts semitones per block of 44.1 kHz: at every rate an octave at two
// semitones per such block takes six of them, 4.4 ms, within one block of the rate.
TEST_F(DovrelVoiceAllocation, GlideLastsAsLongAtEveryRate)
{
    for (const float rate : {22050.0f, 44100.0f, 96000.0f, 192000.0f})
    {
        configure(DovrelVoiceGroup::kModeLastNote, 1, false, rate);
        group().setLegato(true);
        group().setGlideMode(2);
        group().setGlideRate(2.0f);
        on(60);
        block();
        on(72);
        int blocks = 0;
        // The exact comparison works because the glide lands on its target value. The cap of 100
        // ends the loop if it does not, and the time check then fails.
        for (; blocks < 100 && keyTracking(0) != trackingOf(72); ++blocks)
            block();
        // Six 32-sample blocks at 44.1 kHz last about 4.35 ms. At 96 kHz a block lasts a third of
        // a millisecond, so about 13 are needed.
        const double seconds = blocks * kBlockSize / static_cast<double>(rate);
        EXPECT_NEAR(seconds, 6.0 * kBlockSize / 44100.0, kBlockSize / static_cast<double>(rate))
            << rate << " Hz: " << blocks << " blocks";
    }
}

TEST_F(DovrelVoiceAllocation, KeyStampsKeepTheirOrderWhenTheClockWraps)
{
    configure(DovrelVoiceGroup::kModeLastNote, 1);
    on(30);
    on(31);
    block();
    // With keys 30 and 31 this makes 142 note-ons, more than the clock's limit checked below, so
    // stamps must be renumbered while both keys are held.
    for (int n = 0; n < 140; ++n)
    {
        on(50);
        off(50);
        block();
    }
    EXPECT_LE(group().getClock(), 129);
    EXPECT_LT(group().getKeyStamp(30), group().getKeyStamp(31));
    on(52);
    block();
    EXPECT_GT(group().getKeyStamp(52), group().getKeyStamp(31)); // the newest stays newest
    off(52);
    block();
    EXPECT_FLOAT_EQ(keyTracking(0), trackingOf(31)); // back to the most recent held key
}

TEST_F(DovrelVoiceAllocation, AllNotesOffClosesEveryGate)
{
    configure(DovrelVoiceGroup::kModePolyFirst, 4);
    for (int k : {60, 64, 67})
        on(k);
    block();
    block();
    synth->allNotesOff();
    block();
    // The loop includes voice 3, which had no key, so its gate must be closed as well.
    for (int v = 0; v < 4; ++v)
        EXPECT_EQ(gate(v)[0], 0.0f) << v;
    EXPECT_EQ(group().getHeldCount(), 0);
    // A key that is not held has the stamp -1.
    EXPECT_EQ(group().getKeyStamp(60), -1);
}

// Both events wait for the same block. Handled in reverse, the release would find no key and 60
// would stay held.
TEST_F(DovrelVoiceAllocation, OnAndOffInOneBlockAreHandledInOrder)
{
    configure(DovrelVoiceGroup::kModePolyFirst, 4);
    on(60);
    off(60);
    block();
    EXPECT_EQ(group().getHeldCount(), 0);
    EXPECT_EQ(manager().getGateRequest(0), 0);
}

TEST_F(DovrelVoiceAllocation, VoiceCountAndPlayModeBuildTheList)
{
    struct Case
    {
        int mode;
        bool unison;
        int voices;
        int listed;
        int groupMode;
    };
    // Mono modes list one voice unless unison is on, when they take all that were asked for.
    // Unison with a poly mode turns the group's mode into low-note priority, as in the last row.
    const Case cases[] = {
        {DovrelVoiceGroup::kModePolyFirst, false, 8, 8, DovrelVoiceGroup::kModePolyFirst},
        {DovrelVoiceGroup::kModePolyRotate, false, 32, 32, DovrelVoiceGroup::kModePolyRotate},
        {DovrelVoiceGroup::kModeLastNote, false, 8, 1, DovrelVoiceGroup::kModeLastNote},
        {DovrelVoiceGroup::kModeHighNote, true, 6, 6, DovrelVoiceGroup::kModeHighNote},
        {DovrelVoiceGroup::kModePolyFirst, true, 5, 5, DovrelVoiceGroup::kModeLowNote},
    };
    for (const Case& c : cases)
    {
        configure(c.mode, c.voices, c.unison);
        EXPECT_EQ(group().getVoiceCount(), c.listed) << c.mode << "/" << c.unison;
        EXPECT_EQ(group().getMode(), c.groupMode) << c.mode << "/" << c.unison;
    }
    // The first two choices are swapped against the mode values, choices 2 and 3 map to the next
    // higher number, and 9 gives 5 rather than 10.
    EXPECT_EQ(DovrelSynth::playModeFromChoice(0), 1);
    EXPECT_EQ(DovrelSynth::playModeFromChoice(1), 0);
    EXPECT_EQ(DovrelSynth::playModeFromChoice(2), 3);
    EXPECT_EQ(DovrelSynth::playModeFromChoice(3), 4);
    EXPECT_EQ(DovrelSynth::playModeFromChoice(9), 5);
}

TEST_F(DovrelVoiceAllocation, BendSmoothsTowardItsTarget)
{
    configure(DovrelVoiceGroup::kModePolyFirst, 1);
    synth->setPitchBend(1.0f); // target +1
    block();
    const float* bend = manager().getSignal(DovrelVoiceManager::kSignalBend, 0)->data;
    ASSERT_NE(bend, nullptr);
    EXPECT_GT(bend[31], bend[0]); // moves per sample
    EXPECT_LT(bend[31], 1.0f);
    // 2000 blocks are 64000 samples, about 1.5 s, which leaves the smoothing time to arrive.
    for (int b = 0; b < 2000; ++b)
        block();
    EXPECT_FLOAT_EQ(manager().getBend(), 1.0f); // snapped at the end
}
} // namespace
} // namespace dovrel
