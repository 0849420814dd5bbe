// Engine F's parameter table over the default program: the cache after construction, names,
// and the value, connection and multi-setting mappers' edits of the program mirror.

#include "engines/meridan/plugin/ParameterMapping.h"
#include "engines/meridan/synth/Meridan6Kernel.h"

#include <gtest/gtest.h>

#include <vector>

using namespace meridan;

namespace
{
struct Heard : MapperManagerListener
{
    std::vector<std::pair<int, float>> calls;
    void parameterRefreshed(int index, float value) override { calls.emplace_back(index, value); }
};

bool effectIndex(int i)
{
    return (i >= 48 && i <= 91) || (i >= 140 && i <= 183) || (i >= 189 && i <= 210) ||
           (i >= 249 && i <= 438) || (i >= 610 && i <= 799) || (i >= 979 && i <= 1008);
}

struct ParameterTable : ::testing::Test
{
    ParameterTable()
    {
        kernel.prepare(44100.0, 32);
        EXPECT_EQ(kernel.initialise(), 0);
        program.initialise();
        table =
            std::make_unique<MeridanParameters>(program, &heard, [this](float b) { wheel = b; });
    }
    int word(int target, int slot, int w) { return program.record(target, slot)[w]; }
    bool route(int target, int srcSlot, int srcPort, int dstSlot, int dstPort, int type = 0)
    {
        return program.findConnection(target, dstSlot, dstPort, srcSlot, srcPort, type) >= 0;
    }
    int amount(int target, int srcSlot, int srcPort, int dstSlot, int dstPort, int type = 0)
    {
        return program.getConnectionAmount(target, dstSlot, dstPort, srcSlot, srcPort, type);
    }
    int posted() { return kernel.messageRing().pendingCount() + kernel.waitingMessages(); }

    Meridan6Kernel kernel;
    MeridanKernelProgram program{kernel};
    Heard heard;
    float wheel = 0.0f;
    std::unique_ptr<MeridanParameters> table;
};

TEST_F(ParameterTable, CacheHoldsEveryMappersValueAfterConstruction)
{
    ASSERT_EQ(heard.calls.size(), 1010u) << "every index heard once, in order";
    for (int i = 0; i < 1010; ++i)
    {
        ASSERT_NE(table->mapper(i), nullptr) << i;
        EXPECT_EQ(heard.calls[static_cast<size_t>(i)].first, i);
        const float v = table->mapper(i)->get(i);
        EXPECT_FLOAT_EQ(table->cached(i), v == -1.0f ? 0.0f : v) << i;
    }
    // A few values the default program yields.
    EXPECT_FLOAT_EQ(table->cached(ParameterIndex::keyMode), 0.5f / 3.0f);
    EXPECT_FLOAT_EQ(table->cached(ParameterIndex::polyphony), 30.5f / 31.0f);
    EXPECT_FLOAT_EQ(table->cached(ParameterIndex::upperHold), 0.25f);
}

TEST_F(ParameterTable, NamesFollowThePart)
{
    for (int upper = 0; upper <= 609; ++upper)
    {
        if (partOfIndex(upper) != 0 || effectIndex(upper))
            continue;
        const int lower = partIndex(1, upper);
        const juce::String u = table->getShortName(upper);
        const juce::String l = table->getShortName(lower);
        ASSERT_TRUE(u.startsWith("U")) << upper << " " << u;
        EXPECT_EQ(l, "L" + u.substring(1)) << upper;
        // Long names are equal in both parts, except those that are the short name itself.
        if (table->getLongName(upper) == u)
            EXPECT_EQ(table->getLongName(lower), l) << upper;
        else
            EXPECT_EQ(table->getLongName(lower), table->getLongName(upper)) << upper;
        EXPECT_LE(u.length(), 8) << u;
    }
    for (int i = 0; i < 1010; ++i)
    {
        if (!effectIndex(i))
        {
            EXPECT_FALSE(table->getShortName(i).isEmpty()) << i;
        }
    }
    EXPECT_EQ(table->getShortName(441), "UTrxSha1");
    EXPECT_EQ(table->getShortName(802), "LTrxSha1");
    EXPECT_EQ(table->getShortName(450), "USeqS 1");
    EXPECT_EQ(table->getShortName(481), "USeqS32");
    EXPECT_EQ(table->getShortName(589), "USeqTgMd");
    EXPECT_EQ(table->getShortName(593), "UKeybV1A");
    EXPECT_EQ(table->getShortName(590), "UKeybV1D");
    EXPECT_EQ(table->getShortName(586), "USqOut1S");
    EXPECT_EQ(table->getLongName(45), "Ouput 1 Amount");
    EXPECT_EQ(table->getShortName(217), "UOscPwmS");
    EXPECT_EQ(table->getShortName(100), "LOscPwmM");
    EXPECT_EQ(table->getShortName(971), "MultiMod");
    EXPECT_EQ(table->getShortName(1010), "");
    EXPECT_EQ(table->getShortName(-1), "");
    EXPECT_EQ(table->getLongName(1010), "");
    EXPECT_EQ(table->getValueText(-1), "");
}

TEST_F(ParameterTable, RefreshWithoutAValueKeepsTheCacheAndTellsTheListener)
{
    table->setValue(ParameterIndex::detune, 0.9f);
    heard.calls.clear();
    table->refresh(ParameterIndex::detune, -1.0f);
    EXPECT_FLOAT_EQ(table->cached(ParameterIndex::detune), 0.9f);
    EXPECT_FLOAT_EQ(table->getValue(ParameterIndex::detune), 0.9f) << "the cache answers";
    ASSERT_EQ(heard.calls.size(), 1u);
    EXPECT_FLOAT_EQ(heard.calls[0].second, 0.9f);
}

// Stepped and float mappers: the word written and the value read back.
TEST_F(ParameterTable, ValueMappersWriteTheirRecords)
{
    struct Case
    {
        int index;
        float x;
        int target, slot, word, expected;
        float readBack; // -2: not checked
    };
    const Case cases[] = {
        {581, 0.5f, 1, 24, 10, 64, 64.5f / 129.0f}, // 129 steps
        {581, 1.0f, 1, 24, 10, 128, 128.5f / 129.0f},
        {942, 1.0f, 2, 24, 10, 128, 128.5f / 129.0f}, // the lower part's own record
        {2, 0.0f, 1, 2, 7, -1, 0.125f},               // 16' range
        {2, 1.0f, 1, 2, 7, 2, 0.875f},
        {213, 0.6f, 1, 2, 12, 1, -1.0f}, // Rectangle and Square both write 1
        {213, 1.0f, 1, 2, 12, 1, -1.0f},
        {213, 0.0f, 1, 2, 12, 3, 0.125f},
        {214, 0.9f, 1, 3, 12, 5, 0.875f},
        {12, 0.5f, 1, 5, 7, 8192, 0.5f},
        {104, 0.25f, 2, 5, 7, 4096, 0.25f},
        {14, 0.7f, 1, 5, 11, 1, 1.0f},
        {186, 0.5f, 0, Slot::arpeggiator, 13, 8192, 0.5f},
        {975, 1.0f, 0, Slot::arpeggiator, 11, 3, 0.875f},
        {215, 1.0f, 1, 26, 13, 1, 0.75f},
        {184, 0.5f, 0, Slot::outputMixer, 28, 8192, 0.5f},
    };
    for (const Case& c : cases)
    {
        table->setValue(c.index, c.x);
        EXPECT_EQ(word(c.target, c.slot, c.word), c.expected) << c.index << " " << c.x;
        EXPECT_FLOAT_EQ(table->mapper(c.index)->get(c.index), c.readBack) << c.index << " " << c.x;
        EXPECT_FLOAT_EQ(table->cached(c.index), c.x) << "the cache keeps the value set";
    }
    EXPECT_EQ(table->getValueText(213), "Triangle");
    EXPECT_EQ(table->getValueText(2), "2'");
}

TEST_F(ParameterTable, DiscreteMapperWithAnUnknownRecordValueAnswersMinusOne)
{
    program.setParameter(-1, 3, 1, 11, 7);
    EXPECT_EQ(table->mapper(5)->get(5), -1.0f);
}

TEST_F(ParameterTable, PanAmountSplitsAroundTheMiddle)
{
    const float xs[] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f};
    for (float x : xs)
    {
        table->setValue(10, x);
        EXPECT_EQ(word(1, 9, 7), toQ14(x < 0.5f ? 1.0f : 2.0f * (1.0f - x))) << x;
        EXPECT_EQ(word(1, 9, 8), toQ14(x < 0.5f ? 2.0f * x : 1.0f)) << x;
        EXPECT_NEAR(table->mapper(10)->get(10), x, 1e-4f) << x;
    }
}

TEST_F(ParameterTable, PortamentoModes)
{
    table->setValue(ParameterIndex::portamentoTime, 0.5f);
    EXPECT_EQ(word(1, 1, 20), 8192);
    EXPECT_EQ(word(2, 1, 20), 8192);
    table->setValue(247, 0.5f); // Off: every part's time is 0
    for (int t = 1; t <= 4; ++t)
        EXPECT_EQ(word(t, 1, 20), 0) << t;
    table->setValue(ParameterIndex::portamentoTime, 0.7f);
    EXPECT_EQ(word(1, 1, 20), 0) << "no change until the mode changes";
    table->setValue(247, 0.9f); // Up: the upper part only
    EXPECT_EQ(word(1, 1, 20), toQ14(0.7f));
    EXPECT_EQ(word(2, 1, 20), 0);
    EXPECT_EQ(table->getValueText(247), "Up");
}

TEST_F(ParameterTable, MovedVelocityRouteKeepsItsAmount)
{
    table->setValue(590, 6.5f / 9.0f); // velocity 1 to the low-pass cutoff
    EXPECT_TRUE(route(1, 1, 4, 5, 1, 1));
    table->setValue(593, 0.4f);
    EXPECT_EQ(amount(1, 1, 4, 5, 1, 1), toQ14(0.4f));
    table->setValue(590, 1.5f / 9.0f); // to oscillator 1 pitch
    EXPECT_FALSE(route(1, 1, 4, 5, 1, 1));
    const int i = program.findConnection(1, 2, 0, 1, 4, 1);
    ASSERT_GE(i, 0);
    EXPECT_EQ(program.connections(1).entry(i).amount, toQ14(0.4f));
    EXPECT_EQ(program.connections(1).entry(i).curve, 127);
    EXPECT_NEAR(table->mapper(593)->get(593), 0.4f, 1e-4f);
    EXPECT_FLOAT_EQ(table->mapper(590)->get(590), 1.5f / 9.0f);
    EXPECT_EQ(table->getValueText(593), "-0.200");
    table->setValue(590, 0.0f); // none: the live route goes, nothing is added
    EXPECT_FALSE(route(1, 1, 4, 2, 0, 1));
    EXPECT_EQ(table->mapper(590)->get(590), -1.0f);
}

TEST_F(ParameterTable, FilterEnvelopeSourceSetTwiceChangesTheTableOnce)
{
    table->setValue(16, 0.5f);
    EXPECT_EQ(amount(1, 7, 0, 5, 1), 8192);
    table->setValue(15, 1.0f);
    EXPECT_FALSE(route(1, 7, 0, 5, 1));
    EXPECT_TRUE(route(1, 6, 0, 5, 1));
    EXPECT_EQ(amount(1, 6, 0, 5, 1), 8192) << "the amount moves with the source";
    const int before = posted();
    table->setValue(15, 1.0f);
    EXPECT_EQ(posted(), before);
    EXPECT_EQ(table->getValueText(15), "Env2");
}

TEST_F(ParameterTable, OscModSelectRoutesTheAmount)
{
    table->setValue(216, 0.0f); // VCO 2
    table->setValue(6, 0.5f);
    EXPECT_EQ(amount(1, 29, 0, 2, 0), 0);
    EXPECT_EQ(amount(1, 29, 0, 3, 0), 8192);
    table->setValue(216, 0.9f); // VCO 1: the amount is sent again
    EXPECT_EQ(amount(1, 29, 0, 2, 0), 8192);
    EXPECT_EQ(amount(1, 29, 0, 3, 0), 0);
}

TEST_F(ParameterTable, PulseWidthModeFollowsOscillatorOnesWave)
{
    table->setValue(213, 0.6f); // Rectangle
    table->setValue(217, 0.9f); // LFO
    EXPECT_TRUE(route(1, 29, 0, 3, 2));
    EXPECT_TRUE(route(1, 29, 0, 2, 2));
    EXPECT_FALSE(route(1, 7, 0, 2, 2));
    table->setValue(8, 0.25f);
    EXPECT_EQ(amount(1, 29, 0, 2, 2), 4096);
    EXPECT_EQ(table->getLongName(8), "LFO PW Mod Amount");
    table->setValue(213, 0.3f); // Saw: oscillator 1 leaves the pulse-width routes
    table->setValue(8, 0.5f);
    EXPECT_FALSE(route(1, 29, 0, 2, 2));
    EXPECT_EQ(amount(1, 29, 0, 3, 2), 8192);
    table->setValue(217, 0.5f); // manual
    EXPECT_FALSE(route(1, 29, 0, 3, 2));
    EXPECT_EQ(word(1, 3, 8), 8192);
}

TEST_F(ParameterTable, BendSwitchesFollowTheKeyMode)
{
    table->setValue(236, 0.0f); // Whole: the upper part only
    EXPECT_FALSE(route(1, 1, 5, 2, 0));
    EXPECT_TRUE(route(2, 1, 5, 2, 0));
    table->setValue(ParameterIndex::keyMode, 0.5f); // Dual
    EXPECT_EQ(program.getKeyMode(), MeridanKernelProgram::dual);
    table->setValue(236, 0.0f);
    EXPECT_FALSE(route(2, 1, 5, 2, 0));
    table->setValue(ParameterIndex::vcoBendAmount, 0.5f);
    table->setValue(236, 1.0f); // added at 0, then the amount is sent again
    for (int t = 1; t <= 2; ++t)
        EXPECT_EQ(amount(t, 1, 5, 2, 0), 8192) << t;
    EXPECT_EQ(table->getValueText(ParameterIndex::vcoBendAmount), "+/- 12 semi-tones");
    table->setValue(ParameterIndex::vcoLfoAmount, 0.3f);
    EXPECT_NEAR(table->mapper(242)->get(242), 4915.0f / 16384.0f, 1e-6f);
}

TEST_F(ParameterTable, KeyModeDualMovesBothHolds)
{
    table->setValue(ParameterIndex::keyMode, 0.5f);
    EXPECT_EQ(program.getKeyMode(), MeridanKernelProgram::dual);
    heard.calls.clear();
    table->setValue(ParameterIndex::upperHold, 1.0f);
    EXPECT_TRUE(program.getHold(0));
    EXPECT_TRUE(program.getHold(1));
    EXPECT_FLOAT_EQ(table->cached(ParameterIndex::lowerHold), 0.75f);
    ASSERT_FALSE(heard.calls.empty());
    EXPECT_EQ(heard.calls.back().first, ParameterIndex::lowerHold);
    table->setValue(ParameterIndex::keyMode, 0.0f);
    table->setValue(ParameterIndex::lowerHold, 0.0f); // Whole: the holds part
    EXPECT_TRUE(program.getHold(0));
    EXPECT_FALSE(program.getHold(1));
}

TEST_F(ParameterTable, PlayModeAndArpeggiatorExcludeEachOther)
{
    table->setValue(ParameterIndex::arpMode, 0.3f); // up
    EXPECT_EQ(program.getArpeggiator(), 1);
    EXPECT_EQ(program.getPlayMode(), 0);
    EXPECT_FLOAT_EQ(table->cached(ParameterIndex::playMode), 0.1f);
    table->setValue(ParameterIndex::playMode, 0.5f);
    EXPECT_EQ(program.getArpeggiator(), 0);
    EXPECT_FLOAT_EQ(table->cached(ParameterIndex::arpMode), 0.1f);
    table->setValue(ParameterIndex::keyMode, 1.0f); // Split
    const int play = program.getPlayMode();
    table->setValue(ParameterIndex::arpMode, 0.5f);
    EXPECT_EQ(program.getPlayMode(), play) << "Split keeps the play mode";
    table->setValue(ParameterIndex::splitKey, 1.0f);
    EXPECT_EQ(program.getSplitKey(), 127);
}

TEST_F(ParameterTable, MultiSettings)
{
    table->setValue(ParameterIndex::polyphony, 1.0f);
    EXPECT_EQ(program.getPolyphony(), 32);
    table->setValue(ParameterIndex::polyphony, 0.0f);
    EXPECT_EQ(program.getPolyphony(), 2);
    table->setValue(ParameterIndex::masterTune, 0.0f);
    EXPECT_EQ(table->getValueText(ParameterIndex::masterTune), "427.00 Hz");
    EXPECT_FLOAT_EQ(kernel.tuning(), 427.0f);
    table->setValue(ParameterIndex::masterTune, 1.0f);
    EXPECT_EQ(table->getValueText(ParameterIndex::masterTune), "453.00 Hz");
    table->setValue(ParameterIndex::pitchWheel, 0.0f);
    EXPECT_EQ(table->getValueText(ParameterIndex::pitchWheel), "-100%");
    EXPECT_FLOAT_EQ(wheel, -1.0f) << "handed to the audio thread";
    table->setValue(ParameterIndex::pitchWheel, 0.5f);
    EXPECT_EQ(table->getValueText(ParameterIndex::pitchWheel), "+0%");
    table->setValue(ParameterIndex::balance, 0.25f);
    EXPECT_FLOAT_EQ(table->mapper(185)->get(185), 0.25f);
    table->setValue(ParameterIndex::unisonVoices, 1.0f);
    EXPECT_EQ(program.getUnisonVoices(), 4);
    table->setValue(ParameterIndex::detune, 0.9f);
    EXPECT_EQ(table->mapper(188)->get(188), -1.0f);
    EXPECT_FLOAT_EQ(table->getValue(188), 0.9f);
}

TEST_F(ParameterTable, SequencerTriggerSteps)
{
    EXPECT_EQ(table->mapper(482)->get(482), -1.0f) << "trigger mode off";
    table->setValue(ParameterIndex::seqTrigMode, 1.0f);
    EXPECT_EQ(word(1, 24, 87), 1);
    EXPECT_FLOAT_EQ(table->cached(482), 0.25f) << "refreshed as the mode switched on";
    table->setValue(482, 1.0f); // a step at 1 is written 0
    EXPECT_EQ(word(1, 24, 87), 0);
    EXPECT_FLOAT_EQ(table->mapper(482)->get(482), 0.75f);
    table->setValue(482, 0.0f);
    EXPECT_EQ(word(1, 24, 87), 1);
    table->setValue(ParameterIndex::seqTrigMode, 0.0f);
    EXPECT_EQ(word(1, 24, 118), 0);
}

TEST_F(ParameterTable, SequencerOutputFromTheGateAlwaysDrivesFully)
{
    table->setValue(583, 6.5f / 9.0f); // output 1 to the low-pass cutoff
    table->setValue(586, 0.75f);       // from (24, 1)
    EXPECT_EQ(amount(1, 24, 1, 5, 1, 0), 16384);
    table->setValue(45, 0.2f);
    EXPECT_EQ(amount(1, 24, 1, 5, 1, 0), 16384);
    table->setValue(586, 0.25f); // from (24, 0): the amount index is sent again
    EXPECT_EQ(amount(1, 24, 0, 5, 1, 0), toQ14(0.2f));
}
TEST_F(ParameterTable, ButtonsAndRiseTimeEditBothParts)
{
    testing::internal::CaptureStdout();
    table->setValue(221, 1.0f);
    table->setValue(221, 0.0f);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Seq On\nSeq Off\n");
    EXPECT_EQ(word(1, 22, 5), 0);
    EXPECT_EQ(table->getValue(221), 0.0f) << "no read-back: the cache answers";
    table->setValue(245, 1.0f);
    EXPECT_EQ(word(1, 21, 5), 16384);
    EXPECT_EQ(word(2, 21, 5), 16384);
    table->setValue(246, 0.5f);
    EXPECT_EQ(word(1, 30, 7), 8192);
    EXPECT_EQ(word(2, 30, 7), 8192);
    EXPECT_FALSE(table->mapper(246)->getFlag(246));
    EXPECT_TRUE(table->mapper(5)->getFlag(5));
}
} // namespace
