#include "tests/engines/solvane/synth/SolvCoreFixture.h"

#include "tests/support/AudioAnalysis.h"

#include <cmath>
#include <vector>

namespace solvane_test
{

namespace
{
struct ArpSettings
{
    int on = 1;
    int hold = 0;
    int mode = 0;
    int octaves = 1;
    int repeats = 1;
    int sync = 0;
    float tempo = 120.0f;
    float division = 1.0f;
    float timeMs = 125.0f;
};

// Every voice: oscillator 1's triangle (a clean fundamental to measure) at full mixer gain, the
// filter open, the loudness contour at full sustain with a short release, amplifier level 1.
void trianglePatch(solvane::solvCore& core, solvane::SolvCommandRecord& record)
{
    for (int v = 0; v < solvane::solvCore::kVoices; ++v)
    {
        record.voice = v;
        record.waveShape = 0.5f;
        record.waveSaw = 0;
        record.wavePulse = 0;
        record.waveTriangle = 1;
        record.waveSawTriangle = 0;
        record.enable = 0;
        core.command(16, record);
        record.selector = 0;
        record.amount = 1.0f;
        core.command(87, record);
        record.cutoff = 20000.0f;
        record.emphasis = 0.0f;
        core.command(3, record);
        record.amount = 2.0f;
        core.command(39, record);
        record.selector = 1;
        record.contourAttack = 1.0f;
        record.contourDecay = 100.0f;
        record.contourRelease = 0.0f; // the short release: a step's note is gone within 10 ms
        record.contourSustain = 1.0f;
        core.command(55, record);
    }
}

double hzOf(int note)
{
    return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}
} // namespace

class SolvArpeggiatorTest : public SolvCoreTest
{
protected:
    void arp(const ArpSettings& a)
    {
        record.arpOn = a.on;
        record.arpHold = a.hold;
        record.arpMode = a.mode;
        record.arpOctaves = a.octaves;
        record.arpRepeats = a.repeats;
        record.tempoSync = a.sync;
        record.tempoBpm = a.tempo;
        record.division = a.division;
        record.timeMs = a.timeMs;
        core->command(96, record);
    }
    // Renders block by block until `count` more arpeggiator notes have started (at most
    // `limit` blocks); returns the notes and keeps the block of each step.
    std::vector<int> play(int count, int limit = 20000)
    {
        std::vector<int> notes;
        for (int b = 0; b < limit && static_cast<int>(notes.size()) < count; ++b)
        {
            const int before = core->arpeggiatorSteps();
            renderBlocks(1);
            ++blocksRendered;
            if (core->arpeggiatorSteps() != before)
            {
                notes.push_back(core->arpeggiatorLastNote());
                stepBlocks.push_back(blocksRendered);
            }
        }
        return notes;
    }
    std::vector<int> stepBlocks;
    int blocksRendered = 0;
};

TEST_F(SolvArpeggiatorTest, PeriodFollowsTheTempoDivisionOrTheTime)
{
    const struct
    {
        int sync;
        float tempo;
        float division;
        float timeMs;
        float expected;
    } cases[] = {{1, 120.0f, 4.0f, 9.0f, 125.0f},  {1, 120.0f, -2.0f, 9.0f, 1000.0f},
                 {1, 0.0f, 1.0f, 9.0f, 500.0f},    {0, 0.0f, 1.0f, 250.0f, 250.0f},
                 {1, 60.0f, 2.0f, 9.0f, 500.0f},   {0, 120.0f, 1.0f, -5.0f, 44.0f / 44.1f},
                 {1, 120.0f, 0.0f, 9.0f, 60000.0f}};
    for (const auto& c : cases)
    {
        ArpSettings a;
        a.sync = c.sync;
        a.tempo = c.tempo;
        a.division = c.division;
        a.timeMs = c.timeMs;
        arp(a);
        EXPECT_NEAR(core->arpeggiatorPeriodMs(), c.expected, 1e-3f) << c.division;
        if (c.sync != 0 && c.tempo == 0.0f)
        {
            EXPECT_FLOAT_EQ(record.tempoBpm, 120.0f); // also in the record
        }
    }
}

TEST_F(SolvArpeggiatorTest, OrdersOfTheModes)
{
    const struct
    {
        int mode;
        int octaves;
        std::vector<int> keys;
        std::vector<int> expected;
    } cases[] = {
        {2, 1, {60, 62, 64, 65}, {60, 62, 64, 65, 64, 62, 60, 62, 64}}, // 0 1 2 3 2 1 0 1 2
        {2, 1, {64, 60}, {60, 64, 60, 64, 60}},                         // 0 1 0 1
        {0, 2, {64, 60}, {60, 64, 72, 76, 60, 64, 72}},                 // then an octave up
        {0, 1, {62, 60, 64}, {60, 62, 64, 60, 62}},
        {1, 1, {60, 62, 64}, {64, 62, 60, 64, 62}},
        {4, 1, {64, 60, 62}, {64, 60, 62, 64, 60}}, // as played
    };
    for (const auto& c : cases)
    {
        prepareAt(44100.0f);
        ArpSettings a;
        a.mode = c.mode;
        a.octaves = c.octaves;
        arp(a);
        for (int key : c.keys)
            noteOn(key);
        EXPECT_EQ(play(static_cast<int>(c.expected.size())), c.expected) << "mode " << c.mode;
    }
}

TEST_F(SolvArpeggiatorTest, RandomModeDrawsHeldNotesOnly)
{
    ArpSettings a;
    a.mode = 3;
    a.octaves = 2;
    a.repeats = 2;
    arp(a);
    for (int key : {60, 67, 70})
        noteOn(key);
    const std::vector<int> notes = play(60);
    ASSERT_EQ(notes.size(), 60u);
    for (int n : notes)
        EXPECT_TRUE(n == 60 || n == 67 || n == 70 || n == 72 || n == 79 || n == 82) << n;
}

TEST_F(SolvArpeggiatorTest, HoldKeepsThePatternAfterRelease)
{
    for (int hold : {0, 1})
    {
        prepareAt(44100.0f);
        stepBlocks.clear();
        blocksRendered = 0;
        ArpSettings a;
        a.hold = hold;
        arp(a);
        noteOn(60);
        noteOn(64);
        ASSERT_EQ(play(3), (std::vector<int>{60, 64, 60}));
        noteOff(60);
        noteOff(64);
        const std::vector<int> after = play(4, 2000);
        if (hold == 1)
        {
            EXPECT_EQ(after, (std::vector<int>{64, 60, 64, 60}));
            EXPECT_EQ(core->arpeggiatorCount(), 2);
        }
        else
        {
            // The released notes leave at the next step and nothing more plays.
            EXPECT_TRUE(after.empty());
            EXPECT_EQ(core->arpeggiatorCount(), 0);
            for (int v = 0; v < solvane::solvCore::kVoices; ++v)
                EXPECT_LE(core->voiceNote(v), 0) << v;
        }
    }
}

TEST_F(SolvArpeggiatorTest, HoldUntilANewChordReplacesTheLatchedNotes)
{
    ArpSettings a;
    a.hold = 2;
    arp(a);
    noteOn(60);
    noteOn(64);
    ASSERT_EQ(play(2), (std::vector<int>{60, 64}));
    noteOff(60);
    noteOff(64);
    EXPECT_EQ(play(2), (std::vector<int>{60, 64})); // latched
    renderBlocks(300);                              // more than 200 ms with no key down
    noteOn(67);
    noteOn(70);
    EXPECT_EQ(play(3), (std::vector<int>{67, 70, 67}));
    EXPECT_EQ(core->arpeggiatorCount(), 2);
}

TEST_F(SolvArpeggiatorTest, StepsFallOnBlocksAndTheRemainderCarriesOver)
{
    ArpSettings a;
    a.timeMs = 125.0f;
    arp(a);
    noteOn(60);
    noteOn(67);
    const std::vector<int> notes = play(12);
    ASSERT_EQ(notes.size(), 12u);
    // The first step comes in the very block that takes the notes.
    EXPECT_EQ(stepBlocks[0], 1);
    int shorter = 0;
    int longer = 0;
    for (size_t i = 1; i < stepBlocks.size(); ++i)
    {
        const int interval = stepBlocks[i] - stepBlocks[i - 1];
        EXPECT_TRUE(interval == 125 || interval == 126) << interval;
        shorter += interval == 125 ? 1 : 0;
        longer += interval == 126 ? 1 : 0;
    }
    EXPECT_GT(shorter, 0);
    EXPECT_GT(longer, 0);

    // All notes off restarts: the next chord starts at once from its lowest note.
    noteOff(-1);
    renderBlocks(300);
    blocksRendered = 0;
    stepBlocks.clear();
    noteOn(65);
    noteOn(62);
    EXPECT_EQ(play(2), (std::vector<int>{62, 65}));
    EXPECT_EQ(stepBlocks[0], 1);
}

TEST_F(SolvArpeggiatorTest, SwitchingEmptiesTheListsAndReleasesTheVoices)
{
    ArpSettings a;
    arp(a);
    noteOn(60);
    noteOn(72);
    play(2);
    EXPECT_EQ(core->arpeggiatorCount(), 2);
    a.on = 0;
    arp(a);
    EXPECT_EQ(core->arpeggiatorSwitch(), 0);
    EXPECT_EQ(core->arpeggiatorCount(), 0);
    EXPECT_EQ(core->arpeggiatorSorted(0), -1);
    for (int v = 0; v < solvane::solvCore::kVoices; ++v)
        EXPECT_LE(core->voiceNote(v), 0) << v;
    // Off: keys play through voice assignment again.
    noteOn(64);
    renderBlocks(2);
    bool found = false;
    for (int v = 0; v < solvane::solvCore::kVoices; ++v)
        found = found || core->voiceNote(v) == 64;
    EXPECT_TRUE(found);
    // Octaves above the note range stay at its top.
    a.on = 1;
    a.octaves = 3;
    arp(a);
    noteOn(120);
    const std::vector<int> notes = play(3);
    EXPECT_EQ(notes, (std::vector<int>{120, 127, 127}));
}

// One held key over two octaves keeps alternating between the key and its octave for as long
// as it is held, whatever voice each step lands on, and every step sounds in tune.
TEST_F(SolvArpeggiatorTest, OneHeldKeyAlternatesOverItsOctavesInTune)
{
    // Rotating assignment (each step takes the next voice) and a fixed-slot mode.
    for (int voiceMode : {1, 3})
    {
        prepareAt(44100.0f);
        stepBlocks.clear();
        blocksRendered = 0;
        setVoices(16, voiceMode);
        trianglePatch(*core, record);
        ArpSettings a;
        a.mode = 0;
        a.octaves = 2;
        a.timeMs = 125.0f;
        arp(a);
        noteOn(60);
        // 1.5 s worth of steps: at least one trip round all sixteen voices of the rotation.
        for (int step = 0; step < 24; ++step)
        {
            const size_t from = left.size();
            const std::vector<int> n = play(1);
            ASSERT_EQ(n.size(), 1u) << "step " << step;
            const int expected = step % 2 == 0 ? 60 : 72;
            EXPECT_EQ(n[0], expected) << "voice mode " << voiceMode << ", step " << step;
            // The sound of the previous step: skip its first 20 ms (the attack and the
            // release of the step before), measure the rest up to this step.
            if (step == 0)
                continue;
            const size_t skip = 882;
            ASSERT_GT(left.size(), from + skip + 2048);
            const int previous = step % 2 == 0 ? 72 : 60;
            const double hz = audio_analysis::estimatePitchHz(
                left.data() + from + skip, left.size() - from - skip - 44, 44100.0, 100.0, 2000.0);
            EXPECT_LT(std::fabs(audio_analysis::centsBetween(hz, hzOf(previous))), 3.0)
                << "voice mode " << voiceMode << ", step " << step << ": " << hz;
        }
    }
}

// With three held keys the mode setting decides the order, and a change of mode takes effect
// at the next step.
TEST_F(SolvArpeggiatorTest, TheModeSettingChangesTheOrderOfThreeKeys)
{
    const struct
    {
        int mode;
        std::vector<int> expected;
    } cases[] = {
        {0, {60, 64, 67, 72, 76, 79, 60, 64}},
        {1, {79, 76, 72, 67, 64, 60, 79, 76}},
        {2, {60, 64, 67, 64, 72, 76, 79, 76}},
        {4, {67, 60, 64, 79, 72, 76, 67, 60}},
    };
    for (const auto& c : cases)
    {
        prepareAt(44100.0f);
        ArpSettings a;
        a.mode = c.mode;
        a.octaves = 2;
        arp(a);
        for (int key : {67, 60, 64})
            noteOn(key);
        EXPECT_EQ(play(static_cast<int>(c.expected.size())), c.expected) << "mode " << c.mode;
    }
    // Up, then down from the next step on.
    prepareAt(44100.0f);
    ArpSettings a;
    a.octaves = 1;
    arp(a);
    for (int key : {60, 64, 67})
        noteOn(key);
    ASSERT_EQ(play(2), (std::vector<int>{60, 64}));
    a.mode = 1;
    arp(a);
    EXPECT_EQ(play(3), (std::vector<int>{60, 67, 64}));
}

} // namespace solvane_test
