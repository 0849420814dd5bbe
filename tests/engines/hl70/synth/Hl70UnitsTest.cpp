// Engine C's units through their own operations.

#include "engines/hl70/synth/hl70Chorus.h"
#include "engines/hl70/synth/hl70Delay.h"
#include "engines/hl70/synth/hl70Envelope.h"
#include "engines/hl70/synth/hl70Filter.h"
#include "engines/hl70/synth/hl70GainUnits.h"
#include "engines/hl70/synth/hl70Lfo.h"
#include "engines/hl70/synth/hl70Pedal.h"
#include "engines/hl70/synth/hl70RingMod.h"
#include "engines/hl70/synth/hl70StepTables.h"
#include "tests/support/AudioAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace hl70_test
{

using namespace hl70;

namespace
{
constexpr double kPi = 3.14159265358979323846;

std::vector<float> sineTable()
{
    // One entry more than the 8192 steps of a turn: the last repeats the first, so reading between
    // entry 8191 and its neighbour needs no wrap.
    std::vector<float> t(8193);
    for (int i = 0; i < 8192; ++i)
        t[static_cast<size_t>(i)] = static_cast<float>(std::sin(2.0 * kPi * i / 8192));
    t[8192] = t[0];
    return t;
}

// A trigger source standing for the core's slot gate.
struct Gate
{
    hl70Gate gate;
    float value[64] = {};
    ModSource source;
    Gate()
    {
        source.kind = ModSource::kTrigger;
        // The source points into its own Gate, so a copied Gate would still follow the gate and
        // data of the first one. The tests keep it as a local and pass its address.
        source.gate = &gate;
        source.data = value + 8;
        source.runMode = ModSource::kControlRate;
    }
};
} // namespace

TEST(Hl70Envelope, VcaAttackOfZeroTakesAboutAMillisecond)
{
    // The order matters: the source is linked and the output fetched before the gate opens, and
    // the first process() after that only takes the trigger.
    hl70Envelope env;
    ASSERT_EQ(env.prepare(44, hl70Envelope::kVca, 9), 0);
    env.setSampleRate(44100.0f);
    Gate gate;
    env.setSource(0, &gate.source);
    const ModSource* out = env.retain(0);
    env.setSlot(0, 0.0f, 100.0f, 10.0f, 0.0f, 1.0f, 0.5f);
    gate.gate.set(true, 0.0f);
    env.process(); // the triggered block holds the initial level; the attack starts after it
    EXPECT_EQ(out->data[43], 0.0f);
    // A 1 ms time constant toward 1.05: 1.05 (1 - 1/e) after 44.1 samples, the top in ~3 ms.
    std::vector<float> attack;
    // Four blocks are 176 samples. The level meets 1 after ln(21) = 3.04 time constants, about 134
    // samples, which is just past the third block, so the attack ends within the fourth.
    for (int block = 0; block < 4; ++block)
    {
        env.process();
        attack.insert(attack.end(), out->data, out->data + 44);
    }
    size_t crossing = 0;
    // The bound is tested before the read, so an attack that never gets to 0.664 ends the search
    // at the end of the data and fails the check below.
    while (crossing < attack.size() && attack[crossing] < 1.05f * (1.0f - std::exp(-1.0f)))
        ++crossing;
    EXPECT_NEAR(static_cast<double>(crossing) / 44.1, 1.0, 0.05); // ms
    // The decay is far longer than the rest of this block, so the envelope must still be in it.
    EXPECT_EQ(env.getState(0), hl70Envelope::kDecay);
}

TEST(Hl70Envelope, VcfAttackOfZeroJumpsAndShortReleasesActAsFourMs)
{
    hl70Envelope env;
    ASSERT_EQ(env.prepare(44, hl70Envelope::kVcf, 9), 0);
    env.setSampleRate(44100.0f);
    Gate gate;
    env.setSource(0, &gate.source);
    const ModSource* out = env.retain(0);
    env.setSlot(0, 0.0f, 100.0f, 0.0f, 0.0f, 1.0f, 1.0f);
    gate.gate.set(true, 0.0f);
    // The first call takes the trigger and still holds the initial level; the second one starts
    // the attack, which with a time of 0 is at the top from its first sample.
    env.process();
    env.process();
    EXPECT_NEAR(out->data[0], 1.0f, 1e-6f); // the first attack sample is the top
    gate.gate.set(false, 0.0f);
    int samples = 0;
    // The limit of 20 blocks ends the loop even if the envelope never finishes; the state check
    // after it then fails.
    for (int block = 0; block < 20 && env.getState(0) != hl70Envelope::kFinished; ++block)
    {
        env.process();
        samples += 44;
    }
    EXPECT_EQ(env.getState(0), hl70Envelope::kFinished);
    // A 4 ms release (time constant 2 ms toward -0.2) ends in about 3.6 ms.
    EXPECT_GE(samples, 132);
    // Falling from 1 toward -0.2 meets 0 after 2 ms * ln(6) = 3.58 ms, about 158 samples. Time is
    // counted in whole blocks, so that is 176, and the bounds of 3 and 6 blocks leave room for the
    // block in which the gate closes.
    EXPECT_LE(samples, 264);
}

TEST(Hl70Envelope, SeventhModulationOfAKindIsRefused)
{
    hl70Envelope env;
    ASSERT_EQ(env.prepare(44, hl70Envelope::kVca, 9), 0);
    ModSource s;
    // The six accepted calls differ in their third argument and share the last one, 3, which is
    // what the limit counts.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(env.addModulation(0, &s, 20 + i, 3), 0);
    EXPECT_EQ(env.addModulation(0, &s, 30, 3), 1);
    // 7 is refused although no earlier call used it.
    EXPECT_EQ(env.addModulation(0, &s, 30, 7), 1);
}

TEST(Hl70Filter, CutoffIsHeldBelowTheNyquistMarginAndQWithinRange)
{
    shared_synth::SampledTable tangent;
    shared_synth::SampledTable exponential;
    // The two guards differ because of the curves: past pi/2 the tangent jumps to negative values,
    // so its last entry is repeated, while 256^x runs on smoothly and can be continued.
    ASSERT_EQ(tangent.build(
                  8192, 0.0, kPi / 2, [](double x) { return std::tan(x); },
                  shared_synth::SampledTable::Guard::repeatLast),
              0);
    ASSERT_EQ(exponential.build(
                  8192, -3.0, 3.0, [](double x) { return std::pow(256.0, x); },
                  shared_synth::SampledTable::Guard::continuation),
              0);
    hl70Filter filter;
    ASSERT_EQ(filter.init(44100.0f, 44, 9, tangent, exponential), 0);
    // 9 samples of history and a block of 44, matching the sizes given to init(). The source
    // points at the block, so the unit can read back before it.
    std::vector<float> input(53, 0.0f);
    ModSource audio;
    audio.data = input.data() + 9;
    audio.blockLength = 44;
    filter.connectInput(23, 0, &audio, 0);
    filter.takeOutput(0);
    struct Case
    {
        float cutoff;
        float resonance;
        float modulation;
        float expectCutoff;
        float expectQ;
    };
    // The highest cutoff is 0.48 * 44100 = 21168 Hz. Q stays within 0.707 to 50, whichever way the
    // modulation pushes it.
    const Case cases[] = {{30000.0f, 0.0f, 0.0f, 21168.0f, 0.707f},
                          {1000.0f, 0.0f, 4.0f, 1000.0f, 50.0f},
                          {1000.0f, 0.0f, -1.0f, 1000.0f, 0.707f}};
    for (const Case& c : cases)
    {
        // Each row passes through state 18 and a block of its own before the new values are set,
        // and the design is read only after a further block in state 16.
        filter.setState(0, 18);
        filter.process();
        filter.setGlobalModulation(0.0f, c.modulation);
        filter.setVoice(0, hl70Filter::kLowPass, c.cutoff, c.resonance);
        filter.setState(0, 16);
        filter.process();
        EXPECT_NEAR(filter.designCutoff(0), c.expectCutoff, 0.5f) << c.cutoff;
        EXPECT_NEAR(filter.designQ(0), c.expectQ, 1e-3f) << c.modulation;
    }
}

TEST(Hl70Filter, LowPassPassesLowAndCutsHighTones)
{
    shared_synth::SampledTable tangent;
    shared_synth::SampledTable exponential;
    tangent.build(
        8192, 0.0, kPi / 2, [](double x) { return std::tan(x); },
        shared_synth::SampledTable::Guard::repeatLast);
    exponential.build(
        8192, -3.0, 3.0, [](double x) { return std::pow(256.0, x); },
        shared_synth::SampledTable::Guard::continuation);
    struct Case
    {
        double hz;
        double minGain;
        double maxGain;
    };
    // The cutoff is 1000 Hz. A tone a decade below must pass within 10 percent, and one three
    // octaves above must lose at least 26 dB.
    const Case cases[] = {{100.0, 0.9, 1.1}, {8000.0, 0.0, 0.05}};
    for (const Case& c : cases)
    {
        hl70Filter filter;
        ASSERT_EQ(filter.init(44100.0f, 44, 9, tangent, exponential), 0);
        std::vector<float> input(53, 0.0f);
        ModSource audio;
        audio.data = input.data() + 9;
        audio.blockLength = 44;
        filter.connectInput(23, 0, &audio, 0);
        const ModSource* out = filter.takeOutput(0);
        filter.setVoice(0, hl70Filter::kLowPass, 1000.0f, 0.0f);
        filter.setPoles(0, true);
        filter.setState(0, 16);
        std::vector<float> in;
        std::vector<float> result;
        for (int block = 0; block < 400; ++block)
        {
            for (int k = 0; k < 44; ++k)
            {
                // The phase comes from the sample's position in the whole run, so the tone goes on
                // without a jump from block to block. The samples must be written before
                // process(), which reads them through the source.
                const float x =
                    static_cast<float>(std::sin(2.0 * kPi * c.hz * (block * 44 + k) / 44100.0));
                audio.data[k] = x;
                in.push_back(x);
            }
            filter.process();
            result.insert(result.end(), out->data, out->data + 44);
        }
        // 400 blocks are 17600 samples. Only the second half is compared, so the filter's settling
        // does not count; it holds about 20 periods of the 100 Hz tone.
        const double gain = audio_analysis::rms(result.data() + 8800, 8800) /
                            audio_analysis::rms(in.data() + 8800, 8800);
        EXPECT_GE(gain, c.minGain) << c.hz;
        EXPECT_LE(gain, c.maxGain) << c.hz;
        EXPECT_FALSE(audio_analysis::hasDenormals(result));
    }
}

TEST(Hl70Vca, ModulationGainIsSixtyDecibelsPerUnitAndBounded)
{
    // 60 dB per unit is a factor of 1000, so 0.5 gives 1000^0.5 = 31.62 and -1 gives 0.001.
    EXPECT_NEAR(hl70Vca::modulationGain(0.5f), 31.6228f, 1e-3f);
    EXPECT_NEAR(hl70Vca::modulationGain(-1.0f), 0.001f, 1e-7f);
    EXPECT_EQ(hl70Vca::modulationGain(0.0f), 1.0f);
    // The gain is bounded at 1e12 and 1e-12, which the curve meets at inputs of 4 and -4. NaN
    // counts as no modulation and gives 1.
    EXPECT_NEAR(hl70Vca::modulationGain(1000.0f), 1e12f, 1e6f);
    EXPECT_NEAR(hl70Vca::modulationGain(-1e30f), 1e-12f, 1e-15f);
    EXPECT_EQ(hl70Vca::modulationGain(std::nanf("")), 1.0f);
    EXPECT_TRUE(std::isfinite(hl70Vca::modulationGain(INFINITY)));
}

TEST(Hl70Mixer, AddModeSumsIntoThePreviousSlot)
{
    hl70Mixer mixer;
    ASSERT_EQ(mixer.init(44100.0f, 44, 9), 0);
    std::vector<float> a(53, 0.25f), b(53, 0.5f);
    ModSource sa, sb;
    sa.data = a.data() + 9;
    sb.data = b.data() + 9;
    // The arguments are row, slot and source: both sources feed slot 0, one in each row.
    mixer.connectAudio(0, 0, &sa);
    mixer.connectAudio(1, 0, &sb);
    mixer.setMode(1, hl70Mixer::kAdd);
    mixer.setMode(0, hl70Mixer::kAdd); // row 0 stays in replace mode
    const ModSource* out0 = mixer.takeOutput(0, 0);
    mixer.setState(0, 16);
    mixer.process();
    // Row 1 adds its 0.5 to the 0.25 of row 0. Its own output still carries 0.5, so adding does
    // not move the signal away.
    EXPECT_FLOAT_EQ(out0->data[10], 0.75f);
    EXPECT_FLOAT_EQ(mixer.output(1, 0).data[10], 0.5f);
}

TEST(Hl70Lfo, TempoSyncAndWaveforms)
{
    const std::vector<float> sine = sineTable();
    hl70VoiceLfo lfo;
    ASSERT_EQ(lfo.init(44100.0f, 44, 9, sine.data(), 8192), 0);
    lfo.takeOutput(0);
    lfo.takeOutput(1);
    // 120 beats a minute are 2 Hz. A factor of 2 makes that 4 Hz and -2 halves it to 1 Hz, while
    // the free rate of 0.1 Hz has no say once sync is on.
    lfo.setParameters(0, 64, 0.1f, 1, 120.0f, 2);
    lfo.setParameters(1, 64, 0.1f, 1, 120.0f, -2);
    lfo.process();
    EXPECT_NEAR(lfo.currentRate(0), 4.0f, 1e-5f);
    EXPECT_NEAR(lfo.currentRate(1), 1.0f, 1e-5f);

    // Falling saw at 1 Hz: +1 down to -1 in one second; the rising one is its negative; the
    // square gives 0 and 1.
    struct Case
    {
        int waveform;
        float low;
        float high;
    };
    const Case cases[] = {
        {67, -1.0f, 1.0f}, {66, -1.0f, 1.0f}, {65, 0.0f, 1.0f}, {68, -1.0f, 1.0f}};
    for (const Case& c : cases)
    {
        hl70VoiceLfo one;
        ASSERT_EQ(one.init(44100.0f, 44, 9, sine.data(), 8192), 0);
        const ModSource* out = one.takeOutput(0);
        one.setParameters(0, c.waveform, 1.0f, 0, 120.0f, 1);
        one.restart(0, 0.0f);
        float lo = 10.0f;
        float hi = -10.0f;
        // 2005 blocks of 44 last just over 2 seconds, so at 1 Hz both extremes come up twice. A
        // saw moves about 0.002 per block, well within the tolerance of 0.02.
        for (int block = 0; block < 2005; ++block)
        {
            one.process();
            lo = std::min(lo, out->data[0]);
            hi = std::max(hi, out->data[0]);
        }
        EXPECT_NEAR(lo, c.low, 0.02f) << c.waveform;
        EXPECT_NEAR(hi, c.high, 0.02f) << c.waveform;
    }
    // Random and sample-and-hold stay within 0..1, one value per unit and block.
    for (int waveform : {69, 70})
    {
        hl70VoiceLfo one;
        ASSERT_EQ(one.init(44100.0f, 44, 9, sine.data(), 8192), 0);
        const ModSource* a = one.takeOutput(0);
        const ModSource* b = one.takeOutput(1);
        one.setParameters(0, waveform, 20.0f, 0, 120.0f, 1);
        one.setParameters(1, waveform, 20.0f, 0, 120.0f, 1);
        float lo = 10.0f;
        float hi = -10.0f;
        for (int block = 0; block < 2005; ++block)
        {
            one.process();
            lo = std::min(lo, a->data[0]);
            hi = std::max(hi, a->data[0]);
            // Waveform 69 must give both units the same value in each block. For 70 only the range
            // is checked.
            if (waveform == 69)
            {
                ASSERT_EQ(a->data[0], b->data[0]);
            }
        }
        EXPECT_GE(lo, 0.0f) << waveform;
        EXPECT_LE(hi, 1.0f) << waveform;
        // At 20 Hz the run covers about 40 cycles, so a value that hardly moves points to a
        // generator standing still.
        EXPECT_GT(hi - lo, 0.5f) << waveform;
    }
}

// A rate input far past its range (a modulation amount can send one) still ends every block,
// and every waveform keeps a finite value near its range.
TEST(Hl70Lfo, ExtremeRateInputsEndEveryBlockAndStayBounded)
{
    const std::vector<float> sine = sineTable();
    // From moderately too high to infinite and NaN. NaN makes ordered comparisons false, so a
    // limit or a loop condition can miss it.
    const float inputs[] = {4.0f, 6.0f, 1e30f, std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN()};
    for (int waveform = 64; waveform <= 70; ++waveform)
        for (const float input : inputs)
        {
            hl70VoiceLfo one;
            ASSERT_EQ(one.init(44100.0f, 44, 9, sine.data(), 8192), 0);
            const ModSource* out = one.takeOutput(0);
            float in[16] = {};
            ModSource rate;
            rate.data = in + 8;
            rate.runMode = ModSource::kControlRate;
            // This is the first value at the source's data pointer, which lies 8 floats into the
            // array.
            in[8] = input;
            ASSERT_EQ(one.connectInput(80, 0, &rate, 0), 0);
            one.setParameters(0, waveform, 20.0f, 0, 120.0f, 1);
            for (int block = 0; block < 2000; ++block)
            {
                one.process();
                // ASSERT ends the test at the first bad value, where EXPECT could report up to
                // 2000 blocks for each of the 35 combinations.
                ASSERT_TRUE(std::isfinite(out->data[0])) << waveform << " " << input;
                ASSERT_LE(std::fabs(out->data[0]), 100.0f) << waveform << " " << input;
            }
        }
}

// Handed no sine table, both LFO kinds compute their own and sound as with the core's.
TEST(Hl70Lfo, WithoutASineTableTheLfosComputeTheirOwn)
{
    const std::vector<float> sine = sineTable();
    hl70VoiceLfo shared, own;
    ASSERT_EQ(shared.init(44100.0f, 44, 9, sine.data(), 8192), 0);
    ASSERT_EQ(own.init(44100.0f, 44, 9, nullptr, 0), 0);
    hl70VibLfo sharedVib, ownVib;
    ASSERT_EQ(sharedVib.init(44100.0f, 44, 9, sine.data(), 8192), 0);
    ASSERT_EQ(ownVib.init(44100.0f, 44, 9, nullptr, 0), 0);
    const ModSource* outs[] = {shared.takeOutput(0), own.takeOutput(0), sharedVib.takeOutput(),
                               ownVib.takeOutput()};
    for (hl70VoiceLfo* l : {&shared, &own})
    {
        // Both start at the same phase, otherwise equal tables would still give different values.
        l->setParameters(0, 64, 3.0f, 0, 120.0f, 1);
        l->restart(0, 0.25f);
    }
    sharedVib.setParameters(64, 3.0f);
    ownVib.setParameters(64, 3.0f);
    for (int block = 0; block < 1000; ++block)
    {
        shared.process();
        own.process();
        sharedVib.process();
        ownVib.process();
        // Outputs are compared in pairs, the unit given a table against the one that made its own.
        // 1000 blocks are about one second, so at 3 Hz nearly three cycles are covered.
        ASSERT_NEAR(outs[0]->data[0], outs[1]->data[0], 1e-6f) << block;
        ASSERT_NEAR(outs[2]->data[0], outs[3]->data[0], 1e-6f) << block;
    }
}

TEST(Hl70Lfo, VibratoRateInputIsHeldAt500Hz)
{
    const std::vector<float> sine = sineTable();
    hl70VibLfo vib;
    ASSERT_EQ(vib.init(44100.0f, 44, 9, sine.data(), 8192), 0);
    vib.takeOutput();
    float in[16] = {};
    ModSource rate;
    rate.data = in + 8;
    rate.runMode = ModSource::kControlRate;
    in[8] = 1.0f;
    vib.connectRate(&rate);
    vib.setParameters(64, 20.0f);
    vib.setRateDepth(1.0f); // 20 x 64 = 1280 Hz asked
    vib.process();
    // An exact comparison, since a held rate is the limit itself and not a computed value.
    EXPECT_EQ(vib.currentRate(), 500.0f);
}

TEST(Hl70RingMod, SweepBaseAndCarrierLimit)
{
    const std::vector<float> sine = sineTable();
    hl70RingMod ring;
    ASSERT_EQ(ring.init(44100.0f, 44, sine.data(), 8192), 0);
    struct Case
    {
        float speed;
        float base;
    };
    // The base is the lowest power of two that lifts half the speed above 12000. For 1000 that is
    // 500 * 32 = 16000, as 500 * 16 = 8000 falls short. For 24000 the half is exactly 12000, which
    // is not above it, so the base is 2.
    const Case cases[] = {{1000.0f, 32.0f}, {24000.0f, 2.0f}, {30000.0f, 1.0f}};
    for (const Case& c : cases)
    {
        hl70RingMod::Settings s;
        s.speed = c.speed;
        ring.configure(s);
        EXPECT_EQ(ring.sweepBase(), c.base) << c.speed;
    }
    // Speeds of 0 or less (and NaN) end the search at the lowest speed.
    for (float speed : {0.0f, -5.0f, std::nanf("")})
    {
        hl70RingMod::Settings s;
        s.speed = speed;
        ring.configure(s);
        EXPECT_EQ(ring.halfSpeed(), hl70RingMod::kMinSpeed);
        // The rule for the base must hold at the lowest speed too.
        EXPECT_GT(ring.sweepBase() * ring.halfSpeed(), 12000.0f);
    }
    hl70RingMod::Settings s;
    s.speed = 30000.0f;
    s.depth = 1.0f;
    ring.configure(s);
    std::vector<float> block(44, 0.5f);
    ring.process(44, block.data());
    // Half of 30000 is 15000, so the carrier has to be held at its limit of 12000.
    EXPECT_EQ(ring.carrierFrequency(), 12000.0f);
}

TEST(Hl70RingMod, DepthZeroPassesTheSignalThroughTheResampler)
{
    const std::vector<float> sine = sineTable();
    hl70RingMod ring;
    ASSERT_EQ(ring.init(44100.0f, 44, sine.data(), 8192), 0);
    hl70RingMod::Settings s;
    s.depth = 0.0f;
    ring.configure(s);
    std::vector<float> out;
    for (int block = 0; block < 200; ++block)
    {
        std::vector<float> b(44);
        for (int k = 0; k < 44; ++k)
            b[static_cast<size_t>(k)] =
                0.5f * static_cast<float>(std::sin(2.0 * kPi * 440.0 * (block * 44 + k) / 44100.0));
        // The unit works in place, so each block is built anew and collected after the call.
        ring.process(44, b.data());
        out.insert(out.end(), b.begin(), b.end());
    }
    // Depth glides from 1 to 0 quickly; the steady state is the dry sine at about unity gain.
    const double level = audio_analysis::rms(out.data() + 4400, 4400);
    EXPECT_NEAR(level, 0.5 / std::sqrt(2.0), 0.02);
    // The pitch check shows that resampling there and back leaves the tone where it was, which the
    // level alone would not tell.
    EXPECT_NEAR(audio_analysis::estimatePitchHz(out.data() + 4400, 4400, 44100.0), 440.0, 1.0);
}

TEST(Hl70Delay, TimesAreLimitedToTheLine)
{
    hl70Delay delay;
    ASSERT_EQ(delay.init(), 0);
    struct Case
    {
        float rate;
        float timeMs;
        int sync;
        float tempo;
        int division;
        float expected;
    };
    // The line holds 5001 ms at 96 kHz, which is 480096 samples, so at 192 kHz only 2500.5 ms fit.
    // With sync a beat at 120 lasts 500 ms: a division of 4 gives 125 ms and -2 gives 1000 ms. A
    // tempo of 0 can't be divided by, and the set time of 300 ms applies.
    const Case cases[] = {
        {44100.0f, 8000.0f, 0, 120.0f, 1, 5001.0f},  {96000.0f, 8000.0f, 0, 120.0f, 1, 5001.0f},
        {192000.0f, 8000.0f, 0, 120.0f, 1, 2500.5f}, {44100.0f, 300.0f, 1, 120.0f, 4, 125.0f},
        {44100.0f, 300.0f, 1, 120.0f, -2, 1000.0f},  {44100.0f, 300.0f, 1, 0.0f, 4, 300.0f}};
    for (const Case& c : cases)
    {
        // The rate goes first because the longest time allowed depends on it.
        delay.setSampleRate(c.rate);
        hl70Delay::Settings s;
        s.timeMs = c.timeMs;
        s.tempoSync = c.sync;
        s.tempo = c.tempo;
        s.division = c.division;
        s.feedback = 1.2f;
        s.mix = 0.5f;
        delay.setParameters(s);
        EXPECT_NEAR(delay.commandedTime(), c.expected, 0.01f) << c.rate << " " << c.timeMs;
        // A feedback of 1 or more would keep repeats from dying away, so 1.2 is held at 0.99. The
        // mix follows an equal-power law, and 0.5 gives both sides the root of 0.5.
        EXPECT_EQ(delay.feedbackTarget(), 0.99f);
        EXPECT_NEAR(delay.wetTarget(), 0.7071f, 1e-4f);
        EXPECT_NEAR(delay.dryTarget(), 0.7071f, 1e-4f);
    }
}

TEST(Hl70Delay, RightTapRepeatsAtHalfTheTime)
{
    hl70Delay delay;
    ASSERT_EQ(delay.init(), 0);
    hl70Delay::Settings s;
    s.timeMs = 10.0f;
    s.feedback = 0.0f;
    // Fully wet, so the impulse itself does not appear at index 0, where the search below would
    // find it.
    s.mix = 1.0f;
    delay.setParameters(s);
    std::vector<float> left(4410, 0.0f), right(4410, 0.0f);
    // Let the parameters settle, then an impulse.
    for (int i = 0; i < 200; ++i)
    {
        std::vector<float> l(44, 0.0f), r(44, 0.0f);
        delay.process(l.data(), 44, r.data());
    }
    left[0] = right[0] = 1.0f;
    delay.process(left.data(), 4410, right.data());
    const auto first = [](const std::vector<float>& v)
    {
        for (size_t i = 0; i < v.size(); ++i)
            if (std::fabs(v[i]) > 0.1f)
                return static_cast<int>(i);
        // No repeat gives -1, which is outside both expected ranges.
        return -1;
    };
    // 10 ms are 441 samples at 44100 Hz, and half of that is 220.5, hence the tolerance of one
    // sample.
    EXPECT_NEAR(first(left), 441, 1);
    EXPECT_NEAR(first(right), 220, 1);
}

TEST(Hl70Chorus, DepthZeroKeepsBothChannelsEqualAndSilenceStaysSilent)
{
    const std::vector<float> sine = sineTable();
    hl70Chorus chorus;
    ASSERT_EQ(chorus.prepare(44100.0f, 44, sine.data(), 8192), 0);
    chorus.configure(1, 5.0f, 0.0f);
    chorus.setDepthForTest(0.0f);
    std::vector<float> left(4410), right(4410);
    for (size_t i = 0; i < left.size(); ++i)
        left[i] = right[i] = static_cast<float>(std::sin(2.0 * kPi * 1000.0 * i / 44100.0));
    chorus.process(left.data(), 4410, right.data(), left.data(), right.data());
    for (size_t i = 0; i < left.size(); ++i)
        ASSERT_FLOAT_EQ(left[i], right[i]) << i;
    // Two silent channels would be equal as well, so the level shows that the tone gets through.
    EXPECT_GT(audio_analysis::rms(left), 0.3);
    std::vector<float> l(44100, 0.0f), r(44100, 0.0f);
    chorus.process(l.data(), 44100, r.data(), l.data(), r.data());
    // The delay lines still hold the tone when the silence starts, so only the last 100 samples of
    // a second are judged.
    EXPECT_LT(audio_analysis::peak(std::vector<float>(l.end() - 100, l.end())), 1e-6);
    EXPECT_FALSE(audio_analysis::hasDenormals(l));
}

TEST(Hl70Chorus, SweepsPullLeftAndRightApartInBothModes)
{
    const std::vector<float> sine = sineTable();
    for (const int mode : {0, 1})
    {
        hl70Chorus chorus;
        ASSERT_EQ(chorus.prepare(44100.0f, 44, sine.data(), 8192), 0);
        chorus.configure(mode, 40.0f, 1.0f);
        chorus.setDepthForTest(1.0f);
        // Both channels get the same tone, so whatever is left in their difference comes from the
        // chorus.
        std::vector<float> left(44100), right(left.size());
        for (size_t i = 0; i < left.size(); ++i)
            left[i] = right[i] = static_cast<float>(std::sin(2.0 * kPi * 1000.0 * i / 44100.0));
        chorus.process(left.data(), 44100, right.data(), left.data(), right.data());
        std::vector<float> side(left.size());
        for (size_t i = 0; i < left.size(); ++i)
            side[i] = left[i] - right[i];
        EXPECT_TRUE(audio_analysis::allFinite(left)) << mode;
        // Equal channels would mean the sweeps stand still.
        EXPECT_GT(audio_analysis::rms(side), 0.05) << mode;
    }
}

TEST(Hl70Chorus, QuadraticReadWeighsThreeSamples)
{
    const float s[3] = {2.0f, 3.0f, 5.0f}; // 2 behind, 1 behind, newest
    // The pointer marks the newest sample and the read reaches two back, so two valid samples must
    // lie before it.
    const float* at = s + 2;
    EXPECT_FLOAT_EQ(hl70QuadraticRead::read(at, 0.0f, 0.0f), 5.0f);
    EXPECT_FLOAT_EQ(hl70QuadraticRead::read(at, 0.0f, 1.0f), 0.5f * 5.0f + 0.5f * 3.0f);
    // With a fraction f the outer weights are (1 - f)^2 / 2 and f^2 / 2, and the middle one takes
    // the rest. At 0.5 that is 0.625 + 2.25 + 0.25 = 3.125. The weights add up to 1, so a constant
    // signal keeps its level.
    EXPECT_FLOAT_EQ(hl70QuadraticRead::read(at, 0.5f, 1.0f),
                    0.125f * 5.0f + 0.75f * 3.0f + 0.125f * 2.0f);
}

TEST(Hl70Pedal, ExpressionAndWah)
{
    hl70Pedal pedal;
    pedal.init();
    std::vector<float> block(44, 1.0f);
    pedal.process(0, 0, block.data(), block.data(), 44, 1.0f);
    EXPECT_EQ(block[10], 1.0f);
    for (int i = 0; i < 100; ++i)
    {
        // The block is processed in place, so it is refilled each time; otherwise the gain would
        // pile up from call to call.
        std::fill(block.begin(), block.end(), 1.0f);
        pedal.process(0, 0, block.data(), block.data(), 44, 0.0f);
    }
    // The closed pedal does not mute: 0.015845 is about -36 dB.
    EXPECT_NEAR(block[10], 0.015845f, 1e-6f);

    hl70Pedal wah;
    wah.init();
    std::fill(block.begin(), block.end(), 0.0f);
    wah.process(0, 1, block.data(), block.data(), 44, 1.0f);
    // Dividing by 0.063 takes out the base level, so the figure is the boost alone. It is 36 dB at
    // 2000 Hz with the pedal fully down and 30 dB at 250 Hz with it almost up.
    const double gainDb = 20.0 * std::log10(wah.wahMagnitude(2000.0) / 0.063);
    EXPECT_NEAR(gainDb, 36.0, 0.5);
    wah.process(0, 1, block.data(), block.data(), 44, 0.001f);
    EXPECT_NEAR(20.0 * std::log10(wah.wahMagnitude(250.0) / 0.063), 30.0, 0.5);
}

TEST(Hl70StepTables, StepsRunFromZeroToOneAroundTheirCentre)
{
    hl70StepTables tables;
    ASSERT_EQ(tables.build(), 0);
    struct Case
    {
        float rate;
        int oversampling;
        int length;
        int crossings;
    };
    // The length is not simply oversampling times crossings: 512 * 32 = 16384 fits, but 1024 * 34
    // = 34816 falls short of 34950, so all three are pinned.
    const Case cases[] = {
        {44100.0f, 512, 16384, 32}, {48000.0f, 1024, 34950, 34}, {96000.0f, 2048, 40400, 19}};
    for (const Case& c : cases)
    {
        const hl70StepTables::Band& b = tables.band(hl70StepTables::bandFor(c.rate));
        EXPECT_EQ(b.oversampling, c.oversampling);
        EXPECT_EQ(b.length, c.length);
        EXPECT_EQ(b.zeroCrossings, c.crossings);
        for (const float* step : {b.stepA, b.stepB})
        {
            EXPECT_NEAR(step[0], 0.0f, 1e-3f);
            // The end must be exactly 1, as anything less would leave an offset where the table
            // stops, while the start may be off by 0.001.
            EXPECT_EQ(step[b.length - 1], 1.0f);
            EXPECT_NEAR(step[b.length / 2], 0.5f, 0.01f);
        }
    }
}

} // namespace hl70_test
