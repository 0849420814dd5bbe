/*
 * Tests how struck and lifted keys are shared out among the voice slots in each voice mode, how a
 * glide runs between notes, and when a voice falls idle. The helpers play and lift render one
 * block after each key, so events reach the core one at a time; calling noteOn directly puts
 * several keys in the same block. The outcome is read from each slot's note, gate and contour. The
 * second argument of setVoices chooses the mode, and with it which slot a key gets.
 */
#include "tests/engines/solvane/synth/SolvCoreFixture.h"

namespace solvane_test
{

using solvane::solvContour;
using solvane::solvCore;

class SolvVoiceAssignmentTest : public SolvCoreTest
{
protected:
    void SetUp() override
    {
        SolvCoreTest::SetUp();
        // A slow attack, so that a retrigger is visible as a new attack stage.
        setContour(1, 200.0f, 300.0f, 1.0f, 0.7f);
    }
    void play(int note)
    {
        noteOn(note);
        renderBlocks(1);
    }
    void lift(int note)
    {
        noteOff(note);
        renderBlocks(1);
    }
    // The contour set up with selector 1 is read back here as contour 2.
    int stage(int slot) const { return core->contour(2).stage(slot); }
    // Four voices rotating, a 100 ms glide, and the chord 48 and 60 struck.
    void glideChord()
    {
        setVoices(4, 1);
        record.glideTime = 100.0f;
        record.kind = 1;
        core->command(52, record);
        // No block is rendered between the two keys, so the second glides from a note struck in
        // the same block.
        noteOn(48);
        noteOn(60);
    }
};

constexpr int A = 57, B = 59, C = 60;

TEST_F(SolvVoiceAssignmentTest, FirstFreeTakesOverTheHighestSlotAndGivesItBack)
{
    setVoices(2, 3);
    play(A);
    play(B);
    EXPECT_EQ(core->voiceNote(0), A);
    EXPECT_EQ(core->voiceNote(1), B);
    renderBlocks(10);
    const double peakBefore = core->contour(2).peak(1);
    play(C);
    EXPECT_EQ(core->voiceNote(1), C);
    EXPECT_EQ(stage(1), solvContour::kAttack); // attacks again from its level
    // The peak of slot 1 grows with a new attack, so it serves as a sign of a retrigger here and,
    // by staying equal, of its absence after the lift.
    EXPECT_GT(core->contour(2).peak(1), peakBefore);
    renderBlocks(10);
    const double peakAfterC = core->contour(2).peak(1);
    lift(C);
    EXPECT_EQ(core->voiceNote(1), B);
    // B was held all along, so the slot returns to it with the gate still open.
    EXPECT_EQ(core->gateOf(1).held, 1);
    EXPECT_EQ(core->contour(2).peak(1), peakAfterC); // no new attack
    EXPECT_NE(stage(1), solvContour::kReleased);
}

TEST_F(SolvVoiceAssignmentTest, RotateStartsAfterTheLastSlot)
{
    setVoices(2, 1);
    play(A);
    // With two slots the turns go 1, 0, 1: A starts in slot 1, B wraps to 0 and C takes slot 1
    // from A.
    EXPECT_EQ(core->voiceNote(1), A);
    play(B);
    EXPECT_EQ(core->voiceNote(0), B);
    play(C);
    EXPECT_EQ(core->voiceNote(1), C);
    lift(C);
    // A is still held and gets its slot back when C is lifted.
    EXPECT_EQ(core->voiceNote(1), A);
}

TEST_F(SolvVoiceAssignmentTest, RandomHoldsAKeyWithoutASlotUntilOneFrees)
{
    setVoices(2, 0);
    play(62);
    play(64);
    play(A); // every slot busy: held, sounding nowhere
    play(B);
    EXPECT_EQ(core->heldNoteCount(), 4);
    for (int v = 0; v < 2; ++v)
    {
        EXPECT_NE(core->voiceNote(v), A);
        EXPECT_NE(core->voiceNote(v), B);
    }
    // The mode places keys at random, so the slot has to be looked up before the key is lifted.
    const int slotOf64 = core->voiceNote(0) == 64 ? 0 : 1;
    lift(64);
    // 57 and 59 are both waiting, and 57 wins.
    EXPECT_EQ(core->voiceNote(slotOf64), A); // the lowest waiting key
}

TEST_F(SolvVoiceAssignmentTest, UnisonPrioritiesPickTheRightNote)
{
    struct Case
    {
        int mode;
        int sounding;  // after pressing 48 then 52
        int afterLift; // after lifting the first of them that sounds
    };
    // Mode 4 sounds the lower key. Modes 5 and 6 sound 52, which is both the higher and the later
    // key.
    const Case cases[] = {{4, 48, 52}, {5, 52, 48}, {6, 52, 48}};
    for (const Case& c : cases)
    {
        prepareAt(44100.0f);
        setContour(1, 200.0f, 300.0f, 1.0f, 0.7f);
        setVoices(1, c.mode);
        play(48);
        play(52);
        EXPECT_EQ(core->voiceNote(0), c.sounding) << "mode " << c.mode;
        lift(c.sounding);
        EXPECT_EQ(core->voiceNote(0), c.afterLift) << "mode " << c.mode;
        EXPECT_EQ(core->gateOf(0).held, 1) << "mode " << c.mode;
        lift(c.afterLift);
        // After the last key is lifted the slot keeps its note as a negative number: -52 in mode
        // 4, -48 in the others.
        EXPECT_EQ(core->voiceNote(0), -c.afterLift) << "mode " << c.mode;
    }
}

TEST_F(SolvVoiceAssignmentTest, UnisonFirstKeyAlwaysSoundsAndFillsEverySlot)
{
    setVoices(4, 4);
    play(127);
    for (int v = 0; v < 4; ++v)
        EXPECT_EQ(core->voiceNote(v), 127);
    // A slot outside the voice count has never played and still reads its starting value, -72.
    EXPECT_EQ(core->voiceNote(4), -72);
}

TEST_F(SolvVoiceAssignmentTest, AHeldKeyStruckAgainRetriggersItsSlot)
{
    setVoices(4, 3);
    play(A);
    renderBlocks(10);
    noteOn(A);
    renderBlocks(1);
    EXPECT_EQ(core->heldNoteCount(), 1);
    // The repeated key must not take a second slot, which would read 57 here.
    EXPECT_EQ(core->voiceNote(1), -72);
    EXPECT_EQ(stage(0), solvContour::kAttack);
}

TEST_F(SolvVoiceAssignmentTest, AChordGlidesFromItsFirstNote)
{
    glideChord();
    renderBlocks(1);
    // Slot 1 took 48 (the reference itself), slot 2 60, gliding up from 48.
    EXPECT_EQ(core->voiceNote(2), 60);
    EXPECT_GT(core->glideNote(2), 48.0f);
    EXPECT_LT(core->glideNote(2), 60.0f);
    EXPECT_LT(core->voiceFrequency(2), 262.0f);
}

// A glide lasts as long at every rate: it moves once a block, and a block is a fixed number of
// samples.
TEST_F(SolvVoiceAssignmentTest, AGlideLastsAsLongAtEveryRate)
{
    const auto glidedAfter = [this](float rate, double seconds)
    {
        prepareAt(rate);
        glideChord();
        // The time is converted to samples: 0.02 s is 882 at 44100 Hz but 441 at 22050 Hz, so the
        // glide has fewer blocks in which to cover the same distance.
        render(static_cast<int>(rate * seconds));
        return core->glideNote(2);
    };
    const float reference = glidedAfter(44100.0f, 0.02);
    // The reference must lie well between 48 and 60. A glide that had not begun or had already
    // ended would match at every rate and prove nothing.
    ASSERT_GT(reference, 49.0f);
    ASSERT_LT(reference, 59.0f);
    for (const float rate : {22050.0f, 48000.0f, 96000.0f, 192000.0f})
        EXPECT_NEAR(glidedAfter(rate, 0.02), reference, 0.4f) << rate;
}

TEST_F(SolvVoiceAssignmentTest, AnEndedVoiceTurnsIdle)
{
    setContour(1, 1.0f, 10.0f, 1.0f, 0.5f);
    play(A);
    EXPECT_EQ(core->voiceState(0), solvCore::kVoiceSounding);
    lift(A);
    // The contour needs time to run out after the lift; only then is the voice idle and its
    // velocity cleared.
    renderBlocks(200);
    EXPECT_EQ(core->voiceState(0), solvCore::kVoiceIdle);
    EXPECT_EQ(core->voiceVelocity(0), 0.0f);
}

} // namespace solvane_test

namespace solvane_test
{

TEST_F(SolvVoiceAssignmentTest, VoiceCountIsAtLeastOneAndReleasesEverything)
{
    play(A);
    for (int count : {0, -4})
    {
        record.voiceCount = count;
        core->command(21, record);
        EXPECT_EQ(core->getVoiceCount(), 1) << count;
    }
    // A was never lifted: changing the voice count alone released it.
    EXPECT_EQ(core->gateOf(0).held, 0);
    play(B);
    EXPECT_EQ(core->voiceNote(0), B);
    // The upper end is clamped as well: 40 becomes 32.
    record.voiceCount = 40;
    core->command(21, record);
    EXPECT_EQ(core->getVoiceCount(), 32);
}

} // namespace solvane_test
