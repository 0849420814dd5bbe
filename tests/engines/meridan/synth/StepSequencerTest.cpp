// The part's step sequencer on its own: step lengths, swing, quantised values, the play
// modes (random among them) and the note trigger.

#include "engines/meridan/synth/StepSequencer.h"
#include "engines/meridan/synth/KernelContext.h"
#include "engines/meridan/synth/KernelProgram.h"
#include "engines/meridan/synth/Meridan6Kernel.h"
#include "engines/meridan/synth/ModuleInputs.h"
#include "engines/meridan/synth/ModuleRuntime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <vector>

using namespace meridan;

namespace
{
constexpr double kSequencerRate = 44100.0;
// The length of one block in milliseconds. The trigger is read and the ports are looked at once a
// block, so this is the finest time these tests can resolve, and most tolerances below are
// multiples or fractions of it.
constexpr double kSequencerBlockMs = kBlockLength * 1000.0 / kSequencerRate;
// Offsets from a track's first word, as the tests use them: 0 range, 1 glide time, 2 to 4 accent
// attack, level and decay, then one word per step for accents from 5, glides from 37, gates from
// 69 and values from 101.
constexpr int kTrackWord = kSequencerFirstTrackWord;

// Runs one sequencer module without a kernel, through the same init and process calls any module
// gets. A test changes parameters with set(), calls init(), makes the trigger rise and then steps
// time with block(). The context and the record point at members of this object, so a copy would
// still refer to the original's buffers and settings.
struct SequencerFixture
{
    SequencerFixture()
    {
        context.buffers = &buffers;
        context.setSampleRate(kSequencerRate);
        // A still clock: the random mode's seed and start are the same on every run.
        context.ticks.now = [](void*) -> uint64_t { return 0; };
        record.header.kind = static_cast<uint8_t>(Kind::sequencer);
        record.header.slot = static_cast<uint8_t>(kSequencerSlot);
        record.header.part = 1;
        record.sequencer = &settings;
        state.dsp = ModuleDsp{};
        trigger.word = 0;
        trigger.gateState = Gate::off;
        // One track, 120 BPM of its own, 4 steps per beat, 8 steps forward, every step gated.
        set(8, 1);
        set(9, 8192);
        set(10, 16);
        set(12, 7);
        set(14, SequencerMode::forward);
        set(kTrackWord, 12);
        // With each step gated, each new step shows a rising edge on the gate port, which is what
        // lets gateEdges() count steps.
        for (int k = 0; k < kSequencerSteps; ++k)
            set(kTrackWord + 69 + k, 1);
    }
    void set(int parameter, int16_t value)
    {
        float display = 0.0f;
        int unit = 0;
        setModuleParameter(record, parameter, value, display, unit);
    }
    void init() { initModule(state, Kind::sequencer, &record, 0, &context); }
    // Processes one block with the trigger as the single source of the first input. A rising
    // trigger then becomes held, so one note-on is seen by exactly one block; left rising, it
    // would look like a new note each time. The other gate states stay as the test set them.
    void block()
    {
        const ModulePort* sources[1] = {&trigger};
        const int counts[2] = {1, 0};
        processModule(state, &connection, sources, counts);
        if (trigger.gateState == Gate::rising)
            trigger.gateState = Gate::held;
    }
    // Port 0 is the raw step value, 1 the quantised value, 2 the accent envelope and 3 the gate.
    const ModulePort& out(int port) const { return state.ports[static_cast<size_t>(port)]; }
    // Block numbers at which track 0's gate rises, over the given number of blocks.
    std::vector<int> gateEdges(int blocks)
    {
        std::vector<int> edges;
        for (int b = 0; b < blocks; ++b)
        {
            block();
            if (out(3).gateState == Gate::rising)
                edges.push_back(b);
        }
        return edges;
    }

    SignalBufferPool buffers;
    KernelContext context;
    SequencerSettings settings;
    ModuleRecord record;
    ModuleState state;
    ModulePort trigger;
    ConnectionEntry connection{};
};

// The differences between neighbouring edges add up to last minus first, so whole-block rounding
// counts just at the two ends. Needs at least two edges: n edges enclose n - 1 steps, and a single
// one would divide zero by zero.
double averageStepMs(const std::vector<int>& edges)
{
    return (edges.back() - edges.front()) * kSequencerBlockMs /
           static_cast<double>(edges.size() - 1);
}
} // namespace

TEST(MeridanSequencer, StepLengthFollowsTempoAndStepsPerBeat)
{
    // A step lasts 60000 / BPM / steps per beat. For {8192, 16}: 8192 / 16384 x 240 = 120 BPM, so
    // a beat is 500 ms, and 16 x 0.25 = 4 steps make 125 ms each.
    struct Case
    {
        int16_t rate;         // record word 9: x 240 BPM
        int16_t stepsPerBeat; // record word 10: x 0.25
        double stepMs;
    };
    for (const Case c : {Case{8192, 16, 125.0}, Case{8192, 8, 250.0}, Case{4096, 16, 250.0},
                         Case{16384, 4, 250.0}})
    {
        SequencerFixture f;
        f.set(9, c.rate);
        f.set(10, c.stepsPerBeat);
        f.init();
        f.trigger.gateState = Gate::rising;
        // The first edge falls on block 0, so 41 step lengths hold about 41 edges, one more than
        // the 40 required below.
        const std::vector<int> edges =
            f.gateEdges(static_cast<int>(41 * c.stepMs / kSequencerBlockMs));
        ASSERT_GE(edges.size(), 40u);
        EXPECT_EQ(edges.front(), 0) << "the first running block steps at once";
        // Steps advance on whole blocks: the average over 40 steps is within a block / 40.
        EXPECT_NEAR(averageStepMs(edges), c.stepMs, kSequencerBlockMs / 39.0)
            << c.rate << " " << c.stepsPerBeat;
        // The average could hide uneven steps, so each one is checked as well. 125 ms is 172.27
        // blocks, so a step passes at 172 or 173 blocks and fails at 171 or 174.
        for (size_t i = 1; i < edges.size(); ++i)
            EXPECT_NEAR((edges[i] - edges[i - 1]) * kSequencerBlockMs, c.stepMs, kSequencerBlockMs)
                << i;
    }
}

TEST(MeridanSequencer, HostTempoWhenSynchronised)
{
    SequencerFixture f;
    // If this rate were used, it would give 1000 / 16384 x 240 = 14.6 BPM and steps of 1024 ms,
    // far outside the tolerance.
    f.set(9, 1000); // its own rate is ignored
    f.set(15, 1);
    // 60 BPM makes a beat of 1000 ms, and the fixture's 4 steps per beat make that 250 ms a step.
    f.context.tempo = 60.0f;
    f.init();
    f.trigger.gateState = Gate::rising;
    const std::vector<int> edges = f.gateEdges(static_cast<int>(21 * 250.0 / kSequencerBlockMs));
    EXPECT_NEAR(averageStepMs(edges), 250.0, kSequencerBlockMs / 19.0);
}

TEST(MeridanSequencer, SwingAlternatesLongAndShortSteps)
{
    SequencerFixture f;
    f.set(13, 8192); // swing 0.5: 125 ms x 1.5 and x 0.5
    f.init();
    f.trigger.gateState = Gate::rising;
    // A long and a short step together still take 250 ms, so 2600 ms holds ten whole pairs and the
    // start of another, about 22 edges.
    std::vector<int> edges = f.gateEdges(static_cast<int>(2600.0 / kSequencerBlockMs));
    ASSERT_GE(edges.size(), 20u);
    // An odd number of edges encloses an even number of steps. One short step left over would pull
    // the average to about 2562.5 / 21 = 122 ms and fail the last check.
    if (edges.size() % 2 == 0)
        edges.pop_back(); // whole pairs only
    for (size_t i = 1; i + 1 < edges.size(); i += 2)
    {
        // The first step is the short one: 125 x 0.5 = 62.5 ms, followed by 125 x 1.5 = 187.5 ms.
        const double a = (edges[i] - edges[i - 1]) * kSequencerBlockMs;
        const double b = (edges[i + 1] - edges[i]) * kSequencerBlockMs;
        // Whole blocks, and the accumulator's carry counted at the other step's speed.
        EXPECT_NEAR(a, 62.5, 1.5 * kSequencerBlockMs) << i;
        EXPECT_NEAR(b, 187.5, 1.5 * kSequencerBlockMs) << i;
    }
    EXPECT_NEAR(averageStepMs(edges), 125.0, kSequencerBlockMs / 5.0);
}

TEST(MeridanSequencer, QuantisedValueIsWholeSemitonesOverFortyEight)
{
    EXPECT_FLOAT_EQ(sequencerQuantised(12.0f, 0.5f), 6.0f / 48.0f);
    EXPECT_FLOAT_EQ(sequencerQuantised(12.0f, -0.5f), -6.0f / 48.0f);
    // Range times value is rounded to a whole semitone before the division: 24 x 0.52 = 12.48
    // becomes 12.
    EXPECT_FLOAT_EQ(sequencerQuantised(24.0f, 0.52f), 12.0f / 48.0f);
    EXPECT_FLOAT_EQ(sequencerQuantised(7.0f, -0.5f), -4.0f / 48.0f) << "halves away from zero";

    struct Case
    {
        float stored; // the parameter, 0..1 (0.5 is the middle value 0)
        float raw, quantised;
    };
    for (const Case c : {Case{0.75f, 0.5f, 6.0f / 48.0f}, Case{0.25f, -0.5f, -6.0f / 48.0f},
                         Case{1.0f, 1.0f, 12.0f / 48.0f}, Case{0.5f, 0.0f, 0.0f}})
    {
        SequencerFixture f;
        // The stored 0..1 maps to -1..1 as 2x - 1, so 0.75 gives a raw 0.5. With the fixture's
        // range of 12 that is 6 semitones, or 6 / 48 on the quantised port.
        f.set(kTrackWord + 101, static_cast<int16_t>(c.stored * kQ14One));
        f.init();
        f.trigger.gateState = Gate::rising;
        f.block();
        EXPECT_EQ(f.state.dsp.sequencer.step, 0);
        EXPECT_FLOAT_EQ(f.out(0).value, c.raw) << c.stored;
        EXPECT_FLOAT_EQ(f.out(1).value, c.quantised) << c.stored;
    }
}

TEST(MeridanSequencer, PlayModesVisitTheirSteps)
{
    struct Case
    {
        int mode, last;
        std::vector<int> steps;
    };
    // Before its first move the sequencer stands on the last step. That is why forward opens by
    // wrapping to 0 while backward opens on 2, one below the last step 3. Random with a last step
    // of 0 has no other step to pick, so there it has to repeat.
    const Case cases[] = {
        {SequencerMode::forward, 3, {0, 1, 2, 3, 0, 1, 2, 3, 0}},
        {SequencerMode::backward, 3, {2, 1, 0, 3, 2, 1, 0, 3, 2}},
        // From the last step going up, the first move turns.
        {SequencerMode::backAndForth, 3, {2, 1, 0, 1, 2, 3, 2, 1, 0}},
        {SequencerMode::random, 0, {0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SequencerFixture f;
        f.set(14, static_cast<int16_t>(c.mode));
        f.set(12, static_cast<int16_t>(c.last));
        f.set(10, 128); // 32 steps per beat: a step every 15.625 ms
        f.init();
        f.trigger.gateState = Gate::rising;
        std::vector<int> steps;
        for (int b = 0; steps.size() < c.steps.size(); ++b)
        {
            // Nine steps need about 140 ms, and 10000 blocks are over 7 seconds, so a sequencer
            // that stalls ends in a failure here instead of an endless loop.
            ASSERT_LT(b, 10000) << "keeps running";
            f.block();
            if (f.out(3).gateState == Gate::rising)
                steps.push_back(f.state.dsp.sequencer.step);
        }
        EXPECT_EQ(steps, c.steps) << "mode " << c.mode;
    }
}

TEST(MeridanSequencer, RandomStepIsUniformAndNeverRepeats)
{
    SequencerFixture f;
    f.set(14, SequencerMode::random);
    f.set(12, 7);
    f.set(10, 128);
    f.init();
    f.trigger.gateState = Gate::rising;
    std::vector<int> hits(8, 0);
    // -1 equals no step, so the first random step passes the comparison with the one before.
    int previous = -1, steps = 0;
    for (int b = 0; steps < 4000; ++b)
    {
        f.block();
        if (f.out(3).gateState != Gate::rising)
            continue;
        const int s = f.state.dsp.sequencer.step;
        ASSERT_GE(s, 0);
        ASSERT_LE(s, 7);
        ASSERT_NE(s, previous) << "a random step differs from the one before";
        ++hits[static_cast<size_t>(s)];
        previous = s;
        ++steps;
    }
    // 4000 steps spread over 8 give 500 each. Independent draws would scatter by about 21, so a
    // tolerance of 100 leaves room for chance but still shows a lopsided choice.
    for (int s = 0; s < 8; ++s)
        EXPECT_NEAR(hits[static_cast<size_t>(s)], 500, 100) << s;
}

TEST(MeridanSequencer, GlideAccentAndGateEdges)
{
    SequencerFixture f;
    f.set(kTrackWord + 1, 8192);    // glide through the time curve: 240 ms
    f.set(kTrackWord + 2, 0);       // accent attack: at least 0.001 ms, so decay at once
    f.set(kTrackWord + 3, 16384);   // accent level 1
    f.set(kTrackWord + 4, 8192);    // accent decay 240 ms
    f.set(kTrackWord + 101, 16384); // step 0 value +1
    f.set(kTrackWord + 102, 0);     // step 1 value -1
    f.set(kTrackWord + 37 + 1, 1);  // step 1 glides
    f.set(kTrackWord + 5 + 1, 1);   // step 1 is accented
    f.set(kTrackWord + 69 + 1, 0);  // and not gated
    f.init();
    f.trigger.gateState = Gate::rising;
    // The glide flag is set here for step 1 alone, so step 0 reaches its value of +1 within this
    // first block.
    f.block(); // step 0
    EXPECT_FLOAT_EQ(f.out(0).value, 1.0f);
    EXPECT_EQ(f.out(3).gateState, Gate::rising);
    f.block();
    EXPECT_EQ(f.out(3).gateState, Gate::held);
    // Stops on the very block that enters step 1. The falling gate lasts that one block, and the
    // glide and the accent are still at their starting values, so the checks must come before any
    // further block.
    while (f.state.dsp.sequencer.step == 0)
        f.block();
    EXPECT_EQ(f.out(3).gateState, Gate::falling) << "an ungated step releases";
    EXPECT_FLOAT_EQ(f.out(0).value, 1.0f) << "the glide starts at the previous value";
    EXPECT_FLOAT_EQ(f.out(2).value, 1.0f) << "the accent starts its decay at the level";
    std::vector<float> values, accents;
    // 40 blocks are 29 ms, so the samples all lie inside the 125 ms step 1 and early in its 240 ms
    // glide.
    for (int b = 0; b < 40; ++b)
    {
        f.block();
        values.push_back(f.out(0).value);
        accents.push_back(f.out(2).value);
    }
    EXPECT_EQ(f.out(3).gateState, Gate::off);
    for (size_t i = 1; i < values.size(); ++i)
    {
        EXPECT_LT(values[i], values[i - 1]) << "the glide falls towards -1";
        EXPECT_LT(accents[i], accents[i - 1]);
    }
    EXPECT_GT(values.back(), -1.0f) << "within a 240 ms glide";
}

TEST(MeridanSequencer, TriggerStartsRestartsAndStops)
{
    SequencerFixture f;
    f.set(16, 1); // restart on every note-on
    f.set(17, 1); // play only while a note is held
    f.set(kTrackWord + 101, 16384);
    f.init();
    for (int b = 0; b < 10; ++b)
        f.block();
    EXPECT_EQ(f.out(3).gateState, Gate::off) << "nothing before a note";
    f.trigger.gateState = Gate::rising;
    f.block();
    EXPECT_EQ(f.state.dsp.sequencer.step, 0);
    EXPECT_EQ(f.out(3).gateState, Gate::rising);
    // 400 blocks are 290 ms, past the second 125 ms step but well short of the 1000 ms after which
    // eight steps wrap round. The step is therefore above 0, and the restart below can be told
    // from an ordinary wrap.
    for (int b = 0; b < 400; ++b)
        f.block();
    EXPECT_GT(f.state.dsp.sequencer.step, 0);
    f.trigger.gateState = Gate::rising; // a new note restarts at step 0
    f.block();
    EXPECT_EQ(f.state.dsp.sequencer.step, 0);
    f.trigger.gateState = Gate::falling;
    f.block();
    EXPECT_EQ(f.state.dsp.sequencer.running, 0);
    // Step 0 holds +1, so a zero here shows that stopping clears the output rather than keeping
    // the last value.
    EXPECT_EQ(f.out(0).value, 0.0f);
    // block() moves a trigger on from rising but not from falling, so the end of the release is
    // set by hand.
    f.trigger.gateState = Gate::off;
    f.block();
    EXPECT_EQ(f.out(3).gateState, Gate::off);
}

TEST(MeridanSequencer, LoadGivesTracksTheFirstRangeAndHoldsItsLimits)
{
    std::vector<int16_t> record(kSequencerRecordWords - kFirstValueWord, 0);
    // Lets the test use record word numbers, although the array passed to the loader starts at the
    // first value word.
    const auto at = [&](int w) -> int16_t&
    { return record[static_cast<size_t>(w - kFirstValueWord)]; };
    at(kTrackWord) = 24;
    // A range of its own for the second track, which the load is expected to replace with the
    // first track's 24.
    at(kTrackWord + kSequencerTrackWords) = 5;
    at(13) = 16384; // swing 1: held at 0.98
    at(8) = 3;
    at(12) = 40; // beyond the last step
    // The last step of the third track, the far end of the record, which proves that the load
    // reads all of it.
    at(kTrackWord + 2 * kSequencerTrackWords + 101 + 31) = 16384;
    SequencerSettings s;
    loadSequencerParameters(s, record.data(), static_cast<int>(record.size()));
    EXPECT_EQ(s.tracks[1].range, 24.0f);
    EXPECT_EQ(s.tracks[2].range, 24.0f);
    EXPECT_FLOAT_EQ(s.swing, 0.98f);
    EXPECT_EQ(s.trackCount(), 3);
    EXPECT_EQ(s.lastStep(), 31);
    EXPECT_EQ(s.rateBpm, 0.0f) << "a load keeps a rate of 0";
    EXPECT_FLOAT_EQ(s.tracks[2].values[31], 1.0f);
    EXPECT_FLOAT_EQ(s.tracks[0].glideMs, 0.001f);

    float display = 0.0f;
    int unit = 0;
    setSequencerParameter(s, kTrackWord + kSequencerTrackWords, 7, display, unit);
    EXPECT_EQ(s.tracks[1].range, 7.0f) << "a single change sets its own range";
    EXPECT_EQ(unit, 6);
    setSequencerParameter(s, 9, 0, display, unit);
    EXPECT_FLOAT_EQ(s.rateBpm, 0.001f) << "a single change holds the rate";
    EXPECT_EQ(unit, 2);

    // A rate of 0 holds the step instead of dividing by zero.
    SequencerFixture f;
    std::vector<int16_t> still(record);
    // Loaded directly into the settings the fixture's record points at. Going through set() would
    // raise the rate to 0.001, and the zero would not reach the running sequencer.
    loadSequencerParameters(f.settings, still.data(), static_cast<int>(still.size()));
    f.init();
    f.trigger.gateState = Gate::rising;
    for (int b = 0; b < 100; ++b)
        f.block();
    // An infinite or NaN step increment would stay in the accumulator through every later
    // addition, so one look after the last block is enough.
    EXPECT_TRUE(std::isfinite(f.state.dsp.sequencer.accumulator));
}

TEST(MeridanSequencer, ReportsEachNewStepToTheHost)
{
    // Declared before the kernel, which is given its address, so it is destroyed after the kernel.
    struct Listener : SoftwareKernelListener
    {
        std::vector<int> steps;
        void moduleData(int target, int slot, int, const uint8_t* data, int length) override
        {
            EXPECT_EQ(target, 1);
            EXPECT_EQ(slot, kSequencerSlot);
            if (length == 1)
                steps.push_back(data[0]);
        }
        void parameterDisplay(int, int, int, int, float) override {}
    } listener;
    Meridan6Kernel kernel;
    kernel.addListener(0, &listener);
    SequencerFixture f;
    f.context.kernel = &kernel;
    f.record.header.group = kGroupPart;
    f.record.header.instance = 0;
    f.set(7, 1);
    f.set(10, 128); // a step every 15.625 ms
    f.init();
    f.trigger.gateState = Gate::rising;
    // 70 blocks are 50.8 ms. Steps begin at 0, 15.6, 31.3 and 46.9 ms and the next would come at
    // 62.5 ms, so three step lengths give four reports.
    for (int b = 0; b < 70; ++b) // three steps
        f.block();
    // The reports are published first and then dispatched to the listener. All four are expected
    // from this single round, so a later step must not overwrite an earlier one that is still
    // waiting.
    kernel.reportArea().publish();
    kernel.dispatchKernelMessages();
    EXPECT_EQ(listener.steps, (std::vector<int>{0, 1, 2, 3}));
}

TEST(MeridanSequencer, TheDefaultProgramReachesThePartsSettings)
{
    auto kernel = std::make_unique<Meridan6Kernel>();
    kernel->prepare(44100.0, 32);
    ASSERT_EQ(kernel->initialise(), 0);
    MeridanKernelProgram program(*kernel);
    program.initialise();
    // 12288 / 16384 = 0.75, which becomes 2 x 0.75 - 1 = 0.5 in the part's settings. Step 2 is
    // checked beside it to show that the edit reached its own step and not the neighbour.
    program.setParameter(-1, kSequencerSlot, 1, kTrackWord + 101 + 3, 12288); // step 3: 0.75
    float l[kBlockLength], r[kBlockLength];
    float* ch[2] = {l, r};
    for (int i = 0; i < 4; ++i)
    {
        kernel->processBlock(2, ch, kBlockLength);
        kernel->drainMessages();
    }
    const SequencerSettings& s = kernel->part(0).sequencer;
    for (int t = 0; t < kSequencerTracks; ++t)
        EXPECT_EQ(s.tracks[t].range, 24.0f) << "the 417-word record arrives whole: track " << t;
    EXPECT_FLOAT_EQ(s.tracks[0].values[3], 0.5f);
    EXPECT_FLOAT_EQ(s.tracks[0].values[2], 0.0f) << "the middle value";
    EXPECT_EQ(s.trackCount(), 1);
    EXPECT_EQ(s.lastStep(), 31);
    EXPECT_EQ(s.mode(), SequencerMode::forward);
    EXPECT_FLOAT_EQ(s.rateBpm, 120.0f);
    // With no gates set, the default pattern gives no rising edges, which is why the fixture above
    // switches each step's gate on itself.
    EXPECT_EQ(s.tracks[0].gateBits, 0u) << "the default patch's envelopes see no step gate";
}
