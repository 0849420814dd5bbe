#pragma once

// One message of the Tactora keyboards' protocol: the universal identity request and
// reply, and the maker's own frame
//
//     F0 00 7E 2D 02 <group> <operation> <arguments...> F7
//
// with groups 01 control assignments, 02 control values, 03 global MIDI channel, 04 octave
// shift, 08 indicators and 09 knob mode; operation 01 is a request and 03 a setting (both
// sent to the keyboard), 02 the keyboard's reply. "Data byte n" is the n-th byte after the
// leading F0; the data size does not count F0 and F7. A message that is not system
// exclusive has data size 0, and every test below is false for it.
//
// The tests look at data byte 4 onward; the keyboard manager checks the frame header
// (data bytes 0-3 equal to 00 7E 2D 02) before it applies them. Builders mask every
// argument to 7 bits.

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

class TcxMidiMessage : public juce::MidiMessage
{
public:
    TcxMidiMessage();
    explicit TcxMidiMessage(const juce::MidiMessage& other);
    TcxMidiMessage(const TcxMidiMessage&) = default;
    TcxMidiMessage& operator=(const TcxMidiMessage&) = default;
    virtual ~TcxMidiMessage();

    // Frame constants.
    static constexpr uint8_t manufacturer0 = 0x00;
    static constexpr uint8_t manufacturer1 = 0x7E;
    static constexpr uint8_t manufacturer2 = 0x2D;
    static constexpr uint8_t productByte = 0x02;
    static constexpr uint8_t opRequest = 0x01;
    static constexpr uint8_t opReply = 0x02;
    static constexpr uint8_t opSet = 0x03;
    static constexpr uint8_t groupAssignments = 0x01;
    static constexpr uint8_t groupControlValue = 0x02;
    static constexpr uint8_t groupGlobalChannel = 0x03;
    static constexpr uint8_t groupOctave = 0x04;
    static constexpr uint8_t groupIndicator = 0x08;
    static constexpr uint8_t groupKnobMode = 0x09;
    static constexpr uint8_t knobModeItem = 0x02;

    // Data bytes: the bytes between F0 and F7 (0 for anything not system exclusive).
    int getDataSize() const noexcept;
    int getDataByte(int index) const noexcept; // 0-255, or -1 outside the data

    // True for data bytes 0-3 equal to 00 7E 2D 02 with at least one byte more.
    bool isMakerFrame() const noexcept;

    bool isIdentityReply() const noexcept;
    // 0 without revision bytes, 257 for member 01 with revision 3 or more, else member x 256.
    int getModelCode() const noexcept;

    // Group 01 reply: the (id, cc) pairs from data byte 6 on, flattened.
    juce::Array<int> getValuePairs() const;

    bool isAssignmentsReply() const noexcept;
    bool isControlValueReply() const noexcept;
    bool isGlobalChannelReply() const noexcept;
    bool isGroup04Reply() const noexcept;
    bool isIndicatorReply() const noexcept;
    bool isKnobModeReply() const noexcept;

    int getByte6() const noexcept; // -1 when the data size is below 7
    int getByte7() const noexcept; // -1 when the data size is below 8

    // Widens the 7-bit two's-complement octave argument (7F is -1, 40 is -64).
    static int signExtend7(int value) noexcept;

    // Builders; every argument is masked to its low 7 bits.
    static TcxMidiMessage identityRequest();
    static TcxMidiMessage controlAssignmentsRequest();
    static TcxMidiMessage controlAssignmentSet(int id, int cc);
    static TcxMidiMessage controlValueRequest(int id);
    static TcxMidiMessage controlValueSet(int id, int value);
    static TcxMidiMessage globalChannelRequest();
    static TcxMidiMessage globalChannelSet(int channel);
    static TcxMidiMessage group04Request();
    static TcxMidiMessage group04Set(int value);
    static TcxMidiMessage indicatorSet(int id, int value);
    static TcxMidiMessage knobModeRequest();
    static TcxMidiMessage knobModeSet(bool relative);

private:
    static TcxMidiMessage makerFrame(uint8_t group, uint8_t operation,
                                     std::initializer_list<int> arguments);
    bool isReplyOf(uint8_t group, int minimumDataSizeExclusive) const noexcept;
};
