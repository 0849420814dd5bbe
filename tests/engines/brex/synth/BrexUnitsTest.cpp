// Engine B's voice units measured on their own: each is fed through ports as the core feeds
// them and its output block is measured.

#include "engines/brex/synth/BrexTables.h"
#include "engines/brex/synth/units/BrexBlepTable.h"
#include "engines/brex/synth/units/BrexChorus.h"
#include "engines/brex/synth/units/BrexEnvelope.h"
#include "engines/brex/synth/units/BrexFilter.h"
#include "engines/brex/synth/units/BrexFollower.h"
#include "engines/brex/synth/units/BrexFrequencyShifter.h"
#include "engines/brex/synth/units/BrexLfo.h"
#include "engines/brex/synth/units/BrexMixer.h"
#include "engines/brex/synth/units/BrexNoise.h"
#include "engines/brex/synth/units/BrexOscillator.h"
#include "engines/brex/synth/units/BrexPhaser.h"
#include "engines/brex/synth/units/BrexResonator.h"
#include "engines/brex/synth/units/BrexRingModulator.h"
#include "engines/brex/synth/units/BrexSequencer.h"
#include "engines/brex/synth/units/BrexStereoDelay.h"
#include "engines/brex/synth/units/BrexVca.h"
#include "engines/brex/synth/units/BrexVowelFilter.h"
#include "tests/support/AudioAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <memory>
#include <vector>

namespace brex_test
{

using brex::bxmGateRecord;
using brex::bxmPort;

namespace
{
// At 44.1 kHz a block of 44 samples lasts just under 1 ms, which is why the tests below can count
// blocks as milliseconds at that rate.
constexpr int kBlock = 44;
constexpr int kHistory = 9;
constexpr double kPi = 3.14159265358979323846;

// A port of its own buffer (history + block) that a test writes block by block.
struct Signal
{
    // The port points into this buffer, so a copied Signal would still point at the buffer of the
    // original. Units are handed the port's address, so a Signal has to outlive the processing
    // that reads it.
    std::vector<float> buffer = std::vector<float>(kBlock + kHistory, 0.0f);
    bxmPort port;
    // The tests pass 1 for inputs they fill with a single value, and leave 0 for audio written
    // sample by sample.
    Signal(int constant = 0)
    {
        // The port's data starts behind the history, so a unit can look back up to kHistory
        // samples with negative indices.
        port.data = buffer.data() + kHistory;
        port.historyLength = kHistory;
        port.blockLength = kBlock;
        port.constant = constant;
    }
    // The history is filled too, so a unit that looks back sees the same value and no step at the
    // block's start.
    void fill(float v) { std::fill(buffer.begin(), buffer.end(), v); }
};

// The port refers to the record beside it, so a test plays a note by changing record.state between
// blocks, without connecting again.
struct Gate
{
    bxmGateRecord record;
    bxmPort port;
    Gate()
    {
        port.kind = bxmPort::kGate;
        port.gate = &record;
        port.constant = 1;
    }
};
} // namespace

// ---------------------------------------------------------------------------------------------
// Step tables

TEST(BrexBlepTable, StepsHaveTheirGeometry)
{
    struct Case
    {
        int rateClass;
        double crossing; // samples from L/2
        double overshoot;
        double dip;
    };
    // A negative crossing lies before the middle of the table. The overshoot and dip are limits,
    // not exact targets.
    const Case cases[] = {
        {0, 0.21, 1.068, -0.075}, {1, -0.85, 1.074, -0.071}, {2, -1.45, 1.031, -0.055}};
    for (const Case& c : cases)
    {
        brex::BrexBlepTable t;
        ASSERT_TRUE(t.build(c.rateClass));
        const float* v = t.data();
        const int n = t.length();
        const int m = t.oversampling();
        const auto [lo, hi] = std::minmax_element(v, v + n);
        EXPECT_LE(*hi, c.overshoot + 1e-4) << c.rateClass;
        EXPECT_GE(*lo, c.dip - 1e-4) << c.rateClass;
        EXPECT_GT(*hi, 1.0f); // band-limited: it rings
        // The table is a whole step, from 0 at its first entry to 1 at its last.
        EXPECT_NEAR(v[0], 0.0f, 1e-3);
        EXPECT_NEAR(v[n - 1], 1.0f, 2e-3);
        // Finds the first entry at or above one half. Its distance from the middle is counted in
        // table entries, and dividing by the oversampling turns that into samples; the tolerance
        // is two entries.
        int k = 0;
        while (v[k] < 0.5f)
            ++k;
        EXPECT_NEAR((k - n / 2) / static_cast<double>(m), c.crossing, 2.0 / m) << c.rateClass;
    }
}

// ---------------------------------------------------------------------------------------------
// Envelopes

class BrexEnvelopeTest : public ::testing::Test
{
protected:
    // Some tests call this again inside a loop to start from a fresh envelope, so the gate record
    // is cleared here as well. Without setInUse(true) the voice would stay idle.
    void SetUp() override
    {
        ASSERT_EQ(env.construct(1, kBlock, kHistory, 2), 0);
        gate.record = bxmGateRecord{};
        env.connectGate(0, &gate.port);
        env.setInUse(true);
    }
    // Peak and sustain default to 1, so that after the attack the level stays at 1 and a release
    // starts from there.
    void times(float a, float s, float d, float r, float peak = 1.0f, float sustain = 1.0f)
    {
        record.attackMs = a;
        record.slopeMs = s;
        record.decayMs = d;
        record.releaseMs = r;
        record.peak = peak;
        record.sustain = sustain;
        env.command(54, record);
    }
    // Blocks until the level first passes `level` (rising or falling as `rising` says).
    int samplesUntil(float level, bool rising, int limitBlocks = 2000)
    {
        // The count starts at the first block rendered by this call. The whole block holding the
        // crossing has been rendered when the function returns, so a following call starts at the
        // next block. A level that is not reached within the limit gives -1.
        for (int b = 0; b < limitBlocks; ++b)
        {
            env.renderBlock();
            const float* out = env.outputPort(0)->data;
            for (int i = 0; i < kBlock; ++i)
                if (rising ? out[i] >= level : out[i] <= level)
                    return b * kBlock + i;
        }
        return -1;
    }
    brex::BrexEnvelope env;
    brex::BrexEnvelope::Record record;
    Gate gate;
};

TEST_F(BrexEnvelopeTest, WithoutReaderEveryVoiceIsIdle)
{
    env.setInUse(false);
    // The gate is on, so the idle state can come only from the missing reader.
    gate.record.state = 1;
    env.renderBlock();
    EXPECT_EQ(env.state(0), brex::BrexEnvelope::kIdle);
}

TEST_F(BrexEnvelopeTest, TimesBelowTheirFloorsUseTheFloors)
{
    // Attack 0.3 ms: from 0 to 1 - 1/e in 0.3 ms x 44.1 = 13 samples.
    times(0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.5f);
    gate.record.state = 1;
    const int attack = samplesUntil(1.0f - static_cast<float>(std::exp(-1.0)), true);
    // The exact figure is 13.23 samples, hence the tolerance of one.
    EXPECT_NEAR(attack, 13, 1);
    // Decay floor 1 ms towards 0.5, release floor 10 ms: 1/e of the level in 441 samples.
    for (int b = 0; b < 20; ++b)
        env.renderBlock();
    EXPECT_EQ(env.state(0), brex::BrexEnvelope::kSustain);
    gate.record.state = 0;
    // The release starts from the sustain level 0.5, so the level to wait for is 0.5 / e = 0.184.
    const int release = samplesUntil(0.5f * static_cast<float>(std::exp(-1.0)), false);
    EXPECT_NEAR(release, 441, 2);
}

TEST_F(BrexEnvelopeTest, MeasuredAttackAndReleaseTimesAndEnds)
{
    struct Case
    {
        float attackMs;
        float releaseMs;
    };
    for (const Case& c : {Case{5.0f, 50.0f}, Case{20.0f, 200.0f}})
    {
        SetUp();
        times(c.attackMs, 1.0f, 1.0f, c.releaseMs);
        gate.record.state = 1;
        const int attack = samplesUntil(1.0f - static_cast<float>(std::exp(-1.0)), true);
        // The time is a time constant, not the time to the top: 5 ms gives 220.5 samples to 1 -
        // 1/e.
        EXPECT_NEAR(attack, c.attackMs * 44.1f, 2.0f);
        // 200 blocks are about 200 ms, ten time constants of the slower attack, so the release
        // starts from a level of practically 1.
        for (int b = 0; b < 200; ++b)
            env.renderBlock();
        gate.record.state = 0;
        const int release = samplesUntil(static_cast<float>(std::exp(-1.0)), false);
        EXPECT_NEAR(release, c.releaseMs * 44.1f, 0.01f * c.releaseMs * 44.1f);
        // An exponential never reaches zero, so the voice counts as finished once its level falls
        // under kReleaseEnd. The limit of 2000 blocks is about ten of the longer release
        // constants.
        for (int b = 0; b < 2000 && env.state(0) != brex::BrexEnvelope::kFinished; ++b)
            env.renderBlock();
        EXPECT_EQ(env.state(0), brex::BrexEnvelope::kFinished);
        EXPECT_LT(env.lastLevel(0), brex::BrexEnvelope::kReleaseEnd);
    }
}

TEST_F(BrexEnvelopeTest, RetriggerAimsAboveTheLevelItFinds)
{
    struct Case
    {
        float level;
        float target;
    };
    // The distance is not fixed: from 0.3 the attack aims 1.0 higher, from 0.5 only 0.55 higher.
    // Both targets lie above the peak of 1.
    for (const Case& c : {Case{0.3f, 1.3f}, Case{0.5f, 1.05f}})
    {
        SetUp();
        // The sustain is set to the level under test, so the envelope comes to rest there before
        // the retrigger.
        times(1.0f, 1.0f, 1.0f, 10.0f, 1.0f, c.level);
        gate.record.state = 1;
        for (int b = 0; b < 100; ++b)
            env.renderBlock();
        ASSERT_NEAR(env.lastLevel(0), c.level, 1e-3);
        // The gate stays on; only the retrigger flag starts the new attack, and one block is
        // enough to set its target.
        gate.record.retrigger = 1;
        env.renderBlock();
        EXPECT_NEAR(env.attackTarget(0), c.target, 1e-3);
    }
}

// ---------------------------------------------------------------------------------------------
// VCA

class BrexVcaTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(vca.construct(1, kBlock, kHistory), 0);
        vca.connectAudio(0, &audio.port);
        vca.connectEnvelope(0, &envelope.port);
        // With the envelope held at 1, the output level depends only on the volume, the AM input
        // and the DC blocker.
        envelope.fill(1.0f);
        record.state = brex::BrexVca::kSounding;
        vca.command(101, record);
        record.volumeDb = 0.0f;
        vca.command(112, record);
    }
    brex::BrexVca vca;
    brex::BrexVca::Record record;
    Signal audio;
    Signal envelope;
};

TEST_F(BrexVcaTest, ZeroDecibelsRisesInAboutTenMilliseconds)
{
    // Per block glide with a 10 ms constant: 1 - 1/e after 441 samples (10 blocks).
    for (int b = 0; b < 10; ++b)
        vca.process();
    // Ten blocks are 440 samples, so the exact value is 1 - exp(-440/441) = 0.631.
    EXPECT_NEAR(vca.volume(), 1.0f - std::exp(-1.0f), 0.02f);
    for (int b = 0; b < 200; ++b)
        vca.process();
    EXPECT_NEAR(vca.volume(), 1.0f, 1e-4f);
}

TEST_F(BrexVcaTest, DcBlockerCornerNearSixHertzAtEveryRate)
{
    for (float rate : {44100.0f, 96000.0f})
    {
        SetUp();
        vca.setSampleRate(rate);
        // Lets the volume glide settle, so that it does not colour the level measured below.
        for (int b = 0; b < 400; ++b)
            vca.process();
        // A sine at the corner loses 3 dB.
        const double f = 16.0 * std::log(10.0) / (2.0 * kPi);
        std::vector<float> out;
        double phase = 0.0;
        // Four seconds are rendered and only the second half is kept, about 12 cycles of this slow
        // sine with the start transient gone.
        const int blocks = static_cast<int>(rate * 4 / kBlock);
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < kBlock; ++i)
            {
                audio.port.data[i] = static_cast<float>(std::sin(phase));
                phase += 2.0 * kPi * f / rate;
            }
            vca.process();
            if (b > blocks / 2)
                out.insert(out.end(), vca.output(0), vca.output(0) + kBlock);
        }
        // A unit sine has an RMS of 0.707, and 3 dB less is 0.5.
        EXPECT_NEAR(audio_analysis::rms(out), std::sqrt(0.5) / std::sqrt(2.0), 0.02) << rate;
    }
}

TEST_F(BrexVcaTest, AmountHalfWithInputOneGainsTwentyDecibels)
{
    Signal am(1);
    am.fill(1.0f);
    vca.connectAm(0, &am.port);
    record.amAmount = 0.5f;
    vca.command(102, record);
    for (int b = 0; b < 400; ++b)
    {
        // The sign alternates with every sample, far above the DC blocker's corner, and the
        // constant magnitude makes the peak a direct reading of the gain: 0.01 x 10 = 0.1. The
        // block length is even, so the pattern runs on across blocks.
        for (int i = 0; i < kBlock; ++i)
            audio.port.data[i] = (i % 2) ? 0.01f : -0.01f;
        vca.process();
    }
    EXPECT_NEAR(audio_analysis::peak(vca.output(0), kBlock), 0.1, 0.002);
}

// ---------------------------------------------------------------------------------------------
// Oscillators

// A drift's path, read every 50 ms over a second at 44.1 kHz and at half, twice and four
// times that rate: it wanders (beyond minSpread after its first 200 ms, so the check means
// something) and stands at each reading where it stands at 44.1 kHz, within tolerance(value).
template <typename Path, typename Tolerance>
void expectTheSamePathAtEveryRate(const Path& path, float minSpread, const Tolerance& tolerance)
{
    const std::vector<float> reference = path(44100.0f);
    // The first four readings, up to 200 ms, are left out here and in the comparison below.
    // Without the spread check a drift that stood still would pass.
    ASSERT_GT(*std::max_element(reference.begin() + 4, reference.end()) -
                  *std::min_element(reference.begin() + 4, reference.end()),
              minSpread);
    for (const float r : {22050.0f, 88200.0f, 176400.0f})
    {
        const std::vector<float> at = path(r);
        for (size_t k = 4; k < at.size(); ++k)
            EXPECT_NEAR(at[k], reference[k], tolerance(reference[k]))
                << r << " Hz, " << 50 * (k + 1) << " ms";
    }
}

// The pitch's drift wanders as fast at every rate: at half, twice and four times 44.1 kHz a
// held voice's frequency stands after the same time where it stands at 44.1 kHz (stepped once
// a block, the drift ran four times as fast at 176.4 kHz).
TEST(BrexOscillatorDrift, WandersAsFastAtEveryRate)
{
    brex::BrexTables tables;
    ASSERT_TRUE(tables.build());
    // One step table per rate class, kept outside the lambda because each oscillator is given a
    // pointer to this array.
    std::vector<brex::BrexBlepTable> steps(brex::BrexBlepTable::kClasses);
    const auto path = [&](float r)
    {
        const int c = brex::BrexBlepTable::classOf(r);
        // The build runs only when the class has no data yet, so rates that share a class share
        // its table.
        EXPECT_TRUE(steps[static_cast<size_t>(c)].data() != nullptr ||
                    steps[static_cast<size_t>(c)].build(c));
        // A new oscillator for every rate, so that each path starts from the same state.
        auto osc = std::make_unique<brex::BrexOscillator>();
        EXPECT_EQ(osc->construct(1, 1, steps.data(), tables.sine(), tables.exp16().data()), 0);
        osc->setSampleRate(r);
        osc->setOutputUsed(brex::BrexOscillator::kSaw, true);
        brex::BrexOscillator::Record record;
        record.driftSmoothing = 0.01f;
        record.driftDepth = 0.1f;
        osc->command(6, record);
        record.voice = 0;
        record.frequency = 440.0f;
        record.state = brex::BrexOscillator::kSounding;
        // The number of blocks grows with the rate: 25 at 22.05 kHz, 50 at 44.1 kHz and 200 at
        // 176.4 kHz. Readings with the same index therefore belong to the same moment.
        const int blocksPer50Ms = static_cast<int>(std::lround(50.0 * r / 44100.0));
        std::vector<float> hz;
        for (int k = 0; k < 20; ++k)
        {
            for (int b = 0; b < blocksPer50Ms; ++b)
            {
                // The voice command is sent before each block, as for a held note whose frequency
                // is refreshed all the time; the drift must carry on across these repeats.
                osc->command(3, record);
                osc->process();
            }
            hz.push_back(osc->frequency(0));
        }
        return hz;
    };
    // The path has to wander by more than 2 Hz around 440 Hz, while the rates may differ by only
    // 0.5 Hz.
    expectTheSamePathAtEveryRate(path, 2.0f, [](float) { return 0.5f; });
}

// ---------------------------------------------------------------------------------------------
// Filters

class BrexFilterTest : public ::testing::Test
{
protected:
    void SetUp() override { prepare(44100.0f); }
    void prepare(float newRate)
    {
        // Tests call prepare() repeatedly to change the rate, so it sets up the tables, the filter
        // and its audio input again each time.
        ASSERT_TRUE(tables.build());
        ASSERT_EQ(filter.construct(1, kBlock, kHistory, &tables.exp512(), &tables.exp8(),
                                   &tables.tangent()),
                  0);
        filter.setSampleRate(newRate);
        filter.connectInput(brex::BrexFilter::kAudioInput, 0, &audio.port);
        filter.setInUse(true);
        rate = newRate;
    }
    void settings(int type, float cutoff, float resonance, float gainDb = 0.0f)
    {
        record.type = type;
        record.cutoff = cutoff;
        record.resonance = resonance;
        record.gainDb = gainDb;
        // Command 3 carries the filter's settings and command 4 the voice state, so a test can
        // later send 3 alone to change a sounding voice.
        filter.command(3, record);
        record.state = brex::BrexFilter::kSounding;
        filter.command(4, record);
    }
    // Runs `blocks` blocks of input made by `source(sample index)`; returns the output.
    template <typename Source>
    std::vector<float> run(int blocks, Source source)
    {
        std::vector<float> out;
        // The sample index restarts at 0 with every call while the filter keeps its state, so a
        // second run() continues the voice but starts its source anew.
        int t = 0;
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < kBlock; ++i)
                audio.port.data[i] = source(t++);
            filter.process();
            const float* o = filter.outputPort(0)->data;
            out.insert(out.end(), o, o + kBlock);
        }
        return out;
    }
    brex::BrexTables tables;
    brex::BrexFilter filter;
    brex::BrexFilter::Record record;
    Signal audio;
    float rate = 44100.0f;
};

TEST_F(BrexFilterTest, PassThroughIsTheInputFortySamplesLate)
{
    // At 0 dB gain these types must all leave the signal alone, with only the look-ahead's 40
    // samples of delay.
    for (int type : {11, 4, 8, 9})
    {
        SetUp();
        settings(type, 1000.0f, 1.0f, 0.0f);
        const auto in = [](int t)
        { return static_cast<float>(std::sin(0.05 * t) + 0.3 * std::sin(0.7 * t)); };
        const std::vector<float> out = run(20, in);
        // Starts at 100, well past the delay, so that the input's onset is not compared.
        for (int t = 100; t < 800; ++t)
            ASSERT_NEAR(out[static_cast<size_t>(t)], in(t - 40), 1e-5)
                << "type " << type << " at " << t;
    }
}

TEST_F(BrexFilterTest, LowPassIsThreeDecibelsDownAtItsCutoff)
{
    for (float r : {44100.0f, 96000.0f})
    {
        prepare(r);
        settings(6, 1000.0f, 0.0f);
        const double w = 2.0 * kPi * 1000.0 / r;
        // The block count follows the rate, so about one second is rendered at both rates, and the
        // tail is taken long after the cutoff has settled.
        const std::vector<float> out = run(static_cast<int>(r / kBlock), [&](int t)
                                           { return static_cast<float>(std::sin(w * t)); });
        const std::vector<float> tail(out.end() - 8192, out.end());
        // -3.01 dB is half the power, where a second-order low-pass without resonance has its
        // cutoff.
        EXPECT_NEAR(20.0 * std::log10(audio_analysis::rms(tail) / std::sqrt(0.5)), -3.01, 0.1) << r;
        // The ceiling is 19845 Hz at 44.1 kHz and 43200 Hz at 96 kHz.
        EXPECT_FLOAT_EQ(filter.maximumCutoff(), 0.45f * r);
    }
}

// Under 44.1 kHz the filter runs oversampled: a resonance near 10 kHz, under half of 22.05
// kHz, rings as high as at 44.1 kHz (the ceiling held it at 9.9 kHz, 9.3 kHz for the
// resonant type, and 1.4 to 20 dB lower), and a tone passes through at its level.
TEST_F(BrexFilterTest, AResonanceUnderHalfTheRateRingsAsAt44k)
{
    // Each case gives the filter's setting, the test tone in hertz and the difference allowed
    // between rates. Type 11 passes the signal through, so it gets the much narrower 0.05 dB.
    const struct
    {
        int type;
        float cutoff;
        float resonance;
        double hz;
        double withinDb;
    } cases[] = {{12, 10000.0f, 15.0f, 10000.0, 1.0}, {12, 9800.0f, 10.0f, 9500.0, 1.0},
                 {6, 10000.0f, 4.0f, 10000.0, 1.0},   {6, 10300.0f, 2.0f, 10000.0, 1.0},
                 {11, 1000.0f, 0.0f, 10400.0, 0.05},  {11, 1000.0f, 0.0f, 440.0, 0.05}};
    for (const auto& c : cases)
    {
        const auto levelDb = [&](float r)
        {
            prepare(r);
            settings(c.type, c.cutoff, c.resonance);
            // The step is computed from the rate, so the tone keeps its frequency in hertz and the
            // levels can be compared.
            const double w = 2.0 * kPi * c.hz / r;
            const std::vector<float> out = run(static_cast<int>(r / kBlock), [&](int t)
                                               { return static_cast<float>(std::sin(w * t)); });
            const std::vector<float> tail(out.end() - 4096, out.end());
            EXPECT_TRUE(audio_analysis::allFinite(out));
            return 20.0 * std::log10(audio_analysis::rms(tail) / std::sqrt(0.5));
        };
        // The level at 44.1 kHz is the yardstick; the lower rates are held to it and not to an
        // absolute figure.
        const double reference = levelDb(44100.0f);
        for (float r : {22050.0f, 32000.0f})
            EXPECT_NEAR(levelDb(r), reference, c.withinDb)
                << "type " << c.type << ", " << c.hz << " Hz at " << r << " Hz";
    }
    // Oversampled, the ceiling is 44.1 kHz's.
    prepare(22050.0f);
    // That is 19845 Hz, although half the outer rate is only 11025 Hz.
    EXPECT_FLOAT_EQ(filter.maximumCutoff(), 0.45f * 44100.0f);
}

TEST_F(BrexFilterTest, ResonantLowPassHasDcGainTwo)
{
    settings(12, 2000.0f, 0.0f);
    const std::vector<float> out = run(100, [](int) { return 0.25f; });
    // A constant 0.25 settles at 0.5, the factor two that this type has at DC.
    EXPECT_NEAR(out.back(), 0.5f, 1e-3);
}

TEST_F(BrexFilterTest, ResonantLowPassRingsAfterItsStartBurst)
{
    settings(12, 1000.0f, 20.0f); // q = 4
    // The input is silent throughout, so whatever sounds here was started by the filter itself.
    std::vector<float> out = run(400, [](int) { return 0.0f; });
    // The tail begins about 300 ms after the start, so the ringing has to last and not merely
    // occur.
    const std::vector<float> tail(out.end() - 4096, out.end());
    EXPECT_GT(audio_analysis::rms(tail), 0.05);
    EXPECT_TRUE(audio_analysis::allFinite(out));
    const double hz =
        audio_analysis::estimatePitchHz(tail.data(), tail.size(), 44100.0, 200.0, 4000.0);
    EXPECT_NEAR(hz, 1000.0, 100.0);
}

TEST_F(BrexFilterTest, RingingSurvivesACutoffJumpWithoutAClick)
{
    settings(12, 1000.0f, 20.0f);
    const std::vector<float> before = run(400, [](int) { return 0.0f; });
    // Only the last 2048 samples count, since the louder start of the ringing would widen the
    // bound used below.
    const double level = audio_analysis::peak(before.data() + before.size() - 2048, 2048);
    ASSERT_GT(level, 0.05);
    // Only the settings command follows, without a new voice command, so the jump meets a voice
    // that is still ringing.
    record.cutoff = 2000.0f;
    filter.command(3, record);
    const std::vector<float> after = run(200, [](int) { return 0.0f; });
    // A sinusoid of the larger amplitude at the new cutoff moves at most 2 pi f / rate x its
    // peak per sample; a click would step far beyond that.
    const double bound =
        2.0 * kPi * 2000.0 / 44100.0 * std::max(level, audio_analysis::peak(after)) * 1.2;
    // The first difference spans the two runs, which is the very sample where a click would
    // appear.
    double largest = std::fabs(after[0] - before.back());
    for (size_t i = 1; i < after.size(); ++i)
        largest = std::max(largest, static_cast<double>(std::fabs(after[i] - after[i - 1])));
    EXPECT_LT(largest, bound);
    const std::vector<float> tail(after.end() - 4096, after.end());
    // The ringing must go on at the new cutoff; a filter that fell silent would pass the click
    // check too.
    EXPECT_GT(audio_analysis::rms(tail), 0.02);
    EXPECT_NEAR(audio_analysis::estimatePitchHz(tail.data(), tail.size(), 44100.0, 500.0, 4000.0),
                2000.0, 200.0);
}

// A reset meets a voice still running (a solo voice is never freed) with the old sound
// ringing in its recursion and 40 samples of it still in its look-ahead: the next block
// starts the voice at rest, so that silence after the reset is exact silence from its first
// sample, as in a voice that never played. Without that the first note of the next sound
// began on a burst of the old one.
TEST_F(BrexFilterTest, AfterARestartSilenceInIsSilenceOut)
{
    const struct
    {
        int type;
        float resonance;
    } cases[] = {{12, 15.0f}, {6, 8.0f}, {7, 4.0f}, {13, 0.0f}, {14, 0.0f}, {11, 0.0f}};
    for (const auto& c : cases)
    {
        SetUp();
        settings(c.type, 1000.0f, c.resonance);
        // A square wave with a period of 100 samples, 441 Hz, loads the recursion and the
        // look-ahead with strong sound.
        const std::vector<float> loud =
            run(100, [](int t) { return static_cast<float>(t % 100 < 50 ? 0.8 : -0.8); });
        // Makes sure the voice still sounds just before the restart, otherwise the silence after
        // it would prove nothing.
        ASSERT_GT(audio_analysis::rms(loud.data() + loud.size() - kBlock, kBlock), 0.01)
            << "type " << c.type;
        filter.restartVoices();
        const std::vector<float> after = run(20, [](int) { return 0.0f; });
        // The comparison is exact: even a tiny remnant in the recursion or in the 40 samples of
        // look-ahead fails it.
        EXPECT_EQ(audio_analysis::peak(after), 0.0) << "type " << c.type;
        // And the voice plays the next sound (a sine at the cutoff).
        const std::vector<float> next =
            run(40, [](int t) { return static_cast<float>(std::sin(0.1425 * t)); });
        EXPECT_GT(audio_analysis::rms(next.data() + next.size() - 440, 440), 0.05)
            << "type " << c.type;
    }
}

// The cutoff's drift wanders as fast at every rate: at twice and four times 44.1 kHz, and at
// half of it, it stands after the same time where it stands at 44.1 kHz (stepped once a block,
// it ran four times as fast at 176.4 kHz).
TEST_F(BrexFilterTest, DriftWandersAsFastAtEveryRate)
{
    // Each rate starts from a newly prepared filter, so the drift begins at the same point and the
    // paths can be compared reading by reading.
    const auto path = [this](float r)
    {
        prepare(r);
        record.driftSmoothing = 0.05f;
        record.driftAmount = 1.0f;
        filter.command(11, record);
        settings(6, 1000.0f, 0.0f);
        // Blocks stay 44 samples long at every rate, so 50 ms take 25 blocks at 22.05 kHz and 200
        // at 176.4 kHz.
        const int blocksPer50Ms = static_cast<int>(std::lround(50.0 * r / 44100.0));
        std::vector<float> cutoffs;
        for (int k = 0; k < 20; ++k)
        {
            // The input is silent because only the cutoff is read; the drift advances with the
            // blocks and not with the sound.
            run(blocksPer50Ms, [](int) { return 0.0f; });
            cutoffs.push_back(filter.baseCutoff(0));
        }
        return cutoffs;
    };
    expectTheSamePathAtEveryRate(path, 20.0f, [](float cutoff) { return 0.01f * cutoff; });
}

TEST_F(BrexFilterTest, ResonanceCordCannotMakeQZero)
{
    Signal width(1);
    // The lowest resonance setting together with a cord at -1 pushes Q as far down as this test
    // can. A Q of zero or less would make the filter's coefficients unusable, so the output has to
    // stay finite and below 10.
    width.fill(-1.0f);
    filter.connectInput(brex::BrexFilter::kWidthInput, 0, &width.port);
    for (int type : {4, 7, 10, 5, 6})
    {
        settings(type, 1000.0f, 0.0f, 6.0f);
        const std::vector<float> out =
            run(50, [](int t) { return static_cast<float>(std::sin(0.1 * t)); });
        EXPECT_TRUE(audio_analysis::allFinite(out)) << type;
        EXPECT_LT(audio_analysis::peak(out), 10.0) << type;
    }
}

// A voice's cutoff glides from where it stands to a new setting (a fresh voice from 20 kHz) a
// share of the way each block; the glide takes as long at every rate: 40 ms after a setting of
// 1 kHz the cutoff stands within 2 % of where it stands at 44.1 kHz (3.45 kHz). With 44.1 kHz's
// share at every rate it stood at 7.8 kHz at 22.05 kHz and at 1.2 kHz at 96 kHz.
TEST_F(BrexFilterTest, CutoffGlideTakesAsLongAtEveryRate)
{
    const auto after40Ms = [this](float r)
    {
        prepare(r);
        settings(6, 1000.0f, 0.0f);
        // The time is rounded to whole blocks: 40 at 44.1 kHz, 20 at 22.05 kHz and 175 at 192 kHz.
        run(static_cast<int>(std::lround(0.04 * r / kBlock)), [](int) { return 0.0f; });
        return filter.currentCutoff(0);
    };
    const float reference = after40Ms(44100.0f);
    // Pins the reference itself, so that the rates cannot agree on a wrong glide.
    EXPECT_NEAR(reference, 3450.0f, 100.0f);
    for (const float r : {22050.0f, 48000.0f, 96000.0f, 192000.0f})
        EXPECT_NEAR(after40Ms(r), reference, 0.02f * reference) << r;
}

TEST_F(BrexFilterTest, CutoffsStayInsideThirtyHertzAndFmax)
{
    // Declared outside the loop because the filter goes on using its port; only its value changes
    // from case to case.
    Signal mod(1);
    for (float m : {-3.0f, 3.0f})
    {
        SetUp();
        mod.fill(m);
        // Connected after SetUp(), which constructs the filter anew.
        filter.connectInput(0, 0, &mod.port);
        settings(6, 1000.0f, 0.0f);
        run(4, [](int) { return 0.0f; });
        EXPECT_GE(filter.currentCutoff(0), 30.0f);
        EXPECT_LE(filter.currentCutoff(0), filter.maximumCutoff());
    }
}

} // namespace brex_test

namespace brex_test
{

// ---------------------------------------------------------------------------------------------
// Noise

class BrexNoiseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(noise.construct(2, kBlock, kHistory), 0);
        // Two voices are built and started, so that a test can compare their noise.
        for (int v = 0; v < 2; ++v)
        {
            record.voice = v;
            record.state = brex::BrexNoise::kSounding;
            noise.command(38, record);
        }
    }
    brex::BrexNoise noise;
    brex::BrexNoise::Record record;
};

TEST_F(BrexNoiseTest, LowPassPoleSpansHoldToFollow)
{
    struct Case
    {
        float hz;
        float pole;
    };
    // The pole is (2 hz / rate - 1) squared. At 44.1 kHz, 0 Hz gives 1, 22050 Hz gives 0 and
    // 5512.5 Hz gives (0.25 - 1)^2 = 0.5625.
    for (const Case& c : {Case{0.0f, 1.0f}, Case{22050.0f, 0.0f}, Case{5512.5f, 0.5625f}})
    {
        SetUp();
        noise.setOutputUsed(brex::BrexNoise::kLowPass, true);
        record.lowPassHz = c.hz;
        noise.command(39, record);
        // The pole glides to its target, so it is read only after 200 blocks.
        for (int b = 0; b < 200; ++b)
            noise.renderBlock();
        EXPECT_NEAR(noise.lowPassPole(), c.pole, 1e-4) << c.hz;
    }
    // Pole 0: the output follows the input; pole 1: it holds.
    Signal in;
    // The last case left the pole at 0.5625, so the low-pass settles on the constant input well
    // within the 20 blocks.
    in.fill(0.75f);
    noise.connectInput(brex::BrexNoise::kLowPassInput, 0, &in.port);
    for (int b = 0; b < 20; ++b)
        noise.renderBlock();
    EXPECT_FLOAT_EQ(noise.outputPort(brex::BrexNoise::kLowPass, 0)->data[kBlock - 1], 0.75f);
}

// The low-pass and high-pass corners are set in hertz and stay there when the rate changes.
TEST_F(BrexNoiseTest, FilterCornersStayInHertzAcrossARateChange)
{
    noise.setOutputUsed(brex::BrexNoise::kLowPass, true);
    record.lowPassHz = 1000.0f;
    noise.command(39, record);
    // The corner is sent once, before the loop. The filter has to keep it in hertz and work out a
    // new pole at each rate change.
    for (const float rate : {96000.0f, 22050.0f, 44100.0f})
    {
        noise.setSampleRate(rate);
        for (int b = 0; b < 400; ++b)
            noise.renderBlock();
        // At 96 kHz a is -0.979, giving a pole of 0.9588; at 22.05 kHz a is -0.909, giving 0.827.
        const double a = 2.0 * 1000.0 / rate - 1.0;
        EXPECT_NEAR(noise.lowPassPole(), a * a, 1e-4) << rate;
    }
}

// What a musician hears of the noise is the part under a filter's corner: its level in a band
// (500 Hz to 5 kHz) stays at every rate, for the white and the pink.
TEST_F(BrexNoiseTest, WhiteAndPinkKeepTheirLevelInABandAtEveryRate)
{
    const auto bandLevel = [this](int output, float rate)
    {
        SetUp();
        noise.setSampleRate(rate);
        noise.setOutputUsed(output, true);
        std::vector<float> s;
        // Half a second at any rate, so the level is averaged over the same time each time.
        while (s.size() < static_cast<size_t>(rate / 2))
        {
            noise.renderBlock();
            const float* p = noise.outputPort(output, 0)->data;
            s.insert(s.end(), p, p + kBlock);
        }
        const double high = audio_analysis::rmsBelow(s, 5000.0, rate);
        const double low = audio_analysis::rmsBelow(s, 500.0, rate);
        // Powers subtract where amplitudes do not, so the band's power is the power below 5 kHz
        // less the power below 500 Hz.
        return 10.0 * std::log10(high * high - low * low);
    };
    for (const int output : {brex::BrexNoise::kWhite0, brex::BrexNoise::kPink0})
    {
        const double reference = bandLevel(output, 44100.0f);
        for (const float rate : {22050.0f, 48000.0f, 96000.0f, 192000.0f})
            EXPECT_NEAR(bandLevel(output, rate), reference, 0.5)
                << (output == brex::BrexNoise::kWhite0 ? "white, " : "pink, ") << rate << " Hz";
    }
}

TEST_F(BrexNoiseTest, VoicesDifferAndPinkNeedsItsWhite)
{
    // Only the pink output is switched on. It is made from the white, so the white must be
    // generated all the same.
    noise.setOutputUsed(brex::BrexNoise::kPink0, true);
    std::vector<float> w0, w1, pink;
    for (int b = 0; b < 200; ++b)
    {
        noise.renderBlock();
        const float* a = noise.outputPort(brex::BrexNoise::kWhite0, 0)->data;
        const float* c = noise.outputPort(brex::BrexNoise::kWhite0, 1)->data;
        const float* p = noise.outputPort(brex::BrexNoise::kPink0, 0)->data;
        w0.insert(w0.end(), a, a + kBlock);
        w1.insert(w1.end(), c, c + kBlock);
        pink.insert(pink.end(), p, p + kBlock);
    }
    EXPECT_GT(audio_analysis::rms(w0), 0.5); // generated though only pink is read
    // The voices need separate noise: equal sequences would add up as one louder source.
    EXPECT_NE(w0, w1);
    EXPECT_GT(audio_analysis::rms(pink), 0.05);
    EXPECT_LT(audio_analysis::peak(pink), 2.0);
    EXPECT_TRUE(audio_analysis::allFinite(pink));
}

} // namespace brex_test

namespace brex_test
{

// ---------------------------------------------------------------------------------------------
// Envelope followers

TEST(BrexFollower, ThresholdsWithHysteresisAndTime)
{
    brex::BrexFollower follower;
    ASSERT_EQ(follower.construct(1, kBlock, kHistory), 0);
    follower.setSampleRate(44100.0f);
    brex::BrexFollower::Record record;
    record.time = 20.0f;
    record.thresholdDb = -6.0f;
    follower.command(39, record);
    record.voice = 0;
    record.state = brex::BrexFollower::kSounding;
    follower.command(38, record);
    // A time of 20 gives a constant of 8820 samples, which is 200 ms at 44.1 kHz.
    EXPECT_NEAR(follower.coefficient(), 1.0 - std::exp(-1.0 / 8820.0), 1e-9);
    // The thresholds lie 1 dB either side of the -6 dB setting: -5 dB is 0.562 and -7 dB is 0.447.
    EXPECT_NEAR(follower.upperThreshold(), 0.562, 0.001);
    EXPECT_NEAR(follower.lowerThreshold(), 0.447, 0.001);

    Signal signal;
    Signal control(1);
    follower.connectInput(brex::BrexFollower::kSignalInput, 0, &signal.port);
    follower.connectInput(brex::BrexFollower::kControlInput, 0, &control.port);
    follower.setUse(true, true);
    // These refer to the follower's own gate records, so they show the new states after each
    // process() without being fetched again.
    const bxmGateRecord& above = *follower.outputPort(brex::BrexFollower::kAbove, 0)->gate;
    const bxmGateRecord& below = *follower.outputPort(brex::BrexFollower::kBelow, 0)->gate;
    struct Case
    {
        float level;
        int above;
        int below;
    };
    // In sequence: between the thresholds the gates keep what they had.
    const Case cases[] = {{0.3f, 0, 1}, {0.5f, 0, 1}, {0.57f, 1, 0}, {0.5f, 1, 0}, {0.44f, 0, 1}};
    for (const Case& c : cases)
    {
        // The signal input stays at zero during this loop, so the gates must be driven by the
        // control input alone.
        control.fill(c.level);
        follower.process();
        EXPECT_EQ(above.state, c.above) << c.level;
        EXPECT_EQ(below.state, c.below) << c.level;
    }
    // The envelope still follows the signal input: 1 - 1/e of a step after 8820 samples.
    signal.fill(1.0f);
    for (int b = 0; b < 200; ++b)
        follower.process();
    // 200 blocks are 8800 samples. The envelope starts from 0, since the signal was silent until
    // now, and should reach 0.631.
    const float e = follower.outputPort(brex::BrexFollower::kLevel, 0)->data[kBlock - 1];
    EXPECT_NEAR(e, 1.0 - std::exp(-8800.0 / 8820.0), 0.002);
}

} // namespace brex_test

namespace brex_test
{

// ---------------------------------------------------------------------------------------------
// LFOs

class BrexLfoTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tables.build());
        ASSERT_EQ(lfo.construct(1, kBlock, kHistory, tables.sine()), 0);
        lfo.setSampleRate(44100.0f);
        record.voice = 0;
        record.state = 16;
        lfo.command(3, record);
    }
    brex::BrexTables tables;
    brex::BrexLfo lfo;
    brex::BrexLfo::Record record;
};

TEST_F(BrexLfoTest, TempoSyncAndSquareWidth)
{
    record.tempoSync = 1;
    record.tempo = 120.0f;
    record.tempoRatio = 1;
    record.width = 0.5f;
    lfo.command(1, record);
    // 120 beats per minute are 2 beats a second, and ratio 1 gives one cycle per beat.
    EXPECT_NEAR(lfo.rate(), 2.0, 1e-6);
    lfo.setOutputUsed(brex::BrexLfo::kSquare, true);
    // Over 10 s the pulse is high for half the blocks and changes 2 x 2 times a second.
    int high = 0;
    int changes = 0;
    // A negative value marks that there is no earlier block yet, so the first reading is not
    // counted as a change.
    float last = -1.0f;
    const int blocks = 10 * 44100 / kBlock;
    for (int b = 0; b < blocks; ++b)
    {
        // The LFO advances once per block, so the first sample of its output stands for the whole
        // block.
        lfo.step();
        const float v = lfo.outputPort(brex::BrexLfo::kSquare, 0)->data[0];
        high += v > 0.5f ? 1 : 0;
        changes += (last >= 0.0f && v != last) ? 1 : 0;
        last = v;
    }
    EXPECT_NEAR(high / static_cast<double>(blocks), 0.5, 0.01);
    // Ten seconds at 2 Hz with two edges per cycle make 40 changes; one may fall outside the span.
    EXPECT_NEAR(changes, 40, 1);
}

TEST_F(BrexLfoTest, FadeTimeZeroJumpsOneBlockAfterTheDelay)
{
    record.fadeMs = 0.0f;
    record.delayMs = 10.0f; // 10 blocks at 44.1 kHz
    lfo.command(1, record);
    lfo.setOutputUsed(brex::BrexLfo::kSine, true);
    int first = -1;
    for (int b = 1; b < 40 && first < 0; ++b)
    {
        lfo.step();
        // With a fade time of 0 the level goes straight to 1, so testing for exactly 1 finds the
        // first block after the delay.
        if (lfo.fadeLevel(0) == 1.0f)
            first = b;
    }
    EXPECT_EQ(first, 11);
}

TEST_F(BrexLfoTest, FullWidthWithModulationStaysBounded)
{
    Signal pwm(1);
    // Full width plus full modulation asks for more than 1, and a width of 1 would divide by zero
    // in the saw's 1 - 2w / (1 - w).
    pwm.fill(1.0f);
    lfo.connectInput(brex::BrexLfo::kPwmInput, 0, &pwm.port);
    record.width = 1.0f;
    record.pwmAmount = 1.0f;
    record.rateHz = 5.0f;
    lfo.command(1, record);
    // The width stops at 1 - 1e-6, where the saw's lower end is about -1999997. That explains the
    // limit of -2.0e6 below.
    EXPECT_LE(lfo.widthInUse(), 1.0 - 1e-6);
    EXPECT_LT(lfo.randomFactor(), 1.0);
    for (int o : {brex::BrexLfo::kSaw, brex::BrexLfo::kTriangle, brex::BrexLfo::kSampleHold})
        lfo.setOutputUsed(o, true);
    // 20000 blocks are about 20 s, or 100 cycles at 5 Hz, so the bounds are tested over many wraps
    // of the phase.
    for (int b = 0; b < 20000; ++b)
    {
        lfo.step();
        // The saw spans 1 down to 1 - 2w / (1 - w) by design; the triangle and the random
        // value keep to their ranges.
        const float saw = lfo.outputPort(brex::BrexLfo::kSaw, 0)->data[0];
        const float tri = lfo.outputPort(brex::BrexLfo::kTriangle, 0)->data[0];
        ASSERT_TRUE(std::isfinite(saw)) << b;
        ASSERT_LE(saw, 1.0f) << b;
        ASSERT_GE(saw, -2.0e6f) << b;
        ASSERT_LE(std::fabs(tri), 1.01f) << b;
    }
    const float g = lfo.outputPort(brex::BrexLfo::kSampleHold, 0)->data[0];
    // Both limits are strict: the random value reaches neither 0 nor 1.
    EXPECT_GT(g, 0.0f);
    EXPECT_LT(g, 1.0f);
}

// An FM input far past its range (a mixer gain or cord amount can send one) still ends every
// step, and every output stays finite and near its range.
TEST_F(BrexLfoTest, ExtremeFmInputsEndEveryStepAndStayBounded)
{
    // From slightly too large to infinity and NaN. A phase wrapped by repeated subtraction would
    // never come back into range for an infinite increment, so the loop below also proves that
    // each step returns.
    const float inputs[] = {4.0f, 6.0f, 1e30f, std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN()};
    for (const float input : inputs)
    {
        // A new LFO for each input, so that a phase spoiled by one value cannot affect the next
        // case.
        brex::BrexLfo one;
        ASSERT_EQ(one.construct(1, kBlock, kHistory, tables.sine()), 0);
        one.setSampleRate(44100.0f);
        one.command(3, record);
        Signal fm(1);
        fm.fill(input);
        one.connectInput(brex::BrexLfo::kFmInput, 0, &fm.port);
        record.rateHz = 20.0f;
        record.width = 0.5f;
        record.fmAmount = 1.0f;
        one.command(1, record);
        for (int o = 0; o < brex::BrexLfo::kOutputs; ++o)
            one.setOutputUsed(o, true);
        for (int b = 0; b < 2000; ++b)
        {
            one.step();
            for (int o : {brex::BrexLfo::kSine, brex::BrexLfo::kSaw, brex::BrexLfo::kTriangle,
                          brex::BrexLfo::kSampleHold})
            {
                const float v = one.outputPort(o, 0)->data[0];
                ASSERT_TRUE(std::isfinite(v)) << input << " " << o << " " << b;
                // The limit of 4 is deliberately wider than the normal ranges: it rules out
                // runaway values and does not check the waveforms.
                ASSERT_LE(std::fabs(v), 4.0f) << input << " " << o << " " << b;
            }
        }
    }
}

} // namespace brex_test

namespace brex_test
{

// ---------------------------------------------------------------------------------------------
// Mixer

class BrexMixerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(mixer.construct(1, kBlock, kHistory), 0);
        record.voice = 0;
        record.state = 16;
        mixer.command(118, record);
    }
    void gain(int channel, float dB, int invert)
    {
        record.channel = channel;
        record.value = dB;
        record.invert = invert;
        // Clipping is switched off so that the tests see the plain gain.
        record.clip = 0;
        mixer.command(119, record);
    }
    // 50 blocks, about 50 ms, let the gain finish its glide. The last sample is returned because
    // it is the most settled one.
    float settled(int channel)
    {
        for (int b = 0; b < 50; ++b)
            mixer.process();
        return mixer.outputPort(channel, 0)->data[kBlock - 1];
    }
    brex::BrexMixer mixer;
    brex::BrexMixer::Record record;
};

TEST_F(BrexMixerTest, InversionAtZeroDecibelsIsMinusOne)
{
    Signal in(1);
    in.fill(0.5f);
    mixer.connectInput(0, brex::BrexMixer::kInput, 0, &in.port);
    mixer.setOutputUsed(0, true);
    gain(0, 0.0f, 1);
    // 0 dB is a linear gain of 1, and the inversion turns it into -1. The target is set at once,
    // while the output needs its glide.
    EXPECT_FLOAT_EQ(mixer.gainTarget(0), -1.0f);
    EXPECT_NEAR(settled(0), -0.5f, 1e-6);
}

TEST_F(BrexMixerTest, LinkedChannelsSumIntoTheirHead)
{
    Signal a(1), b(1), c(1);
    a.fill(0.1f);
    b.fill(0.2f);
    c.fill(0.4f);
    const Signal* ins[] = {&a, &b, &c};
    for (int ch = 0; ch < 3; ++ch)
    {
        mixer.connectInput(ch, brex::BrexMixer::kInput, 0, &ins[ch]->port);
        mixer.setOutputUsed(ch, true);
    }
    // Channel 0 is not linked itself, so it becomes the head that collects channels 1 and 2: 0.1 +
    // 0.2 + 0.4 = 0.7.
    for (int ch : {1, 2})
    {
        record.channel = ch;
        record.link = 1;
        mixer.command(121, record);
    }
    EXPECT_NEAR(settled(0), 0.7f, 1e-6);
    // Linked channels keep their own outputs, unchanged, beside their share in the head's sum.
    EXPECT_NEAR(mixer.outputPort(1, 0)->data[0], 0.2f, 1e-6);
    EXPECT_NEAR(mixer.outputPort(2, 0)->data[0], 0.4f, 1e-6);
}

TEST_F(BrexMixerTest, AmountOneAtMinusOneModulation)
{
    struct Case
    {
        int channel;
        double factor;
    };
    // The two channels answer the same modulation differently: channel 0 all but closes, at 1e-8
    // or -160 dB, while channel 12 goes through zero to -1.5.
    for (const Case& c : {Case{0, 1e-8}, Case{12, -1.5}})
    {
        SetUp();
        Signal in(1), am(1);
        in.fill(1.0f);
        am.fill(-1.0f);
        mixer.connectInput(c.channel, brex::BrexMixer::kInput, 0, &in.port);
        mixer.connectInput(c.channel, brex::BrexMixer::kAm, 0, &am.port);
        mixer.setOutputUsed(c.channel, true);
        record.channel = c.channel;
        record.value = 1.0f;
        mixer.command(120, record);
        // The run is long because the gain of channel 0 has to fall by 160 dB before it can be
        // compared.
        for (int b = 0; b < 500; ++b)
            mixer.process();
        // The tolerance has a fixed part of 1e-9, a tenth of the tiny factor of channel 0; for
        // channel 12 the relative part of 0.0015 decides.
        EXPECT_NEAR(mixer.outputPort(c.channel, 0)->data[kBlock - 1], c.factor,
                    std::fabs(c.factor) * 1e-3 + 1e-9)
            << c.channel;
    }
}

} // namespace brex_test

namespace brex_test
{

// ---------------------------------------------------------------------------------------------
// Stereo delay

TEST(BrexStereoDelay, TempoTimesAndFeedbackLimits)
{
    brex::BrexStereoDelay delay;
    ASSERT_EQ(delay.construct(44100.0f), 0);
    struct Case
    {
        int ratio;
        float ms;
    };
    // At 120 beats per minute a beat lasts 500 ms. A positive ratio multiplies it and a negative
    // one divides it, so -2 gives 250 ms; 8 would give 4000 ms and is cut to the limit of 3000.
    for (const Case& c : {Case{1, 500.0f}, Case{-2, 250.0f}, Case{8, 3000.0f}})
    {
        brex::BrexStereoDelay::Record r;
        r.tempoSync = 1;
        r.tempo = 120.0f;
        r.ratioLeft = r.ratioRight = c.ratio;
        delay.settings(r);
        EXPECT_FLOAT_EQ(delay.timeLeft(), c.ms) << c.ratio;
        EXPECT_FLOAT_EQ(delay.timeRight(), c.ms) << c.ratio;
    }
    brex::BrexStereoDelay::Record r;
    r.feedbackLeftDb = 0.0f;
    r.cross1Db = 0.0f;
    delay.settings(r);
    // 0 dB would be a gain of 1, with which echoes never die away, so the feedback stops at 0.99.
    // The cross feedback is then brought down to 0, leaving the left side's sum below 1.
    EXPECT_FLOAT_EQ(delay.feedbackLeft(), 0.99f);
    EXPECT_NEAR(delay.crossLeft(), 0.0f, 1e-6f);
}

TEST(BrexStereoDelay, EffectiveDelayIsTheTimePlusOneSample)
{
    for (float rate : {44100.0f, 48000.0f, 192000.0f})
    {
        brex::BrexStereoDelay delay;
        ASSERT_EQ(delay.construct(rate), 0);
        brex::BrexStereoDelay::Record r;
        r.timeLeftMs = r.timeRightMs = 2900.0f; // past the 96 kHz sizing at 192 kHz
        // -200 dB is a gain of 1e-10, so the impulse comes back as a single echo.
        r.feedbackLeftDb = r.feedbackRightDb = -200.0f;
        r.cross1Db = r.cross2Db = -200.0f;
        r.wetDb = 0.0f;
        delay.settings(r);
        // At 44.1 kHz this is 127890 + 1 samples. The check below allows one sample for the
        // rounding of the time.
        const int expected = static_cast<int>(rate / 1000.0f * 2900.0f) + 1;
        std::vector<float> in(static_cast<size_t>(expected + 100), 0.0f);
        in[0] = 1.0f;
        std::vector<float> left(in.size(), 0.0f), right(in.size(), 0.0f);
        for (size_t i = 0; i < in.size(); i += kBlock)
        {
            // The buffer is not a whole number of blocks, so the last call gets the shorter
            // remainder.
            const int n = static_cast<int>(std::min<size_t>(kBlock, in.size() - i));
            delay.processMono(in.data() + i, left.data() + i, right.data() + i, n);
        }
        const auto at = std::max_element(left.begin(), left.end()) - left.begin();
        EXPECT_NEAR(static_cast<double>(at), expected, 1.0) << rate;
        // With the wet level at 0 dB the echo keeps the impulse's full height, which also shows
        // that the line reads a whole sample and does not spread it over two.
        EXPECT_NEAR(left[static_cast<size_t>(at)], 1.0f, 1e-3) << rate;
    }
}

} // namespace brex_test

namespace brex_test
{

// ---------------------------------------------------------------------------------------------
// Chorus

TEST(BrexChorus, WithoutModulationTheWetIsTheInputDelayed)
{
    brex::BrexTables tables;
    ASSERT_TRUE(tables.build());
    brex::BrexChorus chorus;
    ASSERT_EQ(chorus.construct(44100.0f, tables.sine()), 0);
    brex::BrexChorus::Record r;
    r.taps = 0;
    // With depth and stereo depth at 0 the delay stands still and both sides read the same place,
    // so the output can be predicted sample by sample.
    r.depth = 0.0f;
    r.stereoDepth = 0.0f;
    r.delayMs = 10.0f;
    r.levelDb = 0.0f;
    chorus.settings(r);
    EXPECT_FLOAT_EQ(chorus.levelTarget(), 1.0f);
    const int n = 4410;
    std::vector<float> in(n), left(n, 0.0f), right(n, 0.0f);
    for (int i = 0; i < n; ++i)
        in[static_cast<size_t>(i)] = static_cast<float>(std::sin(0.01 * i));
    // 4410 is not a multiple of 44, so the last call handles only 10 samples.
    for (int i = 0; i < n; i += kBlock)
        chorus.process(left.data() + i, std::min(kBlock, n - i), in.data() + i, right.data() + i);
    // 10 ms = 441 samples behind, read with the lines' sign-inverted spline, which at fraction 0
    // weighs that sample and the one before it by one half each.
    for (int i = 1000; i < n; ++i)
    {
        const float expected =
            -0.5f * (in[static_cast<size_t>(i - 441)] + in[static_cast<size_t>(i - 442)]);
        ASSERT_NEAR(left[static_cast<size_t>(i)], expected, 1e-5) << i;
        ASSERT_FLOAT_EQ(left[static_cast<size_t>(i)], right[static_cast<size_t>(i)]);
    }
}

} // namespace brex_test

namespace brex_test
{

// ---------------------------------------------------------------------------------------------
// Phaser

class BrexPhaserTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tables.build());
        ASSERT_EQ(phaser.construct(44100.0f, tables.sine()), 0);
    }
    // Only moves the phaser's state forward: the two outputs are dropped, and the tests read the
    // sweeps, feedback and counters afterwards.
    void run(int n, float x)
    {
        std::vector<float> in(static_cast<size_t>(n), x), a(in.size()), b(in.size());
        phaser.process(a.data(), n, in.data(), b.data());
    }
    brex::BrexTables tables;
    brex::BrexPhaser phaser;
};

TEST_F(BrexPhaserTest, DepthZeroSweepsAtTheCentreAndStereoDepthOneLagsHalfACycle)
{
    brex::BrexPhaser::Record r;
    r.depth = 0.0f;
    r.centreHz = 800.0f;
    phaser.settings(r);
    run(2000, 0.1f);
    // At depth 0 the LFO has no effect, so both sides must stand at the centre frequency.
    EXPECT_NEAR(phaser.sweepLeft(), 800.0f, 0.5f);
    EXPECT_NEAR(phaser.sweepRight(), 800.0f, 0.5f);
    // Half a cycle apart: the sweeps mirror each other around the centre (in 4^x).
    r.depth = 1.0f;
    r.stereoDepth = 1.0f;
    r.rateHz = 1.0f;
    phaser.settings(r);
    // Twenty readings, 1000 samples apart at 1 Hz, cover a little under half a cycle.
    for (int k = 0; k < 20; ++k)
    {
        run(1000, 0.1f);
        // With the sides at 800 x 4^x and 800 x 4^-x the product is 800 squared, wherever the
        // cycle stands.
        EXPECT_NEAR(phaser.sweepLeft() * phaser.sweepRight(), 800.0f * 800.0f,
                    800.0f * 800.0f * 0.01f);
    }
}

TEST_F(BrexPhaserTest, FeedbackLimitAndSectionCount)
{
    brex::BrexPhaser::Record r;
    r.feedback = 1.5f;
    r.type = 6;
    phaser.settings(r);
    run(20000, 0.2f);
    // The value in use follows its setting gradually, hence the 20000 samples before it is read.
    // The request of 1.5 ends at 0.99.
    EXPECT_FLOAT_EQ(phaser.feedbackInUse(), 0.99f);
    EXPECT_EQ(phaser.sections(), 6);
    // Of the types tried here only 6 gives six sections; the others, 0 and 4 included, give
    // twelve.
    for (int type : {4, 12, 0})
    {
        r.type = type;
        phaser.settings(r);
        EXPECT_EQ(phaser.sections(), 12) << type;
    }
}

TEST_F(BrexPhaserTest, OnlyARunOfZerosClearsTheStates)
{
    // Sound with an exact zero every seventh sample renders as the same sound with those
    // samples a hair above zero: the isolated zeros clear nothing.
    std::vector<float> in(44100), nudged(in.size()), a(in.size()), b(in.size()), c(in.size()),
        d(in.size());
    for (size_t i = 0; i < in.size(); ++i)
    {
        in[i] = (i % 7 == 0) ? 0.0f : static_cast<float>(std::sin(0.05 * static_cast<double>(i)));
        // 1e-30 is far too small to hear but is not an exact zero, so the second phaser has no
        // zeros to count.
        nudged[i] = (i % 7 == 0) ? 1e-30f : in[i];
    }
    // Built in the same way as the fixture's phaser, so the only difference between the two runs
    // is the kind of zero in the input.
    brex::BrexPhaser reference;
    ASSERT_EQ(reference.construct(44100.0f, tables.sine()), 0);
    phaser.process(a.data(), static_cast<int>(in.size()), in.data(), b.data());
    reference.process(c.data(), static_cast<int>(in.size()), nudged.data(), d.data());
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_NEAR(a[i], c[i], 1e-5) << i;
    EXPECT_LT(phaser.zeroCount(), 2);
    run(13, 0.0f);
    // The counter returns to 0 when the thirteenth zero in a row clears the states, so 0 here
    // means the clearing has taken place.
    EXPECT_EQ(phaser.zeroCount(), 0); // cleared once on the thirteenth
}

// ---------------------------------------------------------------------------------------------
// Resonator bank

TEST(BrexResonator, FlatBandsLeaveTheBusAndCutsInvertBoosts)
{
    brex::BrexResonator bank;
    bank.construct();
    std::vector<float> x(4096);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = static_cast<float>(std::sin(0.03 * static_cast<double>(i)) +
                                  0.5 * std::sin(0.4 * static_cast<double>(i)));
    std::vector<float> y = x;
    bank.process(y.data(), static_cast<int>(y.size()));
    // Exact equality: flat bands must leave the samples untouched and not merely close.
    EXPECT_EQ(x, y);

    brex::BrexResonator boost, cut;
    boost.construct();
    cut.construct();
    brex::BrexResonator::Record r;
    r.band = 6;
    r.quality = 0.5f;
    r.gainDb = 12.0f;
    // The same band and quality are used for both banks, with only the gain's sign changed, so the
    // second filter should undo the first.
    boost.setBand(r);
    r.gainDb = -12.0f;
    cut.setBand(r);
    // Boost then cut (glides settled first) gives the input back.
    std::vector<float> warm(8192, 0.0f);
    boost.process(warm.data(), 8192);
    cut.process(warm.data(), 8192);
    std::vector<float> z = x;
    boost.process(z.data(), static_cast<int>(z.size()));
    cut.process(z.data(), static_cast<int>(z.size()));
    for (size_t i = 0; i < z.size(); ++i)
        ASSERT_NEAR(z[i], x[i], 1e-4) << i;
}

TEST(BrexResonator, QualityHalfIsCentreOverThePreviousCentre)
{
    brex::BrexResonator bank;
    bank.construct();
    struct Case
    {
        int band;
        float quality;
        double q;
    };
    // At quality 0.5, Q is the band's centre divided by the one before: 125 / 95 = 1.316 for band
    // 1. Quality 1 multiplies that ratio by 11 and quality 0 divides it by 11, so band 7 runs from
    // 0.13 to 15.7.
    for (const Case& c :
         {Case{1, 0.5f, 125.0 / 95.0}, Case{12, 0.5f, 5600.0 / 2400.0},
          Case{7, 1.0f, 11.0 * 1000.0 / 700.0}, Case{7, 0.0f, 1000.0 / 700.0 / 11.0}})
    {
        brex::BrexResonator::Record r;
        r.band = c.band;
        r.quality = c.quality;
        r.gainDb = 6.0f;
        bank.setBand(r);
        EXPECT_NEAR(bank.bandQ(c.band), c.q, 1e-9) << c.band;
    }
}

} // namespace brex_test

namespace brex_test
{

// ---------------------------------------------------------------------------------------------
// Ring modulator

class BrexRingModulatorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tables.build());
        ASSERT_EQ(ring.construct(1, kBlock, kHistory, tables.sine()), 0);
        ring.connectInput(brex::BrexRingModulator::kAudio, 0, &audio.port);
        ring.setInUse(true);
        record.voice = 0;
        // This field holds the voice state for command 36 and the oversampling switch for command
        // 34, so set() overwrites it; the state must be sent before.
        record.flagOrState = 16;
        ring.command(36, record);
    }
    void set(float hz, float depth, int oversampling)
    {
        record.frequencyHz = hz;
        record.value = depth;
        record.flagOrState = oversampling;
        ring.command(34, record);
    }
    std::vector<float> run(int blocks, double hz)
    {
        std::vector<float> out;
        for (int b = 0; b < blocks; ++b)
        {
            // t counts on across calls and across SetUp(), so the sine never jumps in phase
            // between blocks.
            for (int i = 0; i < kBlock; ++i)
                audio.port.data[i] = static_cast<float>(std::sin(2.0 * kPi * hz * (t++) / 44100.0));
            ring.process();
            const float* y = ring.outputPort(0)->data;
            out.insert(out.end(), y, y + kBlock);
        }
        return out;
    }
    // Energy share of the spectrum within 3 bins of each listed frequency.
    static double share(const std::vector<float>& x, std::initializer_list<double> hz)
    {
        // Uses the last 16384 samples, so x must hold at least that many; a bin is 2.69 Hz wide.
        const size_t n = 16384;
        std::vector<std::complex<double>> a(n);
        // The Hann window keeps the energy of a tone between bins from leaking across the
        // spectrum, which would blur the share.
        for (size_t i = 0; i < n; ++i)
            a[i] = x[x.size() - n + i] * (0.5 - 0.5 * std::cos(2.0 * kPi * i / n));
        audio_analysis::fft(a);
        double total = 0.0, near = 0.0;
        // Bin 0 is skipped, so a DC offset does not count.
        for (size_t k = 1; k < n / 2; ++k)
        {
            const double f = k * 44100.0 / n;
            total += std::norm(a[k]);
            for (double h : hz)
                if (std::fabs(f - h) < 3.0 * 44100.0 / n)
                    near += std::norm(a[k]);
        }
        // Frequencies listed closer together than six bins would have their shared bins counted
        // twice.
        return near / total;
    }
    brex::BrexTables tables;
    brex::BrexRingModulator ring;
    brex::BrexRingModulator::Record record;
    Signal audio;
    long t = 0;
};

TEST_F(BrexRingModulatorTest, DepthZeroPassesTheInput)
{
    set(300.0f, 0.0f, 0);
    const std::vector<float> out = run(20, 1000.0);
    // From the third block on: the depth starts at 1 and glides to 0 within two blocks.
    for (size_t i = 2 * kBlock; i < out.size(); ++i)
        ASSERT_NEAR(out[i], std::sin(2.0 * kPi * 1000.0 * static_cast<double>(i) / 44100.0), 1e-6);
}

TEST_F(BrexRingModulatorTest, DepthOneIsThePureProductWithAndWithoutOversampling)
{
    for (int oversampling : {0, 1})
    {
        SetUp();
        set(300.0f, 1.0f, oversampling);
        const std::vector<float> out = run(500, 1000.0);
        // The product of two sines holds only their difference and sum: 1000 - 300 = 700 Hz and
        // 1000 + 300 = 1300 Hz. The input and the carrier themselves must be gone.
        EXPECT_GT(share(out, {700.0, 1300.0}), 0.99) << oversampling;
        EXPECT_LT(share(out, {1000.0, 300.0}), 1e-4) << oversampling;
        EXPECT_FLOAT_EQ(ring.frequency(), 300.0f);
    }
}

} // namespace brex_test

namespace brex_test
{

// ---------------------------------------------------------------------------------------------
// Frequency shifter

class BrexShifterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tables.build());
        ASSERT_EQ(shifter.construct(1, kBlock, kHistory, tables.sine()), 0);
        shifter.connectInput(brex::BrexFrequencyShifter::kAudio, 0, &audio.port);
        // Switches on the three outputs A, B and M, so that each is rendered.
        for (int o = 0; o < 3; ++o)
            shifter.setOutputUsed(o, true);
        record.voice = 0;
        record.state = 16;
        shifter.command(36, record);
    }
    // Renders a sine of `hz` (amplitude 0.5) for `blocks`; returns the A and B outputs.
    void run(double hz, int blocks, std::vector<float>& a, std::vector<float>& b)
    {
        // The outputs are appended to a and b, so a caller has to pass empty vectors to get a
        // single run.
        for (int k = 0; k < blocks; ++k)
        {
            for (int i = 0; i < kBlock; ++i)
                audio.port.data[i] =
                    static_cast<float>(0.5 * std::sin(2.0 * kPi * hz * (t++) / 44100.0));
            shifter.process();
            const float* pa = shifter.outputPort(brex::BrexFrequencyShifter::kA, 0)->data;
            const float* pb = shifter.outputPort(brex::BrexFrequencyShifter::kB, 0)->data;
            a.insert(a.end(), pa, pa + kBlock);
            b.insert(b.end(), pb, pb + kBlock);
        }
    }
    brex::BrexTables tables;
    brex::BrexFrequencyShifter shifter;
    brex::BrexFrequencyShifter::Record record;
    Signal audio;
    long t = 0;
};

TEST_F(BrexShifterTest, AHundredHertzUpOnOneOutputAndDownOnTheOther)
{
    // Records for each sign of the shift whether output A carried the higher tone.
    bool aUp[2] = {};
    for (float shift : {100.0f, -100.0f})
    {
        SetUp();
        record.frequencyHz = shift;
        record.range = 1;
        record.mix = 0.5f;
        shifter.command(34, record);
        std::vector<float> a, b;
        run(1000.0, 1000, a, b);
        // Only the last 16384 samples are measured, after the filters and glides have settled.
        const std::vector<float> ta(a.end() - 16384, a.end()), tb(b.end() - 16384, b.end());
        const double fa =
            audio_analysis::estimatePitchHz(ta.data(), ta.size(), 44100.0, 500.0, 2000.0);
        const double fb =
            audio_analysis::estimatePitchHz(tb.data(), tb.size(), 44100.0, 500.0, 2000.0);
        aUp[shift > 0 ? 0 : 1] = fa > fb;
        // The test does not fix which output goes up. It asks for one tone at 1100 Hz and one at
        // 900 Hz, in either order.
        EXPECT_NEAR(std::max(fa, fb), 1100.0, 5.0) << shift;
        EXPECT_NEAR(std::min(fa, fb), 900.0, 5.0) << shift;
    }
    // The sign of the shift swaps the outputs.
    EXPECT_NE(aUp[0], aUp[1]);
}

TEST_F(BrexShifterTest, LowPassFlatTo037AndDown25DecibelsAt040)
{
    record.frequencyHz = 0.0f; // shift 0: A = B = M = the cosine branch, all-pass of the low-pass
    shifter.command(34, record);
    struct Case
    {
        double fraction;
        double lowDb;
        double highDb;
    };
    // The fractions are of the sample rate: 0.2 is 8820 Hz, 0.37 is 16317 Hz and 0.40 is 17640 Hz.
    // The -200 dB only fills the lower limit, since any deeper cut is welcome there.
    for (const Case& c : {Case{0.2, -0.5, 0.5}, Case{0.37, -1.5, 0.5}, Case{0.40, -200.0, -25.0}})
    {
        SetUp();
        record.frequencyHz = 0.0f;
        shifter.command(34, record);
        std::vector<float> a, b;
        run(c.fraction * 44100.0, 400, a, b);
        const std::vector<float> tail(a.end() - 8192, a.end());
        // The reference is the RMS of the input sine of amplitude 0.5, which is 0.354.
        const double dB = 20.0 * std::log10(audio_analysis::rms(tail) / (0.5 / std::sqrt(2.0)));
        EXPECT_GT(dB, c.lowDb) << c.fraction;
        EXPECT_LT(dB, c.highDb) << c.fraction;
    }
}

} // namespace brex_test

namespace brex_test
{

// ---------------------------------------------------------------------------------------------
// Vowel filter

class BrexVowelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tables.build());
        ASSERT_EQ(vowel.construct(1, kBlock, kHistory, &tables.exp512(), &tables.tangent()), 0);
        vowel.connectInput(0, 0, &audio.port);
        vowel.setInUse(true);
        // Here index goes with the state of the single voice; in commands 135 and 136 the same
        // field picks the formant.
        record.index = 0;
        record.state = 16;
        vowel.command(134, record);
    }
    brex::BrexTables tables;
    brex::BrexVowelFilter vowel;
    brex::BrexVowelFilter::Record record;
    Signal audio;
};

TEST_F(BrexVowelTest, FlatFormantsPassTheInput)
{
    for (int k = 0; k < 4; ++k)
    {
        record.index = k;
        record.frequencyHz = 500.0f * (k + 1);
        record.gainDb = 0.0f;
        record.q = 4.0f;
        vowel.command(135, record);
    }
    for (int b = 0; b < 20; ++b)
    {
        for (int i = 0; i < kBlock; ++i)
            audio.port.data[i] = static_cast<float>(std::sin(0.1 * (b * kBlock + i)));
        vowel.process();
        // Input and output are compared at the same index, so a flat filter may not add any delay
        // either.
        for (int i = 0; i < kBlock; ++i)
            ASSERT_FLOAT_EQ(vowel.outputPort(0)->data[i], audio.port.data[i]);
    }
}

TEST_F(BrexVowelTest, VowelHalfSelectsRowTwoAndFormantsStayBelowTwentyKilohertz)
{
    record.vowel = 0.5f;
    vowel.command(137, record);
    // Each of the three checks reads a different formant and a different field, so a row stored in
    // the wrong order would show.
    EXPECT_FLOAT_EQ(vowel.formant(0).frequencyHz, 2430.0f);
    EXPECT_FLOAT_EQ(vowel.formant(2).gainDb, 11.0f);
    EXPECT_FLOAT_EQ(vowel.formant(1).q, 1.4f);
    Signal fm(1);
    // A modulation of 3 at full amount pushes the formants far up, so the limit of 20 kHz has to
    // take effect.
    fm.fill(3.0f);
    for (int k = 0; k < 4; ++k)
    {
        // Input 0 is the audio, so the modulation input of formant k is number 1 + k.
        vowel.connectInput(1 + k, 0, &fm.port);
        record.index = k;
        record.amounts[0] = 1.0f;
        vowel.command(136, record);
    }
    // The whole output is kept, the start included, because a value that is not finite could
    // appear while the formants are still moving.
    std::vector<float> out;
    for (int b = 0; b < 100; ++b)
    {
        for (int i = 0; i < kBlock; ++i)
            audio.port.data[i] = static_cast<float>(std::sin(0.3 * (b * kBlock + i)));
        vowel.process();
        out.insert(out.end(), vowel.outputPort(0)->data, vowel.outputPort(0)->data + kBlock);
    }
    for (int k = 0; k < 4; ++k)
        EXPECT_LE(vowel.formantInUse(0, k), 20000.0f) << k;
    EXPECT_TRUE(audio_analysis::allFinite(out));
}

} // namespace brex_test

namespace brex_test
{

// ---------------------------------------------------------------------------------------------
// Step sequencer

class BrexSequencerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(seq.construct(1, kBlock, kHistory), 0);
        seq.setSampleRate(44100.0f);
        seq.setRunning(true);
    }
    void clock(float hz, int backAndForth, int division = 0, float tempo = 0.0f)
    {
        record.rateHz = hz;
        record.backAndForth = backAndForth;
        // Sync is switched on when either a division or a tempo is given, so clock(0, 0, 0, 120)
        // asks for a synced clock with division 0.
        record.tempoSync = division != 0 || tempo != 0.0f ? 1 : 0;
        record.tempo = tempo;
        record.division = division;
        seq.command(20, record);
    }
    // The steps visited, one entry per step change, over `blocks`.
    std::vector<int> steps(int blocks)
    {
        // Blocks that stay on a step are merged into one entry, so a step repeated directly after
        // itself would also show only once.
        std::vector<int> out;
        for (int b = 0; b < blocks; ++b)
        {
            seq.process();
            if (out.empty() || out.back() != seq.currentStep())
                out.push_back(seq.currentStep());
        }
        return out;
    }
    brex::BrexSequencer seq;
    brex::BrexSequencer::Record record;
};

TEST_F(BrexSequencerTest, BackAndForthPlaysUpAndDown)
{
    clock(100.0f, 1);
    seq.command(16, record);
    // At 100 Hz a step lasts 441 samples, about 10 blocks; the 5 extra blocks make sure the
    // sixteenth step is reached.
    const std::vector<int> got = steps(16 * 10 + 5);
    // The end steps 7 and 0 are played once at each turn and not twice.
    const std::vector<int> want = {0, 1, 2, 3, 4, 5, 6, 7, 6, 5, 4, 3, 2, 1, 0, 1};
    ASSERT_GE(got.size(), want.size());
    EXPECT_EQ(std::vector<int>(got.begin(), got.begin() + static_cast<long>(want.size())), want);
}

TEST_F(BrexSequencerTest, TempoDivisionsAndFloors)
{
    clock(0.0f, 0, -4, 120.0f);
    // 120 beats per minute are 2 beats a second, and the division -4 slows that to 2 / 4 = 0.5 Hz.
    EXPECT_NEAR(seq.clockRate(), 0.5, 1e-9);
    clock(0.0f, 0, 0, 120.0f);
    // Division 0 gives no usable rate, so the clock falls to its floor and does not stop at zero.
    EXPECT_NEAR(seq.clockRate(), 0.00001, 1e-12);
}

TEST_F(BrexSequencerTest, RowValuesGiveSemitoneRatios)
{
    struct Case
    {
        float value;
        float ratio;
    };
    // A row value is worth one octave at each end: 1 gives 2 and -1 gives 0.5. Values beyond are
    // clamped, so 5 acts as 1 and -7 as -1.
    const Case cases[] = {{1.0f, 2.0f}, {-1.0f, 0.5f}, {0.0f, 1.0f}, {5.0f, 2.0f}, {-7.0f, 0.5f}};
    for (const Case& c : cases)
    {
        SetUp();
        // All eight steps get the same value, so the result does not depend on which step is
        // playing when it is read.
        for (int s = 0; s < 8; ++s)
        {
            record.index = s;
            record.values[0] = c.value;
            record.repeat = 1;
            // Step 7 leads back to step 0, so the sequence keeps running.
            record.successor = (s + 1) % 8;
            seq.command(21, record);
        }
        clock(20.0f, 0);
        seq.command(16, record);
        for (int b = 0; b < 100; ++b)
            seq.process();
        EXPECT_NEAR(seq.outputRatio(1), c.ratio, 1e-5) << c.value;
    }
}

TEST_F(BrexSequencerTest, ANegativeSuccessorEndsAndGlidesToZero)
{
    for (int s = 0; s < 8; ++s)
    {
        record.index = s;
        record.values[0] = 0.8f;
        record.repeat = 1;
        // Steps 0, 1 and 2 play, then the negative successor ends the sequence, so the later steps
        // are never reached by it.
        record.successor = s == 2 ? -1 : s + 1;
        seq.command(21, record);
    }
    record.smoothingMs[0] = 20.0f;
    clock(50.0f, 0);
    seq.command(16, record);
    // At 50 Hz a step lasts about 20 blocks, so after 40 blocks the sequence is still before its
    // end and the output has glided close to 0.8.
    for (int b = 0; b < 40; ++b)
        seq.process();
    const float during = seq.output(0);
    // Stops as soon as the clock goes off; the limit of 400 keeps a sequence that fails to end
    // from looping for ever.
    for (int b = 0; b < 400 && seq.clockOn(); ++b)
        seq.process();
    EXPECT_FALSE(seq.clockOn());
    // After the end the step reads 7, not the step 2 that ended it.
    EXPECT_EQ(seq.currentStep(), 7);
    // About one second, some fifty times the 20 ms smoothing, for the output to glide down to
    // zero.
    for (int b = 0; b < 1000; ++b)
        seq.process();
    EXPECT_GT(during, 0.5f);
    EXPECT_NEAR(seq.output(0), 0.0f, 1e-3);
}

} // namespace brex_test
