#include "engines/dovrel/synth/DovrelReferenceTone.h"
#include "engines/dovrel/synth/DovrelSineTableData.h"
#include "tests/engines/dovrel/synth/DovrelTestSupport.h"
#include "tests/support/AudioAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace dovrel
{

using namespace dovrel_test;

namespace
{
TEST(DovrelSynthFifo, DeliversInThirtyTwoSampleBlocks)
{
    auto synth = makeSynth();
    ASSERT_NE(synth, nullptr);
    float left[64] = {};
    float right[64] = {};

    struct Step
    {
        int asked;
        int delivered;
        int left;
        int more;
    };
    // 44 on an empty FIFO -> 32; the remaining 12 -> 12 with 20 left; 44 -> 44 of 52, 8 left.
    const Step steps[] = {{44, 32, 0, 0}, {12, 12, 20, 1}, {44, 44, 8, 1}};
    for (const Step& s : steps)
    {
        int count = s.asked;
        int more = -1;
        EXPECT_EQ(synth->processReplacing(count, left, right, more), 0);
        EXPECT_EQ(count, s.delivered) << "asked " << s.asked;
        EXPECT_EQ(synth->getFifoFill(), s.left) << "asked " << s.asked;
        EXPECT_EQ(more, s.more) << "asked " << s.asked;
    }
}

TEST(DovrelSynthFifo, ZeroRequestRendersNothing)
{
    auto synth = makeSynth();
    float left[64] = {};
    float right[64] = {};
    int count = 0;
    int more = -1;
    synth->processReplacing(count, left, right, more);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(more, 0);
    EXPECT_EQ(synth->getFifoFill(), 0);

    count = 10;
    synth->processReplacing(count, left, right, more); // renders 32, delivers 10
    count = 0;
    synth->processReplacing(count, left, right, more);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(more, 1); // 22 samples are waiting
    EXPECT_EQ(synth->getFifoFill(), 22);
}

TEST(DovrelSynthFifo, AccumulatingAddsToTheCallersBuffer)
{
    auto synth = makeSynth();
    synth->setReferenceTone(true);
    synth->setOutputGain(1.0f);
    auto twin = makeSynth();
    twin->setReferenceTone(true);
    twin->setOutputGain(1.0f);

    std::vector<float> a(32, 1.0f), b(32, 1.0f), c(32, 0.0f), d(32, 0.0f);
    int count = 32;
    int more = 0;
    synth->processAccumulating(count, a.data(), b.data(), more);
    count = 32;
    twin->processReplacing(count, c.data(), d.data(), more);
    for (int i = 0; i < 32; ++i)
        EXPECT_FLOAT_EQ(a[static_cast<size_t>(i)], 1.0f + c[static_cast<size_t>(i)]);
}

TEST(DovrelSynthOutput, SilenceIsExactlyZero)
{
    auto synth = makeSynth();
    synth->setOutputGain(1.0f);
    const Stereo out = render(*synth, 44100);
    for (size_t i = 0; i < out.left.size(); ++i)
    {
        ASSERT_EQ(out.left[i], 0.0f) << i;
        ASSERT_EQ(out.right[i], 0.0f) << i;
    }
}

TEST(DovrelSynthOutput, ReferenceToneIs440HzAtAQuarterOfTheGain)
{
    for (float gainValue : {1.0f, 0.5f})
    {
        auto synth = makeSynth();
        synth->setOutputGain(gainValue);
        synth->setReferenceTone(true);
        const Stereo out = render(*synth, 44100);
        // After 1 s the 40 ms gain ramp has settled far below float resolution.
        const auto last = tail(out.left, 8192);
        EXPECT_NEAR(audio_analysis::peak(last), 0.25 * gainValue, 1e-4 * gainValue);
        const double hz = audio_analysis::estimatePitchHz(last.data(), last.size(), 44100.0);
        EXPECT_LT(std::fabs(audio_analysis::centsBetween(hz, 440.0)), 1.0); // within a cent
        EXPECT_EQ(out.left, out.right);
    }
}

// The table is built from its formula: sin(2 pi i / 8192) to six decimals, the guard entry
// equal to entry 0. The values are those of the six-decimal sine, exactly.
TEST(DovrelReferenceTone, TableHoldsTheSixDecimalSine)
{
    struct Case
    {
        int index;
        float value;
    };
    const Case cases[] = {{0, 0.0f},         {1, 0.000767f},     {100, 0.076624f},
                          {1000, 0.693971f}, {1365, 0.865898f},  {2048, 1.0f},
                          {3000, 0.745058f}, {4096, 0.0f},       {5000, -0.639124f},
                          {6144, -1.0f},     {7777, -0.312953f}, {8191, -0.000767f},
                          {8192, 0.0f}};
    const float* table = referenceToneTable();
    for (const Case& c : cases)
    {
        EXPECT_EQ(table[c.index], c.value) << c.index; // bit for bit, not within a tolerance
        EXPECT_EQ(table[c.index], referenceToneEntry(c.index)) << c.index;
    }
    EXPECT_FALSE(std::signbit(table[kReferenceToneSize])); // the guard is +0 like entry 0
    for (int i = 0; i <= kReferenceToneSize; ++i)
    {
        const double s = std::sin(2.0 * 3.141592653589793 * i / kReferenceToneSize);
        ASSERT_NEAR(table[i], s, 5e-7 + 1e-7) << i; // six decimals, then float rounding
    }
}

TEST(DovrelSynthOutput, ReferencePhaseAdvancesByOneBlock)
{
    auto synth = makeSynth();
    synth->setReferenceTone(true);
    float left[32];
    float right[32];
    int count = 32;
    int more = 0;
    synth->processReplacing(count, left, right, more);
    const double expected = std::fmod(32.0 * 3604480.0 / 44100.0, 8192.0);
    EXPECT_NEAR(synth->getReferencePhase(), expected, 0.01); // float phase over 32 steps
}

TEST(DovrelSynthOutput, GainRisesWithAFortyMillisecondTimeConstant)
{
    auto synth = makeSynth();
    const double k = 1.0 - std::exp(-1.0 / (44.1 * 40.0));
    EXPECT_NEAR(synth->getGainCoefficient(), k, 1e-7);
    synth->setOutputGain(1.0f);
    // 55 blocks of 32 = 1760 samples, just short of one time constant (1764 samples).
    float left[32];
    float right[32];
    for (int b = 0; b < 55; ++b)
    {
        int count = 32;
        int more = 0;
        synth->processReplacing(count, left, right, more);
    }
    EXPECT_NEAR(synth->getOutputGain(), 1.0 - std::pow(1.0 - k, 1760.0), 1e-4); // float steps
    EXPECT_NEAR(synth->getOutputGain(), 1.0 - std::exp(-1760.0 / 1764.0), 1e-3);
    // A change of target is approached, never stepped.
    synth->setOutputGain(0.0f);
    int count = 32;
    int more = 0;
    synth->processReplacing(count, left, right, more);
    EXPECT_GT(synth->getOutputGain(), 0.6f);
}

TEST(DovrelSynthOutput, ResetSilencesCountedSamples)
{
    auto synth = makeSynth();
    synth->setReferenceTone(true);
    synth->setOutputGain(1.0f);
    float left[44];
    float right[44];
    int count = 10;
    int more = 0;
    synth->processReplacing(count, left, right, more); // 22 samples of tone wait
    ASSERT_EQ(synth->getFifoFill(), 22);
    synth->reset();
    count = 22;
    synth->processReplacing(count, left, right, more);
    ASSERT_EQ(count, 22);
    for (int i = 0; i < 22; ++i)
        EXPECT_EQ(left[i], 0.0f);
}

TEST(DovrelSynthOutput, PrepareLeavesAFullPoolAndNoLeakAfterNotes)
{
    auto synth = makeSynth();
    DovrelVoicePool& pool = synth->voicePool();
    pool.start();
    // Every block is free except the X and Y blocks that each voice's pad mixer takes at its
    // start and keeps for its life.
    EXPECT_EQ(pool.freeBufferCount() + 2 * kDovrelVoices, 1023);
    pool.blockPool()->rebuild();
    EXPECT_EQ(pool.freeBufferCount(), 1023);
    EXPECT_TRUE(pool.blockPool()->lastLinkIsNull());

    auto prepared = makeSynth();
    makeAudible(*prepared, 8);
    prepared->setVoiceCount(8);
    const int before = prepared->voicePool().freeBufferCount();
    for (int k = 60; k < 68; ++k)
        prepared->noteEvent(k, 100);
    render(*prepared, 4410);
    for (int k = 60; k < 68; ++k)
        prepared->noteEvent(k, 0);
    render(*prepared, 44100);
    for (int v = 0; v < 8; ++v)
        EXPECT_FALSE(prepared->voicePool().voice(v).isActive()) << v;
    EXPECT_EQ(prepared->voicePool().freeBufferCount(), before);
    for (int v = 0; v < 8; ++v)
        prepared->disconnectBasicVoicePath(v);
    EXPECT_EQ(prepared->voicePool().freeBufferCount(), before + 8 * 2); // saw and envelope 0
}

TEST(DovrelSynthOutput, NoteSoundsAndEndsWithoutNaNOrDenormals)
{
    auto synth = makeSynth();
    makeAudible(*synth);
    synth->noteEvent(69, 100);
    Stereo out = render(*synth, 22050);
    EXPECT_GT(audio_analysis::rms(tail(out.left, 4410)), 0.01);
    synth->noteEvent(69, 0);
    Stereo after = render(*synth, 22050);
    EXPECT_TRUE(audio_analysis::allFinite(out.left));
    EXPECT_TRUE(audio_analysis::allFinite(after.left));
    EXPECT_FALSE(audio_analysis::hasDenormals(out.left));
    EXPECT_FALSE(audio_analysis::hasDenormals(after.left));
    EXPECT_FALSE(audio_analysis::hasDenormals(after.right));
    const auto quiet = tail(after.left, 4410);
    EXPECT_EQ(audio_analysis::peak(quiet), 0.0); // the voice has ended: exactly silent
}

TEST(DovrelSynthOutput, NoteSixtyNineIsFourFortyAtEveryRate)
{
    for (float rate : {44100.0f, 48000.0f, 96000.0f})
    {
        auto synth = makeSynth(rate);
        makeAudible(*synth);
        synth->noteEvent(69, 100);
        const Stereo out = render(*synth, static_cast<int>(rate)); // 1 s
        const auto last = tail(out.left, static_cast<size_t>(rate / 2));
        const double hz = frequencyByFallingCrossings(last, rate);
        EXPECT_LT(std::fabs(audio_analysis::centsBetween(hz, 440.0)), 1.0)
            << "rate " << rate << " measured " << hz; // within a cent
        EXPECT_TRUE(audio_analysis::allFinite(out.left));
        EXPECT_FALSE(audio_analysis::hasDenormals(out.left));
    }
}

// The compiled-in sine and exponential tables must be exactly what their recipes compute.
TEST(DovrelSineTables, CompiledTablesAreTheirRecipesBitForBit)
{
    struct Case
    {
        const char* name;
        const float* compiled;
        std::vector<float> built;
    };
    const Case cases[] = {
        {"LFO sine", CLfo::sineTable(), buildDovrelLfoSine()},
        {"chorus sine", kDovrelChorusSine, buildDovrelChorusSine()},
        {"chorus exponential", kDovrelChorusExponential, buildDovrelChorusExponential()},
        {"reference tone", referenceToneTable(), buildDovrelReferenceTone()},
    };
    for (const Case& c : cases)
    {
        ASSERT_GE(c.built.size(), static_cast<size_t>(kDovrelSinePoints)) << c.name;
        EXPECT_EQ(std::memcmp(c.compiled, c.built.data(), c.built.size() * sizeof(float)), 0)
            << c.name;
    }
    EXPECT_EQ(buildDovrelLfoSine().size(), static_cast<size_t>(CLfo::kSineTableSize));
}

TEST(DovrelSynthNotes, NoteEntryClampsAndMapsReleases)
{
    auto synth = makeSynth();
    DovrelNoteRing& ring = synth->voicePool().ring();
    struct Case
    {
        int note;
        int velocity;
        int code;
        int value;
    };
    const Case cases[] = {{12, 100, 21, 100}, {12, 0, -21, 0},   {-1, 0, -1, 0},
                          {130, 64, 127, 64}, {130, 0, -127, 0}, {60, 1, 60, 1}};
    for (const Case& c : cases)
    {
        ASSERT_TRUE(synth->noteEvent(c.note, c.velocity));
        int32_t code = 0;
        int32_t value = 0;
        ASSERT_TRUE(ring.pop(code, value));
        EXPECT_EQ(code, c.code) << c.note << "/" << c.velocity;
        EXPECT_EQ(value, c.value) << c.note << "/" << c.velocity;
    }
}
} // namespace

namespace
{
TEST(DovrelSynthRate, SampleRateChangeUpdatesTheEngineRateValues)
{
    auto synth = makeSynth();
    synth->setSampleRate(48000.0f);
    const DovrelRate& rate = synth->voicePool().rate();
    EXPECT_FLOAT_EQ(rate.sampleRate, 48000.0f);
    EXPECT_FLOAT_EQ(rate.samplesPerMs, 48.0f);
    EXPECT_FLOAT_EQ(rate.rateRatio, 1.5f);
    EXPECT_NEAR(rate.invSampleRate, 1.0 / 48000.0, 1e-12);
    // The output gain keeps its 40 ms constant at the new rate.
    EXPECT_NEAR(synth->getGainCoefficient(), 1.0 - std::exp(-1.0 / (48.0 * 40.0)), 1e-7);
    EXPECT_EQ(synth->voicePool().voice(0).analogOscs[0].getPointsPerSample(), 1024);
    // A new engine starts at 44.1 kHz and leaves the first one at its rate.
    auto fresh = makeSynth();
    EXPECT_FLOAT_EQ(fresh->voicePool().rate().sampleRate, 44100.0f);
    EXPECT_FLOAT_EQ(fresh->voicePool().rate().samplesPerMs, 44.1f);
    EXPECT_FLOAT_EQ(rate.sampleRate, 48000.0f);
    EXPECT_EQ(synth->voicePool().voice(0).analogOscs[0].getPointsPerSample(), 1024);
}

// Two engines in one process keep their own rates: the second engine's preparation and rate
// change must not retune the first, even with their blocks rendered alternately.
TEST(DovrelSynthRate, TwoEnginesAtDifferentRatesPlayInTune)
{
    constexpr float kRates[2] = {44100.0f, 96000.0f};
    std::unique_ptr<DovrelSynth> synths[2];
    for (int s = 0; s < 2; ++s)
    {
        synths[s] = makeSynth(kRates[s]);
        ASSERT_NE(synths[s], nullptr);
        makeAudible(*synths[s]);
        synths[s]->noteEvent(69, 100);
    }

    std::vector<float> left[2];
    float blockLeft[kBlockSize];
    float blockRight[kBlockSize];
    for (int block = 0; block < 96000 / kBlockSize; ++block) // 1 s at 96 kHz
        for (int s = 0; s < 2; ++s)
        {
            if (block * kBlockSize >= static_cast<int>(kRates[s]))
                continue;
            int count = kBlockSize;
            int more = 0;
            synths[s]->processReplacing(count, blockLeft, blockRight, more);
            left[s].insert(left[s].end(), blockLeft, blockLeft + count);
        }

    for (int s = 0; s < 2; ++s)
    {
        const auto last = tail(left[s], static_cast<size_t>(kRates[s] / 2));
        const double hz =
            audio_analysis::estimatePitchHz(last.data(), last.size(), kRates[s], 100.0, 2000.0);
        // A few cents: the voice's drift and detune stay well below, a foreign rate would put
        // the note more than an octave off.
        EXPECT_LT(std::fabs(audio_analysis::centsBetween(hz, 440.0)), 5.0)
            << "rate " << kRates[s] << " measured " << hz;
        EXPECT_TRUE(audio_analysis::allFinite(left[s]));
    }
}

// The player builds its engines side by side: two cores built, prepared and played on two
// threads at once share only the process-wide tables, so both must sound exactly alike (and
// as a core built alone; the thread sanitizer build checks the sharing itself).
TEST(DovrelSynthThreads, TwoCoresBuiltAtOnceOnTwoThreadsSoundAlike)
{
    constexpr int kBlocks = 44100 / 4 / kBlockSize;
    const auto build = [](std::vector<float>& out)
    {
        auto synth = makeSynth();
        if (synth == nullptr)
            return;
        makeAudible(*synth);
        synth->setChorusSwitch(true);
        synth->setChorus(1.0f, 0.5f, 0.8f, 0.5f);
        synth->noteEvent(57, 100);
        float left[kBlockSize];
        float right[kBlockSize];
        for (int b = 0; b < kBlocks; ++b)
        {
            int count = kBlockSize;
            int more = 0;
            synth->processReplacing(count, left, right, more);
            out.insert(out.end(), left, left + count);
            out.insert(out.end(), right, right + count);
        }
    };

    std::vector<float> rendered[2];
    std::thread first(build, std::ref(rendered[0]));
    std::thread second(build, std::ref(rendered[1]));
    first.join();
    second.join();
    std::vector<float> alone;
    build(alone);

    ASSERT_EQ(rendered[0].size(), static_cast<size_t>(2 * kBlocks * kBlockSize));
    EXPECT_GT(audio_analysis::peak(rendered[0].data(), rendered[0].size()), 0.01);
    EXPECT_TRUE(audio_analysis::allFinite(rendered[0]));
    EXPECT_EQ(rendered[0], rendered[1]);
    EXPECT_EQ(rendered[0], alone);
}

TEST(DovrelSynthRate, FailedOrMissingOutputBuffersDeliverNothing)
{
    auto synth = makeSynth();
    int count = 44;
    int more = 0;
    synth->processReplacing(count, nullptr, nullptr, more);
    EXPECT_EQ(count, 0);
    auto unprepared = std::make_unique<DovrelSynth>(); // too large for the stack
    float left[44];
    float right[44];
    count = 44;
    unprepared->processReplacing(count, left, right, more);
    EXPECT_EQ(count, 0);
    EXPECT_FALSE(unprepared->isPrepared());
    unprepared->release(); // safe twice (the destructor releases again)
}
} // namespace
} // namespace dovrel
