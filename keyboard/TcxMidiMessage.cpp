/*
 * Builds and reads the frames as raw bytes on top of the JUCE message. The readers go through
 * getDataByte, which gives -1 outside the data, so a short message fails a comparison instead of
 * being read past its end. Maker replies are tested with isReplyOf, which relies on isMakerFrame
 * having been checked before; maker messages for sending come from makerFrame.
 */
#include "keyboard/TcxMidiMessage.h"

#include <vector>

TcxMidiMessage::TcxMidiMessage() = default;

TcxMidiMessage::TcxMidiMessage(const juce::MidiMessage& other)
    : juce::MidiMessage(other)
{
    setTimeStamp(0.0);
}

TcxMidiMessage::~TcxMidiMessage() = default;

int TcxMidiMessage::getDataSize() const noexcept
{
    if (!isSysEx())
        return 0;
    // getSysExDataSize counts the bytes between F0 and the closing F7.
    return getSysExDataSize();
}

int TcxMidiMessage::getDataByte(int index) const noexcept
{
    if (index < 0 || index >= getDataSize())
        return -1;
    return static_cast<int>(getSysExData()[index]);
}

bool TcxMidiMessage::isMakerFrame() const noexcept
{
    return getDataSize() > 4 && getDataByte(0) == manufacturer0 &&
           getDataByte(1) == manufacturer1 && getDataByte(2) == manufacturer2 &&
           getDataByte(3) == productByte;
}

bool TcxMidiMessage::isIdentityReply() const noexcept
{
    // Data byte 1, the replying device's id, is left unchecked, so a keyboard set to any id is
    // recognised.
    if (getDataSize() < 12)
        return false;
    const int member = getDataByte(9);
    return getDataByte(0) == 0x7E && getDataByte(2) == 0x06 && getDataByte(3) == 0x02 &&
           getDataByte(4) == manufacturer0 && getDataByte(5) == manufacturer1 &&
           getDataByte(6) == manufacturer2 && getDataByte(7) == 0x02 && getDataByte(8) == 0x00 &&
           (member == 0x01 || member == 0x02 || member == 0x03) && getDataByte(10) == 0x00;
}

int TcxMidiMessage::getModelCode() const noexcept
{
    // isIdentityReply accepts 12 data bytes, but the code needs 15, so a shorter reply gives 0.
    // Member 1 gives 256 at revision 2 and 257 at revision 3; member 2 gives 512.
    if (getDataSize() < 15)
        return 0;
    const int member = getDataByte(9);
    if (member == 0x01 && getDataByte(11) >= 3)
        return 257;
    return member * 256;
}

juce::Array<int> TcxMidiMessage::getValuePairs() const
{
    juce::Array<int> pairs;
    // Ten data bytes give (10 - 6) / 2 = 2 pairs; an eleventh is ignored. Below six the count is
    // zero or negative and the loop does not run.
    const int numPairs = (getDataSize() - 6) / 2;
    for (int i = 0; i < numPairs; ++i)
    {
        pairs.add(getDataByte(6 + 2 * i));
        pairs.add(getDataByte(7 + 2 * i));
    }
    return pairs;
}

bool TcxMidiMessage::isReplyOf(uint8_t group, int minimumDataSizeExclusive) const noexcept
{
    // The limit is exclusive: 6 guarantees that data byte 6 exists, 7 that data byte 7 does too.
    return getDataSize() > minimumDataSizeExclusive && getDataByte(4) == group &&
           getDataByte(5) == opReply;
}

bool TcxMidiMessage::isAssignmentsReply() const noexcept
{
    return isReplyOf(groupAssignments, 6);
}

bool TcxMidiMessage::isControlValueReply() const noexcept
{
    return isReplyOf(groupControlValue, 6);
}

bool TcxMidiMessage::isGlobalChannelReply() const noexcept
{
    return isReplyOf(groupGlobalChannel, 6);
}

bool TcxMidiMessage::isGroup04Reply() const noexcept
{
    return isReplyOf(groupOctave, 6);
}

bool TcxMidiMessage::isIndicatorReply() const noexcept
{
    return isReplyOf(groupIndicator, 7);
}

bool TcxMidiMessage::isKnobModeReply() const noexcept
{
    return isReplyOf(groupKnobMode, 7) && getDataByte(6) == knobModeItem;
}

int TcxMidiMessage::getByte6() const noexcept
{
    return getDataSize() < 7 ? -1 : getDataByte(6);
}

int TcxMidiMessage::getByte7() const noexcept
{
    return getDataSize() < 8 ? -1 : getDataByte(7);
}

int TcxMidiMessage::signExtend7(int value) noexcept
{
    // 0x3F stays 63, while 0x41 is 65 - 128 = -63.
    value &= 0x7F;
    return value >= 0x40 ? value - 0x80 : value;
}

TcxMidiMessage TcxMidiMessage::makerFrame(uint8_t group, uint8_t operation,
                                          std::initializer_list<int> arguments)
{
    std::vector<uint8_t> bytes{0xF0,        manufacturer0, manufacturer1, manufacturer2,
                               productByte, group,         operation};
    // Bytes of 0x80 and above would break the system-exclusive frame, hence the mask. It wraps
    // rather than clamps: 200 is sent as 72. Controller 74 for id 0x01 becomes F0 00 7E 2D 02 01
    // 03 01 4A F7.
    for (int argument : arguments)
        bytes.push_back(static_cast<uint8_t>(argument & 0x7F));
    bytes.push_back(0xF7);
    return TcxMidiMessage(juce::MidiMessage(bytes.data(), static_cast<int>(bytes.size())));
}

TcxMidiMessage TcxMidiMessage::identityRequest()
{
    // The 7F is the universal protocol's address for all devices, so the keyboard's own id need
    // not be known.
    const uint8_t bytes[] = {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};
    return TcxMidiMessage(juce::MidiMessage(bytes, static_cast<int>(sizeof(bytes))));
}

TcxMidiMessage TcxMidiMessage::controlAssignmentsRequest()
{
    return makerFrame(groupAssignments, opRequest, {0x00});
}

TcxMidiMessage TcxMidiMessage::controlAssignmentSet(int id, int cc)
{
    return makerFrame(groupAssignments, opSet, {id, cc});
}

TcxMidiMessage TcxMidiMessage::controlValueRequest(int id)
{
    return makerFrame(groupControlValue, opRequest, {id});
}

TcxMidiMessage TcxMidiMessage::controlValueSet(int id, int value)
{
    return makerFrame(groupControlValue, opSet, {id, value});
}

TcxMidiMessage TcxMidiMessage::globalChannelRequest()
{
    return makerFrame(groupGlobalChannel, opRequest, {});
}

TcxMidiMessage TcxMidiMessage::globalChannelSet(int channel)
{
    return makerFrame(groupGlobalChannel, opSet, {channel});
}

TcxMidiMessage TcxMidiMessage::group04Request()
{
    return makerFrame(groupOctave, opRequest, {});
}

TcxMidiMessage TcxMidiMessage::group04Set(int value)
{
    // A negative shift works through the mask: -1 is sent as 7F, which signExtend7 reads back as
    // -1.
    return makerFrame(groupOctave, opSet, {value});
}

TcxMidiMessage TcxMidiMessage::indicatorSet(int id, int value)
{
    return makerFrame(groupIndicator, opSet, {id, value});
}

TcxMidiMessage TcxMidiMessage::knobModeRequest()
{
    return makerFrame(groupKnobMode, opRequest, {knobModeItem});
}

TcxMidiMessage TcxMidiMessage::knobModeSet(bool relative)
{
    // The manager's handleMakerFrame treats only 7F as relative, so 01 reads back as absolute.
    return makerFrame(groupKnobMode, opSet, {knobModeItem, relative ? 0x7F : 0x01});
}
