/*
 * Checks the synth core's start-up, its lookup tables and the way commands become stored state.
 * Most tests fill fields of a shared record, send it with a command code and read the result back
 * through the core's accessors. The record keeps its fields between commands, so a test must set
 * again whatever an earlier step changed. The spread tests also depend on command order, because
 * the core goes on through one running sequence of values. The last two tests build a core of
 * their own, to look at it before a rate command or before initialisation.
 */
#include "tests/engines/brex/synth/BrexCoreFixture.h"

#include "engines/shared/SynthHelpers.h"

#include <cmath>

namespace brex_test
{

using brex::BrexTables;
using brex::BrexUnit;
using brex::bxmCore;

namespace
{
struct StepCase
{
    const char* table;
    int k;
    float expected;
};

// A name other than "coarse" or "octave" falls through to the follower table, so a misspelt name
// in a case reads that table without any error.
float stepValue(const BrexTables& t, const StepCase& c)
{
    // Copied into a std::string so that == compares the text and not two pointers.
    const std::string name = c.table;
    if (name == "coarse")
        return t.coarse(c.k);
    if (name == "octave")
        return t.octave(c.k);
    return t.followerBase(c.k);
}
} // namespace

TEST_F(BrexCoreTest, SemitoneTableIsUnityAtItsCentreAndOctavesAtTwelveSteps)
{
    const float* s = core.tables().semitoneRatios();
    EXPECT_EQ(s[BrexTables::kSemitoneUnity], 1.0f);
    EXPECT_FLOAT_EQ(s[BrexTables::kSemitoneUnity + 12], 2.0f);
    EXPECT_FLOAT_EQ(s[BrexTables::kSemitoneUnity - 12], 0.5f);
    // Halfway between entries 508 and 509 linear interpolation gives their mean, so this
    // expectation also needs entry 508 to be the unity entry.
    EXPECT_FLOAT_EQ(core.tables().semitoneRatioAt(508.5f), 0.5f * (1.0f + s[509]));
}

TEST_F(BrexCoreTest, StepTablesHoldTheirRatios)
{
    // In the octave table an even k gives 2^((k - 12) / 2) and the odd k after it lies a factor
    // 4/3 higher: 22 gives 32, 23 gives 42.67. The follower table starts one semitone up, 2^((k +
    // 1) / 12), so k = 11 is already the octave and k = 47 gives 16.
    const StepCase cases[] = {
        {"coarse", 0, 0.5f},
        {"coarse", 12, 1.0f},
        {"coarse", 24, 2.0f},
        {"octave", 0, 0.015625f},
        {"octave", 12, 1.0f},
        {"octave", 24, 64.0f},
        {"octave", 1, 0.015625f * 4.0f / 3.0f},
        {"octave", 13, 4.0f / 3.0f},
        {"octave", 23, 32.0f * 4.0f / 3.0f},
        {"follower", 0, 1.0594631f},
        {"follower", 11, 2.0f},
        {"follower", 47, 16.0f},
    };
    // The tolerance scales with the expected ratio, so 1/64 is held as tightly in proportion as
    // 64.
    for (const StepCase& c : cases)
        EXPECT_NEAR(stepValue(core.tables(), c), c.expected, 1e-6f * c.expected)
            << c.table << " k = " << c.k;
}

TEST_F(BrexCoreTest, FunctionTablesSpanTheirDomains)
{
    const BrexTables& t = core.tables();
    EXPECT_EQ(t.sine()[0], 0.0f);
    // The guard entry repeats the first one, so interpolation past the last point wraps into the
    // next cycle.
    EXPECT_EQ(t.sine()[BrexTables::kPoints], t.sine()[0]);
    EXPECT_NEAR(t.sine()[BrexTables::kPoints / 4], 1.0f, 1e-6f);
    // Entry i of a power table stands for x = -3 + 6 i / 8192: x = 0 at the middle entry, and
    // the guard after the last point holds base^3.
    EXPECT_NEAR(t.exp10().data()[0], 0.001f, 1e-9f);
    EXPECT_FLOAT_EQ(t.exp10().data()[BrexTables::kPoints / 2], 1.0f);
    // The last real point lies one step of 6/8192 short of x = 3, which is about 998.3 and not
    // 1000.
    EXPECT_NEAR(t.exp10().data()[BrexTables::kPoints - 1], 1000.0 * std::pow(10.0, -6.0 / 8192.0),
                1e-3);
    EXPECT_FLOAT_EQ(t.exp10().data()[BrexTables::kPoints], 1000.0f);
    EXPECT_FLOAT_EQ(t.exp512().data()[BrexTables::kPoints], 512.0f * 512.0f * 512.0f);
    EXPECT_FLOAT_EQ(t.exp16().lookup(0.5f), 4.0f);
    EXPECT_EQ(t.tangent().data()[0], 0.0f);
    // The tangent does not wrap: its guard repeats the last point.
    EXPECT_EQ(t.tangent().data()[BrexTables::kPoints], t.tangent().data()[BrexTables::kPoints - 1]);
}

TEST_F(BrexCoreTest, VoiceSpreadAtInitialisationFollowsTheLogisticMap)
{
    const std::vector<double> x = logisticValues(0, bxmCore::kVoices);
    for (int v = 0; v < bxmCore::kVoices; ++v)
    {
        const double xv = x[static_cast<size_t>(v)];
        // At initialisation the map value also takes the place of the depth, hence its square
        // here. For x = 0.5 the spread is (0.05 + 0.01) x 0.5 = 0.03, giving bus gains 0.53 and
        // 0.47, which sum to 1.
        const double spread = (0.1 * xv + 0.01) * xv;
        EXPECT_FLOAT_EQ(core.voiceSpread().pitch(v), static_cast<float>(1.0 + 0.0001 * xv));
        EXPECT_FLOAT_EQ(core.voiceSpread().bus1Gain(v), static_cast<float>(0.5 + spread));
        EXPECT_FLOAT_EQ(core.voiceSpread().bus2Gain(v), static_cast<float>(0.5 - spread));
    }
}

TEST_F(BrexCoreTest, SpreadDepthContinuesTheMapAndRampsThePitch)
{
    struct Case
    {
        float depth;
    };
    const Case cases[] = {{0.0f}, {1.0f}, {0.5f}};
    // Initialisation has used the first kVoices values of the map, so the first command starts
    // after them. Depth 0 uses up a set as well.
    int draws = bxmCore::kVoices;
    for (const Case& c : cases)
    {
        record.amount = c.depth;
        core.command(brex::BrexCommand::voiceSpread, record);
        const std::vector<double> x = logisticValues(draws, bxmCore::kVoices);
        draws += bxmCore::kVoices;
        const double width = 0.1 * c.depth + 0.01;
        for (int v = 0; v < bxmCore::kVoices; ++v)
        {
            const double xv = x[static_cast<size_t>(v)];
            // The ramp divides by 32, not 31, so at depth 1 the top voice reaches 1 + 0.22 x 31/32
            // = 1.2131 and never the full 1.22.
            const double pitch = 1.0 + c.depth * (v / 32.0) * 0.22 + 0.0001 * xv;
            EXPECT_FLOAT_EQ(core.voiceSpread().pitch(v), static_cast<float>(pitch))
                << "depth " << c.depth << " voice " << v;
            EXPECT_FLOAT_EQ(core.voiceSpread().bus1Gain(v), static_cast<float>(0.5 + width * xv));
            EXPECT_FLOAT_EQ(core.voiceSpread().bus2Gain(v), static_cast<float>(0.5 - width * xv));
        }
    }
    record.amount = 1.0f;
    core.command(brex::BrexCommand::voiceSpread, record);
    // The tolerance is a hair above the largest random share, 0.0001 x 1, so the check holds
    // whatever values the map has reached.
    EXPECT_NEAR(core.voiceSpread().pitch(31), 1.0f + 0.22f * 31.0f / 32.0f, 1.0001e-4f);
    EXPECT_NEAR(core.voiceSpread().pitch(0), 1.0f, 1.0001e-4f);
}

TEST_F(BrexCoreTest, VoiceCountIsLimitedToThirtyTwo)
{
    struct Case
    {
        int requested;
        int expected;
    };
    // Zero is raised to one voice, and 40 is cut to 32.
    const Case cases[] = {{40, 32}, {32, 32}, {12, 12}, {1, 1}, {0, 1}};
    for (const Case& c : cases)
    {
        record.voiceCount = c.requested;
        core.command(brex::BrexCommand::voiceCount, record);
        EXPECT_EQ(core.requestedVoiceCount(), c.expected) << c.requested;
        EXPECT_EQ(core.voiceCount(), c.expected) << c.requested;
    }
}

TEST_F(BrexCoreTest, OscillatorFootageSetsTheRangeFactor)
{
    struct Case
    {
        int footage;
        float coarse1;
        int octaveSteps;
        float range;
        int constant;
    };
    // With coarse1 at its centre, footages 1 to 5 give 2^(footage - 3); footage 0 gives 1/1024 and
    // sets the constant flag. coarse1 from 0 to 1 multiplies by 0.5 to 2, or by 1/64 to 64 with
    // octaveSteps on.
    const Case cases[] = {
        {0, 0.5f, 0, 1.0f / 1024.0f, 1}, {1, 0.5f, 0, 0.25f, 0}, {2, 0.5f, 0, 0.5f, 0},
        {3, 0.5f, 0, 1.0f, 0},           {4, 0.5f, 0, 2.0f, 0},  {5, 0.5f, 0, 4.0f, 0},
        {3, 1.0f, 0, 2.0f, 0},           {3, 0.0f, 0, 0.5f, 0},  {3, 0.0f, 1, 0.015625f, 0},
        {3, 1.0f, 1, 64.0f, 0},
    };
    for (const Case& c : cases)
    {
        record.index = 4;
        record.footage = c.footage;
        record.coarse1 = c.coarse1;
        record.coarse2 = 0.5f;
        record.octaveSteps = c.octaveSteps;
        record.amount = 1.0f;
        core.command(brex::BrexCommand::oscillator, record);
        EXPECT_FLOAT_EQ(core.oscillator(4).rangeFactor, c.range) << "footage " << c.footage;
        EXPECT_EQ(core.oscillator(4).constant, c.constant) << "footage " << c.footage;
    }
    // A footage outside 0..5 keeps the coarse step alone and the constant flag as it was.
    record.footage = 0;
    // The loop left coarse1 and octaveSteps at 1. They are reset here, and footage 0 is sent first
    // so that the flag stands at 1 before the out-of-range footage has to preserve it.
    record.coarse1 = 0.5f;
    record.octaveSteps = 0;
    core.command(brex::BrexCommand::oscillator, record);
    record.footage = 9;
    record.coarse1 = 1.0f;
    core.command(brex::BrexCommand::oscillator, record);
    EXPECT_FLOAT_EQ(core.oscillator(4).rangeFactor, 2.0f);
    EXPECT_EQ(core.oscillator(4).constant, 1);
}

TEST_F(BrexCoreTest, OscillatorCommandClampsTheWidthAndTheIndex)
{
    record.index = 40;
    record.width = 0.9f;
    record.keyboardTracking = 0;
    core.command(brex::BrexCommand::oscillator, record);
    // The command writes the clamped width back into the caller's record. Index 40 lands on
    // oscillator 8.
    EXPECT_EQ(record.width, 0.5f);
    EXPECT_EQ(core.oscillator(8).width, 0.5f);
    EXPECT_EQ(core.oscillator(8).perVoice, 0);
    record.width = -1.0f;
    core.command(brex::BrexCommand::oscillator, record);
    EXPECT_EQ(record.width, 0.0f);
}

TEST_F(BrexCoreTest, SequencerSelectorCountsOneReaderPerSelectingTarget)
{
    const auto readers = [&] { return core.patchGraph().unitReaders(BrexUnit::sequencer); };
    record.sequencerSelector = 2;
    core.command(brex::BrexCommand::filter1SequencerSelector, record);
    // Selecting the same source again must not count a second reader; nor may the change from 2 to
    // 3 below.
    core.command(brex::BrexCommand::filter1SequencerSelector, record);
    EXPECT_EQ(readers(), 1);
    record.sequencerSelector = 3;
    core.command(brex::BrexCommand::filter1SequencerSelector, record);
    EXPECT_EQ(readers(), 1);
    record.index = 2;
    core.command(brex::BrexCommand::oscillatorSequencerSelector, record);
    EXPECT_EQ(readers(), 2);
    record.sequencerSelector = 0;
    core.command(brex::BrexCommand::filter1SequencerSelector, record);
    // The repeated deselection must not release the same reader twice.
    core.command(brex::BrexCommand::filter1SequencerSelector, record);
    core.command(brex::BrexCommand::oscillatorSequencerSelector, record);
    EXPECT_EQ(readers(), 0);
}

TEST_F(BrexCoreTest, FollowerScalesUseTheBaseAndTheFollowerSign)
{
    struct Case
    {
        int scaling;
        float expectedOsc;
    };
    // Base position 11.5/47 truncates to step 11, an octave: 2^(12/12) = 2.
    const Case cases[] = {{0, 1.0f}, {1, 2.0f}, {2, 0.5f}};
    for (const Case& c : cases)
    {
        // Half a step above 11, so that rounding in the product cannot truncate to step 10.
        record.followerBasePosition = 11.5f / 47.0f;
        record.filterScalingBase = 4.0f;
        core.command(brex::BrexCommand::followerBases, record);
        record.scaling = c.scaling;
        core.command(brex::BrexCommand::keyFollower1, record); // follower 1
        for (int f = 0; f < bxmCore::kFilters; ++f)
        {
            record.followerSelector = 1;
            record.filterMode = 6;
            core.command(brex::unitOf(brex::BrexCommand::filter1, f), record);
        }
        record.followerDepth = 1.0f;
        // The scales are read only after this command, once the bases, the follower's sign and the
        // filters' selectors are in place.
        core.command(brex::BrexCommand::followerScales, record);
        EXPECT_FLOAT_EQ(core.oscillator(0).followerScale, c.expectedOsc) << c.scaling;
        // At full depth the sign turns base 4 into 4 or 1/4, and scaling 0 leaves the filter
        // alone.
        const float filterScale = c.scaling == 0 ? 1.0f : (c.scaling == 1 ? 4.0f : 0.25f);
        for (int f = 0; f < bxmCore::kFilters; ++f)
            EXPECT_FLOAT_EQ(core.filter(f).followerScale, filterScale) << c.scaling;
    }
}

TEST_F(BrexCoreTest, RateChangeKeepsPatchCordsAndSettings)
{
    core.connect(brex::destination::kInputVca1, brex::source::kWheel);
    core.connect(brex::destination::kOscFirst, brex::source::kOscFirst + 7);
    record.index = 3;
    record.footage = 5;
    record.coarse1 = 0.5f;
    core.command(brex::BrexCommand::oscillator, record);
    record.gain1 = 0.7f;
    record.gain2 = 0.3f;
    core.command(brex::BrexCommand::busGainsLeft, record);
    record.amount = 1.02f;
    record.level = -6.0f;
    core.command(brex::BrexCommand::master, record);
    record.voiceCount = 8;
    core.command(brex::BrexCommand::voiceCount, record);

    record.rate = 48000.0f;
    core.command(brex::BrexCommand::sampleRate, record);

    EXPECT_EQ(core.sampleRate(), 48000.0f);
    EXPECT_FLOAT_EQ(core.samplePeriod(), 1.0f / 48000.0f);
    EXPECT_EQ(core.getConnection(brex::destination::kInputVca1), brex::source::kWheel);
    EXPECT_EQ(core.getConnection(brex::destination::kOscFirst), brex::source::kOscFirst + 7);
    // One reader per voice: the rate change may neither drop the cord's readers nor count them
    // again.
    EXPECT_EQ(core.patchGraph().unitReaders(BrexUnit::envelopeVca1), bxmCore::kVoices);
    EXPECT_FLOAT_EQ(core.oscillator(3).rangeFactor, 4.0f);
    EXPECT_FLOAT_EQ(core.outputStage().leftTarget(0), 0.7f);
    EXPECT_FLOAT_EQ(core.outputStage().leftTarget(1), 0.3f);
    EXPECT_FLOAT_EQ(core.tuneFactor(), 1.02f);
    // -6 dB is 10^(-6/20) = 0.501187.
    EXPECT_NEAR(core.outputStage().masterTarget(), 0.501187f, 1e-5f);
    EXPECT_EQ(core.voiceCount(), 8);
    for (int v = 0; v < bxmCore::kVoices; ++v)
        EXPECT_EQ(core.voiceState(v), bxmCore::kStateFree);
    EXPECT_FLOAT_EQ(core.outputStage().gainCoefficient(),
                    shared_synth::smoothingCoefficient(10.0f, 48000.0f, 1));
}

TEST(BrexCoreSetup, GainsMoveAtOnceUntilTheFirstRateCommand)
{
    bxmCore core;
    brex::bxmCommand record;
    ASSERT_EQ(core.initialise(record), 0);
    EXPECT_EQ(core.sampleRate(), 44100.0f);
    EXPECT_EQ(core.blockLength(), 44);
    EXPECT_EQ(core.historyLength(), 9);
    // Before a rate command the coefficient is close to 1, so a gain covers nearly the whole
    // distance in one step.
    EXPECT_GT(core.outputStage().gainCoefficient(), 0.98f);
    // The rate equals the one already in use, yet the command must still bring in the 10 ms
    // smoothing: 441 samples, a coefficient of about 0.00227.
    record.rate = 44100.0f;
    core.command(brex::BrexCommand::sampleRate, record);
    EXPECT_NEAR(core.outputStage().gainCoefficient(), 1.0 - std::exp(-1.0 / 441.0), 1e-7);
}

TEST(BrexCoreSetup, ReleaseIsSafeTwiceAndBeforeInitialisation)
{
    bxmCore core;
    // Nothing has been built yet, so this call must cope with an empty core.
    core.releaseModules();
    brex::bxmCommand record;
    ASSERT_EQ(core.initialise(record), 0);
    core.releaseModules();
    core.releaseModules();
    EXPECT_FALSE(core.isReady());
    EXPECT_FALSE(core.tables().isBuilt());
}

} // namespace brex_test
