/*
 * Measures the oscillator on its own, without the synth core: pitch, level, aliasing, pulse width,
 * pitch modulation, shared voices and hard sync. A rig builds the tables, prepares one oscillator
 * with them and attaches an output; a test then chooses a waveform, starts a voice and collects
 * blocks. Most measurements use only the end of the signal, where the start no longer weighs in.
 * The hard sync test wires two oscillators by hand, since one must feed the other.
 */
#include "engines/solvane/synth/solvOscillator.h"
#include "engines/solvane/synth/SolvTables.h"

#include "tests/engines/solvane/synth/SolvUnitTestSupport.h"
#include "tests/support/AudioAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <vector>

namespace solvane_test
{

using solvane::SignalBuffer;
using solvane::solvOscillator;
using solvane::SolvTables;

namespace
{
// Each row of the table below switches on a single waveform. Tests pick rows by index (0 ramp, 1
// pulse, 2 triangle), so the order of the rows matters.
struct Wave
{
    int ramp;
    int pulse;
    int triangle;
    const char* name;
};
const Wave kWaves[] = {{1, 0, 0, "ramp"}, {0, 1, 0, "pulse"}, {0, 0, 1, "triangle"}};

// One oscillator with voice 0's audio output in use, sounding.
struct OscRig
{
    explicit OscRig(float rate = 44100.0f, int number = 1)
    {
        // The tables must be built before prepare, which is handed a pointer to the semitone
        // table.
        EXPECT_EQ(tables.build(), 0);
        EXPECT_EQ(
            osc.prepare(number, kBlock, number == 3, tables.semitones(), SolvTables::kSemitoneSize),
            0);
        // At 44100 Hz the call is skipped, so the default rig also checks that a freshly prepared
        // oscillator runs at that rate.
        if (rate != 44100.0f)
            osc.setSampleRate(rate);
        out = osc.attachOutput(solvOscillator::kAudioOutput, 0);
    }
    void wave(const Wave& w)
    {
        solvOscillator::Record r;
        r.ramp = w.ramp;
        r.pulse = w.pulse;
        r.triangle = w.triangle;
        osc.command(solvOscillator::kWaveformCommand, r);
    }
    void play(float hz, float width = 0.5f)
    {
        // The voice is left at the record's default, which has to be voice 0, the one whose output
        // the rig reads.
        solvOscillator::Record r;
        r.frequency = hz;
        r.width = width;
        r.gate = solvOscillator::kSounding;
        osc.command(solvOscillator::kVoiceCommand, r);
    }
    std::vector<float> run(int blocks)
    {
        std::vector<float> s;
        for (int b = 0; b < blocks; ++b)
        {
            osc.process();
            // Each call to process writes into the same buffer, so the block is copied out before
            // the next one replaces it.
            s.insert(s.end(), out->data, out->data + kBlock);
        }
        return s;
    }
    // Declared before the oscillator so that it is destroyed after it: the oscillator was given a
    // pointer into these tables.
    SolvTables tables;
    solvOscillator osc;
    SignalBuffer* out = nullptr;
};

// Power outside the harmonics of f0 relative to the total, from a Hann-windowed FFT.
double inharmonicShare(const std::vector<float>& s, double f0, double rate)
{
    // The last n samples are analysed, so the signal must hold at least 16384, or the index below
    // wraps around. The 600 blocks of 44 used here give 26400.
    const size_t n = 16384;
    std::vector<std::complex<double>> a(n);
    const double pi = 3.14159265358979323846;
    for (size_t i = 0; i < n; ++i)
        a[i] = s[s.size() - n + i] * (0.5 - 0.5 * std::cos(2.0 * pi * i / (n - 1)));
    audio_analysis::fft(a);
    double total = 0.0;
    double outside = 0.0;
    // Bin 0, the constant offset, is left out, and so is the upper half, which mirrors the lower
    // one for a real signal.
    for (size_t k = 1; k < n / 2; ++k)
    {
        const double p = std::norm(a[k]);
        total += p;
        const double harmonic = (k * rate / n) / f0;
        const double distance = std::fabs(harmonic - std::round(harmonic)) * f0; // Hz
        // The margin is four bins, about 10.8 Hz at 44100 Hz, because the window spreads a pure
        // tone over neighbouring bins. With f0 at 3001 Hz, a bin at 6010 Hz lies 8 Hz from the
        // second harmonic and counts as harmonic. The lowest bins round to harmonic 0 and count as
        // harmonic too.
        if (distance > 4.0 * rate / n)
            outside += p;
    }
    return outside / total;
}
} // namespace

TEST(SolvOscillatorTest, EveryWaveformHoldsItsPitchAtEveryRate)
{
    const float rates[] = {44100.0f, 48000.0f, 96000.0f};
    // Up to about 1 kHz: above, the autocorrelation estimate of a bright waveform is biased by
    // more than a cent (an ideal 1760 Hz saw reads 1763 Hz at 48 kHz).
    const float notes[] = {55.0f, 440.0f, 1000.0f};
    for (float rate : rates)
        for (const Wave& w : kWaves)
            for (float hz : notes)
            {
                // A fresh rig for each combination keeps phase and filter state from leaking into
                // the next.
                OscRig rig(rate);
                rig.wave(w);
                rig.play(hz);
                // The division drops the partial block: at 44100 Hz, 35280 / 44 gives 801 blocks.
                // The last half second is measured, so roughly the first 0.3 s is skipped.
                const auto s = rig.run(static_cast<int>(rate * 0.8f) / kBlock);
                const auto last = tail(s, static_cast<size_t>(rate * 0.5f));
                const double measured =
                    audio_analysis::estimatePitchHz(last.data(), last.size(), rate, 40.0, 4000.0);
                EXPECT_LT(std::fabs(audio_analysis::centsBetween(measured, hz)), 1.0)
                    << w.name << " " << hz << " Hz at " << rate << ": " << measured;
                EXPECT_GT(audio_analysis::peak(last), 0.3) << w.name << " " << hz;
                EXPECT_LT(audio_analysis::peak(last), 0.75) << w.name << " " << hz;
                // These two checks cover the whole signal, the start included.
                EXPECT_TRUE(audio_analysis::allFinite(s));
                EXPECT_FALSE(audio_analysis::hasDenormals(s));
            }
}

// A bass triangle's fundamental sits a few octaves above the DC blocking of its integrator:
// it keeps its level at every rate (a pole fixed per sample moved that corner with the rate).
TEST(SolvOscillatorTest, ABassTrianglesFundamentalKeepsItsLevelAtEveryRate)
{
    const auto fundamental = [](float rate)
    {
        OscRig rig(rate);
        rig.wave(kWaves[2]);
        rig.play(55.0f);
        const auto s = rig.run(static_cast<int>(rate * 0.8f) / kBlock);
        return audio_analysis::amplitudeAt(tail(s, static_cast<size_t>(rate * 0.5f)), 55.0, rate);
    };
    const double reference = fundamental(44100.0f);
    // A silent reference would make the ratio below meaningless, so the test stops here first.
    ASSERT_GT(reference, 0.1);
    // 0.2 dB allows a change of about 2.3 percent in amplitude.
    for (const float rate : {22050.0f, 48000.0f, 96000.0f, 192000.0f})
        EXPECT_NEAR(20.0 * std::log10(fundamental(rate) / reference), 0.0, 0.2) << rate;
}

// A triangle mixed with a saw of another oscillator at the same pitch: their fundamentals add
// at the same phase at every rate (the triangle's lag behind the saw is the same in time), so
// the mix keeps its fundamental's level. Triangle with triangle is the control.
TEST(SolvOscillatorTest, ATriangleAndASawMixAtTheSamePhaseAtEveryRate)
{
    const auto mixedFundamental = [](float rate, int second)
    {
        OscRig a(rate, 1), b(rate, 2);
        a.wave(kWaves[2]);
        b.wave(kWaves[second]);
        a.play(440.0f);
        b.play(440.0f);
        // Both oscillators run the same number of blocks and start together, so sample i of one
        // belongs to sample i of the other.
        const int blocks = static_cast<int>(rate * 0.8f) / kBlock;
        const auto sa = a.run(blocks);
        const auto sb = b.run(blocks);
        std::vector<float> sum(sa.size());
        // The level of the sum depends on the phase between the two fundamentals: equal ones
        // double when in phase and cancel when opposed. A shift that varied with the rate would
        // therefore show as a change of level.
        for (size_t i = 0; i < sum.size(); ++i)
            sum[i] = sa[i] + sb[i];
        return audio_analysis::amplitudeAt(tail(sum, static_cast<size_t>(rate * 0.5f)), 440.0,
                                           rate);
    };
    for (const int second : {0, 1, 2})
    {
        const double reference = mixedFundamental(44100.0f, second);
        for (const float rate : {48000.0f, 96000.0f, 192000.0f})
            EXPECT_NEAR(20.0 * std::log10(mixedFundamental(rate, second) / reference), 0.0, 0.4)
                << kWaves[second].name << " " << rate;
    }
}

TEST(SolvOscillatorTest, BandLimitedRampAliasesFarLessThanANaiveOne)
{
    const double rate = 44100.0;
    // The aliases of this pitch fall between its harmonics, where they can be told apart. The 8th
    // harmonic, 24008 Hz, folds back to 20092 Hz, 915 Hz below the 7th at 21007 Hz.
    const double hz = 3001.0;
    OscRig rig;
    rig.wave(kWaves[0]);
    rig.play(static_cast<float>(hz));
    const auto s = rig.run(600);
    std::vector<float> naive(s.size());
    double phase = 0.0;
    for (float& x : naive)
    {
        // The plain ramp falls from 0.5 to -0.5 once a cycle and jumps back with no smoothing; the
        // phase is kept from 0 up to 1.
        x = static_cast<float>(0.5 - phase);
        phase += hz / rate;
        phase -= std::floor(phase);
    }
    const double ours = inharmonicShare(s, hz, rate);
    const double theirs = inharmonicShare(naive, hz, rate);
    // Each share is relative to its own signal's power, so a difference in level between the two
    // ramps does not matter.
    EXPECT_LT(ours, theirs * 0.05) << ours << " vs naive " << theirs;
}

TEST(SolvOscillatorTest, TriangleIsSilentForFourQuarterSpansAfterARestart)
{
    OscRig rig;
    rig.wave(kWaves[2]);
    rig.play(440.0f);
    // The signal is read from its very first sample, without tail, as the silence at the start is
    // what is tested.
    const auto s = rig.run(4);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(s[static_cast<size_t>(i)], 0.0f) << i;
    // The remaining 144 samples hold more than one cycle of 440 Hz (about 100 samples), so a peak
    // must appear in them.
    EXPECT_GT(audio_analysis::peak(s.data() + 32, s.size() - 32), 0.05);
}

TEST(SolvOscillatorTest, PulseWidthChangesTheDutyCycle)
{
    for (float width : {0.1f, 0.5f, 0.8f})
    {
        OscRig rig;
        rig.wave(kWaves[1]);
        // 441 Hz makes a cycle of exactly 100 samples, and the 4400 kept are 44 whole cycles, so
        // no partial cycle skews the count. A width of 0.1 should give 440 high samples; the
        // tolerance is 3 samples a cycle.
        rig.play(441.0f, width);
        const auto s = tail(rig.run(200), 4400);
        int high = 0;
        for (float x : s)
            high += x > 0.0f ? 1 : 0;
        EXPECT_NEAR(static_cast<double>(high) / s.size(), width, 0.03) << width;
    }
}

TEST(SolvOscillatorTest, VeryLowFrequenciesStayFinite)
{
    OscRig rig(44100.0f, 3);
    rig.wave(kWaves[0]);
    solvOscillator::Record r;
    // One cycle lasts 200 s, so the 0.1 s rendered here covers only a tiny part of it.
    r.frequency = 0.005f;
    r.gate = solvOscillator::kSounding;
    r.lowFrequency = 1;
    rig.osc.command(solvOscillator::kVoiceCommand, r);
    const auto s = rig.run(100);
    EXPECT_TRUE(audio_analysis::allFinite(s));
    // In low frequency mode the output marks itself as a control-rate signal.
    EXPECT_EQ(rig.out->controlRate, 1);
    EXPECT_LE(audio_analysis::peak(s), 0.5 + 1e-3);
}

TEST(SolvOscillatorTest, ModulationScalesAndClampsThePitch)
{
    OscRig rig;
    rig.wave(kWaves[0]);
    // The oscillator may look back before the start of a block, so the storage has room for that
    // history and data points just past it.
    std::vector<float> storage(static_cast<size_t>(kBlock + rig.osc.historyLength()), 0.0f);
    SignalBuffer pitch;
    pitch.controlRate = 1;
    pitch.data = storage.data() + rig.osc.historyLength();
    pitch.data[0] = 0.5f; // +12 semitones
    ASSERT_EQ(rig.osc.connectInput(0, solvOscillator::kPitchInput, &pitch, 18), 0);
    rig.play(220.0f);
    const auto s = tail(rig.run(300), 8192);
    const double hz = audio_analysis::estimatePitchHz(s.data(), s.size(), 44100.0, 40.0, 4000.0);
    EXPECT_LT(std::fabs(audio_analysis::centsBetween(hz, 440.0)), 2.0) << hz;
    // Far beyond the table: clamped to its end, finite.
    pitch.data[0] = 40.0f;
    // The connected buffer is read again while running, so the new value works without another
    // command. At 24 semitones per unit, 40 asks for 960 semitones above 220 Hz, and the pitch
    // stops at 20000 Hz.
    const auto high = rig.run(100);
    EXPECT_TRUE(audio_analysis::allFinite(high));
    EXPECT_NEAR(rig.osc.frequency(0), 20000.0f, 1.0f);
}

TEST(SolvOscillatorTest, SharedModeCopiesVoiceZero)
{
    OscRig rig;
    SignalBuffer* out5 = rig.osc.attachOutput(solvOscillator::kAudioOutput, 5);
    solvOscillator::Record r;
    r.flag = 1;
    rig.osc.command(solvOscillator::kSharedCommand, r);
    rig.wave(kWaves[0]);
    // A new record, so that the flag of the shared command is not sent along with the note.
    r = solvOscillator::Record();
    // Only voice 5 is started. Voice 0 gets no command of its own, yet both outputs must carry the
    // same sound.
    r.voice = 5;
    r.frequency = 330.0f;
    r.gate = solvOscillator::kSounding;
    rig.osc.command(solvOscillator::kVoiceCommand, r);
    rig.run(50);
    for (int j = 0; j < kBlock; ++j)
        EXPECT_EQ(out5->data[j], rig.out->data[j]);
    // Two silent outputs would also be equal, so this makes sure that something sounds.
    EXPECT_GT(audio_analysis::peak(out5->data, kBlock), 0.1);
}

TEST(SolvOscillatorTest, HardSyncLocksTheSlaveToTheMaster)
{
    SolvTables tables;
    ASSERT_EQ(tables.build(), 0);
    solvOscillator master;
    solvOscillator slave;
    ASSERT_EQ(master.prepare(1, kBlock, false, tables.semitones(), SolvTables::kSemitoneSize), 0);
    ASSERT_EQ(slave.prepare(2, kBlock, false, tables.semitones(), SolvTables::kSemitoneSize), 0);
    SignalBuffer* track = master.attachOutput(solvOscillator::kSyncOutput, 0);
    SignalBuffer* out = slave.attachOutput(solvOscillator::kAudioOutput, 0);
    // The sync input takes only a sync output.
    EXPECT_EQ(slave.connectInput(0, solvOscillator::kSyncInput, out, 0), 1);
    ASSERT_EQ(slave.connectInput(0, solvOscillator::kSyncInput, track, 1), 0);
    solvOscillator::Record r;
    r.ramp = 1;
    master.command(solvOscillator::kWaveformCommand, r);
    slave.command(solvOscillator::kWaveformCommand, r);
    r.gate = solvOscillator::kSounding;
    r.frequency = 220.0f;
    master.command(solvOscillator::kVoiceCommand, r);
    // 570 is no multiple of 220, so a slave running free would not repeat at the master's pitch.
    r.frequency = 570.0f;
    r.syncMode = 1;
    slave.command(solvOscillator::kVoiceCommand, r);
    std::vector<float> s;
    for (int b = 0; b < 400; ++b)
    {
        // The master runs first, so that the slave finds the sync track of the same block already
        // written.
        master.process();
        slave.process();
        s.insert(s.end(), out->data, out->data + kBlock);
    }
    const auto last = tail(s, 8192);
    const double hz =
        audio_analysis::estimatePitchHz(last.data(), last.size(), 44100.0, 40.0, 4000.0);
    EXPECT_LT(std::fabs(audio_analysis::centsBetween(hz, 220.0)), 5.0) << hz;
    EXPECT_TRUE(audio_analysis::allFinite(s));
}

} // namespace solvane_test
