#include "tests/engines/dovrel/synth/RoutingTestSupport.h"

#include <gtest/gtest.h>

namespace dovrel
{

namespace S = DovrelSignal;
using routing_test::fingerprint;
using routing_test::makeSynth;
using routing_test::settle;

namespace
{
constexpr int kKeyOffset = 112;
constexpr int kLine2Source = S::kGlobalLfo2; // 97
} // namespace

TEST(DovrelMatrix, MaskFifteenOnLineTwoInRouteSetOne)
{
    auto synth = makeSynth();
    synth->setSynthMode(1);
    synth->setMatrixAmount(1, 15, DovrelSynth::matrixAmountFromParameter(1, 0.3f));
    settle(*synth);
    for (int v : {0, 12, 31})
    {
        DovrelVoice& voice = synth->voicePool().voice(v);
        for (int w = 0; w < DovrelVoice::kWaveOscs; ++w) // destinations 29, 31, 33, 35
        {
            const Route* r =
                voice.waveOscs[w].findRoute(CWaveOsc::kPitchList, kLine2Source + kKeyOffset);
            ASSERT_NE(r, nullptr) << v << " " << w;
            EXPECT_FLOAT_EQ(r->amount, 7.0f);
        }
        for (int bit = 0; bit < 4; ++bit)
            EXPECT_EQ(synth->routes().matrixConnected[v][1][bit], kLine2Source);
    }
    // Four routes per voice read the unit's output.
    EXPECT_EQ(synth->voicePool().globalLfo(2).getOutput(CLfo::kSum).useCount, 4 * kDovrelVoices);
}

TEST(DovrelMatrix, AmountParameterIsBipolarOrUnipolarByLine)
{
    const struct
    {
        int line;
        float value;
        float amount;
    } cases[] = {{2, 0.5f, 0.0f},  {6, 0.5f, 0.5f},   {2, 1.0f, 1.0f}, {2, 0.0f, -1.0f},
                 {9, 0.75f, 0.5f}, {8, 0.25f, 0.25f}, {0, 0.3f, 1.0f}, {1, 0.9f, 1.0f},
                 {3, 1.7f, 1.0f},  {7, -2.0f, 0.0f}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(DovrelSynth::matrixAmountFromParameter(c.line, c.value), c.amount)
            << "line " << c.line << " value " << c.value;
}

TEST(DovrelMatrix, ClearingOneBitRemovesOnlyThatRoute)
{
    auto synth = makeSynth();
    synth->setSynthMode(1);
    synth->setMatrixAmount(1, 15, 1.0f);
    settle(*synth);
    const auto full = fingerprint(*synth);
    synth->setMatrixAmount(1, 13, 1.0f); // bit 1 (destination 31) off
    settle(*synth);
    DovrelVoice& voice = synth->voicePool().voice(5);
    EXPECT_EQ(voice.waveOscs[1].findRoute(CWaveOsc::kPitchList, kLine2Source + kKeyOffset),
              nullptr);
    EXPECT_NE(voice.waveOscs[0].findRoute(CWaveOsc::kPitchList, kLine2Source + kKeyOffset),
              nullptr);
    // The same mask again with another amount changes only amounts.
    synth->setMatrixAmount(1, 15, 1.0f);
    settle(*synth);
    EXPECT_EQ(fingerprint(*synth), full);
    synth->setMatrixAmount(1, 15, 0.5f);
    settle(*synth);
    EXPECT_EQ(fingerprint(*synth), full);
    EXPECT_FLOAT_EQ(
        voice.waveOscs[2].findRoute(CWaveOsc::kPitchList, kLine2Source + kKeyOffset)->amount, 3.5f);
}

TEST(DovrelMatrix, BitsBeyondTheRouteSetWaitForRouteSetTwo)
{
    auto synth = makeSynth();
    synth->setSynthMode(1);
    // Line 7 (a four-point envelope) with bit 15: destination 0, oscillator A's pitch.
    synth->setMatrixAmount(6, 1 << 15, 0.5f);
    settle(*synth);
    DovrelVoice& voice = synth->voicePool().voice(0);
    const int before = voice.analogOscs[0].pitchRouteCount();
    EXPECT_EQ(synth->routes().matrixConnected[0][6][15], -1);

    synth->setSynthMode(2);
    settle(*synth);
    EXPECT_EQ(voice.analogOscs[0].pitchRouteCount(), before + 1);
    EXPECT_EQ(synth->routes().matrixConnected[0][6][15], S::kFourPoint1);

    // Back to route set 1: the route goes, the mask stays remembered.
    synth->setSynthMode(1);
    settle(*synth);
    EXPECT_EQ(voice.analogOscs[0].pitchRouteCount(), before);
    EXPECT_EQ(synth->routes().matrixMask[0][6], 1 << 15);
}

// Bit 21 reaches the global noise's level list of each voice (destination 123). Clearing the
// bit, or a change of route set, takes the route down and releases its source again.
TEST(DovrelMatrix, GlobalNoiseRoutesLeaveWithTheirBit)
{
    auto synth = makeSynth();
    synth->setSynthMode(2);
    settle(*synth);
    // Every user count and route count, without the pool's free count: the voice manager's
    // signals keep the block they took at their first user.
    auto counts = [&]()
    {
        auto f = fingerprint(*synth);
        f.erase(f.begin());
        return f;
    };
    const auto plain = counts();
    CNoise& noise = synth->voicePool().globalNoise();
    for (const int line : {3, 7}) // velocity per voice, the wheel for all
    {
        synth->setMatrixAmount(line, 1 << 21, 0.5f);
        settle(*synth);
        EXPECT_EQ(noise.routeCount(4), 1) << line;
        EXPECT_NE(counts(), plain) << line;
        synth->setMatrixAmount(line, 0, 0.5f);
        settle(*synth);
        EXPECT_EQ(noise.routeCount(4), 0) << line;
        EXPECT_EQ(counts(), plain) << line;
    }
    synth->setMatrixAmount(3, 1 << 21, 0.5f);
    synth->setSynthMode(1); // route set 1 has no bit 21
    settle(*synth);
    for (int v = 0; v < kDovrelVoices; ++v)
        ASSERT_EQ(noise.routeCount(v), 0) << v;
}

TEST(DovrelMatrix, ModelThreeHasNoMatrix)
{
    auto synth = makeSynth();
    synth->setSynthMode(0);
    settle(*synth);
    const auto plain = fingerprint(*synth);
    synth->setMatrixAmount(1, 0xffffff, 1.0f);
    settle(*synth);
    EXPECT_EQ(fingerprint(*synth), plain);
    EXPECT_EQ(synth->routes().matrixMask[9][1], 0xffffff); // remembered all the same
}

TEST(DovrelMatrix, LinesOneAndTwoScaleTheirLfoUnits)
{
    auto synth = makeSynth();
    synth->setMatrixLfoLevel(0, 0.25f);
    synth->setMatrixLfoLevel(1, 1.5f);
    EXPECT_FLOAT_EQ(synth->voicePool().globalLfo(1).getAmpBase(), 0.25f);
    EXPECT_FLOAT_EQ(synth->voicePool().globalLfo(2).getAmpBase(), 1.0f); // limited to 0..1
}
} // namespace dovrel
