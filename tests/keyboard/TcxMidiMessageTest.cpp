/*
 * Checks the keyboard's message class in both directions: the bytes its builders produce, and how
 * it classifies and reads replies. Most tests run a table of cases, naming the failing row. Byte
 * positions in the getters count from the byte after 0xF0, because JUCE's system exclusive data
 * leaves out the framing bytes.
 */
#include "keyboard/TcxMidiMessage.h"
#include "tests/keyboard/KeyboardTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using keyboard_test::bytesOf;
using keyboard_test::messageOf;

namespace
{
// Holds the builder as a function, so a message is built only when the loop reaches its row.
struct BuilderCase
{
    const char* name;
    std::function<TcxMidiMessage()> build;
    std::vector<int> expected;
};

TEST(TcxMidiMessage, BuildersProduceTheProtocolBytes)
{
    // The values are cut to seven bits where needed: channel 0x85 goes out as 0x05 and octave -1
    // as 0x7F. The knob mode is 0x01 for absolute and 0x7F for relative.
    const BuilderCase cases[] = {
        {"identity request",
         [] { return TcxMidiMessage::identityRequest(); },
         {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7}},
        {"assignments request",
         [] { return TcxMidiMessage::controlAssignmentsRequest(); },
         {0xF0, 0x00, 0x7E, 0x2D, 0x02, 0x01, 0x01, 0x00, 0xF7}},
        {"assignment set",
         [] { return TcxMidiMessage::controlAssignmentSet(0x05, 18); },
         {0xF0, 0x00, 0x7E, 0x2D, 0x02, 0x01, 0x03, 0x05, 18, 0xF7}},
        {"control value request",
         [] { return TcxMidiMessage::controlValueRequest(0x0B); },
         {0xF0, 0x00, 0x7E, 0x2D, 0x02, 0x02, 0x01, 0x0B, 0xF7}},
        {"control value set",
         [] { return TcxMidiMessage::controlValueSet(0x01, 63); },
         {0xF0, 0x00, 0x7E, 0x2D, 0x02, 0x02, 0x03, 0x01, 0x3F, 0xF7}},
        {"channel request",
         [] { return TcxMidiMessage::globalChannelRequest(); },
         {0xF0, 0x00, 0x7E, 0x2D, 0x02, 0x03, 0x01, 0xF7}},
        {"channel set masked",
         [] { return TcxMidiMessage::globalChannelSet(0x85); },
         {0xF0, 0x00, 0x7E, 0x2D, 0x02, 0x03, 0x03, 0x05, 0xF7}},
        {"octave request",
         [] { return TcxMidiMessage::group04Request(); },
         {0xF0, 0x00, 0x7E, 0x2D, 0x02, 0x04, 0x01, 0xF7}},
        {"octave set -1",
         [] { return TcxMidiMessage::group04Set(-1); },
         {0xF0, 0x00, 0x7E, 0x2D, 0x02, 0x04, 0x03, 0x7F, 0xF7}},
        {"indicator off",
         [] { return TcxMidiMessage::indicatorSet(0x63, 0); },
         {0xF0, 0x00, 0x7E, 0x2D, 0x02, 0x08, 0x03, 0x63, 0x00, 0xF7}},
        {"knob mode request",
         [] { return TcxMidiMessage::knobModeRequest(); },
         {0xF0, 0x00, 0x7E, 0x2D, 0x02, 0x09, 0x01, 0x02, 0xF7}},
        {"knob mode absolute",
         [] { return TcxMidiMessage::knobModeSet(false); },
         {0xF0, 0x00, 0x7E, 0x2D, 0x02, 0x09, 0x03, 0x02, 0x01, 0xF7}},
        {"knob mode relative",
         [] { return TcxMidiMessage::knobModeSet(true); },
         {0xF0, 0x00, 0x7E, 0x2D, 0x02, 0x09, 0x03, 0x02, 0x7F, 0xF7}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bytesOf(c.build()), c.expected) << c.name;
}

// Builds an identity reply whose length depends on the number of revision bytes. There are 11 data
// bytes before the revision, so a count of 1 gives 12 and a count of 4 gives 15. Only the first
// revision byte carries a value and the rest are 0.
juce::MidiMessage identityReply(int family0, int member, int member1, int numRevisionBytes,
                                int revision0 = 1)
{
    std::vector<int> bytes{0xF0, 0x7E, 0x10,    0x06, 0x02,   0x00,
                           0x7E, 0x2D, family0, 0x00, member, member1};
    for (int i = 0; i < numRevisionBytes; ++i)
        bytes.push_back(i == 0 ? revision0 : 0);
    bytes.push_back(0xF7);
    std::vector<uint8_t> raw(bytes.begin(), bytes.end());
    return juce::MidiMessage(raw.data(), static_cast<int>(raw.size()));
}

TEST(TcxMidiMessage, IdentityRepliesAndModelCodes)
{
    struct Case
    {
        const char* name;
        juce::MidiMessage message;
        bool accepted;
        int modelCode;
    };
    // The model code is 256 times the member; for member 1, revision 3 adds one and gives 257.
    // Replies of 12 or 14 data bytes are accepted but give code 0, since the revision is not
    // complete. With 11 data bytes the reply is refused.
    const Case cases[] = {
        {"12 data bytes, no revision", identityReply(0x02, 1, 0, 1), true, 0},
        {"14 data bytes", identityReply(0x02, 1, 0, 3), true, 0},
        {"member 01 revision 02", identityReply(0x02, 1, 0, 4, 2), true, 256},
        {"member 01 revision 03", identityReply(0x02, 1, 0, 4, 3), true, 257},
        {"member 02 any revision", identityReply(0x02, 2, 0, 4, 9), true, 512},
        {"member 03", identityReply(0x02, 3, 0, 4, 1), true, 768},
        {"family not 02 00", identityReply(0x03, 1, 0, 4), false, 0},
        {"member 00", identityReply(0x02, 0, 0, 4), false, 0},
        {"member 04", identityReply(0x02, 4, 0, 4), false, 0},
        {"member second byte not 00", identityReply(0x02, 1, 1, 4), false, 0},
        {"too short", identityReply(0x02, 1, 0, 0), false, 0},
    };
    for (const auto& c : cases)
    {
        const TcxMidiMessage message(c.message);
        EXPECT_EQ(message.isIdentityReply(), c.accepted) << c.name;
        // The code is looked at only for accepted replies; the 0 in the refused rows is just a
        // filler.
        if (c.accepted)
        {
            EXPECT_EQ(message.getModelCode(), c.modelCode) << c.name;
        }
    }
}

TEST(TcxMidiMessage, RepliesAreRecognisedByGroupAndSize)
{
    // Counting from 0 after 0xF0, the two group bytes are at 4 and 5, the control id at 6 and its
    // value at 7.
    const TcxMidiMessage value(
        messageOf({0xF0, 0x00, 0x7E, 0x2D, 0x02, 0x02, 0x02, 0x0B, 100, 0xF7}));
    EXPECT_TRUE(value.isMakerFrame());
    EXPECT_TRUE(value.isControlValueReply());
    EXPECT_FALSE(value.isGroup04Reply());
    EXPECT_EQ(value.getByte6(), 0x0B);
    EXPECT_EQ(value.getByte7(), 100);

    // This frame has seven data bytes, so byte 6 exists and byte 7 reads as -1. The octave 0x7D is
    // 125, and 125 - 128 gives -3.
    const TcxMidiMessage octave(messageOf({0xF0, 0x00, 0x7E, 0x2D, 0x02, 0x04, 0x02, 0x7D, 0xF7}));
    EXPECT_TRUE(octave.isGroup04Reply());
    EXPECT_EQ(TcxMidiMessage::signExtend7(octave.getByte6()), -3);
    EXPECT_EQ(octave.getByte7(), -1);
    // The two ends of the 7-bit range: from 0x40 upwards a value is negative, up to 0x3F it is
    // itself.
    EXPECT_EQ(TcxMidiMessage::signExtend7(0x40), -64);
    EXPECT_EQ(TcxMidiMessage::signExtend7(0x3F), 63);

    const TcxMidiMessage indicatorShort(
        messageOf({0xF0, 0x00, 0x7E, 0x2D, 0x02, 0x08, 0x02, 0x63, 0xF7}));
    EXPECT_FALSE(indicatorShort.isIndicatorReply()); // needs a data size above 7
    const TcxMidiMessage indicator(
        messageOf({0xF0, 0x00, 0x7E, 0x2D, 0x02, 0x08, 0x02, 0x63, 0x01, 0xF7}));
    EXPECT_TRUE(indicator.isIndicatorReply());

    const TcxMidiMessage knob(
        messageOf({0xF0, 0x00, 0x7E, 0x2D, 0x02, 0x09, 0x02, 0x02, 0x7F, 0xF7}));
    EXPECT_TRUE(knob.isKnobModeReply());
    // Group 0x09 alone is not enough: byte 6 must be item 0x02 for the reply to be about the knob
    // mode.
    const TcxMidiMessage knobOtherItem(
        messageOf({0xF0, 0x00, 0x7E, 0x2D, 0x02, 0x09, 0x02, 0x03, 0x7F, 0xF7}));
    EXPECT_FALSE(knobOtherItem.isKnobModeReply());

    // A note is not system exclusive, so it has no data at all: the size is 0, the tests for
    // replies say no and a getter gives -1 instead of reading past the end.
    const TcxMidiMessage note(juce::MidiMessage::noteOn(1, 60, 0.5f));
    EXPECT_EQ(note.getDataSize(), 0);
    EXPECT_FALSE(note.isMakerFrame());
    EXPECT_FALSE(note.isControlValueReply());
    EXPECT_EQ(note.getByte6(), -1);
}

// Five bytes follow the header in the longer frame, so two pairs are kept and the last 0x33 is
// dropped. Id 0x42 stays in the list, because sorting out the assignable ids is left to the
// manager.
TEST(TcxMidiMessage, ValuePairsDropATrailingOddByte)
{
    const TcxMidiMessage stray(messageOf({0xF0, 0x00, 0x7E, 0x2D, 0x02, 0x01, 0x02, 0x05, 0xF7}));
    EXPECT_TRUE(stray.getValuePairs().isEmpty());

    const TcxMidiMessage two(
        messageOf({0xF0, 0x00, 0x7E, 0x2D, 0x02, 0x01, 0x02, 0x01, 74, 0x42, 9, 0x33, 0xF7}));
    const auto pairs = two.getValuePairs();
    ASSERT_EQ(pairs.size(), 4);
    EXPECT_EQ(pairs[0], 0x01);
    EXPECT_EQ(pairs[1], 74);
    EXPECT_EQ(pairs[2], 0x42);
    EXPECT_EQ(pairs[3], 9);
}
} // namespace
