// The streamer driven directly through its device callbacks, with a fake
// device.

#include "player/standalone/AudioFilterStreamer.h"
#include "tests/player/standalone/FakeAudioDevice.h"
#include "tests/player/standalone/RecordingFilter.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
constexpr double kRate = 44100.0;

// The defaults describe a stereo synth without inputs that wants MIDI. Tests assign the result to
// the filter before they construct the streamer.
FilterDescription instrument(int inputs = 0, int outputs = 2, bool midi = true)
{
    FilterDescription d;
    d.numInputChannels = inputs;
    d.numOutputChannels = outputs;
    d.isSynth = true;
    d.wantsMidiInput = midi;
    return d;
}

// Calls the streamer's audio callback with hand-made channel tables, null
// entries included.
struct DeviceBuffers
{
    // Each buffer gets at least one channel even when the device has none, while the pointer
    // tables keep the true count, so a case with zero outputs passes an empty table.
    DeviceBuffers(int inputs, std::vector<bool> outputsPresent, int numSamples)
        : present(std::move(outputsPresent))
        , ins(juce::jmax(1, inputs), numSamples)
        , outs(juce::jmax(1, static_cast<int>(present.size())), numSamples)
    {
        ins.clear();
        // The outputs start at 9.0, so a channel that the streamer neither fills nor clears fails
        // the comparison with silence or with the filter's level.
        for (int c = 0; c < outs.getNumChannels(); ++c)
            juce::FloatVectorOperations::fill(outs.getWritePointer(c), 9.0f, numSamples);
        for (int c = 0; c < inputs; ++c)
            inPointers.push_back(ins.getReadPointer(c));
        // An absent channel still takes up its place in the table as a null pointer, which keeps
        // device channel numbers equal to table indexes.
        for (size_t c = 0; c < present.size(); ++c)
            outPointers.push_back(present[c] ? outs.getWritePointer(static_cast<int>(c)) : nullptr);
    }

    // numSamples must not exceed the length given to the constructor, because the pointers lead
    // straight into those buffers.
    void run(AudioFilterStreamer& s, int numSamples)
    {
        s.audioDeviceIOCallbackWithContext(inPointers.data(), static_cast<int>(inPointers.size()),
                                           outPointers.data(), static_cast<int>(outPointers.size()),
                                           numSamples, {});
    }

    // Must stay declared before outs: members are initialised in declaration order, and the
    // channel count of outs is taken from present after the argument has been moved into it.
    std::vector<bool> present;
    juce::AudioBuffer<float> ins, outs;
    std::vector<const float*> inPointers;
    std::vector<float*> outPointers;
};

// The device exists only during this call, so the tests rely on the streamer taking the rate and
// block size from it here.
void start(AudioFilterStreamer& s, double sampleRate, int blockSize)
{
    FakeAudioDevice device("fake", "Fake", 2, 2, sampleRate, blockSize);
    s.audioDeviceAboutToStart(&device);
}

// The time stamp is in seconds, matching the millisecond counter times 0.001 that the MIDI tests
// use as the current time.
juce::MidiMessage stamped(juce::MidiMessage m, double seconds)
{
    m.setTimeStamp(seconds);
    return m;
}
} // namespace

TEST(AudioFilterStreamer, InstallsItselfAsTheFiltersCallbacksAndRemovesItself)
{
    // The filter and the manager are declared outside the inner scope so that they outlive the
    // streamer, whose destructor still has to clear the filter's callback pointer.
    RecordingFilter filter;
    filter.wanted = instrument();
    juce::AudioDeviceManager manager;
    {
        AudioFilterStreamer streamer(filter, manager);
        EXPECT_EQ(filter.getCallbacks(), &streamer);
        // The description is valid from then on.
        EXPECT_TRUE(filter.isSynth());
        EXPECT_EQ(filter.getNumInputChannels(), 0);
        EXPECT_FALSE(streamer.isPrepared());
    }
    EXPECT_EQ(filter.getCallbacks(), nullptr);
}

TEST(AudioFilterStreamer, ParameterChangesAreSetAtOnceAndThereIsNoTransport)
{
    RecordingFilter filter;
    juce::AudioDeviceManager manager;
    AudioFilterStreamer streamer(filter, manager);

    // The filter reports the change to its callbacks, which is the streamer, and the streamer sets
    // the value on the same filter before the call returns.
    filter.sendParameterToHost(5, 0.3f);
    ASSERT_EQ(filter.parametersSet.size(), 1u);
    EXPECT_EQ(filter.parametersSet[0].first, 5);
    EXPECT_FLOAT_EQ(filter.parametersSet[0].second, 0.3f);

    PlayPosition position;
    // False tells the filter that no play position is available. The gesture and display calls
    // after it must leave the parameters alone, so the count stays at 1.
    EXPECT_FALSE(streamer.getCurrentPositionInfo(position));
    streamer.beginParameterGesture(5);
    streamer.endParameterGesture(5);
    streamer.updateHostDisplay();
    EXPECT_EQ(filter.parametersSet.size(), 1u);
}

// The scratch length doubles the block but never drops below 2048: a block of 256 gives 512 and is
// raised to 2048, while 1500 gives 3000.
struct PrepareCase
{
    const char* name;
    int filterOutputs;
    int blockSize;
    int scratchSamples; // max(2048, 2 x block)
};

// Names the case in test output instead of dumping its bytes.
inline void PrintTo(const PrepareCase& c, std::ostream* os)
{
    *os << c.name;
}

class StreamerPrepare : public testing::TestWithParam<PrepareCase>
{
};

TEST_P(StreamerPrepare, StartPreparesOnceAndStopReleasesOnce)
{
    const auto& c = GetParam();
    RecordingFilter filter;
    filter.wanted = instrument(0, c.filterOutputs);
    juce::AudioDeviceManager manager;
    AudioFilterStreamer streamer(filter, manager);

    start(streamer, 48000.0, c.blockSize);
    EXPECT_TRUE(streamer.isPrepared());
    EXPECT_EQ(filter.prepares, 1);
    EXPECT_EQ(filter.preparedRate, 48000.0);
    EXPECT_EQ(filter.preparedBlockSize, c.blockSize);
    // One channel more than the filter has outputs, so a stereo filter gets three.
    EXPECT_EQ(streamer.getScratchNumChannels(), c.filterOutputs + 1);
    EXPECT_EQ(streamer.getScratchNumSamples(), c.scratchSamples);

    // A second start while prepared only takes the new rate.
    start(streamer, 96000.0, c.blockSize);
    EXPECT_EQ(filter.prepares, 1);
    EXPECT_EQ(streamer.getSampleRate(), 96000.0);

    streamer.audioDeviceStopped();
    EXPECT_FALSE(streamer.isPrepared());
    EXPECT_EQ(filter.releases, 1);
    // Stopping shrinks the scratch buffer to a single channel of the fixed stopped length.
    EXPECT_EQ(streamer.getScratchNumChannels(), 1);
    EXPECT_EQ(streamer.getScratchNumSamples(), AudioFilterStreamer::stoppedScratchSamples);

    // With nothing prepared any more, a repeated stop must not release the filter a second time.
    streamer.audioDeviceStopped();
    EXPECT_EQ(filter.releases, 1);

    // After a stop the next start prepares the filter afresh, unlike the repeated start above,
    // which left the prepare count at 1.
    start(streamer, 44100.0, c.blockSize);
    EXPECT_EQ(filter.prepares, 2);
    EXPECT_EQ(filter.preparedRate, 44100.0);
}

// A block of 1024 sits on the boundary where doubling gives exactly the minimum. The last case
// changes the output count too, so a fixed number of scratch channels would fail.
INSTANTIATE_TEST_SUITE_P(AudioFilterStreamer, StreamerPrepare,
                         testing::Values(PrepareCase{"tinyBlock", 2, 64, 2048},
                                         PrepareCase{"jackBlock", 2, 256, 2048},
                                         PrepareCase{"exactlyHalf", 2, 1024, 2048},
                                         PrepareCase{"oddBlock", 2, 1500, 3000},
                                         PrepareCase{"bigBlockManyOutputs", 6, 4096, 8192}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(AudioFilterStreamer, ADeviceWithoutARateGetsTheFallbackRate)
{
    RecordingFilter filter;
    juce::AudioDeviceManager manager;
    AudioFilterStreamer streamer(filter, manager);
    // A rate of 0 is no usable value for preparing a filter, so the streamer puts its fallback in
    // place of it.
    start(streamer, 0.0, 256);
    EXPECT_EQ(filter.preparedRate, AudioFilterStreamer::fallbackSampleRate);
}

TEST(AudioFilterStreamer, BlocksBeforeTheDeviceStartIsAnnouncedAreSilentAndSkipTheFilter)
{
    RecordingFilter filter;
    filter.wanted = instrument();
    juce::AudioDeviceManager manager;
    AudioFilterStreamer streamer(filter, manager);

    // There is no start call here on purpose. The outputs hold 9.0 beforehand, so reading zero
    // proves that the streamer cleared them itself.
    DeviceBuffers device(0, {true, true}, 128);
    device.run(streamer, 128);
    EXPECT_TRUE(filter.blocks.empty());
    EXPECT_EQ(device.outs.getMagnitude(0, 0, 128), 0.0f);
    EXPECT_EQ(device.outs.getMagnitude(1, 0, 128), 0.0f);
}

// The filter always gets the channel counts it asks for, whatever the device
// offers.
struct ChannelCase
{
    const char* name;
    int filterInputs, filterOutputs;
    int deviceInputs;
    std::vector<bool> deviceOutputs; // false: a null channel pointer
};

// Names the case in test output instead of dumping its bytes.
inline void PrintTo(const ChannelCase& c, std::ostream* os)
{
    *os << c.name;
}

class StreamerChannels : public testing::TestWithParam<ChannelCase>
{
};

TEST_P(StreamerChannels, FilterGetsItsChannelsAndDeviceGetsTheFiltersFirstOnes)
{
    const auto& c = GetParam();
    constexpr int n = 256;
    RecordingFilter filter;
    filter.wanted = instrument(c.filterInputs, c.filterOutputs);
    juce::AudioDeviceManager manager;
    AudioFilterStreamer streamer(filter, manager);
    start(streamer, kRate, n);

    DeviceBuffers device(c.deviceInputs, c.deviceOutputs, n);
    // A device input carrying signal shows the filter reads the device's own
    // channel.
    if (c.deviceInputs > 0)
        juce::FloatVectorOperations::fill(device.ins.getWritePointer(0), 0.5f, n);
    device.run(streamer, n);

    ASSERT_EQ(filter.blocks.size(), 1u);
    const auto& b = filter.blocks[0];
    // The counts follow the filter's description and not the device: an effect with two inputs
    // gets two channels even from a device with none, and those are silent.
    EXPECT_EQ(b.numInputs, c.filterInputs);
    EXPECT_EQ(b.numOutputs, c.filterOutputs);
    EXPECT_EQ(b.numSamples, n);
    EXPECT_EQ(b.inputsSilent, c.deviceInputs == 0 || c.filterInputs == 0);

    // Counts only the device channels that are present. With {false, true}, device channel 1
    // therefore receives filter channel 0, and the null entry uses up no filter output.
    int filterChannel = 0;
    for (size_t d = 0; d < c.deviceOutputs.size(); ++d)
    {
        if (!c.deviceOutputs[d])
            continue;
        const int ch = static_cast<int>(d);
        // Exact: the filter fills whole channels with one constant; others are
        // cleared.
        const float expected =
            filterChannel < c.filterOutputs ? RecordingFilter::outputLevel(filterChannel) : 0.0f;
        EXPECT_EQ(device.outs.getSample(ch, 0), expected) << "device channel " << d;
        EXPECT_EQ(device.outs.getSample(ch, n - 1), expected) << "device channel " << d;
        ++filterChannel;
    }
}

// With eight device channels, 2 to 7 have no filter output and must be cleared. With a quad filter
// on a stereo device the filter still renders four channels, of which only the first two are
// heard.
INSTANTIATE_TEST_SUITE_P(
    AudioFilterStreamer, StreamerChannels,
    testing::Values(ChannelCase{"noDeviceOutputs", 0, 2, 0, {}},
                    ChannelCase{"monoDevice", 0, 2, 0, {true}},
                    ChannelCase{"monoBehindANullChannel", 0, 2, 0, {false, true}},
                    ChannelCase{"stereoDevice", 0, 2, 0, {true, true}},
                    ChannelCase{"eightChannelDeviceExtraChannelsCleared",
                                0,
                                2,
                                0,
                                {true, true, true, true, true, true, true, true}},
                    ChannelCase{"effectWithoutDeviceInputs", 2, 2, 0, {true, true}},
                    ChannelCase{"effectWithOneDeviceInput", 2, 2, 1, {true, true}},
                    ChannelCase{"quadFilterOnStereoDevice", 0, 4, 0, {true, true}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(AudioFilterStreamer, ABlockLongerThanTheScratchChannelsIsRenderedInPieces)
{
    constexpr int announced = 256; // scratch channels of 2048 samples
    constexpr int delivered = 5000;
    RecordingFilter filter;
    // The filter wants an input that the device lacks, so a silent one has to be provided for
    // every piece as well.
    filter.wanted = instrument(1, 2);
    juce::AudioDeviceManager manager;
    AudioFilterStreamer streamer(filter, manager);
    start(streamer, kRate, announced);

    // 5000 samples against scratch channels of 2048 split into 2048 + 2048 + 904.
    DeviceBuffers device(0, {true}, delivered);
    device.run(streamer, delivered);

    ASSERT_EQ(filter.blocks.size(), 3u);
    EXPECT_EQ(filter.blocks[0].numSamples, 2048);
    EXPECT_EQ(filter.blocks[1].numSamples, 2048);
    EXPECT_EQ(filter.blocks[2].numSamples, delivered - 4096);
    // Steps of 499 samples land in all three pieces, so a piece written to the wrong offset would
    // leave 9.0 behind. The very last sample is checked separately because the steps end at 4990.
    for (int i = 0; i < delivered; i += 499)
        EXPECT_EQ(device.outs.getSample(0, i), RecordingFilter::outputLevel(0)) << i;
    EXPECT_EQ(device.outs.getSample(0, delivered - 1), RecordingFilter::outputLevel(0));
}

TEST(AudioFilterStreamer, ProcessBlockRunsUnderTheFiltersCallbackLock)
{
    RecordingFilter filter;
    filter.wanted = instrument();
    juce::AudioDeviceManager manager;
    AudioFilterStreamer streamer(filter, manager);
    start(streamer, kRate, 128);

    // Arms a check inside the filter that records, while the next block runs, whether the lock was
    // held; the result is read after the callback has returned.
    filter.checkLockOnNextBlock = true;
    DeviceBuffers device(0, {true, true}, 128);
    device.run(streamer, 128);
    EXPECT_TRUE(filter.lockWasHeld);
}

namespace
{
// Feeds the same messages to the streamer and to a reference collector. The reference hands
// out its block from inside the filter's block, right after the streamer's collector did,
// so both read the clock microseconds apart and the expected positions are the collector's
// own, however slowly the test runs.
struct MidiRun
{
    // About 46 ms at 44100 Hz, so messages stamped at most 400 samples back, some 9 ms, fit well
    // inside one block.
    static constexpr int n = 2048;
    static constexpr size_t maxBlocks = 8;

    explicit MidiRun(bool filterWantsMidi)
    {
        filter.wanted = instrument(0, 2, filterWantsMidi);
        // All buffers are created and given room up front, so the hook never has to resize the
        // vector while the filter's block is running.
        referenceBlocks.resize(maxBlocks);
        for (auto& b : referenceBlocks)
            b.ensureSize(4096);
        filter.atBlockStart = [this]
        {
            // Each filter block uses up one reference buffer, so the same index in filter.blocks
            // and referenceBlocks means the same callback. Past maxBlocks the hook does nothing
            // and does not write beyond the vector.
            if (referenceCount < maxBlocks)
                reference.removeNextBlockOfMessages(referenceBlocks[referenceCount++], n);
        };
        streamer = std::make_unique<AudioFilterStreamer>(filter, manager);
        start(*streamer, kRate, n);
        // A collector has to be told its sample rate before it takes messages. Doing so right
        // after start, with the same rate, gives both collectors nearly the same starting time.
        reference.reset(kRate);
    }

    void block()
    {
        DeviceBuffers device(0, {true, true}, n);
        device.run(*streamer, n);
    }

    // Both collectors get the identical message with its original time stamp, so a difference in
    // position can only come from when each of them reads the clock.
    void send(const juce::MidiMessage& m)
    {
        streamer->handleIncomingMidiMessage(nullptr, m);
        reference.addMessageToQueue(m);
    }

    RecordingFilter filter;
    juce::AudioDeviceManager manager;
    // Declared after the filter and the manager, so it is destroyed before them; its destructor
    // still reaches into the filter to remove itself.
    std::unique_ptr<AudioFilterStreamer> streamer;
    juce::MidiMessageCollector reference;
    std::vector<juce::MidiBuffer> referenceBlocks;
    size_t referenceCount = 0;
};
} // namespace

TEST(AudioFilterStreamer, DeviceMidiBetweenTwoCallbacksReachesTheNextBlockAtTheCollectorsPositions)
{
    MidiRun run(true);
    // This first block carries no MIDI. It marks the start of the interval between two callbacks
    // in which the messages below arrive.
    run.block();

    // Stamped 400, 336 and 272 samples before now: the collector spreads them over the block.
    const double now = juce::Time::getMillisecondCounterHiRes() * 0.001;
    // The stamps lie 64 samples apart, 400 - 336 and 336 - 272, which is the spacing checked at
    // the end.
    const juce::MidiMessage sent[] = {
        stamped(juce::MidiMessage::noteOn(1, 60, (juce::uint8)100), now - 400.0 / kRate),
        stamped(juce::MidiMessage::controllerEvent(1, 1, 64), now - 336.0 / kRate),
        stamped(juce::MidiMessage::noteOff(1, 60), now - 272.0 / kRate)};
    for (const auto& m : sent)
        run.send(m);
    run.block();

    ASSERT_EQ(run.filter.blocks.size(), 2u);
    EXPECT_TRUE(run.filter.blocks[0].midi.empty());
    const auto& got = run.filter.blocks[1].midi;
    ASSERT_EQ(got.size(), 3u);

    std::vector<int> expected;
    // Index 1 is the second callback, the one that follows the sends; the reference's first buffer
    // belongs to the empty block.
    for (const auto m : run.referenceBlocks[1])
        expected.push_back(m.samplePosition);
    ASSERT_EQ(expected.size(), 3u);

    for (size_t i = 0; i < 3; ++i)
    {
        const auto bytes = std::vector<juce::uint8>(
            sent[i].getRawData(), sent[i].getRawData() + sent[i].getRawDataSize());
        EXPECT_EQ(got[i].bytes, bytes) << "event " << i;
        EXPECT_GE(got[i].position, 0);
        EXPECT_LT(got[i].position, MidiRun::n);
        // Both collectors read the clock microseconds apart: 2 samples (45 us) of slack.
        EXPECT_NEAR(got[i].position, expected[i], 2) << "event " << i;
    }
    // Their spacing survives: 64 samples apart, +-2 for rounding and the clock.
    EXPECT_NEAR(got[1].position - got[0].position, 64, 2);
    EXPECT_NEAR(got[2].position - got[1].position, 64, 2);

    // Handed over once: the block after has none.
    run.block();
    EXPECT_TRUE(run.filter.blocks[2].midi.empty());
}

TEST(AudioFilterStreamer, AFilterThatDoesNotWantMidiGetsNone)
{
    MidiRun run(false);
    run.block();
    const double now = juce::Time::getMillisecondCounterHiRes() * 0.001;
    // Sent straight to the streamer, because the reference collector plays no part when no MIDI is
    // expected. Two blocks follow, so a message that arrived one block late would be noticed too.
    run.streamer->handleIncomingMidiMessage(
        nullptr, stamped(juce::MidiMessage::noteOn(1, 64, (juce::uint8)90), now - 100.0 / kRate));
    run.block();
    run.block();
    ASSERT_EQ(run.filter.blocks.size(), 3u);
    for (const auto& b : run.filter.blocks)
        EXPECT_TRUE(b.midi.empty());
}

TEST(AudioFilterStreamer, MidiBeforeTheDeviceStartsIsNotQueued)
{
    RecordingFilter filter;
    filter.wanted = instrument();
    juce::AudioDeviceManager manager;
    AudioFilterStreamer streamer(filter, manager);
    const double now = juce::Time::getMillisecondCounterHiRes() * 0.001;
    // The message arrives before any start has set a sample rate. It must be dropped and not held
    // back, otherwise the first block after the start would contain it.
    streamer.handleIncomingMidiMessage(nullptr,
                                       stamped(juce::MidiMessage::noteOn(1, 60, 1.0f), now));
    start(streamer, kRate, 256);
    DeviceBuffers device(0, {true, true}, 256);
    device.run(streamer, 256);
    ASSERT_EQ(filter.blocks.size(), 1u);
    EXPECT_TRUE(filter.blocks[0].midi.empty());
}
