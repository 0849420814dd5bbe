/*
 * Checks the audio path of the core: how rendered blocks of 44 frames are handed out to calls of
 * other sizes, and what the samples hold. A built-in test tone stands in for played voices; it is
 * heard on bus 1 once envelope VCA1 is in use, then passes the bus gains and the gliding master
 * gain. The tests compare cores fed the same commands, read inner sources through their ports, and
 * follow input samples from the queue to a source. Ports show the block rendered last, so tests
 * that read them along the way pull one block at a time.
 */
#include "tests/engines/brex/synth/BrexCoreFixture.h"

#include "engines/shared/SynthHelpers.h"
#include "tests/support/AudioAnalysis.h"

#include <algorithm>
#include <cmath>

namespace brex_test
{

using brex::bxmCore;
namespace source = brex::source;
namespace destination = brex::destination;

namespace
{
// Marks samples that nobody wrote: it differs from silence and is exact in a float, so it can be
// compared with ==.
constexpr float kSentinel = 7.25f;

// Pulls `total` frames from the core in calls of the given sizes (cycled), as the plug-in
// does: each call asks for what is still wanted of the current chunk until it is full.
void pull(bxmCore& core, const std::vector<int>& sizes, int total, std::vector<float>& left,
          std::vector<float>& right)
{
    // Both vectors are resized and cleared, so a second pull into the same pair holds just the new
    // frames and indices start at 0 again.
    left.assign(static_cast<size_t>(total), 0.0f);
    right.assign(static_cast<size_t>(total), 0.0f);
    int position = 0;
    size_t next = 0;
    while (position < total)
    {
        const int chunkEnd = std::min(total, position + sizes[next++ % sizes.size()]);
        while (position < chunkEnd)
        {
            // Goes in as the number of frames wanted and comes back as the number produced, which
            // can be less: a request for 100 with nothing pending yields 44, and the loop asks
            // again for the other 56.
            int frames = chunkEnd - position;
            int more = 0;
            core.processReplacing(frames, left.data() + position, right.data() + position, more);
            // Without progress the loop would never end. A failed ASSERT in a helper leaves the
            // helper, not the test that called it.
            ASSERT_GT(frames, 0);
            position += frames;
        }
    }
}

// Makes bus 1 sound: a cord into VCA1's audio input puts envelope VCA1 in use, and the test
// tone plays on the buses whose envelope is in use.
void playTestTone(bxmCore& core, brex::bxmCommand& record)
{
    // The source does not matter here; the occupied input is what puts the envelope in use.
    core.connect(destination::kInputVca1, source::kWheel);
    record.value = 1;
    core.command(brex::BrexCommand::testTone, record);
}
} // namespace

TEST_F(BrexCoreTest, RenderEntryHandsOutOneBlockPerShortfall)
{
    struct Case
    {
        int requested;
        int produced;
        int more;
    };
    // In sequence: each row starts from what the previous one left pending.
    const Case cases[] = {
        {100, 44, 0}, {0, 0, 0}, {10, 10, 1}, {40, 40, 1}, {38, 38, 0}, {1, 1, 1}, {44, 44, 1},
    };
    std::vector<float> left(128), right(128);
    // Traced: 100 with nothing pending renders one block and returns its 44. Then 10 leaves 34
    // pending; 40 takes those and 6 of a new block, leaving 38; the request for 38 empties it, so
    // more is 0. The request for 1 leaves 43, and 44 needs one more block and again leaves 43.
    for (const Case& c : cases)
    {
        int frames = c.requested;
        // Neither of the two valid answers, so a call that does not set it fails the check.
        int more = -1;
        EXPECT_EQ(core.processReplacing(frames, left.data(), right.data(), more), 0);
        EXPECT_EQ(frames, c.produced) << "request " << c.requested;
        EXPECT_EQ(more, c.more) << "request " << c.requested;
    }
}

TEST(BrexCoreRender, WithoutInitialisationHostBuffersStayUntouched)
{
    struct Case
    {
        const char* name;
        bool initialiseThenRelease;
    };
    const Case cases[] = {{"never initialised", false}, {"released", true}};
    for (const Case& c : cases)
    {
        bxmCore core;
        brex::bxmCommand record;
        if (c.initialiseThenRelease)
        {
            ASSERT_EQ(core.initialise(record), 0);
            core.releaseModules();
        }
        std::vector<float> left(100, kSentinel), right(100, kSentinel);
        int frames = 100;
        // Starts as the opposite of the expected 0, so the core has to write it even when it has
        // nothing to render.
        int more = 1;
        core.processReplacing(frames, left.data(), right.data(), more);
        // The count still reports one block, so a caller that loops until its buffer is full moves
        // on instead of hanging.
        EXPECT_EQ(frames, 44) << c.name;
        EXPECT_EQ(more, 0) << c.name;
        // The previous call overwrote the count with 44, so the request is set again.
        frames = 100;
        core.processAccumulating(frames, left.data(), right.data(), more);
        core.renderBlock(left.data(), right.data());
        core.resetVoices();
        EXPECT_EQ(core.pushInput(100, left.data(), right.data()), 0);
        for (size_t i = 0; i < left.size(); ++i)
            ASSERT_TRUE(left[i] == kSentinel && right[i] == kSentinel) << c.name << " " << i;
    }
}

TEST_F(BrexCoreTest, StreamIsTheSameWhateverTheCallSizes)
{
    // 200 blocks, 8800 frames.
    constexpr int kTotal = 44 * 200;
    playTestTone(core, record);
    std::vector<float> refLeft, refRight;
    pull(core, {44}, kTotal, refLeft, refRight);
    // Two silent streams would compare equal whatever the block handling did, so the reference
    // must be heard.
    ASSERT_GT(audio_analysis::peak(refLeft), 0.2);

    // Sizes around the block length: 1 and 43 together fill one block exactly, 45 crosses into the
    // next by one frame, and 4096 is 93 blocks and 4 frames. The size 1 alone takes nearly all its
    // frames from pending audio.
    const std::vector<std::vector<int>> patterns = {{1, 43, 45, 4096}, {1}, {45}, {4096}};
    for (const std::vector<int>& sizes : patterns)
    {
        // Each pattern needs a new core, since the tone and the pending frames carry on from one
        // call to the next.
        bxmCore other;
        brex::bxmCommand r;
        ASSERT_EQ(other.initialise(r), 0);
        r.rate = 44100.0f;
        other.command(brex::BrexCommand::sampleRate, r);
        playTestTone(other, r);
        std::vector<float> left, right;
        pull(other, sizes, kTotal, left, right);
        for (size_t i = 0; i < refLeft.size(); ++i)
        {
            ASSERT_EQ(left[i], refLeft[i]) << "first call size " << sizes[0] << " frame " << i;
            ASSERT_EQ(right[i], refRight[i]) << "first call size " << sizes[0] << " frame " << i;
        }
    }
}

TEST_F(BrexCoreTest, TestToneSoundsOnBusOneThroughItsGains)
{
    playTestTone(core, record);
    std::vector<float> left, right;
    pull(core, {512}, 44 * 400, left, right);
    EXPECT_TRUE(audio_analysis::allFinite(left));
    EXPECT_FALSE(audio_analysis::hasDenormals(left));
    EXPECT_NEAR(audio_analysis::estimatePitchHz(left.data(), left.size(), 44100.0), 440.0, 0.5);
    EXPECT_NEAR(audio_analysis::peak(left), 0.25, 1e-3); // bus 1 gains 1.0 at start
    // A sine's RMS is its peak over the square root of two: 0.25 gives about 0.177.
    EXPECT_NEAR(audio_analysis::rms(right), 0.25 / std::sqrt(2.0), 1e-3);

    // Bus 1 gains 0.5 / 0.25 and master -6 dB: the glide settles within a few hundred ms.
    record.gain1 = 0.5f;
    record.gain2 = 0.0f;
    core.command(brex::BrexCommand::busGainsLeft, record);
    // gain2 keeps the 0 set above, as the same record is sent again for the right channel.
    record.gain1 = 0.25f;
    core.command(brex::BrexCommand::busGainsRight, record);
    record.amount = 1.0f;
    record.level = -6.0f;
    core.command(brex::BrexCommand::master, record);
    // Calls of 441 frames are ten blocks and one frame, so they keep drifting against the block
    // borders while the gains glide.
    pull(core, {441}, 44100, left, right);
    // The last 200 ms of the second, after the glide. The master factor is 0.501, so the peaks
    // should be 0.0626 on the left and 0.0313 on the right.
    const size_t tail = 8820;
    const double master = std::pow(10.0, -6.0 / 20.0);
    EXPECT_NEAR(audio_analysis::peak(left.data() + left.size() - tail, tail), 0.25 * 0.5 * master,
                1e-3);
    EXPECT_NEAR(audio_analysis::peak(right.data() + right.size() - tail, tail),
                0.25 * 0.25 * master, 1e-3);
}

TEST_F(BrexCoreTest, SilentCasesGiveExactZeros)
{
    struct Case
    {
        const char* name;
        bool envelopeInUse;
        float masterDb;
    };
    const Case cases[] = {
        {"tone without a VCA envelope in use", false, 0.0f},
        {"master gain target 0", true, -1000.0f},
    };
    for (const Case& c : cases)
    {
        // A new core for each row, so the cord and the master gain of one row cannot reach the
        // other.
        bxmCore engine;
        brex::bxmCommand r;
        ASSERT_EQ(engine.initialise(r), 0);
        r.rate = 44100.0f;
        engine.command(brex::BrexCommand::sampleRate, r);
        r.value = 1;
        engine.command(brex::BrexCommand::testTone, r);
        if (c.envelopeInUse)
            engine.connect(destination::kInputVca1, source::kWheel);
        r.amount = 1.0f;
        r.level = c.masterDb;
        engine.command(brex::BrexCommand::master, r);
        std::vector<float> left, right;
        pull(engine, {256}, 44100, left, right); // one second: the glide settles
        // The last 100 ms must be exactly 0. A plain exponential glide of 10 ms would still hold
        // about 1e-39 after 900 ms, so a merely tiny remainder fails.
        const size_t tail = 4410;
        for (size_t i = left.size() - tail; i < left.size(); ++i)
            ASSERT_TRUE(left[i] == 0.0f && right[i] == 0.0f) << c.name << " frame " << i;
    }
}

TEST_F(BrexCoreTest, AccumulatingAddsToTheHostBuffers)
{
    playTestTone(core, record);
    // A second core with the same commands gives the same block, so one can replace and the other
    // accumulate and the outputs can be compared sample by sample.
    bxmCore twin;
    brex::bxmCommand r;
    ASSERT_EQ(twin.initialise(r), 0);
    r.rate = 44100.0f;
    twin.command(brex::BrexCommand::sampleRate, r);
    playTestTone(twin, r);
    std::vector<float> a(100, 0.0f), b(100, 0.0f), c(100, 1.0f), d(100, 1.0f);
    int frames = 100;
    int more = 0;
    core.processReplacing(frames, a.data(), b.data(), more);
    ASSERT_EQ(frames, 44);
    frames = 100;
    twin.processAccumulating(frames, c.data(), d.data(), more);
    ASSERT_EQ(frames, 44);
    for (size_t i = 0; i < 44; ++i)
        ASSERT_EQ(c[i], 1.0f + a[i]) << i;
    // Only one block was produced for the 100 frames asked, so the first sample after it keeps the
    // host's value.
    EXPECT_EQ(c[44], 1.0f);
}

TEST_F(BrexCoreTest, AudioInputReachesItsSourceBlockByBlock)
{
    // Input is queued only while a source that reads it is in use; without this cord the push
    // below would be dropped.
    core.connect(destination::kUnheardFirst, source::kExterneLeft);
    std::vector<float> in(1024);
    // A ramp gives each sample its own value, exact in a float, so a shift by even one sample
    // shows.
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = static_cast<float>(i) / 1024.0f;
    core.pushInput(static_cast<int>(in.size()), in.data(), nullptr);
    std::vector<float> left(44), right(44);
    const brex::bxmPort* port = core.corePort(source::kExterneLeft, 0);
    ASSERT_NE(port, nullptr);
    for (int block = 0; block < 3; ++block)
    {
        int frames = 44;
        int more = 0;
        core.processReplacing(frames, left.data(), right.data(), more);
        // The read position advances by a block per render: the first sample of block 2 must be
        // in[88].
        for (int i = 0; i < 44; ++i)
            ASSERT_EQ(port->data[i], in[static_cast<size_t>(44 * block + i)]) << block << " " << i;
        if (block > 0)
        {
            // The history holds the end of the previous block.
            ASSERT_EQ(port->data[-1], in[static_cast<size_t>(44 * block - 1)]);
        }
    }
}

TEST_F(BrexCoreTest, InputQueueNeverWritesPastItsCapacity)
{
    struct Case
    {
        const char* name;
        bool sourceInUse;
    };
    const Case cases[] = {{"no reader", false}, {"reader, no render", true}};
    std::vector<float> block(1024, 0.5f);
    for (const Case& c : cases)
    {
        // The rows share one core and this cord stays, so the row without a reader has to come
        // first.
        if (c.sourceInUse)
            core.connect(destination::kUnheardFirst, source::kExterneRight);
        // 40 pushes of 1024 samples with no render between them: nothing empties the queue, and
        // the bound is checked after each push.
        for (int i = 0; i < 40; ++i)
        {
            core.pushInput(1024, block.data(), block.data());
            ASSERT_LE(core.inputQueue().writePosition(), brex::BrexInputQueue::kCapacity) << c.name;
        }
        if (!c.sourceInUse)
        {
            EXPECT_FALSE(core.inputQueue().hasData()) << c.name;
            EXPECT_EQ(core.inputQueue().writePosition(), 0) << c.name;
        }
        else
            EXPECT_EQ(core.inputQueue().writePosition(), brex::BrexInputQueue::kCapacity);
    }
}

// The reset zeroes only what the pushes wrote since the last one (it may run on the audio
// thread): whatever the pushes did, both buffers are zero afterwards.
TEST_F(BrexCoreTest, ResetVoicesZeroesEveryQueuedInputSample)
{
    core.connect(destination::kUnheardFirst, source::kExterneLeft);
    std::vector<float> block(1000, 0.5f);
    const struct
    {
        const char* name;
        int pushes;
    } cases[] = {{"one push", 1}, {"past the capacity, moved to the front", 40}, {"none", 0}};
    // The order counts: the last row resets a queue that has taken nothing since the previous
    // reset, and it must stay zero.
    for (const auto& c : cases)
    {
        for (int i = 0; i < c.pushes; ++i)
            core.pushInput(static_cast<int>(block.size()), block.data(), block.data());
        core.resetVoices();
        for (int ch = 0; ch < 2; ++ch)
        {
            const float* x = core.inputQueue().channel(ch);
            // The whole capacity is checked, not just the part up to the write position, since
            // samples left further on would otherwise go unnoticed.
            for (int i = 0; i < brex::BrexInputQueue::kCapacity; ++i)
                ASSERT_EQ(x[i], 0.0f) << c.name << ", channel " << ch << ", sample " << i;
        }
    }
}

TEST_F(BrexCoreTest, EngineOutputSourceCarriesTheBlockBeforeTheMasterGain)
{
    playTestTone(core, record);
    core.connect(destination::kUnheardFirst, source::kBxmLeft);
    record.amount = 1.0f;
    record.level = -1000.0f;
    core.command(brex::BrexCommand::master, record);
    std::vector<float> left, right;
    // 300 blocks are about 300 ms, or 30 time constants of the master glide.
    pull(core, {44}, 44 * 300, left, right);
    const brex::bxmPort* port = core.corePort(source::kBxmLeft, 0);
    ASSERT_NE(port, nullptr);
    // Exactly 0 is asked: an exponential alone would still leave about 2e-14 here, so the gain
    // must arrive at its target.
    EXPECT_EQ(audio_analysis::peak(left.data() + left.size() - 44, 44), 0.0);
    // A block of 44 samples is a little less than half of the tone's period of about 100, so it
    // can miss the crest. The worst case peaks near 0.244, which the tolerance covers.
    EXPECT_NEAR(audio_analysis::peak(port->data, 44), 0.25, 0.02);
}

TEST_F(BrexCoreTest, ResetVoicesClearsPendingAudio)
{
    playTestTone(core, record);
    std::vector<float> left(10), right(10);
    int frames = 10;
    int more = 0;
    core.processReplacing(frames, left.data(), right.data(), more);
    // 34 frames of the tone are now waiting to be handed out.
    ASSERT_EQ(more, 1);
    core.resetVoices();
    frames = 10;
    // Without the reset these frames would carry on the tone from its eleventh sample. The request
    // is still met in full, but with zeros.
    core.processReplacing(frames, left.data(), right.data(), more);
    ASSERT_EQ(frames, 10);
    for (size_t i = 0; i < left.size(); ++i)
        ASSERT_EQ(left[i], 0.0f) << i;
}

} // namespace brex_test

namespace brex_test
{

TEST_F(BrexCoreTest, MasterGainGlidesWithATenMillisecondConstant)
{
    playTestTone(core, record);
    core.connect(destination::kUnheardFirst, source::kBxmLeft);
    std::vector<float> left, right;
    pull(core, {44}, 44 * 10, left, right);
    record.amount = 1.0f;
    record.level = -20.0f; // target 0.1
    core.command(brex::BrexCommand::master, record);
    // This source is taken before the master gain, so the output divided by it is the gain itself.
    const brex::bxmPort* dry = core.corePort(source::kBxmLeft, 0);
    const double k = shared_synth::smoothingCoefficient(10.0f, 44100.0f, 1);
    double gain = 1.0;
    // 20 blocks are 880 samples, about two time constants: the gain falls from 1 to about 0.22, so
    // the curve is checked while it is still moving.
    for (int block = 0; block < 20; ++block)
    {
        // Exactly one block per pull, because the port holds just the latest block and the output
        // must line up with it.
        pull(core, {44}, 44, left, right);
        for (size_t i = 0; i < left.size(); ++i)
        {
            // The gain steps before it is applied, so the first sample after the command is
            // already slightly lower.
            gain += (0.1 - gain) * k;
            EXPECT_NEAR(left[i], dry->data[i] * gain, 2e-6) << block << " " << i;
        }
    }
}

TEST_F(BrexCoreTest, EndGateOpensOnceAsTheBusFallsSilent)
{
    playTestTone(core, record);
    core.connect(destination::kUnheardFirst, source::kFin1);
    const brex::bxmGateRecord* gate = core.corePort(source::kFin1, 0)->gate;
    std::vector<float> left, right;
    // 22050 is 501 blocks and 6 frames, which leaves 38 pending. Each later pull of 44 takes those
    // and renders one new block, so the gate is still read once per block.
    pull(core, {44}, 22050, left, right);
    ASSERT_EQ(gate->state, 0);

    record.value = 0;
    core.command(brex::BrexCommand::testTone, record);
    int onBlocks = 0;
    int openings = 0;
    int previous = 0;
    // About two seconds, long enough for the bus to fall silent and for a wrong second opening to
    // show.
    for (int block = 0; block < 2000; ++block)
    {
        pull(core, {44}, 44, left, right);
        // The state is 0 or 1, so the sum counts the blocks with the gate open; a block lasts 44 /
        // 44.1 ms, so 58 of them are 57.9 ms.
        onBlocks += gate->state;
        // Counts rising edges, so a gate that chatters around its threshold would give more than
        // one.
        openings += (gate->state == 1 && previous == 0) ? 1 : 0;
        previous = gate->state;
    }
    EXPECT_EQ(openings, 1);
    EXPECT_EQ(gate->state, 0);
    // From the hold to the off threshold at a 100 ms constant: 100 ln(0.00031623 / 0.00017783)
    // = 57.5 ms, within a block.
    EXPECT_NEAR(onBlocks * 44.0 / 44.1, 57.5, 1.5);
}

} // namespace brex_test
