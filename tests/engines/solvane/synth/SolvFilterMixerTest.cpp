/*
 * Tests the filter, mixer, noise and LFO units one by one, without the core around them. A test
 * prepares a unit with the block and history sizes, connects input buffers, attaches an output,
 * sends records with command codes and calls process() once per block. Connected inputs are read
 * through pointers, so the buffers and tables must stay alive while the unit runs. Filter and
 * mixer produce a voice's signal after a gate command marks it as sounding. Since gains and filter
 * states need time to settle, levels are read after many blocks.
 */
#include "engines/solvane/synth/SolvTables.h"
#include "engines/solvane/synth/solvFilter.h"
#include "engines/solvane/synth/solvLfo.h"
#include "engines/solvane/synth/solvMixer.h"
#include "engines/solvane/synth/solvNoise.h"

#include "tests/engines/solvane/synth/SolvUnitTestSupport.h"
#include "tests/support/AudioAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

namespace solvane_test
{

using solvane::SignalBuffer;
using solvane::solvFilter;
using solvane::solvMixer;
using solvane::SolvTables;

namespace
{
struct Source
{
    // The data pointer starts kHistory samples into the storage, so a unit may read that many
    // samples before the block at negative indices. A copied Source would still point into the
    // storage of the first one.
    explicit Source(int controlRate = 0)
        : storage(kBlock + kHistory, 0.0f)
    {
        buffer.controlRate = controlRate;
        buffer.data = storage.data() + kHistory;
        buffer.history = kHistory;
        buffer.length = kBlock;
    }
    std::vector<float> storage;
    SignalBuffer buffer;
};

// A filter on voice 0 fed with a sine; returns the output's gain once settled.
double filterGain(float rate, float cutoff, float emphasis, double hz)
{
    // The filter is given a pointer to the semitone table. The tables are declared first, so they
    // are destroyed after the filter.
    SolvTables tables;
    EXPECT_EQ(tables.build(), 0);
    solvFilter filter;
    EXPECT_EQ(filter.prepare(kBlock, kHistory, tables.semitones(), SolvTables::kSemitoneSize), 0);
    filter.setSampleRate(rate);
    Source audio;
    EXPECT_EQ(filter.connectInput(0, solvFilter::kAudioInput, &audio.buffer, 9), 0);
    SignalBuffer* out = filter.attachOutput(0);
    solvFilter::Record r;
    r.cutoff = cutoff;
    r.emphasis = emphasis;
    filter.command(solvFilter::kVoiceCommand, r);
    // The same record is sent twice: first for cutoff and emphasis, then with the gate that starts
    // the voice.
    r.gate = solvFilter::kSounding;
    filter.command(solvFilter::kGateCommand, r);
    const int blocks = static_cast<int>(rate * 0.5f) / kBlock;
    std::vector<float> result;
    for (int b = 0; b < blocks; ++b)
    {
        // An amplitude of 0.01 keeps the filter's arctangent close to a straight line, so the
        // measured gain does not depend on the level. The phase counts from the first block, so
        // the sine has no jumps.
        for (int j = 0; j < kBlock; ++j)
            audio.buffer.data[j] =
                0.01f * static_cast<float>(std::sin(2.0 * kPi * hz * (b * kBlock + j) / rate));
        filter.process();
        // The run lasts half a second, and the output is kept from its second half, after the
        // filter has settled.
        if (b > blocks / 2)
            result.insert(result.end(), out->data, out->data + kBlock);
    }
    // For a sine the RMS times the root of 2 is its amplitude; divided by the input's 0.01 it
    // becomes the gain.
    return audio_analysis::rms(result) * std::sqrt(2.0) / 0.01;
}
} // namespace

TEST(SolvFilterTest, CorrectionsAtTheEdgesOfTheirTables)
{
    for (float c : {100.0f, 1000.0f, 15000.0f})
    {
        // Without emphasis there is nothing to compensate, so both factors are 1 at any of these
        // cutoffs.
        EXPECT_FLOAT_EQ(solvFilter::feedbackCorrection(c, 0.0f), 1.0f);
        EXPECT_FLOAT_EQ(solvFilter::inputCorrection(c, 0.0f), 1.0f);
    }
    // Below the tables the cutoff passes uncorrected and is merely turned into radians per second:
    // 5 Hz becomes 5 x 2 pi. Above them it is held, so 30000 Hz acts like 19999 Hz.
    EXPECT_NEAR(solvFilter::correctedCutoff(5.0f, 3.0f), 5.0 * 2.0 * kPi, 1e-6);
    EXPECT_FLOAT_EQ(solvFilter::inputCorrection(5.0f, 3.0f), 1.0f);
    EXPECT_DOUBLE_EQ(solvFilter::correctedCutoff(30000.0f, 2.0f),
                     solvFilter::correctedCutoff(19999.0f, 2.0f));
    EXPECT_FLOAT_EQ(solvFilter::feedbackCorrection(30000.0f, 2.0f),
                    solvFilter::feedbackCorrection(19999.0f, 2.0f));
    // Grid points read their entries: 1 kHz at emphasis 1 is 1.015 kHz, gain row 2 0.99.
    EXPECT_NEAR(solvFilter::correctedCutoff(1000.0f, 1.0f), 1015.0 * 2.0 * kPi, 0.5);
    EXPECT_NEAR(solvFilter::inputCorrection(1000.0f, 1.0f), 0.99f, 1e-6f);
    // Emphasis 0.75 blends rows 1 and 2 half and half.
    EXPECT_NEAR(solvFilter::correctedCutoff(1000.0f, 0.75f), 1012.5 * 2.0 * kPi, 0.5);
}

TEST(SolvFilterTest, FeedbackSaturationFollowsTheArctangent)
{
    double worst = 0.0;
    for (double x = -1000.0; x <= 1000.0; x += 0.0137)
        worst = std::max(worst, std::fabs(solvFilter::saturate(x) - std::atan(x)));
    // A second, finer pass over -2 to 2, where the curve bends most and an error could hide
    // between the 0.0137 steps of the first.
    for (double x = -2.0; x <= 2.0; x += 1e-4)
        worst = std::max(worst, std::fabs(solvFilter::saturate(x) - std::atan(x)));
    EXPECT_LT(worst, 2e-6);
    EXPECT_EQ(solvFilter::saturate(0.0), 0.0);
    EXPECT_NEAR(solvFilter::saturate(1e12), kPi / 2.0, 1e-9);
}

TEST(SolvFilterTest, EmphasisAboveFourIsStoredAsFour)
{
    SolvTables tables;
    ASSERT_EQ(tables.build(), 0);
    solvFilter filter;
    ASSERT_EQ(filter.prepare(kBlock, kHistory, tables.semitones(), SolvTables::kSemitoneSize), 0);
    solvFilter::Record r;
    r.emphasis = 7.0f;
    filter.command(solvFilter::kVoiceCommand, r);
    // command() takes the record by reference and writes the limit back, so a caller that reuses
    // the record sees 4 afterwards, not 7.
    EXPECT_EQ(r.emphasis, 4.0f);
    EXPECT_EQ(filter.emphasis(0), 4.0f);
}

TEST(SolvFilterTest, MinusThreeDecibelsNearTheNominalCutoff)
{
    // Emphasis 0: four poles at the cutoff each give -3 dB, -12 dB together. The pass band
    // carries the gain of the four sub-step inputs, 0.5 x (1.125 + 1.5 + 2.155 + 1) = 2.89.
    for (float rate : {44100.0f, 96000.0f})
        for (float cutoff : {200.0f, 1000.0f, 4000.0f})
        {
            // At a twentieth of the cutoff the four poles together lose about 0.04 dB, so this
            // gain serves as the reference for the -12 dB below.
            const double pass = filterGain(rate, cutoff, 0.0f, cutoff / 20.0);
            EXPECT_NEAR(pass, 2.89, 0.03) << cutoff << " at " << rate;
            const double atCutoff = filterGain(rate, cutoff, 0.0f, cutoff);
            EXPECT_NEAR(20.0 * std::log10(atCutoff / pass), -12.0, 1.0) << cutoff << " at " << rate;
        }
}

TEST(SolvFilterTest, ResonanceRaisesTheCutoffRegion)
{
    // Both gains are taken with a tone at the cutoff itself, so the factor between them comes from
    // the emphasis: 3.5 must lift that region by more than 6 dB.
    const double flat = filterGain(44100.0f, 1000.0f, 0.0f, 1000.0);
    const double resonant = filterGain(44100.0f, 1000.0f, 3.5f, 1000.0);
    EXPECT_GT(resonant, flat * 2.0);
}

TEST(SolvMixerTest, ChannelGainsLevelsAndClip)
{
    struct Case
    {
        int channel;
        float gain;
        float level; // the level input's value; 0 = not connected
        float input;
        double expected;
    };
    // A level of 1 stands for 40 dB: 0.01 x 0.5 x 100 = 0.5, and -1 gives 1.0 x 0.01. A level of 2
    // would be 80 dB but stops at 44 dB, a factor of 10^2.2. On channel 4 the input of 9 is
    // clipped to 4.
    const Case cases[] = {
        {0, 1.0f, 0.0f, 0.5f, 0.5},   {0, 0.5f, 1.0f, 0.01f, 0.5},
        {0, 1.0f, -1.0f, 1.0f, 0.01}, {0, 1.0f, 2.0f, 0.001f, 0.001 * std::pow(10.0, 2.2)},
        {4, 1.0f, 0.0f, 9.0f, 4.0},   {0, 0.0f, 0.0f, 0.5f, 0.0},
    };
    for (const Case& c : cases)
    {
        solvMixer mixer;
        ASSERT_EQ(mixer.prepare(32, kBlock, kHistory), 0);
        Source in;
        Source level(1);
        for (float& x : in.storage)
            x = c.input;
        // The level is a control-rate signal, so its one value per block sits in the first sample.
        level.buffer.data[0] = c.level;
        ASSERT_EQ(mixer.connectInput(0, c.channel, &in.buffer), 0);
        if (c.level != 0.0f)
        {
            ASSERT_EQ(mixer.connectLevel(0, c.channel, &level.buffer, 13), 0);
        }
        SignalBuffer* out = mixer.attachOutput(c.channel, 0);
        solvMixer::Record r;
        r.channel = c.channel;
        r.gain = c.gain;
        mixer.command(solvMixer::kGainCommand, r);
        r.gate = solvMixer::kSounding;
        mixer.command(solvMixer::kGateCommand, r);
        // 100 blocks let the gain glide to its target before the last sample is compared.
        for (int b = 0; b < 100; ++b)
            mixer.process();
        // One percent of the expected value, plus a tiny constant so that the case expecting 0
        // still has a tolerance.
        EXPECT_NEAR(out->data[kBlock - 1], c.expected, c.expected * 0.01 + 1e-9)
            << "channel " << c.channel << " gain " << c.gain << " level " << c.level;
    }
}

TEST(SolvMixerTest, ChainedChannelsAddIntoTheirHead)
{
    solvMixer mixer;
    ASSERT_EQ(mixer.prepare(32, kBlock, kHistory), 0);
    Source a;
    Source b;
    for (float& x : a.storage)
        x = 0.25f;
    for (float& x : b.storage)
        x = 0.5f;
    mixer.connectInput(0, 0, &a.buffer);
    mixer.connectInput(0, 2, &b.buffer);
    SignalBuffer* out = mixer.attachOutput(0, 0);
    solvMixer::Record r;
    r.gain = 1.0f;
    for (int c : {0, 2})
    {
        r.channel = c;
        mixer.command(solvMixer::kGainCommand, r);
    }
    r.flag = 1;
    // Channel 0 is the head and stays unflagged. Channel 1 has no input but is flagged too, so
    // that the run from the head to channel 2 has no gap; the head's output is then 0.25 + 0.5 =
    // 0.75.
    for (int c : {1, 2})
    {
        r.channel = c;
        mixer.command(solvMixer::kChainCommand, r);
    }
    r.gate = solvMixer::kSounding;
    mixer.command(solvMixer::kGateCommand, r);
    for (int i = 0; i < 100; ++i)
        mixer.process();
    EXPECT_NEAR(out->data[10], 0.75f, 1e-4f);
}

} // namespace solvane_test

namespace solvane_test
{

TEST(SolvNoiseTest, VoicesReadShiftedWindowsOfOneStream)
{
    solvane::solvNoise noise;
    ASSERT_EQ(noise.prepare(32, kBlock, kHistory), 0);
    SignalBuffer* first = noise.attachOutput(0);
    SignalBuffer* last = noise.attachOutput(31);
    for (int b = 0; b < 3; ++b)
        noise.process();
    // Voice 31 reads the stream 31 samples later than voice 0. Its first 31 samples belong to the
    // previous block of voice 0, so the comparison starts at 31. The level check afterwards keeps
    // a silent stream from passing.
    for (int j = 31; j < kBlock; ++j)
        EXPECT_EQ(last->data[j], first->data[j - 31]) << j;
    EXPECT_GT(audio_analysis::rms(first->data, kBlock), 0.01);
}

// What a musician hears of the noise is the part under a filter's corner: its level in a band
// (here 500 Hz to 5 kHz) stays at every rate, for both colours.
TEST(SolvNoiseTest, BothColoursKeepTheirLevelInABandAtEveryRate)
{
    // Returns the power between 500 Hz and 5 kHz in dB. Powers add where levels do not, so the
    // band is the square of the RMS below 5 kHz minus the square of the RMS below 500 Hz.
    const auto bandLevel = [](int colour, float rate)
    {
        solvane::solvNoise noise;
        EXPECT_EQ(noise.prepare(32, kBlock, kHistory), 0);
        noise.setSampleRate(rate);
        solvane::solvNoise::Record r;
        r.colour = colour;
        noise.command(solvane::solvNoise::kColourCommand, r);
        SignalBuffer* out = noise.attachOutput(0);
        std::vector<float> s;
        // Half a second at any rate, so that the averages cover the same time.
        while (s.size() < static_cast<size_t>(rate / 2))
        {
            noise.process();
            s.insert(s.end(), out->data, out->data + kBlock);
        }
        const double high = audio_analysis::rmsBelow(s, 5000.0, rate);
        const double low = audio_analysis::rmsBelow(s, 500.0, rate);
        return 10.0 * std::log10(high * high - low * low);
    };
    for (const int colour : {3, 0})
    {
        // 44.1 kHz serves as the reference, and the other rates must come within 0.5 dB of it.
        // Noise with a fixed level per sample would fail, as its power spreads over a wider band
        // when the rate rises.
        const double reference = bandLevel(colour, 44100.0f);
        for (const float rate : {22050.0f, 48000.0f, 96000.0f, 192000.0f})
            EXPECT_NEAR(bandLevel(colour, rate), reference, 0.5)
                << (colour == 3 ? "white, " : "pink, ") << rate << " Hz";
    }
}

TEST(SolvNoiseTest, BothColoursStayBoundedAndFinite)
{
    for (int colour : {3, 0})
    {
        solvane::solvNoise noise;
        ASSERT_EQ(noise.prepare(32, kBlock, kHistory), 0);
        solvane::solvNoise::Record r;
        r.colour = colour;
        noise.command(solvane::solvNoise::kColourCommand, r);
        SignalBuffer* out = noise.attachOutput(0);
        std::vector<float> s;
        for (int b = 0; b < 1000; ++b)
        {
            noise.process();
            s.insert(s.end(), out->data, out->data + kBlock);
        }
        EXPECT_TRUE(audio_analysis::allFinite(s));
        EXPECT_LT(audio_analysis::peak(s), 1.0) << colour;
        EXPECT_GT(audio_analysis::rms(s), 0.02) << colour;
        // The mean over the 1000 blocks must be near 0, which shows that neither colour carries a
        // constant offset.
        EXPECT_LT(std::fabs(std::accumulate(s.begin(), s.end(), 0.0) / s.size()), 0.01);
    }
}

} // namespace solvane_test

namespace solvane_test
{

namespace
{
// Holds an LFO with its tables and its attached output, ready to run as soon as it is built.
struct LfoRig
{
    // Without the core's table (ownTable) the LFO computes its own.
    explicit LfoRig(int waveform, float hz = 2.0f, bool ownTable = false)
    {
        EXPECT_EQ(tables.build(), 0);
        EXPECT_EQ(lfo.prepare(kBlock, kHistory, 32, ownTable ? nullptr : tables.sine()), 0);
        out = lfo.attachOutput();
        set(waveform, hz);
    }
    void set(int waveform, float hz)
    {
        solvane::solvLfo::Record r;
        r.waveform = waveform;
        r.rateHz = hz;
        lfo.command(solvane::solvLfo::kSettingsCommand, r);
    }
    // Keeps one value per block, the first sample, so the result is the LFO sampled about once per
    // millisecond at 44.1 kHz.
    std::vector<float> run(int blocks)
    {
        std::vector<float> v;
        for (int b = 0; b < blocks; ++b)
        {
            lfo.process();
            v.push_back(out->data[0]);
        }
        return v;
    }
    // Declared before the LFO, which may hold a pointer to the sine table, so that the tables are
    // destroyed after it.
    SolvTables tables;
    solvane::solvLfo lfo;
    SignalBuffer* out = nullptr;
};
} // namespace

TEST(SolvLfoTest, WaveformsStayInTheirRanges)
{
    struct Case
    {
        int waveform;
        float low;
        float high;
    };
    const Case cases[] = {{64, -1.0f, 1.0f}, {65, 0.0f, 1.0f}, {66, -1.0f, 1.0f}, {67, -1.0f, 1.0f},
                          {68, -1.0f, 1.0f}, {69, 0.0f, 1.0f}, {70, 0.0f, 1.0f}};
    for (const Case& c : cases)
    {
        LfoRig rig(c.waveform);
        const auto v = rig.run(2005); // two seconds
        const float lo = *std::min_element(v.begin(), v.end());
        const float hi = *std::max_element(v.begin(), v.end());
        // The ramps may pass their end by one block's step (0.008 at 2 Hz) before they turn.
        EXPECT_GE(lo, c.low - 0.01f) << c.waveform;
        EXPECT_LE(hi, c.high + 0.01f) << c.waveform;
        // A waveform that is stuck on one value would pass both range checks; the spread of at
        // least 0.5 rules that out.
        EXPECT_GT(hi - lo, 0.5f) << c.waveform;
        EXPECT_TRUE(audio_analysis::allFinite(v));
    }
}

TEST(SolvLfoTest, WithoutASineTableItComputesItsOwn)
{
    LfoRig shared(64, 3.0f);
    LfoRig own(64, 3.0f, true);
    const auto a = shared.run(1000);
    const auto b = own.run(1000);
    // Sample by sample, so a different phase or table resolution would show as well as a different
    // shape.
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_NEAR(a[i], b[i], 1e-6f) << i;
}

// A rate of 0 is an endless period: the sample and hold keeps the value it took last.
TEST(SolvLfoTest, SampleAndHoldAtRateZeroHolds)
{
    LfoRig rig(70, 50.0f);
    const auto moving = rig.run(200);
    // First makes sure that the waveform does change at 50 Hz; otherwise the constant run below
    // would prove nothing.
    EXPECT_GT(*std::max_element(moving.begin(), moving.end()) -
                  *std::min_element(moving.begin(), moving.end()),
              0.1f);
    rig.set(70, 0.0f);
    const auto held = rig.run(500);
    // Exact equality: at rate 0 the value may not even drift through rounding.
    for (const float v : held)
        ASSERT_EQ(v, held.front());
}

TEST(SolvLfoTest, RateAndAmountInputsScale)
{
    LfoRig rig(65, 1.0f);
    std::vector<float> storage(kBlock + kHistory, 0.0f);
    SignalBuffer in;
    in.data = storage.data() + kHistory;
    in.data[0] = 1.0f;
    ASSERT_EQ(rig.lfo.connectInput(0, solvane::solvLfo::kRateInput, &in, 13), 0);
    rig.run(2);
    // A rate input of 1 multiplies the 1 Hz setting by 256.
    EXPECT_NEAR(rig.lfo.rateHz(), 256.0f, 1e-3f);
    LfoRig amount(65, 1.0f);
    ASSERT_EQ(amount.lfo.connectInput(0, solvane::solvLfo::kAmountInput, &in, 13), 0);
    // 3000 blocks are about three cycles at 1 Hz, so the maximum is reached. An amount input of 1
    // raises the peak of waveform 65 from 1 to 1000.
    const auto v = amount.run(3000);
    EXPECT_NEAR(*std::max_element(v.begin(), v.end()), 1000.0f, 1.0f);
}

} // namespace solvane_test

namespace solvane_test
{

// A rate input far past its range (a mixer gain or matrix amount can send one) still ends
// every block, and every waveform keeps a finite value within a few times its amount.
TEST(SolvLfoTest, ExtremeRateInputsEndEveryBlockAndStayBounded)
{
    // An input of 1 already means 256 times the set rate, so these values lead to many periods per
    // block, or to no usable rate at all for infinity and NaN.
    const float inputs[] = {3.0f,
                            4.0f,
                            6.0f,
                            1e30f,
                            std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN()};
    for (int waveform = 64; waveform <= 70; ++waveform)
        for (const float input : inputs)
        {
            LfoRig rig(waveform, 50.0f);
            std::vector<float> storage(kBlock + kHistory, 0.0f);
            SignalBuffer in;
            in.data = storage.data() + kHistory;
            in.data[0] = input;
            ASSERT_EQ(rig.lfo.connectInput(0, solvane::solvLfo::kRateInput, &in, 13), 0);
            // That this call returns is part of the test: a loop that steps through elapsed
            // periods one by one would not end at an infinite rate.
            const auto v = rig.run(500);
            ASSERT_TRUE(audio_analysis::allFinite(v)) << waveform << " " << input;
            // The bound is loose on purpose: the waveforms may overshoot at such rates, but they
            // must not run away.
            EXPECT_LT(audio_analysis::peak(v), 100.0) << waveform << " " << input;
        }
}

} // namespace solvane_test
