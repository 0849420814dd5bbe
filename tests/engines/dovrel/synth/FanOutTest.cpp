/*
 * Checks that setters on the whole synth reach the single voices and the shared LFO: each test
 * builds a new synth, calls a setter and reads the stored values back from the voice pool, without
 * rendering audio.
 */
#include "tests/engines/dovrel/synth/RoutingTestSupport.h"

#include <gtest/gtest.h>

namespace dovrel
{

using routing_test::makeSynth;

TEST(DovrelFanOut, ResonanceIsLimitedInEveryVoice)
{
    auto synth = makeSynth();
    const struct
    {
        float value;
        double stored;
    } cases[] = {{7.0f, 4.5}, {4.5f, 4.5}, {2.0f, 2.0}};
    for (const auto& c : cases)
    {
        synth->setFilterResonance(0, c.value);
        // Voices 0 and 31 stand for the pool's two ends; 7.0 must come back as 4.5, while 2.0
        // passes unchanged.
        for (int v : {0, 31})
            EXPECT_NEAR(synth->voicePool().voice(v).filters[0].getResonance(), c.stored, 1e-6)
                << c.value;
    }
}

TEST(DovrelFanOut, PanOfOneVoiceOrOfAll)
{
    auto synth = makeSynth();
    synth->setVoicePan(-1, 0.25f);
    // Must follow the call with -1, which would otherwise overwrite voice 3's 0.9 with 0.25.
    synth->setVoicePan(3, 0.9f);
    EXPECT_FLOAT_EQ(synth->voicePool().voice(0).panner.basePan, 0.25f);
    EXPECT_FLOAT_EQ(synth->voicePool().voice(3).panner.basePan, 0.9f);
    EXPECT_FLOAT_EQ(synth->voicePool().voice(31).panner.basePan, 0.25f);
}

TEST(DovrelFanOut, LfoRateIsStoredHalvedWithItsSyncStep)
{
    auto synth = makeSynth();
    synth->setLfoFrequency(1, 4.0f, -2.0f);
    EXPECT_FLOAT_EQ(synth->voicePool().globalLfo(1).getFreeRate(), 2.0f);
}
} // namespace dovrel
