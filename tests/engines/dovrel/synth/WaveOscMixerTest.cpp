/*
 * Tests the wavetable oscillator and the four-input vector mixer as single modules, without a
 * synth around them. Each fixture owns a block pool and a module; a restart rebuilds the pool,
 * initialises the module again and acquires its output, after which render calls fill that output
 * block by block. Oscillator tests set frequency and position, activate, then measure pitch, peaks
 * or exact samples. Mixer tests feed constant signals into the inputs and read the pad or envelope
 * position from the mixed level or the getters. The module object survives a restart, so its
 * settings carry over while its running state must not.
 */
#include "engines/dovrel/synth/CMixerQX.h"
#include "engines/dovrel/synth/CWaveOsc.h"
#include "engines/dovrel/synth/DovrelWaveTableBuilder.h"
#include "tests/engines/dovrel/synth/ModuleTestSupport.h"

#include "tests/support/AudioAnalysis.h"
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace dovrel
{

namespace
{
class WaveOscTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        pool = std::make_unique<BlockPool>();
        restartModule();
    }

    // A fresh start of the module on the same pool, as the engine's start does it.
    void restartModule()
    {
        // The pool is rebuilt before init, because the module works with blocks from it, and the
        // output has to be acquired again afterwards.
        pool->rebuild();
        osc.init(pool.get(), 1, &kRate44k);
        out = osc.acquireOutput();
    }

    void start(float hz, float position)
    {
        // Frequency and position are set before activation, since an oscillator that comes out of
        // reset starts at the base frequency it finds then.
        osc.setBaseFrequency(hz);
        osc.setWavePosition(position);
        osc.activate();
    }

    std::vector<float> render(int blocks)
    {
        std::vector<float> y;
        for (int b = 0; b < blocks; ++b)
        {
            // Each render overwrites the same output block, so its samples are copied out before
            // the next one.
            osc.render();
            appendBlock(y, out->data);
        }
        return y;
    }

    // The half aims at the middle of a wave's slot, away from rounding at its borders: wave 2
    // gives 2.5 / 95 = 0.0263, and times 95 that is 2.5, which truncates to 2.
    static float positionOf(int wave) { return (static_cast<float>(wave) + 0.5f) / 95.0f; }

    std::unique_ptr<BlockPool> pool;
    CWaveOsc osc;
    ModuleOutput* out = nullptr;
};

TEST_F(WaveOscTest, WaveTableRows)
{
    const float* w0 = CWaveOsc::wave(0);
    EXPECT_FLOAT_EQ(w0[0], 1.0f);
    EXPECT_NEAR(w0[1], 0.999f, 0.0005f);
    EXPECT_NEAR(w0[2], 0.995f, 0.0005f);
    const float* w1 = CWaveOsc::wave(1);
    EXPECT_EQ(w1[0], 0.0f);
    EXPECT_NEAR(w1[1], 0.016f, 0.0005f);
    EXPECT_NEAR(w1[2], 0.031f, 0.0005f);
    const float* w2 = CWaveOsc::wave(2);
    EXPECT_EQ(w2[0], 1.0f);
    EXPECT_EQ(w2[127], -1.0f);

    int fullScale = 0, quieter = 0;
    for (int w = 0; w < CWaveOsc::kWaveCount; ++w)
    {
        const float* row = CWaveOsc::wave(w);
        const double p = audio_analysis::peak(row, CWaveOsc::kWaveLength);
        double mean = 0.0;
        for (int k = 0; k < CWaveOsc::kWaveLength; ++k)
            mean += row[k];
        mean /= CWaveOsc::kWaveLength;
        EXPECT_LE(std::fabs(mean), 0.06) << "wave " << w;
        EXPECT_LE(p, 1.0) << "wave " << w;
        // A peak outside both classes is not counted. The 86 and 8 rows with the silent wave 94
        // thus account for rows 0 to 94, and a row with an odd level makes a total wrong.
        if (p == 1.0)
            ++fullScale;
        else if (p >= 0.7 && p <= 0.95)
            ++quieter;
    }
    EXPECT_EQ(fullScale, 86);
    EXPECT_EQ(quieter, 8);
    EXPECT_EQ(audio_analysis::peak(CWaveOsc::wave(94), CWaveOsc::kWaveLength), 0.0);
}

// The compiled-in waves must be exactly what their recipe computes.
TEST(DovrelWaveTable, CompiledWavesAreTheirRecipeBitForBit)
{
    const std::vector<float> built = buildDovrelWaveTable();
    ASSERT_EQ(built.size(), static_cast<size_t>(CWaveOsc::kWaveCount) * CWaveOsc::kWaveLength);
    // Comparing bytes is stricter than comparing floats: it also tells -0 from +0.
    for (int w = 0; w < CWaveOsc::kWaveCount; ++w)
        EXPECT_EQ(std::memcmp(CWaveOsc::wave(w),
                              built.data() + static_cast<size_t>(w) * CWaveOsc::kWaveLength,
                              sizeof(float) * CWaveOsc::kWaveLength),
                  0)
            << "wave " << w;
}

TEST_F(WaveOscTest, PitchOfARenderedNote)
{
    // Smooth reading, then each step of the decimated reading.
    for (float hz : {110.0f, 261.62f, 300.0f, 500.0f, 880.0f})
    {
        restartModule();
        start(hz, 0.0f); // the cosine
        // 1400 blocks are about one second. The first 4096 samples are left out of the measurement
        // so the start of the note does not affect it.
        const auto y = render(1400);
        const double measured =
            audio_analysis::estimatePitchHz(y.data() + 4096, y.size() - 4096, 44100.0);
        EXPECT_NEAR(audio_analysis::centsBetween(measured, hz), 0.0, 1.0) << hz << " Hz";
        EXPECT_TRUE(audio_analysis::allFinite(y));
        EXPECT_LE(audio_analysis::peak(y), 1.0 + 1e-6);
    }
}

TEST_F(WaveOscTest, TwelveSemitonesUpIsTableEntry132)
{
    TestSignal bend(kOutputControl, 1.0f);
    // The number 107 is the key under which the route is found again when its amount is set. A
    // return of 0 means the route was added.
    EXPECT_EQ(osc.addRoute(CWaveOsc::kPitchList, 107, &bend.port), 0);
    osc.setRouteAmount(CWaveOsc::kPitchList, 107, 12.0f);
    start(200.0f, 0.0f);
    const auto y = render(1400);
    // Signal 1.0 times amount 12 gives 12 semitones. The table entry is slightly below 2, so the
    // target is about 399.9996 Hz, and the measured pitch is compared with that value instead of
    // 400.
    EXPECT_EQ(osc.getTargetFrequency(), 200.0f * kPitchToHz[132]);
    EXPECT_NEAR(kPitchToHz[132], 1.999998f, 1e-6f);
    const double measured =
        audio_analysis::estimatePitchHz(y.data() + 4096, y.size() - 4096, 44100.0);
    EXPECT_NEAR(audio_analysis::centsBetween(measured, 400.0 * 0.999999), 0.0, 1.0);

    // A modulation of exactly 0 uses the base frequency itself.
    osc.setRouteAmount(CWaveOsc::kPitchList, 107, 0.0f);
    render(1);
    EXPECT_EQ(osc.getTargetFrequency(), 200.0f);
}

TEST_F(WaveOscTest, SecondListStoresHalfTheAmount)
{
    TestSignal mod(kOutputControl, 1.0f);
    EXPECT_EQ(osc.addRoute(CWaveOsc::kSecondList, 95, &mod.port), 0);
    osc.setRouteAmount(CWaveOsc::kSecondList, 95, 12.0f);
    start(200.0f, 0.0f);
    render(10);
    // On the pitch list the same signal and amount would have doubled the frequency.
    EXPECT_EQ(osc.getTargetFrequency(), 200.0f); // formed but not applied to the pitch
    // An unknown list number is refused with 1.
    EXPECT_EQ(osc.addRoute(5, 95, &mod.port), 1);
}

TEST_F(WaveOscTest, NoiseWaveFirstSample)
{
    // Position 1.0 lies past the last table slot and selects the noise wave.
    start(200.0f, 1.0f);
    render(1);
    // One step of the random generator from its start value; the unsigned product wraps at 32 bits
    // by design. Reading the result as signed and scaling by 2^-31 gives -1 to 1, then 0.6 sets
    // the level. The first sample is therefore the state after one step, not the start value.
    const auto seed = static_cast<int32_t>(10000000u * 196314165u + 907633518u);
    EXPECT_EQ(out->data[0], static_cast<float>(seed) * 4.656613e-10f * 0.6f);
    const auto y = render(100);
    EXPECT_LE(audio_analysis::peak(y), 0.6);
    EXPECT_GT(audio_analysis::peak(y), 0.59);
}

TEST_F(WaveOscTest, PositionJustBelowOneIsTheSilentWave)
{
    start(200.0f, 0.999f);
    // 0.999 * 95 is 94.9, which truncates to the last table slot. Only the exact end of the range
    // reaches the noise.
    EXPECT_EQ(osc.getWaveIndex(), 94);
    const auto y = render(20);
    for (float v : y)
        ASSERT_EQ(v, 0.0f);
}

TEST_F(WaveOscTest, PhaseIncrementAtOneHundredHertz)
{
    start(100.0f, 0.0f);
    render(1);
    // The increment counts table entries per output sample; one period is 128 entries long.
    EXPECT_NEAR(osc.getPhaseIncrement(), 128.0 * 100.0 / 44100.0, 1e-5); // about 0.29
}

TEST_F(WaveOscTest, LowSquareKeepsItsEdgesSteep)
{
    int between[2] = {};
    const float rates[2] = {100.0f, 200.0f};
    for (int r = 0; r < 2; ++r)
    {
        restartModule();
        start(rates[r], positionOf(2));
        const auto y = render(700);
        for (float v : y)
            if (std::fabs(v) < 0.9f)
                ++between[r];
    }
    EXPECT_EQ(between[0], 0);  // the crossfade jumps across the edge
    EXPECT_GT(between[1], 50); // raised-cosine edges
}

TEST_F(WaveOscTest, ActivationFromResetStartsAtTheBaseFrequency)
{
    start(200.0f, 0.0f);
    render(10);
    osc.setResetPending();
    osc.setBaseFrequency(800.0f);
    osc.activate();
    // Read before any block is rendered: the frequency jumps to the new base and does not start
    // from the old 200 Hz.
    EXPECT_EQ(osc.getFrequency(), 800.0f);
    EXPECT_EQ(osc.getBlockState(), kBlockRunning);
}

TEST_F(WaveOscTest, UnusedOutputClearsOnceAndResetsPhase)
{
    start(200.0f, 0.0f);
    render(10);
    EXPECT_NE(osc.getPhase(), 0.0f);
    osc.setResetPending();
    // Without a new activation the pending reset turns this render into a clearing one: silence in
    // the block and the phase back at 0.
    osc.render();
    EXPECT_EQ(osc.getPhase(), 0.0f);
    for (int i = 0; i < kBlockSize; ++i)
        ASSERT_EQ(out->data[i], 0.0f);
}

// A voice's four wave oscillators rendered as a group give what rendering them one after
// another gives, bit for bit: notes across both readings and the noise wave, an unused one,
// and pitch routes that read an oscillator rendered before (or after) the one modulated.
TEST(WaveOscGroup, RendersAsOneAfterAnother)
{
    struct Case
    {
        const char* name;
        int modulated; // oscillator with a pitch route, or -1
        int source;    // the oscillator whose output it reads
        bool fourthUsed;
    };
    // In the third case oscillator 0 renders before its source, so one after another it reads the
    // source's previous block. The group must keep that delay of one block and must not read fresh
    // samples.
    const Case cases[] = {
        {"independent", -1, 0, true},
        {"second reads the first", 1, 0, true},
        {"first reads the third", 0, 2, true},
        {"fourth unused", -1, 0, false},
    };
    const float hz[CWaveOsc::kMaxGroup] = {97.0f, 211.0f, 440.0f, 1310.0f};
    // Times 95 these select waves 1, 2 and 47, and the last one the noise.
    const float position[CWaveOsc::kMaxGroup] = {0.011f, 0.03f, 0.5f, 1.0f};
    for (const Case& c : cases)
    {
        // Everything one way of rendering needs, so the two runs share no pool, oscillator or
        // output.
        struct Side
        {
            BlockPool pool;
            CWaveOsc oscs[CWaveOsc::kMaxGroup];
            ModuleOutput* outs[CWaveOsc::kMaxGroup] = {};
        };
        auto sides = std::make_unique<Side[]>(2);
        for (int side = 0; side < 2; ++side)
        {
            Side& sd = sides[static_cast<size_t>(side)];
            sd.pool.rebuild();
            for (int k = 0; k < CWaveOsc::kMaxGroup; ++k)
            {
                CWaveOsc& o = sd.oscs[k];
                o.init(&sd.pool, k + 1, &kRate44k);
                // The first three outputs are acquired in every case, which covers every
                // oscillator named as a source.
                if (k < 3 || c.fourthUsed)
                    sd.outs[k] = o.acquireOutput();
                o.setBaseFrequency(hz[k]);
                o.setWavePosition(position[k]);
                o.activate();
            }
            if (c.modulated >= 0)
            {
                sd.oscs[c.modulated].addRoute(CWaveOsc::kPitchList, 1, sd.outs[c.source]);
                sd.oscs[c.modulated].setRouteAmount(CWaveOsc::kPitchList, 1, 7.0f);
            }
        }
        for (int block = 0; block < 200; ++block)
        {
            for (CWaveOsc& o : sides[0].oscs)
                if (o.isUsed())
                    o.render();
            CWaveOsc::renderGroup(sides[1].oscs, CWaveOsc::kMaxGroup);
            for (int k = 0; k < CWaveOsc::kMaxGroup; ++k)
            {
                const ModuleOutput* a = sides[0].outs[k];
                const ModuleOutput* b = sides[1].outs[k];
                if (a == nullptr)
                    continue;
                ASSERT_EQ(std::memcmp(a->data, b->data, sizeof(float) * kBlockSize), 0)
                    << c.name << ", oscillator " << k << ", block " << block;
                // The phase is compared too, because a deviation there might reach the samples
                // only in a later block.
                const float pa = sides[0].oscs[k].getPhase();
                const float pb = sides[1].oscs[k].getPhase();
                ASSERT_EQ(std::memcmp(&pa, &pb, sizeof(float)), 0) << c.name;
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------

class MixerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        pool = std::make_unique<BlockPool>();
        restartModule();
    }

    void restartModule()
    {
        pool->rebuild();
        mixer.init(pool.get(), &kRate44k);
        // Each input has its own decimal place, so the mixed level shows the weights directly: 5.5
        // can only be half of the first and half of the second input.
        const float values[4] = {1.0f, 10.0f, 100.0f, 1000.0f};
        for (int i = 0; i < 4; ++i)
        {
            waves[i].fill(values[i]);
            mixer.connectWave(i, &waves[i].port);
        }
        out = mixer.acquireOutput(CMixerQX::kAudio);
        mixer.setGateSource(&gate.port);
    }

    void render(int blocks)
    {
        for (int b = 0; b < blocks; ++b)
            mixer.render();
    }

    // Distinct (state, passes) pairs seen at block ends.
    std::vector<int> stateTrail(int blocks)
    {
        std::vector<int> states;
        // No real state is -1, so the first block is recorded. Comparing passes as well makes a
        // repeat of the same state visible, as when mode 3 runs forward segment 3 three times. A
        // segment that begins and ends within one block would be missed.
        std::pair<int, int> last{-1, -1};
        for (int b = 0; b < blocks; ++b)
        {
            mixer.render();
            const std::pair<int, int> now{mixer.getState(), mixer.getPasses()};
            if (now != last)
                states.push_back(now.first);
            last = now;
        }
        return states;
    }

    void setEnvelope(float segmentMs)
    {
        mixer.setEnvelopeOn(true);
        // Points 0 to 3 walk round the pad's corners, and point 4, the release target, is the
        // centre. Times 1 to 3 belong to the segments that lead to points 1 to 3.
        const float xs[5] = {0.0f, 1.0f, 1.0f, 0.0f, 0.5f};
        const float ys[5] = {0.0f, 0.0f, 1.0f, 1.0f, 0.5f};
        for (int k = 0; k < 5; ++k)
            mixer.setPoint(k, xs[k], ys[k]);
        for (int k = 1; k <= 3; ++k)
            mixer.setTime(k, segmentMs);
        // Time 4 is the normal release and time 5 the alternative one; they differ widely so a
        // test can tell which was used.
        mixer.setTime(4, 20.0f);
        mixer.setTime(5, 80.0f);
    }

    std::unique_ptr<BlockPool> pool;
    CMixerQX mixer;
    TestSignal waves[4] = {TestSignal{kOutputAudio}, TestSignal{kOutputAudio},
                           TestSignal{kOutputAudio}, TestSignal{kOutputAudio}};
    TestSignal gate{kOutputControl, 0.0f};
    ModuleOutput* out = nullptr;
};

TEST_F(MixerTest, PadCornerGivesWaveAOnly)
{
    mixer.setPad(0.0f, 0.0f);
    render(1);
    for (int i = 0; i < kBlockSize; ++i)
        ASSERT_EQ(out->data[i], 1.0f);
}

TEST_F(MixerTest, PadCentreGivesAQuarterOfEach)
{
    mixer.setPad(0.5f, 0.5f);
    render(200); // the 5 ms smoothing settles (within a float step: its snap is 1e-8)
    EXPECT_NEAR(mixer.getSmoothX(), 0.5f, 1e-7f);
    // Each weight is a product of the distances in x and y, here 0.5 * 0.5, so the level is 1111 /
    // 4 = 277.75.
    for (int i = 0; i < kBlockSize; ++i)
        ASSERT_NEAR(out->data[i], 0.25f * (1.0f + 10.0f + 100.0f + 1000.0f), 1e-3f);
}

TEST_F(MixerTest, CornersTable)
{
    struct Case
    {
        float x, y, expected;
    };
    for (const Case c : {Case{1.0f, 0.0f, 10.0f}, Case{1.0f, 1.0f, 100.0f},
                         Case{0.0f, 1.0f, 1000.0f}, Case{0.5f, 0.0f, 5.5f}})
    {
        mixer.setPad(c.x, c.y);
        render(200);
        // 1111 is the sum of the inputs, so the tolerance allows for the small remainder the
        // smoothing may leave in the weights.
        EXPECT_NEAR(out->data[0], c.expected, 2e-6f * 1111.0f) << c.x << "," << c.y;
    }
}

TEST_F(MixerTest, ModulationPushesAlongTheDiagonals)
{
    TestSignal mod(kOutputControl, 1.0f);
    mixer.setPad(0.2f, 0.5f);
    EXPECT_EQ(mixer.addRoute(CMixerQX::kXList, 95, &mod.port), 0);
    mixer.setRouteAmount(CMixerQX::kXList, 95, 0.3f);
    render(1);
    // The X list adds to both coordinates, 0.2 + 0.3 and 0.5 + 0.3. The getters give the position
    // at once, ahead of the smoothing.
    EXPECT_NEAR(mixer.getX(), 0.5f, 1e-4f);
    EXPECT_NEAR(mixer.getY(), 0.8f, 1e-4f);
    // Taken off first, or both pushes would add up. The Y list raises x and lowers y: 0.2 + 0.3
    // and 0.5 - 0.3.
    mixer.removeRoute(CMixerQX::kXList, 95);
    EXPECT_EQ(mixer.addRoute(CMixerQX::kYList, 96, &mod.port), 0);
    mixer.setRouteAmount(CMixerQX::kYList, 96, 0.3f);
    render(1);
    EXPECT_NEAR(mixer.getX(), 0.5f, 1e-4f);
    EXPECT_NEAR(mixer.getY(), 0.2f, 1e-4f);
    // The X and Y scalar outputs carry the position.
    EXPECT_EQ(mixer.getOutput(CMixerQX::kX).data[0], mixer.getX());
    EXPECT_EQ(mixer.getOutput(CMixerQX::kY).kind, kOutputScalar);
}

TEST_F(MixerTest, StartsHoldingAtTheFirstPoint)
{
    EXPECT_EQ(mixer.getState(), CMixerQX::kHold0);
    setEnvelope(5.0f);
    mixer.setPoint(0, 0.25f, 0.75f);
    render(1);
    EXPECT_EQ(mixer.getX(), 0.25f);
    EXPECT_EQ(mixer.getY(), 0.75f);
}

// The trail includes the first run through the points, so two repeats give three passes in total.
struct MixerLoopCase
{
    int mode;
    std::vector<int> trail; // with repeat index 2 (two repeats)
};

class MixerLoopTest : public MixerTest, public ::testing::WithParamInterface<MixerLoopCase>
{
};

TEST_P(MixerLoopTest, LoopModes)
{
    const MixerLoopCase lc = GetParam();
    setEnvelope(5.0f);
    mixer.setLoopMode(lc.mode);
    mixer.setRepeatIndex(2);
    gate.fill(1.0f);
    // 500 blocks are about 363 ms. The longest trail, mode 4, has 18 segments of 5 ms, so every
    // case reaches its final hold.
    EXPECT_EQ(stateTrail(500), lc.trail);
}

using M = CMixerQX::State;
// Modes 1 to 3 jump back and run forward again from point 0, 1 or 2. Modes 4 to 6 travel back to
// the same three points instead of jumping. The envelope then holds where its last segment ended,
// so modes 1 to 3 stop at point 3 and modes 4 to 6 at points 0, 1 and 2.
INSTANTIATE_TEST_SUITE_P(
    Table, MixerLoopTest,
    ::testing::Values(
        MixerLoopCase{0, {M::kForward1, M::kForward2, M::kForward3, M::kHold3}},
        MixerLoopCase{1,
                      {M::kForward1, M::kForward2, M::kForward3, M::kForward1, M::kForward2,
                       M::kForward3, M::kForward1, M::kForward2, M::kForward3, M::kHold3}},
        MixerLoopCase{2,
                      {M::kForward1, M::kForward2, M::kForward3, M::kForward2, M::kForward3,
                       M::kForward2, M::kForward3, M::kHold3}},
        MixerLoopCase{
            3, {M::kForward1, M::kForward2, M::kForward3, M::kForward3, M::kForward3, M::kHold3}},
        MixerLoopCase{4,
                      {M::kForward1, M::kForward2, M::kForward3, M::kBack3, M::kBack2, M::kBack1,
                       M::kForward1, M::kForward2, M::kForward3, M::kBack3, M::kBack2, M::kBack1,
                       M::kForward1, M::kForward2, M::kForward3, M::kBack3, M::kBack2, M::kBack1,
                       M::kHold0}},
        MixerLoopCase{5,
                      {M::kForward1, M::kForward2, M::kForward3, M::kBack3, M::kBack2, M::kForward2,
                       M::kForward3, M::kBack3, M::kBack2, M::kForward2, M::kForward3, M::kBack3,
                       M::kBack2, M::kHold1}},
        MixerLoopCase{6,
                      {M::kForward1, M::kForward2, M::kForward3, M::kBack3, M::kForward3, M::kBack3,
                       M::kForward3, M::kBack3, M::kHold2}}));

TEST_F(MixerTest, RepeatIndexZeroLoopsWithoutEnd)
{
    setEnvelope(5.0f);
    mixer.setLoopMode(1);
    mixer.setRepeatIndex(0);
    gate.fill(1.0f);
    // About 2.2 s at 15 ms a pass allows roughly 145 passes, so 50 is a lower bound with room to
    // spare.
    render(3000);
    EXPECT_GT(mixer.getPasses(), 50);
    EXPECT_NE(mixer.getState(), CMixerQX::kHold3);
}

TEST_F(MixerTest, EnvelopeMovesThePositionLinearly)
{
    setEnvelope(10.0f);
    gate.fill(1.0f);
    render(7); // 224 samples: about half-way from point 0 (0,0) to point 1 (1,0)
    // A segment of 10 ms is 441 samples, and 224 / 441 is 0.51.
    EXPECT_NEAR(mixer.getX(), 0.5f, 0.1f);
    EXPECT_EQ(mixer.getY(), 0.0f);
}

TEST_F(MixerTest, ReleaseGlidesToPointFourWithEitherTime)
{
    for (int alt : {0, 1})
    {
        restartModule();
        setEnvelope(5.0f);
        mixer.setAltRelease(alt);
        gate.fill(1.0f);
        // After 320 samples the envelope is inside its second segment, so the release starts from
        // somewhere between two points.
        render(10);
        gate.fill(0.0f);
        render(1);
        EXPECT_EQ(mixer.getState(), alt ? CMixerQX::kReleaseAlt : CMixerQX::kRelease);
        // 20 ms take 28 blocks and 80 ms take 111. The exact checks below require the glide to
        // land on point 4 itself.
        render(alt ? 120 : 30); // 80 or 20 ms and a little more
        EXPECT_EQ(mixer.getX(), 0.5f);
        EXPECT_EQ(mixer.getY(), 0.5f);
    }
}

TEST_F(MixerTest, HoldKeepsTheEnvelopeGoingUntilSwitchedOff)
{
    setEnvelope(5.0f);
    mixer.setLoopMode(1);
    mixer.setHold(1);
    gate.fill(1.0f);
    render(10);
    gate.fill(0.0f);
    render(10);
    EXPECT_NE(mixer.getState(), CMixerQX::kRelease);
    mixer.setHold(0);
    // Switching hold off with the gate already down starts the release at once, without a render
    // in between.
    EXPECT_EQ(mixer.getState(), CMixerQX::kRelease);
}

TEST_F(MixerTest, ZeroTimeSegmentPassesWithinTheBlock)
{
    setEnvelope(5.0f);
    mixer.setTime(1, 0.0f);
    gate.fill(1.0f);
    render(1);
    // A segment of no length uses up no block, so the second one is already running when the first
    // block ends.
    EXPECT_EQ(mixer.getState(), CMixerQX::kForward2);
}

TEST_F(MixerTest, MovingThePadMovesTheWholeEnvelope)
{
    setEnvelope(5.0f);
    mixer.setPad(0.1f, 0.1f);
    gate.fill(1.0f);
    render(100); // holding at point 3 (0, 1)
    EXPECT_EQ(mixer.getX(), 0.0f);
    mixer.setPad(0.3f, 0.1f);
    render(1);
    // The envelope shifts by how far the pad moved since the note began, not by the pad's
    // position: x is 0 + (0.3 - 0.1), and y stays because the pad did not move that way.
    EXPECT_NEAR(mixer.getX(), 0.2f, 1e-6f);
    EXPECT_EQ(mixer.getY(), 1.0f);
}

TEST_F(MixerTest, WaveInputsAndGains)
{
    mixer.setPad(0.0f, 0.0f);
    mixer.setWaveGain(0, 0.5f);
    render(1);
    EXPECT_EQ(out->data[0], 0.5f);
    mixer.disconnectWave(0);
    render(1);
    EXPECT_EQ(out->data[0], 0.0f);
    mixer.connectWave(9, &waves[3].port); // out of range acts on input 0
    render(1);
    // The gain of 0.5 belongs to the input and outlives the disconnection, so 1000 comes out as
    // 500.
    EXPECT_EQ(out->data[0], 500.0f);
}
} // namespace

namespace
{
TEST_F(MixerTest, FirstBlockAfterStartDoesNotDependOnHistory)
{
    // Two starts of the same settings, one after a long looping note that was never released:
    // the first blocks after the start agree.
    std::vector<float> runs[2];
    for (int r = 0; r < 2; ++r)
    {
        restartModule();
        setEnvelope(5.0f);
        mixer.setLoopMode(4);
        mixer.setPad(0.3f, 0.3f);
        if (r == 1)
        {
            gate.fill(1.0f);
            // 333 blocks are about 242 ms, many passes of the loop, and the gate is still up when
            // the module restarts.
            render(333);
            restartModule(); // the engine's start; the settings stay
        }
        gate.fill(0.0f);
        for (int b = 0; b < 3; ++b)
        {
            mixer.render();
            appendBlock(runs[r], out->data);
        }
    }
    // Equality is exact, so any leftover envelope state or smoothed position from the long note
    // would show. The settings must survive the restart for the runs to agree.
    EXPECT_EQ(runs[0], runs[1]);
}
} // namespace
} // namespace dovrel
