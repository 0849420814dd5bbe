// Engine F's plug-in filter: sub-blocks and leftover, event routing between sub-blocks,
// transport and tempo, parameters and the message-thread hand-over.

#include "engines/meridan/plugin/MeridanAudioFilter.h"
#include "engines/meridan/plugin/PresetChunks.h"
#include "engines/meridan/synth/Meridan6Kernel.h"
#include "plugin_filter/PluginMessageThread.h"
#include "tests/support/AudioAnalysis.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <thread>

using namespace meridan;

namespace
{
struct HostPosition : AudioFilterBase::FilterNativeCallbacks
{
    bool answers = true;
    PlayPosition position = PlayPosition::defaultTransport();
    bool getCurrentPositionInfo(PlayPosition& info) override
    {
        info = position;
        return answers;
    }
    void informHostOfParameterChange(int32_t, float) override {}
    void beginParameterGesture(int32_t) override {}
    void endParameterGesture(int32_t) override {}
    void updateHostDisplay() override {}
};

class MeridanFilter : public ::testing::Test
{
protected:
    MeridanFilter()
    {
        PluginMessageThread::runOnMessageThread(
            [this]
            {
                folder = std::make_unique<VelmoraFindFolder>("Meridan-6");
                filter = std::make_unique<MeridanAudioFilter>(*folder);
                ASSERT_TRUE(filter->initialise());
                filter->prepareToPlay(44100.0, 512);
            });
    }
    ~MeridanFilter() override
    {
        PluginMessageThread::runOnMessageThread([this] { filter.reset(); });
    }

    Meridan6Kernel& kernel() { return static_cast<Meridan6Kernel&>(*filter->getKernel()); }

    std::vector<float> render(int n, juce::MidiBuffer midi = {}, bool accumulate = false,
                              float prefill = 0.0f)
    {
        juce::AudioSampleBuffer out(2, n), in(0, n);
        out.clear();
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill(out.getWritePointer(c), prefill, n);
        filter->processBlock(in, out, accumulate, midi);
        return {out.getReadPointer(0), out.getReadPointer(0) + n};
    }
    void idle()
    {
        PluginMessageThread::runOnMessageThread([this] { filter->idle(); });
    }

    ScopedTestEnvironment env; // no "midi.prefs": the default assignments
    juce::SharedResourcePointer<PluginMessageThread> messageThread;
    std::unique_ptr<VelmoraFindFolder> folder;
    std::unique_ptr<MeridanAudioFilter> filter;
};

double tone(int64_t n)
{
    return 0.2 * std::sin(2764.52 * static_cast<double>(n) / 44100.0);
}

juce::MidiBuffer one(int position, std::initializer_list<uint8_t> bytes)
{
    juce::MidiBuffer b;
    std::vector<uint8_t> v(bytes);
    b.addEvent(v.data(), static_cast<int>(v.size()), position);
    return b;
}
} // namespace

TEST_F(MeridanFilter, HostBlocksBecomeKernelBlocksWithLeftover)
{
    render(100);
    EXPECT_EQ(filter->getKernelBlocksRendered(), 4u);
    EXPECT_EQ(filter->getLeftover(), 28);
    render(28);
    EXPECT_EQ(filter->getKernelBlocksRendered(), 4u) << "the leftover is handed out first";
    EXPECT_EQ(filter->getLeftover(), 0);
    render(1);
    EXPECT_EQ(filter->getKernelBlocksRendered(), 5u);
}

TEST_F(MeridanFilter, AnyHostBlockSizeIsSeamless)
{
    kernel().setTestTone(true);
    int64_t n = 0;
    for (const int size : {100, 7, 33, 1, 64, 31, 32, 500, 3})
    {
        const auto out = render(size);
        ASSERT_TRUE(audio_analysis::allFinite(out));
        for (int i = 0; i < size; ++i, ++n)
            ASSERT_NEAR(out[static_cast<size_t>(i)], tone(n), 1e-5) << "sample " << n;
    }
    const auto added = render(16, {}, true, 1.0f);
    for (int i = 0; i < 16; ++i, ++n)
        EXPECT_NEAR(added[static_cast<size_t>(i)], 1.0 + tone(n), 1e-5);
}

TEST_F(MeridanFilter, EventsAreHandledBetweenSubBlocks)
{
    // MIDI start at sample 40 of 64 reaches the kernel after the first sub-block: its gate
    // has only just risen when the block ends. At sample 10 it would already be held.
    struct Case
    {
        int position;
        int gate;
    };
    for (const auto& c : {Case{40, 1}, Case{10, 2}})
    {
        kernel().stopTransport();
        render(64 * 4);
        render(64, one(c.position, {0xFA}));
        EXPECT_EQ(kernel().transportGateState(), c.gate) << c.position;
    }
    render(64, one(70, {0xFC})); // beyond the block: not handled
    EXPECT_EQ(kernel().transportGateState(), 2);
}

TEST_F(MeridanFilter, TempoFromHostOrMidiClock)
{
    render(32);
    EXPECT_FLOAT_EQ(kernel().getContext().tempo, 120.0f);

    const double spacing = 60.0 / 125.4 / 24.0 * 44100.0;
    int sent = 0;
    int64_t start = 0;
    while (sent < 100)
    {
        juce::MidiBuffer b;
        for (; sent < 100 && std::llround(sent * spacing) < start + 256; ++sent)
        {
            const uint8_t clock = 0xF8;
            b.addEvent(&clock, 1, static_cast<int>(std::llround(sent * spacing) - start));
        }
        render(256, b);
        start += 256;
    }
    render(32);
    EXPECT_FLOAT_EQ(kernel().getContext().tempo, 125.0f);

    HostPosition host;
    host.position.bpm = 97.5;
    filter->setCallbacks(&host);
    render(32);
    EXPECT_FLOAT_EQ(kernel().getContext().tempo, 97.5f);

    host.position.isPlaying = true;
    render(32);
    render(32);
    EXPECT_EQ(kernel().transportGateState(), 2) << "started once, now held";
    host.position.isPlaying = false;
    render(32);
    EXPECT_EQ(kernel().transportGateState(), 3);
    filter->setCallbacks(nullptr);
}

TEST_F(MeridanFilter, ParametersAreBoundedAndIgnoredWhileLoading)
{
    PluginMessageThread::runOnMessageThread(
        [this]
        {
            filter->setParameter(12, 0.25f);
            filter->setParameter(1018, 0.5f);
            filter->setParameter(-1, 0.5f);
            filter->setLoading(true);
            filter->setParameter(12, 0.75f);
            filter->setLoading(false);
        });
    EXPECT_FLOAT_EQ(filter->getParameter(12), 0.25f);
    EXPECT_EQ(filter->getParameter(1018), 0.0f);
    EXPECT_EQ(filter->getParameter(-5), 0.0f);
    EXPECT_EQ(filter->getParameterName(2000), "");
    EXPECT_EQ(filter->getNumParameters(), 211);
}

TEST_F(MeridanFilter, ControllersReachParametersInTheBlockTheyArriveIn)
{
    // The table starts with the mirror's value: hold off reads back 0.25.
    EXPECT_FLOAT_EQ(filter->getParameter(235), 0.25f);
    render(64, one(5, {0xB0, 64, 127}));
    // Applied on the audio thread: the program and the kernel have it, not only the cache.
    EXPECT_FLOAT_EQ(filter->getParameter(235), 1.0f);
    EXPECT_FLOAT_EQ(filter->getParameter(234), 1.0f);
    EXPECT_TRUE(filter->getProgram()->getHold(0));
    EXPECT_TRUE(filter->getProgram()->getHold(1));
    EXPECT_NE(filter->getKernel()->holdMode(0), 0);
    EXPECT_FALSE(filter->getKernel()->hasMessagesToRun()) << "nothing went through the ring";

    // A set from the rendering thread between blocks: read back at once, taken at the next
    // block's top.
    filter->setParameter(700, 0.5f);
    EXPECT_FLOAT_EQ(filter->getParameter(700), 0.5f);
    render(32);
    EXPECT_FLOAT_EQ(filter->getParameter(700), 0.5f);
}

// More messages than the ring holds, posted while no audio runs (a preset loaded into the
// engine the player is about to switch to, or while a host is stopped): the first block a
// host renders plays its note at once, instead of holding it until an idle tick on the
// message thread has moved the rest on, which a host rendering ahead of real time never
// waits for.
TEST_F(MeridanFilter, ANoteAfterAPresetLoadedWithoutAudioPlaysInTheFirstBlock)
{
    struct Case
    {
        const char* name;
        void (*load)(MeridanAudioFilter&);
        bool postsLast; // nothing after the test's posts writes the record they write
    };
    const Case cases[] = {
        {"an idle tick", [](MeridanAudioFilter& f) { f.idle(); }, true},
        {"a program read",
         [](MeridanAudioFilter& f)
         {
             juce::MemoryOutputStream chunk;
             writeProgramChunks(f, 1, chunk);
             juce::MemoryInputStream in(chunk.getData(), chunk.getDataSize(), false);
             readProgramChunks(f, 1, in);
         },
         false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        PluginMessageThread::runOnMessageThread(
            [&]
            {
                for (int i = 0; i < 300; ++i)
                    filter->getKernel()->postMessage(std::make_unique<KernelMessageSetParam>(
                        24, 1, i % 60, static_cast<int16_t>(i)));
                ASSERT_GT(filter->getKernel()->waitingMessages(), 0);
                c.load(*filter);
            });
        EXPECT_FALSE(filter->getKernel()->hasMessagesToRun());
        EXPECT_EQ(filter->getKernel()->waitingMessages(), 0);
        if (c.postsLast)
        {
            EXPECT_EQ(kernel().part(0).records[24].values[59], 299) << "the posts ran in order";
        }

        render(64, one(0, {0x90, 60, 100}));
        int sounding = 0;
        for (int v = 0; v < kNumVoices; ++v)
            sounding += kernel().voice(v).state == 1 ? 1 : 0;
        EXPECT_EQ(sounding, 1) << "the note waited behind the posts";
        render(64, one(0, {0xB0, 120, 0}));
        // The next case starts with audio stopped again.
        std::this_thread::sleep_for(std::chrono::milliseconds(RenderGuard::audioIdleMs + 20));
    }

    // While audio runs the render runs the ring: the message thread leaves the kernel alone.
    render(64);
    PluginMessageThread::runOnMessageThread(
        [&]
        {
            for (int i = 0; i < 300; ++i)
                filter->getKernel()->postMessage(
                    std::make_unique<KernelMessageSetParam>(24, 1, 0, 0));
            EXPECT_FALSE(filter->catchUpWithoutAudio());
        });
    EXPECT_GT(filter->getKernel()->waitingMessages(), 0);
}

TEST_F(MeridanFilter, IndexHelpersAndStateWord)
{
    struct Case
    {
        int part, index, expected;
    };
    for (const auto& c : {Case{1, 0, 92}, Case{1, 91, 183}, Case{1, 211, 222}, Case{1, 249, 610},
                          Case{1, 609, 970}, Case{1, 92, 92}, Case{1, 230, 230}, Case{0, 300, 300}})
        EXPECT_EQ(VelmoraAudioFilter::partParameterIndex(c.part, c.index), c.expected);
    EXPECT_EQ(VelmoraAudioFilter::stepIndex(5, 1.0f), 4);
    EXPECT_EQ(VelmoraAudioFilter::stepIndex(5, 0.45f), 2);
    EXPECT_EQ(VelmoraAudioFilter::stepIndex(5, -1.0f), 0);
    // Values far outside 0..1 from a host: the last step, never an out-of-range conversion.
    EXPECT_EQ(VelmoraAudioFilter::stepIndex(5, 1e30f), 4);
    EXPECT_EQ(VelmoraAudioFilter::stepIndex(31, std::numeric_limits<float>::infinity()), 30);
    EXPECT_EQ(VelmoraAudioFilter::stepIndex(5, std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_TRUE(filter->isGlobalParameter(248));
    EXPECT_FALSE(filter->isGlobalParameter(249));

    const uint8_t state[] = {0x78, 0x56, 0x34, 0x12};
    filter->setStateInformation(state, 4);
    EXPECT_EQ(filter->getStateWord(), 0x12345678);
    juce::MemoryBlock block;
    PluginMessageThread::runOnMessageThread([&] { filter->getStateInformation(block); });
    // The state word comes first; the records of the sound follow it.
    ASSERT_GT(block.getSize(), 4u);
    EXPECT_EQ(std::memcmp(block.getData(), state, 4), 0);
}

TEST_F(MeridanFilter, ParametersReachTheProgramThroughTheirMappers)
{
    PluginMessageThread::runOnMessageThread(
        [this]
        {
            EXPECT_EQ(filter->getParameterName(12), "ULpfCut");
            EXPECT_EQ(filter->getParameterLongName(104), "Cutoff");
            EXPECT_EQ(filter->getParameterName(1010), "");
            filter->setParameter(12, 0.5f);
            EXPECT_EQ(filter->getProgram()->record(1, 5)[7], 8192);
            filter->setParameter(187, 0.0f);
            EXPECT_EQ(filter->getParameterText(187), "427.00 Hz");
            filter->setParameter(60, 0.3f); // an effect-line index: the cache answers
            // Dual key mode moves the lower hold with the upper one; the host sees both.
            filter->setParameter(971, 0.5f);
            filter->setParameter(234, 1.0f);
        });
    EXPECT_FLOAT_EQ(filter->getParameter(60), 0.3f);
    EXPECT_FLOAT_EQ(filter->getParameter(235), 0.75f) << "the hold mapper's reading";
    EXPECT_TRUE(filter->getProgram()->getHold(1));

    // From another thread while audio runs: posted, and the next block takes it.
    render(32);
    std::thread([this] { filter->setParameter(104, 0.25f); }).join();
    EXPECT_FLOAT_EQ(filter->getParameter(104), 0.25f);
    render(32);
    EXPECT_EQ(filter->getProgram()->record(2, 5)[7], 4096);
}

TEST_F(MeridanFilter, PitchWheelParameterReachesTheKernelOnTheAudioThread)
{
    PluginMessageThread::runOnMessageThread([this] { filter->setParameter(978, 0.0f); });
    EXPECT_EQ(filter->getParameterText(978), "-100%");
    const auto out = render(64);
    EXPECT_TRUE(audio_analysis::allFinite(out));
}
