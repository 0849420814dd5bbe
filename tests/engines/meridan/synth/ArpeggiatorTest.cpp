// The kernel's arpeggiator on its own (note collection, the step clock and the next-note
// choice), and through the kernel: the parts hear its notes and its hand-over requests.

#include "engines/meridan/synth/Arpeggiator.h"
#include "engines/meridan/synth/CommandWords.h"
#include "engines/meridan/synth/KernelContext.h"
#include "engines/meridan/synth/KernelMessages.h"
#include "engines/meridan/synth/Meridan6Kernel.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

using namespace meridan;

namespace
{
constexpr int kC = 60, kE = 64, kG = 67;

// Drives the arpeggiator without a kernel. The state is given the addresses of context and record,
// so a test can edit either one between steps and the next step sees it. For the same reason a
// fixture must not be copied: the copy's state would still point at the original's members.
struct ArpFixture
{
    explicit ArpFixture(int mode = ArpMode::up, int octaves = 0)
    {
        context.setSampleRate(44100.0);
        // The tempo matters only while sync is on; the free-running rate ignores it.
        context.tempo = 120.0f;
        record.values[ArpWord::upper] = 1;
        record.values[ArpWord::mode] = static_cast<int16_t>(mode);
        record.values[ArpWord::octaves] = static_cast<int16_t>(octaves);
        record.values[ArpWord::rate] = 16384; // 1225 steps per minute: 2160 samples
        resetArpeggiator(arp, &context, &record);
    }
    // The 9 and 8 are the MIDI status nibbles for note-on and note-off, and the 0 after them is
    // the part the key comes from.
    void on(int key, int velocity = 100) { collectArpeggiatorNote(arp, velocity, 9, 0, key); }
    void off(int key) { collectArpeggiatorNote(arp, 0, 8, 0, key); }
    // The keys of the next n note-ons, and the blocks each came at.
    std::vector<int> play(int n, std::vector<int>* blocks = nullptr)
    {
        std::vector<int> keys;
        // Both words are cleared before each step, and a note-on word of 0 means that nothing
        // started in that block. The cap ends the loop if the arpeggio falls silent, in which case
        // the list is shorter than n. Blocks are counted from 0 in each call.
        for (int b = 0; static_cast<int>(keys.size()) < n && b < 1000000; ++b)
        {
            uint32_t noteOff = 0, noteOn = 0;
            stepArpeggiator(arp, noteOff, noteOn);
            if (noteOn != 0)
            {
                keys.push_back(noteWordKey(noteOn));
                if (blocks != nullptr)
                    blocks->push_back(b);
            }
        }
        return keys;
    }
    KernelContext context;
    ModuleRecord record;
    ArpeggiatorState arp;
};
} // namespace

TEST(MeridanArpeggiator, ModesOverAChord)
{
    struct Case
    {
        int mode, octaves;
        std::vector<int> keys;
    };
    // The octaves value counts those added above the held keys, so 1 gives two passes over the
    // chord. In the up-and-down mode the end notes are not repeated: C E G is followed by E, not
    // by a second G. With an added octave the turn comes only at the highest G.
    const Case cases[] = {
        {ArpMode::up, 1, {kC, kE, kG, kC + 12, kE + 12, kG + 12, kC, kE}},
        {ArpMode::down, 0, {kG, kE, kC, kG, kE, kC}},
        {ArpMode::down, 1, {kG + 12, kE + 12, kC + 12, kG, kE, kC, kG + 12}},
        {ArpMode::upAndDown, 0, {kC, kE, kG, kE, kC, kE, kG}},
        {ArpMode::upAndDown, 1, {kC, kE, kG, kC + 12, kE + 12, kG + 12, kE + 12}},
    };
    for (const Case& c : cases)
    {
        ArpFixture f(c.mode, c.octaves);
        for (int key : {kC, kE, kG})
            f.on(key);
        EXPECT_EQ(f.play(static_cast<int>(c.keys.size())), c.keys)
            << "mode " << c.mode << " octaves " << c.octaves;
    }
}

TEST(MeridanArpeggiator, RandomStaysOnTheHeldKeys)
{
    ArpFixture f(ArpMode::random, 2);
    for (int key : {kC, kE, kG})
        f.on(key);
    std::set<int> seen;
    for (int key : f.play(600))
    {
        // Folds a key back into the lowest octave. Key 88 is 28 above C, which is two whole
        // octaves, so 24 is taken off and 64 remains, the E.
        const int base = key - 12 * ((key - kC) / 12);
        EXPECT_TRUE(base == kC || base == kE || base == kG) << key;
        EXPECT_LE(key, kG + 24);
        seen.insert(key);
    }
    // Three held keys in the base octave and two added ones make nine.
    EXPECT_EQ(seen.size(), 9u) << "every key in every octave";
}

TEST(MeridanArpeggiator, HeldKeysAreCountedOnce)
{
    ArpFixture f;
    f.on(0);
    EXPECT_EQ(f.arp.heldCount, 0) << "key 0 marks an empty slot: never collected";
    f.off(0);
    EXPECT_EQ(f.arp.heldCount, 0) << "nor released";
    f.on(kC);
    f.on(kC);
    EXPECT_EQ(f.arp.heldCount, 1) << "a key already held adds nothing";
    // C (60) is already held, so keys 1 to 31 fill the other 31 slots and 32 to 40 find no room.
    for (int key = 1; key <= 40; ++key)
        f.on(key);
    EXPECT_EQ(f.arp.heldCount, 32) << "32 slots; keys beyond them are neither stored nor counted";
    int stored = 0;
    for (uint8_t k : f.arp.keys)
        stored += k != 0 ? 1 : 0;
    EXPECT_EQ(stored, 32);
    f.off(39); // never stored
    EXPECT_EQ(f.arp.heldCount, 32);
    // One release is enough although the key was pressed twice, because the second press was not
    // counted.
    f.off(kC);
    EXPECT_EQ(f.arp.heldCount, 31);
}

TEST(MeridanArpeggiator, StepsAboveKey127AreSkipped)
{
    ArpFixture f(ArpMode::up, 3);
    f.on(100);
    f.on(120);
    // 100, 120, 112, (132), 124, (144), 136...: only keys up to 127 play.
    EXPECT_EQ(f.play(6), (std::vector<int>{100, 120, 112, 124, 100, 120}));
    // Key 125 is already out of range one octave up, so every random choice must come back to the
    // key itself.
    ArpFixture r(ArpMode::random, 3);
    r.on(125);
    for (int key : r.play(50))
        EXPECT_EQ(key, 125);
}

TEST(MeridanArpeggiator, StepLengthFromRateAndSync)
{
    struct Case
    {
        int16_t rate;
        int sync;
        float tempo;
        int samples;
    };
    // Without sync the rate gives steps per minute: 4096 is 60, or 44100 samples, and 0 is 37.5,
    // or 70560. With sync the length follows the tempo. A quarter note at 120 bpm is 22050
    // samples, so 8704 gives half of one, 7680 a whole one and 0 eight of them. A tempo of 0 can't
    // be divided by and yields a very long step instead.
    for (const Case c :
         {Case{4096, 0, 120.0f, 44100}, Case{0, 0, 120.0f, 70560}, Case{16384, 0, 120.0f, 2160},
          Case{8704, 1, 120.0f, 11025}, Case{7680, 1, 120.0f, 22050}, Case{0, 1, 120.0f, 176400},
          Case{8704, 1, 0.0f, 1 << 30}})
    {
        ArpFixture f;
        f.record.values[ArpWord::rate] = c.rate;
        f.record.values[ArpWord::sync] = static_cast<int16_t>(c.sync);
        f.context.tempo = c.tempo;
        EXPECT_EQ(arpeggiatorStepLength(f.arp), c.samples) << c.rate << " " << c.sync;
    }
    // Measured: 60 steps per minute at 44.1 kHz, steps on whole blocks.
    ArpFixture f;
    f.record.values[ArpWord::rate] = 4096;
    f.on(kC);
    std::vector<int> blocks;
    // Nine notes enclose eight gaps, hence the division by 8 below.
    f.play(9, &blocks);
    EXPECT_EQ(blocks.front(), 0) << "the first step plays at the next block";
    // A step can start only on a block edge, so a single gap may be off by up to a block. The
    // average must stay within 4 samples, which requires the remainder to carry over into the next
    // step.
    EXPECT_NEAR((blocks.back() - blocks.front()) * kBlockLength / 8.0, 44100.0, 4.0);
    for (size_t i = 1; i < blocks.size(); ++i)
        EXPECT_NEAR((blocks[i] - blocks[i - 1]) * kBlockLength, 44100, kBlockLength);
}

TEST(MeridanArpeggiator, ReleasingAllKeysSendsOneNoteOff)
{
    ArpFixture f;
    f.on(kC);
    f.on(kE);
    f.play(3);
    // The key sounding now, which need not be the one released last. It is read before the
    // releases so that the expected note-off can be built from it.
    const int sounding = f.arp.lastNote;
    ASSERT_GE(sounding, 0);
    f.off(kC);
    f.off(kE);
    uint32_t noteOff = 0, noteOn = 0;
    stepArpeggiator(f.arp, noteOff, noteOn);
    EXPECT_EQ(noteOff, arpeggiatorNoteWord(sounding, 0));
    EXPECT_EQ(noteOn, noteOff) << "in both words";
    EXPECT_EQ(noteWordVelocity(noteOff), 0);
    // After the single note-off both words must stay 0; a repeated release would be caught here.
    for (int b = 0; b < 10000; ++b)
    {
        stepArpeggiator(f.arp, noteOff, noteOn);
        ASSERT_EQ(noteOff | noteOn, 0u) << b;
    }
}

TEST(MeridanArpeggiator, SwitchesRaiseHandOverRequests)
{
    ArpFixture f;
    f.record.values[ArpWord::lower] = 1;
    uint32_t a = 0, b = 0;
    stepArpeggiator(f.arp, a, b);
    // One request per part: 1 when its switch has gone on, 2 when it has gone off. Both are raised
    // here because the fixture already turned the upper switch on and no step has run yet.
    EXPECT_EQ(f.arp.requests, (std::array<int, 2>{1, 1}));
    // Clears the requests by hand, as no kernel is here to serve them. The next check then shows
    // only the lower part's change.
    f.arp.requests = {0, 0};
    f.record.values[ArpWord::lower] = 0;
    stepArpeggiator(f.arp, a, b);
    EXPECT_EQ(f.arp.requests, (std::array<int, 2>{0, 2}));
    // Split: the upper part plays its keys itself.
    f.record.values[ArpWord::upper] = 0;
    f.record.values[ArpWord::lower] = 1;
    // Part 0's switch is off, so its key is not collected. The same key from part 1 is.
    f.on(kC);
    EXPECT_EQ(f.arp.heldCount, 0);
    collectArpeggiatorNote(f.arp, 100, 9, 1, kC);
    EXPECT_EQ(f.arp.heldCount, 1);
}

TEST(MeridanArpeggiator, SetterReportsRateAsRatioOrStepsPerMinute)
{
    ModuleRecord r;
    float display = 0.0f;
    int unit = 0;
    // The same setter reports a rate in two ways, depending on the record's sync value at that
    // moment. Without sync 4096 reads as 60 steps per minute in unit 2. Once sync is on, 8704
    // reads as a ratio of 2 in unit 3, which fits a step of half a quarter note.
    setArpeggiatorParameter(r, ArpWord::rate, 4096, display, unit);
    EXPECT_FLOAT_EQ(display, 60.0f);
    EXPECT_EQ(unit, 2);
    setArpeggiatorParameter(r, ArpWord::sync, 1, display, unit);
    EXPECT_EQ(display, 1.0f);
    EXPECT_EQ(unit, 7);
    setArpeggiatorParameter(r, ArpWord::rate, 8704, display, unit);
    EXPECT_EQ(display, 2.0f);
    EXPECT_EQ(unit, 3);
    // Only the display value is converted; the record keeps the raw rate.
    EXPECT_EQ(r.values[ArpWord::rate], 8704);
}

TEST(MeridanArpeggiator, KernelPartPlaysTheArpeggioAndGetsItsKeysBack)
{
    auto k = std::make_unique<Meridan6Kernel>();
    k->prepare(44100.0, 32);
    ASSERT_EQ(k->initialise(), 0);
    const auto run = [&](std::vector<int16_t> words)
    { k->executeCommands(words.data(), static_cast<int>(words.size())); };
    // A parameter change takes four words: the opcode, the module it addresses, the parameter and
    // the new value.
    const auto setArp = [&](int parameter, int16_t value)
    {
        run({commandWord(0, Opcode::setParameter), commandWord(Kind::arpeggiator, kGroupGlobal),
             commandWord(parameter, 0), value});
    };
    // Part 0 built (an empty graph is enough for its note lists), then the arpeggiator on.
    run({commandWord(1, Opcode::buildParts), 0});
    run({commandWord(1, Opcode::partOn), 0});
    setArp(ArpWord::rate, 16384);
    float l[kBlockLength], r[kBlockLength];
    float* ch[2] = {l, r};
    // Keys held before the arpeggiator is switched on: the part plays them itself, the
    // arpeggiator collects them all the same.
    for (int key : {kC, kE})
        run({commandWord(0x90, Opcode::midiEvent), commandWord(100, key)});
    EXPECT_EQ(k->part(0).held.size(), 2);
    EXPECT_EQ(k->arpeggiatorState().heldCount, 2);
    setArp(ArpWord::upper, 1);
    // The switch alone changes nothing in the part. The hand-over is served while a block is
    // processed: the part lets go of C and E, and the arpeggiator then starts its own C.
    k->processBlock(2, ch, kBlockLength);
    EXPECT_EQ(k->arpeggiatorState().requests[0], 0) << "served";
    EXPECT_TRUE(k->part(0).held.contains(kC)) << "the arpeggio's first note";
    EXPECT_FALSE(k->part(0).held.contains(kE)) << "released on the hand-over";
    run({commandWord(0x90, Opcode::midiEvent), commandWord(100, kG)});
    EXPECT_FALSE(k->part(0).held.contains(kG)) << "the part hears only the arpeggiator";
    EXPECT_EQ(k->arpeggiatorState().heldCount, 3);
    // A step of 2160 samples comes round every 67 or 68 blocks, so 70 more blocks pass one step
    // and stop well before the next.
    for (int b = 0; b < 70; ++b)
        k->processBlock(2, ch, kBlockLength);
    EXPECT_TRUE(k->part(0).held.contains(kE)) << "the next step, 2160 samples on";
    EXPECT_FALSE(k->part(0).held.contains(kC));
    // Switched off while keys are held: they sound again directly.
    setArp(ArpWord::upper, 0);
    k->processBlock(2, ch, kBlockLength);
    EXPECT_TRUE(k->part(0).held.contains(kC));
    EXPECT_TRUE(k->part(0).held.contains(kE));
    EXPECT_TRUE(k->part(0).held.contains(kG));
    // Exactly the three keys still held, so no note of the arpeggio is left over.
    EXPECT_EQ(k->part(0).held.size(), 3);
}

TEST(MeridanArpeggiator, AllNotesOffEndsTheArpeggio)
{
    auto k = std::make_unique<Meridan6Kernel>();
    k->prepare(44100.0, 32);
    ASSERT_EQ(k->initialise(), 0);
    const int16_t build[2] = {commandWord(1, Opcode::buildParts), 0};
    const int16_t on[2] = {commandWord(1, Opcode::partOn), 0};
    const int16_t arp[4] = {commandWord(0, Opcode::setParameter),
                            commandWord(Kind::arpeggiator, kGroupGlobal),
                            commandWord(ArpWord::upper, 0), 1};
    k->executeCommands(build, 2);
    k->executeCommands(on, 2);
    k->executeCommands(arp, 4);
    const int16_t rate[4] = {commandWord(0, Opcode::setParameter),
                             commandWord(Kind::arpeggiator, kGroupGlobal),
                             commandWord(ArpWord::rate, 0), 16384}; // a step every 68 blocks
    k->executeCommands(rate, 4);
    k->sendNoteToParts(0x90, kC, 100);
    float l[kBlockLength], r[kBlockLength];
    float* ch[2] = {l, r};
    k->processBlock(2, ch, kBlockLength);
    ASSERT_TRUE(k->part(0).held.contains(kC));
    k->allNotesOff();
    EXPECT_EQ(k->arpeggiatorState().heldCount, 0);
    // At 68 blocks a step this covers about 29 steps. A key left behind in the arpeggiator would
    // have sounded again by then.
    for (int b = 0; b < 2000; ++b)
    {
        k->processBlock(2, ch, kBlockLength);
        ASSERT_TRUE(k->part(0).held.empty()) << b;
    }
}

TEST(MeridanArpeggiator, SwitchingOffReleasesAnOctaveShiftedNote)
{
    auto k = std::make_unique<Meridan6Kernel>();
    k->prepare(44100.0, 32);
    ASSERT_EQ(k->initialise(), 0);
    const auto run = [&](int opcode, int parameter, int16_t value)
    {
        const int16_t words[4] = {commandWord(0, opcode),
                                  commandWord(Kind::arpeggiator, kGroupGlobal),
                                  commandWord(parameter, 0), value};
        k->executeCommands(words, 4);
    };
    const int16_t build[2] = {commandWord(1, Opcode::buildParts), 0};
    const int16_t on[2] = {commandWord(1, Opcode::partOn), 0};
    k->executeCommands(build, 2);
    k->executeCommands(on, 2);
    run(Opcode::setParameter, ArpWord::rate, 16384);
    // With one held key and one added octave, the arpeggio alternates between C and the C above
    // it.
    run(Opcode::setParameter, ArpWord::octaves, 1);
    run(Opcode::setParameter, ArpWord::upper, 1);
    k->sendNoteToParts(0x90, kC, 100);
    float l[kBlockLength], r[kBlockLength];
    float* ch[2] = {l, r};
    // Runs until the shifted note is sounding. The limit of 300 blocks is about four steps, twice
    // what the pattern needs to get there.
    for (int b = 0; b < 300 && k->arpeggiatorState().lastNote != kC + 12; ++b)
        k->processBlock(2, ch, kBlockLength);
    ASSERT_TRUE(k->part(0).held.contains(kC + 12));
    // The note sounding now is a key that nobody holds. Releasing only the held keys at the
    // hand-over would leave it on, so the arpeggiator's last note has to be released as well.
    run(Opcode::setParameter, ArpWord::upper, 0);
    k->processBlock(2, ch, kBlockLength);
    EXPECT_FALSE(k->part(0).held.contains(kC + 12)) << "no arpeggio note hangs";
    EXPECT_TRUE(k->part(0).held.contains(kC)) << "the held key sounds directly";
    EXPECT_EQ(k->part(0).held.size(), 1);
}
