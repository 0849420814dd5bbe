// The part settings the kernel keeps from its records: the part mixer's flag words and key
// ranges, a part's voice-assignment settings, and connection lists loaded in chunks.

#include "engines/meridan/synth/KernelMessages.h"
#include "engines/meridan/synth/Meridan6Kernel.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

using namespace meridan;

namespace
{
struct PartSettings : ::testing::Test
{
    PartSettings()
    {
        kernel.prepare(44100.0, 32);
        EXPECT_EQ(kernel.initialise(), 0);
    }
    void run(const KernelMessageBase& m)
    {
        EXPECT_EQ(kernel.executeCommands(m.words(), m.length(), m.capacity() * 2), 0);
    }
    // Loads a record of slot into target; values[w] is record word w (from word 4).
    void load(int target, int slot, const std::vector<int16_t>& record)
    {
        run(KernelMessagePresetChunk(static_cast<int>(record.size()) - 4, target, slot,
                                     record.data() + 4));
    }
    Meridan6Kernel kernel;
};
} // namespace

TEST_F(PartSettings, PartMixerBlockEnablesPartsAndSetsKeyRanges)
{
    std::vector<int16_t> mixer(47, 0);
    for (int p = 0; p < 4; ++p)
    {
        const int f = 7 + 10 * p;
        mixer[static_cast<size_t>(f)] = p == 1 ? 0 : 1;
        mixer[static_cast<size_t>(f + 8)] = 36;
        mixer[static_cast<size_t>(f + 9)] = 96;
    }
    // Part 0's other words land in their bit fields.
    mixer[7 + 1] = 0xA;  // bits 8-11
    mixer[7 + 2] = 3;    // bits 1-2
    mixer[7 + 3] = 0x11; // bits 3-7
    mixer[7 + 5] = 0x81; // bits 21-28
    mixer[7 + 6] = 1;    // bit 20
    mixer[7 + 7] = 0x5C; // bits 12-19
    load(0, Slot::partMixer, mixer);

    EXPECT_TRUE(kernel.isPartEnabled(0));
    EXPECT_FALSE(kernel.isPartEnabled(1));
    EXPECT_TRUE(kernel.isPartEnabled(2));
    EXPECT_EQ(kernel.partFlagWord(0),
              1u | 3u << 1 | 0x11u << 3 | 0xAu << 8 | 0x5Cu << 12 | 1u << 20 | 0x81u << 21);
    EXPECT_EQ(kernel.partFlagWord(2), 1u);
    for (int p = 0; p < 2; ++p)
    {
        EXPECT_EQ(kernel.part(p).lowKey, 36);
        EXPECT_EQ(kernel.part(p).highKey, 96);
        EXPECT_EQ(kernel.part(p).voiceAssign.lowKey, 36);
        EXPECT_EQ(kernel.part(p).voiceAssign.highKey, 96);
    }
    // Parts 2 and 3 keep their full range.
    EXPECT_EQ(kernel.part(2).lowKey, 0);
    EXPECT_EQ(kernel.part(2).highKey, 127);
}

TEST_F(PartSettings, VoiceAssignLoaderPacksItsSettings)
{
    struct Case
    {
        int16_t mode, legato, perNote, polyphony;
    };
    for (const Case c : {Case{6, 1, 1, 1}, Case{0, 0, 2, 32}, Case{1, 0, 4, 8}})
    {
        std::vector<int16_t> record(24, 0);
        record[3] = c.mode;
        record[8] = c.legato;
        record[15] = c.perNote;
        record[17] = c.polyphony;
        record[22] = 0x1F; // four bits only
        // The message carries word 3 as 1; the loader reads what the block holds.
        std::vector<int16_t> words{commandWord(1, Opcode::parameterBlock), commandWord(45, 1),
                                   commandWord(24, 0)};
        words.insert(words.end(), record.begin() + 3, record.end());
        EXPECT_EQ(kernel.executeCommands(words.data(), static_cast<int>(words.size())), 0);
        const VoiceAssignSettings& v = kernel.part(0).voiceAssign;
        EXPECT_EQ(v.assignMode(), c.mode);
        EXPECT_EQ(v.legato(), c.legato != 0);
        EXPECT_EQ(v.voicesPerNote(), c.perNote);
        EXPECT_EQ(v.polyphony, c.polyphony);
        EXPECT_EQ((v.settings >> 14) & 0xFu, 0xFu);
        EXPECT_EQ(v.lowKey, 0);
        EXPECT_EQ(v.highKey, 127);
        EXPECT_EQ(v.priority, 0);
    }
}

TEST_F(PartSettings, ConnectionListInTwoChunksCountsLinksAfterTheLast)
{
    // Fourteen connections from the oscillator mixer (9) into the filters and the amplifier.
    std::vector<ConnectionEntry> list;
    for (int i = 0; i < 14; ++i)
        list.push_back(packConnection(0, i % 4, 0, 0, 9, 0, i < 7 ? 4 : 5, 16384, 0));
    run(KernelMessageConnChunk(0, 1, list.data(), 10, false));
    EXPECT_EQ(kernel.part(0).connectionCount(), 0);
    EXPECT_EQ(kernel.part(0).records[9].header.connectionsOut, 0);

    run(KernelMessageConnChunk(1, 1, list.data() + 10, 4, true));
    EXPECT_EQ(kernel.part(0).connectionCount(), 14);
    EXPECT_EQ(kernel.part(0).records[9].header.connectionsOut, 14);
    EXPECT_EQ(kernel.part(0).records[4].header.connectionsIn, 7);
    EXPECT_EQ(kernel.part(0).records[5].header.connectionsIn, 7);
    // Part 1 is untouched.
    EXPECT_EQ(kernel.part(1).connectionCount(), 0);

    // A live removal and insertion keep the counts in step.
    const int16_t remove[] = {commandWord(1, Opcode::removeConnection), commandWord(0, 0)};
    EXPECT_EQ(kernel.executeCommands(remove, 2), 0);
    EXPECT_EQ(kernel.part(0).connectionCount(), 13);
    EXPECT_EQ(kernel.part(0).records[9].header.connectionsOut, 13);
}
