/*
 * Checks how a voice connects its modules and what pitch results from it. Acquiring an output
 * takes a buffer from the pool for the first user and counts the later ones; connecting a signal
 * adds a route at a destination, with an amount that is set separately under the route's key. The
 * routing tests therefore compare buffer and route counts before and after, starting from the two
 * pitch routes of the default wiring. The others render notes or read target frequencies to check
 * bend amounts, the end of a voice, octave modes and the coarse table.
 */
#include "tests/engines/dovrel/synth/DovrelTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace dovrel
{

using namespace dovrel_test;
namespace S = DovrelSignal;

namespace
{
TEST(DovrelVoiceRouting, AcquireCountsUsersAndTheLastReleaseReturnsTheBlock)
{
    auto synth = makeSynth();
    DovrelVoice& voice = synth->voicePool().voice(3);
    const int free = synth->voicePool().freeBufferCount();
    ModuleOutput* a = voice.acquireOutput(S::kFilterEnvelope);
    ModuleOutput* b = voice.acquireOutput(S::kFilterEnvelope);
    ASSERT_NE(a, nullptr);
    // Both users share one output and one buffer, so the pool is down by one, not two.
    EXPECT_EQ(a, b);
    EXPECT_EQ(synth->voicePool().freeBufferCount(), free - 1);
    voice.releaseOutput(S::kFilterEnvelope);
    EXPECT_NE(a->data, nullptr); // one user left
    voice.releaseOutput(S::kFilterEnvelope);
    // The output itself stays readable after the last release; only its data pointer is cleared.
    // Code that keeps such a pointer has to check data before reading samples.
    EXPECT_EQ(a->data, nullptr);
    EXPECT_EQ(synth->voicePool().freeBufferCount(), free);
}

TEST(DovrelVoiceRouting, IdsWithoutSourceYieldNothing)
{
    auto synth = makeSynth();
    DovrelVoice& voice = synth->voicePool().voice(0);
    const int free = synth->voicePool().freeBufferCount();
    // Refused ids must leave nothing behind: no buffer taken, no route added. Negative and very
    // large ids are refused in the same way.
    for (int id : {61, 68, 69, 76, 77, 80, 90, 101, 103, 108, 110, 112, 500, -3})
    {
        EXPECT_EQ(voice.acquireOutput(id), nullptr) << id;
        EXPECT_FALSE(voice.connectSignal(id, 0, S::kOscAPitch)) << id;
    }
    EXPECT_EQ(synth->voicePool().freeBufferCount(), free);
    EXPECT_EQ(voice.analogOscs[0].pitchRouteCount(), 2); // key tracking and bend only
}

TEST(DovrelVoiceRouting, OneSourceTwiceUnderTwoKeysKeepsTwoAmounts)
{
    auto synth = makeSynth();
    DovrelVoice& voice = synth->voicePool().voice(0);
    ASSERT_TRUE(voice.connectSignal(S::kFilterEnvelope, 0, S::kOscAPitch));
    ASSERT_TRUE(voice.connectSignal(S::kFilterEnvelope, S::kTagModulation, S::kOscAPitch));
    EXPECT_EQ(voice.analogOscs[0].pitchRouteCount(), 4);
    voice.setRouteAmount(S::kFilterEnvelope, 12.0f, S::kOscAPitch);
    // Connecting and disconnecting take the source and a tag, while the amount of the tagged route
    // is addressed by its combined key.
    voice.setRouteAmount(S::kPolyModEnvelopeKey, 36.0f, S::kOscAPitch);
    // Removing by tag takes away one of the two routes from the same source: the count goes from 4
    // to 3, and the untagged route remains.
    voice.disconnectSignal(S::kFilterEnvelope, S::kTagModulation, S::kOscAPitch);
    EXPECT_EQ(voice.analogOscs[0].pitchRouteCount(), 3);
    voice.disconnectSignal(S::kFilterEnvelope, 0, S::kOscAPitch);
    EXPECT_EQ(voice.analogOscs[0].pitchRouteCount(), 2);
}

TEST(DovrelVoiceRouting, BendIntoTwoOscillatorsWithTheirOwnAmounts)
{
    // The default wiring routes bend (range 7) into oscillators A and B; give B 12 semitones.
    auto synth = makeSynth();
    makeAudible(*synth);
    DovrelVoice& voice = synth->voicePool().voice(0);
    voice.setCoarse(1, 0, 0.5f);
    voice.setRouteAmount(S::kPitchBend, 12.0f, S::kOscBPitch);
    voice.connectSignal(S::kOscB + S::kOscPortSaw, 0, S::kAmp1InputA);
    synth->setPitchBend(1.0f); // +1
    synth->noteEvent(60, 100);
    // The bend is smoothed, so the long run lets it settle at +1 before the pitches are compared.
    for (int b = 0; b < 3000; ++b)
        render(*synth, 32, 32);
    // Key 60 puts the pitch sum at the bend alone: 7 and 12 semitones.
    const float a = voice.analogOscs[0].getPitchBuffer()[0];
    const float bHz = voice.analogOscs[1].getPitchBuffer()[0];
    // The ratio cancels every factor the two oscillators share. Five semitones apart gives
    // 2^(-5/12), about 0.749.
    EXPECT_NEAR(a / bHz, pitchToHz(7.0f) / pitchToHz(12.0f), 1e-3f);
}

TEST(DovrelVoiceRouting, OnlyTheAmplifierEnvelopesKeepAVoiceActive)
{
    auto synth = makeSynth();
    makeAudible(*synth);
    DovrelVoice& voice = synth->voicePool().voice(0);
    // The filter envelope follows the gate too, with a long release.
    voice.connectSignal(S::kGate, 0, S::kEnv1Gate);
    voice.acquireOutput(S::kFilterEnvelope);
    voice.envelopes[1].setSustain(1.0f);
    voice.envelopes[1].setRelease(5000.0f);
    synth->noteEvent(60, 100);
    render(*synth, 4410);
    ASSERT_TRUE(voice.isActive());
    synth->noteEvent(60, 0);
    render(*synth, 8820); // 200 ms: the amplifier envelope (5 ms release) is done
    // After 200 ms of a 5000 ms release this envelope is still running, so an activity check that
    // counted it would keep the voice alive.
    EXPECT_EQ(voice.envelopes[1].getState(), CEnvelope::kRelease);
    EXPECT_FALSE(voice.isActive());
}

TEST(DovrelVoicePitch, OctaveModesBeforeTuneAndDetune)
{
    auto synth = makeSynth();
    DovrelVoice& voice = synth->voicePool().voice(0);
    const double detune = 1.0 + voice.getDrift() * 0.0001; // the voice's start detune
    struct Case
    {
        int mode;
        double hz;
    };
    const Case cases[] = {{1, 65.405}, {2, 130.81}, {3, 261.62}, {4, 523.24}, {5, 1046.48}};
    for (const Case& c : cases)
    {
        voice.setCoarse(0, 0, 0.5f); // ratio 1
        voice.setOctaveMode(0, 0, c.mode);
        // The detune multiplies the frequency, so dividing it out leaves the plain octave steps,
        // each twice the one before. The tolerance is relative to the expected frequency.
        EXPECT_NEAR(voice.analogOscs[0].getTargetFrequency() / detune, c.hz, c.hz * 1e-5)
            << "mode " << c.mode;
        EXPECT_FALSE(voice.analogOscs[0].isLowFrequencyMode());
    }
    // Mode 0 leaves the audible octaves: the oscillator runs as a low-frequency source and its saw
    // port delivers a scalar, no longer audio.
    voice.setOctaveMode(0, 0, 0);
    EXPECT_TRUE(voice.analogOscs[0].isLowFrequencyMode());
    EXPECT_EQ(voice.analogOscs[0].port(CAnalogOsc::kPortSaw).kind, kOutputScalar);
}

TEST(DovrelVoicePitch, CoarseTableRunsFromMinusToPlusTwoOctaves)
{
    struct Case
    {
        int k;
        int semitones;
    };
    // Neighbouring positions share a semitone: 63 to 65 all give 0, so the centre has some play.
    // The ends differ, with 0 and 1 both at -24 but only 127 at +24.
    const Case cases[] = {{0, -24}, {1, -24}, {2, -23}, {4, -23}, {5, -22},  {6, -22}, {7, -21},
                          {63, 0},  {64, 0},  {65, 0},  {66, 1},  {126, 23}, {127, 24}};
    // The tolerance is scaled by 4, the largest ratio in the table (+24 semitones).
    for (const Case& c : cases)
        EXPECT_NEAR(dovrelCoarseRatio(c.k), std::pow(2.0, c.semitones / 12.0), 2.2e-6 * 4.0)
            << "k " << c.k;
}
} // namespace
} // namespace dovrel
