// The kernel's block: silent fixed global graph, output channels, test tone, transport.

#include "engines/meridan/synth/Meridan6Kernel.h"
#include "tests/support/AudioAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace meridan;

namespace
{
// Drives whole kernel blocks and checks what reaches the output channels and the shared context.
// Each test starts from a kernel that has been prepared and then initialised. Setters for tuning
// and detune change the kernel's own value at once, while the context takes it over at the next
// processBlock, so the tests render a block before reading it there. The transport gate likewise
// moves on one state per block.
std::unique_ptr<Meridan6Kernel> makeKernel()
{
    auto k = std::make_unique<Meridan6Kernel>();
    k->prepare(44100.0, 256);
    EXPECT_EQ(k->initialise(), 0);
    return k;
}
} // namespace

TEST(MeridanKernelBlock, GlobalGraphIsWiredAndSilent)
{
    auto k = makeKernel();
    for (int slot : {34, 35, 36, 37, 39, 32})
        EXPECT_NE(k->globalState(slot), nullptr) << slot;
    // Sorted by destination: the part buses and returns into 34 come last.
    EXPECT_EQ(k->globalConnection(15).moduleA(), 37);
    // Destinations ascend through the list: entry 0 goes into slot 34 and entry 15 into slot 37.
    EXPECT_EQ(k->globalConnection(0).moduleA(), 34);

    // The buffers start at 7, so a peak of 0 proves that the kernel wrote silence instead of
    // leaving them alone.
    std::vector<float> l(kBlockLength, 7.0f), r(kBlockLength, 7.0f);
    float* ch[2] = {l.data(), r.data()};
    for (int i = 0; i < 50; ++i)
        k->processBlock(2, ch, kBlockLength);
    EXPECT_EQ(audio_analysis::peak(l), 0.0);
    EXPECT_EQ(audio_analysis::peak(r), 0.0);
}

TEST(MeridanKernelBlock, ChannelCountsAndClampedSampleCount)
{
    auto k = makeKernel();
    k->setTestTone(true);
    std::vector<float> a(64, 5.0f), b(64, 5.0f);
    float* ch[2] = {a.data(), b.data()};
    // With no channels the buffers must stay untouched; with one channel only the first is
    // written, and b keeps its 5.
    k->processBlock(0, ch, 32);
    EXPECT_EQ(a[0], 5.0f);
    k->processBlock(1, ch, 32);
    EXPECT_NE(a[1], 5.0f);
    EXPECT_EQ(b[1], 5.0f);
    k->processBlock(2, ch, 64); // more than a block: only 32 written
    EXPECT_EQ(a[40], 5.0f);
    EXPECT_EQ(b[40], 5.0f);
}

TEST(MeridanKernelBlock, ForcedTestToneIsPhaseContinuous)
{
    auto k = makeKernel();
    k->setTestTone(true);
    std::vector<float> left;
    float l[kBlockLength], r[kBlockLength];
    float* ch[2] = {l, r};
    // Full blocks, then single samples: the counter advances by what reaches the channels.
    for (int i = 0; i < 1378; ++i)
    {
        k->processBlock(2, ch, kBlockLength);
        left.insert(left.end(), l, l + kBlockLength);
    }
    for (int i = 0; i < 100; ++i)
    {
        k->processBlock(2, ch, 1);
        left.push_back(l[0]);
        EXPECT_EQ(l[0], r[0]);
    }
    // A step of 97 is one more than three blocks of 32, so successive checks move through every
    // offset within a block and would catch a jump at a block edge.
    for (size_t n = 0; n < left.size(); n += 97)
        ASSERT_NEAR(left[n], 0.2 * std::sin(2764.52 * static_cast<double>(n) / 44100.0), 1e-5) << n;
    // 2764.52 radians per second divided by two pi is about 439.99 Hz.
    EXPECT_NEAR(audio_analysis::estimatePitchHz(left.data(), 44100, 44100.0), 439.99, 0.05);
}

TEST(MeridanKernelBlock, TestToneOffByDefaultAndDetuneLeavesItOff)
{
    auto k = makeKernel();
    k->setDetune(1.0f);
    EXPECT_NEAR(k->detuneDepth(), 3.98f, 0.01f);
    k->setDetune(0.5f);
    // The control is far from linear: half its travel gives about a sixteenth of the full 3.98.
    EXPECT_NEAR(k->detuneDepth(), 0.251f, 0.001f);
    EXPECT_EQ(k->getContext().detuneDepth, 0.0f) << "the audio thread takes it at its next block";
    std::vector<float> l(kBlockLength), r(kBlockLength);
    float* ch[2] = {l.data(), r.data()};
    k->processBlock(2, ch, kBlockLength);
    EXPECT_NEAR(k->getContext().detuneDepth, 0.251f, 0.001f);
    EXPECT_EQ(audio_analysis::peak(l), 0.0);
}

TEST(MeridanKernelBlock, GateEdgesLastOneBlock)
{
    auto k = makeKernel();
    float l[kBlockLength], r[kBlockLength];
    float* ch[2] = {l, r};
    std::vector<int> states;
    k->startTransport();
    for (int i = 0; i < 2; ++i)
    {
        k->processBlock(2, ch, kBlockLength);
        states.push_back(k->transportGateState());
    }
    k->stopTransport();
    for (int i = 0; i < 2; ++i)
    {
        k->processBlock(2, ch, kBlockLength);
        states.push_back(k->transportGateState());
    }
    // Starting shows as 1 for one block and then 2 while running; stopping shows as 3 for one
    // block and then 0.
    EXPECT_EQ(states, (std::vector<int>{1, 2, 3, 0}));
}

TEST(MeridanKernelBlock, TuningAndContext)
{
    auto k = makeKernel();
    k->prepare(48000.0, 999);
    EXPECT_DOUBLE_EQ(k->getContext().samplesPerMs, 48.0);
    // The block stays at 32 samples even though prepare was given 999.
    EXPECT_DOUBLE_EQ(k->getContext().blockDuration, 32.0 / 48000.0);
    k->setTuning(1.0f);
    EXPECT_FLOAT_EQ(k->tuning(), 453.0f);
    float l[kBlockLength], r[kBlockLength];
    float* ch[2] = {l, r};
    k->processBlock(2, ch, kBlockLength);
    EXPECT_FLOAT_EQ(k->getContext().tuning, 453.0f) << "handed over at the block start";
    for (int v = 0; v < kNumVoices; ++v)
    {
        EXPECT_EQ(k->voice(v).part, 31);
        EXPECT_EQ(k->voice(v).number, v);
    }
    EXPECT_EQ(k->part(1).highKey, 127);
}
