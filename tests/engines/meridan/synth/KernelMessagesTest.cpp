// Command words, the executor, the host-to-kernel ring and the report area.

#include "engines/meridan/synth/KernelMessages.h"
#include "engines/meridan/synth/Meridan6Kernel.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace meridan;

namespace
{
// Checks both directions of traffic between host and kernel. Host edits become 16-bit command
// words, which are either handed straight to executeCommands or posted to a ring that processBlock
// empties. Reports travel back through a byte area: they are allocated, published by a rendered
// block, and delivered to listeners by dispatchKernelMessages. The recorder is such a listener and
// keeps what it was told, so a test has to render and then dispatch before looking at it.
struct Recorder : SoftwareKernelListener
{
    struct Display
    {
        int target, slot, parameter, unit;
        float value;
    };
    std::vector<Display> displays;
    int moduleDataCount = 0;
    void moduleData(int, int, int, const uint8_t*, int) override { ++moduleDataCount; }
    void parameterDisplay(int target, int slot, int parameter, int unit, float value) override
    {
        displays.push_back({target, slot, parameter, unit, value});
    }
};

struct MeridanKernel : ::testing::Test
{
    MeridanKernel()
    {
        kernel.prepare(44100.0, 512);
        EXPECT_EQ(kernel.initialise(), 0);
        kernel.addListener(0, &recorder);
    }
    // One block is enough to run the commands waiting in the ring and to publish pending reports,
    // but listeners hear nothing until dispatchKernelMessages is called.
    void render(int blocks = 1)
    {
        float l[kBlockLength], r[kBlockLength];
        float* ch[2] = {l, r};
        for (int i = 0; i < blocks; ++i)
            kernel.processBlock(2, ch, kBlockLength);
    }
    Meridan6Kernel kernel;
    Recorder recorder;
};
} // namespace

TEST(MeridanKernelMessages, WordLayouts)
{
    KernelMessageSetParam set(33, 0, 7, -24576);
    ASSERT_EQ(set.length(), 4);
    // The opcode sits in the low byte and the target in the high byte. The next word names the
    // module by kind and group, not by slot: slot 33 travels as kind 46, group 2.
    EXPECT_EQ(static_cast<uint16_t>(set.words()[0]), 12);
    EXPECT_EQ(static_cast<uint16_t>(set.words()[1]), (46 << 8) | 2);
    EXPECT_EQ(static_cast<uint16_t>(set.words()[2]), 7 << 8);
    EXPECT_EQ(set.words()[3], -24576);

    std::vector<ConnectionEntry> list(31, packConnection(0, 0, 0, 0, 2, 0, 9, 16384, 0));
    KernelMessageConnChunk chunk(0, 1, list.data(), 31, true);
    // The high byte of word 2 repeats the message length. A last chunk of 31 entries comes to 4 +
    // 3 + 248 = 255, the largest number that byte can hold.
    EXPECT_EQ((static_cast<uint16_t>(chunk.words()[2]) >> 8), 255);
    EXPECT_EQ(chunk.length(), 4 + 3 + 8 * 31);
    // Capacity counts pairs of words, rounded up: 255 words need 128 pairs, and the 7 words of the
    // preset below need 4.
    EXPECT_EQ(chunk.capacity(), (8 * 31 + 8) / 2);
    KernelMessageConnChunk tooMany(1, 1, list.data(), 32, false);
    // Without the last-chunk flag the three extra words are absent, so the same 31 entries take
    // 252.
    EXPECT_EQ(tooMany.length(), 4 + 8 * 31); // 32 never travel in one chunk

    const int16_t values[] = {1, 2, 3};
    KernelMessagePresetChunk preset(3, 2, 23, values);
    EXPECT_EQ(preset.length(), 7);
    EXPECT_EQ((static_cast<uint16_t>(preset.words()[2]) >> 8), 7);
    EXPECT_EQ(preset.capacity(), 4);

    KernelMessageAllNotesOff off(2);
    // The high byte is a MIDI control change status for channel index 2, and the next word is
    // controller 123, all notes off.
    EXPECT_EQ(static_cast<uint16_t>(off.words()[0]), ((0xB0 | 2) << 8) | 18);
    EXPECT_EQ(off.words()[1], 123);
}

TEST_F(MeridanKernel, SetParameterThenUnknownOpcode)
{
    // Slot 32 (gate, group 2, kind 1) parameter 5 := 1.0, then opcode 99.
    const int16_t words[] = {commandWord(0, 12), commandWord(1, 2),
                             commandWord(5, 0),  16384,
                             commandWord(0, 99), 0,
                             commandWord(0, 21), 0};
    // The unknown opcode makes the whole call return -1, yet the parameter set before it stays
    // applied; nothing is rolled back. Its 16384 is read as 1.0.
    EXPECT_EQ(kernel.executeCommands(words, 8), -1);
    EXPECT_FLOAT_EQ(kernel.globalRecord(32).level, 1.0f);

    render(); // publishes the kind-19 report
    kernel.dispatchKernelMessages();
    ASSERT_EQ(recorder.displays.size(), 1u);
    EXPECT_EQ(recorder.displays[0].target, 0);
    EXPECT_EQ(recorder.displays[0].slot, 32);
    EXPECT_EQ(recorder.displays[0].parameter, 5);
    EXPECT_FLOAT_EQ(recorder.displays[0].value, 1.0f);
}

TEST_F(MeridanKernel, BlockAdvanceAndBoundedReads)
{
    // Opcode 22 of length 5 advances 2 + 4 words: the part-on command behind it runs.
    const int16_t words[] = {
        commandWord(1, 22), commandWord(8, 1), commandWord(5, 0), 1, 777, 0, commandWord(1, 21), 0};
    EXPECT_EQ(kernel.executeCommands(words, 8), 0);
    EXPECT_TRUE(kernel.part(0).on);
    // The value's index in the command equals its word number in the record: 777 stands at index 4
    // and is kept as word 4.
    EXPECT_EQ(kernel.part(0).records[23].values[4], 777); // record word 4

    // A command that would run past its buffer is refused, not read.
    const int16_t cut[] = {commandWord(0, 12), commandWord(1, 2)};
    EXPECT_EQ(kernel.executeCommands(cut, 2), -1);
}

TEST_F(MeridanKernel, BendIgnoresTargetZeroAndPressureStoresNote)
{
    // For bend, target 2 means part(1). The centre is 16384, so 24576 gives (24576 - 16384) /
    // 16384 = 0.5.
    const int16_t bend[] = {commandWord(0, 36), static_cast<int16_t>(24576), commandWord(2, 36),
                            static_cast<int16_t>(24576)};
    kernel.executeCommands(bend, 4);
    EXPECT_EQ(kernel.part(0).bend, 0.0f);
    EXPECT_FLOAT_EQ(kernel.part(1).bend, 0.5f);

    // The direct call reaches both parts at once, with no block rendered in between.
    kernel.pitchBend(0, 0); // lowest bend
    EXPECT_FLOAT_EQ(kernel.part(0).bend, -1.0f);
    EXPECT_FLOAT_EQ(kernel.part(1).bend, -1.0f);

    // Here target 1 means part(1), unlike the bend command, which counts parts from 1. The second
    // word packs the pressure, 127 for full, above the note.
    const int16_t pressure[] = {commandWord(1, 40), commandWord(127, 255)};
    kernel.executeCommands(pressure, 2);
    EXPECT_EQ(kernel.part(1).pressureNote, 255);
    EXPECT_FLOAT_EQ(kernel.part(1).pressure, 1.0f);
}

TEST_F(MeridanKernel, ThreeHundredPostsWhileAudioIsStoppedApplyInOrder)
{
    // Message i sets stored parameter i % 60 of part 0's sequencer record to i: the final
    // values show that later messages came later.
    for (int i = 0; i < 300; ++i)
        kernel.postMessage(
            std::make_unique<KernelMessageSetParam>(24, 1, i % 60, static_cast<int16_t>(i)));
    // The ring takes 255 messages and the other 45 queue on the host side. The first render
    // empties the ring, drainMessages refills it from the queue, and the second render runs the
    // rest.
    EXPECT_EQ(kernel.messageRing().pendingCount(), 255);
    EXPECT_EQ(kernel.waitingMessages(), 45);

    render();
    kernel.drainMessages(); // the message thread's idle step
    EXPECT_EQ(kernel.waitingMessages(), 0);
    render();
    kernel.drainMessages();
    EXPECT_EQ(kernel.messageRing().pendingCount(), 0);
    // Parameter k was last written by message 240 + k, so a message applied out of order would
    // leave a smaller number.
    for (int k = 0; k < 60; ++k)
        EXPECT_EQ(kernel.part(0).records[24].values[static_cast<size_t>(k)], 240 + k)
            << k; // word k
}

TEST(MeridanReportArea, WrapsWithRestartMarkAndRefusesWhenFull)
{
    {
        ReportArea area;
        ASSERT_NE(area.allocate(100), nullptr);
        area.publish();
        int seen = 0;
        area.drain([&](const uint8_t*, int size) { seen += size; });
        EXPECT_EQ(seen, 100);
        ASSERT_NE(area.allocate(1940), nullptr);
        EXPECT_EQ(area.writePosition(), 2040);
        EXPECT_EQ(area.readPosition(), 100);

        // The 100 bytes already drained leave room at the start, so the report restarts at 0 and
        // the write position becomes 12, below the read position of 100.
        uint8_t* wrapped = area.allocate(12);
        ASSERT_NE(wrapped, nullptr);
        wrapped[0] = 0xAB;
        EXPECT_EQ(area.writePosition(), 12);
        area.publish();
        std::vector<int> sizes;
        const uint8_t* last = nullptr;
        area.drain(
            [&](const uint8_t* b, int size)
            {
                sizes.push_back(size);
                last = b;
            });
        ASSERT_EQ(sizes, (std::vector<int>{1940, 12}));
        // The drained pointer is the one allocate returned: reports are read in place, so their
        // bytes must stay intact until drained.
        EXPECT_EQ(last, wrapped);
        EXPECT_EQ(last[0], 0xAB);
        EXPECT_EQ(area.readPosition(), 12);
    }
    {
        ReportArea area;
        ASSERT_NE(area.allocate(2040), nullptr);
        EXPECT_EQ(area.allocate(12), nullptr); // read position 0: no room to restart
    }
}

TEST_F(MeridanKernel, UnknownReportKindIsSkipped)
{
    uint8_t* odd = kernel.allocateHostMessage(8);
    ASSERT_NE(odd, nullptr);
    // The first byte of a report is its kind. Dispatch has to step over the unknown 55 to reach
    // the module data report behind it.
    odd[0] = 55;
    uint8_t* data = kernel.postHostMessage37(1, 1, 8, 0, 3, 4);
    ASSERT_NE(data, nullptr);
    render();
    kernel.dispatchKernelMessages();
    EXPECT_EQ(recorder.moduleDataCount, 1);
}
